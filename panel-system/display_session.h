// Whether the session has a display for the panel's windows: without one Qt
// would end the process, so the panel says what is missing instead.
#pragma once

#include <optional>
#include <string>

namespace panelsystem {

// What is missing for a window to be shown, in a few words ("DISPLAY is not
// set"), or nothing when the session has a display. Qt's own choice of a
// platform (QT_QPA_PLATFORM) is the caller's to look at first.
//   POSIX: neither DISPLAY (X11) nor WAYLAND_DISPLAY is set to something.
//   Windows: nothing: an interactive session always has its desktop.
std::optional<std::string> missingDisplay();

} // namespace panelsystem
