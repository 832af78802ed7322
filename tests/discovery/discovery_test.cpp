// Instrument discovery at start-up, against simulated mainframes and the
// fake vendor library.
#include "tests/visa/support.h"
#include "platform/discovery.h"

#include <cstring>
#include <ostream>
#include <new>
#include <regex>
#include <set>

using visatest::TempFile;
using visatest::VisaTest;

namespace {

bool failScratch = false; // the next request for discovery's working table fails

} // namespace

// Discovery obtains its working table with new (std::nothrow); here that
// request can be made to fail.
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept
{
    // The size match leaves every other nothrow array request alone, and clearing the flag makes
    // the failure happen only once.
    if (failScratch && size == sizeof(InstrInfo) * kInstrListSize) {
        failScratch = false;
        return nullptr;
    }
    // Other requests go to the throwing operator new[], and its exception is turned into nullptr,
    // as the nothrow form requires.
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}

namespace {

bool allZero(int from = 0)
{
    // Each record from index from to the end of instrList is compared byte for byte with a
    // value-initialised InstrInfo. Every field therefore has to be zero, and SetUp's memset makes
    // that the starting state.
    static const InstrInfo zero = {};
    for (int i = from; i < kInstrListSize; ++i) {
        if (std::memcmp(&instrList[i], &zero, sizeof zero) != 0)
            return false;
    }
    return true;
}

std::string devices(const std::string &intf, const std::vector<std::string> &list)
{
    // Builds one entry of the interfaces list, indented to sit under the interfaces: key that
    // discover adds. Each device string is wrapped in braces as an inline mapping, so
    // devices("VXI0", {"la: 1"}) gives the line "      - {la: 1}" under its name.
    std::string yaml = "  - name: " + intf + "\n    devices:\n";
    for (const std::string &d : list)
        yaml += "      - {" + d + "}\n";
    return yaml;
}

// Discovery on a fresh instrList, with the trace of its calls.
class Discovery : public VisaTest {
protected:
    void SetUp() override
    {
        VisaTest::SetUp();
        // instrList and defaultRM are globals that outlive each test. They are cleared so every
        // test sees only what its own discovery wrote.
        std::memset(instrList, 0, sizeof instrList);
        defaultRM = VI_NULL;
        trace_ = std::make_unique<TempFile>("", ".log");
        // The trace goes to a fresh temporary file for each test, named through the environment,
        // and trace() reads it back.
        setenv("TMV72_VISA_TRACE", trace_->path().c_str(), 1);
    }

    int discover(const std::string &interfaces, const std::string &faults = "")
    {
        // The faults section is added only when there are faults. The return value is either the
        // number of records or a negative status.
        simulate("interfaces:\n" + interfaces + (faults.empty() ? "" : "faults:\n" + faults));
        return FindVISAinstruments();
    }

    std::vector<std::string> trace() const { return visatest::lines(trace_->read()); }

    // The handles that the trace shows closed, and the handle a call
    // returned in its output (rm=, list=, vi=).
    std::set<ViObject> closed() const
    {
        std::set<ViObject> result;
        // Only closes that returned 0 count, so a failed close is not taken as closed.
        const std::regex close(R"(^viClose\((\d+)\) -> 0$)");
        for (const std::string &line : trace()) {
            std::smatch m;
            if (std::regex_match(line, m, close))
                result.insert(static_cast<ViObject>(std::stoul(m[1])));
        }
        return result;
    }
    std::vector<ViObject> opened(const std::string &what) const
    {
        std::vector<ViObject> result;
        // Matches " rm=", " list=" or " vi=" followed by digits anywhere in a line, in trace
        // order, so opened("vi")[0] is the first session opened.
        const std::regex out(" " + what + "=(\\d+)");
        for (const std::string &line : trace()) {
            std::smatch m;
            if (std::regex_search(line, m, out))
                result.push_back(static_cast<ViObject>(std::stoul(m[1])));
        }
        return result;
    }

    std::unique_ptr<TempFile> trace_;
};

TEST_F(Discovery, OneModuleFieldByField)
{
    ASSERT_EQ(discover(devices("VXI0", {"la: 24, slot: 5, mainframe_la: 0, model_code: 0x108"})),
              1);
    const InstrInfo &r = instrList[0];
    EXPECT_STREQ(r.rsrcName, "VXI0::24::INSTR");
    EXPECT_EQ(r.modelCode, 0x108);
    EXPECT_EQ(r.session, 0u);
    EXPECT_EQ(r.board, 0);
    EXPECT_EQ(r.mainframeLA, 0);
    EXPECT_EQ(r.logicalAddr, 24);
    EXPECT_EQ(r.slot, 5);
    EXPECT_STREQ(r.intfName, "VXI");
    EXPECT_TRUE(allZero(1));

    // The resource manager stays open; the find list and the session do not.
    ASSERT_NE(defaultRM, VI_NULL);
    const std::vector<ViObject> lists = opened("list"), sessions = opened("vi");
    ASSERT_EQ(lists.size(), 1u);
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(closed(), (std::set<ViObject>{lists[0], sessions[0]}));

    // At the program's end it is closed, once, and the records stay.
    const ViSession rm = defaultRM;
    CloseVISAinstruments();
    // The second call must not close the manager again: the trace's last line is still the
    // successful close of rm.
    CloseVISAinstruments();
    EXPECT_EQ(defaultRM, VI_NULL);
    EXPECT_EQ(closed(), (std::set<ViObject>{lists[0], sessions[0], rm}));
    EXPECT_EQ(trace().back(), "viClose(" + std::to_string(rm) + ") -> 0");
    EXPECT_STREQ(instrList[0].rsrcName, "VXI0::24::INSTR");
}

// Which matches are recorded: slots 1 to 12, in search order.
struct SlotCase {
    std::vector<int> slots;
    std::vector<int> recorded; // logical addresses, in order
};

void PrintTo(const SlotCase &c, std::ostream *os)
{
    *os << "slots";
    for (int s : c.slots)
        *os << " " << s;
}

class Slots : public Discovery, public ::testing::WithParamInterface<SlotCase> {};

TEST_P(Slots, OnlySlotsOneToTwelveAreRecorded)
{
    std::vector<std::string> list;
    // Device i gets logical address 10 + i, so a record's address leads back to the slot it was
    // given.
    for (size_t i = 0; i < GetParam().slots.size(); ++i)
        list.push_back("la: " + std::to_string(10 + i) +
                       ", slot: " + std::to_string(GetParam().slots[i]) +
                       ", mainframe_la: 0, model_code: 0x108");
    const int n = discover(devices("VXI0", list));
    ASSERT_EQ(n, static_cast<int>(GetParam().recorded.size()));
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(instrList[i].logicalAddr, GetParam().recorded[i]) << "record " << i;
        EXPECT_EQ(instrList[i].slot, GetParam().slots[instrList[i].logicalAddr - 10]);
    }
    EXPECT_TRUE(allZero(n));
}

// For example, slots {12, 13, -1, 1} on addresses 10 to 13 keep only 10 and 13, because 13 and -1
// lie outside 1 to 12.
INSTANTIATE_TEST_SUITE_P(Table, Slots,
                         ::testing::Values(SlotCase{{3, 0, 7}, {10, 12}}, SlotCase{{0}, {}},
                                           SlotCase{{12, 13, -1, 1}, {10, 13}},
                                           SlotCase{{13}, {}}, SlotCase{{-1}, {}},
                                           SlotCase{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
                                                    {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                                     21}}));

TEST_F(Discovery, ModelCodeKeepsItsLowBitsAndEveryModelIsRecorded)
{
    ASSERT_EQ(discover(devices("VXI0", {"la: 1, slot: 1, mainframe_la: 0, model_code: 0xF108",
                                        "la: 2, slot: 2, mainframe_la: 0, model_code: 0x2AB",
                                        "la: 3, slot: 3, mainframe_la: -1, model_code: 0"})),
              3);
    // 0xF108 is recorded as 0x108 while 0x2AB is kept whole. Model 0 is still recorded, and
    // mainframe_la -1 comes back as 0xFFFF.
    EXPECT_EQ(instrList[0].modelCode, 0x108);
    EXPECT_EQ(instrList[1].modelCode, 0x2AB);
    EXPECT_EQ(instrList[2].modelCode, 0);
    EXPECT_EQ(instrList[2].mainframeLA, 0xFFFF);
}

// The interface letters and number taken from the name.
struct NameCase {
    std::string interfaceName;
    std::string resource; // "" for the default name
    const char *intfName; // nullptr: not recorded
    unsigned short board;
};

void PrintTo(const NameCase &c, std::ostream *os)
{
    *os << c.interfaceName << (c.resource.empty() ? "" : " " + c.resource);
}

class Names : public Discovery, public ::testing::WithParamInterface<NameCase> {};

TEST_P(Names, InterfaceLettersAndBoard)
{
    const NameCase &c = GetParam();
    std::string dev = "la: 7, slot: 2, mainframe_la: 0, model_code: 0x108";
    if (!c.resource.empty())
        dev += ", resource: \"" + c.resource + "\"";
    const int n = discover(devices(c.interfaceName, {dev}));
    // A name that does not fit is not recorded at all: the count is 0 and the table stays zero.
    if (!c.intfName) {
        EXPECT_EQ(n, 0);
        EXPECT_TRUE(allZero());
        return;
    }
    ASSERT_EQ(n, 1);
    const std::string name = c.resource.empty() ? c.interfaceName + "::7::INSTR" : c.resource;
    EXPECT_STREQ(instrList[0].rsrcName, name.c_str());
    EXPECT_STREQ(instrList[0].intfName, c.intfName);
    EXPECT_EQ(instrList[0].board, c.board);
}

// intfName is the leading letters of the interface name, cut at a '-' when there is one. The board
// is the trailing number, leading zeros allowed, held in 16 bits, so vxi65537 gives board 65537 -
// 65536 = 1. GPIB-VXI00000000000012 fails because its default name, with "::7::INSTR", reaches 32
// characters.
INSTANTIATE_TEST_SUITE_P(
    Table, Names,
    ::testing::Values(
        NameCase{"VXI0", "", "VXI", 0}, NameCase{"GPIB-VXI0", "", "GPIB", 0},
        NameCase{"VXI12", "", "VXI", 12}, NameCase{"GPIB-VXI3", "", "GPIB", 3},
        NameCase{"VXI", "", "VXI", 0}, NameCase{"vxi65537", "", "vxi", 1},
        // 11 letters fit intfName, 12 do not; 31 characters fit rsrcName, 32 do not.
        NameCase{"ABCDEFGHVXI0", "", "ABCDEFGHVXI", 0}, NameCase{"ABCDEFGHIVXI0", "", nullptr, 0},
        NameCase{"GPIB-VXI0000000000012", "", "GPIB", 12},
        NameCase{"GPIB-VXI00000000000012", "", nullptr, 0},
        NameCase{"VXI0", "VXI0::" + std::string(30, '7') + "::INSTR", nullptr, 0}));

TEST_F(Discovery, OversizedNamesAreSkippedNotCut)
{
    // The first interface has 19 letters before its digits, more than intfName holds, so its
    // device is skipped. The second interface's device then takes record 0.
    const int n = discover(devices("ABCDEFGHIJKLMNOPVXI1", {"la: 1, slot: 1, mainframe_la: 0, model_code: 0x108"}) +
                           devices("VXI2", {"la: 2, slot: 2, mainframe_la: 0, model_code: 0x108"}));
    ASSERT_EQ(n, 1);
    EXPECT_STREQ(instrList[0].rsrcName, "VXI2::2::INSTR");
    EXPECT_EQ(instrList[0].board, 2);
    EXPECT_TRUE(allZero(1));
}

TEST_F(Discovery, StopsAtAFullTable)
{
    std::vector<std::string> first, second;
    // Slots 1 + la % 12 run from 1 to 12, so every device qualifies. VXI0's 200 devices fill
    // records 0 to 199, and the remaining places go to VXI1's first 56 addresses.
    for (int la = 1; la <= 200; ++la)
        first.push_back("la: " + std::to_string(la) + ", slot: " + std::to_string(1 + la % 12) +
                        ", mainframe_la: 0, model_code: 0x108");
    for (int la = 1; la <= 100; ++la)
        second.push_back("la: " + std::to_string(la) + ", slot: 1, mainframe_la: 0, model_code: 1");
    ASSERT_EQ(discover(devices("VXI0", first) + devices("VXI1", second)), kInstrListSize);
    EXPECT_STREQ(instrList[199].rsrcName, "VXI0::200::INSTR");
    EXPECT_STREQ(instrList[kInstrListSize - 1].rsrcName, "VXI1::56::INSTR");

    // The 256th match was the last one examined; the find list is closed.
    size_t fetched = 0;
    for (const std::string &line : trace())
        fetched += line.rfind("viFindNext(", 0) == 0;
    // viFindRsrc returns the first match and each later match needs a viFindNext. The 256 matches
    // therefore take 255 calls, and no further call is made once the table is full.
    EXPECT_EQ(fetched, static_cast<size_t>(kInstrListSize - 1));
    EXPECT_TRUE(closed().count(opened("list").at(0)));
}

// Every failure: its status, instrList all zero, and the find list and the
// resource manager closed as far as they were open.
struct FailureCase {
    const char *name;
    std::string interfaces;
    std::string faults;
    bool noScratch; // the working table cannot be had
    ViStatus status;
    bool rmClosed;
    bool listClosed;
};

class Failures : public Discovery, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(Failures, CloseWhatWasOpenAndRecordNothing)
{
    const FailureCase &c = GetParam();
    // The flag is cleared after discovery in case discovery never reached the table allocation, so
    // later allocations are not failed.
    failScratch = c.noScratch;
    const int result = discover(c.interfaces, c.faults);
    failScratch = false;

    EXPECT_EQ(result, c.status);
    EXPECT_TRUE(allZero());
    EXPECT_EQ(defaultRM, VI_NULL);

    const std::vector<ViObject> rms = opened("rm"), lists = opened("list"),
                                sessions = opened("vi");
    const std::set<ViObject> shut = closed();
    // Whether or not the trace shows its close, the manager handle must no longer be valid once
    // discovery has failed.
    if (!rms.empty()) {
        EXPECT_EQ(shut.count(rms[0]) == 1, c.rmClosed);
        EXPECT_EQ(viClose(rms[0]), VI_ERROR_INV_OBJECT);
    } else {
        EXPECT_FALSE(c.rmClosed);
    }
    EXPECT_EQ(!lists.empty() && shut.count(lists[0]) == 1, c.listClosed);
    // Every session opened, including those opened before a later failure, must have been closed.
    for (ViObject vi : sessions) {
        EXPECT_TRUE(shut.count(vi)) << "session " << vi << " left open";
        EXPECT_EQ(viClose(vi), VI_ERROR_INV_OBJECT);
    }
}

const std::string kTwo = devices("VXI0", {"la: 1, slot: 1, mainframe_la: 0, model_code: 0x108",
                                          "la: 3, slot: 3, mainframe_la: 0, model_code: 0x108"});
// The device at la 2 is set to fail its open after la 1 has already been opened, read and closed.
// Its record must not survive the failure.
const std::string kSecondLocked =
    devices("VXI0", {"la: 1, slot: 1, mainframe_la: 0, model_code: 0x108",
                     "la: 2, slot: 2, mainframe_la: 0, model_code: 0x108, open_status: 0xBFFF0072",
                     "la: 3, slot: 3, mainframe_la: 0, model_code: 0x108"});
// ASRL1::1::INSTR does not contain VXI, so the VXI search pattern finds nothing.
const std::string kNoVxi = devices("ASRL1", {"la: 1, slot: 1, mainframe_la: 0, model_code: 1"});

// The cases leave different amounts open. Without a manager nothing is closed, a failed or empty
// search closes only the manager, and the later failures close both the list and the manager.
INSTANTIATE_TEST_SUITE_P(
    Table, Failures,
    ::testing::Values(
        FailureCase{"NoResourceManager", kTwo, "  open_default_rm: 0xBFFF009E\n", false,
                    VI_ERROR_LIBRARY_NFOUND, false, false},
        FailureCase{"SearchFails", kTwo, "  find_rsrc: 0xBFFF0000\n", false,
                    VI_ERROR_SYSTEM_ERROR, true, false},
        FailureCase{"NothingMatches", kNoVxi, "", false, VI_ERROR_RSRC_NFOUND, true, false},
        FailureCase{"NoWorkingTable", kTwo, "", true, VI_ERROR_ALLOC, true, true},
        FailureCase{"SecondOfThreeCannotBeOpened", kSecondLocked, "", false, VI_ERROR_RSRC_BUSY,
                    true, true},
        FailureCase{"NextMatchCannotBeFetched", kTwo, "  find_next: {at: 1, status: 0xBFFF0015}\n",
                    false, VI_ERROR_TMO, true, true}),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return info.param.name; });

TEST_F(Discovery, WithoutVisaTheResultIsNegative)
{
    tmv72visa_use_simulator_only(nullptr);
    // Without a simulation to use, discovery reports VI_ERROR_LIBRARY_NFOUND and leaves the
    // manager null.
    EXPECT_EQ(FindVISAinstruments(), VI_ERROR_LIBRARY_NFOUND);
    EXPECT_TRUE(allZero());
    EXPECT_EQ(defaultRM, VI_NULL);

    // Nothing in the environment, nothing installed.
    tmv72visa_reset();
    if (visatest::vendorInstalled())
        GTEST_SKIP() << "a vendor's VISA is installed on this machine";
    // After the reset the outcome depends on what this machine has installed, so only a negative
    // result is required.
    EXPECT_LT(FindVISAinstruments(), 0);
    EXPECT_TRUE(allZero());
}

TEST_F(Discovery, TraceShowsEveryCall)
{
    // The device in slot 0 is opened and its attributes are read, but it is not recorded. The
    // count is therefore 1, while the trace shows two sessions.
    ASSERT_EQ(discover(devices("VXI0", {"la: 24, slot: 5, mainframe_la: 0, model_code: 0x108",
                                        "la: 1, slot: 0, mainframe_la: 0, model_code: 0x200"})),
              1);
    const std::vector<std::string> lines = trace();
    ASSERT_FALSE(lines.empty());
    const std::string rm = std::to_string(defaultRM);
    const std::string list = std::to_string(opened("list").at(0));
    const std::vector<ViObject> vis = opened("vi");
    ASSERT_EQ(vis.size(), 2u);
    const std::string vi1 = std::to_string(vis[0]), vi2 = std::to_string(vis[1]);
    // The pattern's leading ?* lets names such as GPIB-VXI match as well. Each session reads slot,
    // mainframe address, logical address and model code in that order before it is closed, and the
    // find list is closed last.
    const std::vector<std::string> expected = {
        "viOpenDefaultRM() -> 0 rm=" + rm,
        "viFindRsrc(" + rm + ", \"?*VXI[0-9]*::?*INSTR\") -> 0 list=" + list +
            " count=2 \"VXI0::24::INSTR\"",
        "viOpen(" + rm + ", \"VXI0::24::INSTR\", 0, 0) -> 0 vi=" + vi1,
        "viGetAttribute(" + vi1 + ", VI_ATTR_SLOT) -> 0 value=5",
        "viGetAttribute(" + vi1 + ", VI_ATTR_MAINFRAME_LA) -> 0 value=0",
        "viGetAttribute(" + vi1 + ", VI_ATTR_VXI_LA) -> 0 value=24",
        "viGetAttribute(" + vi1 + ", VI_ATTR_MODEL_CODE) -> 0 value=0x108",
        "viClose(" + vi1 + ") -> 0",
        "viFindNext(" + list + ") -> 0 \"VXI0::1::INSTR\"",
        "viOpen(" + rm + ", \"VXI0::1::INSTR\", 0, 0) -> 0 vi=" + vi2,
        "viGetAttribute(" + vi2 + ", VI_ATTR_SLOT) -> 0 value=0",
        "viGetAttribute(" + vi2 + ", VI_ATTR_MAINFRAME_LA) -> 0 value=0",
        "viGetAttribute(" + vi2 + ", VI_ATTR_VXI_LA) -> 0 value=1",
        "viGetAttribute(" + vi2 + ", VI_ATTR_MODEL_CODE) -> 0 value=0x200",
        "viClose(" + vi2 + ") -> 0",
        "viClose(" + list + ") -> 0",
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(Discovery, ThroughAVendorLibrary)
{
    tmv72visa_reset();
    setenv("TMV72_VISA_LIBRARY", FAKE_VISA_PATH, 1);
    ASSERT_EQ(FindVISAinstruments(), 2);
    EXPECT_STREQ(instrList[0].rsrcName, "VXI7::3::INSTR");
    EXPECT_EQ(instrList[0].board, 7);
    // The vendor library's 0xF108 is cut to 0x108, as with the simulator.
    EXPECT_EQ(instrList[0].modelCode, 0x108); // the library gave 0xF108
    EXPECT_EQ(instrList[0].slot, 2);
    EXPECT_STREQ(instrList[1].intfName, "GPIB");
    EXPECT_EQ(instrList[1].board, 3);
    EXPECT_EQ(instrList[1].logicalAddr, 200);
    // defaultRM holds the manager handle that the fake library returned.
    EXPECT_EQ(defaultRM, 0x7001u);
}

} // namespace
