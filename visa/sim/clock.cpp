// The simulated time. Real monotonic time, shifted so that switching between
// the manual and the real clock never makes it go back.
#include "visa/sim/device.h"
#include "visa/visa_control.h"

#include <chrono>

namespace visasim {

namespace {

struct Clock {
    bool manual = false;
    double manualNow = 0; // the time while manual
    double offset = 0;    // added to the real time while not manual
};

Clock &theClock()
{
    static Clock clock;
    return clock;
}

double realNow()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

double clockNow()
{
    const Clock &c = theClock();
    return c.manual ? c.manualNow : realNow() + c.offset;
}

void useManualClock(bool on)
{
    Clock &c = theClock();
    if (on == c.manual)
        return;
    if (on)
        c.manualNow = realNow() + c.offset;
    else
        c.offset = c.manualNow - realNow();
    c.manual = on;
}

void advanceClock(double seconds)
{
    if (!(seconds > 0))
        return; // time never goes back; NaN is ignored too
    Clock &c = theClock();
    if (c.manual)
        c.manualNow += seconds;
    else
        c.offset += seconds;
}

} // namespace visasim

extern "C" TMV72VISA_EXPORT void tmv72visa_sim_manual_clock(int on)
{
    visasim::useManualClock(on != 0);
}

extern "C" TMV72VISA_EXPORT void tmv72visa_sim_advance(double seconds)
{
    visasim::advanceClock(seconds);
}
