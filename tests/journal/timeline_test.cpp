// The timeline of the ten channels: where bars begin and end, the polled
// states, the failure marks, and what is forgotten.
#include "tests/journal/calls.h"
#include "journal/journal.h"
#include "journal/timeline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace journaltest;
using journal::Journal;
using journal::kOpenEnd;
using journal::Timeline;

namespace {

// The journal with a timeline built from its events, as the window keeps it.
struct Fixture {
    Journal j;
    Timeline t;
    Fixture()
    {
        j.addListener([this](Journal::Change c) {
            if (c == Journal::Change::Added)
                t.add(*j.last());
        });
    }
};

// A lane's bars as "start-end" in ms after the first call ("open" for no end),
// "m" before a manual bar.
std::string bars(const Timeline &t, int channel)
{
    std::string s;
    for (const journal::Bar &b : t.lane(channel).bars) {
        if (!s.empty())
            s += " ";
        auto ms = [](Nanos n) { return std::to_string((n - 1000) / kMs); };
        s += (b.manual ? "m" : "") + ms(b.start) + "-" + (b.end == kOpenEnd ? "open" : ms(b.end));
    }
    return s;
}

struct BarCase {
    const char *name;
    std::vector<Step> calls;
    int channel;
    const char *bars;
};

class Bars : public ::testing::TestWithParam<BarCase> {};

TEST_P(Bars, OnALane)
{
    Fixture f;
    play(f.j, GetParam().calls);
    EXPECT_EQ(bars(f.t, GetParam().channel), GetParam().bars);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Bars,
    ::testing::Values(
        BarCase{"PulseForItsCommandedTime", {command(100, 3, 0.05), command(400, 3, 0.2)}, 3,
                "100-150 400-600"},
        BarCase{"StartWithTheChannelsOwnTime",
                {setTime(0, 2, 0.5), setTime(1, 3, 0.25), start(10, {2, 3})}, 2, "10-510"},
        BarCase{"NewCommandCutsTheRunningOne", {command(0, 1, 1.0), command(300, 1, 0.1)}, 1,
                "0-300 300-400"},
        BarCase{"ManualStaysOpenUntilOff",
                {manualGroup(0, {4, 5}, 1), manual(700, 4, 0), manual(800, 4, 0)}, 4, "m0-700"},
        BarCase{"ManualOnStillOpen", {manualGroup(0, {4, 5}, 1), manual(700, 4, 0)}, 5, "m0-open"},
        BarCase{"ResetEndsEverything",
                {manual(0, 6, 1), call(RKTMV72_FN_reset, 50)}, 6, "m0-50"},
        BarCase{"ResetAfterThePulseEndedChangesNothing",
                {command(0, 6, 0.05), call(RKTMV72_FN_reset, 500)}, 6, "0-50"},
        BarCase{"FailedCommandDrawsNothing", {command(0, 7, 0.05, kTimeout)}, 7, ""},
        BarCase{"WarningStillSwitches", {group(0, {7, 8}, 0.05, kWarning)}, 8, "0-50"}),
    [](const ::testing::TestParamInfo<BarCase> &info) { return info.param.name; });

TEST(Timeline, PolledStatesAndFailureMarks)
{
    Fixture f;
    play(f.j, {stateRead(0, {0, 1}), stateRead(250, {0, 1}), stateRead(500, {0, 0}),
               command(600, 2, 0.05, kTimeout), stateRead(750, {}, kTimeout)});
    const Timeline::Lane &two = f.t.lane(2);
    ASSERT_EQ(two.levels.size(), 2u);
    EXPECT_EQ(two.levels[0].state, 1);
    EXPECT_EQ(two.levels[0].start, 1000);
    EXPECT_EQ(two.levels[0].end, 500 * kMs + 1000);
    EXPECT_EQ(two.levels[1].state, 0);
    EXPECT_EQ(two.levels[1].end, kOpenEnd);
    // The failed command marks its channel; the failed read every channel.
    ASSERT_EQ(two.marks.size(), 2u);
    EXPECT_EQ(f.t.lane(1).marks.size(), 1u);
    EXPECT_TRUE(f.t.lane(1).levels.empty());
}

// A reset, a self-test and a new session switch every channel off: the
// polled level ends there, with an off level after it, so that the next
// read (all off) changes nothing; a manual bar ends there too.
struct EndCase {
    const char *name;
    Step ending; // at 300 ms
};

class EndsEverything : public ::testing::TestWithParam<EndCase> {};

TEST_P(EndsEverything, PolledLevelsAndBars)
{
    Fixture f;
    play(f.j, {manual(0, 5, 1), stateRead(100, {0, 0, 1, 0, 1}), GetParam().ending,
               command(400, 1, 0.05), stateRead(500, {})});
    const Nanos at = 300 * kMs + 1000;
    for (int n : {3, 5}) {
        const auto &levels = f.t.lane(n).levels;
        ASSERT_EQ(levels.size(), 2u) << "channel " << n;
        EXPECT_EQ(levels[0].state, 1);
        EXPECT_EQ(levels[0].end, at) << "channel " << n;
        EXPECT_EQ(levels[1].state, 0);
        EXPECT_EQ(levels[1].start, at);
    }
    EXPECT_EQ(bars(f.t, 5), "m0-300");
}

INSTANTIATE_TEST_SUITE_P(
    Table, EndsEverything,
    ::testing::Values(EndCase{"Reset", call(RKTMV72_FN_reset, 300)},
                      EndCase{"SelfTest", selfTest(300, 0, "Модуль исправен")},
                      EndCase{"SelfTestFindingAFault", selfTest(300, 3, "Канал 3 неисправен")},
                      EndCase{"NewSession", init(300, "VXI0::40::INSTR")}),
    [](const ::testing::TestParamInfo<EndCase> &info) { return info.param.name; });

TEST(Timeline, VisibleItemsAndForgetting)
{
    Fixture f;
    for (int i = 0; i < 10; ++i)
        play(f.j, {command(i * 100, 1, 0.05)});
    const auto &laneBars = f.t.lane(1).bars;
    // [220 ms, 420 ms) reaches the pulses at 300 and 400; the one at 200 ended at 250.
    auto [from, to] = journal::visible(laneBars, 260 * kMs, 420 * kMs);
    ASSERT_EQ(to - from, 2);
    EXPECT_EQ(from->start, 300 * kMs + 1000);
    auto [none, end] = journal::visible(laneBars, 2000 * kMs, 3000 * kMs);
    EXPECT_EQ(none, end);

    f.t.forgetBefore(500 * kMs);
    EXPECT_EQ(laneBars.size(), 5u);
    EXPECT_EQ(laneBars.front().start, 500 * kMs + 1000);
}

} // namespace
