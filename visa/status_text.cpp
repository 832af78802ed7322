// Names and descriptions of the VISA completion and error codes (from the
// table in status_table.h), for viStatusDesc of the simulated system and for
// the I/O trace.
#include "visa/backend.h"
#include "visa/status_table.h"

#include <cstdio>
#include <cstring>

namespace visasim {

const char *statusName(ViStatus status)
{
    const visastatus::Entry *s = visastatus::find(status);
    return s ? s->name : nullptr;
}

bool describeStatus(ViStatus status, ViChar desc[256])
{
    const visastatus::Entry *s = visastatus::find(status);
    if (s)
        std::snprintf(desc, 256, "%s: %s", s->name, s->description);
    else
        std::snprintf(desc, 256, "неизвестный код состояния VISA 0x%08X",
                      static_cast<unsigned>(status));
    return s != nullptr;
}

} // namespace visasim
