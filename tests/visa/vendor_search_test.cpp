// Where a vendor's VISA library is looked for: the library TMV72_VISA_LIBRARY
// names, and the search of the places vendors install theirs, on copies of
// the stand-in libraries in a scratch tree.
#include "visa/vendor_search.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A scratch tree that is also the working directory while a case runs.
class ScratchTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::path(::testing::TempDir()) / "vendorXXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        saved = fs::current_path();
        fs::current_path(root);
    }
    void TearDown() override
    {
        fs::current_path(saved);
        fs::remove_all(root);
    }
    // A copy of a stand-in at `relative` under the tree; its absolute path.
    std::string put(const char *library, const std::string &relative) const
    {
        const fs::path to = root / relative;
        fs::create_directories(to.parent_path());
        fs::copy_file(library, to);
        return to.string();
    }

    fs::path root, saved;
};

// Each copy of a stand-in under the tree, by where it goes.
enum class Lib { None, Visa, NotVisa };

struct SearchCase {
    const char *name;
    Lib known1, known2;      // at known/1/libvisa.so and known/2/libvisa.so
    bool sonameFound;        // the loader's search finds the soname (else an absent name)
    Lib vxipnp;              // at vxipnp/linux/lib64/libvisa.so, VXIPNPPATH=<tree>/vxipnp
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
        return (root / relative).string();
    };
    visasim::VendorSearch search;
    search.knownPaths = {place(c.known1, "known/1/libvisa.so"), place(c.known2, "known/2/libvisa.so")};
    search.soname = c.sonameFound ? LOADER_VISA_NAME : "libtmv72-no-such-visa.so";
    place(c.vxipnp, "vxipnp/linux/lib64/libvisa.so");
    search.vxipnpPath = (root / "vxipnp").string();

    std::string used;
    std::vector<std::string> problems;
    const auto vendor = visasim::findVendorLibrary(search, used, problems);
    const std::string expected = c.expected;
    EXPECT_EQ(vendor != nullptr, !expected.empty());
    if (expected == "known1" || expected == "known2")
        EXPECT_EQ(used, (root / "known" / expected.substr(5) / "libvisa.so").string());
    else if (expected == "soname")
        EXPECT_EQ(fs::path(used).filename(), LOADER_VISA_NAME);
    else if (expected == "vxipnp")
        EXPECT_EQ(used, (root / "vxipnp/linux/lib64/libvisa.so").string());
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
    put(FAKE_VISA_PATH, "vxipnp/linux/lib64/libvisa.so");
    visasim::VendorSearch search;
    search.vxipnpPath = "vxipnp";
    std::string used;
    std::vector<std::string> problems;
    EXPECT_EQ(visasim::findVendorLibrary(search, used, problems), nullptr);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("VXIPNPPATH=vxipnp: not an absolute path"), std::string::npos)
        << problems[0];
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
    put(FAKE_VISA_PATH, "libvisa.so");
    put(FAKE_VISA_PATH, "libcwdonly.so.0");
    std::string value = c.value;
    if (value.rfind('@', 0) == 0)
        value = root.string() + value.substr(1);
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
        NamedCase{"AbsolutePath", "@/libvisa.so", ""},
        NamedCase{"VersionedSonameThroughTheLoader", LOADER_VISA_NAME, ""},
        NamedCase{"NeverFromTheWorkingDirectory", "libcwdonly.so.0", "not found by the system's library search"},
        NamedCase{"RelativePath", "./libvisa.so", "absolute path or as a bare library name"},
        NamedCase{"MissingFile", "@/absent/libvisa.so", "No such file"},
        NamedCase{"NotAVisa", NOT_VISA_PATH, "not a VISA library"}),
    [](const ::testing::TestParamInfo<NamedCase> &info) { return info.param.name; });

// An empty entry of LD_LIBRARY_PATH would make the loader search the working
// directory: a bare name is then not looked for at all.
TEST_F(ScratchTree, NoSonameSearchWhenLdLibraryPathReachesTheWorkingDirectory)
{
    const char *was = getenv("LD_LIBRARY_PATH");
    const std::optional<std::string> saved = was ? std::optional<std::string>(was) : std::nullopt;
    for (const char *value : {":/usr/lib", "/usr/lib::/lib", "lib", "/usr/lib:"}) {
        setenv("LD_LIBRARY_PATH", value, 1);
        std::string error;
        EXPECT_EQ(visasim::loadNamedVendorLibrary("libvisa.so.0", error), nullptr) << value;
        EXPECT_NE(error.find("LD_LIBRARY_PATH has an empty or relative entry"), std::string::npos)
            << value << ": " << error;
    }
    if (saved)
        setenv("LD_LIBRARY_PATH", saved->c_str(), 1);
    else
        unsetenv("LD_LIBRARY_PATH");
}

} // namespace
