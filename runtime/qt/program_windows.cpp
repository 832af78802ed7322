#include "runtime/qt/program_windows.h"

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

} // namespace

void qtOnWindowBuilt(QtWindowBuilt hook)
{
    builtHook() = std::move(hook);
}

void qtProvideWindow(const std::string &name, std::function<void()> open)
{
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

} // namespace qt

} // namespace uir
