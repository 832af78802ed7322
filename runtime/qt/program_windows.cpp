/*
 * Keeps process-wide registries, each a function-local static: a hook called when a panel window
 * is built, named openers of program windows, a note hook, and box looks keyed by title and text.
 * The qt-namespace functions read them: showNote offers each note to the hook before the status
 * bar, and boxLook falls back from the exact title and text to the title-only entry, then to a
 * default look.
 */
#include "runtime/qt/program_windows.h"

#include <QMainWindow>
#include <QStatusBar>

#include <map>

namespace uir {

namespace {

QtWindowBuilt &builtHook()
{
    static QtWindowBuilt hook;
    return hook;
}

std::map<std::string, std::function<void()>> &openers()
{
    static std::map<std::string, std::function<void()>> m;
    return m;
}

QtNoteShown &noteHook()
{
    static QtNoteShown hook;
    return hook;
}

std::map<std::pair<std::string, std::string>, QtBoxLook> &boxLooks()
{
    static std::map<std::pair<std::string, std::string>, QtBoxLook> m;
    return m;
}

} // namespace

void qtBoxLook(const std::string &title, const std::string &text, QtBoxLook look)
{
    boxLooks()[{title, text}] = std::move(look);
}

// Counts qtOnNote calls, so that qtEndNote clears only the latest hook: after numbers 1 and 2 are
// handed out, qtEndNote(1) leaves hook 2 in place.
int noteNumber = 0;

int qtOnNote(QtNoteShown hook)
{
    noteHook() = std::move(hook);
    return ++noteNumber;
}

void qtEndNote(int number)
{
    if (number == noteNumber)
        noteHook() = nullptr;
}

void qtOnWindowBuilt(QtWindowBuilt hook)
{
    builtHook() = std::move(hook);
}

void qtProvideWindow(const std::string &name, std::function<void()> open)
{
    // An empty function unregisters the name, so windowProvided reports false for it afterwards.
    if (open)
        openers()[name] = std::move(open);
    else
        openers().erase(name);
}

namespace qt {

void windowBuilt(int panel, QMainWindow *window, QBoxLayout *bottom)
{
    if (builtHook())
        builtHook()(panel, window, bottom);
}

bool windowProvided(const std::string &name)
{
    return openers().count(name) != 0;
}

void openProgramWindow(const std::string &name)
{
    auto it = openers().find(name);
    if (it != openers().end())
        it->second();
}

void showNote(QMainWindow *window, const QString &note)
{
    // A hook that returns true has taken the note, and the status bar is left alone.
    if (noteHook() && noteHook()(note))
        return;
    if (window)
        window->statusBar()->showMessage(note, 8000);
}

QtBoxLook boxLook(const std::string &title, const std::string &text)
{
    auto it = boxLooks().find({title, text});
    if (it == boxLooks().end())
        it = boxLooks().find({title, std::string()});
    return it == boxLooks().end() ? QtBoxLook{} : it->second;
}

} // namespace qt

} // namespace uir
