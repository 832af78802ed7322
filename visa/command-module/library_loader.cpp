// What both systems' loaders share (library_loader_posix.cpp,
// library_loader_windows.cpp): the plain line of a library's text.
#include "visa/command-module/library_loader.h"

namespace cmdmod {

std::string plainLine(const char *text, std::size_t most)
{
    std::string line;
    if (!text)
        return line;
    for (std::size_t i = 0; text[i] && line.size() < most; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        line += c >= ' ' && c < 0x7F ? char(c) : '?';
    }
    return line;
}

} // namespace cmdmod
