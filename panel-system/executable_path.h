// The running program's own executable, for the data files looked for beside
// it (datafiles/).
#pragma once

#include <filesystem>
#include <optional>

namespace panelsystem {

// The absolute path of the running executable, links resolved; nothing when
// the system does not say (or the path is longer than the system's limit).
//   POSIX: the link /proc/self/exe (Linux's; the panel is built for Linux).
//   Windows: GetModuleFileNameW(nullptr, ...), in a buffer grown while the
//   call fills it to the end (it truncates without failing), the UTF-16 name
//   made a std::filesystem::path as it is; nothing when the call fails.
std::optional<std::filesystem::path> executablePath();

} // namespace panelsystem
