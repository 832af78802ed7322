// What recording costs: one command, one state read that changes nothing and
// one that changes a channel, each into a journal already holding its 10,000
// events (so the oldest is dropped every time), alone and with the timeline
// built beside it as the journal window does.
// Run: build/default/bin/tmv72_bench_journal
#include "journal/journal.h"
#include "journal/timeline.h"

#include <benchmark/benchmark.h>

namespace {

const ViInt16 kFlags[RKTMV72_CHANNELS] = {0, 1, 1, 0, 0, 0, 1, 0, 0, 0};

rktmv72_call startCall(journal::Nanos t)
{
    rktmv72_call c{};
    c.function = RKTMV72_FN_start;
    c.session = 0x101;
    c.flags = kFlags;
    c.start_ns = t;
    c.end_ns = t + 20000;
    return c;
}

void fill(journal::Journal &j)
{
    for (std::size_t i = 0; i < j.capacity(); ++i)
        j.record(startCall(static_cast<journal::Nanos>(i) * 1000000));
}

// The measured loop: one timed start a millisecond, into a full journal.
void recordCommands(benchmark::State &state, journal::Journal &j)
{
    fill(j);
    journal::Nanos t = 1'000'000'000'000;
    for (auto _ : state) {
        j.record(startCall(t));
        t += 1000000;
    }
    benchmark::DoNotOptimize(j.last());
}

void RecordCommand(benchmark::State &state)
{
    journal::Journal j;
    recordCommands(state, j);
}
BENCHMARK(RecordCommand);

void RecordStateRead(benchmark::State &state)
{
    journal::Journal j;
    fill(j);
    ViUInt16 words[2][RKTMV72_CHANNELS] = {{0, 1, 1, 0, 0, 0, 1, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 1, 0, 0, 0}};
    const bool changing = state.range(0) != 0;
    rktmv72_call c{};
    c.function = RKTMV72_FN_state;
    c.session = 0x101;
    int k = 0;
    for (auto _ : state) {
        c.states = words[changing ? (k ^= 1) : 0];
        c.start_ns += 250000000;
        c.end_ns = c.start_ns + 20000;
        j.record(c);
    }
    benchmark::DoNotOptimize(j.last());
}
BENCHMARK(RecordStateRead)->ArgName("changing")->Arg(0)->Arg(1);

void RecordCommandWithTimeline(benchmark::State &state)
{
    journal::Journal j;
    journal::Timeline timeline;
    j.addListener([&](journal::Journal::Change change) {
        if (change == journal::Journal::Change::Added) {
            timeline.add(*j.last());
            if (j.dropped())
                timeline.forgetBefore(j.at(0).time);
        }
    });
    recordCommands(state, j);
    benchmark::DoNotOptimize(timeline.latest());
}
BENCHMARK(RecordCommandWithTimeline);

} // namespace
