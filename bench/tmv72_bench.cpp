// The state poll (one driver call, one block read of ten words through the
// simulated VXI system) and discovery of every instrument on a bus of 200
// devices. Run: build/default/bin/tmv72_bench
#include "platform/rktmv72.h"
#include "tmv72/discovery.h"
#include "visa/visa_control.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Writes a simulator mainframe with `devices` modules at logical addresses 1 to devices, with
// slots cycling from 1 to 12: the 13th device gets la 13, slot 1. The process id in the name keeps
// concurrent runs from sharing a file.
std::string writeMainframe(int devices)
{
    std::string path = "/tmp/tmv72_bench." + std::to_string(getpid()) + ".yaml";
    std::ofstream out(path);
    out << "interfaces:\n  - name: VXI0\n    devices:\n";
    for (int i = 0; i < devices; i++)
        out << "      - {la: " << i + 1 << ", slot: " << (i % 12) + 1
            << ", mainframe_la: 0, model_code: 0x108}\n";
    return path;
}

void StatePoll(benchmark::State &state)
{
    std::string file = writeMainframe(1);
    // Resetting before choosing the file makes the simulator load this one-module mainframe and
    // not one left by an earlier benchmark.
    tmv72visa_reset();
    tmv72visa_use_simulator_only(file.c_str());
    ViSession session = 0;
    if (rktmv72_init("VXI0::1::INSTR", 1, 1, &session) != 0) {
        state.SkipWithError("the module cannot be opened");
        return;
    }
    // One word per channel, the ten the block read returns.
    ViUInt16 states[10];
    for (auto _ : state)
        benchmark::DoNotOptimize(rktmv72_state(session, states));
    rktmv72_close(session);
    unlink(file.c_str());
}
BENCHMARK(StatePoll);

void Discovery(benchmark::State &state)
{
    std::string file = writeMainframe(200);
    for (auto _ : state) {
        // The reset, the simulator setup and the cleared instrList are left out of the timing, so
        // each timed discovery starts from an empty table.
        state.PauseTiming();
        tmv72visa_reset();
        tmv72visa_use_simulator_only(file.c_str());
        std::memset(instrList, 0, sizeof instrList);
        state.ResumeTiming();
        benchmark::DoNotOptimize(FindVISAinstruments());
    }
    // The file is removed only after every iteration has used it.
    unlink(file.c_str());
}
BENCHMARK(Discovery)->Unit(benchmark::kMillisecond);

} // namespace
