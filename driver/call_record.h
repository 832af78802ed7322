// Filling the record of a driver call that an observer is told of: the
// driver's entry points and the link-time interception (driver/intercept/)
// fill it the same way.
#pragma once

#include "platform/rktmv72.h"

#include <ctime>

namespace rktmv72_record {

inline int64_t monotonicNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// A record of `function` whose call begins now; the caller copies the
// arguments in (the `record` statements of the function list).
inline rktmv72_call begin(rktmv72_function function)
{
    rktmv72_call c{};
    c.function = function;
    c.start_ns = monotonicNs();
    return c;
}

// Marks the end of the call, whose status is in `c`; rktmv72_init's record
// takes the session it opened.
inline void finish(rktmv72_call &c)
{
    c.end_ns = monotonicNs();
    if (c.function == RKTMV72_FN_init)
        c.session = c.status >= 0 && c.opened != nullptr ? *c.opened : 0;
}

} // namespace rktmv72_record
