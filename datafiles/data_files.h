// Where the program's data files are: the resource file tmv72.uir, the
// context help TMV72.hlp and the manual TMV72.chm.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace datafiles {

// The folders a bare data-file name is looked for in, in order: the
// executable's own folder (the build tree), the data folder relative to the
// executable (`../share/tmv72` from `bin/` in an installed tree, wherever it
// was installed), then the data folder of the prefix the program was
// configured for. Never the working directory.
std::vector<std::filesystem::path> folders();

// The same order for an executable in `executableFolder`, with the given
// data folder relative to it and the configured one.
std::vector<std::filesystem::path> folders(const std::filesystem::path &executableFolder,
                                           const std::filesystem::path &relativeDataFolder,
                                           const std::filesystem::path &configuredDataFolder);

// Whether `name` is a path rather than a bare file name: it names a folder
// too (a '/' in it; on Windows a backslash or a drive's "C:" too).
bool isPath(const std::string &name);

// The places a data file of that name is looked for, in order: the name in
// each of the folders (by default those above). A path (isPath) is used as
// it is.
std::vector<std::filesystem::path> candidates(const std::string &name);
std::vector<std::filesystem::path> candidates(const std::string &name,
                                              const std::vector<std::filesystem::path> &folders);

// The first candidate that exists (of any kind: the reader refuses what is
// not a regular file), or nothing.
std::optional<std::filesystem::path> find(const std::string &name);
std::optional<std::filesystem::path> find(const std::string &name,
                                          const std::vector<std::filesystem::path> &folders);

// The folders looked in, joined with ", " for a message saying a file was
// not found.
std::string describeFolders();

} // namespace datafiles
