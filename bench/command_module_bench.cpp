// What each driver call costs over a GPIB-VXI command module: the driver over
// the command-module back end and the test gateway's simulated command module
// on the bundled mainframe, in one process through a loopback transport
// (tests/driver/over_command_module.h). Per call it reports the bus's
// transactions, counted by the simulated command module: messages written,
// answers read, queries (a message with its answer) and VXI-11 calls (one
// device_write a message, one device_read an answer, for messages within the
// gateway's maxRecvSize); and the time the program spends on it without a
// bus, which is what the back end's SCPI costs the CPU.
//
//   build/default/bin/tmv72_bench_command_module
//
// "/single" is the same with a VISA that has no viMoveOut16, which the driver
// answers by writing register by register.
#include "tests/driver/over_command_module.h"

#include "platform/rktmv72.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

const ViInt16 kFlags[RKTMV72_CHANNELS] = {0, 1, 0, 0, 0, 0, 0, 0, 0, 1};
ViInt16 selfTestResult = 0;
char textA[RKTMV72_TEXT_LEN], textB[RKTMV72_TEXT_LEN];
ViUInt16 states[RKTMV72_CHANNELS];

overcm::Rig &theRig()
{
    static overcm::Rig *const r = [] {
        std::string error;
        overcm::Rig *made = overcm::rig(TMV72_BENCH_MAINFRAME, error);
        if (made == nullptr) {
            std::fprintf(stderr, "tmv72_bench_command_module: %s\n", error.c_str());
            std::exit(1);
        }
        // A resource manager kept open, as discovery keeps one: the
        // mainframe's configuration is read here, not by each init.
        ViSession rm = VI_NULL;
        made->backend->openDefaultRM(&rm);
        return made;
    }();
    return *r;
}

void measure(benchmark::State &state, const std::function<ViStatus(ViSession)> &call)
{
    overcm::Rig &r = theRig();
    r.withoutBlockWrites = state.range(0) == 0;
    ViSession s = 0;
    if (rktmv72_init(overcm::kModule, VI_TRUE, VI_FALSE, &s) != VI_SUCCESS) {
        state.SkipWithError("rktmv72_init failed");
        return;
    }
    call(s); // the session settles its way of writing
    overcm::resetCounts();
    for (auto _ : state) {
        if (call(s) < 0) {
            state.SkipWithError("the call failed");
            break;
        }
    }
    const auto c = overcm::counts();
    const double n = static_cast<double>(state.iterations());
    state.counters["messages"] = c.writes / n;
    state.counters["answers"] = c.reads / n;
    state.counters["queries"] = c.reads / n;
    state.counters["vxi11_calls"] = (c.writes + c.reads) / n;
    rktmv72_close(s);
    r.withoutBlockWrites = false;
}

void Init(benchmark::State &state)
{
    overcm::Rig &r = theRig();
    r.withoutBlockWrites = state.range(0) == 0;
    overcm::resetCounts();
    for (auto _ : state) {
        ViSession s = 0;
        if (rktmv72_init(overcm::kModule, VI_TRUE, VI_TRUE, &s) != VI_SUCCESS) {
            state.SkipWithError("rktmv72_init failed");
            break;
        }
        rktmv72_close(s);
    }
    const auto c = overcm::counts();
    const double n = static_cast<double>(state.iterations());
    state.counters["messages"] = c.writes / n;
    state.counters["answers"] = c.reads / n;
    state.counters["queries"] = c.reads / n;
    state.counters["vxi11_calls"] = (c.writes + c.reads) / n;
    r.withoutBlockWrites = false;
}

#define TMV72_DRIVER_CALL(name, body)                                                              \
    void name(benchmark::State &state) { measure(state, [](ViSession s) { return body; }); }      \
    BENCHMARK(name)->ArgName("block")->Arg(1)->Arg(0)

TMV72_DRIVER_CALL(SetCmdTime, rktmv72_set_cmd_time(s, 3, 0.125));
TMV72_DRIVER_CALL(Start, rktmv72_start(s, kFlags));
TMV72_DRIVER_CALL(Command, rktmv72_command(s, 3, 0.125));
TMV72_DRIVER_CALL(GroupCommand, rktmv72_group_command(s, 0.125, kFlags));
TMV72_DRIVER_CALL(ManualCmd, rktmv72_manual_cmd(s, 3, 0));
TMV72_DRIVER_CALL(ManualGroupCmd, rktmv72_manual_group_cmd(s, 0, kFlags));
TMV72_DRIVER_CALL(Reset, rktmv72_reset(s));
TMV72_DRIVER_CALL(SelfTest, rktmv72_self_test(s, &selfTestResult, textA));
TMV72_DRIVER_CALL(State, rktmv72_state(s, states));
TMV72_DRIVER_CALL(RevisionQuery, rktmv72_revision_query(s, textA, textB));
BENCHMARK(Init)->ArgName("block")->Arg(1)->Arg(0);

} // namespace

BENCHMARK_MAIN();
