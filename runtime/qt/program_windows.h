// What the program adds to the panels' windows beyond the resource file: a
// line of its own under a panel's controls, and windows of its own opened
// from the menu bar (a menu item that `opens` a name, docs/uir-format.md).
// Set these before the panels are loaded; pass nullptr to remove.
#pragma once

#include <functional>
#include <string>

class QMainWindow;
class QBoxLayout;

namespace uir {

// Called with each panel's window once it is built: the panel's handle, the
// window, and the strip under the panel's controls where a line can go.
using QtWindowBuilt = std::function<void(int panel, QMainWindow *window, QBoxLayout *bottom)>;
void qtOnWindowBuilt(QtWindowBuilt hook);

// The opener of the program's window called `name`.
void qtProvideWindow(const std::string &name, std::function<void()> open);

namespace qt {
// For the back end: tells the hook of a built window; whether a window is
// provided under `name`, and opening it.
void windowBuilt(int panel, QMainWindow *window, QBoxLayout *bottom);
bool windowProvided(const std::string &name);
void openProgramWindow(const std::string &name);
} // namespace qt

} // namespace uir
