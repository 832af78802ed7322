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
#include <memory>
#include <optional>

#if defined(_WIN32)
#include <windows.h>
#endif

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

// Where the controllers file is looked for. Each place the case makes holds
// a file naming one controller after the place ("gpib-vxi://home", refused
// at once as a bad URL), so the controller named shows which place was read.

// A UTF-8 path for the file system, and back: the path of a place in
// Cyrillic must be the folder meant on every system.
std::filesystem::path fsPath(const std::string &utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8Path(const std::filesystem::path &path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A variable set (a null value: not set) while the object lives, then put
// back. Values are UTF-8; on Windows they are set wide, in the process's
// environment, where the library reads them.
class ScopedVariable {
public:
    ScopedVariable(const char *name, const char *value) : name_(name)
    {
#if defined(_WIN32)
        if (const wchar_t *old = _wgetenv(wide(name).c_str()))
            old_ = std::wstring(old);
        set(wide(name), value ? std::optional<std::wstring>(wide(value)) : std::nullopt);
#else
        if (const char *old = std::getenv(name))
            old_ = old;
        set(name, value ? std::optional<std::string>(value) : std::nullopt);
#endif
    }
    ~ScopedVariable()
    {
#if defined(_WIN32)
        set(wide(name_), old_);
#else
        set(name_, old_);
#endif
    }
    ScopedVariable(const ScopedVariable &) = delete;
    ScopedVariable &operator=(const ScopedVariable &) = delete;

private:
#if defined(_WIN32)
    static std::wstring wide(const std::string &utf8)
    {
        std::wstring out(utf8.size(), L'\0');
        out.resize(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(),
                                       int(out.size())));
        return out;
    }
    static void set(const std::wstring &name, const std::optional<std::wstring> &value)
    {
        // _wputenv_s changes the C library's copy and the process's
        // environment; an empty value removes the variable.
        _wputenv_s(name.c_str(), value ? value->c_str() : L"");
    }
    std::optional<std::wstring> old_;
#else
    static void set(const std::string &name, const std::optional<std::string> &value)
    {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    std::optional<std::string> old_;
#endif
    std::string name_;
};

struct PlaceCase {
    const char *name;
    // The variables, in order: a value "@folder" is that folder under the
    // case's scratch folder; null: not set.
    std::vector<std::pair<const char *, const char *>> variables;
    // The controllers files made: their folders under the scratch folder.
    std::vector<const char *> files;
    const char *read; // the folder whose file is read; null: none
};

void PrintTo(const PlaceCase &c, std::ostream *out)
{
    *out << c.name;
}

#if defined(_WIN32)
const char *const kSystemFile = nullptr; // %PROGRAMDATA%'s is the machine's, set by the cases
#else
const char *const kSystemFile = "/etc/xdg/tmv72/controllers";
#endif

class ControllersPlace : public VisaTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(ControllersPlace, IsTheFirstThatTheEnvironmentNames)
{
    const PlaceCase &c = GetParam();
    const std::filesystem::path scratch =
        std::filesystem::path(::testing::TempDir()) / ("controllers_place_" + std::string(c.name));
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch);
    const auto folder = [&](const char *name) { return scratch / fsPath(name); };
    for (const char *name : c.files) {
        std::filesystem::create_directories(folder(name));
        std::ofstream(folder(name) / "controllers") << "gpib-vxi://" << name << "\n";
    }
    // A relative value, were it taken, would name the scratch folder's file.
    const std::filesystem::path workingFolder = std::filesystem::current_path();
    std::filesystem::current_path(scratch);
    std::vector<std::unique_ptr<ScopedVariable>> variables;
    variables.push_back(std::make_unique<ScopedVariable>("TMV72_GPIB_VXI", nullptr));
    for (const auto &[name, value] : c.variables) {
        const std::string text =
            value && value[0] == '@' ? utf8Path(scratch) + "/" + (value + 1) : value ? value : "";
        variables.push_back(std::make_unique<ScopedVariable>(name, value ? text.c_str() : nullptr));
    }
    visatest::CapturedStderr err;
    ViSession rm = VI_NULL;
    viOpenDefaultRM(&rm);
    std::vector<std::string> urls;
    for (const Controller &n : controllers())
        urls.push_back(n.url);
    err.text();
    variables.clear();
    std::filesystem::current_path(workingFolder);
    std::filesystem::remove_all(scratch);
    if (c.read)
        EXPECT_EQ(urls, std::vector<std::string>{"gpib-vxi://" + std::string(c.read)});
    else if (kSystemFile && std::filesystem::exists(kSystemFile))
        GTEST_SKIP() << kSystemFile << " is there, and is read";
    else
        EXPECT_EQ(urls, std::vector<std::string>{});
}

#if defined(_WIN32)
INSTANTIATE_TEST_SUITE_P(
    Windows, ControllersPlace,
    ::testing::Values(
        PlaceCase{"appdata_first",
                  {{"APPDATA", "@roaming"}, {"PROGRAMDATA", "@machine"}},
                  {"roaming/tmv72", "machine/tmv72"},
                  "roaming/tmv72"},
        PlaceCase{"programdata_when_appdata_has_none",
                  {{"APPDATA", "@roaming"}, {"PROGRAMDATA", "@machine"}},
                  {"machine/tmv72"},
                  "machine/tmv72"},
        PlaceCase{"relative_appdata_is_not_a_place",
                  {{"APPDATA", "roaming"}, {"PROGRAMDATA", "@machine"}},
                  {"roaming/tmv72", "machine/tmv72"},
                  "machine/tmv72"},
        PlaceCase{"unset_appdata",
                  {{"APPDATA", nullptr}, {"PROGRAMDATA", "@machine"}},
                  {"machine/tmv72"},
                  "machine/tmv72"},
        PlaceCase{"cyrillic_folder",
                  {{"APPDATA", "@Данные_оператора"}, {"PROGRAMDATA", nullptr}},
                  {"Данные_оператора/tmv72"},
                  "Данные_оператора/tmv72"},
        PlaceCase{"none_set", {{"APPDATA", nullptr}, {"PROGRAMDATA", nullptr}}, {}, nullptr}),
    [](const auto &info) { return std::string(info.param.name); });
#else
INSTANTIATE_TEST_SUITE_P(
    Linux, ControllersPlace,
    ::testing::Values(
        PlaceCase{"xdg_config_home_first",
                  {{"XDG_CONFIG_HOME", "@config"}, {"HOME", "@home"}},
                  {"config/tmv72", "home/.config/tmv72"},
                  "config/tmv72"},
        PlaceCase{"home_when_xdg_config_home_is_unset",
                  {{"XDG_CONFIG_HOME", nullptr}, {"HOME", "@home"}},
                  {"home/.config/tmv72"},
                  "home/.config/tmv72"},
        PlaceCase{"home_when_xdg_config_home_is_empty",
                  {{"XDG_CONFIG_HOME", ""}, {"HOME", "@home"}},
                  {"home/.config/tmv72"},
                  "home/.config/tmv72"},
        PlaceCase{"home_when_xdg_config_home_is_relative",
                  {{"XDG_CONFIG_HOME", "config"}, {"HOME", "@home"}},
                  {"config/tmv72", "home/.config/tmv72"},
                  "home/.config/tmv72"},
        // An absolute XDG_CONFIG_HOME is the operator's place, file or not.
        PlaceCase{"not_home_when_xdg_config_home_has_none",
                  {{"XDG_CONFIG_HOME", "@config"}, {"HOME", "@home"}},
                  {"home/.config/tmv72"},
                  nullptr},
        PlaceCase{"relative_home_is_not_a_place",
                  {{"XDG_CONFIG_HOME", nullptr}, {"HOME", "home"}},
                  {"home/.config/tmv72"},
                  nullptr},
        PlaceCase{"cyrillic_folder",
                  {{"XDG_CONFIG_HOME", "@настройки"}, {"HOME", nullptr}},
                  {"настройки/tmv72"},
                  "настройки/tmv72"}),
    [](const auto &info) { return std::string(info.param.name); });
#endif

} // namespace
