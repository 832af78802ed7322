// The simulated ТМВ72-10 through its register interface, on a manual clock.
#include "device-models/tmv72/tmv72_model.h"

#include "device-models/tmv72/tmv72_registers.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

using namespace tmv72reg;

namespace testclock {
void set(double seconds);
}

namespace {

// Parses the YAML text and builds the module from its root. On failure the result is null and err
// holds the message, which is copied out only when the caller passed a place for it.
std::unique_ptr<visasim::DeviceModel> makeModule(const std::string &yaml, std::string *error = nullptr)
{
    std::string err;
    const yamltree::Document document(yaml);
    // The source name given here is what BadValuesAreRefusedWithFileLineAndKey expects at the
    // start of every error message, as in "crate.yaml:1: key ...".
    auto m = visasim::makeTmv72Module(document.root(), "crate.yaml", err);
    if (error)
        *error = err;
    return m;
}

// Each test starts from a module built from an empty mapping, so no forced states, faults or
// failing self-test apply. Every call to load replaces m with a fresh module.
class Module : public ::testing::Test {
protected:
    // Whole seconds and binary fractions of them keep the clock exact, so a
    // channel's end falls exactly on the instant the test advances to.
    void SetUp() override
    {
        // The manual clock is a global shared by every test in the process, so it is put back to
        // the same start here rather than carried over from the last test.
        testclock::set(1024.0);
        load("{}");
    }

    void load(const std::string &yaml)
    {
        std::string err;
        m = makeModule(yaml, &err);
        ASSERT_NE(m, nullptr) << err;
    }

    ViUInt16 read(ViUInt16 off)
    {
        // Starts from a marker value, so a read that reports success without filling v shows
        // 0xDEAD in the failing expectation rather than a plausible 0.
        ViUInt16 v = 0xDEAD;
        EXPECT_EQ(m->read16(VI_A16_SPACE, off, &v), VI_SUCCESS) << "offset " << off;
        return v;
    }
    void write(ViUInt16 off, ViUInt16 v)
    {
        EXPECT_EQ(m->write16(VI_A16_SPACE, off, v), VI_SUCCESS) << "offset " << off;
    }
    // The result register is read straight after the command is written, with no clock advance, so
    // every command's result is there at once.
    ViUInt16 command(ViUInt16 code)
    {
        write(kCommand, code);
        return read(kResult);
    }
    // The 32-bit tick count is split across two 16-bit registers, high word first. For example,
    // 100000 ticks (0x186A0) writes 0x0001 to kTimeHigh and 0x86A0 to kTimeLow. By the tests' own
    // figures, 1250 ticks run 0.125 s, so one tick is 0.1 ms.
    void setTime(ViUInt32 ticks)
    {
        write(kTimeHigh, static_cast<ViUInt16>(ticks >> 16));
        write(kTimeLow, static_cast<ViUInt16>(ticks));
    }
    // SET_TIME reads both the channel register and the time, so both are written before the
    // command. The result register's value is returned for the caller to compare with kResultOk or
    // a refusal.
    ViUInt16 channelTime(int channel, ViUInt32 ticks)
    {
        write(kChannel, static_cast<ViUInt16>(channel));
        setTime(ticks);
        return command(kCmdSetTime);
    }
    // Mask bit n-1 selects channel n. For example, 0b0001000100 selects channels 3 and 7, which
    // states() then shows as 1 in positions 3 and 7.
    ViUInt16 maskCommand(ViUInt16 mask, ViUInt16 code)
    {
        write(kMask, mask);
        return command(code);
    }
    // The states as a string, channel 1 first: "0010001000".
    std::string states()
    {
        std::string s;
        // State words are 16-bit registers two bytes apart, starting at kState1 for channel 1.
        // Each is appended as its decimal value, so the string has one character per channel only
        // while every word is 0 or 1.
        for (int n = 0; n < kChannels; ++n)
            s += std::to_string(read(static_cast<ViUInt16>(kState1 + 2 * n)));
        return s;
    }
    // Moves the shared manual clock forward. The states() checks after each advance show that
    // timed runs end once the clock passes their end.
    static void advance(double s) { visasim::advanceClock(s); }

    std::unique_ptr<visasim::DeviceModel> m;
};

TEST_F(Module, TimedStartRunsEachChannelForItsOwnTime)
{
    // 1250 ticks is 0.125 s and 5000 ticks is 0.5 s; neither run begins until START selects the
    // channels.
    EXPECT_EQ(channelTime(3, 1250), kResultOk); // 0.125 s
    EXPECT_EQ(channelTime(7, 5000), kResultOk); // 0.5 s
    EXPECT_EQ(states(), "0000000000") << "setting a time switches nothing on";
    EXPECT_EQ(maskCommand(0b0001000100, kCmdStart), kResultOk);
    EXPECT_EQ(states(), "0010001000");
    advance(0.0625);
    EXPECT_EQ(states(), "0010001000");
    // After two steps of 0.0625 s the clock stands exactly at start + 0.125 s, and channel 3 is
    // already off: a run ends at its end instant, not after it.
    advance(0.0625);
    EXPECT_EQ(states(), "0000001000") << "channel 3 is off at start + its time";
    // 0.0625 + 0.0625 + 0.375 makes 0.5 s, the exact instant at which channel 7's run ends.
    advance(0.375);
    EXPECT_EQ(states(), "0000000000");
}

TEST_F(Module, StartUsesTheDefaultTimeUntilOneIsSet)
{
    EXPECT_EQ(maskCommand(0b1000000001, kCmdStart), kResultOk);
    EXPECT_EQ(states(), "1000000001");
    // With no time set, runs last the default 0.05 s. The channels are still on at 0.049 s and are
    // off by 0.051 s.
    advance(0.049);
    EXPECT_EQ(states(), "1000000001");
    advance(0.002);
    EXPECT_EQ(states(), "0000000000");
}

TEST_F(Module, SingleAndGroupCommandsUseTheGivenTime)
{
    EXPECT_EQ(channelTime(2, 100000), kResultOk); // the channel's own time is not used
    write(kChannel, 2);
    setTime(250); // 0.025 s
    // SINGLE runs the channel in kChannel for the time in the time registers, 250 ticks = 0.025 s,
    // not for channel 2's own 100000 ticks.
    EXPECT_EQ(command(kCmdSingle), kResultOk);
    setTime(500);
    // GROUP runs channels 5 and 6 for 500 ticks = 0.05 s. They are still on at 0.025 s and off
    // once 0.055 s have passed.
    EXPECT_EQ(maskCommand(0b0000110000, kCmdGroup), kResultOk);
    EXPECT_EQ(states(), "0100110000");
    advance(0.025);
    EXPECT_EQ(states(), "0000110000");
    advance(0.03);
    EXPECT_EQ(states(), "0000000000");
}

TEST_F(Module, ManualSwitchingStaysAndOverridesTimedRuns)
{
    EXPECT_EQ(maskCommand(0b0000000011, kCmdManualOn), kResultOk);
    advance(1000.0);
    EXPECT_EQ(states(), "1100000000") << "manual on holds until switched off";

    // A timed START of channel 1 replaces its manual on, so after the default 0.05 s channel 1
    // goes off. Channel 2, switched on by hand, stays on.
    EXPECT_EQ(maskCommand(0b0000000001, kCmdStart), kResultOk);
    advance(0.05);
    EXPECT_EQ(states(), "0100000000") << "a timed start replaces manual on";

    // Channel 3 is started by GROUP for 10 s, then MANUAL_OFF of channels 2 and 3 switches off
    // both the manual run and the timed run at once.
    setTime(100000);
    EXPECT_EQ(maskCommand(0b0000000100, kCmdGroup), kResultOk);
    EXPECT_EQ(maskCommand(0b0000000110, kCmdManualOff), kResultOk);
    EXPECT_EQ(states(), "0000000000") << "manual off also ends a timed run";
}

TEST_F(Module, ResetSwitchesAllOffAndRestoresTheDefaultTimes)
{
    // Channel 1 is given 10 s here. If RESET kept that time, channel 1 would still be on 0.05 s
    // after the later START.
    EXPECT_EQ(channelTime(1, 100000), kResultOk);
    EXPECT_EQ(maskCommand(0b0000000001, kCmdStart), kResultOk);
    EXPECT_EQ(maskCommand(0b1000000000, kCmdManualOn), kResultOk);
    EXPECT_EQ(command(kCmdReset), kResultOk);
    EXPECT_EQ(states(), "0000000000");
    EXPECT_EQ(maskCommand(0b0000000001, kCmdStart), kResultOk);
    advance(0.05);
    EXPECT_EQ(states(), "0000000000") << "channel 1's time went back to 0.05 s";

    EXPECT_EQ(maskCommand(0b0000000001, kCmdManualOn), kResultOk);
    // configReset must leave the hand-switched channel 1 off, just as the RESET command does.
    m->configReset();
    EXPECT_EQ(states(), "0000000000") << "the VXI reset bit resets the module too";
}

TEST_F(Module, RefusedCommandsReportWhyAndChangeNothing)
{
    struct Case {
        const char *what;
        ViUInt16 channel, mask;
        ViUInt32 ticks;
        ViUInt16 code, result;
    };
    // Each case sets all three parameters, so the refusal comes from the one value its text names.
    // kMinTicks and kMaxTicks bound the accepted time, at 1 ms and 100 s as the case texts give
    // them.
    const Case cases[] = {
        {"channel 0", 0, 0, 500, kCmdSingle, kResultBadChannel},
        {"channel 11", 11, 0, 500, kCmdSetTime, kResultBadChannel},
        {"time below 1 ms", 1, 0, kMinTicks - 1, kCmdSingle, kResultBadTime},
        {"time above 100 s", 1, 0, kMaxTicks + 1, kCmdSetTime, kResultBadTime},
        {"time 0 in a group", 0, 1, 0, kCmdGroup, kResultBadTime},
        {"mask bit of an 11th channel", 0, 0x0401, 500, kCmdManualOn, kResultBadMask},
        {"unknown command", 1, 1, 500, 0x0099, kResultBadCommand},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        write(kChannel, c.channel);
        write(kMask, c.mask);
        setTime(c.ticks);
        // The refusal code is read back from kResult, and the states line that follows shows that
        // no channel was switched.
        EXPECT_EQ(command(c.code), c.result);
        EXPECT_EQ(states(), "0000000000");
        EXPECT_EQ(command(kCmdReset), kResultOk) << "a good command clears the result";
    }
    // A refused time leaves the channel's time as it was.
    EXPECT_EQ(channelTime(1, 2 * kMaxTicks), kResultBadTime);
    // Channel 1 still runs for the default 0.05 s, which shows the refused 2 * kMaxTicks never
    // replaced its time.
    EXPECT_EQ(maskCommand(1, kCmdStart), kResultOk);
    advance(0.05);
    EXPECT_EQ(states(), "0000000000");
}

// The driver writes CHANNEL, MASK, TIME and COMMAND as one block, so every
// command finds all four parameters written: those it does not take must
// play no part, whatever they hold. Each command, with what it takes fixed,
// leaves the same result, states and channel times whether the others hold
// what a reset leaves or values that would be refused if they were taken.
TEST_F(Module, ParametersACommandDoesNotTakePlayNoPart)
{
    struct Filler {
        const char *what;
        ViUInt16 channel, mask;
        ViUInt32 ticks;
    };
    // The first filler is the reference. The other two hold values each command would refuse if it
    // read them: channel 11 or 0xFFFF, mask bits past the tenth channel, and a time of 0 or
    // 0xFFFFFFFF.
    const Filler fillers[] = {
        {"as a reset leaves them", 0, 0, kDefaultTicks},
        {"all ones", 0xFFFF, 0xFFFF, 0xFFFFFFFF},
        {"out of range", 11, 0x0400, 0},
    };
    // Bit flags for the parameters a case's command reads. Only those come from the case; the rest
    // come from the filler.
    enum : unsigned { kChannelUsed = 1, kMaskUsed = 2, kTimeUsed = 4 };
    struct Case {
        const char *what;
        ViUInt16 code;
        unsigned uses;
        ViUInt16 channel, mask;
        ViUInt32 ticks;
    };
    const Case cases[] = {
        {"SET_TIME", kCmdSetTime, kChannelUsed | kTimeUsed, 4, 0, 1250},
        {"START", kCmdStart, kMaskUsed, 0, 0b1010, 0},
        {"SINGLE", kCmdSingle, kChannelUsed | kTimeUsed, 4, 0, 1250},
        {"GROUP", kCmdGroup, kMaskUsed | kTimeUsed, 0, 0b1010, 625},
        {"MANUAL_ON", kCmdManualOn, kMaskUsed, 0, 0b1010, 0},
        {"MANUAL_OFF", kCmdManualOff, kMaskUsed, 0, 0b0001, 0},
        {"SELF_TEST", kCmdSelfTest, 0, 0, 0, 0},
        {"RESET", kCmdReset, 0, 0, 0, 0},
    };
    // What the module did: the result, the states over the next 0.125 s,
    // then the states of a START of every channel, which show their times.
    auto outcome = [this](const Case &c, const Filler &f) {
        // Each outcome starts from a freshly built module at the same clock instant, with channel
        // 1 on by hand and channel 3 set to 0.25 s. Commands that switch or retime channels
        // therefore leave visible differences.
        load("{}");
        testclock::set(1024.0);
        EXPECT_EQ(maskCommand(0b0001, kCmdManualOn), kResultOk); // channel 1 on by hand
        EXPECT_EQ(channelTime(3, 2500), kResultOk);              // channel 3 runs 0.25 s
        write(kChannel, (c.uses & kChannelUsed) ? c.channel : f.channel);
        write(kMask, (c.uses & kMaskUsed) ? c.mask : f.mask);
        setTime((c.uses & kTimeUsed) ? c.ticks : f.ticks);
        std::string seen = "result " + std::to_string(command(c.code)) + ": " + states();
        // Two steps of 0.0625 s show runs started by the command itself. GROUP's 625 ticks on
        // channels 2 and 4 end after the first step, and SINGLE's 0.125 s on channel 4 ends after
        // the second.
        for (int i = 0; i < 2; ++i) {
            advance(0.0625);
            seen += " " + states();
        }
        // A START of every channel is then sampled at 0.03125, 0.0625, 0.125 and 0.25 s after it.
        // These instants tell the default 0.05 s apart from the 0.125 s that SET_TIME gives
        // channel 4 and from channel 3's 0.25 s.
        EXPECT_EQ(maskCommand(kValidMask, kCmdStart), kResultOk);
        for (double step : {0.03125, 0.03125, 0.0625, 0.125}) {
            advance(step);
            seen += " " + states();
        }
        return seen;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string expected = outcome(c, fillers[0]);
        // rfind with position 0 is a starts-with test. Every command must succeed with its own
        // parameters, or matching outcomes would prove nothing.
        EXPECT_EQ(expected.rfind("result 0:", 0), 0u) << expected;
        for (const Filler &f : fillers)
            EXPECT_EQ(outcome(c, f), expected) << "the others " << f.what;
    }
}

TEST_F(Module, RegistersOutsideTheModulesOwnArea)
{
    ViUInt16 v = 0;
    // Any access outside A16 is a bus error. Within A16, an odd offset, an offset of 0x40 or
    // above, and offset 0x04 are invalid, while 0x2C and 0x3E read as zero.
    EXPECT_EQ(m->read16(VI_A24_SPACE, 0x10, &v), VI_ERROR_BERR);
    EXPECT_EQ(m->write16(VI_A24_SPACE, 0x10, 1), VI_ERROR_BERR);
    EXPECT_EQ(m->read16(VI_A16_SPACE, 0x11, &v), VI_ERROR_INV_OFFSET);
    EXPECT_EQ(m->read16(VI_A16_SPACE, 0x40, &v), VI_ERROR_INV_OFFSET);
    EXPECT_EQ(m->read16(VI_A16_SPACE, 0x04, &v), VI_ERROR_INV_OFFSET);
    EXPECT_EQ(read(0x2C), 0);
    EXPECT_EQ(read(0x3E), 0);
    EXPECT_EQ(read(kRevision), 0x0100);
    write(kRevision, 0x0999);
    EXPECT_EQ(read(kRevision), 0x0100) << "read-only registers ignore writes";
}

TEST_F(Module, SelfTestPassesAndLeavesChannelsOff)
{
    EXPECT_EQ(maskCommand(0b0000000111, kCmdManualOn), kResultOk);
    EXPECT_EQ(command(kCmdSelfTest), kResultOk);
    // A passing self-test leaves 0 in kSelfTest and switches off the channels that were on by
    // hand.
    EXPECT_EQ(read(kSelfTest), 0);
    EXPECT_EQ(states(), "0000000000");
}

TEST_F(Module, ConfiguredFaultyModule)
{
    // self_test.result is the verdict the self-test leaves, and states forces the ten state words.
    // Those words then read as configured, whatever the channels are doing.
    load("{self_test: {result: 3}, states: [1, 0, 65535, 0, 0, 0, 0, 0, 0, 2]}");
    EXPECT_EQ(read(kSelfTest), 0) << "no verdict before the test runs";
    EXPECT_EQ(command(kCmdSelfTest), kResultOk);
    EXPECT_EQ(read(kSelfTest), 3);
    // Channel 2 is switched on, but its forced word 0 is what reads back.
    EXPECT_EQ(maskCommand(0b0000000010, kCmdManualOn), kResultOk);
    EXPECT_EQ(read(kState1), 1);
    EXPECT_EQ(read(kState1 + 2), 0) << "forced words win over the module";
    EXPECT_EQ(read(kState1 + 4), 0xFFFF);
    EXPECT_EQ(read(kStateLast), 2);
}

TEST_F(Module, ConfiguredFaultsFailTheChosenAccess)
{
    // Each fault names a register by name or by offset, optionally limits itself to reads or
    // writes, and gives the status that the access returns. The entry without access fails both
    // reads and writes.
    load(R"({faults: [
        {register: state, access: read, status: -1073807339},
        {register: 0x10, access: write, status: 0xBFFF0038},
        {register: mask, status: -1073807360}]})");
    ViUInt16 v = 0x1234;
    // kState1 + 6 is channel 4's state word, so the fault on 'state' covers the state words beyond
    // channel 1's.
    EXPECT_EQ(m->read16(VI_A16_SPACE, kState1 + 6, &v), VI_ERROR_TMO);
    EXPECT_EQ(v, 0x1234) << "a failed read delivers nothing";
    EXPECT_EQ(m->write16(VI_A16_SPACE, kState1 + 6, 0), VI_SUCCESS) << "only reads fail";
    EXPECT_EQ(read(kCommand), 0) << "only writes fail";
    EXPECT_EQ(m->write16(VI_A16_SPACE, kCommand, kCmdManualOn), VI_ERROR_BERR);
    EXPECT_EQ(m->write16(VI_A16_SPACE, kMask, 1), VI_ERROR_SYSTEM_ERROR);
    EXPECT_EQ(m->read16(VI_A16_SPACE, kMask, &v), VI_ERROR_SYSTEM_ERROR);
    // Faults are per register: the channel register, which has no fault, still reads normally and
    // holds 0.
    EXPECT_EQ(read(kChannel), 0);
}

TEST(ModuleKeys, AreTheOnesTheModelReads)
{
    // Only these three keys belong to the module. The module builder must accept la, model and
    // name without complaint and leave them to the bus.
    EXPECT_EQ(visasim::tmv72ModuleKeys(), (std::vector<std::string>{"self_test", "states", "faults"}));
    std::string err;
    EXPECT_NE(makeModule("{la: 24, model: 0x108, name: x}", &err), nullptr)
        << "the bus's own keys are left to the bus: " << err;
}

TEST(ModuleKeys, BadValuesAreRefusedWithFileLineAndKey)
{
    struct Case {
        const char *yaml;
        const char *where; // the start of the message
        const char *says;  // a part of the message
    };
    // The line in each message is that of the offending value: 'result: abc' on the second line of
    // the text gives crate.yaml:2. The offending text itself is quoted in « ».
    const Case cases[] = {
        {"self_test: 3", "crate.yaml:1: key 'self_test':", "mapping"},
        {"self_test: {}", "crate.yaml:1: key 'self_test':", "result is missing"},
        {"self_test: {result: 0}", "crate.yaml:1: key 'self_test.result':", "non-zero"},
        {"self_test: {result: 70000}", "crate.yaml:1: key 'self_test.result':", "«70000»"},
        {"self_test:\n  result: abc", "crate.yaml:2: key 'self_test.result':", "«abc»"},
        {"self_test: {result: 1, code: 2}", "crate.yaml:1: key 'self_test.code':", "unknown key"},
        {"states: [0, 0, 0]", "crate.yaml:1: key 'states':", "ten"},
        {"states: {a: 1}", "crate.yaml:1: key 'states':", "ten"},
        {"states:\n  [0, 0, 0, 0, 0,\n   0, 0, -1, 0, 0]", "crate.yaml:3: key 'states[7]':", "«-1»"},
        {"states: [0, 0, 0, 0, 0, 0, 0, 0, 0, 65536]", "crate.yaml:1: key 'states[9]':", "0-65535"},
        {"faults: {register: state}", "crate.yaml:1: key 'faults':", "list"},
        {"faults: [state]", "crate.yaml:1: key 'faults[0]':", "mapping"},
        {"faults:\n - {access: read, status: -1}", "crate.yaml:2: key 'faults[0]':", "register is missing"},
        {"faults: [{register: status, status: -1}]", "crate.yaml:1: key 'faults[0].register':", "«status»"},
        {"faults: [{register: 0x11, status: -1}]", "crate.yaml:1: key 'faults[0].register':", "0x11"},
        {"faults: [{register: 0x40, status: -1}]", "crate.yaml:1: key 'faults[0].register':", "0x40"},
        {"faults: [{register: 4, status: -1}]", "crate.yaml:1: key 'faults[0].register':", "even offset"},
        {"faults: [{register: mask, access: both, status: -1}]", "crate.yaml:1: key 'faults[0].access':",
         "«both»"},
        {"faults: [{register: mask}]", "crate.yaml:1: key 'faults[0]':", "status is missing"},
        {"faults: [{register: mask, status: 5}]", "crate.yaml:1: key 'faults[0].status':", "negative"},
        {"faults: [{register: mask, status: 0}]", "crate.yaml:1: key 'faults[0].status':", "negative"},
        {"faults: [{register: mask, status: 0x1FFFFFFFF}]", "crate.yaml:1: key 'faults[0].status':",
         "«0x1FFFFFFFF»"},
        {"faults: [{register: mask, status: -1, space: a24}]", "crate.yaml:1: key 'faults[0].space':",
         "unknown key"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.yaml);
        std::string err;
        EXPECT_EQ(makeModule(c.yaml, &err), nullptr);
        // where must be a prefix of the message and says must appear somewhere in it. The whole
        // message must also fit on one line.
        EXPECT_EQ(err.rfind(c.where, 0), 0u) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_EQ(err.find('\n'), std::string::npos) << "one line: " << err;
    }
}

} // namespace
