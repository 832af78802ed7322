// The driver end to end: through the program's VISA to the simulated VXI
// system and its ТМВ72-10 modules, on the simulated manual clock.
//
// The test program puts itself between the driver and VISA (it hands the
// driver a table of VISA calls of its own that pass them on), so that it sees
// which sessions stay open and which registers the driver touches.
#include "platform/rktmv72.h"

#include "device-models/tmv72/tmv72_registers.h"
#include "visa/visa_control.h"
#include "visa/visa_functions.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include "tests/driver/import_slot_windows.h"

#include <process.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <set>
#include <optional>
#include <string>
#include <vector>

using namespace tmv72reg;

// --- what the driver asks of VISA ---------------------------------------------

namespace {

// One VISA call as the watched table saw it. It is recorded in call order before the call is
// passed on, so failed calls are listed too. shown() renders a list of these as the text the tests
// compare.
struct Access {
    char op; // 'r' viIn16, 'w' viOut16, 'm' viMoveIn16, 'M' viMoveOut16, 'L' viLock,
             // 'U' viUnlock
    ViUInt16 space;
    // A byte offset in the address space. A block of count words from offset covers offset up to
    // offset + 2·count, which is how the bus-fault test finds the accesses that touched a
    // register.
    ViBusAddress offset;
    ViBusSize count;
    // Empty for reads, locks and unlocks. A single write holds its one value; a block write holds
    // all count words it was given.
    std::vector<ViUInt16> written; // what a write carried
};

// Entries are added and removed only on calls VISA answers with a status of zero or above, so a
// warning counts as success. The tests compare its size with the VISA sessions the driver should
// hold, two per driver session.
std::set<ViSession> openSessions; // opened through VISA and not closed again
// Emptied by useSim, by the fixture's open after init, and by tests before the calls they inspect,
// so it holds only the accesses of the calls under test.
std::vector<Access> accesses;
// Stands for a vendor's VISA without viMoveOut16: the dispatcher answers
// VI_ERROR_NSUP_OPER for it and nothing reaches the bus.
bool withoutBlockWrites = false;
// What viLock answers instead of VISA (another program's lock, a VISA
// without locks), when set.
std::optional<ViStatus> lockAnswer;
// Set on every lock request, whether or not lockAnswer stands in for VISA, so the lock test can
// check the kind of lock asked for.
ViAccessMode lockTypeAsked = VI_NO_LOCK;

// The program's VISA, as libtmv72visa hands it to the driver.
const struct tmv72visa_functions &real()
{
#if defined(_WIN32)
    // This program's own import binds to tmv72visa.dll.
    static const struct tmv72visa_functions *const table = tmv72visa_functions();
#else
    // Looked up once. RTLD_NEXT skips this program's own tmv72visa_functions below and finds the
    // next definition in load order, the library's. The watched calls therefore reach the real
    // table instead of calling themselves.
    static const struct tmv72visa_functions *const table = [] {
        using Get = const struct tmv72visa_functions *(*)();
        return reinterpret_cast<Get>(dlsym(RTLD_NEXT, "tmv72visa_functions"))();
    }();
#endif
    return *table;
}

// Passes the call on unchanged and records only the sessions VISA granted. The resource manager's
// session counts like any other.
ViStatus watchedOpenDefaultRM(ViSession *rm)
{
    const ViStatus st = real().openDefaultRM(rm);
    if (st >= 0)
        openSessions.insert(*rm);
    return st;
}

ViStatus watchedOpen(ViSession rm, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout,
                     ViSession *vi)
{
    const ViStatus st = real().open(rm, name, mode, timeout, vi);
    if (st >= 0)
        openSessions.insert(*vi);
    return st;
}

// A failed close keeps the session in the set. This lets the close tests count the VISA sessions
// still held after a failure.
ViStatus watchedClose(ViObject vi)
{
    const ViStatus st = real().close(vi);
    if (st >= 0)
        openSessions.erase(vi);
    return st;
}

// Records first, then calls VISA, so a read that VISA fails is still listed, with a count of one
// word.
ViStatus watchedIn16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt16 *value)
{
    accesses.push_back({'r', space, offset, 1, {}});
    return real().in16(vi, space, offset, value);
}

ViStatus watchedOut16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt16 value)
{
    accesses.push_back({'w', space, offset, 1, {value}});
    return real().out16(vi, space, offset, value);
}

ViStatus watchedMoveIn16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize count,
                  ViUInt16 *buf)
{
    accesses.push_back({'m', space, offset, count, {}});
    return real().moveIn16(vi, space, offset, count, buf);
}

// The words are copied before VISA is called, so the record shows what the driver sent even when
// the call is refused.
ViStatus watchedMoveOut16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize count,
                   ViUInt16 *buf)
{
    accesses.push_back({'M', space, offset, count,
                        buf != nullptr ? std::vector<ViUInt16>(buf, buf + count)
                                       : std::vector<ViUInt16>{}});
    // Answered here after recording. A refused block write therefore appears once as 'M' in the
    // accesses while nothing reaches the simulated module.
    if (withoutBlockWrites)
        return VI_ERROR_NSUP_OPER;
    return real().moveOut16(vi, space, offset, count, buf);
}

// A lock is recorded as A16 at offset 0 with a count of 0, which covers no register. The bus-fault
// test therefore never counts it as an access to the faulty register.
ViStatus watchedLock(ViSession vi, ViAccessMode type, ViUInt32 timeout, ViConstString key,
                     ViChar *accessKey)
{
    accesses.push_back({'L', VI_A16_SPACE, 0, 0, {}});
    lockTypeAsked = type;
    // When lockAnswer is set, VISA is not asked at all and no lock is taken; the driver gets the
    // set status as VISA's answer.
    return lockAnswer ? *lockAnswer : real().lock(vi, type, timeout, key, accessKey);
}

ViStatus watchedUnlock(ViSession vi)
{
    accesses.push_back({'U', VI_A16_SPACE, 0, 0, {}});
    return real().unlock(vi);
}

} // namespace

// The table above, with libtmv72visa's own calls for everything the test
// does not watch.
static const struct tmv72visa_functions *watchedFunctions()
{
    // Built once from a copy of the library's table, size field included, with the nine watched
    // entries replaced. Every other entry stays the library's own.
    static const struct tmv72visa_functions watched = [] {
        struct tmv72visa_functions t = real();
        t.openDefaultRM = watchedOpenDefaultRM;
        t.open = watchedOpen;
        t.close = watchedClose;
        t.in16 = watchedIn16;
        t.out16 = watchedOut16;
        t.moveIn16 = watchedMoveIn16;
        t.moveOut16 = watchedMoveOut16;
        t.lock = watchedLock;
        t.unlock = watchedUnlock;
        return t;
    }();
    return &watched;
}

#if defined(_WIN32)
// rktmv72.dll's import of the table is bound to tmv72visa.dll when it is
// loaded: the program puts its own function in that import's slot before any
// test runs, and the driver asks for the table on its first call.
static const bool watching = replaceImport(GetModuleHandleW(L"rktmv72.dll"), "tmv72visa.dll",
                                           "tmv72visa_functions",
                                           reinterpret_cast<void *>(&watchedFunctions));
#else
// The driver asks for VISA's table by its name: this program's definition
// comes first and hands it the watched table.
extern "C" const struct tmv72visa_functions *tmv72visa_functions(void)
{
    // Each call returns the same static table, so the driver sees one table however often it asks.
    return watchedFunctions();
}
// Nothing is installed on this platform, so SetUp's check always passes here.
static const bool watching = true;
#endif

namespace {

// Resource names on the simulated VXI0 interface of simFile: LA 24 is the module, LA 32 a device
// of another model, and LA 33 one with the module's model code but another manufacturer.
constexpr const char *kModule = "VXI0::24::INSTR";
constexpr const char *kOtherModel = "VXI0::32::INSTR";
constexpr const char *kOtherMaker = "VXI0::33::INSTR";

// One ТМВ72-10 at LA 24 (with `moduleKeys` added to its mapping), another at
// LA 25, and devices that only look like one.
std::string simFile(const std::string &moduleKeys = "")
{
    // One file per process: CTest runs the cases of this program side by side.
    const std::string path =
        ::testing::TempDir() + "rktmv72_test." + std::to_string(getpid()) + ".yaml";
    // The stream is flushed and closed when it goes out of scope at the return. The file is
    // complete before the caller hands its path to the simulator.
    std::ofstream out(path);
    // moduleKeys goes inside LA 24's mapping after a comma, so useSim("self_test: {result: 3}")
    // changes only that device. LA 26 adds bits above the model code. LA 34 and 35 carry the
    // open_status keys that the init tests' refusal and warning cases rely on.
    out << "interfaces:\n"
           "  - name: VXI0\n"
           "    devices:\n"
           "      - {la: 24, slot: 1, mainframe_la: 0, model_code: 0x108"
        << (moduleKeys.empty() ? "" : ", " + moduleKeys)
        << "}\n"
           "      - {la: 25, slot: 2, mainframe_la: 0, model_code: 0x108}\n"
           "      - {la: 26, slot: 3, mainframe_la: 0, model_code: 0xF108}\n"
           "      - {la: 32, slot: 4, mainframe_la: 0, model_code: 0x2A1, manufacturer_id: 0xFFC}\n"
           "      - {la: 33, slot: 5, mainframe_la: 0, model_code: 0x108, manufacturer_id: 0xFFF}\n"
           "      - {la: 34, slot: 6, mainframe_la: 0, model_code: 0x108, open_status: -1073807246}\n"
           "      - {la: 35, slot: 7, mainframe_la: 0, model_code: 0x108, open_status: 1073676420}\n";
    return path;
}

// Formats a status as 0x plus eight hex digits of its bits, so negatives show their
// two's-complement form, e.g. -123456 as 0xFFFE1DC0. The 16-byte buffer holds those ten characters
// and the terminator.
std::string hex(ViStatus st)
{
    char b[16];
    std::snprintf(b, sizeof b, "0x%08X", static_cast<unsigned>(st));
    return b;
}

// Each test starts on a fresh simulated system with a manual clock and the module free. Every
// driver session a test opens through open() goes into sessions and is closed in TearDown, so a
// test that closes one itself clears sessions first.
class Driver : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(watching) << "the driver's import of tmv72visa_functions was not found";
        useSim();
    }

    // The driver's sessions are closed first, while their simulated system still stands. Then the
    // manual clock is switched off, the VISA layer reset and the watch flags returned to their
    // defaults for the next test.
    void TearDown() override
    {
        for (ViSession s : sessions)
            rktmv72_close(s);
        tmv72visa_sim_manual_clock(0);
        tmv72visa_reset();
        withoutBlockWrites = false;
        lockAnswer.reset();
    }

    // Closes the sessions of the previous system before the simulator is handed a new file. It
    // then empties the watched records, so counts start from the new system. Tests call it again
    // with moduleKeys to give the module at LA 24 other keys.
    void useSim(const std::string &moduleKeys = "")
    {
        for (ViSession s : sessions)
            rktmv72_close(s);
        sessions.clear();
        tmv72visa_use_simulator_only(simFile(moduleKeys).c_str());
        tmv72visa_sim_manual_clock(1);
        openSessions.clear();
        accesses.clear();
    }

    // Always asks for the identity query, and for the reset as given. A failure is reported
    // without stopping the test, and the session init left is returned. Clearing accesses after
    // init leaves only the accesses of the calls that follow.
    ViSession open(const char *rsrc = kModule, ViBoolean reset = VI_TRUE)
    {
        ViSession s = 0;
        const ViStatus st = rktmv72_init(rsrc, VI_TRUE, reset, &s);
        EXPECT_EQ(st, VI_SUCCESS) << rsrc << " " << hex(st);
        if (s != 0)
            sessions.push_back(s);
        accesses.clear();
        return s;
    }

    // One digit per channel for states of 0 and 1, e.g. "0010001000" for channels 3 and 7 on. A
    // failed read gives "status " and the hex status instead, so a comparison fails with the
    // reason in view.
    static std::string states(ViSession s)
    {
        ViUInt16 w[RKTMV72_CHANNELS];
        const ViStatus st = rktmv72_state(s, w);
        if (st != VI_SUCCESS)
            return "status " + hex(st);
        std::string r;
        for (ViUInt16 v : w)
            r += std::to_string(v);
        return r;
    }

    std::vector<ViSession> sessions;
};

// --- init and close -------------------------------------------------------------

// What the simulated ТМВ72-10 says of itself in its configuration registers:
// a register-based device of the module's maker with A16 registers only, and
// the module's model code; the driver's identity check accepts it.
TEST_F(Driver, TheModuleIdentifiesItselfAsAnA16OnlyDevice)
{
    // These calls go to VISA directly, outside the driver, to read two configuration registers as
    // the driver's identity check would.
    ViSession rm = 0, vi = 0;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    ASSERT_EQ(viOpen(rm, kModule, VI_NULL, VI_NULL, &vi), VI_SUCCESS);
    ViUInt16 id = 0, type = 0;
    EXPECT_EQ(viIn16(vi, VI_A16_SPACE, kId, &id), VI_SUCCESS);
    EXPECT_EQ(viIn16(vi, VI_A16_SPACE, kDeviceType, &type), VI_SUCCESS);
    // Closing the resource manager also closes vi, which was opened from it.
    viClose(rm);
    EXPECT_EQ(id, 0xFFFC);
    EXPECT_EQ(id, kIdWord);
    EXPECT_EQ(id & kIdAddressSpaceMask, kIdA16Only);
    EXPECT_EQ(type & kIdMask, RKTMV72_MODEL_CODE);
    EXPECT_TRUE(RKTMV72_IS_MODULE(type));
}

// Each case opens and closes one driver session. It checks that both VISA sessions, the driver's
// own resource manager and the module's, come and go with it.
TEST_F(Driver, InitOpensAndCloseClosesEverything)
{
    struct Case {
        const char *rsrc;
        ViBoolean idQuery, reset;
        ViStatus expected;
    };
    // "vxi0::24" shows the name is taken in lower case and without ::INSTR. LA 35's case shows
    // that a warning from VISA's open is returned as init's status while the session is kept.
    const Case cases[] = {
        {kModule, VI_TRUE, VI_TRUE, VI_SUCCESS},
        {"vxi0::24", VI_TRUE, VI_TRUE, VI_SUCCESS},
        {"VXI0::26::INSTR", VI_TRUE, VI_TRUE, VI_SUCCESS}, // device type bits above the model code
        {kOtherModel, VI_FALSE, VI_FALSE, VI_SUCCESS},     // no identity query: opened as asked
        {"VXI0::35::INSTR", VI_TRUE, VI_TRUE, VI_WARN_NSUP_ATTR_STATE}, // a warning keeps the session
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rsrc);
        ViSession s = 0;
        EXPECT_EQ(rktmv72_init(c.rsrc, c.idQuery, c.reset, &s), c.expected);
        EXPECT_NE(s, 0u);
        EXPECT_EQ(openSessions.size(), 2u) << "its own resource manager and the module";
        EXPECT_EQ(rktmv72_close(s), VI_SUCCESS);
        EXPECT_TRUE(openSessions.empty());
        // A handle already closed is refused rather than closed again.
        EXPECT_EQ(rktmv72_close(s), VI_ERROR_INV_OBJECT) << "closed twice";
    }
}

// Init must set the session to zero and leave no VISA session open, whatever refused it: the
// arguments, the resource lookup, the device's open or the identity check.
TEST_F(Driver, FailedInitLeavesNothingOpenAndSessionZero)
{
    // 300 characters, over the length the driver takes for a resource name.
    const std::string longName(300, 'V');
    struct Case {
        const char *what;
        const char *rsrc;
        ViStatus expected;
    };
    const Case cases[] = {
        {"another model", kOtherModel, RKTMV72_ERROR_WRONG_MODEL},
        {"another maker", kOtherMaker, RKTMV72_ERROR_WRONG_MANUFACTURER},
        {"no such device", "VXI0::99::INSTR", VI_ERROR_RSRC_NFOUND},
        {"no such interface", "VXI7::24::INSTR", VI_ERROR_RSRC_NFOUND},
        {"device refuses the session", "VXI0::34::INSTR", VI_ERROR_RSRC_BUSY},
        {"null name", nullptr, RKTMV72_ERROR_NULL_RSRC_NAME},
        {"oversized name", longName.c_str(), RKTMV72_ERROR_RSRC_NAME_TOO_LONG},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Anything but zero, so the check below sees init write zero on failure.
        ViSession s = 0xDEAD;
        EXPECT_EQ(rktmv72_init(c.rsrc, VI_TRUE, VI_TRUE, &s), c.expected);
        EXPECT_EQ(s, 0u);
        EXPECT_TRUE(openSessions.empty());
    }
    // With no place to put the session, the driver refuses before opening anything.
    EXPECT_EQ(rktmv72_init(kModule, VI_TRUE, VI_TRUE, nullptr), RKTMV72_ERROR_NULL_SESSION_PTR);
    EXPECT_TRUE(openSessions.empty());
}

TEST_F(Driver, InitWithoutVisaFailsCleanly)
{
    // With no simulator file given, init is expected to fail with VI_ERROR_LIBRARY_NFOUND and
    // still leave nothing open.
    tmv72visa_use_simulator_only(nullptr);
    ViSession s = 0xDEAD;
    EXPECT_EQ(rktmv72_init(kModule, VI_TRUE, VI_TRUE, &s), VI_ERROR_LIBRARY_NFOUND);
    EXPECT_EQ(s, 0u);
    EXPECT_TRUE(openSessions.empty());
}

// Gives the module a states list of only two words. The test asks only that init fail with some
// error and leave nothing behind.
TEST_F(Driver, ABadModuleKeyStopsTheSimulatedSystem)
{
    useSim("states: [1, 0]");
    ViSession s = 0xDEAD;
    EXPECT_LT(rktmv72_init(kModule, VI_TRUE, VI_TRUE, &s), 0);
    EXPECT_EQ(s, 0u);
    EXPECT_TRUE(openSessions.empty());
}

// The fault fails writes to the module's command register, which of init's steps only the reset
// writes.
TEST_F(Driver, InitWhoseResetFailsClosesEverything)
{
    useSim("faults: [{register: command, access: write, status: -1073807304}]");
    ViSession s = 0xDEAD;
    EXPECT_EQ(rktmv72_init(kModule, VI_TRUE, VI_TRUE, &s), VI_ERROR_BERR);
    EXPECT_EQ(s, 0u);
    EXPECT_TRUE(openSessions.empty());
    // With no reset, the command register is not written, so the same module opens.
    EXPECT_EQ(rktmv72_init(kModule, VI_TRUE, VI_FALSE, &s), VI_SUCCESS) << "no reset asked";
    sessions.push_back(s);
}

// Two sessions on one module. The states are read through the first, so they show what init with
// and without reset did to the module itself.
TEST_F(Driver, InitResetsTheModuleWhenAsked)
{
    const ViSession a = open(kModule);
    ASSERT_EQ(rktmv72_manual_cmd(a, 4, 1), VI_SUCCESS);
    open(kModule, VI_FALSE);
    EXPECT_EQ(states(a), "0001000000");
    open(kModule, VI_TRUE);
    EXPECT_EQ(states(a), "0000000000");
}

// Opens sessions until the driver refuses one. The bound of 1000 only keeps the loop from running
// on should the table never fill.
TEST_F(Driver, SessionTableFullIsRefused)
{
    std::vector<ViSession> many;
    ViSession s = 0;
    ViStatus st = VI_SUCCESS;
    while ((st = rktmv72_init(kModule, VI_FALSE, VI_FALSE, &s)) == VI_SUCCESS && many.size() < 1000)
        many.push_back(s);
    EXPECT_EQ(st, RKTMV72_ERROR_TOO_MANY_SESSIONS);
    EXPECT_EQ(s, 0u);
    // Each driver session holds its own resource manager and module session, two VISA sessions
    // apiece.
    EXPECT_EQ(openSessions.size(), 2 * many.size());
    for (ViSession m : many)
        EXPECT_EQ(rktmv72_close(m), VI_SUCCESS);
    EXPECT_TRUE(openSessions.empty());
    // After every close a new init succeeds, so closed sessions free their table slots.
    EXPECT_EQ(rktmv72_init(kModule, VI_FALSE, VI_FALSE, &s), VI_SUCCESS) << "slots come back";
    sessions.push_back(s);
}

// A close that VISA fails leaves the session closing: it takes no commands,
// and the next close tries again whatever VISA did not release. A close that
// VISA answers with a warning releases it; closing it again succeeds.
TEST_F(Driver, CloseReleasesTheSessionOnlyWhenVisaHasReleasedIt)
{
    // Each case fails one of the two viClose calls a driver close makes, answering c.status.
    // stillOpen counts what VISA still holds afterwards: both sessions when the module's close
    // fails, one when the manager's fails, none after a warning.
    struct Case {
        const char *what;
        unsigned long failingClose; // 1: the module's session, 2: its resource manager
        ViStatus status;
        std::size_t stillOpen;      // VISA sessions open after the first close
    };
    const Case cases[] = {
        {"module session fails", 1, VI_ERROR_CLOSING_FAILED, 2},
        {"resource manager fails", 2, VI_ERROR_TMO, 1},
        {"module session warns", 1, VI_WARN_NSUP_ATTR_STATE, 0},
        {"resource manager warns", 2, VI_WARN_NSUP_ATTR_STATE, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        useSim();
        const ViSession s = open();
        // The test closes s itself, so TearDown must not.
        sessions.clear();
        ASSERT_EQ(tmv72visa_sim_fail("viClose", c.failingClose, c.status), 0);
        EXPECT_EQ(rktmv72_close(s), c.status);
        EXPECT_EQ(openSessions.size(), c.stillOpen);
        // While closing, the session refuses commands just as if it were not open.
        EXPECT_EQ(states(s), "status " + hex(VI_ERROR_INV_OBJECT)) << "no command once closing";
        EXPECT_EQ(rktmv72_close(s), VI_SUCCESS);
        EXPECT_TRUE(openSessions.empty());
        EXPECT_EQ(rktmv72_close(s), VI_ERROR_INV_OBJECT) << "closed for good";
    }
}

// Fills the driver's session table to learn its capacity. It then checks that a session whose VISA
// close answered a warning does not keep a slot taken.
TEST_F(Driver, SessionsReleasedWithAWarningGiveTheirSlotsBack)
{
    // Returns how many sessions fit before the driver refuses with
    // RKTMV72_ERROR_TOO_MANY_SESSIONS. It closes them all again, so the table is empty afterwards.
    const auto fillTable = [this] {
        ViSession s = 0;
        ViStatus st = VI_SUCCESS;
        while ((st = rktmv72_init(kModule, VI_FALSE, VI_FALSE, &s)) == VI_SUCCESS &&
               sessions.size() < 1000)
            sessions.push_back(s);
        EXPECT_EQ(st, RKTMV72_ERROR_TOO_MANY_SESSIONS);
        const std::size_t n = sessions.size();
        for (ViSession m : sessions)
            rktmv72_close(m);
        sessions.clear();
        return n;
    };
    const std::size_t capacity = fillTable();
    const ViSession s = open();
    sessions.clear();
    ASSERT_EQ(tmv72visa_sim_fail("viClose", 1, VI_WARN_NSUP_ATTR_STATE), 0);
    ASSERT_EQ(rktmv72_close(s), VI_WARN_NSUP_ATTR_STATE);
    EXPECT_EQ(fillTable(), capacity) << "the released session's slot is taken again";
}

// --- sessions that are not open ---------------------------------------------------

TEST_F(Driver, EveryFunctionRefusesASessionThatIsNotOpen)
{
    // A session opened and then closed gives a handle the driver once issued. It must be refused
    // like the other handles in bad.
    ViSession closed = open();
    ASSERT_EQ(rktmv72_close(closed), VI_SUCCESS);
    sessions.clear();
    const ViSession live = open();
    // A handle of the right shape but the wrong serial, and plain nonsense.
    const ViSession bad[] = {0, closed, live + 0x100, 0xFFFFFFFF, 0x7F};

    const ViInt16 flags[RKTMV72_CHANNELS] = {1};
    ViUInt16 words[RKTMV72_CHANNELS];
    ViInt16 result = 0;
    char a[RKTMV72_TEXT_LEN], b[RKTMV72_TEXT_LEN];
    const std::vector<std::pair<const char *, std::function<ViStatus(ViSession)>>> calls = {
        {"close", [](ViSession s) { return rktmv72_close(s); }},
        {"reset", [](ViSession s) { return rktmv72_reset(s); }},
        {"self_test", [&](ViSession s) { return rktmv72_self_test(s, &result, a); }},
        {"revision_query", [&](ViSession s) { return rktmv72_revision_query(s, a, b); }},
        {"set_cmd_time", [](ViSession s) { return rktmv72_set_cmd_time(s, 1, 0.05); }},
        {"start", [&](ViSession s) { return rktmv72_start(s, flags); }},
        {"command", [](ViSession s) { return rktmv72_command(s, 1, 0.05); }},
        {"group_command", [&](ViSession s) { return rktmv72_group_command(s, 0.05, flags); }},
        {"manual_cmd", [](ViSession s) { return rktmv72_manual_cmd(s, 1, 1); }},
        {"manual_group_cmd", [&](ViSession s) { return rktmv72_manual_group_cmd(s, 1, flags); }},
        {"state", [&](ViSession s) { return rktmv72_state(s, words); }},
    };
    for (const auto &[name, call] : calls)
        for (ViSession s : bad) {
            SCOPED_TRACE(std::string(name) + " on session " + hex(static_cast<ViStatus>(s)));
            EXPECT_EQ(call(s), VI_ERROR_INV_OBJECT);
        }
    // Every refusal happens before VISA is asked for anything.
    EXPECT_TRUE(accesses.empty()) << "nothing reached a module";
    EXPECT_EQ(states(live), "0000000000") << "the open session still works";
}

// A refused self-test still writes its outputs: a nonzero result, and a report in place of the
// caller's old text.
TEST_F(Driver, SelfTestOnAClosedSessionStillDefinesItsResult)
{
    ViInt16 result = 0;
    char report[RKTMV72_TEXT_LEN] = "old";
    EXPECT_EQ(rktmv72_self_test(0, &result, report), VI_ERROR_INV_OBJECT);
    EXPECT_NE(result, 0);
    EXPECT_STRNE(report, "old");
}

// --- arguments ----------------------------------------------------------------------

TEST_F(Driver, BadArgumentsAreRefusedBeforeTheModuleIsTouched)
{
    // Each case below is refused with its own status, and the check after it finds no access
    // recorded. This shows arguments are checked before the module is touched.
    const ViSession s = open();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const ViInt16 ok[RKTMV72_CHANNELS] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    const ViInt16 two[RKTMV72_CHANNELS] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
    const ViInt16 minus[RKTMV72_CHANNELS] = {-1};
    ViInt16 result = 0;
    char text[RKTMV72_TEXT_LEN];

    struct Case {
        const char *what;
        std::function<ViStatus()> call;
        ViStatus expected;
    };
    // Times count in ticks of 0.1 ms, and the accepted range after rounding is 10 to 1000000
    // ticks. 0.00094 s rounds to 9 ticks and 100.00006 s to 1000001, so both are out. 429496.7296
    // s is 2^32 ticks, which must be refused rather than wrapped to 0 in 32 bits. NaN, the
    // infinities and 1e300 cannot round into the range at all.
    const Case cases[] = {
        {"set_cmd_time channel 0", [&] { return rktmv72_set_cmd_time(s, 0, 0.05); }, RKTMV72_ERROR_CHANNEL},
        {"set_cmd_time channel 11", [&] { return rktmv72_set_cmd_time(s, 11, 0.05); }, RKTMV72_ERROR_CHANNEL},
        {"set_cmd_time channel -1", [&] { return rktmv72_set_cmd_time(s, -1, 0.05); }, RKTMV72_ERROR_CHANNEL},
        {"set_cmd_time NaN", [&] { return rktmv72_set_cmd_time(s, 1, nan); }, RKTMV72_ERROR_TIME},
        {"set_cmd_time +inf", [&] { return rktmv72_set_cmd_time(s, 1, inf); }, RKTMV72_ERROR_TIME},
        {"set_cmd_time -inf", [&] { return rktmv72_set_cmd_time(s, 1, -inf); }, RKTMV72_ERROR_TIME},
        {"set_cmd_time negative", [&] { return rktmv72_set_cmd_time(s, 1, -0.05); }, RKTMV72_ERROR_TIME},
        {"set_cmd_time 0", [&] { return rktmv72_set_cmd_time(s, 1, 0.0); }, RKTMV72_ERROR_TIME},
        {"set_cmd_time below 1 ms", [&] { return rktmv72_set_cmd_time(s, 1, 0.00094); }, RKTMV72_ERROR_TIME},
        {"set_cmd_time above 100 s", [&] { return rktmv72_set_cmd_time(s, 1, 100.00006); }, RKTMV72_ERROR_TIME},
        {"set_cmd_time 2^32 ticks", [&] { return rktmv72_set_cmd_time(s, 1, 429496.7296); }, RKTMV72_ERROR_TIME},
        {"set_cmd_time 1e300", [&] { return rktmv72_set_cmd_time(s, 1, 1e300); }, RKTMV72_ERROR_TIME},
        {"command channel 0", [&] { return rktmv72_command(s, 0, 0.05); }, RKTMV72_ERROR_CHANNEL},
        {"command channel 11", [&] { return rktmv72_command(s, 11, 0.05); }, RKTMV72_ERROR_CHANNEL},
        {"command NaN", [&] { return rktmv72_command(s, 1, nan); }, RKTMV72_ERROR_TIME},
        {"command 101 s", [&] { return rktmv72_command(s, 1, 101.0); }, RKTMV72_ERROR_TIME},
        {"group_command negative", [&] { return rktmv72_group_command(s, -1.0, ok); }, RKTMV72_ERROR_TIME},
        {"group_command inf", [&] { return rktmv72_group_command(s, inf, ok); }, RKTMV72_ERROR_TIME},
        {"group_command flag 2", [&] { return rktmv72_group_command(s, 0.05, two); }, RKTMV72_ERROR_FLAGS},
        {"group_command no flags", [&] { return rktmv72_group_command(s, 0.05, nullptr); }, RKTMV72_ERROR_NULL_POINTER},
        {"start flag 2", [&] { return rktmv72_start(s, two); }, RKTMV72_ERROR_FLAGS},
        {"start flag -1", [&] { return rktmv72_start(s, minus); }, RKTMV72_ERROR_FLAGS},
        {"start no flags", [&] { return rktmv72_start(s, nullptr); }, RKTMV72_ERROR_NULL_POINTER},
        {"manual_cmd channel 0", [&] { return rktmv72_manual_cmd(s, 0, 1); }, RKTMV72_ERROR_CHANNEL},
        {"manual_cmd channel 11", [&] { return rktmv72_manual_cmd(s, 11, 1); }, RKTMV72_ERROR_CHANNEL},
        {"manual_cmd state 2", [&] { return rktmv72_manual_cmd(s, 1, 2); }, RKTMV72_ERROR_MANUAL_STATE},
        {"manual_cmd state -1", [&] { return rktmv72_manual_cmd(s, 1, -1); }, RKTMV72_ERROR_MANUAL_STATE},
        {"manual_group_cmd state 2", [&] { return rktmv72_manual_group_cmd(s, 2, ok); }, RKTMV72_ERROR_MANUAL_STATE},
        {"manual_group_cmd flag 2", [&] { return rktmv72_manual_group_cmd(s, 1, two); }, RKTMV72_ERROR_FLAGS},
        {"manual_group_cmd no flags", [&] { return rktmv72_manual_group_cmd(s, 1, nullptr); }, RKTMV72_ERROR_NULL_POINTER},
        {"state no array", [&] { return rktmv72_state(s, nullptr); }, RKTMV72_ERROR_NULL_POINTER},
        {"self_test no result", [&] { return rktmv72_self_test(s, nullptr, text); }, RKTMV72_ERROR_NULL_POINTER},
        {"self_test no text", [&] { return rktmv72_self_test(s, &result, nullptr); }, RKTMV72_ERROR_NULL_POINTER},
        {"revision_query no driver text", [&] { return rktmv72_revision_query(s, nullptr, text); }, RKTMV72_ERROR_NULL_POINTER},
        {"revision_query no module text", [&] { return rktmv72_revision_query(s, text, nullptr); }, RKTMV72_ERROR_NULL_POINTER},
        {"error_message no text", [&] { return rktmv72_error_message(s, 0, nullptr); }, RKTMV72_ERROR_NULL_POINTER},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared before each case, so a stray access is charged to the case that made it.
        accesses.clear();
        EXPECT_EQ(c.call(), c.expected);
        EXPECT_TRUE(accesses.empty()) << "nothing reaches the module";
    }
}

// Tests the ends of the range and floats widened to double, on channel 10, the last channel.
TEST_F(Driver, TimesAtTheEdgesOfTheRangeAreAccepted)
{
    const ViSession s = open();
    // 0.00095 s is 9.5 ticks and rounds up to the lowest value, 10. 100.00004 s is 1000000.4 ticks
    // and rounds down to the highest, 1000000. The widened floats sit just off exact tick counts,
    // and rounding brings them back onto those counts.
    for (double t : {0.001, 0.00095, static_cast<double>(0.001f), 100.0, 100.00004,
                     static_cast<double>(100.0f), static_cast<double>(0.05f)}) {
        SCOPED_TRACE(t);
        EXPECT_EQ(rktmv72_set_cmd_time(s, 10, t), VI_SUCCESS);
        EXPECT_EQ(rktmv72_command(s, 10, t), VI_SUCCESS);
    }
}

// --- commands on the module's clock -------------------------------------------------

TEST_F(Driver, TimedStartSwitchesEachChannelForItsOwnTime)
{
    // Channel 3 runs for 0.2 s and channel 7 for 0.5 s, started together on the manual clock.
    // Channel 3 goes off between 0.199 and 0.201 s, channel 7 between 0.201 and 0.501 s.
    const ViSession s = open();
    ASSERT_EQ(rktmv72_set_cmd_time(s, 3, 0.2), VI_SUCCESS);
    ASSERT_EQ(rktmv72_set_cmd_time(s, 7, 0.5), VI_SUCCESS);
    EXPECT_EQ(states(s), "0000000000");
    const ViInt16 flags[RKTMV72_CHANNELS] = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    ASSERT_EQ(rktmv72_start(s, flags), VI_SUCCESS);
    EXPECT_EQ(states(s), "0010001000");
    tmv72visa_sim_advance(0.199);
    EXPECT_EQ(states(s), "0010001000");
    tmv72visa_sim_advance(0.002);
    EXPECT_EQ(states(s), "0000001000");
    tmv72visa_sim_advance(0.3);
    EXPECT_EQ(states(s), "0000000000");
}

// Each time is checked half a tick either side of its end: on at the end minus 0.05 ms, off at the
// end plus 0.05 ms. That holds only if the tick count is the nearest one, 7000 for 0.7f and 500
// for 0.05f.
TEST_F(Driver, TimesAreRoundedToTheNearestTenthOfAMillisecond)
{
    const ViSession s = open();
    // 0.7f widened is 0.69999998...: cut off, it would end a tick early.
    ASSERT_EQ(rktmv72_command(s, 5, static_cast<double>(0.7f)), VI_SUCCESS);
    tmv72visa_sim_advance(0.69995);
    EXPECT_EQ(states(s), "0000100000");
    tmv72visa_sim_advance(0.0001);
    EXPECT_EQ(states(s), "0000000000");

    // The panel's default, 0.05f widened: 0.0500000007...
    ASSERT_EQ(rktmv72_command(s, 1, static_cast<double>(0.05f)), VI_SUCCESS);
    tmv72visa_sim_advance(0.04995);
    EXPECT_EQ(states(s), "1000000000");
    tmv72visa_sim_advance(0.0001);
    EXPECT_EQ(states(s), "0000000000");
}

TEST_F(Driver, GroupCommandUsesTheCommonTime)
{
    const ViSession s = open();
    ASSERT_EQ(rktmv72_set_cmd_time(s, 1, 10.0), VI_SUCCESS); // a channel's own time plays no part
    const ViInt16 flags[RKTMV72_CHANNELS] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    ASSERT_EQ(rktmv72_group_command(s, 0.1, flags), VI_SUCCESS);
    EXPECT_EQ(states(s), "1000000001");
    tmv72visa_sim_advance(0.099);
    EXPECT_EQ(states(s), "1000000001");
    tmv72visa_sim_advance(0.002);
    EXPECT_EQ(states(s), "0000000000");
}

// Manual commands ignore the clock. 1000 s later, the three channels switched on are still on;
// only switching them off, as a group or one by one, changes them.
TEST_F(Driver, ManualCommandsHoldUntilSwitchedOff)
{
    const ViSession s = open();
    ASSERT_EQ(rktmv72_manual_cmd(s, 2, 1), VI_SUCCESS);
    const ViInt16 flags[RKTMV72_CHANNELS] = {0, 0, 0, 1, 0, 1, 0, 0, 0, 0};
    ASSERT_EQ(rktmv72_manual_group_cmd(s, 1, flags), VI_SUCCESS);
    tmv72visa_sim_advance(1000.0);
    EXPECT_EQ(states(s), "0101010000");
    ASSERT_EQ(rktmv72_manual_group_cmd(s, 0, flags), VI_SUCCESS);
    EXPECT_EQ(states(s), "0100000000");
    ASSERT_EQ(rktmv72_manual_cmd(s, 2, 0), VI_SUCCESS);
    EXPECT_EQ(states(s), "0000000000");
    ASSERT_EQ(rktmv72_manual_cmd(s, 10, 1), VI_SUCCESS);
    EXPECT_EQ(states(s), "0000000001");
}

// Reset clears manual commands, timed commands and set times alike. Channel 1, started afterwards,
// runs for 0.05 s, not the 10 s set before the reset.
TEST_F(Driver, ResetSwitchesAllOffAndRestoresTheDefaultTime)
{
    const ViSession s = open();
    ASSERT_EQ(rktmv72_set_cmd_time(s, 1, 10.0), VI_SUCCESS);
    ASSERT_EQ(rktmv72_manual_cmd(s, 6, 1), VI_SUCCESS);
    ASSERT_EQ(rktmv72_command(s, 8, 10.0), VI_SUCCESS);
    ASSERT_EQ(rktmv72_reset(s), VI_SUCCESS);
    EXPECT_EQ(states(s), "0000000000");
    const ViInt16 first[RKTMV72_CHANNELS] = {1};
    ASSERT_EQ(rktmv72_start(s, first), VI_SUCCESS);
    tmv72visa_sim_advance(0.049);
    EXPECT_EQ(states(s), "1000000000");
    tmv72visa_sim_advance(0.002);
    EXPECT_EQ(states(s), "0000000000") << "channel 1 runs 0.05 s again";
}

// Raw words, 65535 and 2 included, come back as the module holds them. They are read by one block
// read of ten words from the first state register.
TEST_F(Driver, StateIsOneBlockReadOfTheTenWords)
{
    // Puts the ten state words straight into the simulated module's registers.
    useSim("states: [1, 0, 65535, 0, 0, 0, 0, 0, 0, 2]");
    const ViSession s = open();
    ViUInt16 w[RKTMV72_CHANNELS] = {};
    ASSERT_EQ(rktmv72_state(s, w), VI_SUCCESS);
    const ViUInt16 expected[RKTMV72_CHANNELS] = {1, 0, 65535, 0, 0, 0, 0, 0, 0, 2};
    EXPECT_EQ(std::memcmp(w, expected, sizeof w), 0);
    ASSERT_EQ(accesses.size(), 1u);
    EXPECT_EQ(accesses[0].op, 'm');
    EXPECT_EQ(accesses[0].space, VI_A16_SPACE);
    EXPECT_EQ(accesses[0].offset, kState1);
    EXPECT_EQ(accesses[0].count, 10u);
}

// --- what each call asks of VISA ------------------------------------------------------

// The accesses as text: "M08[0,4,0,500,5]" a block write from 0x08 with its
// words, "w0A=4" a single write, "r12" a single read, "m18*10" a block read.
std::string shown(const std::vector<Access> &list)
{
    std::string text;
    char b[16];
    for (const Access &a : list) {
        if (!text.empty())
            text += ' ';
        // A space prefix is added only for other spaces, so A16 accesses print bare.
        if (a.space != VI_A16_SPACE)
            text += "(space " + std::to_string(a.space) + ")";
        // Locks and unlocks carry no address, only their letter.
        if (a.op == 'L' || a.op == 'U') {
            text += a.op;
            continue;
        }
        // The offset is printed as two hex digits after the op letter, so "w0A" is a write at
        // 0x0A. A write then adds "=value", a block read "*count", and a block write its words in
        // brackets.
        std::snprintf(b, sizeof b, "%c%02X", a.op, static_cast<unsigned>(a.offset));
        text += b;
        if (a.op == 'm')
            text += "*" + std::to_string(a.count);
        if (a.op == 'w')
            text += "=" + std::to_string(a.written.at(0));
        if (a.op == 'M') {
            text += '[';
            for (std::size_t i = 0; i < a.written.size(); ++i)
                text += (i == 0 ? "" : ",") + std::to_string(a.written[i]);
            text += ']';
        }
    }
    return text;
}

// Over a GPIB-VXI command module each access is a bus query: a command is
// one block write of its parameters and code (the ones it does not take as a
// reset leaves them) and one read of RESULT, whatever VISA is below. A VISA
// without block writes gets the parameters the command takes, then the code,
// one write each; its session tries the block write once. A call of more
// than one access holds the module's exclusive lock (L ... U) around them,
// a call of one access does not.
TEST_F(Driver, EachCallsRegisterAccesses)
{
    const ViInt16 flags[RKTMV72_CHANNELS] = {0, 1, 0, 0, 0, 0, 0, 0, 0, 1}; // mask 0x202 = 514
    ViInt16 result = 0;
    char a[RKTMV72_TEXT_LEN], b[RKTMV72_TEXT_LEN];
    ViUInt16 words[RKTMV72_CHANNELS];
    struct Case {
        const char *name;
        std::function<ViStatus(ViSession)> call;
        const char *block;  // with viMoveOut16
        const char *single; // without it, once the session knows
        bool held = true;   // under the lock
    };
    // The block write's words, from 0x08 on, are channel, mask, time high, time low and code.
    // 0.125 s is 1250 ticks, high 0 and low 1250; 100 s is 1000000 ticks, 15 × 65536 + 16960;
    // 0.001 s is 10 ticks; 500 is the 0.05 s a reset leaves. Channel 3 alone is mask 4, bit 2.
    const Case cases[] = {
        {"set_cmd_time", [](ViSession s) { return rktmv72_set_cmd_time(s, 3, 0.125); },
         "M08[3,0,0,1250,1] r12", "w08=3 w0C=0 w0E=1250 w10=1 r12"},
        {"command", [](ViSession s) { return rktmv72_command(s, 10, 100.0); },
         "M08[10,0,15,16960,3] r12", "w08=10 w0C=15 w0E=16960 w10=3 r12"},
        {"start", [&](ViSession s) { return rktmv72_start(s, flags); },
         "M08[0,514,0,500,2] r12", "w0A=514 w10=2 r12"},
        {"group_command", [&](ViSession s) { return rktmv72_group_command(s, 0.001, flags); },
         "M08[0,514,0,10,4] r12", "w0A=514 w0C=0 w0E=10 w10=4 r12"},
        {"manual_cmd on", [](ViSession s) { return rktmv72_manual_cmd(s, 3, 1); },
         "M08[0,4,0,500,5] r12", "w0A=4 w10=5 r12"},
        {"manual_group_cmd off", [&](ViSession s) { return rktmv72_manual_group_cmd(s, 0, flags); },
         "M08[0,514,0,500,6] r12", "w0A=514 w10=6 r12"},
        {"reset", [](ViSession s) { return rktmv72_reset(s); }, "w10=8 r12", "w10=8 r12"},
        {"self_test", [&](ViSession s) { return rktmv72_self_test(s, &result, a); },
         "w10=7 m12*2", "w10=7 m12*2"},
        {"state", [&](ViSession s) { return rktmv72_state(s, words); }, "m18*10", "m18*10",
         false},
        {"revision_query", [&](ViSession s) { return rktmv72_revision_query(s, a, b); }, "r16",
         "r16", false},
        {"error_message",
         [&](ViSession s) { return rktmv72_error_message(s, VI_ERROR_TMO, a); }, "", "", false},
    };
    // Each case runs on a fresh session with block writes, then on a fresh session without them.
    // The second form is run once more on that same session, to see what the session remembers.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        withoutBlockWrites = false;
        const auto held = [&](const std::string &a) { return c.held ? "L " + a + " U" : a; };
        // A fresh session for each form, so what one session learnt about block writes does not
        // carry into the next.
        ViSession s = open();
        EXPECT_EQ(c.call(s), VI_SUCCESS);
        EXPECT_EQ(shown(accesses), held(c.block));

        withoutBlockWrites = true;
        s = open();
        EXPECT_EQ(c.call(s), VI_SUCCESS);
        // For the commands that use a block write, the first token of block ("M08[...]") is the
        // attempt that watchedMoveOut16 records before refusing it. The other cases expect no
        // attempt.
        const std::string tried = std::string(c.block).rfind("M08", 0) == 0
                                      ? std::string(c.block).substr(0, std::string(c.block).find(' ')) + " "
                                      : "";
        EXPECT_EQ(shown(accesses), held(tried + c.single)) << "the block write tried once";
        accesses.clear();
        // The same session, asked again, goes straight to single writes.
        EXPECT_EQ(c.call(s), VI_SUCCESS);
        EXPECT_EQ(shown(accesses), held(c.single)) << "then register by register";
    }

    // The identity query reads ID and device type as one block; the reset
    // asked of init is the bare command.
    ViSession s = 0;
    // withoutBlockWrites is still true from the last case. The identity read and the reset use no
    // block write, so it makes no difference here; TearDown sets it back.
    accesses.clear();
    ASSERT_EQ(rktmv72_init(kModule, VI_TRUE, VI_TRUE, &s), VI_SUCCESS);
    sessions.push_back(s);
    // The identity query's block read comes before the lock; only the reset is held.
    EXPECT_EQ(shown(accesses), "m00*2 L w10=8 r12 U");
    accesses.clear();
    EXPECT_EQ(rktmv72_close(s), VI_SUCCESS);
    EXPECT_EQ(shown(accesses), "");
}

// What the driver makes of VISA's answer to its lock: a lock another program
// keeps is "busy" with nothing sent to the module; a VISA without locks gets
// the accesses unheld; any other failure is VISA's own; a lock had is given
// back even when the accesses fail.
TEST_F(Driver, TheLockIsTakenAsVisaAnswersAndAlwaysGivenBack)
{
    // Each case answers the driver's lock request with lockAnswer, or lets VISA answer when it is
    // empty. It then expects the status and accesses shown.
    struct Case {
        const char *name;
        std::optional<ViStatus> lockAnswer;
        bool readFails; // VISA fails the read of RESULT
        ViStatus status;
        const char *accesses;
    };
    const Case cases[] = {
        {"held", std::nullopt, false, VI_SUCCESS, "L M08[3,0,0,1250,1] r12 U"},
        {"held, the read fails", std::nullopt, true, VI_ERROR_IO, "L M08[3,0,0,1250,1] r12 U"},
        {"nested", VI_SUCCESS_NESTED_EXCLUSIVE, false, VI_SUCCESS, "L M08[3,0,0,1250,1] r12 U"},
        {"another program's", VI_ERROR_TMO, false, RKTMV72_ERROR_BUSY, "L"},
        {"another session's", VI_ERROR_RSRC_LOCKED, false, RKTMV72_ERROR_BUSY, "L"},
        {"no locks", VI_ERROR_NSUP_OPER, false, VI_SUCCESS, "L M08[3,0,0,1250,1] r12"},
        {"link lost", VI_ERROR_CONN_LOST, false, VI_ERROR_CONN_LOST, "L"},
    };
    // A fresh system per case, so a failed read or a lock left in one case does not reach the
    // next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        useSim();
        const ViSession s = open();
        // The first viIn16 after open fails, and the first single read of the call is RESULT's.
        // The lock must still be given back after that failure.
        if (c.readFails) {
            ASSERT_EQ(tmv72visa_sim_fail("viIn16", 1, VI_ERROR_IO), 0);
        }
        lockAnswer = c.lockAnswer;
        // Compared as hex text, so a mismatch shows both statuses in readable form.
        EXPECT_EQ(hex(rktmv72_set_cmd_time(s, 3, 0.125)), hex(c.status));
        EXPECT_EQ(shown(accesses), c.accesses);
        // Every case asks for an exclusive lock, including those refused.
        EXPECT_EQ(lockTypeAsked, static_cast<ViAccessMode>(VI_EXCLUSIVE_LOCK));
        lockAnswer.reset();
    }
    char text[RKTMV72_TEXT_LEN];
    ASSERT_EQ(rktmv72_error_message(0, RKTMV72_ERROR_BUSY, text), VI_SUCCESS);
    EXPECT_STREQ(text, "Модуль занят другой программой");
}

// Another session holding the module keeps the driver's commands out until
// it lets go; what it holds is left as it was.
TEST_F(Driver, AModuleHeldElsewhereIsBusyUntilReleased)
{
    // A second VISA session, opened outside the driver, takes the module's exclusive lock.
    const ViSession s = open();
    ViSession rm = 0, other = 0;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    ASSERT_EQ(viOpen(rm, kModule, VI_NULL, VI_NULL, &other), VI_SUCCESS);
    ASSERT_EQ(viLock(other, VI_EXCLUSIVE_LOCK, 0, nullptr, nullptr), VI_SUCCESS);
    tmv72visa_sim_manual_clock(0);
    // A command needs the lock, so the driver reports busy without touching the module.
    EXPECT_EQ(hex(rktmv72_command(s, 1, 0.1)), hex(RKTMV72_ERROR_BUSY));
    ViUInt16 states[RKTMV72_CHANNELS];
    EXPECT_EQ(hex(rktmv72_state(s, states)), hex(VI_ERROR_RSRC_LOCKED))
        << "a single access is refused by VISA itself";
    ASSERT_EQ(viUnlock(other), VI_SUCCESS);
    // Once the other session lets go, the same command succeeds.
    EXPECT_EQ(rktmv72_command(s, 1, 0.1), VI_SUCCESS);
    // Closing the manager also closes the other session opened from it.
    viClose(rm);
}

// The module takes the block write as it takes the writes one by one: the
// same commands through either way leave the channels in the same states at
// every step, and the parameters a command does not take play no part.
TEST_F(Driver, CommandsActTheSameWithOrWithoutBlockWrites)
{
    // Runs the same sequence on a fresh system and records the ten states after each step. The two
    // runs must give the same text.
    auto run = [this](bool blockWrites) {
        useSim();
        withoutBlockWrites = !blockWrites;
        const ViSession s = open();
        std::string seen;
        auto look = [&] { seen += states(s) + " "; };
        const ViInt16 pair[RKTMV72_CHANNELS] = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
        const ViInt16 group[RKTMV72_CHANNELS] = {0, 0, 0, 0, 1, 1, 0, 0, 0, 0};
        EXPECT_EQ(rktmv72_set_cmd_time(s, 3, 0.125), VI_SUCCESS);
        EXPECT_EQ(rktmv72_start(s, pair), VI_SUCCESS); // 3 for 0.125 s, 7 for 0.05 s
        look();
        EXPECT_EQ(rktmv72_command(s, 2, 0.25), VI_SUCCESS); // its own time stays 0.05 s
        EXPECT_EQ(rktmv72_group_command(s, 0.0625, group), VI_SUCCESS);
        EXPECT_EQ(rktmv72_manual_cmd(s, 10, 1), VI_SUCCESS);
        look();
        // After start, channels 3 (0.125 s) and 7 (default 0.05 s) are on. Then come 2 for 0.25 s,
        // 5 and 6 for 0.0625 s, and 10 by hand. At 0.0625 s, 7, 5 and 6 have ended; at 0.125 s, 3
        // has too. Starting channel 2 gives it its own 0.05 s, over after 0.125 s, which leaves
        // only 10 on until it is switched off.
        tmv72visa_sim_advance(0.0625);
        look();
        tmv72visa_sim_advance(0.0625);
        look();
        // Switching off channels that are already off changes nothing.
        EXPECT_EQ(rktmv72_manual_group_cmd(s, 0, group), VI_SUCCESS); // 10 not in it
        const ViInt16 second[RKTMV72_CHANNELS] = {0, 1};
        EXPECT_EQ(rktmv72_start(s, second), VI_SUCCESS);
        tmv72visa_sim_advance(0.125);
        look();
        EXPECT_EQ(rktmv72_manual_cmd(s, 10, 0), VI_SUCCESS);
        look();
        return seen;
    };
    const std::string expected = "0010001000 0110111001 0110000001 0100000001 0000000001 0000000000 ";
    EXPECT_EQ(run(true), expected);
    EXPECT_EQ(run(false), expected);
}

// --- self-test and revision -----------------------------------------------------------

TEST_F(Driver, SelfTestReportsPassOrTheFault)
{
    // Each case gives the module a self-test result through the keys. As the expected reports
    // show, results 3 and 10 name a channel, and 0x8001 the module.
    struct Case {
        const char *keys;
        bool passes;
        const char *report;
    };
    const Case cases[] = {
        {"", true, "Самоконтроль пройден"},
        {"self_test: {result: 3}", false, "Самоконтроль: неисправен канал 3 (код 3)"},
        {"self_test: {result: 10}", false, "Самоконтроль: неисправен канал 10 (код 10)"},
        {"self_test: {result: 0x8001}", false, "Самоконтроль: неисправность модуля (код 32769)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        useSim(c.keys);
        const ViSession s = open();
        // A channel is switched on first, so the check after the test shows the self-test left
        // every output off.
        ASSERT_EQ(rktmv72_manual_cmd(s, 1, 1), VI_SUCCESS);
        // 77 is not a result the driver reports, so the check below sees whether the driver wrote
        // result.
        ViInt16 result = 77;
        char report[RKTMV72_TEXT_LEN] = "";
        EXPECT_EQ(rktmv72_self_test(s, &result, report), VI_SUCCESS);
        EXPECT_EQ(result == 0, c.passes) << result;
        EXPECT_STREQ(report, c.report);
        EXPECT_EQ(states(s), "0000000000") << "the test leaves the outputs off";
    }
}

TEST_F(Driver, RevisionQueryGivesBothRevisions)
{
    const ViSession s = open();
    char drv[RKTMV72_TEXT_LEN] = "", mod[RKTMV72_TEXT_LEN] = "";
    EXPECT_EQ(rktmv72_revision_query(s, drv, mod), VI_SUCCESS);
    EXPECT_STREQ(drv, "rktmv72 1.0");
    EXPECT_STREQ(mod, "ТМВ72-10 1.00");
}

// --- bus faults ---------------------------------------------------------------------

TEST_F(Driver, BusFaultsComeBackUnchangedAndAreNotRetried)
{
    const ViInt16 flags[RKTMV72_CHANNELS] = {0, 1, 0, 0, 0, 0, 0, 0, 0, 1};
    ViInt16 result = 0;
    char a[RKTMV72_TEXT_LEN], b[RKTMV72_TEXT_LEN];
    ViUInt16 words[RKTMV72_CHANNELS];

    struct Case {
        const char *reg;      // the faulty register
        ViUInt16 offset;      // one of its offsets
        const char *access;   // read or write
        ViStatus status;
        std::function<ViStatus(ViSession)> call;
    };
    const Case cases[] = {
        {"command", kCommand, "write", VI_ERROR_TMO, [](ViSession s) { return rktmv72_reset(s); }},
        {"result", kResult, "read", VI_ERROR_BERR, [](ViSession s) { return rktmv72_reset(s); }},
        {"channel", kChannel, "write", VI_ERROR_TMO,
         [](ViSession s) { return rktmv72_set_cmd_time(s, 2, 0.05); }},
        {"time_high", kTimeHigh, "write", VI_ERROR_BERR,
         [](ViSession s) { return rktmv72_set_cmd_time(s, 2, 0.05); }},
        {"time_low", kTimeLow, "write", VI_ERROR_SYSTEM_ERROR,
         [](ViSession s) { return rktmv72_command(s, 2, 0.05); }},
        {"result", kResult, "read", VI_ERROR_TMO,
         [](ViSession s) { return rktmv72_command(s, 2, 0.05); }},
        {"mask", kMask, "write", VI_ERROR_BERR, [&](ViSession s) { return rktmv72_start(s, flags); }},
        {"command", kCommand, "write", -123456,
         [&](ViSession s) { return rktmv72_group_command(s, 0.05, flags); }},
        {"mask", kMask, "write", VI_ERROR_TMO, [](ViSession s) { return rktmv72_manual_cmd(s, 2, 1); }},
        {"result", kResult, "read", VI_ERROR_BERR,
         [&](ViSession s) { return rktmv72_manual_group_cmd(s, 0, flags); }},
        {"state", kState1, "read", VI_ERROR_TMO, [&](ViSession s) { return rktmv72_state(s, words); }},
        {"state5", kState1 + 8, "read", VI_ERROR_BERR,
         [&](ViSession s) { return rktmv72_state(s, words); }},
        {"command", kCommand, "write", VI_ERROR_TMO,
         [&](ViSession s) { return rktmv72_self_test(s, &result, a); }},
        {"self_test", kSelfTest, "read", VI_ERROR_BERR,
         [&](ViSession s) { return rktmv72_self_test(s, &result, a); }},
        {"revision", kRevision, "read", VI_ERROR_TMO,
         [&](ViSession s) { return rktmv72_revision_query(s, a, b); }},
    };
    // Each case faults one register for one kind of access with a status, including a status VISA
    // does not define. The driver must return that status untouched after a single access to the
    // register.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.reg) + " " + c.access + " " + hex(c.status));
        useSim("faults: [{register: " + std::string(c.reg) + ", access: " + c.access +
               ", status: " + std::to_string(c.status) + "}]");
        // No reset on open, so init does not touch the command or result register that a case
        // faults.
        const ViSession s = open(kModule, VI_FALSE);
        // Filled with a pattern, so a failed state read can be seen to leave the caller's array
        // alone.
        std::fill(std::begin(words), std::end(words), 0xAAAA);
        EXPECT_EQ(c.call(s), c.status);
        // An access covers c.offset if that offset falls inside its count words. For state5, eight
        // bytes past the first state word, the ten-word block read covers it, so one access is
        // counted. Lock records cover nothing.
        int tries = 0;
        for (const Access &x : accesses)
            tries += x.offset <= c.offset && c.offset < x.offset + 2 * x.count;
        EXPECT_EQ(tries, 1) << "one access to the faulty register";
        for (ViUInt16 w : words)
            EXPECT_EQ(w, 0xAAAA) << "a failed read delivers no states";
    }
}

// The report names the failure with the text for the status the read returned.
TEST_F(Driver, FailedSelfTestNamesTheBusFault)
{
    useSim("faults: [{register: self_test, access: read, status: -1073807339}]");
    const ViSession s = open();
    ViInt16 result = 0;
    char report[RKTMV72_TEXT_LEN] = "";
    EXPECT_EQ(rktmv72_self_test(s, &result, report), VI_ERROR_TMO);
    EXPECT_NE(result, 0);
    EXPECT_STREQ(report, "Самоконтроль не выполнен: Истекло время ожидания ответа модуля");
}

// --- texts -----------------------------------------------------------------------------

bool validUtf8(const char *s)
{
    // Reads bytes until the terminator. Each lead byte says how many continuation bytes follow,
    // each of the form 10xxxxxx.
    const auto *p = reinterpret_cast<const unsigned char *>(s);
    while (*p) {
        // A byte below 0x80 stands alone; 110xxxxx takes one more byte, 1110xxxx two and 11110xxx
        // three. A continuation byte, or anything above 11110xxx, is invalid as a lead byte.
        int extra = *p < 0x80 ? 0 : (*p >> 5) == 0x6 ? 1 : (*p >> 4) == 0xE ? 2 : (*p >> 3) == 0x1E ? 3 : -1;
        if (extra < 0)
            return false;
        ++p;
        // A sequence cut short by the terminator fails here, since 0 is not a continuation byte,
        // so the scan never runs past the string.
        for (; extra > 0; --extra, ++p)
            if ((*p & 0xC0) != 0x80)
                return false;
    }
    return true;
}

// True when some byte is 0xD0 or 0xD1. These are the UTF-8 lead bytes of U+0400 to U+047F, where
// the basic Cyrillic letters lie; one such letter is enough.
bool russian(const char *s)
{
    for (const char *p = s; *p; ++p)
        if (static_cast<unsigned char>(*p) == 0xD0 || static_cast<unsigned char>(*p) == 0xD1)
            return true;
    return false;
}

// Fills a buffer larger than the driver's texts with a pattern, so that a
// write past 256 bytes shows.
struct Guarded {
    // 64 bytes past the driver's text length, all filled with 'X'.
    char buf[RKTMV72_TEXT_LEN + 64];
    Guarded() { std::memset(buf, 'X', sizeof buf); }
    // The driver's text must end within its RKTMV72_TEXT_LEN bytes.
    bool terminated() const { return std::memchr(buf, '\0', RKTMV72_TEXT_LEN) != nullptr; }
    bool intactTail() const
    {
        for (std::size_t i = RKTMV72_TEXT_LEN; i < sizeof buf; ++i)
            if (buf[i] != 'X')
                return false;
        return true;
    }
};

// Every known status, on session 0 and on a closed session, must give a terminated, in-bounds,
// valid UTF-8 Russian text that is not the unknown-status text.
TEST_F(Driver, EveryStatusHasItsOwnRussianText)
{
    const ViStatus known[] = {
        VI_SUCCESS,
        RKTMV72_ERROR_NULL_RSRC_NAME, RKTMV72_ERROR_NULL_SESSION_PTR, RKTMV72_ERROR_NULL_POINTER,
        RKTMV72_ERROR_WRONG_MANUFACTURER, RKTMV72_ERROR_WRONG_MODEL, RKTMV72_ERROR_CHANNEL,
        RKTMV72_ERROR_TIME, RKTMV72_ERROR_MANUAL_STATE, RKTMV72_ERROR_FLAGS,
        RKTMV72_ERROR_TOO_MANY_SESSIONS, RKTMV72_ERROR_MODULE_REFUSED,
        RKTMV72_ERROR_RSRC_NAME_TOO_LONG,
        VI_WARN_NSUP_ATTR_STATE, VI_WARN_UNKNOWN_STATUS, VI_ERROR_SYSTEM_ERROR,
        VI_ERROR_INV_OBJECT, VI_ERROR_RSRC_LOCKED, VI_ERROR_INV_EXPR, VI_ERROR_RSRC_NFOUND,
        VI_ERROR_INV_RSRC_NAME, VI_ERROR_TMO, VI_ERROR_CLOSING_FAILED, VI_ERROR_NSUP_ATTR,
        VI_ERROR_BERR, VI_ERROR_ALLOC, VI_ERROR_INV_SPACE, VI_ERROR_INV_OFFSET,
        VI_ERROR_NSUP_OPER, VI_ERROR_RSRC_BUSY, VI_ERROR_INV_PARAMETER, VI_ERROR_LIBRARY_NFOUND,
    };
    ViSession closed = open();
    ASSERT_EQ(rktmv72_close(closed), VI_SUCCESS);
    sessions.clear();
    std::set<std::string> texts;
    // Both handles feed one set. Its size equals the number of statuses only if each status gets
    // the same text on either handle and no two statuses share one.
    for (ViSession session : {ViSession{0}, closed})
        for (ViStatus st : known) {
            SCOPED_TRACE(hex(st));
            Guarded g;
            EXPECT_EQ(rktmv72_error_message(session, st, g.buf), VI_SUCCESS);
            ASSERT_TRUE(g.terminated());
            EXPECT_TRUE(g.intactTail());
            EXPECT_TRUE(validUtf8(g.buf)) << g.buf;
            EXPECT_TRUE(russian(g.buf)) << g.buf;
            EXPECT_EQ(std::string(g.buf).find("Неизвестный"), std::string::npos) << g.buf;
            texts.insert(g.buf);
        }
    EXPECT_EQ(texts.size(), std::size(known)) << "no two statuses share a text";

    Guarded g;
    rktmv72_error_message(0, VI_SUCCESS, g.buf);
    EXPECT_STREQ(g.buf, "Нет ошибок");
}

// Texts that name the module's channels, times and model, word for word as
// the operator reads them (and the transcripts hold them).
TEST_F(Driver, TextsNameTheModuleFacts)
{
    struct Case {
        ViStatus status;
        const char *text;
    };
    const Case cases[] = {
        {RKTMV72_ERROR_WRONG_MODEL, "Устройство не является модулем ТМВ72-10: код модели не 0x108"},
        {RKTMV72_ERROR_CHANNEL, "Номер канала вне диапазона 1–10"},
        {RKTMV72_ERROR_TIME, "Время команды должно быть от 0,001 до 100 с"},
    };
    for (const Case &c : cases) {
        Guarded g;
        EXPECT_EQ(rktmv72_error_message(0, c.status, g.buf), VI_SUCCESS);
        EXPECT_STREQ(g.buf, c.text);
    }
}

// Unknown statuses return a warning status, not success, and a text that gives the code both as
// hex bits and as signed decimal. Negative codes are called errors, and those of zero or above
// warnings, as the two ends of ViStatus show.
TEST_F(Driver, UnknownStatusesShowTheirCode)
{
    struct Case {
        ViStatus status;
        const char *text;
    };
    const Case cases[] = {
        {-123456, "Неизвестный код ошибки 0xFFFE1DC0 (-123456)"},
        {RKTMV72_ERROR_BASE + 0xFF, "Неизвестный код ошибки 0xBFFC08FF (-1074001665)"},
        {std::numeric_limits<ViStatus>::min(), "Неизвестный код ошибки 0x80000000 (-2147483648)"},
        {RKTMV72_WARN_BASE, "Неизвестный код предупреждения 0x3FFC0800 (1073481728)"},
        {std::numeric_limits<ViStatus>::max(), "Неизвестный код предупреждения 0x7FFFFFFF (2147483647)"},
    };
    for (const Case &c : cases) {
        Guarded g;
        EXPECT_EQ(rktmv72_error_message(0, c.status, g.buf), VI_WARN_UNKNOWN_STATUS);
        EXPECT_STREQ(g.buf, c.text);
        EXPECT_TRUE(g.intactTail());
    }
}

// Init fails and sets s to 0. The text for its status, asked with that zero session, must still
// name the model.
TEST_F(Driver, TextsOfAFailedInitExplainIt)
{
    ViSession s = 0xDEAD;
    const ViStatus st = rktmv72_init(kOtherModel, VI_TRUE, VI_TRUE, &s);
    Guarded g;
    rktmv72_error_message(s, st, g.buf);
    EXPECT_NE(std::string(g.buf).find("ТМВ72-10"), std::string::npos) << g.buf;
}

// --- the observer -----------------------------------------------------------------------

// What an observer saw of one call, copied while it ran.
struct Seen {
    std::string call; // the function, its arguments and status, and its outputs
    // The times the observer was given. The test checks only their order.
    int64_t start_ns, end_ns;
};

// Builds one line from the call record, printing a field only when it is set. Sessions show as #1,
// #2 in the order init gave them; any other session shows as its raw number, e.g. 0 for a failed
// init.
std::string seenText(const rktmv72_call &c, const std::vector<ViSession> &sessions)
{
    auto sessionName = [&](ViSession s) {
        for (std::size_t i = 0; i < sessions.size(); ++i)
            if (sessions[i] == s)
                return "#" + std::to_string(i + 1);
        return std::to_string(s);
    };
    std::string t = std::string(rktmv72_function_name(c.function)) + " " + sessionName(c.session);
    // id_query and reset follow the name as two digits, e.g. "10" for identity query on, reset
    // off.
    if (c.rsrc_name)
        t += std::string(" ") + c.rsrc_name + " " + std::to_string(c.id_query) +
             std::to_string(c.reset);
    if (c.channel)
        t += " ch" + std::to_string(c.channel);
    // The time is cut to four characters of std::to_string's six-decimal form, so 0.2 prints as
    // "0.20".
    if (c.time != 0.0)
        t += " t" + std::to_string(c.time).substr(0, 4);
    // The state is printed only for the manual calls, where 0 is a real value worth showing.
    if (c.function == RKTMV72_FN_manual_cmd || c.function == RKTMV72_FN_manual_group_cmd)
        t += " state" + std::to_string(c.state);
    if (c.flags) {
        t += " ";
        for (int n = 0; n < RKTMV72_CHANNELS; ++n)
            t += std::to_string(c.flags[n]);
    }
    // A zero code is not printed.
    if (c.code)
        t += " code" + hex(c.code);
    t += " -> " + hex(c.status);
    if (c.result)
        t += " result" + std::to_string(*c.result);
    if (c.message)
        t += std::string(" \"") + c.message + "\"";
    if (c.driver_revision && c.instr_revision)
        t += std::string(" \"") + c.driver_revision + "\" \"" + c.instr_revision + "\"";
    if (c.states) {
        t += " ";
        for (int n = 0; n < RKTMV72_CHANNELS; ++n)
            t += std::to_string(c.states[n]);
    }
    return t;
}

// A Driver with an observer registered for the whole test; the observer's lines go to seen.
class Observed : public Driver {
protected:
    void SetUp() override
    {
        Driver::SetUp();
        // this is the user pointer that tell gets back.
        rktmv72_set_observer(&Observed::tell, this);
    }
    void TearDown() override
    {
        // The observer is removed before the base TearDown, so the closes there are not recorded
        // into seen.
        rktmv72_set_observer(nullptr, nullptr);
        Driver::TearDown();
    }
    static void tell(const rktmv72_call *c, void *user)
    {
        auto *self = static_cast<Observed *>(user);
        // A successful init's session is added to sessions before the line is built, so that
        // init's own line already names it #1. TearDown closes it too.
        if (c->function == RKTMV72_FN_init && c->session != 0)
            self->sessions.push_back(c->session);
        self->seen.push_back({seenText(*c, self->sessions), c->start_ns, c->end_ns});
    }
    std::vector<Seen> seen;
};

// Each call reaches the observer once, failures included, in call order, and the calls do not
// overlap in time.
TEST_F(Observed, EveryCallIsToldWithItsArgumentsStatusAndOutputs)
{
    useSim("states: [0, 1, 0, 0, 0, 0, 0, 0, 0, 0]");
    seen.clear();
    ViSession s = 0;
    ViSession none = 0xDEAD;
    const ViInt16 flags[RKTMV72_CHANNELS] = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    ViUInt16 words[RKTMV72_CHANNELS];
    ViInt16 result = 0;
    char a[RKTMV72_TEXT_LEN], b[RKTMV72_TEXT_LEN];
    // none starts as 0xDEAD. The failed init's line shows session 0, since the init wrote zero
    // before the observer was told.
    rktmv72_init(kOtherModel, VI_TRUE, VI_FALSE, &none);
    rktmv72_init(kModule, VI_TRUE, VI_FALSE, &s);
    rktmv72_state(s, words);
    rktmv72_set_cmd_time(s, 3, 0.2);
    rktmv72_start(s, flags);
    rktmv72_command(s, 11, 0.05);
    rktmv72_group_command(s, 0.1, flags);
    rktmv72_manual_cmd(s, 4, 1);
    rktmv72_manual_group_cmd(s, 0, flags);
    rktmv72_self_test(s, &result, a);
    rktmv72_revision_query(s, a, b);
    rktmv72_error_message(s, VI_ERROR_TMO, a);
    rktmv72_reset(s);
    rktmv72_close(s);
    rktmv72_state(s, words);
    // s is closed already, so TearDown must not close it again.
    sessions.clear();

    const std::vector<std::string> expected = {
        "rktmv72_init 0 VXI0::32::INSTR 10 -> " + hex(RKTMV72_ERROR_WRONG_MODEL),
        "rktmv72_init #1 VXI0::24::INSTR 10 -> 0x00000000",
        "rktmv72_state #1 -> 0x00000000 0100000000",
        "rktmv72_set_cmd_time #1 ch3 t0.20 -> 0x00000000",
        "rktmv72_start #1 0010001000 -> 0x00000000",
        "rktmv72_command #1 ch11 t0.05 -> " + hex(RKTMV72_ERROR_CHANNEL),
        "rktmv72_group_command #1 t0.10 0010001000 -> 0x00000000",
        "rktmv72_manual_cmd #1 ch4 state1 -> 0x00000000",
        "rktmv72_manual_group_cmd #1 state0 0010001000 -> 0x00000000",
        "rktmv72_self_test #1 -> 0x00000000 result0 \"Самоконтроль пройден\"",
        "rktmv72_revision_query #1 -> 0x00000000 \"rktmv72 1.0\" \"ТМВ72-10 1.00\"",
        "rktmv72_error_message #1 code" + hex(VI_ERROR_TMO) +
            " -> 0x00000000 \"Истекло время ожидания ответа модуля\"",
        "rktmv72_reset #1 -> 0x00000000",
        "rktmv72_close #1 -> 0x00000000",
        "rktmv72_state #1 -> " + hex(VI_ERROR_INV_OBJECT) + " 0100000000",
    };
    std::vector<std::string> calls;
    for (const Seen &x : seen)
        calls.push_back(x.call);
    EXPECT_EQ(calls, expected);
    // Each call's end is not before its start, and each call starts no earlier than the previous
    // one ended.
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_LE(seen[i].start_ns, seen[i].end_ns) << seen[i].call;
        if (i > 0) {
            EXPECT_LE(seen[i - 1].end_ns, seen[i].start_ns) << seen[i].call;
        }
    }
}

// The fixture's observer is replaced by a counter, so the state call reaches only the counter.
// After the null observer is set, neither is called, whatever user pointer comes with the null.
TEST_F(Observed, ANewObserverReplacesTheOldAndNullRemovesIt)
{
    int other = 0;
    // A captureless lambda converts to the plain function pointer that rktmv72_set_observer takes.
    rktmv72_set_observer([](const rktmv72_call *, void *user) { ++*static_cast<int *>(user); },
                         &other);
    ViUInt16 words[RKTMV72_CHANNELS];
    rktmv72_state(0, words);
    EXPECT_EQ(other, 1);
    EXPECT_TRUE(seen.empty());
    rktmv72_set_observer(nullptr, &other);
    rktmv72_state(0, words);
    EXPECT_EQ(other, 1);
    EXPECT_TRUE(seen.empty());
}

} // namespace
