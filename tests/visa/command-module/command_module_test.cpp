// The command-module back end over the test gateway's simulated command
// module on the bundled mainframe (sim/mainframe.yaml), through a loopback
// transport: what VISA lists and answers, what each call costs on the bus,
// and how the wire's and the module's faults come back.
#include "loopback_transport.h"
#include "tools/gateway/simulated_command_module.h"
#include "visa/command-module/command_module.h"

#include "device-models/tmv72/tmv72_registers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>

namespace {

using cmdmod::CommandModuleBackend;
using cmdmodtest::LoopbackTransport;
using gateway::SimulatedCommandModule;

// Loads the bundled mainframe under the given interface name; a failed load is reported with its
// reason and yields null.
std::unique_ptr<SimulatedCommandModule> loadModule(std::string_view interfaceName = "VXI0")
{
    std::string error;
    auto module = SimulatedCommandModule::load(MAINFRAME_FILE, error, interfaceName);
    EXPECT_TRUE(module) << error;
    return module;
}

// One controller in front of the bundled mainframe, its resource manager
// open.
class OverSimulatedModule : public ::testing::Test {
protected:
    // Builds one loopback controller and the backend that owns it, opens the resource manager and
    // the module at logical address 24, then zeroes the module's counters so a test counts only
    // its own traffic. wire keeps a plain pointer to the transport the backend now owns.
    void start(CommandModuleBackend::Options options = {})
    {
        module = loadModule();
        auto t = std::make_unique<LoopbackTransport>(*module);
        wire = t.get();
        std::vector<std::unique_ptr<cmdmod::Transport>> controllers;
        controllers.push_back(std::move(t));
        backend = std::make_unique<CommandModuleBackend>(std::move(controllers), options);
        ASSERT_EQ(backend->openDefaultRM(&rm), VI_SUCCESS);
        ASSERT_EQ(backend->open(rm, "GPIB-VXI0::24::INSTR", VI_NO_LOCK, 0, &vi), VI_SUCCESS);
        module->resetCounts();
    }
    // A test may call start again with other options; each call replaces module, wire, backend and
    // both sessions.
    void SetUp() override { start(); }

    std::unique_ptr<SimulatedCommandModule> module;
    LoopbackTransport *wire = nullptr;
    std::unique_ptr<CommandModuleBackend> backend;
    ViSession rm = VI_NULL;
    ViSession vi = VI_NULL;
};

TEST_F(OverSimulatedModule, ListsEveryDeviceWithItsAttributes)
{
    ViFindList list = VI_NULL;
    ViUInt32 count = 0;
    ViChar name[VI_FIND_BUFLEN] = {};
    // The pattern matches all three devices: findRsrc returns the count and the first name, and
    // findNext gives the rest.
    ASSERT_EQ(backend->findRsrc(rm, "?*VXI[0-9]*::?*INSTR", &list, &count, name), VI_SUCCESS);
    std::vector<std::string> names{name};
    for (ViUInt32 i = 1; i < count; ++i) {
        ASSERT_EQ(backend->findNext(list, name), VI_SUCCESS);
        names.emplace_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"GPIB-VXI0::0::INSTR", "GPIB-VXI0::24::INSTR",
                                               "GPIB-VXI0::32::INSTR"}));
    EXPECT_EQ(backend->findNext(list, name), VI_ERROR_RSRC_NFOUND);
    // Every name starts with GPIB-VXI, so a pattern starting with VXI matches none.
    EXPECT_EQ(backend->findRsrc(rm, "VXI?*INSTR", &list, &count, name), VI_ERROR_RSRC_NFOUND);

    // Seeded with values no attribute here should have (-2 and 9), so a call that wrote nothing
    // fails the checks.
    ViInt16 slot = 0, la = 0, mainframeLa = -2;
    ViUInt16 model = 0, maker = 0, intfType = 0, intfNum = 9;
    ViUInt32 timeout = 0;
    ViChar rsrc[VI_FIND_BUFLEN] = {};
    EXPECT_EQ(backend->getAttribute(vi, VI_ATTR_SLOT, &slot), VI_SUCCESS);
    EXPECT_EQ(backend->getAttribute(vi, VI_ATTR_VXI_LA, &la), VI_SUCCESS);
    EXPECT_EQ(backend->getAttribute(vi, VI_ATTR_MAINFRAME_LA, &mainframeLa), VI_SUCCESS);
    EXPECT_EQ(backend->getAttribute(vi, VI_ATTR_MODEL_CODE, &model), VI_SUCCESS);
    EXPECT_EQ(backend->getAttribute(vi, VI_ATTR_MANF_ID, &maker), VI_SUCCESS);
    EXPECT_EQ(backend->getAttribute(vi, VI_ATTR_INTF_TYPE, &intfType), VI_SUCCESS);
    EXPECT_EQ(backend->getAttribute(vi, VI_ATTR_INTF_NUM, &intfNum), VI_SUCCESS);
    EXPECT_EQ(backend->getAttribute(vi, VI_ATTR_TMO_VALUE, &timeout), VI_SUCCESS);
    EXPECT_EQ(backend->getAttribute(vi, VI_ATTR_RSRC_NAME, rsrc), VI_SUCCESS);
    EXPECT_EQ(slot, 5);
    EXPECT_EQ(la, 24);
    EXPECT_EQ(mainframeLa, 0);
    EXPECT_EQ(model, 0x108);
    EXPECT_EQ(maker, RKTMV72_MANUFACTURER_ID);
    EXPECT_EQ(intfType, VI_INTF_GPIB_VXI);
    EXPECT_EQ(intfNum, 0);
    // 2000 ms is the timeout a new session starts with.
    EXPECT_EQ(timeout, 2000u);
    EXPECT_STREQ(rsrc, "GPIB-VXI0::24::INSTR");

    // One state per controller, in the order given; this one reached the module and found its
    // three devices.
    const auto states = backend->controllerStates();
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].reach, CommandModuleBackend::Reach::Reached);
    EXPECT_EQ(states[0].devices, 3u);
    EXPECT_EQ(states[0].describe, "loopback://sim");
}

TEST_F(OverSimulatedModule, OpensTheNamesVisaWritesForADevice)
{
    // PyVISA's rendering too, as a GPIB name with secondary 0.
    const char *const names[] = {"GPIB-VXI0::24::INSTR", "gpib-vxi0::24::instr", "GPIB-VXI::24",
                                 "GPIB-VXI0::24", "GPIB-VXI0::24::0::INSTR"};
    // Case does not matter, the interface number defaults to 0, ::INSTR may be left off and a
    // secondary address 0 is accepted.
    for (const char *n : names) {
        ViSession s = VI_NULL;
        EXPECT_EQ(backend->open(rm, n, VI_NO_LOCK, 0, &s), VI_SUCCESS) << n;
        EXPECT_EQ(backend->close(s), VI_SUCCESS);
    }
    // Another interface or address, a plain VXI name, another resource class, address 256, no
    // address at all, secondary 1, or a trailing part that is not INSTR: each is not found.
    const char *const absent[] = {"GPIB-VXI1::24::INSTR", "GPIB-VXI0::25::INSTR", "VXI0::24::INSTR",
                                  "GPIB-VXI0::24::MEMACC", "GPIB-VXI0::256::INSTR", "GPIB-VXI0::",
                                  "GPIB-VXI0::24::1::INSTR", "GPIB-VXI0::24::0::0"};
    for (const char *n : absent) {
        // Seeded nonzero so the test sees open write VI_NULL when it fails.
        ViSession s = 7;
        EXPECT_EQ(backend->open(rm, n, VI_NO_LOCK, 0, &s), VI_ERROR_RSRC_NFOUND) << n;
        EXPECT_EQ(s, VI_NULL);
    }
}

TEST_F(OverSimulatedModule, EachRegisterAccessIsOneQueryWithEitherCommandSet)
{
    // With either register command set, a read costs one write and one read on the module, and so
    // does a write: after in16, out16 and in16 both counts are 3.
    for (auto how : {cmdmod::scpi::RegisterCommands::Diagnostic, cmdmod::scpi::RegisterCommands::Vxi}) {
        // Rebuilds everything with this command set and a 2000 ms timeout.
        start({how, 2000});
        ViUInt16 value = 0;
        ASSERT_EQ(backend->in16(vi, VI_A16_SPACE, tmv72reg::kDeviceType, &value), VI_SUCCESS);
        EXPECT_EQ(value, 0x108);
        EXPECT_EQ(module->counts().writes, 1u);
        EXPECT_EQ(module->counts().reads, 1u);

        ASSERT_EQ(backend->out16(vi, VI_A16_SPACE, tmv72reg::kChannel, 7), VI_SUCCESS);
        ASSERT_EQ(backend->in16(vi, VI_A16_SPACE, tmv72reg::kChannel, &value), VI_SUCCESS);
        EXPECT_EQ(value, 7);
        EXPECT_EQ(module->counts().writes, 3u);
        EXPECT_EQ(module->counts().reads, 3u);
    }
}

TEST_F(OverSimulatedModule, DrivesTheModuleThroughItsRegisters)
{
    // Channels 1 and 3 on by hand, the outcome read back, and the poll's
    // read of the ten state words as one block query.
    ASSERT_EQ(backend->out16(vi, VI_A16_SPACE, tmv72reg::kMask, 0b101), VI_SUCCESS);
    ASSERT_EQ(backend->out16(vi, VI_A16_SPACE, tmv72reg::kCommand, tmv72reg::kCmdManualOn), VI_SUCCESS);
    ViUInt16 result = 99;
    ASSERT_EQ(backend->in16(vi, VI_A16_SPACE, tmv72reg::kResult, &result), VI_SUCCESS);
    EXPECT_EQ(result, tmv72reg::kResultOk);

    module->resetCounts();
    std::array<ViUInt16, RKTMV72_CHANNELS> states{};
    // The ten words come as one block: one write and one read, however many words.
    ASSERT_EQ(backend->moveIn16(vi, VI_A16_SPACE, tmv72reg::kState1, states.size(), states.data()),
              VI_SUCCESS);
    EXPECT_EQ(states, (std::array<ViUInt16, RKTMV72_CHANNELS>{1, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(module->counts().writes, 1u);
    EXPECT_EQ(module->counts().reads, 1u);

    // The channel, mask and time written as one block, then read back.
    ViUInt16 setup[] = {4, 0x0008, 0x0001, 0x2345};
    module->resetCounts();
    ASSERT_EQ(backend->moveOut16(vi, VI_A16_SPACE, tmv72reg::kChannel, 4, setup), VI_SUCCESS);
    EXPECT_EQ(module->counts().writes, 1u);
    EXPECT_EQ(module->counts().reads, 1u);
    ViUInt16 back[4] = {};
    ASSERT_EQ(backend->moveIn16(vi, VI_A16_SPACE, tmv72reg::kChannel, 4, back), VI_SUCCESS);
    EXPECT_TRUE(std::equal(std::begin(setup), std::end(setup), back));
}

TEST_F(OverSimulatedModule, RefusesWhatTheCommandModuleCannotReach)
{
    // A24 and A32 are not served and space 7 is no address space; in A16, offset 0x40 and above is
    // refused, as is a two-word block from 0x3E that runs past it, and a count of 2^62 words.
    struct Case {
        ViUInt16 space;
        ViBusAddress offset;
        ViBusSize count;
        ViStatus status;
    } const cases[] = {
        {VI_A24_SPACE, 0, 1, VI_ERROR_NSUP_OPER},  {VI_A32_SPACE, 0, 1, VI_ERROR_NSUP_OPER},
        {7, 0, 1, VI_ERROR_INV_SPACE},             {VI_A16_SPACE, 0x41, 1, VI_ERROR_INV_OFFSET},
        {VI_A16_SPACE, 0x40, 1, VI_ERROR_INV_OFFSET}, {VI_A16_SPACE, 0x3E, 2, VI_ERROR_INV_OFFSET},
        {VI_A16_SPACE, 0, 1ULL << 62, VI_ERROR_INV_OFFSET},
    };
    ViUInt16 words[2] = {};
    for (const Case &c : cases) {
        // Single words go through in16 and out16, blocks through moveIn16 and moveOut16; both ways
        // must give the same status.
        if (c.count == 1) {
            EXPECT_EQ(backend->in16(vi, c.space, c.offset, words), c.status);
            EXPECT_EQ(backend->out16(vi, c.space, c.offset, 0), c.status);
        } else {
            EXPECT_EQ(backend->moveIn16(vi, c.space, c.offset, c.count, words), c.status);
            EXPECT_EQ(backend->moveOut16(vi, c.space, c.offset, c.count, words), c.status);
        }
    }
    // Every refusal comes before the wire: the module saw no write.
    EXPECT_EQ(module->counts().writes, 0u);
}

TEST_F(OverSimulatedModule, TheWiresFaultsAreTheCallsStatus)
{
    ViUInt16 value = 0;
    ViUInt16 words[10] = {};
    // With answers dropped, both a read and a write time out.
    wire->dropAnswers = true;
    EXPECT_EQ(backend->in16(vi, VI_A16_SPACE, 2, &value), VI_ERROR_TMO);
    EXPECT_EQ(backend->out16(vi, VI_A16_SPACE, 8, 1), VI_ERROR_TMO);
    wire->dropAnswers = false;

    // Each answer replaces the module's reply to the next query and is malformed in its own way:
    // not a number, a value without the error query's answer, a third field, a block of the wrong
    // size or of no size, or no value at all. Every one must come back as VI_ERROR_IO.
    struct Garbage {
        const char *answer;
        ViBusSize count; // 0: in16, else moveIn16 of so many words
    } const garbage[] = {
        {"xyz", 0},
        {"264", 0},                        // no SYST:ERR? answer with it
        {"264;+0,\"No error\";5", 0},
        {"#14\x01\x02\x03\x04;+0,\"No error\"", 1}, // two words where one was asked
        {"#12\x01\x02", 1},                // no SYST:ERR? answer after it
        {"#0\x01\x02;+0,\"No error\"", 1},
        {"+0,\"No error\"", 1},            // no block and no error
    };
    for (const Garbage &g : garbage) {
        wire->garbage = g.answer;
        const ViStatus st = g.count == 0 ? backend->in16(vi, VI_A16_SPACE, 2, &value)
                                         : backend->moveIn16(vi, VI_A16_SPACE, 0x18, g.count, words);
        EXPECT_EQ(st, VI_ERROR_IO) << cmdmod::scpi::shown(g.answer);
    }
    wire->garbage.reset();

    // The transport dies at its next write, so both calls lose the connection.
    wire->dieAfterWrites = wire->sent.size();
    EXPECT_EQ(backend->in16(vi, VI_A16_SPACE, 2, &value), VI_ERROR_CONN_LOST);
    EXPECT_EQ(backend->moveIn16(vi, VI_A16_SPACE, 0x18, 10, words), VI_ERROR_CONN_LOST);
}

TEST_F(OverSimulatedModule, ARefusedAccessIsABusErrorAndTheNextOneIsClean)
{
    // The multimeter at 32 has no model: its own registers do not answer.
    ViSession dmm = VI_NULL;
    ASSERT_EQ(backend->open(rm, "GPIB-VXI0::32::INSTR", VI_NO_LOCK, 0, &dmm), VI_SUCCESS);
    ViUInt16 value = 0;
    ViUInt16 read[2] = {};
    ViUInt16 words[2] = {1, 2};
    // Each of the four accesses to register 8 is a bus error.
    EXPECT_EQ(backend->out16(dmm, VI_A16_SPACE, 8, 1), VI_ERROR_BERR);
    EXPECT_EQ(backend->in16(dmm, VI_A16_SPACE, 8, &value), VI_ERROR_BERR);
    EXPECT_EQ(backend->moveIn16(dmm, VI_A16_SPACE, 8, 2, read), VI_ERROR_BERR);
    EXPECT_EQ(backend->moveOut16(dmm, VI_A16_SPACE, 8, 2, words), VI_ERROR_BERR);
    // The refusals leave nothing behind: register 2 of the same device answers, and so does the
    // module's.
    EXPECT_EQ(backend->in16(dmm, VI_A16_SPACE, 2, &value), VI_SUCCESS);
    EXPECT_EQ(value, 0x2A1);
    EXPECT_EQ(backend->in16(vi, VI_A16_SPACE, 2, &value), VI_SUCCESS);
    EXPECT_EQ(value, 0x108);
}

TEST(CommandModuleControllers, UnreachedControllersAreSkippedWithTheirReason)
{
    // Four controllers: two that fail to connect, one with a timeout and one with not-found, one
    // in front of the bundled mainframe and one whose module was loaded for VXI9.
    auto first = loadModule();
    auto second = loadModule();
    auto empty = loadModule("VXI9");
    std::vector<std::unique_ptr<cmdmod::Transport>> controllers;
    for (ViStatus connect : {VI_ERROR_TMO, VI_ERROR_RSRC_NFOUND}) {
        auto t = std::make_unique<LoopbackTransport>(*first, "loopback://down");
        t->connectStatus = connect;
        controllers.push_back(std::move(t));
    }
    controllers.push_back(std::make_unique<LoopbackTransport>(*second, "loopback://up"));
    controllers.push_back(std::make_unique<LoopbackTransport>(*empty, "loopback://empty"));
    CommandModuleBackend backend(std::move(controllers));
    ViSession rm = VI_NULL;
    ASSERT_EQ(backend.openDefaultRM(&rm), VI_SUCCESS);

    ViFindList list = VI_NULL;
    ViUInt32 count = 0;
    ViChar name[VI_FIND_BUFLEN] = {};
    ASSERT_EQ(backend.findRsrc(rm, "?*::INSTR", &list, &count, name), VI_SUCCESS);
    EXPECT_EQ(count, 3u);
    // Devices are named by their controller's place: the reachable mainframe is third, so its
    // first device is GPIB-VXI2::0::INSTR, and the fourth, reached but empty, lists nothing under
    // GPIB-VXI3.
    EXPECT_STREQ(name, "GPIB-VXI2::0::INSTR");
    EXPECT_EQ(backend.findRsrc(rm, "GPIB-VXI3::?*", &list, &count, name), VI_ERROR_RSRC_NFOUND);

    const auto states = backend.controllerStates();
    ASSERT_EQ(states.size(), 4u);
    // A connect timeout reads as TimedOut and not-found as Refused; both controllers are skipped,
    // each with its reason.
    EXPECT_EQ(states[0].reach, CommandModuleBackend::Reach::TimedOut);
    EXPECT_EQ(states[1].reach, CommandModuleBackend::Reach::Refused);
    EXPECT_EQ(states[0].reason, "loopback://down: not reached");
    EXPECT_EQ(states[2].reach, CommandModuleBackend::Reach::Reached);
    EXPECT_EQ(states[3].reach, CommandModuleBackend::Reach::Reached);
    EXPECT_EQ(states[3].devices, 0u);
}

TEST(CommandModuleControllers, AModuleWithoutDeviceRecordsIsAskedDeviceByDevice)
{
    auto module = loadModule();
    // Without the device-records command the backend asks each device in turn and still finds slot
    // 5 and model 0x108.
    module->refuse(cmdmod::scpi::Command::DeviceRecords);
    std::vector<std::unique_ptr<cmdmod::Transport>> controllers;
    controllers.push_back(std::make_unique<LoopbackTransport>(*module));
    CommandModuleBackend backend(std::move(controllers));
    ViSession rm = VI_NULL, vi = VI_NULL;
    ASSERT_EQ(backend.openDefaultRM(&rm), VI_SUCCESS);
    ASSERT_EQ(backend.open(rm, "GPIB-VXI0::24::INSTR", VI_NO_LOCK, 0, &vi), VI_SUCCESS);
    ViInt16 slot = 0;
    ViUInt16 model = 0;
    EXPECT_EQ(backend.getAttribute(vi, VI_ATTR_SLOT, &slot), VI_SUCCESS);
    EXPECT_EQ(backend.getAttribute(vi, VI_ATTR_MODEL_CODE, &model), VI_SUCCESS);
    EXPECT_EQ(slot, 5);
    EXPECT_EQ(model, 0x108);
    // The refusal it met is not taken for the first access's.
    EXPECT_EQ(backend.in16(vi, VI_A16_SPACE, 2, &model), VI_SUCCESS);
}

TEST_F(OverSimulatedModule, TheTimeoutIsTheSessionsOwn)
{
    // The timeout set on the session is the one the next query hands to the transport.
    EXPECT_EQ(backend->setAttribute(vi, VI_ATTR_TMO_VALUE, 250), VI_SUCCESS);
    ViUInt16 value = 0;
    ASSERT_EQ(backend->in16(vi, VI_A16_SPACE, 2, &value), VI_SUCCESS);
    EXPECT_EQ(wire->timeoutMs, 250u);
    // The slot is read-only, and the resource manager has no timeout to set.
    EXPECT_EQ(backend->setAttribute(vi, VI_ATTR_SLOT, 3), VI_ERROR_ATTR_READONLY);
    EXPECT_EQ(backend->setAttribute(rm, VI_ATTR_TMO_VALUE, 3), VI_ERROR_NSUP_ATTR);
}

} // namespace

namespace {

// Two programs on one command module: this one's two sessions (A and B, on
// two of its devices) share its link; the other program's session (C) has a
// link of its own. Where the bus has no lock of its own the two links
// exclude each other through the controller's lock file.
enum class LockCall { Lock, Unlock, Read, Close };
// One step: who makes it ('A', 'B' or 'C'), the call, and the status it must give.
struct LockStep {
    char who;
    LockCall call;
    ViStatus expected;
};
struct LockCase {
    const char *name;
    std::vector<LockStep> steps;
};

// Lets gtest print a case by its name.
std::ostream &operator<<(std::ostream &os, const LockCase &c)
{
    return os << c.name;
}

class TwoLinks : public ::testing::TestWithParam<LockCase> {
protected:
    void SetUp() override
    {
        // A fresh directory per test becomes XDG_RUNTIME_DIR, so the controller's lock file is
        // made there and no other run shares it; the old value is saved for TearDown to restore.
        char dir[] = "/tmp/tmv72-lock-test-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        runtimeDir = dir;
        const char *old = std::getenv("XDG_RUNTIME_DIR");
        if (old)
            savedRuntimeDir = old;
        setenv("XDG_RUNTIME_DIR", dir, 1);
        module = loadModule();
        // Two backends, each with its own loopback to the one module, play the two programs.
        for (auto *b : {&ours, &theirs}) {
            std::vector<std::unique_ptr<cmdmod::Transport>> controllers;
            controllers.push_back(std::make_unique<LoopbackTransport>(*module));
            *b = std::make_unique<CommandModuleBackend>(std::move(controllers));
        }
        ViSession rm = VI_NULL, theirRm = VI_NULL;
        ASSERT_EQ(ours->openDefaultRM(&rm), VI_SUCCESS);
        ASSERT_EQ(theirs->openDefaultRM(&theirRm), VI_SUCCESS);
        // A is on the module at 24 and B on the multimeter at 32, both ours; C is theirs, on 24.
        ASSERT_EQ(ours->open(rm, "GPIB-VXI0::24::INSTR", VI_NO_LOCK, 0, &vi['A']), VI_SUCCESS);
        ASSERT_EQ(ours->open(rm, "GPIB-VXI0::32::INSTR", VI_NO_LOCK, 0, &vi['B']), VI_SUCCESS);
        ASSERT_EQ(theirs->open(theirRm, "GPIB-VXI0::24::INSTR", VI_NO_LOCK, 0, &vi['C']),
                  VI_SUCCESS);
    }
    void TearDown() override
    {
        // The backends are destroyed before the environment is restored and the directory removed.
        ours.reset();
        theirs.reset();
        if (savedRuntimeDir)
            setenv("XDG_RUNTIME_DIR", savedRuntimeDir->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        std::filesystem::remove_all(runtimeDir);
    }

    // Only C belongs to the other program.
    CommandModuleBackend &backendOf(char who) { return who == 'C' ? *theirs : *ours; }

    std::string runtimeDir;
    std::optional<std::string> savedRuntimeDir;
    std::unique_ptr<SimulatedCommandModule> module;
    std::unique_ptr<CommandModuleBackend> ours, theirs;
    std::map<char, ViSession> vi;
};

TEST_P(TwoLinks, ALockKeepsTheOtherSessionsAndTheOtherLinkOut)
{
    for (std::size_t i = 0; i < GetParam().steps.size(); ++i) {
        const LockStep &s = GetParam().steps[i];
        CommandModuleBackend &b = backendOf(s.who);
        const ViSession v = vi.at(s.who);
        ViUInt16 word = 0;
        ViStatus st = VI_SUCCESS;
        switch (s.call) {
        // A 30 ms timeout: a lock held elsewhere gives VI_ERROR_TMO after that wait.
        case LockCall::Lock: st = b.lock(v, VI_EXCLUSIVE_LOCK, 30); break;
        case LockCall::Unlock: st = b.unlock(v); break;
        case LockCall::Read: st = b.in16(v, VI_A16_SPACE, 0, &word); break;
        case LockCall::Close: st = b.close(v); break;
        }
        EXPECT_EQ(st, s.expected) << "step " << i << " by " << s.who;
    }
}

using L = LockCall;
// A lock by A makes B's access VI_ERROR_RSRC_LOCKED and B's and C's locks time out; once A
// unlocks, C takes the lock and A waits. Nested locks need as many unlocks: C stays out until A's
// second unlock, and a third finds no lock. Closing C releases both of its locks at once, and B,
// which never locked, is told it holds none.
INSTANTIATE_TEST_SUITE_P(
    CommandModule, TwoLinks,
    ::testing::Values(
        LockCase{"TheHolderWorksTheOthersWait",
                 {{'A', L::Lock, VI_SUCCESS},
                  {'A', L::Read, VI_SUCCESS},
                  {'B', L::Read, VI_ERROR_RSRC_LOCKED},
                  {'B', L::Lock, VI_ERROR_TMO},
                  {'C', L::Lock, VI_ERROR_TMO},
                  {'A', L::Unlock, VI_SUCCESS},
                  {'C', L::Lock, VI_SUCCESS},
                  {'A', L::Lock, VI_ERROR_TMO},
                  {'C', L::Unlock, VI_SUCCESS},
                  {'B', L::Lock, VI_SUCCESS}}},
        LockCase{"NestedLockHoldsTheLinkUntilTheLastUnlock",
                 {{'A', L::Lock, VI_SUCCESS},
                  {'A', L::Lock, VI_SUCCESS_NESTED_EXCLUSIVE},
                  {'A', L::Unlock, VI_SUCCESS},
                  {'C', L::Lock, VI_ERROR_TMO},
                  {'A', L::Unlock, VI_SUCCESS},
                  {'A', L::Unlock, VI_ERROR_SESN_NLOCKED},
                  {'C', L::Lock, VI_SUCCESS}}},
        LockCase{"ClosingTheHolderGivesTheLinkBack",
                 {{'C', L::Lock, VI_SUCCESS},
                  {'C', L::Lock, VI_SUCCESS_NESTED_EXCLUSIVE},
                  {'C', L::Close, VI_SUCCESS},
                  {'A', L::Lock, VI_SUCCESS},
                  {'B', L::Unlock, VI_ERROR_SESN_NLOCKED}}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
