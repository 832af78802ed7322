// The journal as a CSV file (UTF-8, a header line, one event a line, times
// in ISO 8601 with milliseconds), written only when the operator asks.
#pragma once

#include "journal/journal.h"

#include <ostream>
#include <string>

namespace journal {

void writeCsv(const Journal &journal, std::ostream &out);
// Writes the file; false, with one line naming the file and what went wrong
// in `error`, when it cannot.
bool saveCsv(const Journal &journal, const std::string &path, std::string &error);

} // namespace journal
