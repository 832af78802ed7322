// The local time of a moment, for the journal's clock times.
#pragma once

#include <ctime>

namespace panelsystem {

// `t` broken down in the local time zone, safely from any thread (nothing
// shared with another caller as std::localtime shares its result).
//   POSIX: localtime_r.
//   Windows: localtime_s(&tm, &t) (its arguments the other way round).
//   The journal writes the zone with strftime's %z, which must give the
//   offset (+0300): the Universal C run-time's strftime does, msvcrt.dll's
//   gives the zone's name instead.
std::tm localTime(std::time_t t);

} // namespace panelsystem
