/*
 * Reads two environment variables; the session has a display when either of them holds a non-empty
 * value.
 */
#include "panel-system/display_session.h"

#include <cstdlib>

namespace panelsystem {

std::optional<std::string> missingDisplay()
{
    const char *display = std::getenv("DISPLAY");
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    // An empty value counts the same as an unset one.
    if ((!display || !*display) && (!wayland || !*wayland))
        return "DISPLAY is not set";
    return std::nullopt;
}

} // namespace panelsystem
