// The command modules' controllers as the dispatcher is told of them: which
// VISA serves when they are named, what becomes of a controller that cannot
// be reached or read, and the simulated mainframe beside them. No
// controller here answers (the gateway's own tests are in
// tests/visa/command-module and the end-to-end ones in tests/tmv72ctl).
#include "support.h"
#include "tests/support/build_file.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using visatest::VisaTest;

namespace {

// A loopback port nothing listens on: a connection there is refused at once.
const std::string kNobody = "vxi11://127.0.0.1:1/gpib0,9,0";

struct Controller {
    int state;
    std::string url, reason;
};

std::vector<Controller> controllers()
{
    std::vector<Controller> all;
    for (size_t i = 0;; ++i) {
        char url[256], reason[256];
        const int state = tmv72visa_controller(i, url, sizeof url, reason, sizeof reason);
        if (state < 0)
            break;
        all.push_back({state, url, reason});
    }
    return all;
}

std::string choice(int &source)
{
    char detail[2048];
    source = tmv72visa_choice(detail, sizeof detail);
    return detail;
}

class Controllers : public VisaTest {};

TEST_F(Controllers, NoneReachedMeansNoVisaNamingEachWithItsUrl)
{
    setVariable("TMV72_GPIB_VXI", (kNobody + " ;gpib-vxi://x"));
    visatest::CapturedStderr err;
    ViSession rm = 7;
    EXPECT_EQ(viOpenDefaultRM(&rm), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(rm, VI_NULL);
    const std::string said = err.text();
    EXPECT_NE(said.find("tmv72visa: controller " + kNobody + ": refused"), std::string::npos) << said;
    EXPECT_NE(said.find("tmv72visa: controller gpib-vxi://x: bad URL: "), std::string::npos) << said;
    int source = 0;
    const std::string detail = choice(source);
    EXPECT_EQ(source, TMV72VISA_NONE);
    EXPECT_NE(detail.find("controller " + kNobody + ": refused: "), std::string::npos) << detail;
    const auto named = controllers();
    ASSERT_EQ(named.size(), 2u);
    EXPECT_EQ(named[0].state, TMV72VISA_CONTROLLER_REFUSED);
    EXPECT_EQ(named[0].url, kNobody);
    EXPECT_FALSE(named[0].reason.empty());
    EXPECT_EQ(named[1].state, TMV72VISA_CONTROLLER_BAD_URL);
    EXPECT_EQ(named[1].url, "gpib-vxi://x");
}

TEST_F(Controllers, TheSimulatorBesideThemStillServesInItsOwnSessions)
{
    setVariable("TMV72_GPIB_VXI", kNobody);
    setVariable("TMV72_VISA_SIM", MAINFRAME_FILE);
    visatest::CapturedStderr err;
    ViSession rm = VI_NULL, other = VI_NULL;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    ASSERT_EQ(viOpenDefaultRM(&other), VI_SUCCESS);
    EXPECT_NE(rm, other);
    int source = 0;
    EXPECT_EQ(choice(source), MAINFRAME_FILE);
    EXPECT_EQ(source, TMV72VISA_COMMAND_MODULES);
    EXPECT_EQ(controllers().at(0).state, TMV72VISA_CONTROLLER_REFUSED);

    ViFindList list = VI_NULL;
    ViUInt32 count = 0;
    ViChar name[VI_FIND_BUFLEN];
    ASSERT_EQ(viFindRsrc(rm, "?*VXI[0-9]*::?*INSTR", &list, &count, name), VI_SUCCESS);
    EXPECT_EQ(count, 3u);
    EXPECT_STREQ(name, "VXI0::0::INSTR");
    // The sessions of the two managers and of the find list never meet.
    ViSession a = VI_NULL, b = VI_NULL;
    ASSERT_EQ(viOpen(rm, "VXI0::24::INSTR", VI_NO_LOCK, 0, &a), VI_SUCCESS);
    ASSERT_EQ(viOpen(other, "VXI0::24::INSTR", VI_NO_LOCK, 0, &b), VI_SUCCESS);
    std::vector<ViSession> all{rm, other, list, a, b};
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    ViUInt16 model = 0;
    EXPECT_EQ(viIn16(a, VI_A16_SPACE, 2, &model), VI_SUCCESS);
    EXPECT_EQ(model, 0x108);
    // A GPIB-VXI name goes to the command modules, which list none.
    ViSession c = 7;
    EXPECT_EQ(viOpen(rm, "GPIB-VXI0::24::INSTR", VI_NO_LOCK, 0, &c), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(c, VI_NULL);
    // Closing one manager closes what it opened, not the other's.
    EXPECT_EQ(viClose(rm), VI_SUCCESS);
    EXPECT_EQ(viIn16(a, VI_A16_SPACE, 2, &model), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viIn16(b, VI_A16_SPACE, 2, &model), VI_SUCCESS);
    EXPECT_EQ(viClose(other), VI_SUCCESS);
}

TEST_F(Controllers, OnlyBadUrlsLeaveTheChoiceAsWithoutThem)
{
    setVariable("TMV72_GPIB_VXI", "vxi11://");
    setVariable("TMV72_VISA_SIM", MAINFRAME_FILE);
    visatest::CapturedStderr err;
    ViSession rm = VI_NULL;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    int source = 0;
    choice(source);
    EXPECT_TRUE(source == TMV72VISA_SIMULATOR || source == TMV72VISA_VENDOR) << source;
    ASSERT_EQ(controllers().size(), 1u);
    EXPECT_EQ(controllers()[0].state, TMV72VISA_CONTROLLER_BAD_URL);
    EXPECT_NE(err.text().find("controller vxi11://: bad URL"), std::string::npos);
}

TEST_F(Controllers, TheNamedVendorLibraryComesFirst)
{
    setVariable("TMV72_GPIB_VXI", kNobody);
    setVariable("TMV72_VISA_LIBRARY", buildFile(FAKE_VISA_PATH));
    ViSession rm = VI_NULL;
    viOpenDefaultRM(&rm);
    int source = 0;
    choice(source);
    EXPECT_EQ(source, TMV72VISA_VENDOR);
    EXPECT_TRUE(controllers().empty());
}

#if !defined(_WIN32)
// The controllers file: read when TMV72_GPIB_VXI is not set, one URL a line
// with '#' comments; one that is not a regular file is named. (Its place is
// found by the XDG rules, from absolute POSIX paths: not on Windows.)
struct FileCase {
    const char *name;
    const char *text;  // null: a folder in the file's place
    std::vector<std::string> urls;
    const char *said;  // on standard error
};

class ControllersFile : public VisaTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(ControllersFile, IsReadWhenTheVariableIsNotSet)
{
    const FileCase &c = GetParam();
    const std::filesystem::path home =
        std::filesystem::path(::testing::TempDir()) / ("controllers_" + std::string(c.name));
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home / "tmv72");
    if (c.text)
        std::ofstream(home / "tmv72" / "controllers") << c.text;
    else
        std::filesystem::create_directories(home / "tmv72" / "controllers");
    clearVariable("TMV72_GPIB_VXI");
    setVariable("XDG_CONFIG_HOME", home);
    visatest::CapturedStderr err;
    ViSession rm = VI_NULL;
    viOpenDefaultRM(&rm);
    std::vector<std::string> urls;
    for (const Controller &n : controllers())
        urls.push_back(n.url);
    EXPECT_EQ(urls, c.urls);
    const std::string said = err.text();
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    clearVariable("XDG_CONFIG_HOME");
    std::filesystem::remove_all(home);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ControllersFile,
    ::testing::Values(
        FileCase{"comments",
                 "# the rack\n  vxi11://127.0.0.1:1/gpib0,9,0   # room 12\n\n#prologix:///dev/x\n"
                 "gpib-vxi://y\n",
                 {"vxi11://127.0.0.1:1/gpib0,9,0", "gpib-vxi://y"},
                 "controller gpib-vxi://y: bad URL: "},
        FileCase{"folder", nullptr, {}, "/tmv72/controllers: is a folder"}),
    [](const auto &info) { return std::string(info.param.name); });
#endif

} // namespace
