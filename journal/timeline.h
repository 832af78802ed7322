// The channels over time, as a logic analyser shows them: for each of the
// ten channels the pulses the panel commanded (from the moment the driver
// accepted the command, for the commanded time), manual switching as bars
// that stay open until the channel is switched off, the states the polls saw,
// and marks where a command or read failed. A reset, a self-test and a new
// session end every bar and every polled level. Built from the journal's
// events in their order.
#pragma once

#include "journal/event.h"

#include <cstdint>
#include <deque>
#include <limits>

namespace journal {

// The end of what has not ended yet.
constexpr Nanos kOpenEnd = std::numeric_limits<Nanos>::max();

struct Bar {
    Nanos start = 0;
    Nanos end = kOpenEnd;
    bool manual = false;      // switched on by hand, not timed
    std::uint64_t event = 0;  // the journal event that commanded it
};

struct Level { // a state word seen by the polls, from one change to the next
    Nanos start = 0;
    Nanos end = kOpenEnd;
    std::uint16_t state = 0;
};

struct Mark { // a failure on this channel (or on the module: every lane)
    Nanos at = 0;
    std::uint64_t event = 0;
};

class Timeline {
public:
    struct Lane {
        std::deque<Bar> bars;     // in time order, never overlapping
        std::deque<Level> levels; // in time order, never overlapping
        std::deque<Mark> marks;   // in time order
    };

    void add(const Event &e);
    // Forgets what ended before `t` (the journal dropped its events).
    void forgetBefore(Nanos t);
    void clear();

    const Lane &lane(int channel) const { return lanes_[channel - 1]; }
    // The earliest and latest time anything was drawn at (0 when empty).
    Nanos first() const { return first_; }
    Nanos latest() const { return latest_; }

private:
    void endBars(std::uint16_t channels, Nanos at);
    void endLevels(Nanos at); // on every lane
    void mark(std::uint16_t channels, const Event &e);

    Lane lanes_[kChannels];
    Nanos first_ = 0, latest_ = 0;
};

// The items of a time-ordered, non-overlapping sequence that reach into
// [from, to): a pair of iterators.
template <class Seq> auto visible(const Seq &items, Nanos from, Nanos to)
{
    auto begin = items.begin();
    // The first item that ends after `from`: ends are in order too.
    std::size_t lo = 0, hi = items.size();
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (items[mid].end <= from)
            lo = mid + 1;
        else
            hi = mid;
    }
    auto first = begin + static_cast<std::ptrdiff_t>(lo);
    auto last = first;
    while (last != items.end() && last->start < to)
        ++last;
    return std::pair{first, last};
}

} // namespace journal
