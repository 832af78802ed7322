// A file of the build tree, named as the test program sees it. The Windows
// tests run under Wine on the machine that built them, where the build's
// paths are on Wine's drive Z: (a Unix path given to a Windows function is
// taken on the current drive, and is not absolute by Windows' rules).
#pragma once

#include <filesystem>
#include <string>

inline std::string buildFile(const char *path)
{
#if defined(_WIN32)
    if (path[0] == '/')
        return std::filesystem::path(std::string("Z:") + path).make_preferred().string();
#endif
    return path;
}
