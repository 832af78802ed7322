/*
 * Reads the /proc/self/exe link into a PATH_MAX buffer on the stack and returns its target as a
 * path.
 */
#include "panel-system/executable_path.h"

#include <climits>

#include <unistd.h>

namespace panelsystem {

std::optional<std::filesystem::path> executablePath()
{
    char exe[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe);
    // readlink adds no NUL and truncates without failing, so a result that fills the whole buffer
    // may be cut short and is refused.
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof exe))
        return std::nullopt;
    return std::filesystem::path(std::string(exe, static_cast<size_t>(n)));
}

} // namespace panelsystem
