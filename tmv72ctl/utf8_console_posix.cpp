// The arguments and the terminal on Linux: UTF-8 as they are.
#include "tmv72ctl/utf8_console.h"

Utf8Console::Utf8Console(int argc, char **argv)
{
    keep(std::vector<std::string>(argv, argv + argc));
}

Utf8Console::~Utf8Console() = default;
