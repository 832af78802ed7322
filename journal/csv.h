// The journal as a CSV file, written only when the operator asks, in the
// form a Russian spreadsheet opens as it is: UTF-8 with a byte order mark,
// fields separated by `;`, decimal commas, a header line, one event a line,
// times in ISO 8601 with milliseconds.
#pragma once

#include "journal/journal.h"

#include <ostream>
#include <string>

namespace journal {

// The header line and the rows.
void writeCsv(const Journal &journal, std::ostream &out);
// The whole file: the byte order mark, then writeCsv's lines.
void writeCsvFile(const Journal &journal, std::ostream &out);
// One event's row with its line break; without the time column when
// `withTime` is false (the scenario runner, whose transcripts must not
// depend on the clock).
void writeCsvRow(const Journal &journal, const Event &e, std::ostream &out, bool withTime = true);
// Writes the file; false, with one line naming the file and what went wrong
// (the system's words) in `error`, when it cannot.
bool saveCsv(const Journal &journal, const std::string &path, std::string &error);

} // namespace journal
