// A manual clock for exercising the module model on its own, without the
// simulated bus that normally supplies the clock.
#include "visa/sim/device.h"

namespace {
double now = 0.0;
}

namespace visasim {
double clockNow() { return now; }
void useManualClock(bool) {}
void advanceClock(double seconds) { now += seconds; }
} // namespace visasim

namespace testclock {
void set(double seconds) { now = seconds; }
} // namespace testclock
