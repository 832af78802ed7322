// The order the data files are looked for in: beside the program, the data
// folder relative to it, the configured prefix's; never the working directory.
#include "datafiles/data_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A program's tree in a scratch folder: bin/, share/tmv72/ beside it, a
// configured prefix elsewhere, and a working directory of its own.
class ScratchTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::path(::testing::TempDir()) / "datafilesXXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        for (const char *folder : {"bin", "share/tmv72", "prefix/share/tmv72", "cwd"})
            fs::create_directories(root / folder);
        saved = fs::current_path();
        fs::current_path(root / "cwd");
    }
    void TearDown() override
    {
        fs::current_path(saved);
        fs::remove_all(root);
    }
    std::vector<fs::path> folders() const
    {
        return datafiles::folders(root / "bin", "../share/tmv72", root / "prefix/share/tmv72");
    }
    void put(const std::string &folder, const std::string &name) const
    {
        std::ofstream(root / folder / name) << "x";
    }

    fs::path root, saved;
};

struct Placement {
    const char *name;
    std::vector<std::string> placedIn; // folders of the tree holding the file
    std::string expected;              // the one found; "" none
};

class Lookup : public ScratchTree, public ::testing::WithParamInterface<Placement> {};

TEST_P(Lookup, FirstPlaceInOrderWins)
{
    const Placement &c = GetParam();
    for (const std::string &folder : c.placedIn)
        put(folder, "probe.uir");
    const auto found = datafiles::find("probe.uir", folders());
    if (c.expected.empty())
        EXPECT_FALSE(found) << found->string();
    else
        EXPECT_EQ(found.value_or(""), root / c.expected / "probe.uir");
}

INSTANTIATE_TEST_SUITE_P(
    Table, Lookup,
    ::testing::Values(
        Placement{"BesideTheProgramFirst", {"bin", "share/tmv72", "prefix/share/tmv72"}, "bin"},
        Placement{"ThenRelativeToTheProgram", {"share/tmv72", "prefix/share/tmv72"}, "share/tmv72"},
        Placement{"ThenTheConfiguredPrefix", {"prefix/share/tmv72"}, "prefix/share/tmv72"},
        Placement{"NeverTheWorkingDirectory", {"cwd"}, ""}),
    [](const ::testing::TestParamInfo<Placement> &info) { return info.param.name; });

TEST_F(ScratchTree, APathIsTakenAsItIs)
{
    put("cwd", "probe.uir");
    EXPECT_EQ(datafiles::candidates("./probe.uir", folders()), std::vector<fs::path>{"./probe.uir"});
    EXPECT_EQ(datafiles::find("./probe.uir", folders()).value_or(""), fs::path("./probe.uir"));
    EXPECT_TRUE(datafiles::candidates("", folders()).empty());
}

// A folder standing where the file should be is not passed over for a later
// copy: it is found, and the reader says it is not a file.
TEST_F(ScratchTree, AFolderInTheFilesPlaceIsFoundNotSkipped)
{
    fs::create_directories(root / "bin/probe.uir");
    put("prefix/share/tmv72", "probe.uir");
    EXPECT_EQ(datafiles::find("probe.uir", folders()).value_or(""), root / "bin/probe.uir");
}

// A link whose target is gone is passed over for the next place; a link to a
// file is the file.
TEST_F(ScratchTree, ADanglingLinkIsPassedOver)
{
    fs::create_symlink(root / "gone.uir", root / "bin/probe.uir");
    put("share/tmv72", "target.uir");
    fs::create_symlink(root / "share/tmv72/target.uir", root / "share/tmv72/probe.uir");
    put("prefix/share/tmv72", "probe.uir");
    EXPECT_EQ(datafiles::find("probe.uir", folders()).value_or(""), root / "share/tmv72/probe.uir");
    fs::remove(root / "share/tmv72/target.uir");
    EXPECT_EQ(datafiles::find("probe.uir", folders()).value_or(""), root / "prefix/share/tmv72/probe.uir");
}

// The program's own folders: all absolute (an empty or relative one would be
// the working directory), its own folder first.
TEST(ProgramFolders, AbsoluteAndTheProgramsOwnFirst)
{
    const std::vector<fs::path> own = datafiles::folders();
    ASSERT_GE(own.size(), 2u);
    EXPECT_EQ(own.front(), fs::read_symlink("/proc/self/exe").parent_path());
    for (const fs::path &folder : own)
        EXPECT_TRUE(folder.is_absolute()) << folder;
}

} // namespace
