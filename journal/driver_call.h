// One call of the module's driver as the journal is told of it: which
// function, its arguments, its status and what it wrote, and when it ran.
#pragma once

#include "platform/rktmv72.h"

#include <cstdint>

namespace journal {

// Nanoseconds of the monotonic clock (CLOCK_MONOTONIC, std::chrono::steady_clock).
using Nanos = std::int64_t;

Nanos monotonicNow();

enum class DriverFunction : std::uint8_t {
    Init,
    Close,
    Reset,
    SelfTest,
    RevisionQuery,
    ErrorMessage,
    SetCmdTime,
    Start,
    Command,
    GroupCommand,
    ManualCmd,
    ManualGroupCmd,
    State,
};

struct DriverCall {
    DriverFunction function = DriverFunction::State;
    ViSession session = 0; // rktmv72_init: the session it returned
    ViStatus status = 0;
    Nanos start = 0, end = 0;

    // Arguments, where the function has them.
    ViInt16 channel = 0;               // set_cmd_time, command, manual_cmd
    double time = 0.0;                 // set_cmd_time, command, group_command (seconds)
    ViInt16 manualState = 0;           // manual_cmd, manual_group_cmd
    const ViInt16 *flags = nullptr;    // start, group_command, manual_group_cmd
    ViStatus askedStatus = 0;          // error_message: the status whose text it gives
    const char *resource = nullptr;    // init
    bool resetOnInit = true;           // init: whether it reset the module

    // Outputs, valid when the function wrote them.
    const ViUInt16 *states = nullptr;  // state
    ViInt16 selfTestResult = 0;        // self_test
    const char *text = nullptr;        // self_test: the report; error_message: the text
};

} // namespace journal
