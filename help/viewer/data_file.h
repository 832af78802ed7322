// Where the panel's data files (the help files) are looked for.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace helpviewer {

// The places where a data file of that name is looked for, in order. A name
// with a '/' is a path and is used as it is; a bare name is looked for beside
// the executable, then in the installed data folder, never in the working
// directory.
std::vector<std::filesystem::path> dataFileCandidates(const std::string &name);

// The first candidate that exists (of any kind: the reader refuses what is
// not a regular file), or nothing.
std::optional<std::filesystem::path> findDataFile(const std::string &name);

} // namespace helpviewer
