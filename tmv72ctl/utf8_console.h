// The program's arguments and its console in UTF-8, the program's own text,
// for as long as the object lives. On Linux both are UTF-8 already and the
// arguments are taken as they are (utf8_console_posix.cpp). On Windows the
// C library's arguments are in the ANSI code page, which cannot hold every
// name, so they are read from the wide command line instead; and a console
// that standard output or error writes to is switched to UTF-8 output, its
// code page put back when the object goes or the console's Ctrl+C ends the
// program (utf8_console_windows.cpp).
#pragma once

#include <string>
#include <utility>
#include <vector>

class Utf8Console {
public:
    Utf8Console(int argc, char **argv);
    ~Utf8Console();
    Utf8Console(const Utf8Console &) = delete;
    Utf8Console &operator=(const Utf8Console &) = delete;

    // The arguments, the program's name first, as main has them.
    int argc() const { return static_cast<int>(arguments_.size()); }
    const char *const *argv() const { return pointers_.data(); }

private:
    void keep(std::vector<std::string> arguments)
    {
        arguments_ = std::move(arguments);
        pointers_.clear();
        for (const std::string &argument : arguments_)
            pointers_.push_back(argument.c_str());
        pointers_.push_back(nullptr);
    }

    std::vector<std::string> arguments_;
    std::vector<const char *> pointers_; // into arguments_, then a null
};
