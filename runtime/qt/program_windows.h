// What the program adds to the panels' windows beyond the resource file: a
// line of its own under a panel's controls, and windows of its own opened
// from the menu bar (a menu item that `opens` a name, docs/uir-format.md).
// Set these before the panels are loaded; pass nullptr to remove.
#pragma once

#include <functional>
#include <string>

class QMainWindow;
class QBoxLayout;
class QString;

namespace uir {

// Called with each panel's window once it is built: the panel's handle, the
// window, and the strip under the panel's controls where a line can go.
using QtWindowBuilt = std::function<void(int panel, QMainWindow *window, QBoxLayout *bottom)>;
void qtOnWindowBuilt(QtWindowBuilt hook);

// The opener of the program's window called `name`.
void qtProvideWindow(const std::string &name, std::function<void()> open);

// A short line about what the panel did with the operator's input ("250 →
// 100 с: наибольшее время"). The program's line under the panel shows it
// when it returns true; otherwise the window's own status bar does.
// qtOnNote returns the hook's number; qtEndNote(number) removes that hook
// only, so a line going away late leaves a newer line's hook in place.
using QtNoteShown = std::function<bool(const QString &note)>;
int qtOnNote(QtNoteShown hook);
void qtEndNote(int number);

// What a message box of the program's looks like beyond its title and text:
// its icon and, where the program knows it, what the operator can do (shown
// under the text). `text` empty: every box with that title.
enum class QtBoxIcon { None, Information, Warning, Critical };
struct QtBoxLook {
    QtBoxIcon icon = QtBoxIcon::None;
    std::string advice;
};
void qtBoxLook(const std::string &title, const std::string &text, QtBoxLook look);

namespace qt {
// For the back end: tells the hook of a built window; whether a window is
// provided under `name`, and opening it.
void windowBuilt(int panel, QMainWindow *window, QBoxLayout *bottom);
bool windowProvided(const std::string &name);
void openProgramWindow(const std::string &name);
void showNote(QMainWindow *window, const QString &note);
QtBoxLook boxLook(const std::string &title, const std::string &text);
} // namespace qt

} // namespace uir
