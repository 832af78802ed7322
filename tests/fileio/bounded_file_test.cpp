// What the bounded reader makes of each kind of thing a path can name. A FIFO
// with no writer and an endless device are the cases that once hung or
// exhausted the program: here they must come back at once, refused (on
// Windows: a named pipe nobody writes to, and the NUL device).
#include "fileio/bounded_file.h"

#include <gtest/gtest.h>

#include "tests/support/scratch_folder.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

namespace fs = std::filesystem;
using boundedfile::Outcome;

namespace {

// Paths as UTF-8, as the reader takes them.
std::string utf8(const fs::path &path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}
fs::path fromUtf8(const std::string &text)
{
    return fs::path(std::u8string(text.begin(), text.end()));
}

#if defined(_WIN32)
// The server end of a named pipe that never writes, held while a case runs.
HANDLE pipeServer = INVALID_HANDLE_VALUE;

std::string silentPipe()
{
    const std::wstring name = L"\\\\.\\pipe\\tmv72-bounded-file-" + std::to_wstring(std::random_device()());
    pipeServer = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                  4096, 4096, 0, nullptr);
    EXPECT_NE(pipeServer, INVALID_HANDLE_VALUE) << GetLastError();
    return utf8(fs::path(name));
}
#endif

class Scratch : public ScratchFolder {
protected:
    void TearDown() override
    {
#if defined(_WIN32)
        if (pipeServer != INVALID_HANDLE_VALUE)
            CloseHandle(pipeServer);
        pipeServer = INVALID_HANDLE_VALUE;
#endif
        ScratchFolder::TearDown();
    }
};

struct Case {
    const char *name;
    // Makes the thing at the path (in the scratch folder); returns the path.
    std::function<std::string(const fs::path &)> make;
    std::uint64_t limit;
    Outcome outcome;
    const char *problem;   // a piece of the English text
    const char *problemRu; // a piece of the Russian text
};

std::string writeFile(const fs::path &dir, const std::string &content, const char *name = "file")
{
    const fs::path p = dir / fromUtf8(name);
    std::ofstream(p, std::ios::binary) << content;
    return utf8(p);
}

const Case kCases[] = {
    {"Regular", [](const fs::path &d) { return writeFile(d, "interfaces: []\n"); }, 100, Outcome::Read, "", ""},
    {"Empty", [](const fs::path &d) { return writeFile(d, ""); }, 100, Outcome::Read, "", ""},
    {"ExactlyTheLimit", [](const fs::path &d) { return writeFile(d, std::string(100, 'x')); }, 100, Outcome::Read, "", ""},
    {"OneByteOver", [](const fs::path &d) { return writeFile(d, std::string(101, 'x')); }, 100, Outcome::TooLarge,
     "is larger than 100 bytes (101)", "слишком велик: 101 байт"},
    {"CyrillicName", [](const fs::path &d) { return writeFile(d, "interfaces: []\n", "Крейт №1.yaml"); }, 100,
     Outcome::Read, "", ""},
    {"Missing", [](const fs::path &d) { return utf8(d / "absent"); }, 100, Outcome::Missing, "does not exist",
     "не найден"},
    {"UnderAFile", [](const fs::path &d) { return writeFile(d, "x") + "/inside"; }, 100, Outcome::Missing,
     "does not exist", "не найден"},
    {"Folder", [](const fs::path &d) { return utf8(d); }, 100, Outcome::NotRegular, "is a folder, not a regular file",
     "является папкой"},
#if defined(_WIN32)
    {"PipeWithoutWriter", [](const fs::path &) { return silentPipe(); }, 100, Outcome::NotRegular,
     "is a FIFO, not a regular file", "является каналом FIFO"},
    {"NulDevice", [](const fs::path &) { return std::string("NUL"); }, 100, Outcome::NotRegular,
     "is a device, not a regular file", "является устройством"},
    // Windows names files in UTF-16: a name that is not UTF-8 has none.
    {"NotUtf8Name", [](const fs::path &d) { return utf8(d) + "\\\xFF\xFE.yaml"; }, 100, Outcome::Unreadable,
     "cannot be read: ", "не удалось прочитать: "},
#else
    {"FifoWithoutWriter",
     [](const fs::path &d) {
         const fs::path p = d / "fifo";
         EXPECT_EQ(mkfifo(p.c_str(), 0600), 0);
         return p.string();
     },
     100, Outcome::NotRegular, "is a FIFO, not a regular file", "является каналом FIFO"},
    {"EndlessDevice", [](const fs::path &) { return std::string("/dev/zero"); }, 100, Outcome::NotRegular,
     "is a device, not a regular file", "является устройством"},
#endif
};

class BoundedRead : public Scratch, public ::testing::WithParamInterface<Case> {};

} // namespace

TEST_P(BoundedRead, RefusesAllButABoundedRegularFile)
{
    const Case &c = GetParam();
    const std::string path = c.make(dir_);
    const boundedfile::Contents got = boundedfile::read(path, c.limit);
    EXPECT_EQ(got.outcome, c.outcome);
    EXPECT_NE(boundedfile::problem(got).find(c.problem), std::string::npos) << boundedfile::problem(got);
    EXPECT_NE(boundedfile::problemRu(got).find(c.problemRu), std::string::npos) << boundedfile::problemRu(got);
    if (c.outcome == Outcome::Read) {
        std::ifstream in(fromUtf8(path), std::ios::binary);
        EXPECT_EQ(got.data, std::string(std::istreambuf_iterator<char>(in), {}));
        EXPECT_TRUE(boundedfile::problem(got).empty());
    } else {
        EXPECT_TRUE(got.data.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, BoundedRead, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

#if !defined(_WIN32)
// A file whose size the system does not know in advance (as in /proc) is
// read to its end, and still no further than the limit.
TEST(BoundedReadUnknownSize, ReadsToTheEndWithinTheLimit)
{
    const boundedfile::Contents whole = boundedfile::read("/proc/self/status", 1 << 20);
    ASSERT_EQ(whole.outcome, Outcome::Read) << boundedfile::problem(whole);
    EXPECT_NE(whole.data.find("Name:"), std::string::npos);
    const boundedfile::Contents cut = boundedfile::read("/proc/self/status", 16);
    EXPECT_EQ(cut.outcome, Outcome::TooLarge);
    EXPECT_TRUE(cut.data.empty());
}
#endif
