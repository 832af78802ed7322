#include "journal/timeline.h"

#include <cmath>

namespace journal {

namespace {

Nanos secondsToNanos(double s)
{
    return static_cast<Nanos>(std::llround(s * 1e9));
}

constexpr std::uint16_t kAllChannels = (1u << kChannels) - 1;

} // namespace

void Timeline::clear()
{
    for (Lane &l : lanes_)
        l = Lane{};
    first_ = latest_ = 0;
}

void Timeline::endBars(std::uint16_t channels, Nanos at)
{
    for (int n = 0; n < kChannels; ++n) {
        if (!((channels >> n) & 1u) || lanes_[n].bars.empty())
            continue;
        Bar &b = lanes_[n].bars.back();
        if (b.end > at)
            b.end = std::max(at, b.start);
    }
}

void Timeline::endLevels(Nanos at)
{
    for (Lane &l : lanes_)
        if (!l.levels.empty() && l.levels.back().end > at)
            l.levels.back().end = std::max(at, l.levels.back().start);
}

void Timeline::mark(std::uint16_t channels, const Event &e)
{
    if (!channels)
        channels = kAllChannels;
    for (int n = 0; n < kChannels; ++n)
        if ((channels >> n) & 1u)
            lanes_[n].marks.push_back({e.time, e.number});
}

void Timeline::add(const Event &e)
{
    if (!first_)
        first_ = e.time;
    latest_ = std::max(latest_, e.time);
    if (e.failed())
        mark(e.channels, e);
    // A warning is reported as a failure, but the module did what it was told.
    const bool done = e.status >= 0;
    switch (e.kind) {
    case EventKind::Start:
    case EventKind::Command:
    case EventKind::GroupCommand:
        if (!done)
            break;
        // A new command replaces whatever the channel was doing.
        endBars(e.channels, e.time);
        for (int n = 0; n < kChannels; ++n)
            if (e.hasChannel(n + 1))
                lanes_[n].bars.push_back({e.time, e.time + secondsToNanos(e.times[n]), false, e.number});
        break;
    case EventKind::ManualOn:
        if (!done)
            break;
        endBars(e.channels, e.time);
        for (int n = 0; n < kChannels; ++n)
            if (e.hasChannel(n + 1))
                lanes_[n].bars.push_back({e.time, kOpenEnd, true, e.number});
        break;
    case EventKind::ManualOff:
        if (done)
            endBars(e.channels, e.time);
        break;
    case EventKind::Reset:
    case EventKind::SessionOpen: // the driver resets the module when it opens it
        // Every channel is off: what was commanded and what the polls saw
        // ends here (the journal's next event says which were on).
        if (done) {
            endBars(kAllChannels, e.time);
            endLevels(e.time);
        }
        break;
    case EventKind::SelfTest:
        if (e.status != 0)
            break;
        // The test drives every output in turn and leaves them all off.
        endBars(kAllChannels, e.time);
        endLevels(e.time);
        if (e.selfTestResult != 0) {
            const int n = e.selfTestResult;
            mark(n >= 1 && n <= kChannels ? static_cast<std::uint16_t>(1u << (n - 1)) : 0, e);
        }
        break;
    case EventKind::States:
        for (int n = 0; n < kChannels; ++n) {
            if (!e.hasChannel(n + 1))
                continue;
            std::deque<Level> &levels = lanes_[n].levels;
            if (!levels.empty() && levels.back().end == kOpenEnd)
                levels.back().end = e.time;
            levels.push_back({e.time, kOpenEnd, e.states[n]});
        }
        break;
    case EventKind::VisaChoice:
    case EventKind::SessionClose:
    case EventKind::StateReadFailed:
        break;
    }
}

void Timeline::forgetBefore(Nanos t)
{
    for (Lane &l : lanes_) {
        while (!l.bars.empty() && l.bars.front().end < t)
            l.bars.pop_front();
        while (!l.levels.empty() && l.levels.front().end < t)
            l.levels.pop_front();
        while (!l.marks.empty() && l.marks.front().at < t)
            l.marks.pop_front();
    }
    if (first_ < t)
        first_ = t;
}

} // namespace journal
