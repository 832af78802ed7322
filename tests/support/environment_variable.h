// Setting and clearing an environment variable in a test, on Linux and on
// Windows (where the C library's copy and the process's environment are both
// changed, as a host program such as Python changes them).
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>

inline void setVariable(const char *name, const std::string &value)
{
#if defined(_WIN32)
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

inline void clearVariable(const char *name)
{
#if defined(_WIN32)
    _putenv_s(name, ""); // an empty value removes it
#else
    unsetenv(name);
#endif
}

// Puts a variable back as it was when made.
class SavedVariable {
public:
    explicit SavedVariable(const char *name) : name_(name)
    {
        if (const char *value = getenv(name))
            value_ = value;
    }
    ~SavedVariable()
    {
        if (value_)
            setVariable(name_, *value_);
        else
            clearVariable(name_);
    }
    SavedVariable(const SavedVariable &) = delete;
    SavedVariable &operator=(const SavedVariable &) = delete;

private:
    const char *name_;
    std::optional<std::string> value_;
};
