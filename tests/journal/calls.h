// Driver calls as the journal's tests write them, one line each, and a
// player that hands them to a journal in order.
#pragma once

#include "journal/driver_call.h"
#include "journal/journal.h"

#include <array>
#include <initializer_list>
#include <vector>

namespace journaltest {

using journal::DriverCall;
using journal::DriverFunction;
using journal::Nanos;

constexpr ViSession kSession = 0x101;
constexpr ViStatus kTimeout = -1073807339; // VI_ERROR_TMO
constexpr ViStatus kWarning = 1073676420;
constexpr Nanos kMs = 1000000;

// A call and the arrays it points at, owned until it is played.
struct Step {
    DriverCall c;
    std::array<ViInt16, 10> flags{};
    std::array<ViUInt16, 10> words{};
    bool hasFlags = false, hasWords = false;
};

// A call at `ms` milliseconds that returned 1 µs later.
inline Step call(DriverFunction f, Nanos ms, ViStatus status = 0)
{
    Step s;
    s.c.function = f;
    s.c.session = kSession;
    s.c.status = status;
    s.c.start = ms * kMs;
    s.c.end = s.c.start + 1000;
    return s;
}
inline Step channelCall(DriverFunction f, Nanos ms, int channel, double time, ViStatus st = 0)
{
    Step s = call(f, ms, st);
    s.c.channel = static_cast<ViInt16>(channel);
    s.c.time = time;
    return s;
}
inline Step setTime(Nanos ms, int channel, double time, ViStatus st = 0)
{
    return channelCall(DriverFunction::SetCmdTime, ms, channel, time, st);
}
inline Step command(Nanos ms, int channel, double time, ViStatus st = 0)
{
    return channelCall(DriverFunction::Command, ms, channel, time, st);
}
inline Step flagged(DriverFunction f, Nanos ms, std::initializer_list<int> channels,
                    ViStatus st = 0)
{
    Step s = call(f, ms, st);
    for (int n : channels)
        s.flags[n - 1] = 1;
    s.hasFlags = true;
    return s;
}
inline Step start(Nanos ms, std::initializer_list<int> channels, ViStatus st = 0)
{
    return flagged(DriverFunction::Start, ms, channels, st);
}
inline Step group(Nanos ms, std::initializer_list<int> channels, double time, ViStatus st = 0)
{
    Step s = flagged(DriverFunction::GroupCommand, ms, channels, st);
    s.c.time = time;
    return s;
}
inline Step manual(Nanos ms, int channel, int on, ViStatus st = 0)
{
    Step s = call(DriverFunction::ManualCmd, ms, st);
    s.c.channel = static_cast<ViInt16>(channel);
    s.c.manualState = static_cast<ViInt16>(on);
    return s;
}
inline Step manualGroup(Nanos ms, std::initializer_list<int> channels, int on, ViStatus st = 0)
{
    Step s = flagged(DriverFunction::ManualGroupCmd, ms, channels, st);
    s.c.manualState = static_cast<ViInt16>(on);
    return s;
}
inline Step errorText(Nanos ms, ViStatus asked, const char *text)
{
    Step s = call(DriverFunction::ErrorMessage, ms);
    s.c.askedStatus = asked;
    s.c.text = text;
    return s;
}
inline Step stateRead(Nanos ms, std::array<ViUInt16, 10> words, ViStatus st = 0)
{
    Step s = call(DriverFunction::State, ms, st);
    s.words = words;
    s.hasWords = true;
    return s;
}
inline Step selfTest(Nanos ms, ViInt16 result, const char *report, ViStatus st = 0)
{
    Step s = call(DriverFunction::SelfTest, ms, st);
    s.c.selfTestResult = result;
    s.c.text = report;
    return s;
}
inline Step init(Nanos ms, const char *resource, ViStatus st = 0)
{
    Step s = call(DriverFunction::Init, ms, st);
    s.c.resource = resource;
    return s;
}

inline void play(journal::Journal &j, std::vector<Step> steps)
{
    for (Step &s : steps) {
        if (s.hasFlags)
            s.c.flags = s.flags.data();
        if (s.hasWords)
            s.c.states = s.words.data();
        j.record(s.c);
    }
}

} // namespace journaltest
