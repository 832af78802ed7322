// Loading and checking resource files: every fault gives a negative result,
// loads nothing and prints one line that names the file and the fault.
#include "fixture.h"

#include <filesystem>

namespace rtest {
namespace {

// One faulty input. text is written as the file, or with null the path points into a folder that
// does not exist. panelId is the resource ID asked for. code is the expected result. fragments
// must each appear in the error line.
struct BrokenFile {
    const char *what;
    const char *text; // nullptr: the file does not exist
    int panelId;
    int code;
    std::vector<std::string> fragments; // each must appear in the message
};

const char *kHead = "panels:\n  - id: 1\n    name: P\n    title: t\n    size: [200, 100]\n";

std::string withControl(const std::string &control)
{
    return std::string(kHead) + "    controls:\n      - " + control + "\n";
}

std::vector<BrokenFile> brokenFiles()
{
    // A valid LED entry; case 8 repeats it, and case 9 uses it in a file that has no panel 5.
    const std::string ok = "{id: 2, kind: led, geometry: [0, 0, 10, 10]}";
    // Static because the cases hold c_str() pointers into these strings, which must outlive
    // brokenFiles and stay valid while the parameters are in use. Index n here is referred to as
    // texts[n] below.
    static std::vector<std::string> texts = {
        "",                                                             // 0 empty
        "panels: [ {id: 1, title: x",                                   // 1 malformed
        "- just\n- a list\n",                                           // 2
        "panels: []\n",                                                 // 3
        withControl("{id: 2, kind: led, colour: red, geometry: [0, 0, 10, 10]}"), // 4
        withControl("{id: abc, kind: led, geometry: [0, 0, 10, 10]}"),            // 5
        withControl("{id: 2, kind: command, callback: nosuch, geometry: [0, 0, 10, 10]}"),
        std::string(kHead) + "  - {id: 1, title: u, size: [10, 10]}\n", // 7 dup panel
        withControl(ok) + "      - " + ok + "\n",                                // 8 dup control
        withControl(ok),                                                         // 9 no panel 5
        withControl("{id: 2, kind: led, type: float, geometry: [0, 0, 10, 10]}"), // 10
        withControl("{id: 2, kind: numeric, type: float, default: 200, min: 0, max: 100, "
                    "geometry: [0, 0, 10, 10]}"),                                 // 11
        withControl("{id: 2, kind: knob, geometry: [0, 0, 10, 10]}"),             // 12
        std::string(kHead) + "    callback: nosuchPanel\n",                       // 13
        withControl("{id: 2, kind: led, geometry: [150, 0, 100, 10]}"),           // 14
        withControl("{id: 2, kind: numeric, type: float, format: \"%s\", "
                    "geometry: [0, 0, 10, 10]}"),                                 // 15
        "panels:\n  - id: 1\n    id: 2\n    title: t\n    size: [1, 1]\n",         // 16
        withControl("{id: 2, geometry: [0, 0, 10, 10]}"),                         // 17
        withControl("{id: 2, kind: numeric, type: int, min: 0, geometry: [0, 0, 10, 10]}"),
        withControl("{id: 2, kind: led, default: [1, 2], geometry: [0, 0, 10, 10]}"), // 19
        withControl("{id: 2, kind: numeric, geometry: [0, 0, 10, 10]}"),          // 20
        withControl("{id: 2, kind: timer, callback: record}"),                    // 21
        withControl("{id: 2, kind: command, default: 1, geometry: [0, 0, 10, 10]}"), // 22
        withControl("{id: 2, kind: numeric, type: float, default: .nan, "
                    "geometry: [0, 0, 10, 10]}"),                                 // 23
        std::string(kHead) + "    menubar: {id: 1, menus: [{id: 2, title: m, items: "
                             "[{id: 3, text: i, opens: journal, shortcut: Ctrl+}]}]}\n", // 24
        std::string(kHead) + "    menubar: {id: 1, menus: [{id: 2, title: m, items: "
                             "[{id: 3, text: i, opens: my journal}]}]}\n",              // 25
        withControl("{id: 2, kind: led, on_color: red, geometry: [0, 0, 10, 10]}"), // 26
        withControl("{id: 2, kind: text, font: huge, geometry: [0, 0, 10, 10]}"),  // 27
        withControl("{id: 2, kind: led, font: bold, geometry: [0, 0, 10, 10]}"),   // 28
        std::string(kHead) + "    close_control: 2\n    controls:\n      - " + ok + "\n", // 29
        std::string(kHead) + "    menubar:\n      id: 1\n      menus:\n        - {id: 2, title: \"Файл\", "
                             "mnemonic: \"Х\", items: [{id: 3, text: a}]}\n",          // 30
        withControl("{id: 2, kind: led, empty: x, geometry: [0, 0, 10, 10]}"),    // 31
        std::string(kHead) + "    menubar: {id: 1, menus: [{id: 2, title: m, items: "
                             "[{id: 3, text: a, opens: journal, shortcut: Ctrl+J}, "
                             "{id: 4, text: b, opens: journal, shortcut: Ctrl+J}]}]}\n", // 32
        std::string(kHead) + "    menubar: {id: 1, menus: [{id: 2, title: ab, items: "
                             "[{id: 3, text: ax, mnemonic: x, opens: journal}, "
                             "{id: 4, text: bx, mnemonic: x, opens: journal}]}]}\n",   // 33
        std::string(kHead) + "    menubar: {id: 1, menus: [{id: 2, title: ab, mnemonic: a, items: "
                             "[{id: 3, text: x, opens: journal}]}, {id: 4, title: ac, mnemonic: a, "
                             "items: [{id: 5, text: y, opens: journal}]}]}\n",         // 34
        std::string(kHead) + "    menubar: {id: 1, menus: [{id: 2, title: m, items: "
                             "[{id: 3, text: a, opens: journal, shortcut: F5}]}]}\n"
                             "    controls:\n      - {id: 2, kind: command, label: go, key: F5, "
                             "geometry: [0, 0, 10, 10]}\n",                            // 35
    };
    return {
        {"missing file", nullptr, 1, UIE_FILE, {"no such file"}},
        {"empty file", texts[0].c_str(), 1, UIE_FORMAT, {"empty"}},
        {"malformed YAML", texts[1].c_str(), 1, UIE_FORMAT, {":1:", "malformed YAML"}},
        {"top level not a mapping", texts[2].c_str(), 1, UIE_FORMAT, {"'panels'"}},
        {"no panels", texts[3].c_str(), 1, UIE_FORMAT, {"non-empty list"}},
        {"unknown key", texts[4].c_str(), 1, UIE_FORMAT,
         {":7:", "panel 1 (P), control 2", "unknown key 'colour'"}},
        {"wrong type", texts[5].c_str(), 1, UIE_FORMAT, {":7:", "must be an integer", "abc"}},
        {"unknown callback", texts[6].c_str(), 1, UIE_FORMAT,
         {"control 2", "unknown control callback 'nosuch'"}},
        {"duplicate panel", texts[7].c_str(), 1, UIE_FORMAT, {":6:", "duplicate panel ID 1"}},
        {"duplicate control", texts[8].c_str(), 1, UIE_FORMAT,
         {":8:", "panel 1 (P), control 2", "duplicate control ID 2"}},
        {"missing panel", texts[9].c_str(), 5, UIE_NO_PANEL, {"no panel with resource ID 5"}},
        {"float LED", texts[10].c_str(), 1, UIE_FORMAT, {"led cannot hold a float"}},
        {"default out of range", texts[11].c_str(), 1, UIE_FORMAT,
         {"control 2", "default 200 lies outside the range 0..100"}},
        {"unknown kind", texts[12].c_str(), 1, UIE_FORMAT, {"unknown kind 'knob'"}},
        {"unknown panel callback", texts[13].c_str(), 1, UIE_FORMAT,
         {"panel 1 (P)", "unknown panel callback 'nosuchPanel'"}},
        {"control beyond the panel", texts[14].c_str(), 1, UIE_FORMAT, {"beyond the panel"}},
        {"bad format", texts[15].c_str(), 1, UIE_FORMAT, {"'format'", "%s"}},
        {"key given twice", texts[16].c_str(), 1, UIE_FORMAT, {":3:", "'id' given twice"}},
        {"missing kind", texts[17].c_str(), 1, UIE_FORMAT, {"missing key 'kind'"}},
        {"min without max", texts[18].c_str(), 1, UIE_FORMAT, {"'min' and 'max' go together"}},
        {"list for a number", texts[19].c_str(), 1, UIE_FORMAT, {"'default' must be a single"}},
        {"numeric without type", texts[20].c_str(), 1, UIE_FORMAT, {"type: float"}},
        {"timer without interval", texts[21].c_str(), 1, UIE_FORMAT,
         {"missing key 'interval'"}},
        {"default on a button", texts[22].c_str(), 1, UIE_FORMAT,
         {"'default' does not apply to a command"}},
        {"NaN default", texts[23].c_str(), 1, UIE_FORMAT, {"finite number"}},
        {"bad shortcut", texts[24].c_str(), 1, UIE_FORMAT, {":6:", "'shortcut'", "'Ctrl+'"}},
        {"bad window name", texts[25].c_str(), 1, UIE_FORMAT, {":6:", "'opens'", "my journal"}},
        {"colour by name", texts[26].c_str(), 1, UIE_FORMAT, {"'on_color'", "#rrggbb", "'red'"}},
        {"unknown font", texts[27].c_str(), 1, UIE_FORMAT, {"plain, bold, title", "'huge'"}},
        {"font on a lamp", texts[28].c_str(), 1, UIE_FORMAT, {"'font' does not apply to a led"}},
        {"close control not a button", texts[29].c_str(), 1, UIE_FORMAT,
         {"panel 1 (P)", "'close_control' must be a command button", "control 2"}},
        {"mnemonic not in the title", texts[30].c_str(), 1, UIE_FORMAT, {"'mnemonic'", "Файл", "Х"}},
        {"empty line on a lamp", texts[31].c_str(), 1, UIE_FORMAT, {"'empty' does not apply to a led"}},
        // A key given to two things works for neither: refused, naming both.
        {"shortcut twice", texts[32].c_str(), 1, UIE_FORMAT,
         {":6:", "shortcut 'Ctrl+J' of item 'b'", "item 'a'"}},
        {"item mnemonic twice", texts[33].c_str(), 1, UIE_FORMAT,
         {":6:", "mnemonic 'x' of item 'bx'", "item 'ax'", "menu 'ab'"}},
        {"menu mnemonic twice", texts[34].c_str(), 1, UIE_FORMAT,
         {":6:", "mnemonic 'a' of menu 'ac'", "menu 'ab'"}},
        {"control key on a menu shortcut", texts[35].c_str(), 1, UIE_FORMAT,
         {"control 2", "key 'F5'", "menu item 'a'"}},
    };
}

// Each case starts from the fixture's reset runtime with its callbacks registered, so "record" in
// case 21 is a known name.
class BrokenFileTest : public RuntimeTest, public ::testing::WithParamInterface<BrokenFile> {};

TEST_P(BrokenFileTest, FailsWithOneLineNamingFileAndFault)
{
    const BrokenFile &c = GetParam();
    // The folder does not exist, so the missing-file case needs no setup. Every other case
    // overwrites path with its own file.
    std::string path = ::testing::TempDir() + "/missing_dir_xyz/none.uir";
    if (c.text)
        path = writeFile(c.text);

    ::testing::internal::CaptureStderr();
    int r = LoadPanel(0, path.c_str(), c.panelId);
    std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(r, c.code) << c.what;
    // A faulty file must leave no panel registered, not even part of one.
    EXPECT_TRUE(uir::panels().empty());
    ASSERT_FALSE(err.empty());
    // The only newline is the last character, so the message is exactly one line ending in '\n'.
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "not one line: " << err;
    // rfind with position 0 can only match at the start, so this checks that the line begins with
    // the path.
    EXPECT_EQ(err.rfind(path, 0), 0u) << "does not start with the file: " << err;
    for (const std::string &f : c.fragments)
        EXPECT_NE(err.find(f), std::string::npos) << "'" << f << "' not in: " << err;
}

// Each case is named by its what with every non-alphanumeric character replaced by '_', for
// example "missing file" becomes "missing_file". Test names must not contain spaces.
INSTANTIATE_TEST_SUITE_P(Loader, BrokenFileTest, ::testing::ValuesIn(brokenFiles()),
                         [](const auto &info) {
                             std::string n = info.param.what;
                             for (char &ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

TEST_F(RuntimeTest, LoaderRejectsBadNamesAndParents)
{
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(LoadPanel(0, "no-such-file.uir", 1), UIE_FILE);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("no-such-file.uir: resource file not found"), std::string::npos) << err;

    // A name of 10000 characters is refused as a bad argument. The message must stay under 200
    // bytes, so the name cannot be echoed in full.
    std::string longName(10000, 'a');
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(LoadPanel(0, longName.c_str(), 1), UIE_BAD_ARGUMENT);
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_LT(err.size(), 200u);

    EXPECT_EQ(LoadPanel(0, nullptr, 1), UIE_BAD_ARGUMENT);
    EXPECT_EQ(LoadPanel(0, "", 1), UIE_BAD_ARGUMENT);
    // After SetUp's reset no panel has handle 42, so it cannot be a parent.
    EXPECT_EQ(loadTestPanel(/*parent*/ 42), UIE_BAD_PANEL);

    ::testing::internal::CaptureStderr();
    // The temporary folder exists but is a directory, and is refused with UIE_FILE.
    EXPECT_EQ(LoadPanel(0, ::testing::TempDir().c_str(), 1), UIE_FILE);
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("not a regular file"), std::string::npos) << err;
    EXPECT_TRUE(uir::panels().empty());
}

// Handles follow load order whatever the resource ID. Panel 1 gets handle 1; panel 2 as a child of
// handle 1 gets 2; panel 1 again at top level gets 3.
TEST_F(RuntimeTest, LoadsEveryKindWithDeterministicHandles)
{
    EXPECT_EQ(loadTestPanel(), 1);
    EXPECT_EQ(loadTestPanel(1, 2), 2);
    EXPECT_EQ(loadTestPanel(0, 1), 3);

    uir::Panel *p = uir::findPanel(1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->def->title, "Проверка");
    EXPECT_EQ(p->def->menuBarId, 1);
    ASSERT_EQ(p->def->menus.size(), 1u);
    EXPECT_EQ(p->def->menus[0].items[0].callback, "recordMenu");
    // Panel 1's twelve control entries, one for each ID in the enum. The menu bar is not among
    // them.
    EXPECT_EQ(p->controls.size(), 12u);

    const uir::ControlDef *time = p->def->control(kTime);
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->kind, uir::ControlKind::Numeric);
    EXPECT_EQ(time->type, uir::ValueType::Float);
    EXPECT_TRUE(time->hasRange);
    EXPECT_DOUBLE_EQ(time->minimum, 0.001);
    EXPECT_EQ(time->format, "%.3f");
    // The line of the entry in kTestFile, counting the comment line as 1.
    EXPECT_EQ(time->line, 15);
    EXPECT_EQ(p->def->control(kTimer)->interval, 0.5);
    // A text control's label becomes its defaultString.
    EXPECT_EQ(p->def->control(kLabel)->defaultString, "Метка");
    EXPECT_EQ(p->def->control(kLabel)->font, uir::TextFont::Title);
    EXPECT_EQ(p->def->control(kLabel)->align, uir::TextAlign::Center);
    EXPECT_EQ(p->def->control(kLed)->onColor, "#e82a1e");
    // An LED given no off_color keeps it empty.
    EXPECT_EQ(p->def->control(kLed)->offColor, "");
    EXPECT_EQ(uir::findPanel(2)->parent, 1);
    EXPECT_EQ(uir::findPanel(1)->children, std::vector<int>{2});
}

TEST_F(RuntimeTest, AFileChangedOnDiskIsReadAgain)
{
    const std::string path = writeFile(std::string(kHead));
    // Both loads of the unchanged file must share one parsed file object, as compared by their
    // file members.
    const int first = LoadPanel(0, path.c_str(), 1), second = LoadPanel(0, path.c_str(), 1);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_EQ(uir::findPanel(first)->file, uir::findPanel(second)->file) << "read once";
    // Same test and default name, so this rewrites the file loaded above. "title: t" is 8
    // characters and becomes "title: changed".
    writeFile(std::string(kHead).replace(std::string(kHead).find("title: t"), 8, "title: changed"));
    const int again = LoadPanel(0, path.c_str(), 1);
    ASSERT_GT(again, 0);
    EXPECT_EQ(uir::findPanel(again)->def->title, "changed");
}

// Rewritten at the same size within the same second: the time of writing to
// the nanosecond tells.
TEST_F(RuntimeTest, AFileRewrittenAtTheSameSizeANanosecondLaterIsReadAgain)
{
    namespace fs = std::filesystem;
    // The new title "u" keeps the file the same length as before, so only its time of writing can
    // tell the two apart.
    const std::string path = writeFile(std::string(kHead));
    const fs::file_time_type written = fs::last_write_time(path);
    const int first = LoadPanel(0, path.c_str(), 1);
    ASSERT_GT(first, 0);
    writeFile(std::string(kHead).replace(std::string(kHead).find("title: t"), 8, "title: u"));
    // Sets the time to exactly one nanosecond after the first write. If the file system rounds
    // that away, the test is skipped rather than failed.
    fs::last_write_time(path, written + std::chrono::nanoseconds(1));
    if (fs::last_write_time(path) != written + std::chrono::nanoseconds(1))
        GTEST_SKIP() << "the file system does not keep nanoseconds";
    const int again = LoadPanel(0, path.c_str(), 1);
    ASSERT_GT(again, 0);
    EXPECT_EQ(uir::findPanel(again)->def->title, "u");
}

} // namespace
} // namespace rtest
