// The dispatcher's choice of back end: a vendor's library, the simulated
// system, or none; and the I/O trace.
#include "tests/support/build_file.h"
#include "tests/visa/support.h"
#include "visa/visa_choice.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstring>
#include <filesystem>

using visatest::CapturedStderr;
using visatest::TempFile;
using visatest::VisaTest;

namespace {

// Tests the dispatcher's exported VISA functions under environment settings, TMV72_VISA_LIBRARY
// for a vendor's library, TMV72_VISA_SIM for a simulator file and TMV72_VISA_TRACE for a trace.
// They check which back end answers, what goes to standard error, and what tmv72visa_choice
// reports. The back end is chosen at the first viOpenDefaultRM and kept until tmv72visa_reset,
// which closes the managers it opened. fakeLog reads the fake vendor library's own record of calls
// to confirm they reached it. This simulator file has one device, at logical address 24 with model
// code 0x108, which the tests open as "VXI0::24::INSTR".
const char kOneModule[] = R"(
interfaces:
  - name: VXI0
    devices:
      - {la: 24, slot: 5, mainframe_la: 0, model_code: 0x108}
)";

// The stand-in libraries and our own, as the program names them.
const std::string kFakeVisa = buildFile(FAKE_VISA_PATH);
// A loadable library without the VISA functions; the table expects it to be rejected for lacking
// viFindRsrc.
const std::string kNotVisa = buildFile(NOT_VISA_PATH);
// Naming the dispatcher itself as the vendor must be refused.
const std::string kOwnVisa = buildFile(TMV72VISA_PATH);

#if defined(_WIN32)
const std::string kMissingLibrary = "Z:\\nonexistent\\visa64.dll";
// A bare name with no folder, so only the system's library search can find it.
const std::string kUnknownName = "tmv72-no-such-visa.dll";
const std::string kFolder = "C:\\windows";
#else
const std::string kMissingLibrary = "/nonexistent/libvisa.so";
const std::string kUnknownName = "libtmv72-no-such-visa.so.0";
const std::string kFolder = "/tmp";
#endif

// The fake vendor library's own record of the calls it got.
std::string fakeLog()
{
    using Log = const char *(*)();
#if defined(_WIN32)
    // Already loaded by the dispatcher, or not at all.
    const HMODULE lib =
        GetModuleHandleW(std::filesystem::path(kFakeVisa).filename().wstring().c_str());
    // GetModuleHandleW does not load the library, so the log is read only when the dispatcher
    // loaded it.
    if (!lib)
        return "(not loaded)";
    auto log = reinterpret_cast<Log>(reinterpret_cast<void (*)()>(GetProcAddress(lib, "fakevisa_log")));
    return log ? log() : "(no log)";
#else
    // RTLD_NOLOAD returns a handle only if the library is already loaded. That handle still counts
    // as a reference, so it is closed again after use.
    void *lib = dlopen(FAKE_VISA_PATH, RTLD_NOW | RTLD_NOLOAD | RTLD_LOCAL);
    if (!lib)
        return "(not loaded)";
    auto log = reinterpret_cast<Log>(dlsym(lib, "fakevisa_log"));
    // The text is copied into a std::string before dlclose drops the reference.
    std::string text = log ? log() : "(no log)";
    dlclose(lib);
    return text;
#endif
}

class VendorLibrary : public VisaTest {};

TEST_F(VendorLibrary, CallsGoToTheNamedLibrary)
{
    setVariable("TMV72_VISA_LIBRARY", kFakeVisa);
    // A simulator file in the environment does not take the vendor's place.
    TempFile sim(kOneModule);
    setVariable("TMV72_VISA_SIM", sim.path());

    ViSession rm = VI_NULL;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    // 0x7001 is the fake's manager handle, which it logs in decimal as 28673 in the viFindRsrc
    // entry below.
    EXPECT_EQ(rm, 0x7001u);
    ViFindList list = VI_NULL;
    ViUInt32 count = 0;
    char desc[VI_FIND_BUFLEN] = {};
    ASSERT_EQ(viFindRsrc(rm, "?*VXI[0-9]*::?*INSTR", &list, &count, desc), VI_SUCCESS);
    EXPECT_EQ(count, 2u);
    EXPECT_STREQ(desc, "VXI7::3::INSTR");
    ViSession vi = VI_NULL;
    ASSERT_EQ(viOpen(rm, desc, VI_NO_LOCK, 0, &vi), VI_SUCCESS);
    ViUInt16 word = 0;
    EXPECT_EQ(viIn16(vi, VI_A24_SPACE, 0x10, &word), VI_SUCCESS);
    EXPECT_EQ(word, 0xBEEF);
    EXPECT_EQ(viOut16(vi, VI_A16_SPACE, 0x0A, 0x55), VI_SUCCESS);
    ViUInt16 words[2] = {};
    EXPECT_EQ(viMoveIn16(vi, VI_A16_SPACE, 0x08, 2, words), VI_SUCCESS);
    EXPECT_EQ(words[1], 0x101);
    char text[256] = {};
    EXPECT_EQ(viStatusDesc(vi, VI_ERROR_TMO, text), VI_SUCCESS);
    EXPECT_STREQ(text, "fake");
    EXPECT_EQ(viClose(vi), VI_SUCCESS);

    const std::string log = fakeLog();
    // The fake logs address spaces by their VISA numbers, A24 as 2 and A16 as 1, and offsets in
    // hex.
    EXPECT_NE(log.find("viOpenDefaultRM;viFindRsrc(28673,?*VXI[0-9]*::?*INSTR);"
                       "viOpen(VXI7::3::INSTR,0,0);viIn16(2,0x10);viOut16(1,0xa,0x55);"
                       "viMoveIn16(1,0x8,2);viClose(0x7100);"),
              std::string::npos)
        << log;
#if !defined(__SANITIZE_ADDRESS__)
    // The library's call of its own viStatusDesc stayed inside it.
    EXPECT_NE(log.find("own-call;"), std::string::npos) << log;
#endif

    // Closing everything closes the resource managers opened through it.
    tmv72visa_reset();
    // The reset's own viClose of the manager appears only after tmv72visa_reset.
    EXPECT_NE(fakeLog().find("viClose(0x7001);"), std::string::npos) << fakeLog();
}

struct BadLibraryCase {
    const char *name;
    std::string path;
    std::string what;
};

class BadVendorLibrary : public VisaTest, public ::testing::WithParamInterface<BadLibraryCase> {};

TEST_P(BadVendorLibrary, OneLineNamingItAndNoResourceManager)
{
    const BadLibraryCase &c = GetParam();
    TempFile text("not a library at all\n", ".so");
    // An empty path in the table stands for this text file named as a .so, for the NotALibrary
    // case.
    const std::string path = c.path.empty() ? text.path() : c.path;
    setVariable("TMV72_VISA_LIBRARY", path);
    TempFile sim(kOneModule);
    setVariable("TMV72_VISA_SIM", sim.path());

    CapturedStderr err;
    // Starting from a non-null value shows that failure writes VI_NULL.
    ViSession rm = 5;
    const ViStatus st = viOpenDefaultRM(&rm);
    const std::string out = err.text();
    EXPECT_EQ(st, VI_ERROR_LIBRARY_NFOUND);
    EXPECT_EQ(rm, VI_NULL);
    // A bad vendor library is reported on exactly one line, even though a simulator file is also
    // set.
    ASSERT_EQ(visatest::lines(out).size(), 1u) << out;
    EXPECT_NE(out.find(path), std::string::npos) << out;
    EXPECT_NE(out.find(c.what), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadVendorLibrary,
    ::testing::Values(
        BadLibraryCase{"Missing", kMissingLibrary, "No such file"},
        BadLibraryCase{"Relative", "./libvisa.so", "absolute path"},
        BadLibraryCase{"UnknownSoname", kUnknownName, "not found by the system's library search"},
        BadLibraryCase{"Folder", kFolder, "not a file"},
        BadLibraryCase{"NotALibrary", "", "not a loadable library"},
        BadLibraryCase{"LacksFunctions", kNotVisa, "not a VISA library (it has no function viFindRsrc)"},
        // Our own library would only call itself.
        BadLibraryCase{"Itself", kOwnVisa, "this dispatcher"}),
    [](const ::testing::TestParamInfo<BadLibraryCase> &info) { return info.param.name; });

TEST_F(VisaTest, WithoutVisaEveryCallFails)
{
    if (visatest::vendorInstalled())
        GTEST_SKIP() << "a vendor's VISA is installed on this machine";
    CapturedStderr err;
    ViSession rm = 5;
    EXPECT_EQ(viOpenDefaultRM(&rm), VI_ERROR_LIBRARY_NFOUND);
    EXPECT_EQ(rm, VI_NULL);
    ViFindList list = VI_NULL;
    ViUInt32 count = 0;
    char desc[VI_FIND_BUFLEN];
    // Handle 1 was never opened, so the calls fail on the object rather than for a missing
    // library.
    EXPECT_EQ(viFindRsrc(1, "?*", &list, &count, desc), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viClose(1), VI_ERROR_INV_OBJECT);
    // Not having VISA is no fault to report.
    EXPECT_EQ(err.text(), "");
}

TEST_F(VisaTest, SimulatorOnlyOverridesTheEnvironment)
{
    setVariable("TMV72_VISA_LIBRARY", kFakeVisa);
    // With a null file, forcing the simulator ignores the vendor variable, and there is nothing to
    // open.
    tmv72visa_use_simulator_only(nullptr);
    ViSession rm = 5;
    EXPECT_EQ(viOpenDefaultRM(&rm), VI_ERROR_LIBRARY_NFOUND);

    simulate(kOneModule);
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    ViSession vi = VI_NULL;
    EXPECT_EQ(viOpen(rm, "VXI0::24::INSTR", VI_NO_LOCK, 0, &vi), VI_SUCCESS);

    // Back to the environment: the vendor's library.
    tmv72visa_reset();
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    EXPECT_EQ(rm, 0x7001u);
}

TEST_F(VisaTest, BackEndStaysUntilReset)
{
    TempFile first(kOneModule);
    setVariable("TMV72_VISA_SIM", first.path());
    const ViSession rm1 = openRM();
    // A later resource manager is one of the same system, whatever the
    // environment says by then.
    setVariable("TMV72_VISA_SIM", "/nonexistent.yaml");
    const ViSession rm2 = openRM();
    ViSession vi = VI_NULL;
    EXPECT_EQ(viOpen(rm2, "VXI0::24::INSTR", VI_NO_LOCK, 0, &vi), VI_SUCCESS);

    CapturedStderr err;
    tmv72visa_reset();
    EXPECT_EQ(viClose(rm1), VI_ERROR_INV_OBJECT);
    ViSession rm = VI_NULL;
    // Only after the reset is the missing file read; the error's message names its path.
    EXPECT_EQ(viOpenDefaultRM(&rm), VI_ERROR_SYSTEM_ERROR);
    EXPECT_NE(err.text().find("/nonexistent.yaml"), std::string::npos);
}

TEST_F(VisaTest, StatusTextWithoutVisa)
{
    tmv72visa_use_simulator_only(nullptr);
    char desc[256];
    EXPECT_EQ(viStatusDesc(0, VI_ERROR_RSRC_NFOUND, desc), VI_SUCCESS);
    EXPECT_NE(std::strstr(desc, "VI_ERROR_RSRC_NFOUND"), nullptr) << desc;
    EXPECT_EQ(viStatusDesc(0, -12345, desc), VI_WARN_UNKNOWN_STATUS);
    // -12345 as an unsigned 32-bit status is 0xFFFFCFC7, since 0x10000 - 0x3039 = 0xCFC7.
    EXPECT_NE(std::strstr(desc, "0xFFFFCFC7"), nullptr) << desc;
}

// The trace: every call on a line of its own, texts escaped.
TEST_F(VisaTest, TraceKeepsEachCallOnOneLine)
{
    TempFile trace("", ".log");
    setVariable("TMV72_VISA_TRACE", trace.path());
    simulate(kOneModule);
    const ViSession rm = openRM();
    ViFindList list = VI_NULL;
    ViUInt32 count = 0;
    char desc[VI_FIND_BUFLEN];
    // The text holds a quote, a backslash, a newline, a tab and a control byte, each of which the
    // trace must escape.
    EXPECT_EQ(viFindRsrc(rm, "a\"b\\c\nd\te\x01", &list, &count, desc), VI_ERROR_RSRC_NFOUND);
    ViSession vi = VI_NULL;
    EXPECT_EQ(viOpen(rm, nullptr, VI_NO_LOCK, 0, &vi), VI_ERROR_INV_RSRC_NAME);
    ViUInt16 word = 0;
    // A manager session has no register space, so viIn16 on it is an unsupported operation.
    EXPECT_EQ(viIn16(rm, VI_A16_SPACE, 2, &word), VI_ERROR_NSUP_OPER);

    const std::string r = std::to_string(rm);
    const std::vector<std::string> expected = {
        "viOpenDefaultRM() -> 0 rm=" + r,
        "viFindRsrc(" + r + ", \"a\\\"b\\\\c\\nd\\te\\x01\") -> VI_ERROR_RSRC_NFOUND (0xBFFF0011)",
        "viOpen(" + r + ", NULL, 0, 0) -> VI_ERROR_INV_RSRC_NAME (0xBFFF0012)",
        "viIn16(" + r + ", VI_A16_SPACE, 0x0002) -> VI_ERROR_NSUP_OPER (0xBFFF0067)",
    };
    EXPECT_EQ(visatest::lines(trace.read()), expected) << trace.read();
}

} // namespace

// The choice the program can show: what was used, or why nothing was, in the
// words already written to standard error.
struct ChoiceCase {
    const char *name;
    const char *library; // TMV72_VISA_LIBRARY; "" for none, "fake" for the fake vendor
    const char *simText; // TMV72_VISA_SIM's file content; nullptr for no file
    int source;
    const char *detailHas; // "<sim>" for the simulator file's path, "<fake>" for the fake
                           // vendor's; "" for an empty detail
};

class VisaChoice : public VisaTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(VisaChoice, TellsWhatWasUsedOrWhyNot)
{
    const ChoiceCase &c = GetParam();
    if (!*c.library && visatest::vendorInstalled())
        GTEST_SKIP() << "a vendor's VISA is installed on this machine";
    // The "stale" text checks that the call is answered before any choice; whether detail is
    // overwritten then is not checked.
    char detail[256] = "stale";
    EXPECT_EQ(tmv72visa_choice(detail, sizeof detail), TMV72VISA_NOT_CHOSEN);
    std::unique_ptr<TempFile> sim;
    if (c.simText) {
        sim = std::make_unique<TempFile>(c.simText);
        setVariable("TMV72_VISA_SIM", sim->path());
    }
    const std::string library = std::strcmp(c.library, "fake") == 0 ? kFakeVisa : c.library;
    if (!library.empty())
        setVariable("TMV72_VISA_LIBRARY", library);

    CapturedStderr err;
    ViSession rm = VI_NULL;
    // The status is ignored; only the recorded choice and the printed text are compared.
    viOpenDefaultRM(&rm);
    const std::string printed = err.text();

    EXPECT_EQ(tmv72visa_choice(detail, sizeof detail), c.source);
    std::string want = c.detailHas;
    if (want == "<sim>")
        want = sim->path();
    else if (want == "<fake>")
        want = kFakeVisa;
    if (want.empty()) {
        EXPECT_STREQ(detail, "");
    } else {
        EXPECT_NE(std::string(detail).find(want), std::string::npos) << detail;
    }
    // What is reported to standard error is reported to the program too.
    if (c.source == TMV72VISA_NONE && !printed.empty()) {
        EXPECT_NE(printed.find(detail), std::string::npos) << printed << "\n" << detail;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, VisaChoice,
    ::testing::Values(
        ChoiceCase{"Vendor", "fake", kOneModule, TMV72VISA_VENDOR, "<fake>"},
        ChoiceCase{"BadVendor", "./libvisa.so", kOneModule, TMV72VISA_NONE, "absolute path"},
        ChoiceCase{"Simulator", "", kOneModule, TMV72VISA_SIMULATOR, "<sim>"},
        ChoiceCase{"BrokenFile", "", "interfaces:\n  - name: VXI0\n    devises: []\n",
                   TMV72VISA_NONE, ":3: unknown key 'devises'"},
        ChoiceCase{"ResourceManagerFails", "",
                   "interfaces:\n  - {name: VXI0, devices: []}\nfaults:\n  open_default_rm: 0xBFFF0000\n",
                   TMV72VISA_NONE, "viOpenDefaultRM"},
        ChoiceCase{"Nothing", "", nullptr, TMV72VISA_NONE, ""}),
    [](const ::testing::TestParamInfo<ChoiceCase> &info) { return info.param.name; });

TEST_F(VisaTest, ChoiceDetailIsCutWhole)
{
    TempFile sim(kOneModule);
    setVariable("TMV72_VISA_SIM", sim.path());
    openRM();
    char small[8];
    EXPECT_EQ(tmv72visa_choice(small, sizeof small), TMV72VISA_SIMULATOR);
    // An 8-byte buffer holds the path's first 7 characters plus the terminating NUL.
    EXPECT_EQ(std::string(small), sim.path().substr(0, 7));
    // With no buffer the source is still returned.
    EXPECT_EQ(tmv72visa_choice(nullptr, 0), TMV72VISA_SIMULATOR);
}
