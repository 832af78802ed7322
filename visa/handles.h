// What every room of libtmv72visa (the simulated mainframe, the command
// modules, the rooms joined) hands out the same way: handles from one counter
// for the whole process, never reused, so that a handle closed, or left from
// a room since replaced, is never taken for a live one of any room; and
// resource names copied into VISA's fixed buffers.
#pragma once

#include "platform/visa.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace visasim {

inline ViObject newHandle()
{
    static ViObject next = 0;
    if (++next == 0)
        ++next;
    return next;
}

// `name` into a VISA name buffer, cut to fit with its NUL; nothing for null.
inline void copyName(const std::string &name, ViChar desc[VI_FIND_BUFLEN])
{
    if (!desc)
        return;
    const std::size_t n = std::min(name.size(), static_cast<std::size_t>(VI_FIND_BUFLEN - 1));
    std::memcpy(desc, name.data(), n);
    desc[n] = '\0';
}

} // namespace visasim
