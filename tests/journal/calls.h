// Driver calls as the journal's tests write them, one line each, and a
// player that hands them to a journal in order.
#pragma once

#include "journal/journal.h"
#include "platform/rktmv72.h"

#include <array>
#include <initializer_list>
#include <vector>

namespace journaltest {

using journal::Nanos;

// The session that every step carries; a successful init makes it the journal's open session.
constexpr ViSession kSession = 0x101;
constexpr ViStatus kTimeout = -1073807339; // VI_ERROR_TMO
// A positive status, unlike kTimeout, passed where a call returns a warning rather than an error.
constexpr ViStatus kWarning = 1073676420;
// Nanoseconds in a millisecond: steps take their times in ms and store them in ns.
constexpr Nanos kMs = 1000000;

// A call and the arrays it points at, owned until it is played.
struct Step {
    rktmv72_call c{};
    // One entry per channel, with channel n at index n - 1. play points the call at these arrays,
    // which is why they live inside the step.
    std::array<ViInt16, 10> flags{};
    std::array<ViUInt16, 10> words{};
    ViInt16 result = 0;
    // These flags tell play which pointers to set; without them the call's pointers stay null, as
    // c{} leaves them.
    bool hasFlags = false, hasWords = false, hasResult = false;
};

// A call at `ms` milliseconds that returned 1 µs later.
inline Step call(rktmv72_function f, Nanos ms, ViStatus status = 0)
{
    Step s;
    s.c.function = f;
    s.c.session = kSession;
    s.c.status = status;
    // For example, call(f, 2) starts at 2 000 000 ns and ends at 2 001 000 ns.
    s.c.start_ns = ms * kMs;
    s.c.end_ns = s.c.start_ns + 1000;
    return s;
}
inline Step channelCall(rktmv72_function f, Nanos ms, int channel, double time, ViStatus st = 0)
{
    Step s = call(f, ms, st);
    s.c.channel = static_cast<ViInt16>(channel);
    s.c.time = time;
    return s;
}
inline Step setTime(Nanos ms, int channel, double time, ViStatus st = 0)
{
    return channelCall(RKTMV72_FN_set_cmd_time, ms, channel, time, st);
}
inline Step command(Nanos ms, int channel, double time, ViStatus st = 0)
{
    return channelCall(RKTMV72_FN_command, ms, channel, time, st);
}
inline Step flagged(rktmv72_function f, Nanos ms, std::initializer_list<int> channels,
                    ViStatus st = 0)
{
    Step s = call(f, ms, st);
    // Channels are numbered 1 to 10 and each sets flag n - 1; the rest stay 0.
    for (int n : channels)
        s.flags[n - 1] = 1;
    s.hasFlags = true;
    return s;
}
inline Step start(Nanos ms, std::initializer_list<int> channels, ViStatus st = 0)
{
    return flagged(RKTMV72_FN_start, ms, channels, st);
}
inline Step group(Nanos ms, std::initializer_list<int> channels, double time, ViStatus st = 0)
{
    Step s = flagged(RKTMV72_FN_group_command, ms, channels, st);
    s.c.time = time;
    return s;
}
inline Step manual(Nanos ms, int channel, int on, ViStatus st = 0)
{
    Step s = call(RKTMV72_FN_manual_cmd, ms, st);
    s.c.channel = static_cast<ViInt16>(channel);
    // on is the switch state: 1 switches the channel on and 0 switches it off.
    s.c.state = static_cast<ViInt16>(on);
    return s;
}
inline Step manualGroup(Nanos ms, std::initializer_list<int> channels, int on, ViStatus st = 0)
{
    Step s = flagged(RKTMV72_FN_manual_group_cmd, ms, channels, st);
    s.c.state = static_cast<ViInt16>(on);
    return s;
}
inline Step errorText(Nanos ms, ViStatus asked, const char *text)
{
    Step s = call(RKTMV72_FN_error_message, ms);
    // code is the status whose text was asked for; the call's own status stays 0.
    s.c.code = asked;
    s.c.message = text;
    return s;
}
inline Step stateRead(Nanos ms, std::array<ViUInt16, 10> words, ViStatus st = 0)
{
    Step s = call(RKTMV72_FN_state, ms, st);
    // Trailing words that are left out are zero, so {0, 0, 1} means channel 3 reads 1.
    s.words = words;
    s.hasWords = true;
    return s;
}
inline Step selfTest(Nanos ms, ViInt16 result, const char *report, ViStatus st = 0)
{
    Step s = call(RKTMV72_FN_self_test, ms, st);
    s.result = result;
    s.hasResult = true;
    s.c.message = report;
    return s;
}
inline Step init(Nanos ms, const char *resource, ViStatus st = 0)
{
    Step s = call(RKTMV72_FN_init, ms, st);
    s.c.rsrc_name = resource;
    s.c.id_query = VI_TRUE;
    s.c.reset = VI_TRUE;
    return s;
}

// Takes the steps by value and sets the pointers only here, on the copy's own elements; setting
// them earlier would leave them aimed at the arrays of a Step that has since been copied. The
// vector is not resized in the loop, so the arrays stay put while each record runs.
inline void play(journal::Journal &j, std::vector<Step> steps)
{
    for (Step &s : steps) {
        if (s.hasFlags)
            s.c.flags = s.flags.data();
        if (s.hasWords)
            s.c.states = s.words.data();
        if (s.hasResult)
            s.c.result = &s.result;
        j.record(s.c);
    }
}

} // namespace journaltest
