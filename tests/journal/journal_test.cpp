// What the journal makes of the driver's calls: which become events, what
// each says in words, how failures get the driver's text, and the bound.
#include "tests/journal/calls.h"
#include "journal/journal.h"
#include "journal/words.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

using namespace journaltest;
using journal::Journal;

namespace {

// Every event as "summary | times [details]" (a connection's details are
// its resource, already in the summary).
std::vector<std::string> lines(const Journal &j)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < j.size(); ++i) {
        const journal::Event &e = j.at(i);
        // Each line is the summary, then " | " and the times when there are any, then the details
        // in brackets; a timed start reads "Пуск: каналы 3, 7 — выполнено | 3: 0,05 с; 7: 0,2 с".
        std::string line = journal::summary(e);
        if (const std::string t = journal::timesText(e); !t.empty())
            line += " | " + t;
        if (const std::string d = journal::details(e);
            !d.empty() && e.kind != journal::EventKind::SessionOpen)
            line += " [" + d + "]";
        out.push_back(line);
    }
    return out;
}

// A call sequence and the event lines it must give, in order; name becomes the test's name.
struct SequenceCase {
    const char *name;
    std::vector<Step> calls;
    std::vector<std::string> events;
};

class Events : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(Events, FromDriverCalls)
{
    // A fresh journal for each case, so no channel state or session carries over between cases.
    Journal j;
    play(j, GetParam().calls);
    EXPECT_EQ(lines(j), GetParam().events);
}

// The driver's text for kTimeout, used in the cases that look up an error message.
const char kTimeoutText[] = "Истекло время ожидания ответа модуля";

// The rules the cases pin down. A start shows the time each channel was given, and a reset brings
// back the module's own 0,05 с. A driver text is taken only when it comes right after the failed
// call and asks about the same status; otherwise the status shows in hex. A refused set-time
// becomes a failed start, and a positive status fails too. State reads give events only when a
// channel changes, so the first all-zero read gives none. A successful reset, a self-test or a new
// session adds the switch-offs it implies.
INSTANTIATE_TEST_SUITE_P(
    Table, Events,
    ::testing::Values(
        SequenceCase{"TimedStartWithEachChannelsOwnTime",
                     {init(0, "VXI0::24::INSTR"), setTime(10, 3, 0.05), setTime(11, 7, 0.2),
                      start(12, {3, 7})},
                     {"Подключение VXI0::24::INSTR — выполнено",
                      "Пуск: каналы 3, 7 — выполнено | 3: 0,05 с; 7: 0,2 с"}},
        SequenceCase{"ResetBringsBackTheModulesOwnTime",
                     {setTime(0, 3, 1.5), call(RKTMV72_FN_reset, 1), start(2, {3})},
                     {"Сброс — выполнено", "Пуск: канал 3 — выполнено | 0,05 с"}},
        SequenceCase{"FailureTakesTheDriversText",
                     {start(0, {2}, kTimeout), errorText(1, kTimeout, kTimeoutText)},
                     {std::string("Пуск: канал 2 — ") + kTimeoutText + " | 0,05 с"}},
        SequenceCase{"TextForAnotherStatusIsNotTaken",
                     {start(0, {2}, kTimeout), errorText(1, kWarning, kTimeoutText)},
                     {"Пуск: канал 2 — ошибка 0xBFFF0015 | 0,05 с"}},
        SequenceCase{"TextAfterAnotherCallIsNotTaken",
                     {command(0, 4, 1.0, kTimeout), command(1, 4, 1.0),
                      errorText(2, kTimeout, kTimeoutText)},
                     {"Команда: канал 4 — ошибка 0xBFFF0015 | 1 с",
                      "Команда: канал 4 — выполнено | 1 с"}},
        SequenceCase{"RefusedTimeIsAFailedStart",
                     {setTime(0, 2, 0.5), setTime(1, 6, 0.25, kTimeout),
                      errorText(2, kTimeout, kTimeoutText)},
                     {std::string("Пуск: канал 6 — ") + kTimeoutText +
                      " | 0,25 с [не принято время канала 6]"}},
        SequenceCase{"WarningIsAFailure",
                     {group(0, {1, 10}, 2.5, kWarning)},
                     {"Групповая команда: каналы 1, 10 — ошибка 0x3FFF0084 | 2,5 с"}},
        SequenceCase{"ManualSwitching",
                     {manualGroup(0, {2, 5}, 1), manual(1, 5, 0)},
                     {"Включение: каналы 2, 5 — выполнено", "Выключение: канал 5 — выполнено"}},
        SequenceCase{"OnlyChangedStates",
                     {stateRead(0, {}), stateRead(250, {0, 0, 1}), stateRead(500, {0, 0, 1}),
                      stateRead(750, {0, 0, 0, 0, 65535}), stateRead(1000, {}, kTimeout)},
                     {"Состояния — 3 вкл", "Состояния — 3 выкл, 5 65535",
                      "Чтение состояний — ошибка 0xBFFF0015"}},
        SequenceCase{"SelfTestVerdicts",
                     {selfTest(0, 0, "Модуль исправен"), selfTest(1, 3, "Канал 3 неисправен"),
                      selfTest(2, 0, nullptr, kTimeout)},
                     {"Самоконтроль — исправен [Модуль исправен]",
                      "Самоконтроль — неисправность, код 3 [Канал 3 неисправен]",
                      "Самоконтроль — ошибка 0xBFFF0015"}},
        // What a reset, a self-test or a new session switched off, when no
        // read follows to see it: the channels known to be on until then.
        SequenceCase{"ResetSwitchesOffWhatAReadSaw",
                     {stateRead(0, {0, 0, 1, 0, 7}), call(RKTMV72_FN_reset, 1), stateRead(2, {})},
                     {"Состояния — 3 вкл, 5 7", "Сброс — выполнено",
                      "Состояния — 3 выкл, 5 выкл [после сброса]"}},
        SequenceCase{"ResetSwitchesOffWhatWasSwitchedOnByHand",
                     {manualGroup(0, {3, 4}, 1), manual(1, 4, 0), call(RKTMV72_FN_reset, 2)},
                     {"Включение: каналы 3, 4 — выполнено", "Выключение: канал 4 — выполнено",
                      "Сброс — выполнено", "Состояния — 3 выкл [после сброса]"}},
        SequenceCase{"NothingOnNothingSwitchedOff",
                     {stateRead(0, {0, 1}), stateRead(1, {}), command(2, 2, 0.05),
                      call(RKTMV72_FN_reset, 3), call(RKTMV72_FN_reset, 4, kTimeout)},
                     {"Состояния — 2 вкл", "Состояния — 2 выкл", "Команда: канал 2 — выполнено | 0,05 с",
                      "Сброс — выполнено", "Сброс — ошибка 0xBFFF0015"}},
        SequenceCase{"FailedResetSwitchesNothingOff",
                     {manual(0, 3, 1), call(RKTMV72_FN_reset, 1, kTimeout),
                      errorText(2, kTimeout, kTimeoutText)},
                     {"Включение: канал 3 — выполнено", std::string("Сброс — ") + kTimeoutText}},
        SequenceCase{"WarnedResetKeepsItsTextAfterTheStates",
                     {manual(0, 3, 1), call(RKTMV72_FN_reset, 1, kWarning),
                      errorText(2, kWarning, "Предупреждение")},
                     {"Включение: канал 3 — выполнено", "Сброс — Предупреждение",
                      "Состояния — 3 выкл [после сброса]"}},
        SequenceCase{"SelfTestLeavesEveryChannelOff",
                     {stateRead(0, {1}), selfTest(1, 0, "Модуль исправен"), call(RKTMV72_FN_reset, 2)},
                     {"Состояния — 1 вкл", "Самоконтроль — исправен [Модуль исправен]",
                      "Состояния — 1 выкл [после самоконтроля]", "Сброс — выполнено"}},
        SequenceCase{"NewSessionResetsTheModule",
                     {init(0, "VXI0::24::INSTR"), stateRead(1, {0, 0, 1}), call(RKTMV72_FN_close, 2),
                      init(3, "VXI0::40::INSTR")},
                     {"Подключение VXI0::24::INSTR — выполнено", "Состояния — 3 вкл",
                      "Отключение — выполнено", "Подключение VXI0::40::INSTR — выполнено",
                      "Состояния — 3 выкл [при подключении]"}},
        SequenceCase{"QueriesAreNotEvents",
                     {call(RKTMV72_FN_revision_query, 0), errorText(1, 0, "Нет ошибки")},
                     {}}),
    [](const ::testing::TestParamInfo<SequenceCase> &info) { return info.param.name; });

TEST(Journal, KeepsTheLastEventsAndCountsTheDropped)
{
    // Journal(3) keeps at most three events.
    Journal j(3);
    int added = 0;
    // Added is reported for every event, the later dropped ones included; the bool adds 0 or 1.
    j.addListener([&](Journal::Change c) { added += c == Journal::Change::Added; });
    for (int i = 0; i < 5; ++i)
        play(j, {command(i, 1, 0.05)});
    ASSERT_EQ(j.size(), 3u);
    EXPECT_EQ(j.dropped(), 2u);
    EXPECT_EQ(j.recorded(), 5u);
    EXPECT_EQ(added, 5);
    // Five commands at 0 to 4 ms leave the last three. Numbering starts at 1, so they are numbered
    // 3 to 5, and they start at 2 to 4 ms.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(j.at(i).number, i + 3);
        EXPECT_EQ(j.at(i).callStart, static_cast<Nanos>(i + 2) * kMs);
    }
}

TEST(Journal, FollowsTheSessionAndTheLastRead)
{
    Journal j;
    std::vector<Journal::Change> changes;
    j.addListener([&](Journal::Change c) { changes.push_back(c); });
    // A failed init still gives an event but opens no session.
    play(j, {init(0, "VXI0::24::INSTR", kTimeout)});
    EXPECT_EQ(j.openSession(), 0);
    // The all-zero read changes no channel, so it reports StateRead without Added. The error text
    // asks about a status that the last call did not return, so it adds nothing.
    play(j, {init(1, "VXI0::24::INSTR"), stateRead(2, {}), errorText(3, kTimeout, "x")});
    EXPECT_EQ(j.openSession(), kSession);
    // The read's end time: 2 ms plus the 1000 ns that every step lasts.
    EXPECT_EQ(j.lastStateRead(), 2 * kMs + 1000);
    // A failed read gives an Added event but no StateRead.
    play(j, {stateRead(4, {}, kTimeout)});
    EXPECT_EQ(j.lastStateRead(), 2 * kMs + 1000) << "a failed read sees nothing";
    play(j, {call(RKTMV72_FN_close, 5)});
    EXPECT_EQ(j.openSession(), 0);
    using C = Journal::Change;
    // The Added changes come from the failed init, the init, the failed read and the close;
    // StateRead comes from the successful read.
    EXPECT_EQ(changes, (std::vector<C>{C::Added, C::Added, C::StateRead, C::Added, C::Added}));
}

struct TimeCase {
    // POSIX offsets count west of UTC as positive, so MSK-3 is three hours ahead of UTC and prints
    // +03:00.
    const char *zone; // POSIX TZ
    long long ms;     // since 1970
    const char *iso;
    const char *clock;
};

TEST(Words, TimesInTheLocalZone)
{
    const char *saved = std::getenv("TZ");
    // The value is copied because a later setenv may invalidate the pointer that getenv returned.
    const std::string keep = saved ? saved : "";
    // The half-hour zone checks the minutes of the offset. The -1 case checks that a time just
    // before 1970 falls to the second before with .999 and does not round up.
    const TimeCase cases[] = {
        {"UTC0", 1797000000123, "2026-12-11T14:40:00.123+00:00", "14:40:00"},
        {"MSK-3", 1797000000123, "2026-12-11T17:40:00.123+03:00", "17:40:00"},
        {"IST-5:30", 1797000000999, "2026-12-11T20:10:00.999+05:30", "20:10:00"},
        {"UTC0", -1, "1969-12-31T23:59:59.999+00:00", "23:59:59"},
    };
    for (const TimeCase &c : cases) {
        setenv("TZ", c.zone, 1);
        // tzset makes the C library reread TZ, so local time follows the new zone.
        tzset();
        const auto t = std::chrono::system_clock::time_point(std::chrono::milliseconds(c.ms));
        EXPECT_EQ(journal::isoTime(t), c.iso) << c.zone << " " << c.ms;
        EXPECT_EQ(journal::clockText(t), c.clock) << c.zone << " " << c.ms;
    }
    // Restores TZ as it was, or unsets it if it was unset, so later tests see the machine's own
    // zone.
    if (saved)
        setenv("TZ", keep.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

} // namespace
