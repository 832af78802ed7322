// The simulated VXI system behind the VISA calls: sessions, attributes,
// registers, injected faults and the checking of its file.
#include "tests/support/scratch_folder.h"
#include "tests/visa/support.h"
#include "visa/sim/device.h"
#include "visa/sim/models.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <map>
#include <regex>

using visatest::TempFile;
using visatest::VisaTest;

namespace {

const char kMainframe[] = R"(
interfaces:
  - name: VXI0
    devices:
      - la: 24
        slot: 5
        mainframe_la: 0
        model_code: 0x108
      - la: 40
        slot: -1
        mainframe_la: -1
        model_code: 0xF2AB
        manufacturer_id: 0x123
        resource: "VXI0::40::INSTR"
      - {la: 50, slot: 3, mainframe_la: 0, model_code: 0x200, open_status: -1073807345}
      - {la: 51, slot: 4, mainframe_la: 0, model_code: 0x200, open_status: 0x3FFF0084}
)";

// Every test of this fixture, and of those that derive from it, starts with kMainframe simulated.
class Sessions : public VisaTest {
protected:
    void SetUp() override
    {
        VisaTest::SetUp();
        simulate(kMainframe);
    }
};

TEST_F(Sessions, ClosedOrUnknownHandlesAreRejected)
{
    const ViSession rm = openRM();
    ViSession vi = VI_NULL;
    ASSERT_EQ(viOpen(rm, "VXI0::24::INSTR", VI_NO_LOCK, 0, &vi), VI_SUCCESS);
    ViFindList list = VI_NULL;
    ViUInt32 count = 0;
    char desc[VI_FIND_BUFLEN];
    ASSERT_EQ(viFindRsrc(rm, "?*INSTR", &list, &count, desc), VI_SUCCESS);
    // Manager, session and find list each get a distinct handle value, so a mix-up between them
    // cannot go unnoticed.
    EXPECT_NE(vi, rm);
    EXPECT_NE(list, rm);
    EXPECT_NE(list, vi);

    // Each kind of handle is its own: no call takes one for another.
    ViSession other = VI_NULL;
    ViUInt16 word = 0;
    // A session handle is not a resource manager for viOpen.
    EXPECT_EQ(viOpen(vi, "VXI0::24::INSTR", VI_NO_LOCK, 0, &other), VI_ERROR_INV_OBJECT);
    // list here is both the wrong kind of handle and the output argument; the call must refuse it.
    EXPECT_EQ(viFindRsrc(list, "?*", &list, &count, desc), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viFindNext(vi, desc), VI_ERROR_INV_OBJECT);
    // Register access on a manager is an unsupported operation rather than an invalid handle.
    EXPECT_EQ(viIn16(rm, VI_A16_SPACE, 0, &word), VI_ERROR_NSUP_OPER);

    EXPECT_EQ(viClose(vi), VI_SUCCESS);
    // Once closed, a session handle is invalid for every call, including a second close.
    EXPECT_EQ(viClose(vi), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viIn16(vi, VI_A16_SPACE, 0, &word), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viOut16(vi, VI_A16_SPACE, 6, 0), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viMoveIn16(vi, VI_A16_SPACE, 0, 1, &word), VI_ERROR_INV_OBJECT);
    ViInt16 slot = 0;
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_SLOT, &slot), VI_ERROR_INV_OBJECT);
    // Handles never handed out, and VI_NULL, are refused the same way.
    EXPECT_EQ(viClose(12345678), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viClose(VI_NULL), VI_ERROR_INV_OBJECT);
}

TEST_F(Sessions, ClosingTheResourceManagerClosesItsSessionsOnly)
{
    const ViSession rm1 = openRM();
    const ViSession rm2 = openRM();
    ASSERT_NE(rm1, rm2);
    ViSession vi1 = VI_NULL, vi2 = VI_NULL;
    ASSERT_EQ(viOpen(rm1, "VXI0::24::INSTR", VI_NO_LOCK, 0, &vi1), VI_SUCCESS);
    ASSERT_EQ(viOpen(rm2, "VXI0::24::INSTR", VI_NO_LOCK, 0, &vi2), VI_SUCCESS);
    ViFindList list = VI_NULL;
    ViUInt32 count = 0;
    char desc[VI_FIND_BUFLEN];
    ASSERT_EQ(viFindRsrc(rm1, "?*", &list, &count, desc), VI_SUCCESS);

    // Closing rm1 ends the session and find list opened through it. The session under rm2 must go
    // on working.
    EXPECT_EQ(viClose(rm1), VI_SUCCESS);
    EXPECT_EQ(viClose(vi1), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viFindNext(list, desc), VI_ERROR_INV_OBJECT);
    // The closed manager itself is gone.
    EXPECT_EQ(viClose(rm1), VI_ERROR_INV_OBJECT);
    ViUInt16 id = 0;
    EXPECT_EQ(viIn16(vi2, VI_A16_SPACE, 0, &id), VI_SUCCESS);
    EXPECT_EQ(viClose(rm2), VI_SUCCESS);
}

// A name to open and the status viOpen must answer for it.
struct OpenCase {
    const char *name;
    ViStatus status;
};

void PrintTo(const OpenCase &c, std::ostream *os)
{
    *os << c.name;
}

class OpenByName : public Sessions, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenByName, FindsTheInstrumentsOfTheFileOnly)
{
    const ViSession rm = openRM();
    // Seeded with a non-null value: a failed open must write VI_NULL, and a successful one must
    // write a handle other than VI_NULL.
    ViSession vi = 99;
    EXPECT_EQ(viOpen(rm, GetParam().name, VI_NO_LOCK, 0, &vi), GetParam().status);
    if (GetParam().status < 0) {
        EXPECT_EQ(vi, VI_NULL);
    } else {
        EXPECT_NE(vi, VI_NULL);
        ViInt16 la = 0;
        // A handle from a successful open must answer attribute queries.
        EXPECT_EQ(viGetAttribute(vi, VI_ATTR_VXI_LA, &la), VI_SUCCESS);
    }
}

// Accepted: names in either case, the "::INSTR" class left out, and the board number left out. Not
// found: another LA or board, MEMACC and BACKPLANE, a trailing "::", and the empty name. LA 50 and
// LA 51 answer the open_status from their file entries: an error that yields no handle, and a
// warning that yields one.
INSTANTIATE_TEST_SUITE_P(
    Table, OpenByName,
    ::testing::Values(OpenCase{"VXI0::24::INSTR", VI_SUCCESS}, OpenCase{"vxi0::24::instr", VI_SUCCESS},
                      OpenCase{"VXI0::24", VI_SUCCESS}, OpenCase{"VXI::24::INSTR", VI_SUCCESS},
                      OpenCase{"VXI0::25::INSTR", VI_ERROR_RSRC_NFOUND},
                      OpenCase{"VXI1::24::INSTR", VI_ERROR_RSRC_NFOUND},
                      OpenCase{"VXI0::MEMACC", VI_ERROR_RSRC_NFOUND},
                      OpenCase{"VXI0::0::BACKPLANE", VI_ERROR_RSRC_NFOUND},
                      OpenCase{"VXI0::24::INSTR::", VI_ERROR_RSRC_NFOUND},
                      OpenCase{"", VI_ERROR_RSRC_NFOUND},
                      OpenCase{"VXI0::50::INSTR", static_cast<ViStatus>(0xBFFF000F)},
                      OpenCase{"VXI0::51::INSTR", VI_WARN_NSUP_ATTR_STATE}));

TEST_F(Sessions, OverlongNameIsNotFoundAndNotReadPastItsLimit)
{
    const ViSession rm = openRM();
    ViSession vi = VI_NULL;
    // The name begins with a real resource followed by 300 more characters, so it must not match
    // by being read only up to some length.
    const std::string name = "VXI0::24::INSTR" + std::string(300, 'X');
    EXPECT_EQ(viOpen(rm, name.c_str(), VI_NO_LOCK, 0, &vi), VI_ERROR_RSRC_NFOUND);
}

// Each attribute is written in exactly its own width.
struct AttrCase {
    const char *resource;
    ViAttr attr;
    // width is the number of bytes viGetAttribute may write. value is the expected number, read
    // from the first two bytes.
    size_t width;
    long long value;
};

void PrintTo(const AttrCase &c, std::ostream *os)
{
    *os << c.resource << " attribute 0x" << std::hex << c.attr;
}

class Attributes : public Sessions, public ::testing::WithParamInterface<AttrCase> {};

TEST_P(Attributes, HaveTheirValueAndWidth)
{
    const AttrCase &c = GetParam();
    const ViSession rm = openRM();
    ViSession vi = VI_NULL;
    ASSERT_EQ(viOpen(rm, c.resource, VI_NO_LOCK, 0, &vi), VI_SUCCESS);
    unsigned char buf[8];
    // Every byte starts as 0xA5, so any byte written past the attribute's width shows up in the
    // check below.
    std::memset(buf, 0xA5, sizeof buf);
    ASSERT_EQ(viGetAttribute(vi, c.attr, buf), VI_SUCCESS);
    long long value = 0;
    // The maker ID and model code are read unsigned and the other attributes signed, so LA 40's
    // slot of -1 reads as -1 rather than 65535.
    if (c.width == 2 && (c.attr == VI_ATTR_MANF_ID || c.attr == VI_ATTR_MODEL_CODE)) {
        ViUInt16 v;
        std::memcpy(&v, buf, 2);
        value = v;
    } else {
        ViInt16 v;
        std::memcpy(&v, buf, 2);
        value = v;
    }
    EXPECT_EQ(value, c.value);
    for (size_t i = c.width; i < sizeof buf; ++i)
        EXPECT_EQ(buf[i], 0xA5) << "byte " << i << " written";
}

// LA 40's model code is 0xF2AB in the file but reads 0x2AB, its low 12 bits. LA 24's maker and
// device class are not in the file and come from the simulator.
INSTANTIATE_TEST_SUITE_P(
    Table, Attributes,
    ::testing::Values(AttrCase{"VXI0::24::INSTR", VI_ATTR_SLOT, 2, 5},
                      AttrCase{"VXI0::24::INSTR", VI_ATTR_MAINFRAME_LA, 2, 0},
                      AttrCase{"VXI0::24::INSTR", VI_ATTR_VXI_LA, 2, 24},
                      AttrCase{"VXI0::24::INSTR", VI_ATTR_MODEL_CODE, 2, 0x108},
                      AttrCase{"VXI0::24::INSTR", VI_ATTR_MANF_ID, 2, 0xFFC},
                      AttrCase{"VXI0::24::INSTR", VI_ATTR_VXI_DEV_CLASS, 2, 3},
                      AttrCase{"VXI0::40::INSTR", VI_ATTR_SLOT, 2, -1},
                      AttrCase{"VXI0::40::INSTR", VI_ATTR_MAINFRAME_LA, 2, -1},
                      AttrCase{"VXI0::40::INSTR", VI_ATTR_VXI_LA, 2, 40},
                      AttrCase{"VXI0::40::INSTR", VI_ATTR_MODEL_CODE, 2, 0x2AB},
                      AttrCase{"VXI0::40::INSTR", VI_ATTR_MANF_ID, 2, 0x123}));

TEST_F(Sessions, ResourceNameAndUnknownAttributes)
{
    const ViSession rm = openRM();
    ViSession vi = VI_NULL;
    // Opened by a short lower-case name, yet the attribute gives the full upper-case name.
    ASSERT_EQ(viOpen(rm, "vxi0::24", VI_NO_LOCK, 0, &vi), VI_SUCCESS);
    char name[256];
    // Filled with 'x' so that EXPECT_STREQ also proves the terminating NUL was written.
    std::memset(name, 'x', sizeof name);
    ASSERT_EQ(viGetAttribute(vi, VI_ATTR_RSRC_NAME, name), VI_SUCCESS);
    EXPECT_STREQ(name, "VXI0::24::INSTR");
    ViUInt32 unknown = 0;
    EXPECT_EQ(viGetAttribute(vi, 0x3FFF0001, &unknown), VI_ERROR_NSUP_ATTR);
    // A resource manager has no slot, so the attribute is unsupported on it.
    EXPECT_EQ(viGetAttribute(rm, VI_ATTR_SLOT, &unknown), VI_ERROR_NSUP_ATTR);
}

// A model that records what reaches it.
class RecordingModel : public visasim::DeviceModel {
public:
    explicit RecordingModel(std::vector<std::string> &log) : log_(log) {}
    ViStatus read16(ViUInt16 space, ViBusAddress offset, ViUInt16 *value) override
    {
        log_.push_back("read " + std::to_string(space) + " " + std::to_string(offset));
        *value = static_cast<ViUInt16>(0x1000 + offset);
        return offset == 0x3E ? VI_ERROR_TMO : VI_SUCCESS;
    }
    ViStatus write16(ViUInt16 space, ViBusAddress offset, ViUInt16 value) override
    {
        log_.push_back("write " + std::to_string(space) + " " + std::to_string(offset) + " " +
                       std::to_string(value));
        return VI_SUCCESS;
    }
    void configReset() override { log_.push_back("reset"); }

private:
    std::vector<std::string> &log_;
};

struct RegisterCase {
    // One register access and its expected outcome. reached is the single log entry the model must
    // see, or "" when none.
    const char *resource; // VXI0::24 has a model, VXI0::40 none
    bool write;
    ViUInt16 space;
    ViBusAddress offset;
    ViUInt16 value;     // written, or expected when read
    ViStatus status;
    const char *reached; // what the model saw, "" for nothing
};

void PrintTo(const RegisterCase &c, std::ostream *os)
{
    *os << c.resource << (c.write ? " write" : " read") << " space " << c.space << " offset 0x"
        << std::hex << c.offset;
}

class Registers : public VisaTest, public ::testing::WithParamInterface<RegisterCase> {
protected:
    void SetUp() override
    {
        VisaTest::SetUp();
        // Installed before simulate, so it applies while the file is loaded. Only LA 24 of
        // kMainframe has model code 0x108 in its low 12 bits; 0xF2AB (LA 40) and 0x200 do not.
        visasim::setModelFactory([this](ViUInt16 type, const yamltree::Node &, const std::string &,
                                        std::string &) -> std::unique_ptr<visasim::DeviceModel> {
            if ((type & 0xFFF) != 0x108)
                return nullptr;
            return std::make_unique<RecordingModel>(log_);
        });
        simulate(kMainframe);
        rm_ = openRM();
    }
    void TearDown() override
    {
        // Removes the factory, so the recording model does not outlive this fixture.
        visasim::setModelFactory(nullptr);
        VisaTest::TearDown();
    }

    ViSession open(const char *name)
    {
        ViSession vi = VI_NULL;
        EXPECT_EQ(viOpen(rm_, name, VI_NO_LOCK, 0, &vi), VI_SUCCESS);
        return vi;
    }

    std::vector<std::string> log_;
    ViSession rm_ = VI_NULL;
};

TEST_P(Registers, ConfigurationRegistersHereDeviceRegistersInTheModel)
{
    const RegisterCase &c = GetParam();
    const ViSession vi = open(c.resource);
    if (c.write) {
        EXPECT_EQ(viOut16(vi, c.space, c.offset, c.value), c.status);
    } else {
        // Starts as 0xDEAD. The value is checked only on success or timeout, the two cases where a
        // word is delivered.
        ViUInt16 value = 0xDEAD;
        EXPECT_EQ(viIn16(vi, c.space, c.offset, &value), c.status);
        if (c.status >= 0 || c.status == VI_ERROR_TMO) {
            EXPECT_EQ(value, c.value);
        }
    }
    // An empty reached means the model's log must stay empty.
    const std::vector<std::string> expected =
        *c.reached ? std::vector<std::string>{c.reached} : std::vector<std::string>{};
    EXPECT_EQ(log_, expected);
}

// Offsets 0x00 to 0x06 of A16 are answered by the simulator and never reach the model, except for
// the reset bit. From 0x08 on, and all of A24, go to the model with the offset unchanged. For
// example, an A16 read at 0x08 returns 0x1000 + 8 = 0x1008 and logs "read 1 8".
INSTANTIATE_TEST_SUITE_P(
    Table, Registers,
    ::testing::Values(
        // ID: register-based, A16 only, the maker's ID; device type: raw.
        RegisterCase{"VXI0::24::INSTR", false, VI_A16_SPACE, 0x00, 0xFFFC, VI_SUCCESS, ""},
        RegisterCase{"VXI0::40::INSTR", false, VI_A16_SPACE, 0x00, 0xF123, VI_SUCCESS, ""},
        RegisterCase{"VXI0::40::INSTR", false, VI_A16_SPACE, 0x02, 0xF2AB, VI_SUCCESS, ""},
        RegisterCase{"VXI0::24::INSTR", false, VI_A16_SPACE, 0x04, 0x400C, VI_SUCCESS, ""},
        RegisterCase{"VXI0::24::INSTR", false, VI_A16_SPACE, 0x06, 0x0000, VI_SUCCESS, ""},
        // The reset bit of the control register resets the model.
        RegisterCase{"VXI0::24::INSTR", true, VI_A16_SPACE, 0x04, 0x0001, VI_SUCCESS, "reset"},
        RegisterCase{"VXI0::24::INSTR", true, VI_A16_SPACE, 0x04, 0x0002, VI_SUCCESS, ""},
        RegisterCase{"VXI0::24::INSTR", true, VI_A16_SPACE, 0x00, 0x1234, VI_SUCCESS, ""},
        // Device registers and A24 go to the model with the offset as given.
        RegisterCase{"VXI0::24::INSTR", false, VI_A16_SPACE, 0x08, 0x1008, VI_SUCCESS, "read 1 8"},
        RegisterCase{"VXI0::24::INSTR", true, VI_A16_SPACE, 0x3C, 7, VI_SUCCESS, "write 1 60 7"},
        RegisterCase{"VXI0::24::INSTR", false, VI_A16_SPACE, 0x3E, 0x103E, VI_ERROR_TMO,
                     "read 1 62"},
        RegisterCase{"VXI0::24::INSTR", false, VI_A24_SPACE, 0x20, 0x1020, VI_SUCCESS,
                     "read 2 32"},
        RegisterCase{"VXI0::24::INSTR", true, VI_A24_SPACE, 0x0, 5, VI_SUCCESS, "write 2 0 5"},
        // Without a model the device's own registers are a bus error.
        RegisterCase{"VXI0::40::INSTR", false, VI_A16_SPACE, 0x08, 0, VI_ERROR_BERR, ""},
        RegisterCase{"VXI0::40::INSTR", true, VI_A16_SPACE, 0x3E, 0, VI_ERROR_BERR, ""},
        RegisterCase{"VXI0::40::INSTR", false, VI_A24_SPACE, 0x00, 0, VI_ERROR_BERR, ""},
        RegisterCase{"VXI0::40::INSTR", true, VI_A16_SPACE, 0x04, 1, VI_SUCCESS, ""},
        // Odd offsets, offsets past the block, other spaces.
        RegisterCase{"VXI0::24::INSTR", false, VI_A16_SPACE, 0x01, 0, VI_ERROR_INV_OFFSET, ""},
        RegisterCase{"VXI0::24::INSTR", false, VI_A16_SPACE, 0x40, 0, VI_ERROR_INV_OFFSET, ""},
        RegisterCase{"VXI0::24::INSTR", true, VI_A16_SPACE, 0xC600, 0, VI_ERROR_INV_OFFSET, ""},
        RegisterCase{"VXI0::24::INSTR", false, VI_A24_SPACE, 0x21, 0, VI_ERROR_INV_OFFSET, ""},
        RegisterCase{"VXI0::24::INSTR", false, VI_A24_SPACE, 0x1000000, 0, VI_ERROR_INV_OFFSET,
                     ""},
        RegisterCase{"VXI0::24::INSTR", false, VI_A32_SPACE, 0x08, 0, VI_ERROR_INV_SPACE, ""},
        RegisterCase{"VXI0::24::INSTR", true, 0, 0x08, 0, VI_ERROR_INV_SPACE, ""}));

TEST_F(Registers, OffsetRegisterKeepsWhatIsWritten)
{
    // LA 40 has no model, yet the offset register at 0x06 keeps what was written.
    const ViSession vi = open("VXI0::40::INSTR");
    ASSERT_EQ(viOut16(vi, VI_A16_SPACE, 0x06, 0x2000), VI_SUCCESS);
    ViUInt16 value = 0;
    ASSERT_EQ(viIn16(vi, VI_A16_SPACE, 0x06, &value), VI_SUCCESS);
    EXPECT_EQ(value, 0x2000);
}

TEST_F(Registers, MoveInReadsWordsUntilTheFirstFailure)
{
    const ViSession withModel = open("VXI0::24::INSTR");
    ViUInt16 buf[6] = {};
    // Six words from 0x00 span 0x00 to 0x0A. The first four come from the simulator; 0x08 and 0x0A
    // come from the model, which gives 0x1008 and 0x100A.
    ASSERT_EQ(viMoveIn16(withModel, VI_A16_SPACE, 0x00, 6, buf), VI_SUCCESS);
    EXPECT_EQ(buf[0], 0xFFFC);
    EXPECT_EQ(buf[1], 0x0108);
    EXPECT_EQ(buf[2], 0x400C);
    EXPECT_EQ(buf[4], 0x1008);
    EXPECT_EQ(buf[5], 0x100A);

    // The model fails at 0x3E: the word before is read, nothing after.
    ViUInt16 tail[3] = {0, 0, 0x7777};
    // Three words from 0x3C: 0x3C is read, 0x3E fails, so the third word is never read and keeps
    // its 0x7777.
    EXPECT_EQ(viMoveIn16(withModel, VI_A16_SPACE, 0x3C, 3, tail), VI_ERROR_TMO);
    EXPECT_EQ(tail[0], 0x103C);
    EXPECT_EQ(tail[2], 0x7777);

    const ViSession bare = open("VXI0::40::INSTR");
    ViUInt16 words[5];
    std::memset(words, 0, sizeof words);
    // With no model, 0x04 and 0x06 are simulator registers but 0x08 is a bus error. Only the first
    // word is checked.
    EXPECT_EQ(viMoveIn16(bare, VI_A16_SPACE, 0x04, 3, words), VI_ERROR_BERR);
    EXPECT_EQ(words[0], 0x400C);
    // A count of 0 with a null buffer does nothing and succeeds. A non-zero count with a null
    // buffer is refused.
    EXPECT_EQ(viMoveIn16(bare, VI_A16_SPACE, 0x00, 0, nullptr), VI_SUCCESS);
    EXPECT_EQ(viMoveIn16(bare, VI_A16_SPACE, 0x00, 2, nullptr), VI_ERROR_INV_PARAMETER);
}

TEST_F(VisaTest, ModelFaultIsAFaultOfTheFile)
{
    visasim::setModelFactory([](ViUInt16, const yamltree::Node &device, const std::string &file,
                                std::string &error) -> std::unique_ptr<visasim::DeviceModel> {
        error = file + ":" + std::to_string(device.line()) + ": key 'x': bad";
        return nullptr;
    });
    simulate(kMainframe);
    visatest::CapturedStderr err;
    ViSession rm = 5;
    EXPECT_LT(viOpenDefaultRM(&rm), 0);
    const std::string text = err.text();
    // The factory is reset before the checks, so a failed expectation does not leave it installed.
    visasim::setModelFactory(nullptr);
    EXPECT_EQ(rm, VI_NULL);
    EXPECT_NE(text.find(sim_->path() + ":5: key 'x': bad"), std::string::npos) << text;
}

struct FaultCase {
    const char *faults;
    ViStatus openRM, findRsrc;
    // The statuses expected from viOpenDefaultRM and viFindRsrc, then from each viFindNext in
    // turn.
    std::vector<ViStatus> findNext; // each call of viFindNext in turn
};

void PrintTo(const FaultCase &c, std::ostream *os)
{
    *os << c.faults;
}

class Faults : public VisaTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(Faults, StatusesComeAtTheirCall)
{
    const FaultCase &c = GetParam();
    // Three INSTR devices: viFindRsrc returns the first, two viFindNext calls return the rest, and
    // a third reports the end.
    simulate(std::string(R"(
interfaces:
  - name: VXI0
    devices:
      - {la: 1, slot: 1, mainframe_la: 0, model_code: 0x108}
      - {la: 2, slot: 2, mainframe_la: 0, model_code: 0x108}
      - {la: 3, slot: 3, mainframe_la: 0, model_code: 0x108}
faults:
)") + c.faults);
    ViSession rm = VI_NULL;
    ASSERT_EQ(viOpenDefaultRM(&rm), c.openRM);
    // A failed open or search ends the case, since there is no handle to go on with.
    if (c.openRM < 0)
        return;
    ViFindList list = VI_NULL;
    ViUInt32 count = 0;
    char desc[VI_FIND_BUFLEN];
    ASSERT_EQ(viFindRsrc(rm, "?*INSTR", &list, &count, desc), c.findRsrc);
    if (c.findRsrc < 0)
        return;
    for (size_t i = 0; i < c.findNext.size(); ++i)
        EXPECT_EQ(viFindNext(list, desc), c.findNext[i]) << "call " << i + 1;
}

const ViStatus kFail = VI_ERROR_SYSTEM_ERROR;
const ViStatus kEnd = VI_ERROR_RSRC_NFOUND;

// A find_next failure at call N does not use up a name. With at 1 the calls give fail, 0, 0, end,
// so all three names are still listed. A warning from open_default_rm still yields a manager.
INSTANTIATE_TEST_SUITE_P(
    Table, Faults,
    ::testing::Values(
        FaultCase{"  open_default_rm: 0xBFFF0000", kFail, 0, {}},
        FaultCase{"  open_default_rm: 0x3FFF0084", VI_WARN_NSUP_ATTR_STATE, 0, {0, 0, kEnd}},
        FaultCase{"  find_rsrc: -1073807360", 0, kFail, {}},
        FaultCase{"  find_next: {at: 1, status: 0xBFFF0000}", 0, 0, {kFail, 0, 0, kEnd}},
        FaultCase{"  find_next: {at: 2, status: 0xBFFF0000}", 0, 0, {0, kFail, 0, kEnd}},
        FaultCase{"  find_next: {at: 3, status: 0xBFFF0000}", 0, 0, {0, 0, kFail, kEnd}}));

// --- failures of single calls (tmv72visa_sim_fail) ----------------------------------

struct CallFaultCase {
    const char *function;
    unsigned long occurrence;
    // Which function to fail (or "*" for any call), at which occurrence, and with what status.
    ViStatus status;
    // The statuses of: viOpenDefaultRM, viOpen, viOut16 (offset register),
    // viIn16 (offset register), viClose (session), viIn16 again, viClose (manager)
    std::vector<ViStatus> statuses;
    ViUInt16 read; // what the first viIn16 read
    // Defaults to UNDONE, where the failing call has no effect.
    int how = TMV72VISA_FAIL_UNDONE;
};

void PrintTo(const CallFaultCase &c, std::ostream *os)
{
    *os << c.function << " #" << c.occurrence << " " << c.status << " how " << c.how;
}

class CallFaults : public Sessions, public ::testing::WithParamInterface<CallFaultCase> {};

TEST_P(CallFaults, AnErrorLeavesTheCallUndoneAWarningLetsItAct)
{
    const CallFaultCase &c = GetParam();
    // Armed before the first call, so occurrences count from viOpenDefaultRM on. 0 means it was
    // accepted.
    ASSERT_EQ(tmv72visa_sim_fail_as(c.function, c.occurrence, c.status, c.how), 0);
    std::vector<ViStatus> st;
    ViSession rm = VI_NULL, vi = VI_NULL;
    // word starts as 0xAAAA, so an undone first viIn16 shows by leaving it unchanged.
    ViUInt16 word = 0xAAAA, again = 0;
    st.push_back(viOpenDefaultRM(&rm));
    st.push_back(viOpen(rm, "VXI0::24::INSTR", VI_NO_LOCK, 0, &vi));
    // The offset register keeps what is written. The first viIn16 reads back 0x1234 only if this
    // write took effect.
    st.push_back(viOut16(vi, VI_A16_SPACE, 6, 0x1234));
    st.push_back(viIn16(vi, VI_A16_SPACE, 6, &word));
    st.push_back(viClose(vi));
    // Made after the session's close, so this normally answers INV_OBJECT.
    st.push_back(viIn16(vi, VI_A16_SPACE, 6, &again));
    st.push_back(viClose(rm));
    EXPECT_EQ(st, c.statuses);
    EXPECT_EQ(word, c.read);
}

const ViStatus kErr = VI_ERROR_TMO;
const ViStatus kWarn = VI_WARN_NSUP_ATTR_STATE;
const ViStatus kGone = VI_ERROR_INV_OBJECT;

// With a warning or DONE, the call still acts. For example, viOut16 with a warning reads back
// 0x1234 and with UNDONE reads 0. "*" 3 hits the third call overall, viOut16. An undone viClose
// keeps the session, so the second viIn16 succeeds. "*" 1 fails the manager's open, so no handle
// exists for any later call.
INSTANTIATE_TEST_SUITE_P(
    Table, CallFaults,
    ::testing::Values(
        CallFaultCase{"viOut16", 1, kErr, {0, 0, kErr, 0, 0, kGone, 0}, 0},
        CallFaultCase{"viOut16", 1, kWarn, {0, 0, kWarn, 0, 0, kGone, 0}, 0x1234},
        CallFaultCase{"viIn16", 1, kErr, {0, 0, 0, kErr, 0, kGone, 0}, 0xAAAA},
        CallFaultCase{"viIn16", 2, kErr, {0, 0, 0, 0, 0, kErr, 0}, 0x1234},
        CallFaultCase{"viClose", 1, kErr, {0, 0, 0, 0, kErr, 0, 0}, 0x1234},
        CallFaultCase{"viClose", 1, kWarn, {0, 0, 0, 0, kWarn, kGone, 0}, 0x1234},
        CallFaultCase{"viClose", 2, kErr, {0, 0, 0, 0, 0, kGone, kErr}, 0x1234},
        CallFaultCase{"*", 3, kErr, {0, 0, kErr, 0, 0, kGone, 0}, 0},
        CallFaultCase{"*", 1, kErr, {kErr, kGone, kGone, kGone, kGone, kGone, kGone}, 0xAAAA},
        // Done: the session is released, though its close answered an error.
        CallFaultCase{"viClose", 1, kErr, {0, 0, 0, 0, kErr, kGone, 0}, 0x1234, TMV72VISA_FAIL_DONE},
        CallFaultCase{"viOut16", 1, kErr, {0, 0, kErr, 0, 0, kGone, 0}, 0x1234, TMV72VISA_FAIL_DONE},
        // Always: every call from the N-th on, the session and its manager stay.
        CallFaultCase{"viClose", 1, kErr, {0, 0, 0, 0, kErr, 0, kErr}, 0x1234, TMV72VISA_FAIL_ALWAYS},
        CallFaultCase{"viIn16", 1, kErr, {0, 0, 0, kErr, 0, kErr, 0}, 0xAAAA, TMV72VISA_FAIL_ALWAYS},
        CallFaultCase{"*", 4, kErr, {0, 0, 0, kErr, kErr, kErr, kErr}, 0xAAAA, TMV72VISA_FAIL_ALWAYS}));

TEST_F(Sessions, CallsAreCountedAndAFreshSystemForgetsFailuresAndCounts)
{
    // Each of these is refused with -1: a function the simulator does not answer, occurrence 0, a
    // success status, a null name, and an unknown way to fail.
    EXPECT_EQ(tmv72visa_sim_fail("viRead", 1, kErr), -1) << "not a call the system answers";
    EXPECT_EQ(tmv72visa_sim_fail("viClose", 0, kErr), -1);
    EXPECT_EQ(tmv72visa_sim_fail("viClose", 1, VI_SUCCESS), -1);
    EXPECT_EQ(tmv72visa_sim_fail(nullptr, 1, kErr), -1);
    EXPECT_EQ(tmv72visa_sim_fail_as("viClose", 1, kErr, 3), -1) << "no such way to fail";

    const ViSession rm = openRM();
    ViUInt16 word = 0;
    ViSession vi = VI_NULL;
    ASSERT_EQ(viOpen(rm, "VXI0::24::INSTR", VI_NO_LOCK, 0, &vi), VI_SUCCESS);
    for (int i = 0; i < 3; ++i)
        viIn16(vi, VI_A16_SPACE, 0, &word);
    EXPECT_EQ(tmv72visa_sim_calls("viIn16"), 3u);
    EXPECT_EQ(tmv72visa_sim_calls("viOpen"), 1u);
    // "*" counts all calls: the manager's open, viOpen and three viIn16 make 5.
    EXPECT_EQ(tmv72visa_sim_calls("*"), 5u);
    EXPECT_EQ(tmv72visa_sim_calls("viClose"), 0u);

    ASSERT_EQ(tmv72visa_sim_fail("viOpenDefaultRM", 1, kErr), 0);
    // A new simulate starts a fresh system: the counts drop to 0 and the armed failure is gone.
    simulate(kMainframe);
    EXPECT_EQ(tmv72visa_sim_calls("*"), 0u);
    openRM(); // succeeds: the failure armed before went with the old system
}

// A bad simulator file: one line on standard error that names the file, the
// line and the key, and no resource manager.
struct BadFileCase {
    const char *name;
    std::string yaml;
    // where is looked for right after the file's path. what is a fragment the message must
    // contain.
    std::string where; // ":line:" after the file name, "" when no line applies
    std::string what;  // a part of the message
};

std::string device(const std::string &extra)
{
    return "interfaces:\n  - name: VXI0\n    devices:\n      - la: 24\n        slot: 5\n"
           "        mainframe_la: 0\n        model_code: 0x108\n" +
           extra;
}

class BadFile : public VisaTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(BadFile, NamesFileLineAndKey)
{
    const BadFileCase &c = GetParam();
    simulate(c.yaml);
    visatest::CapturedStderr err;
    ViSession rm = 5;
    const ViStatus st = viOpenDefaultRM(&rm);
    const std::string text = err.text();
    EXPECT_LT(st, 0);
    EXPECT_EQ(rm, VI_NULL);
    // Exactly one line on standard error.
    ASSERT_EQ(visatest::lines(text).size(), 1u) << text;
    EXPECT_NE(text.find(sim_->path() + c.where), std::string::npos) << text;
    EXPECT_NE(text.find(c.what), std::string::npos) << text;
}

std::string longName(size_t n)
{
    return std::string(n, 'A');
}

// Also refused: a quoted number, even a valid one; a second device with the same LA; and a
// resource name that repeats another in a different case. For the overlong interface name, only
// ":" follows the path, since no line is expected. The last argument names each case after its
// name field.
INSTANTIATE_TEST_SUITE_P(
    Table, BadFile,
    ::testing::Values(
        BadFileCase{"Syntax", "interfaces:\n  - name: [VXI0\n", ":3:", "YAML"},
        BadFileCase{"Empty", "", ":1:", "interfaces"},
        BadFileCase{"UnknownTopKey", "interface: []\n", ":1:", "'interface'"},
        BadFileCase{"NoInterfaces", "faults: {}\n", ":1:", "'interfaces'"},
        BadFileCase{"InterfacesNotList", "interfaces: VXI0\n", ":1:", "'interfaces'"},
        BadFileCase{"UnknownDeviceKey", device("        slott: 4\n"), ":8:", "'slott'"},
        BadFileCase{"RepeatedKey", device("        slot: 4\n"), ":8:", "'slot'"},
        BadFileCase{"SlotNotNumber",
                    "interfaces:\n  - name: VXI0\n    devices:\n"
                    "      - {la: 1, slot: five, mainframe_la: 0, model_code: 1}\n",
                    ":4:", "'slot'"},
        BadFileCase{"QuotedNumber",
                    "interfaces:\n  - name: VXI0\n    devices:\n"
                    "      - {la: \"1\", slot: 1, mainframe_la: 0, model_code: 1}\n",
                    ":4:", "'la'"},
        BadFileCase{"LaOutOfRange",
                    "interfaces:\n  - name: VXI0\n    devices:\n"
                    "      - {la: 256, slot: 1, mainframe_la: 0, model_code: 1}\n",
                    ":4:", "'la'"},
        BadFileCase{"ModelCodeOutOfRange",
                    "interfaces:\n  - name: VXI0\n    devices:\n"
                    "      - {la: 1, slot: 1, mainframe_la: 0, model_code: 0x10000}\n",
                    ":4:", "'model_code'"},
        BadFileCase{"ManufacturerOutOfRange", device("        manufacturer_id: 0x1000\n"), ":8:",
                    "'manufacturer_id'"},
        BadFileCase{"OpenStatusText", device("        open_status: bad\n"), ":8:",
                    "'open_status'"},
        BadFileCase{"MissingModelCode",
                    "interfaces:\n  - name: VXI0\n    devices:\n"
                    "      - {la: 1, slot: 1, mainframe_la: 0}\n",
                    ":4:", "'model_code'"},
        BadFileCase{"MissingName", "interfaces:\n  - devices: []\n", ":2:", "'name'"},
        BadFileCase{"LaTwice",
                    "interfaces:\n  - name: VXI0\n    devices:\n"
                    "      - {la: 1, slot: 1, mainframe_la: 0, model_code: 1}\n"
                    "      - {la: 1, slot: 2, mainframe_la: 0, model_code: 1}\n",
                    ":5:", "'la'"},
        BadFileCase{"ResourceTwice",
                    "interfaces:\n  - name: VXI0\n    devices:\n"
                    "      - {la: 1, slot: 1, mainframe_la: 0, model_code: 1}\n"
                    "      - {la: 2, slot: 2, mainframe_la: 0, model_code: 1,"
                    " resource: \"vxi0::1::instr\"}\n",
                    ":5:", "'resource'"},
        BadFileCase{"ResourceTooLong", device("        resource: " + longName(256) + "\n"),
                    ":8:", "'resource'"},
        BadFileCase{"InterfaceNameTooLong",
                    "interfaces:\n  - name: " + longName(250) + "\n    devices:\n"
                    "      - {la: 1, slot: 1, mainframe_la: 0, model_code: 1}\n",
                    ":", "longer than 255"},
        BadFileCase{"FaultUnknown", device("faults:\n  find_nxt: 1\n"), ":9:", "'find_nxt'"},
        BadFileCase{"FindNextWithoutStatus", device("faults:\n  find_next: {at: 2}\n"), ":9:",
                    "'status'"},
        BadFileCase{"FindNextAtZero", device("faults:\n  find_next: {at: 0, status: -1}\n"),
                    ":9:", "'at'"}),
    [](const ::testing::TestParamInfo<BadFileCase> &info) { return info.param.name; });

// A registered model brings its own keys, which are unknown on a device of
// any other model, its maker, the default of its devices, and the names of
// both; a device of no registered model has the maker 0xFFF unless its file
// says otherwise, and generic names. The names are those of a device of the
// model's own maker, and the file's own names come before them.
TEST_F(VisaTest, ARegisteredModelBringsItsKeysAndItsMaker)
{
    // A static vector, so the captureless factory can record the gain of each device it builds.
    static std::vector<long long> gains;
    // Registers model code 0xABC with maker 0x321, an extra key "gain", a factory, and the model
    // and maker names shown in the expected table below.
    visasim::registerDeviceModel(
        {0xABC, 0x321, {"gain"}, [](const yamltree::Node &device, const std::string &, std::string &) {
             static std::vector<std::string> log;
             gains.push_back(std::stoll(device["gain"].Scalar()));
             return std::make_unique<RecordingModel>(log);
         }, "Gain box 2", "Acme"});
    // Device 1's 0xFABC has 0xABC in its low 12 bits, so it counts as the registered model. Device
    // 3 has the model but a maker of its own from the file, so it gets generic names. Device 4's
    // file-given names win.
    simulate("interfaces:\n  - name: VXI0\n    devices:\n"
             "      - {la: 1, slot: 1, mainframe_la: 0, model_code: 0xFABC, gain: 7}\n"
             "      - {la: 2, slot: 2, mainframe_la: 0, model_code: 0x200}\n"
             "      - {la: 3, slot: 3, mainframe_la: 0, model_code: 0xABC, gain: 1,"
             " manufacturer_id: 0x123}\n"
             "      - {la: 4, slot: 4, mainframe_la: 0, model_code: 0xABC, gain: 2,"
             " model_name: Special, manufacturer_name: 'Our shop'}\n");
    const ViSession rm = openRM();
    // The factory ran only for the three devices of the registered model, in file order.
    EXPECT_EQ(gains, (std::vector<long long>{7, 1, 2}));
    struct Expected {
        const char *name;
        ViUInt16 maker;
        const char *makerName, *modelName;
    };
    const Expected devices[] = {
        {"VXI0::1::INSTR", 0x321, "Acme", "Gain box 2"},
        {"VXI0::2::INSTR", 0xFFF, "VXI manufacturer 0xFFF", "VXI model 0x200"},
        {"VXI0::3::INSTR", 0x123, "VXI manufacturer 0x123", "VXI model 0xABC"},
        {"VXI0::4::INSTR", 0x321, "Our shop", "Special"},
    };
    for (const Expected &e : devices) {
        ViSession vi = VI_NULL;
        ViUInt16 id = 0;
        char makerName[VI_FIND_BUFLEN] = "", modelName[VI_FIND_BUFLEN] = "";
        ASSERT_EQ(viOpen(rm, e.name, VI_NO_LOCK, 0, &vi), VI_SUCCESS);
        EXPECT_EQ(viGetAttribute(vi, VI_ATTR_MANF_ID, &id), VI_SUCCESS);
        EXPECT_EQ(id, e.maker) << e.name;
        EXPECT_EQ(viGetAttribute(vi, VI_ATTR_MANF_NAME, makerName), VI_SUCCESS);
        EXPECT_STREQ(makerName, e.makerName) << e.name;
        EXPECT_EQ(viGetAttribute(vi, VI_ATTR_MODEL_NAME, modelName), VI_SUCCESS);
        EXPECT_STREQ(modelName, e.modelName) << e.name;
    }

    simulate("interfaces:\n  - name: VXI0\n    devices:\n"
             "      - {la: 1, slot: 1, mainframe_la: 0, model_code: 0x200, gain: 7}\n");
    visatest::CapturedStderr err;
    ViSession none = VI_NULL;
    EXPECT_LT(viOpenDefaultRM(&none), 0);
    const std::string text = err.text();
    EXPECT_NE(text.find(sim_->path() + ":4: unknown key 'gain'"), std::string::npos) << text;
}

// What is not a simulator file, named by the environment: one line naming it
// and no resource manager (the panel then runs in demo mode). A FIFO with no
// writer once held start-up for ever.
struct NotAFileCase {
    const char *name;
    // Builds the thing to test inside the scratch folder and returns its path.
    std::string (*make)(const std::string &scratch); // returns the path
    const char *what;
};

class NotASimulatorFile : public VisaTest, public ::testing::WithParamInterface<NotAFileCase> {};

TEST_P(NotASimulatorFile, IsNamedOnOneLine)
{
    // A fresh folder per case, removed before the checks.
    const std::string scratch = makeScratchFolder("tmv72-simfile-").string();
    ASSERT_FALSE(scratch.empty());
    const std::string path = GetParam().make(scratch);
    // The simulator is pointed at this path alone, so viOpenDefaultRM must refuse it with one line
    // of explanation.
    tmv72visa_use_simulator_only(path.c_str());
    visatest::CapturedStderr err;
    ViSession rm = 5;
    EXPECT_EQ(viOpenDefaultRM(&rm), VI_ERROR_SYSTEM_ERROR);
    const std::string text = err.text();
    std::filesystem::remove_all(scratch);
    EXPECT_EQ(visatest::lines(text).size(), 1u) << text;
    EXPECT_NE(text.find(path), std::string::npos) << text;
    EXPECT_NE(text.find(GetParam().what), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, NotASimulatorFile,
    ::testing::Values(
        NotAFileCase{"Missing", [](const std::string &d) { return d + "/no_such_mainframe.yaml"; }, "does not exist"},
        NotAFileCase{"Folder", [](const std::string &d) { return d; }, "is a folder"},
#if defined(_WIN32)
        NotAFileCase{"Device", [](const std::string &) { return std::string("NUL"); }, "is a device"},
#else
        NotAFileCase{"Fifo",
                     [](const std::string &d) {
                         const std::string p = d + "/mainframe.yaml";
                         EXPECT_EQ(mkfifo(p.c_str(), 0600), 0);
                         return p;
                     },
                     "is a FIFO"},
        NotAFileCase{"Device", [](const std::string &) { return std::string("/dev/zero"); }, "is a device"},
#endif
        NotAFileCase{"Oversized",
                     [](const std::string &d) {
                         const std::string p = d + "/mainframe.yaml";
                         // 2 << 20 is 2097152 bytes of 'x', above the size limit the message
                         // reports.
                         std::ofstream(p) << "# " << std::string(2 << 20, 'x') << "\n";
                         return p;
                     },
                     "is larger than"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SimulatedClock, ManualClockMovesOnlyWhenAdvanced)
{
    // With the manual clock on, time moves only by tmv72visa_sim_advance.
    tmv72visa_sim_manual_clock(1);
    const double start = visasim::clockNow();
    EXPECT_EQ(visasim::clockNow(), start);
    tmv72visa_sim_advance(0.25);
    EXPECT_DOUBLE_EQ(visasim::clockNow(), start + 0.25);
    // A negative step is ignored; the clock never goes back.
    tmv72visa_sim_advance(-1.0);
    EXPECT_DOUBLE_EQ(visasim::clockNow(), start + 0.25);
    tmv72visa_sim_advance(1000.0);
    // Back on real time the clock goes on from where it stood.
    tmv72visa_sim_manual_clock(0);
    // Switching back to real time keeps the advanced time, so the clock reads at least start +
    // 1000.25.
    EXPECT_GE(visasim::clockNow(), start + 1000.25);
}

} // namespace

namespace {

// viParseRsrcEx on a system of VXI0 with a device at LA 24 in mainframe 0.
struct ParseCase {
    const char *name;
    ViStatus status;
    ViUInt16 type, board;
    // For a name that does not parse, type, board and the strings are not checked, so they are
    // left as 0 and "".
    const char *rsrcClass, *expanded;
};

class ParseRsrc : public VisaTest, public ::testing::WithParamInterface<ParseCase> {};

TEST_P(ParseRsrc, TakesTheFormsThisVisaServes)
{
    const ParseCase &c = GetParam();
    simulate("interfaces:\n  - name: VXI0\n    devices:\n"
             "      - {la: 24, slot: 5, mainframe_la: 0, model_code: 0x200}\n");
    const ViSession rm = openRM();
    ViUInt16 type = 99, board = 99;
    // alias is seeded with "x" to show it is written, as an empty string.
    char rsrcClass[VI_FIND_BUFLEN] = "", expanded[VI_FIND_BUFLEN] = "", alias[VI_FIND_BUFLEN] = "x";
    ASSERT_EQ(viParseRsrcEx(rm, c.name, &type, &board, rsrcClass, expanded, alias), c.status);
    ViUInt16 shortType = 99, shortBoard = 99;
    // viParseRsrc must give the same status, interface type and board as viParseRsrcEx.
    EXPECT_EQ(viParseRsrc(rm, c.name, &shortType, &shortBoard), c.status);
    if (c.status != VI_SUCCESS)
        return;
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(board, c.board);
    EXPECT_STREQ(rsrcClass, c.rsrcClass);
    EXPECT_STREQ(expanded, c.expanded);
    EXPECT_STREQ(alias, "");
    EXPECT_EQ(shortType, c.type);
    EXPECT_EQ(shortBoard, c.board);
}

// Short and lower-case names expand to the full canonical form. Parsing a well-formed name for a
// board or LA the system lacks gives RSRC_NFOUND. A name this VISA cannot take at all (LA 256,
// another class, a board that is not a number, serial, empty, truncated) gives INV_RSRC_NAME.
INSTANTIATE_TEST_SUITE_P(
    Names, ParseRsrc,
    ::testing::Values(
        ParseCase{"VXI0::24::INSTR", VI_SUCCESS, VI_INTF_VXI, 0, "INSTR", "VXI0::24::INSTR"},
        ParseCase{"vxi::24", VI_SUCCESS, VI_INTF_VXI, 0, "INSTR", "VXI0::24::INSTR"},
        ParseCase{"VXI0::MEMACC", VI_SUCCESS, VI_INTF_VXI, 0, "MEMACC", "VXI0::MEMACC"},
        ParseCase{"VXI::0::BACKPLANE", VI_SUCCESS, VI_INTF_VXI, 0, "BACKPLANE",
                  "VXI0::0::BACKPLANE"},
        ParseCase{"VXI0::25::INSTR", VI_ERROR_RSRC_NFOUND, 0, 0, "", ""},
        ParseCase{"VXI1::24::INSTR", VI_ERROR_RSRC_NFOUND, 0, 0, "", ""},
        ParseCase{"GPIB-VXI0::24::INSTR", VI_ERROR_RSRC_NFOUND, 0, 0, "", ""},
        ParseCase{"VXI0::256::INSTR", VI_ERROR_INV_RSRC_NAME, 0, 0, "", ""},
        ParseCase{"VXI0::24::SOCKET", VI_ERROR_INV_RSRC_NAME, 0, 0, "", ""},
        ParseCase{"VXIx::24::INSTR", VI_ERROR_INV_RSRC_NAME, 0, 0, "", ""},
        ParseCase{"ASRL1::INSTR", VI_ERROR_INV_RSRC_NAME, 0, 0, "", ""},
        ParseCase{"", VI_ERROR_INV_RSRC_NAME, 0, 0, "", ""},
        ParseCase{"VXI0::", VI_ERROR_INV_RSRC_NAME, 0, 0, "", ""}));

} // namespace

// A block write puts consecutive words in consecutive registers and stops
// at the first that fails; the time-out is the session's own; nothing else
// can be set.
TEST_F(VisaTest, MoveOutWritesConsecutiveRegistersAndTheTimeoutIsPerSession)
{
    simulate("interfaces:\n  - name: VXI0\n    devices:\n"
             "      - {la: 24, slot: 5, mainframe_la: 0, model_code: 0x200}\n");
    const ViSession rm = openRM();
    ViSession vi = VI_NULL, other = VI_NULL;
    ASSERT_EQ(viOpen(rm, "VXI0::24::INSTR", VI_NO_LOCK, 0, &vi), VI_SUCCESS);
    ASSERT_EQ(viOpen(rm, "VXI0::24::INSTR", VI_NO_LOCK, 0, &other), VI_SUCCESS);

    ViUInt16 words[] = {0xAAAA, 0x1234};
    // Writes 0xAAAA to 0x04 and 0x1234 to the offset register at 0x06.
    EXPECT_EQ(viMoveOut16(vi, VI_A16_SPACE, 0x04, 2, words), VI_SUCCESS);
    ViUInt16 offset = 0;
    EXPECT_EQ(viIn16(vi, VI_A16_SPACE, 0x06, &offset), VI_SUCCESS);
    EXPECT_EQ(offset, 0x1234);
    // The word after the offset register is the device's: it has no model.
    EXPECT_EQ(viMoveOut16(vi, VI_A16_SPACE, 0x06, 2, words), VI_ERROR_BERR);
    EXPECT_EQ(viIn16(vi, VI_A16_SPACE, 0x06, &offset), VI_SUCCESS);
    EXPECT_EQ(offset, 0xAAAA);
    EXPECT_EQ(viMoveOut16(vi, VI_A16_SPACE, 0x06, 1, nullptr), VI_ERROR_INV_PARAMETER);

    ViUInt32 timeout = 0;
    EXPECT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 250), VI_SUCCESS);
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_TMO_VALUE, &timeout), VI_SUCCESS);
    EXPECT_EQ(timeout, 250u);
    EXPECT_EQ(viGetAttribute(other, VI_ATTR_TMO_VALUE, &timeout), VI_SUCCESS);
    // The other session on the same resource keeps its own timeout of 2000.
    EXPECT_EQ(timeout, 2000u);
    // A value above 32 bits is refused.
    EXPECT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 0x100000000ULL), VI_ERROR_NSUP_ATTR_STATE);
    // The slot is read-only, an unknown attribute is unsupported, and a manager has no timeout to
    // set.
    EXPECT_EQ(viSetAttribute(vi, VI_ATTR_SLOT, 3), VI_ERROR_ATTR_READONLY);
    EXPECT_EQ(viSetAttribute(vi, 0x3FFF0999UL, 3), VI_ERROR_NSUP_ATTR);
    EXPECT_EQ(viSetAttribute(rm, VI_ATTR_TMO_VALUE, 3), VI_ERROR_NSUP_ATTR);

    // Disabling or discarding every event succeeds, and an unknown event type is refused.
    EXPECT_EQ(viDisableEvent(vi, VI_ALL_ENABLED_EVENTS, VI_ALL_MECH), VI_SUCCESS);
    EXPECT_EQ(viDiscardEvents(vi, VI_ALL_ENABLED_EVENTS, VI_ALL_MECH), VI_SUCCESS);
    EXPECT_EQ(viDisableEvent(vi, 0x3FFF200BUL, VI_ALL_MECH), VI_ERROR_INV_EVENT);
    EXPECT_EQ(viClose(rm), VI_SUCCESS);
    // Closing the manager ended the session, so its handle is now invalid.
    EXPECT_EQ(viDisableEvent(vi, VI_ALL_ENABLED_EVENTS, VI_ALL_MECH), VI_ERROR_INV_OBJECT);
}

namespace {

// A step of two sessions on one resource (A, B) and one on another (C):
// who calls, what, and what it answers.
enum class LockCall { Lock, Unlock, Read, Write, Close };
// One step: who calls (A, B or C), which call, and the status it must answer.
struct LockStep {
    char who;
    LockCall call;
    ViStatus expected;
};
struct LockCase {
    const char *name;
    std::vector<LockStep> steps;
};

// Lets gtest show a case by its name.
std::ostream &operator<<(std::ostream &os, const LockCase &c)
{
    return os << c.name;
}

class Locks : public Sessions, public ::testing::WithParamInterface<LockCase> {};

TEST_P(Locks, ExcludeTheOtherSessionsOfTheResourceOnly)
{
    const ViSession rm = openRM();
    std::map<char, ViSession> vi;
    // A and B share LA 24. C is on LA 40, so locks on either resource do not touch the other.
    ASSERT_EQ(viOpen(rm, "VXI0::24::INSTR", VI_NO_LOCK, 0, &vi['A']), VI_SUCCESS);
    ASSERT_EQ(viOpen(rm, "VXI0::24::INSTR", VI_NO_LOCK, 0, &vi['B']), VI_SUCCESS);
    ASSERT_EQ(viOpen(rm, "VXI0::40::INSTR", VI_NO_LOCK, 0, &vi['C']), VI_SUCCESS);
    for (std::size_t i = 0; i < GetParam().steps.size(); ++i) {
        const LockStep &s = GetParam().steps[i];
        const ViSession v = vi.at(s.who);
        ViUInt16 word = 0;
        // Seeded with "x": an exclusive lock must write an empty key.
        char key[256] = "x";
        ViStatus st = VI_SUCCESS;
        switch (s.call) {
        case LockCall::Lock:
            // A 20 ms timeout, so B's lock attempt while A holds the lock answers TMO.
            st = viLock(v, VI_EXCLUSIVE_LOCK, 20, nullptr, key);
            EXPECT_STREQ(key, "") << "step " << i;
            break;
        case LockCall::Unlock: st = viUnlock(v); break;
        case LockCall::Read: st = viIn16(v, VI_A16_SPACE, 0, &word); break;
        case LockCall::Write: st = viOut16(v, VI_A16_SPACE, 6, 0); break;
        case LockCall::Close: st = viClose(v); break;
        }
        EXPECT_EQ(st, s.expected) << "step " << i << " by " << s.who;
    }
}

using L = LockCall;
// Each lock nests with a count: only the last unlock frees the resource, and unlocking past that
// answers SESN_NLOCKED. Closing the holder frees the resource however deep its nesting.
INSTANTIATE_TEST_SUITE_P(
    Sim, Locks,
    ::testing::Values(
        LockCase{"HolderWorksOthersAreRefused",
                 {{'A', L::Lock, VI_SUCCESS},
                  {'A', L::Read, VI_SUCCESS},
                  {'A', L::Write, VI_SUCCESS},
                  {'B', L::Read, VI_ERROR_RSRC_LOCKED},
                  {'B', L::Write, VI_ERROR_RSRC_LOCKED},
                  {'C', L::Read, VI_SUCCESS},
                  {'C', L::Lock, VI_SUCCESS},
                  {'B', L::Lock, VI_ERROR_TMO}}},
        LockCase{"NestedLockIsGivenUpByTheLastUnlock",
                 {{'A', L::Lock, VI_SUCCESS},
                  {'A', L::Lock, VI_SUCCESS_NESTED_EXCLUSIVE},
                  {'A', L::Unlock, VI_SUCCESS},
                  {'B', L::Read, VI_ERROR_RSRC_LOCKED},
                  {'A', L::Unlock, VI_SUCCESS},
                  {'B', L::Read, VI_SUCCESS},
                  {'A', L::Unlock, VI_ERROR_SESN_NLOCKED},
                  {'B', L::Lock, VI_SUCCESS}}},
        LockCase{"OnlyTheHolderUnlocks",
                 {{'B', L::Unlock, VI_ERROR_SESN_NLOCKED},
                  {'A', L::Lock, VI_SUCCESS},
                  {'B', L::Unlock, VI_ERROR_SESN_NLOCKED},
                  {'A', L::Read, VI_SUCCESS}}},
        LockCase{"ClosingTheHolderFreesTheResource",
                 {{'A', L::Lock, VI_SUCCESS},
                  {'A', L::Lock, VI_SUCCESS_NESTED_EXCLUSIVE},
                  {'A', L::Close, VI_SUCCESS},
                  {'B', L::Read, VI_SUCCESS},
                  {'B', L::Lock, VI_SUCCESS}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Sessions, OnlyAnExclusiveLockOfAnInstrumentIsGranted)
{
    const ViSession rm = openRM();
    ViSession vi = VI_NULL;
    ASSERT_EQ(viOpen(rm, "VXI0::24::INSTR", VI_NO_LOCK, 0, &vi), VI_SUCCESS);
    char key[256];
    // A shared lock is refused, a manager cannot be locked, and an unknown handle is invalid for
    // both viLock and viUnlock.
    EXPECT_EQ(viLock(vi, VI_SHARED_LOCK, 0, nullptr, key), VI_ERROR_INV_LOCK_TYPE);
    EXPECT_EQ(viLock(rm, VI_EXCLUSIVE_LOCK, 0, nullptr, key), VI_ERROR_NSUP_OPER);
    EXPECT_EQ(viLock(987654, VI_EXCLUSIVE_LOCK, 0, nullptr, key), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viUnlock(987654), VI_ERROR_INV_OBJECT);
    // A shared lock refused took nothing.
    EXPECT_EQ(viUnlock(vi), VI_ERROR_SESN_NLOCKED);
}

} // namespace
