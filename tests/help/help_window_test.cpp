/*
 * Checks the help window against the manual found among the data files and against unusable ones.
 * ManualWindow opens the manual in a fresh HelpWindow for each test. The tests then act as the
 * operator would, by emitting the browser's anchorClicked and the contents tree's itemClicked
 * signals directly, and read back the page's document title or plain text. The showHtmlHelp and
 * DamagedManual tests instead look for the window among QApplication's visible top-level widgets.
 * Each of them closes its window at the end, so that a later test in the same process does not
 * pick up a stale one.
 */
#include "datafiles/data_files.h"
#include "help/viewer/help_viewer.h"
#include "help/viewer/help_window.h"

#include <QApplication>
#include <QImage>
#include <QTextDocument>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace helpviewer;

namespace {

// Yields an empty string when the data files hold no manual; opening that fails, and SetUp's
// assertion then prints what the window shows.
QString builtChm()
{
    const auto p = datafiles::find("TMV72.chm");
    return p ? QString::fromStdString(p->string()) : QString();
}

class ManualWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        window_.openFile(builtChm());
        // When opening fails, the window shows an error page instead, so its plain text is the
        // most telling assertion message.
        ASSERT_TRUE(window_.hasFile()) << window_.browser()->toPlainText().toStdString();
    }
    // The document title of whichever page the browser shows now.
    QString title() const { return window_.browser()->documentTitle(); }

    HelpWindow window_;
};

} // namespace

// Just after opening, the window names the product in its own title, shows the default topic and
// has a filled contents tree.
TEST_F(ManualWindow, OpensAtTheDefaultTopicWithItsContents)
{
    EXPECT_EQ(window_.windowTitle(), QStringLiteral("Справка — ТМВ72-10"));
    EXPECT_EQ(title(), QStringLiteral("Приборная панель ТМВ72-10"));
    EXPECT_GT(window_.contents()->topLevelItemCount(), 0);
}

struct FollowCase {
    const char *name;
    const char *link;
    const char *title; // of the page the window then shows
};

// Each case starts from the default page that the fixture opened.
class FollowLink : public ManualWindow, public ::testing::WithParamInterface<FollowCase> {};

TEST_P(FollowLink, OpensThePageInsideTheWindow)
{
    // Emitting the signal hands the link to whatever the window connected to it, as a click in the
    // page would, with no rendering or mouse events.
    emit window_.browser()->anchorClicked(QUrl(QString::fromUtf8(GetParam().link)));
    EXPECT_EQ(title(), QString::fromUtf8(GetParam().title));
}

// Relative, anchored, chm: and ms-its: links open pages inside the manual. For web, mail and file
// links the expected title stays the default page's. The name field becomes the test's name.
INSTANTIATE_TEST_SUITE_P(
    Cases, FollowLink,
    ::testing::Values(FollowCase{"Relative", "commands.html", "Команды каналам"},
                      FollowCase{"RelativeWithAnchor", "commands.html#manual", "Команды каналам"},
                      FollowCase{"OwnScheme", "chm:/selftest.html", "Самоконтроль"},
                      FollowCase{"MsIts", "ms-its:TMV72.chm::/states.html#poll", "Времена и состояния каналов"},
                      FollowCase{"Http", "http://example.org/", "Приборная панель ТМВ72-10"},
                      FollowCase{"Mailto", "mailto:operator@example.org", "Приборная панель ТМВ72-10"},
                      FollowCase{"FileScheme", "file:///etc/passwd", "Приборная панель ТМВ72-10"}),
    [](const auto &info) { return std::string(info.param.name); });

// After a page opens, a relative link is resolved against that page, and the browser's history
// then steps back and forth between the two pages.
TEST_F(ManualWindow, LinksOfTheNewPageResolveAgainstIt)
{
    emit window_.browser()->anchorClicked(QUrl(QStringLiteral("errors.html")));
    ASSERT_EQ(title(), QStringLiteral("Ошибки"));
    emit window_.browser()->anchorClicked(QUrl(QStringLiteral("selftest.html")));
    EXPECT_EQ(title(), QStringLiteral("Самоконтроль"));
    window_.browser()->backward();
    EXPECT_EQ(title(), QStringLiteral("Ошибки"));
    window_.browser()->forward();
    EXPECT_EQ(title(), QStringLiteral("Самоконтроль"));
}

TEST_F(ManualWindow, AMissingPageIsSaidSo)
{
    // The message names the page by its path inside the manual, hence the leading slash.
    emit window_.browser()->anchorClicked(QUrl(QStringLiteral("absent.html")));
    EXPECT_TRUE(window_.browser()->toPlainText().contains(QStringLiteral("/absent.html не найден")))
        << window_.browser()->toPlainText().toStdString();
}

// Resources that the pages refer to come from inside the manual: the image bytes must decode and
// the style sheet must read as text. A URL outside the manual gives an invalid variant, that is,
// no data.
TEST_F(ManualWindow, ServesImagesAndStyleSheetsFromTheFile)
{
    const QVariant image = window_.browser()->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("logo.png")));
    EXPECT_FALSE(QImage::fromData(image.toByteArray()).isNull());
    const QVariant css = window_.browser()->loadResource(QTextDocument::StyleSheetResource, QUrl(QStringLiteral("style.css")));
    EXPECT_TRUE(css.toString().contains(QStringLiteral("font-family")));
    // Nothing is fetched from outside the file.
    const QVariant outside = window_.browser()->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("file:///etc/hostname")));
    EXPECT_FALSE(outside.isValid());
}

TEST_F(ManualWindow, AContentsEntryOpensItsPage)
{
    QTreeWidgetItem *target = nullptr;
    // Walks the whole tree, nested entries included; if a title repeated, the last match would be
    // the one clicked.
    for (QTreeWidgetItemIterator it(window_.contents()); *it; ++it) {
        if ((*it)->text(0) == QStringLiteral("Демо-режим"))
            target = *it;
    }
    ASSERT_NE(target, nullptr);
    // Column 0 is the column whose text was matched.
    emit window_.contents()->itemClicked(target, 0);
    EXPECT_EQ(title(), QStringLiteral("Демо-режим"));
}

// One way a manual file can be unusable, paired with the wording the window must show for it.
struct BadFileCase {
    const char *name;
    std::string content; // empty with missing = true: no file at all
    bool missing;
    const char *expected;
};

class BadManualFile : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(BadManualFile, IsSaidSoInTheWindow)
{
    const BadFileCase &c = GetParam();
    // mkdtemp replaces the X's in place, so pattern then names the new folder that the manual is
    // written into.
    char pattern[] = "/tmp/tmv72-win-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path path = fs::path(pattern) / "TMV72.chm";
    // In the missing case nothing is written, so the path names no file.
    if (!c.missing)
        std::ofstream(path, std::ios::binary) << c.content;

    HelpWindow window;
    window.openFile(QString::fromStdString(path.string()));
    const QString shown = window.browser()->toPlainText();
    // The folder is removed before any expectation runs, so a failing check still cleans up; the
    // shown text was captured just before.
    fs::remove_all(pattern);

    // Every error page names the full path it tried and says what is wrong with that file.
    EXPECT_FALSE(window.hasFile());
    EXPECT_TRUE(shown.contains(QString::fromStdString(path.string()))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QString::fromUtf8(c.expected))) << shown.toStdString();
}

// An empty file and a file that is not CHM both count as damaged, unlike an absent one.
INSTANTIATE_TEST_SUITE_P(Cases, BadManualFile,
                         ::testing::Values(BadFileCase{"Missing", "", true, "не найден"},
                                           BadFileCase{"Empty", "", false, "повреждён"},
                                           BadFileCase{"NotAChm", "<html>не CHM</html>", false, "повреждён"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ShowHtmlHelp, OneWindowRaisedAgainAndAMissingFileSaidSo)
{
    // Collects only visible help windows, so windows closed by earlier tests are not counted.
    auto helpWindows = [] {
        QList<HelpWindow *> found;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *h = qobject_cast<HelpWindow *>(w); h && h->isVisible())
                found.append(h);
        }
        return found;
    };

    showHtmlHelp("TMV72.chm");
    // The second call raises the existing window rather than opening another, so exactly one stays
    // visible.
    showHtmlHelp("TMV72.chm");
    auto windows = helpWindows();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_TRUE(windows.front()->hasFile());
    EXPECT_EQ(windows.front()->browser()->documentTitle(), QStringLiteral("Приборная панель ТМВ72-10"));

    // A missing file is reported in that same window; closing it afterwards hides it from the next
    // test's search of visible widgets.
    showHtmlHelp("TMV72-absent.chm");
    windows = helpWindows();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_TRUE(windows.front()->browser()->toPlainText().contains(QStringLiteral("Файл справки TMV72-absent.chm не найден")));
    windows.front()->close();
}

// Damaged manuals that once crashed or hung the panel (a divide by zero on
// open and on read, a decompressor reset crash, a heap over-read, a 4 GB
// allocation, an endless enumeration): each gives the help-unavailable page
// through the window the panel opens, and the panel goes on. Most are cut-off
// copies that the header's length gives away; with that length made to agree
// they reach the decompressor, which must refuse them too.
struct DamagedCase {
    // Name of a reproducer inside TMV72_DAMAGED_CHM_DIR.
    const char *file;
    // When true, the test plays a copy whose header length is set to the copy's real size.
    bool lengthMended;
};

class DamagedManual : public ::testing::TestWithParam<DamagedCase> {};

// Reads the whole reproducer first; an empty read means the file is absent and fails the test
// rather than passing on nothing. Without mending, the original is opened in place and the scratch
// folder stays empty until it is removed.
TEST_P(DamagedManual, ShowsTheHelpUnavailablePage)
{
    const std::string original = std::string(TMV72_DAMAGED_CHM_DIR) + "/" + GetParam().file;
    std::ifstream in(original, std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    ASSERT_FALSE(bytes.empty()) << original;
    std::string path = original;
    char scratch[] = "/tmp/tmv72-damaged-XXXXXX";
    ASSERT_NE(mkdtemp(scratch), nullptr);
    if (GetParam().lengthMended) {
        // Header section 0 (its offset at 0x38) holds the file's length at its offset 8.
        std::uint64_t sec0 = 0;
        // Reads the section's offset as an eight-byte little-endian number: byte 0x3F is shifted
        // in first and byte 0x38 last, so the bytes 58 00 00 00 00 00 00 00 give 0x58.
        for (int i = 7; i >= 0; --i)
            sec0 = (sec0 << 8) | static_cast<unsigned char>(bytes[0x38 + static_cast<std::size_t>(i)]);
        // Mends the copy only when the eight length bytes at sec0 + 8 lie inside the file;
        // otherwise the copy is written unchanged.
        if (sec0 + 16 <= bytes.size()) {
            std::uint64_t length = bytes.size();
            // Writes the real size low byte first, shifting it right by eight at each step; a
            // 4660-byte copy gets 34 12 00 00 00 00 00 00.
            for (std::size_t i = 0; i < 8; ++i, length >>= 8)
                bytes[static_cast<std::size_t>(sec0) + 8 + i] = static_cast<char>(length & 0xFF);
        }
        // The copy keeps the reproducer's name inside the scratch folder, and it is this path that
        // the page must show.
        path = std::string(scratch) + "/" + GetParam().file;
        std::ofstream(path, std::ios::binary) << bytes;
    }

    showHtmlHelp(path);
    HelpWindow *window = nullptr;
    // Ends on the last visible help window; earlier tests close theirs, so it is the one this call
    // opened or raised.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *h = qobject_cast<HelpWindow *>(w); h && h->isVisible())
            window = h;
    }
    // Removed before the assertions, so a failure still cleans up.
    fs::remove_all(scratch);
    ASSERT_NE(window, nullptr);
    const QString shown = window->browser()->toPlainText();
    // Whatever the damage, the window must show the same help-unavailable page and name the path
    // it was given.
    EXPECT_EQ(window->browser()->documentTitle(), QStringLiteral("Справка недоступна")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QString::fromStdString(path))) << shown.toStdString();
    window->close();
}

// Every reproducer runs as it is, and all of them except the allocation one also run mended.
INSTANTIATE_TEST_SUITE_P(
    Reproducers, DamagedManual,
    ::testing::Values(DamagedCase{"sigfpe-open.chm", false}, DamagedCase{"sigfpe-retrieve.chm", false},
                      DamagedCase{"sigsegv-lzxreset.chm", false}, DamagedCase{"heap-overflow-read.chm", false},
                      DamagedCase{"oom-4GB-malloc.chm", false}, DamagedCase{"timeout.chm", false},
                      DamagedCase{"sigfpe-open.chm", true}, DamagedCase{"sigfpe-retrieve.chm", true},
                      DamagedCase{"sigsegv-lzxreset.chm", true}, DamagedCase{"heap-overflow-read.chm", true},
                      DamagedCase{"timeout.chm", true}),
    [](const auto &info) {
        // Builds a valid test name: it drops the four-character .chm ending, turns every other
        // non-alphanumeric character into an underscore and marks mended runs, so a mended
        // sigfpe-open.chm becomes sigfpe_open_LengthMended.
        std::string name = info.param.file;
        name = name.substr(0, name.size() - 4);
        for (char &c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name + (info.param.lengthMended ? "_LengthMended" : "");
    });
