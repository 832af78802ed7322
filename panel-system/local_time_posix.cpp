/*
 * Wraps localtime_r, which writes into the caller's own tm.
 */
#include "panel-system/local_time.h"

namespace panelsystem {

std::tm localTime(std::time_t t)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

} // namespace panelsystem
