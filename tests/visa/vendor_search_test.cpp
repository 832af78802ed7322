// Where a vendor's VISA library is looked for: the library TMV72_VISA_LIBRARY
// names, and the search of the places vendors install theirs, on copies of
// the stand-in libraries in a scratch tree. The same cases on Linux and on
// Windows (under Wine), with each system's names and paths.
#include "visa/command-module/library_loader.h"
#include "visa/vendor_search.h"

#include "tests/support/build_file.h"
#include "tests/support/environment_variable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {

#if defined(_WIN32)
const std::string kLibrary = "visa64.dll";
const std::string kVxipnpLibrary = "Win64/Bin/visa64.dll";
const std::string kCwdOnly = "tmv72cwdonly.dll";
#else
const std::string kLibrary = "libvisa.so";
const std::string kVxipnpLibrary = "linux/lib64/libvisa.so";
const std::string kCwdOnly = "libcwdonly.so.0";
#endif

// Paths as UTF-8, as the loader takes them.
fs::path fromUtf8(const std::string &text)
{
    return fs::path(std::u8string(text.begin(), text.end()));
}
std::string utf8(const fs::path &path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A scratch tree that is also the working directory while a case runs.
class ScratchTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::random_device random;
        for (int attempt = 0; attempt < 100 && root.empty(); ++attempt) {
            const fs::path candidate =
                fs::path(::testing::TempDir()) / ("vendor" + std::to_string(random()));
            if (fs::create_directory(candidate))
                root = candidate;
        }
        ASSERT_FALSE(root.empty());
        saved = fs::current_path();
        fs::current_path(root);
    }
    void TearDown() override
    {
        fs::current_path(saved);
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    // A copy of a stand-in at `relative` under the tree; its absolute path.
    std::string put(const char *library, const std::string &relative) const
    {
        const fs::path to = (root / fromUtf8(relative)).make_preferred();
        fs::create_directories(to.parent_path());
        fs::copy_file(buildFile(library), to);
        return utf8(to);
    }
    std::string at(const std::string &relative) const
    {
        return utf8((root / fromUtf8(relative)).make_preferred());
    }

    fs::path root, saved;
};

// Each copy of a stand-in under the tree, by where it goes.
enum class Lib { None, Visa, NotVisa };

struct SearchCase {
    const char *name;
    Lib known1, known2;      // at known/1/<library> and known/2/<library>
    bool sonameFound;        // the loader's search finds the soname (else an absent name)
    Lib vxipnp;              // at vxipnp/<the VXIplug&play library>, VXIPNPPATH=<tree>/vxipnp
    const char *expected;    // "known1", "known2", "soname", "vxipnp", or "" none
    size_t problems;         // lines about places that held an unusable library
};

class Search : public ScratchTree, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(Search, FirstUsableLibraryInOrder)
{
    const SearchCase &c = GetParam();
    auto place = [&](Lib lib, const std::string &relative) {
        if (lib != Lib::None)
            put(lib == Lib::Visa ? FAKE_VISA_PATH : NOT_VISA_PATH, relative);
        return at(relative);
    };
    visasim::VendorSearch search;
    search.knownPaths = {place(c.known1, "known/1/" + kLibrary), place(c.known2, "known/2/" + kLibrary)};
    search.soname = c.sonameFound ? LOADER_VISA_NAME : "tmv72-no-such-visa.so";
    place(c.vxipnp, "vxipnp/" + kVxipnpLibrary);
    search.vxipnpPath = at("vxipnp");

    std::string used;
    std::vector<std::string> problems;
    const auto vendor = visasim::findVendorLibrary(search, used, problems);
    const std::string expected = c.expected;
    EXPECT_EQ(vendor != nullptr, !expected.empty());
    if (expected == "known1" || expected == "known2")
        EXPECT_EQ(used, at("known/" + expected.substr(5) + "/" + kLibrary));
    else if (expected == "soname")
        EXPECT_EQ(fromUtf8(used).filename(), LOADER_VISA_NAME);
    else if (expected == "vxipnp")
        EXPECT_EQ(used, at("vxipnp/" + kVxipnpLibrary));
    else
        EXPECT_EQ(used, "");
    EXPECT_EQ(problems.size(), c.problems) << ::testing::PrintToString(problems);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Search,
    ::testing::Values(
        SearchCase{"KnownPathsInOrder", Lib::Visa, Lib::Visa, true, Lib::Visa, "known1", 0},
        SearchCase{"AMissingKnownPathIsPassedBy", Lib::None, Lib::Visa, true, Lib::Visa, "known2", 0},
        SearchCase{"NotAVisaIsReportedAndPassedBy", Lib::NotVisa, Lib::None, true, Lib::Visa, "soname", 1},
        SearchCase{"ThenTheSoname", Lib::None, Lib::None, true, Lib::Visa, "soname", 0},
        SearchCase{"ThenVxipnpPath", Lib::None, Lib::None, false, Lib::Visa, "vxipnp", 0},
        SearchCase{"NothingAnywhere", Lib::None, Lib::None, false, Lib::None, "", 0},
        SearchCase{"OnlyUnusableOnes", Lib::NotVisa, Lib::NotVisa, false, Lib::NotVisa, "", 3}),
    [](const ::testing::TestParamInfo<SearchCase> &info) { return info.param.name; });

TEST_F(ScratchTree, ARelativeVxipnpPathIsNotLookedIn)
{
    put(FAKE_VISA_PATH, "vxipnp/" + kVxipnpLibrary);
    visasim::VendorSearch search;
    search.vxipnpPath = "vxipnp";
    std::string used;
    std::vector<std::string> problems;
    EXPECT_EQ(visasim::findVendorLibrary(search, used, problems), nullptr);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("VXIPNPPATH=vxipnp: not an absolute path"), std::string::npos)
        << problems[0];
}

// The installed search takes VXIPNPPATH as installers set it, with a
// separator at the end, and finds the VISA library under it.
TEST_F(ScratchTree, VxipnpPathFromTheEnvironment)
{
    const std::string library = put(FAKE_VISA_PATH, "vxipnp/" + kVxipnpLibrary);
    SavedVariable saved("VXIPNPPATH");
    setVariable("VXIPNPPATH", utf8((root / "vxipnp" / "").make_preferred()));
    visasim::VendorSearch search = visasim::installedVendorSearch();
    EXPECT_EQ(search.vxipnpPath, utf8((root / "vxipnp" / "").make_preferred()));
#if defined(_WIN32)
    EXPECT_TRUE(search.knownPaths.empty());
    EXPECT_EQ(search.soname, "visa64.dll");
#endif
    search.knownPaths.clear();
    search.soname.clear(); // a vendor's VISA on this machine would come first
    std::string used;
    std::vector<std::string> problems;
    EXPECT_NE(visasim::findVendorLibrary(search, used, problems), nullptr)
        << ::testing::PrintToString(problems);
    EXPECT_EQ(used, library);
}

// TMV72_VISA_LIBRARY's value: an absolute path or a bare library name.
struct NamedCase {
    const char *name;
    std::string value;        // "@" stands for the tree's root
    std::string error;        // part of the error; "" loads
};

class Named : public ScratchTree, public ::testing::WithParamInterface<NamedCase> {};

TEST_P(Named, LoadsOrSaysWhy)
{
    const NamedCase &c = GetParam();
    put(FAKE_VISA_PATH, kLibrary);
    put(FAKE_VISA_PATH, kCwdOnly);
    put(FAKE_VISA_PATH, "библиотеки/" + kLibrary);
    std::ofstream(root / "text.dll") << "not a library at all\n";
    std::string value = c.value;
    if (value.rfind('@', 0) == 0)
        value = utf8(root) + value.substr(1);
    std::string error;
    const auto vendor = visasim::loadNamedVendorLibrary(value, error);
    if (c.error.empty()) {
        EXPECT_NE(vendor, nullptr) << error;
    } else {
        EXPECT_EQ(vendor, nullptr);
        EXPECT_EQ(error.rfind(value + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Named,
    ::testing::Values(
        NamedCase{"AbsolutePath", "@/" + kLibrary, ""},
        NamedCase{"NonAsciiFolder", "@/библиотеки/" + kLibrary, ""},
        NamedCase{"VersionedSonameThroughTheLoader", LOADER_VISA_NAME, ""},
        NamedCase{"NeverFromTheWorkingDirectory", kCwdOnly, "not found by the system's library search"},
        NamedCase{"RelativePath", "./" + kLibrary, "absolute path or as a bare library name"},
        NamedCase{"MissingFile", "@/absent/" + kLibrary, "No such file"},
        NamedCase{"AFolder", "@", "not a file"},
        NamedCase{"NotALibrary", "@/text.dll", "not a loadable library"},
        NamedCase{"NotAVisa", buildFile(NOT_VISA_PATH), "not a VISA library (it has no function viFindRsrc)"}
#if defined(_WIN32)
        ,
        NamedCase{"BackslashedPath", "@\\" + kLibrary, ""},
        NamedCase{"RelativeWithBackslash", "sub\\" + kLibrary, "absolute path or as a bare library name"},
        NamedCase{"DriveRelative", "C:" + kLibrary, "absolute path or as a bare library name"},
        NamedCase{"RootOfTheCurrentDrive", "\\" + kLibrary, "absolute path or as a bare library name"}
#endif
        ),
    [](const ::testing::TestParamInfo<NamedCase> &info) { return info.param.name; });

// A name that is not UTF-8 is named in the error with its bytes shown; on
// Linux it is only a file that is not there.
TEST_F(ScratchTree, ANameThatIsNotUtf8)
{
    const std::string value = utf8(root) + "/\xFF\xFEvisa.dll";
    std::string error;
    EXPECT_EQ(visasim::loadNamedVendorLibrary(value, error), nullptr);
#if defined(_WIN32)
    EXPECT_EQ(error, utf8(root) + "/\\xFF\\xFEvisa.dll: not a name Windows can take (not UTF-8 text)");
#else
    EXPECT_EQ(error.rfind(value + ": No such file", 0), 0u) << error;
#endif
}

// What the loader takes as an absolute path and as a bare name.
TEST(LibraryNames, AbsoluteOrBare)
{
    struct Case {
        const char *name;
        bool absolute, bare;
    };
    const Case cases[] = {
        {"", false, false},
        {"visa64.dll", false, true},
        {"./libvisa.so", false, false},
        {"lib/libvisa.so", false, false},
#if defined(_WIN32)
        {"/usr/lib/libvisa.so", false, false},
        {"C:\\Windows\\System32\\visa64.dll", true, false},
        {"c:/vxipnp/visa64.dll", true, false},
        {"\\\\server\\share\\visa64.dll", true, false},
        {"//server/share/visa64.dll", true, false},
        {"\\\\server", false, false},
        {"\\\\server\\", false, false},
        {"C:visa64.dll", false, false},
        {"\\visa64.dll", false, false},
        {"bin\\visa64.dll", false, false},
#else
        {"/usr/lib/libvisa.so", true, false},
        {"C:\\visa64.dll", false, true},
#endif
    };
    for (const Case &c : cases) {
        EXPECT_EQ(cmdmod::isAbsoluteLibraryPath(c.name), c.absolute) << c.name;
        EXPECT_EQ(cmdmod::isBareLibraryName(c.name), c.bare) << c.name;
    }
}

#if defined(_WIN32)
// A folder added by AddDllDirectory is one the loader's search looks in
// (the versioned stand-in is there), as LD_LIBRARY_PATH on Linux.
class LoaderFolder : public ::testing::Environment {
public:
    void SetUp() override
    {
        const std::wstring folder = fs::path(buildFile(LOADER_VISA_DIR)).make_preferred().wstring();
        ASSERT_NE(AddDllDirectory(folder.c_str()), nullptr);
    }
};
const auto *const kLoaderFolder = ::testing::AddGlobalTestEnvironment(new LoaderFolder);

TEST(LoaderSearchPlaces, NamesTheWindowsFolders)
{
    const std::string places = cmdmod::loaderSearchPlaces();
    for (const char *part : {"the application's folder", "AddDllDirectory", "System32",
                             "not PATH and not the working directory"})
        EXPECT_NE(places.find(part), std::string::npos) << places;
}
#else
// An empty entry of LD_LIBRARY_PATH would make the loader search the working
// directory: a bare name is then not looked for at all.
TEST_F(ScratchTree, NoSonameSearchWhenLdLibraryPathReachesTheWorkingDirectory)
{
    SavedVariable saved("LD_LIBRARY_PATH");
    for (const char *value : {":/usr/lib", "/usr/lib::/lib", "lib", "/usr/lib:"}) {
        setVariable("LD_LIBRARY_PATH", value);
        std::string error;
        EXPECT_EQ(visasim::loadNamedVendorLibrary("libvisa.so.0", error), nullptr) << value;
        EXPECT_NE(error.find("LD_LIBRARY_PATH has an empty or relative entry"), std::string::npos)
            << value << ": " << error;
    }
}
#endif

} // namespace
