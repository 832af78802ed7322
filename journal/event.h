// One entry of the journal: something that happened between the panel and
// the module, with the time it happened.
#pragma once

#include "platform/rktmv72.h"

#include <array>
#include <cstdint>
#include <string>

namespace journal {

// Nanoseconds of the monotonic clock (CLOCK_MONOTONIC, as the driver's
// observer gives its times; std::chrono::steady_clock).
using Nanos = std::int64_t;

Nanos monotonicNow();

enum class EventKind : std::uint8_t {
    VisaChoice,   // which VISA start-up found (or why none)
    SessionOpen,  // rktmv72_init
    SessionClose, // rktmv72_close
    Reset,        // rktmv72_reset
    SelfTest,     // rktmv72_self_test, with its result word and report
    Start,        // timed start of the channels with their own times; also a
                  // channel's own time that the module refused before it
    Command,      // one channel for a time
    GroupCommand, // several channels for one common time
    ManualOn,
    ManualOff,
    States,       // a state read that saw a change, or the states a reset,
                  // a self-test or a new session left the channels in
    StateReadFailed,
};

constexpr int kChannels = RKTMV72_CHANNELS;

struct Event {
    std::uint64_t number = 0; // 1 for the first event of the run, never reused
    EventKind kind = EventKind::States;
    Nanos time = 0;      // when the driver call returned: the driver had accepted it
    Nanos callStart = 0; // when the call began
    ViSession session = 0;
    ViStatus status = 0;
    std::uint16_t channels = 0;              // bit n-1: channel n concerned
    std::array<double, kChannels> times{};   // commanded seconds of each channel concerned
    std::array<std::uint16_t, kChannels> states{}; // States: all ten as read
    std::int16_t selfTestResult = 0;         // SelfTest: 0 passed, else the fault
    int visaSource = 0;                      // VisaChoice: a tmv72visa_source
    std::string text;   // the driver's text for a failure, or the self-test's report
    // The resource name (SessionOpen), the VISA path or reason, what put the
    // channels in their States when no read saw it ("после сброса"), the
    // channel whose time a Start failed on.
    std::string detail;

    bool failed() const { return status != 0; }
    bool hasChannel(int n) const { return (channels >> (n - 1)) & 1u; }
};

} // namespace journal
