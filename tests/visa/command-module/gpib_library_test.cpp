// The transports through a GPIB board's library loaded at run time: linux-gpib
// (gpib://) and a vendor's VISA (visa://GPIB...), each against its stand-in
// library (libgpib_standin.cpp, visa_standin.cpp) over the simulated command
// module on the bundled mainframe, alone and under the command-module back
// end.
#include "visa/command-module/command_module.h"
#include "visa/command-module/controller_url.h"
#include "visa/command-module/linux_gpib.h"
#include "visa/command-module/visa_gpib.h"
#include "visa/vendor_search.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace cmdmod;
using namespace std::string_literals;

namespace {

// One row for each library-backed transport; every TEST_P in the GpibLibrary suite runs once per
// row.
struct Bus {
    const char *name;
    const char *variable; // names the library to load
    const char *standin;  // the stand-in's file
    const char *otherStandin;
    const char *firstFunction; // what the other stand-in lacks
    const char *url;           // the system instrument
    std::vector<const char *> absent; // addresses nobody is at, boards that are not there
    // linux-gpib is given timeout codes, 10 for 300 ms and 11 for 1 s as the LinuxGpibTimeout
    // cases show, while the VISA is given milliseconds.
    long timeout300, timeout1000;     // what the library is told for 300 ms and 1 s
};

const Bus kBuses[] = {
    {"LinuxGpib", "TMV72_LIBGPIB", LIBGPIB_STANDIN, VISA_STANDIN, "ibdev", "gpib://0/9/0",
     {"gpib://0/9/1", "gpib://0/8", "gpib://0/8/0", "gpib://1/9/0"}, 10, 11},
    {"VendorVisa", "TMV72_VISA_LIBRARY", VISA_STANDIN, LIBGPIB_STANDIN, "viOpenDefaultRM",
     "visa://GPIB0::9::0::INSTR",
     {"visa://GPIB0::9::1::INSTR", "visa://GPIB0::9::INSTR", "visa://GPIB0::8::0::INSTR",
      "visa://GPIB1::9::0::INSTR"},
     300, 1000},
};

class GpibLibrary : public ::testing::TestWithParam<Bus> {
protected:
    void SetUp() override
    {
        ::setenv("TMV72_STANDIN_MAINFRAME", MAINFRAME_FILE, 1);
        ::setenv(GetParam().variable, GetParam().standin, 1);
    }
    // Only the row's variable and the term-char switch are removed; the mainframe variable stays
    // set for later tests.
    void TearDown() override
    {
        ::unsetenv(GetParam().variable);
        ::unsetenv("TMV72_STANDIN_VISA_TERMCHAR");
    }

    static std::unique_ptr<Transport> transport(const std::string &text)
    {
        ControllerUrl url;
        std::string error;
        EXPECT_TRUE(parseControllerUrl(text, url, error)) << error;
        auto made = makeTransport(url, error);
        EXPECT_TRUE(made) << error;
        return made;
    }

    static std::string lastError(const Transport &t)
    {
        // Each transport type has its own lastError(); the reference cast throws std::bad_cast for
        // any other type.
        if (auto *gpib = dynamic_cast<const LinuxGpibTransport *>(&t))
            return gpib->lastError();
        return dynamic_cast<const VisaGpibTransport &>(t).lastError();
    }

    // The last timeout the stand-in's bus was given.
    long standinTimeout() const
    {
        void *handle = ::dlopen(GetParam().standin, RTLD_NOW | RTLD_NOLOAD);
        EXPECT_TRUE(handle) << "the stand-in is not loaded";
        if (!handle)
            return -2;
        auto probe = reinterpret_cast<long (*)()>(::dlsym(handle, "tmv72_standin_timeout"));
        const long value = probe ? probe() : -2;
        ::dlclose(handle);
        return value;
    }

    // The default limit of 1 << 20, or 1048576 bytes, is above any answer these tests expect.
    std::string ask(Transport &t, const std::string &message, std::size_t limit = 1 << 20)
    {
        std::string answer;
        EXPECT_EQ(t.write(message), VI_SUCCESS) << lastError(t);
        EXPECT_EQ(t.read(answer, limit), VI_SUCCESS) << message << ": " << lastError(t);
        return answer;
    }
};

TEST_P(GpibLibrary, MessagesAndAnswersCrossWholeUpToEnd)
{
    auto t = transport(GetParam().url);
    std::string error;
    ASSERT_EQ(t->connect(error), VI_SUCCESS) << error;
    EXPECT_EQ(t->describe(), GetParam().url);
    struct Case {
        std::string message, answer;
    } const cases[] = {
        {"VXI:CONF:DLAD?", "+0,+24,+32"},
        // A block with LF bytes of its own: only END ends the answer.
        {"DIAG:DOWN:SADD #H1FC608,#14\x00\x0a\x0a\x00;:DIAG:UPL:SADD? #H1FC608,4"s,
         "#14\x00\x0a\x0a\x00"s},
        {"VXI:READ? 24,2;:SYST:ERR?", "+264;+0,\"No error\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ask(*t, c.message), c.answer);

    // An answer longer than one read of the library: 300 listings.
    const std::string one = ask(*t, "VXI:CONF:DLIS?");
    std::string message = "VXI:CONF:DLIS?", expected = one;
    for (int i = 1; i < 300; ++i) {
        message += ";DLIS?";
        expected += ";" + one;
    }
    ASSERT_GT(expected.size(), 40000u);
    EXPECT_EQ(ask(*t, message), expected);

    // Over the limit: read to its end and refused, nothing left to spoil
    // the next answer.
    std::string answer;
    ASSERT_EQ(t->write(message), VI_SUCCESS);
    // The same 40000-byte answer against a limit of 1000 must be refused, and the DLAD? query that
    // follows proves that none of it was left behind.
    EXPECT_EQ(t->read(answer, 1000), VI_ERROR_IO);
    EXPECT_NE(lastError(*t).find("over the limit of 1000"), std::string::npos) << lastError(*t);
    EXPECT_EQ(ask(*t, "VXI:CONF:DLAD?"), "+0,+24,+32");
}

TEST_P(GpibLibrary, TheModulesRegisterIsReadThroughTheBackEnd)
{
    std::vector<std::unique_ptr<Transport>> controllers;
    controllers.push_back(transport(GetParam().url));
    // The back end takes ownership of the single controller.
    CommandModuleBackend backend(std::move(controllers));
    ViSession rm = VI_NULL, vi = VI_NULL;
    ASSERT_EQ(backend.openDefaultRM(&rm), VI_SUCCESS);
    const auto states = backend.controllerStates();
    ASSERT_EQ(states.size(), 1u);
    // The reason is printed on failure to show why the controller was not reached.
    ASSERT_EQ(states[0].reach, CommandModuleBackend::Reach::Reached) << states[0].reason;
    ASSERT_EQ(backend.open(rm, "GPIB-VXI0::24::INSTR", VI_NO_LOCK, 0, &vi), VI_SUCCESS);
    ViUInt16 model = 0;
    // A 16-bit read at A16 offset 2 of logical address 24 gives 0x108, which is 264, the same
    // value VXI:READ? 24,2 answers as "+264".
    ASSERT_EQ(backend.in16(vi, VI_A16_SPACE, 2, &model), VI_SUCCESS);
    EXPECT_EQ(model, 0x108);
    backend.closeAll();
}

TEST_P(GpibLibrary, NoAnswerIsATimeoutOfTheSessionsLength)
{
    auto t = transport(GetParam().url);
    t->setTimeout(300);
    std::string error;
    ASSERT_EQ(t->connect(error), VI_SUCCESS) << error;
    // Connecting passes the session's 300 ms to the library: code 10 for linux-gpib, 300 for the
    // VISA.
    EXPECT_EQ(standinTimeout(), GetParam().timeout300);
    ASSERT_EQ(t->write("VXI:WRITE 24,8,1"), VI_SUCCESS); // asks nothing
    std::string answer;
    EXPECT_EQ(t->read(answer, 100), VI_ERROR_TMO);
    EXPECT_NE(lastError(*t).find("no answer within 300 ms"), std::string::npos) << lastError(*t);

    // A timeout set on a connected session reaches the library.
    t->setTimeout(1000);
    EXPECT_EQ(standinTimeout(), GetParam().timeout1000);
    // The earlier "VXI:WRITE 24,8,1" stored 1, so reading the same place back gives "+1".
    EXPECT_EQ(ask(*t, "VXI:READ? 24,8"), "+1");
}

TEST_P(GpibLibrary, NobodyAtTheAddressIsNotFound)
{
    for (const char *url : GetParam().absent) {
        auto t = transport(url);
        std::string error;
        EXPECT_EQ(t->connect(error), VI_ERROR_RSRC_NFOUND) << url << ": " << error;
        // rfind(prefix, 0) == 0 checks that the reason begins with the transport's own name and ":
        // ".
        EXPECT_EQ(error.rfind(t->describe() + ": ", 0), 0u) << error;
        std::string answer;
        // After a failed connect, every write and read reports the connection as lost.
        EXPECT_EQ(t->write("*IDN?"), VI_ERROR_CONN_LOST) << url;
        EXPECT_EQ(t->read(answer, 100), VI_ERROR_CONN_LOST) << url;
    }
}

TEST_P(GpibLibrary, ALibraryThatIsNotThereOrNotTheRightOneIsNamed)
{
    const Bus &bus = GetParam();
    // timeout300 of 10 marks the linux-gpib row, so each row's missing path gets its own library's
    // file name.
    const std::string missing = "/nonexistent/folder/"s + (bus.timeout300 == 10 ? "libgpib.so.0" : "libvisa.so");
    struct Case {
        std::string library;
        std::vector<std::string> named; // in the reason
    } const cases[] = {
        {missing, {bus.variable + "="s + missing, "No such file"}},
        {bus.otherStandin, {bus.otherStandin, "has no function "s + bus.firstFunction}},
        {"relative/libgpib.so.0", {"relative/libgpib.so.0", "absolute path"}},
        {"/dev", {"/dev: not a file"}},
    };
    for (const auto &c : cases) {
        ::setenv(bus.variable, c.library.c_str(), 1);
        auto t = transport(bus.url);
        std::string error;
        EXPECT_EQ(t->connect(error), VI_ERROR_RSRC_NFOUND) << c.library;
        EXPECT_EQ(error.rfind(t->describe() + ": ", 0), 0u) << error;
        for (const std::string &text : c.named)
            EXPECT_NE(error.find(text), std::string::npos) << error;
    }
}

// Nothing named: linux-gpib's soname through the loader's search, a vendor's
// VISA where vendors install it. This machine has neither (linux-gpib is not
// in Debian); where it has one, there is nothing to see.
TEST(GpibLibraryNotInstalled, TheReasonSaysWhatWasLookedForAndWhere)
{
    ::unsetenv(LinuxGpibTransport::kLibraryVariable);
    ::unsetenv(VisaGpibTransport::kLibraryVariable);
    // If the system can load linux-gpib, connect would find it, and this reason could not be
    // checked.
    if (void *installed = ::dlopen("libgpib.so.0", RTLD_LAZY | RTLD_LOCAL)) {
        ::dlclose(installed);
        GTEST_SKIP() << "linux-gpib is installed here";
    }
    LinuxGpibTransport gpib(0, 9, 0);
    std::string error;
    EXPECT_EQ(gpib.connect(error), VI_ERROR_RSRC_NFOUND);
    for (const char *text : {"gpib://0/9/0: ", "libgpib.so.0: not found by the system's library search",
                             "LD_LIBRARY_PATH", "/etc/ld.so.cache"})
        EXPECT_NE(error.find(text), std::string::npos) << error;

    const visasim::VendorSearch search = visasim::installedVendorSearch();
    // Any vendor path that exists, or a soname that the loader finds, would let connect succeed,
    // so the test is skipped.
    for (const std::string &path : search.knownPaths) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0)
            GTEST_SKIP() << "a vendor's VISA is installed here: " << path;
    }
    if (void *installed = ::dlopen(search.soname.c_str(), RTLD_LAZY | RTLD_LOCAL)) {
        ::dlclose(installed);
        GTEST_SKIP() << "a vendor's VISA is installed here";
    }
    VisaGpibTransport visa("GPIB0::9::0::INSTR");
    EXPECT_EQ(visa.connect(error), VI_ERROR_RSRC_NFOUND);
    // The reason must name both the first and the last known vendor path, the soname search, and
    // the variable that overrides it.
    for (const std::string &text : {"visa://GPIB0::9::0::INSTR: no vendor's VISA library"s,
                                    search.knownPaths.front(), search.knownPaths.back(),
                                    "libvisa.so through the system's library search"s,
                                    "TMV72_VISA_LIBRARY"s})
        EXPECT_NE(error.find(text), std::string::npos) << error;
}

TEST(VendorVisaGpib, AVisaSetToEndReadsAtLfStillReadsToEnd)
{
    ::setenv("TMV72_STANDIN_MAINFRAME", MAINFRAME_FILE, 1);
    ::setenv(VisaGpibTransport::kLibraryVariable, VISA_STANDIN, 1);
    ::setenv("TMV72_STANDIN_VISA_TERMCHAR", "1", 1);
    VisaGpibTransport t("GPIB0::9::0::INSTR");
    std::string error, answer;
    ASSERT_EQ(t.connect(error), VI_SUCCESS) << error;
    ASSERT_EQ(t.write("DIAG:DOWN:SADD #H1FC608,#14\x0a\x0a\x00\x0a;:DIAG:UPL:SADD? #H1FC608,4"s),
              VI_SUCCESS);
    ASSERT_EQ(t.read(answer, 100), VI_SUCCESS) << t.lastError();
    EXPECT_EQ(answer, "#14\x0a\x0a\x00\x0a"s);
    ::unsetenv("TMV72_STANDIN_VISA_TERMCHAR");
    ::unsetenv(VisaGpibTransport::kLibraryVariable);
}

TEST(LinuxGpibTimeout, TheSmallestCodeThatWaitsLongEnough)
{
    // The codes index the linux-gpib timeout periods (code 5 is 1 ms, 10 is 300 ms, 11 is 1 s, 13
    // is 10 s, 17 is 1000 s): 301 ms needs 11, 0 ms takes 1 because 0 means no limit, anything
    // over 1000 s is capped at 17, and VI_TMO_INFINITE maps to 0.
    const std::pair<unsigned long, int> cases[] = {
        {0, 1},       {1, 5},       {2, 6},        {3, 6},       {299, 10},
        {300, 10},    {301, 11},    {1000, 11},    {1001, 12},   {2000, 12},
        {10000, 13},  {1000000, 17}, {5000000, 17}, {VI_TMO_INFINITE, 0},
    };
    for (const auto &[ms, code] : cases)
        EXPECT_EQ(linuxGpibTimeoutCode(ms), code) << ms << " ms";
}

// The test instances are named LinuxGpib and VendorVisa after the rows.
INSTANTIATE_TEST_SUITE_P(Transports, GpibLibrary, ::testing::ValuesIn(kBuses),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
