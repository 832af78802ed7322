// The callbacks' results and the state they leave, against a stand-in driver
// whose functions answer with chosen statuses. The transcripts of the
// scenarios show what reaches the driver and the operator; these show what
// the callbacks return and the poll flag they leave, which no transcript
// shows.
#include "driver/intercept/intercept.h"
#include "runtime/runtime.h"
#include "tmv72/tmv72app.h"
#include "visa/visa_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// Each init answered by the driver writes this handle, so the Exit test can check that a failed
// close leaves instrSession still holding it.
const ViSession kSession = 77;
// Negative, as VISA errors are; the cases expect the callbacks to hand it back unchanged.
const ViStatus kError = -1073807339;  // a bus timeout
// Positive, as VISA warnings are: the cases show that a warning is returned and turns the poll off
// just as an error does.
const ViStatus kWarning = 1073676420; // a VISA warning

// Records each driver function's name in call order and answers with the status set for that name
// in answers, or 0 for a name not set. runInsideApp replaces the one global instance before
// start-up and empties calls just before the test body, so start-up's own calls never appear in
// the expectations.
struct StandInDriver {
    std::map<std::string, ViStatus> answers;
    std::vector<std::string> calls;
    ViInt16 selfTestResult = 0;

    ViStatus call(const char *name)
    {
        calls.push_back(name);
        auto it = answers.find(name);
        return it == answers.end() ? 0 : it->second;
    }
} driver;

} // namespace

namespace {

// Every driver function answered by the stand-in driver.
void standIn()
{
    rktmv72_intercept::StandIns &f = rktmv72_intercept::standIns();
    // Writes kSession before asking for the status, so the handle is set even when init is
    // answered with a failure.
    f.init = [](ViConstRsrc, ViBoolean, ViBoolean, ViSession *s) {
        *s = kSession;
        return driver.call("init");
    };
    f.close = [](ViSession) { return driver.call("close"); };
    f.reset = [](ViSession) { return driver.call("reset"); };
    // Fills the result and the message only on a zero status; on any other answer the caller's
    // buffers are left as they were.
    f.self_test = [](ViSession, ViInt16 *result, ViChar *message) {
        ViStatus st = driver.call("self_test");
        if (st == 0) {
            *result = driver.selfTestResult;
            snprintf(message, 256, "report");
        }
        return st;
    };
    f.revision_query = [](ViSession, ViChar *, ViChar *) { return driver.call("revision_query"); };
    f.error_message = [](ViSession, ViStatus, ViChar *message) {
        snprintf(message, 256, "text");
        return ViStatus{0}; // not counted among the calls: every failure asks for its text
    };
    f.set_cmd_time = [](ViSession, ViInt16, double) { return driver.call("set_cmd_time"); };
    f.start = [](ViSession, const ViInt16 *) { return driver.call("start"); };
    f.command = [](ViSession, ViInt16, double) { return driver.call("command"); };
    f.group_command = [](ViSession, double, const ViInt16 *) {
        return driver.call("group_command");
    };
    f.manual_cmd = [](ViSession, ViInt16, ViInt16) { return driver.call("manual_cmd"); };
    f.manual_group_cmd = [](ViSession, ViInt16, const ViInt16 *) {
        return driver.call("manual_group_cmd");
    };
    // On success the state at index n reads n, so the poll test can tell each state control apart:
    // the tenth gets 9.
    f.state = [](ViSession, ViUInt16 *states) {
        ViStatus st = driver.call("state");
        if (st == 0)
            for (int n = 0; n < 10; n++)
                states[n] = static_cast<ViUInt16>(n);
        return st;
    };
}

} // namespace

namespace {

// Runs start-up on the in-memory back end with the bundled one-module
// mainframe (or `mainframe`), then `body` inside the event loop, then ends
// the loop. The driver is the stand-in unless `realDriver`.
int runInsideApp(const std::function<void()> &body, const char *mainframe = MAINFRAME_FILE,
                 bool realDriver = false)
{
    // Clears the panel run-time, the VISA layer and its simulator before each run, so one test's
    // controls, sessions and injected failures do not carry into the next.
    uir::resetForTests();
    tmv72visa_reset();
    tmv72visa_use_simulator_only(mainframe);
    uir::setBackend(uir::makeMemoryBackend());
    uir::Automation &hooks = uir::automation();
    hooks.manualTimer = true;
    // Answering every popup with 1 accepts each confirmation; the tests that need another answer
    // replace this hook inside their body.
    hooks.onPopup = [](uir::PopupKind, const std::string &, const std::string &) { return 1; };
    bool ran = false;
    // The first request runs body and returns true; the second returns false, which ends the loop.
    // The captured references stay valid because tmv72ProcessEntry returns before this function
    // does.
    hooks.nextAction = [&]() {
        if (ran)
            return false;
        ran = true;
        // Emptied here rather than before start-up, so only the body's own calls are compared.
        driver.calls.clear();
        body();
        return true;
    };
    // Reset after the hooks are set and before the driver functions are chosen, so answers set by
    // an earlier test cannot leak in.
    driver = StandInDriver{};
    // An empty StandIns set lets the calls through to the driver over the simulator, which the
    // Reselection test needs in order to count real sessions.
    if (realDriver)
        rktmv72_intercept::standIns() = {};
    else
        standIn();
    return tmv72ProcessEntry();
}

int value(int control)
{
    // Stays -1 if GetCtrlValInt leaves it unwritten, a value none of the checked controls is
    // expected to hold.
    int v = -1;
    GetCtrlValInt(mainPanel, control, &v);
    return v;
}

// Channels count from 1 while chanSelectCtrl counts from 0: {3, 7} ticks the controls at indexes 2
// and 6.
void select(const std::vector<int> &channels)
{
    for (int n : channels)
        SetCtrlValInt(mainPanel, chanSelectCtrl[n - 1], 1);
}

// One callback run: the ticked channels, the driver function answered with answer, then what the
// callback must return, the driver functions it must call in order, and the poll flag it must
// leave.
struct CommandCase {
    const char *name;
    CtrlCallbackPtr callback;
    int control;
    std::vector<int> channels;
    const char *failing; // the driver function that answers `answer`, or nullptr
    ViStatus answer;
    int expectedResult;
    std::vector<std::string> expectedCalls;
    int expectedPoll;
};

class CommandResult : public testing::TestWithParam<CommandCase> {};

TEST_P(CommandResult, ReturnsTheFailingStatusAndLeavesThePollOff)
{
    const CommandCase &c = GetParam();
    // A value no case expects, so a body that never ran fails the check below.
    int result = 12345;
    runInsideApp([&]() {
        select(c.channels);
        if (c.failing)
            driver.answers[c.failing] = c.answer;
        result = c.callback(mainPanel, c.control, EVENT_COMMIT, nullptr, 0, 0);
        EXPECT_EQ(driver.calls, c.expectedCalls);
        EXPECT_EQ(pollEnabled, c.expectedPoll);
        // The error LED is lit for a warning as well as for an error: every case with a failing
        // function expects 1.
        EXPECT_EQ(value(MAIN_ERROR_LED), c.failing ? 1 : 0);
    });
    // Checked after the loop has ended, once body has written result.
    EXPECT_EQ(result, c.expectedResult);
}

// The call list of a case that must not reach the driver at all.
const std::vector<std::string> none;

// Start sends set_cmd_time once per ticked channel, then start, and stops at the first failing
// call: with channels 3 and 7 a failing set_cmd_time leaves one call. The group button uses
// command for one channel and group_command for more; the manual buttons use manual_cmd and
// manual_group_cmd the same way. Each failure or warning is returned and turns the poll off; with
// no channel ticked nothing is called and the poll stays on.
INSTANTIATE_TEST_SUITE_P(
    Commands, CommandResult,
    testing::Values(
        CommandCase{"start_ok", StartTimedCommand, MAIN_START, {3, 7}, nullptr, 0, 0,
                    {"set_cmd_time", "set_cmd_time", "start"}, 1},
        CommandCase{"start_time_fails", StartTimedCommand, MAIN_START, {3, 7}, "set_cmd_time",
                    kError, kError, {"set_cmd_time"}, 0},
        CommandCase{"start_warns", StartTimedCommand, MAIN_START, {3}, "start", kWarning,
                    kWarning, {"set_cmd_time", "start"}, 0},
        CommandCase{"start_no_channel", StartTimedCommand, MAIN_START, {}, nullptr, 0, 0, none, 1},
        CommandCase{"group_single_fails", SendGroupCommand, MAIN_GROUP_CMD, {4}, "command", kError,
                    kError, {"command"}, 0},
        CommandCase{"group_fails", SendGroupCommand, MAIN_GROUP_CMD, {4, 5}, "group_command",
                    kError, kError, {"group_command"}, 0},
        CommandCase{"group_ok", SendGroupCommand, MAIN_GROUP_CMD, {4, 5}, nullptr, 0, 0,
                    {"group_command"}, 1},
        CommandCase{"manual_on_single_warns", SwitchChannelsByHand, MAIN_MANUAL_ON, {10},
                    "manual_cmd", kWarning, kWarning, {"manual_cmd"}, 0},
        CommandCase{"manual_off_group_fails", SwitchChannelsByHand, MAIN_MANUAL_OFF, {1, 10},
                    "manual_group_cmd", kError, kError, {"manual_group_cmd"}, 0},
        CommandCase{"manual_ok", SwitchChannelsByHand, MAIN_MANUAL_OFF, {1}, nullptr, 0, 0,
                    {"manual_cmd"}, 1}),
    [](const testing::TestParamInfo<CommandCase> &info) { return std::string(info.param.name); });

TEST(StatePoll, AFailedReadIsReturnedOnceAndStopsThePoll)
{
    int first = 0, second = 0;
    runInsideApp([&]() {
        // Set explicitly so the first tick is sure to read the states.
        pollEnabled = 1;
        driver.answers["state"] = kError;
        first = PollChannelStates(mainPanel, MAIN_TIMER, EVENT_TIMER_TICK, nullptr, 0, 0);
        EXPECT_EQ(pollEnabled, 0);
        // With the poll now off, this tick returns 0 without calling the driver, so the call list
        // still holds only the one state read.
        second = PollChannelStates(mainPanel, MAIN_TIMER, EVENT_TIMER_TICK, nullptr, 0, 0);
        EXPECT_EQ(driver.calls, std::vector<std::string>{"state"});
        EXPECT_EQ(value(MAIN_ERROR_LED), 1);
    });
    EXPECT_EQ(first, kError);
    EXPECT_EQ(second, 0);
}

TEST(StatePoll, WritesTheTenStatesAndKeepsPolling)
{
    runInsideApp([&]() {
        pollEnabled = 1;
        // A successful tick returns 0, keeps the poll on and writes state n into chanStateCtrl[n].
        EXPECT_EQ(PollChannelStates(mainPanel, MAIN_TIMER, EVENT_TIMER_TICK, nullptr, 0, 0), 0);
        EXPECT_EQ(pollEnabled, 1);
        for (int n = 0; n < 10; n++)
            EXPECT_EQ(value(chanStateCtrl[n]), n) << "channel " << n + 1;
        // An event other than a timer tick also returns 0.
        EXPECT_EQ(PollChannelStates(mainPanel, MAIN_TIMER, EVENT_COMMIT, nullptr, 0, 0), 0);
    });
}

// testResult is what the driver's self-test reports when its call succeeds; a nonzero result
// lights the error LED but is not returned.
struct SelfTestCase {
    const char *name;
    const char *failing;
    ViStatus answer;
    ViInt16 testResult;
    int expectedResult;
    int expectedErrorLed;
    int expectedPoll;
};

class SelfTest : public testing::TestWithParam<SelfTestCase> {};

// Whatever the outcome, the callback leaves the button hot and released to 0 and the cursor back
// to default, so the operator can run the test again.
TEST_P(SelfTest, GivesTheButtonBackWhateverHappens)
{
    const SelfTestCase &c = GetParam();
    int result = 12345;
    runInsideApp([&]() {
        if (c.failing)
            driver.answers[c.failing] = c.answer;
        driver.selfTestResult = c.testResult;
        SetCtrlValInt(mainPanel, MAIN_SELFTEST, 1); // the operator's click flipped it
        result = RunSelfTest(mainPanel, MAIN_SELFTEST, EVENT_COMMIT, nullptr, 0, 0);
        int mode = -1, cursor = 0;
        GetCtrlAttribute(mainPanel, MAIN_SELFTEST, ATTR_CTRL_MODE, &mode);
        GetMouseCursor(&cursor);
        EXPECT_EQ(mode, VAL_HOT);
        EXPECT_EQ(value(MAIN_SELFTEST), 0);
        EXPECT_EQ(cursor, VAL_DEFAULT_CURSOR);
        EXPECT_EQ(value(MAIN_ERROR_LED), c.expectedErrorLed);
        EXPECT_EQ(pollEnabled, c.expectedPoll);
    });
    EXPECT_EQ(result, c.expectedResult);
}

// A fault found by the self-test (result 3) lights the LED yet returns 0 and keeps polling; a
// failing self_test call, or a warning from the reset that closes it, is returned and turns the
// poll off.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, SelfTest,
    testing::Values(SelfTestCase{"passes", nullptr, 0, 0, 0, 0, 1},
                    SelfTestCase{"finds_a_fault", nullptr, 0, 3, 0, 1, 1},
                    SelfTestCase{"closing_reset_warns", "reset", kWarning, 0, kWarning, 1, 0},
                    SelfTestCase{"call_fails", "self_test", kError, 0, kError, 1, 0}),
    [](const testing::TestParamInfo<SelfTestCase> &info) { return std::string(info.param.name); });

TEST(Exit, AFailedCloseIsReturnedAndTheProgramStays)
{
    int result = 0;
    bool stillRunning = false;
    runInsideApp([&]() {
        driver.answers["close"] = kError;
        // A close that fails on the first confirmed exit is returned, the main panel is kept and
        // instrSession still holds kSession; a commit event to the same callback only returns 0.
        result = ConfirmExit(mainPanel, EVENT_CLOSE, nullptr, 0, 0);
        stillRunning = uir::findPanel(mainPanel) != nullptr;
        EXPECT_EQ(instrSession, kSession);
        EXPECT_EQ(ConfirmExit(mainPanel, EVENT_COMMIT, nullptr, 0, 0), 0);
        // The next confirmed exit ends the program, though the close fails again.
        EXPECT_EQ(ConfirmExit(mainPanel, EVENT_CLOSE, nullptr, 0, 0), 0);
        // Exactly two closes: the commit event in between never reached the driver.
        EXPECT_EQ(driver.calls, (std::vector<std::string>{"close", "close"}));
    });
    EXPECT_EQ(result, kError);
    EXPECT_TRUE(stillRunning);
}

// Re-selecting the module again and again while each close of the old
// session fails: every failure is reported, and the driver's 32 sessions are
// never used up by the sessions it could not close.
TEST(Reselection, FailedClosesOfTheOldSessionNeverUseUpTheDriver)
{
    // More re-selections than the driver's 32 sessions, so sessions left open by failed closes
    // would run the driver out before the loop ends.
    const int kReselections = 40;
    int reports = 0;
    runInsideApp(
        [&]() {
            uir::automation().onPopup = [&](uir::PopupKind, const std::string &title,
                                            const std::string &) {
                // Counts only the popups with the error report's title; every popup is still
                // answered with 1.
                reports += title == "Сообщение об ошибке";
                return 1;
            };
            SetCtrlValInt(selectPanel, SELECT_LIST, 0);
            ASSERT_EQ(ConnectChosenModule(), 0);
            for (int i = 1; i <= kReselections; ++i) {
                // The simulator's next viClose, once, fails with kError, so each re-selection
                // meets a failed close of the session it replaces.
                ASSERT_EQ(tmv72visa_sim_fail("viClose", 1, kError), 0);
                // i % 2 alternates between the two modules of TWO_MODULES_FILE, so every pass
                // changes module; the pass with i = 40 picks entry 0.
                SetCtrlValInt(selectPanel, SELECT_LIST, i % 2);
                ASSERT_EQ(ConnectChosenModule(), 0) << "re-selection " << i;
            }
            EXPECT_EQ(value(MAIN_ONLINE_LED), 1);
            EXPECT_EQ(value(MAIN_SLOT), 5); // the last chosen: instrList[0]
            ViUInt16 states[RKTMV72_CHANNELS] = {};
            // The session the panel ended with still answers.
            EXPECT_EQ(rktmv72_state(instrSession, states), VI_SUCCESS);
            // Room for the rest of the driver's sessions, beside the panel's.
            std::vector<ViSession> more(31);
            // 31 more beside the panel's session make 32; the test expects each of them to open,
            // which needs the failed closes to have left no session behind.
            for (ViSession &s : more)
                EXPECT_EQ(rktmv72_init("VXI0::40::INSTR", 1, 0, &s), VI_SUCCESS);
            for (ViSession s : more)
                EXPECT_EQ(rktmv72_close(s), VI_SUCCESS);
        },
        TWO_MODULES_FILE, true);
    // One error popup for each failed close, while ConnectChosenModule still returned 0 every
    // time.
    EXPECT_EQ(reports, kReselections);
}

TEST(Exit, AnUnansweredConfirmationKeepsTheProgramRunning)
{
    int result = -1;
    runInsideApp([&]() {
        // With the popup answered -1, ConfirmExit returns 0 without asking the driver to close.
        uir::automation().onPopup = [](uir::PopupKind, const std::string &,
                                       const std::string &) { return -1; };
        result = ConfirmExit(mainPanel, EVENT_CLOSE, nullptr, 0, 0);
        EXPECT_TRUE(driver.calls.empty());
    });
    EXPECT_EQ(result, 0);
}

// The interception layer keeps an observer the program registers working: a
// stood-in call reaches the test's watcher first, then that observer, with
// the call's arguments and outputs.
TEST(Interception, StoodInCallsReachTheWatcherAndTheProgramsObserver)
{
    // Static so the capture-less lambdas below can use them; told is cleared because it outlives
    // each run.
    static std::vector<std::string> told;
    static std::string programName = "program";
    told.clear();
    rktmv72_intercept::setWatcher(
        [](const rktmv72_call *c, void *) {
            told.push_back(std::string("watcher ") + rktmv72_function_name(c->function));
        },
        nullptr);
    rktmv72_set_observer(
        [](const rktmv72_call *c, void *user) {
            // Formats the function's name, the channel, the status and the tenth state, or - when
            // the call carries no states array.
            told.push_back(*static_cast<std::string *>(user) + " " +
                           rktmv72_function_name(c->function) + " " + std::to_string(c->channel) +
                           " " + std::to_string(c->status) + " " +
                           (c->states ? std::to_string(c->states[9]) : "-"));
        },
        &programName);
    runInsideApp([&]() {
        // The command fails and the state read succeeds: its record shows channel 0, status 0 and
        // the tenth state 9 written by the state function.
        driver.answers["command"] = kError;
        ViUInt16 states[10];
        rktmv72_command(instrSession, 4, 0.05);
        rktmv72_state(instrSession, states);
    });
    // Both hooks are removed before the checks, so no later test pushes into told.
    rktmv72_set_observer(nullptr, nullptr);
    rktmv72_intercept::setWatcher(nullptr, nullptr);
    // Start-up's own calls come first in told, so the comparison starts at the first command and
    // needs four entries from there.
    const auto first = std::find(told.begin(), told.end(), "watcher rktmv72_command");
    ASSERT_LE(4, told.end() - first);
    const std::vector<std::string> calls(first, first + 4);
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "watcher rktmv72_command", "program rktmv72_command 4 " + std::to_string(kError) + " -",
                         "watcher rktmv72_state", "program rktmv72_state 0 0 9"}));
}

} // namespace
