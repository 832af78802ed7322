// Discovery of every instrument on a bus of 200 devices. (The state poll is
// in panel_bench.cpp, beside the timer tick it is the baseline of.)
// Run: build/default/bin/tmv72_bench_discovery
#include "platform/discovery.h"
#include "visa/visa_control.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

std::string writeMainframe(int devices)
{
    std::string path = "/tmp/tmv72_bench_discovery." + std::to_string(getpid()) + ".yaml";
    std::ofstream out(path);
    out << "interfaces:\n  - name: VXI0\n    devices:\n";
    for (int i = 0; i < devices; i++)
        out << "      - {la: " << i + 1 << ", slot: " << (i % 12) + 1
            << ", mainframe_la: 0, model_code: 0x108}\n";
    return path;
}

void Discovery(benchmark::State &state)
{
    std::string file = writeMainframe(200);
    for (auto _ : state) {
        state.PauseTiming();
        tmv72visa_reset();
        tmv72visa_use_simulator_only(file.c_str());
        std::memset(instrList, 0, sizeof instrList);
        state.ResumeTiming();
        benchmark::DoNotOptimize(FindVISAinstruments());
    }
    unlink(file.c_str());
}
BENCHMARK(Discovery)->Unit(benchmark::kMillisecond);

} // namespace
