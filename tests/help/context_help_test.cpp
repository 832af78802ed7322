/*
 * Tests loadContextTopic, which looks up a numbered topic in a YAML help file, and
 * contextPopupHtml, which turns a topic into HTML for the popup. The built file must give a titled
 * Russian text for every context number the panel uses. Files written to the scratch folder check
 * each fault: missing, unreadable YAML, wrong shapes, empty texts, folders, oversize files and
 * deep nests. Each must give found false, an empty title, and a short Russian message naming the
 * file or topic. Texts must reach the popup as literal text, never as markup.
 */
#include "help/viewer/context_help.h"

#include <QTextDocument>

#include <gtest/gtest.h>

#include "tests/support/scratch_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using helpviewer::contextPopupHtml;
using helpviewer::loadContextTopic;

namespace {

bool hasCyrillic(const QString &s)
{
    // Only the basic Cyrillic block, U+0400 to U+04FF, is tested; it holds every letter of
    // Russian.
    for (const QChar c : s) {
        if (c.unicode() >= 0x0400 && c.unicode() <= 0x04FF)
            return true;
    }
    return false;
}

using HelpScratch = ScratchFolder;

} // namespace

// Every context number the panel asks for has a text in the file the build
// puts beside the executables (a bare name is looked for there).
TEST(BuiltContextHelp, EveryTopicOfThePanelHasARussianText)
{
    // The numbers are context 0, then 101 to 118 and 130 to 132: 22 topics in all.
    std::vector<unsigned long> topics{0};
    for (unsigned long t = 101; t <= 118; ++t)
        topics.push_back(t);
    for (unsigned long t = 130; t <= 132; ++t)
        topics.push_back(t);

    for (const unsigned long topic : topics) {
        SCOPED_TRACE("topic " + std::to_string(topic));
        const auto t = loadContextTopic("TMV72.hlp", topic);
        ASSERT_TRUE(t.found) << t.text.toStdString();
        EXPECT_FALSE(t.title.trimmed().isEmpty());
        EXPECT_TRUE(hasCyrillic(t.text)) << t.text.toStdString();
    }
}

TEST(BuiltContextHelp, GeneralPageTellsHowToArmContextHelp)
{
    const auto t = loadContextTopic("TMV72.hlp", 0);
    ASSERT_TRUE(t.found);
    EXPECT_TRUE(t.text.contains(QStringLiteral("«Справка»")));
    EXPECT_TRUE(t.text.contains(QStringLiteral("«Что это?»")));
}

struct BadHelpCase {
    const char *name;
    const char *content; // nullptr: no file is written
    unsigned long topic;
    const char *expected; // in the message; "%f" stands for the file's path
};

class BadHelpFile : public HelpScratch, public ::testing::WithParamInterface<BadHelpCase> {};

TEST_P(BadHelpFile, GivesAShortMessageThatNamesTheFileOrTopic)
{
    const BadHelpCase &c = GetParam();
    // With no content the path is built but nothing is written, which gives the Missing case.
    const std::string path = c.content ? write("help.hlp", c.content) : (dir_ / "help.hlp").string();
    const auto t = loadContextTopic(path, c.topic);
    EXPECT_FALSE(t.found);
    EXPECT_TRUE(t.title.isEmpty());
    // %f becomes the scratch path, because the message must name the file exactly as it was passed
    // in.
    const QString expected = QString::fromUtf8(c.expected).replace(QStringLiteral("%f"), QString::fromStdString(path));
    EXPECT_TRUE(t.text.contains(expected)) << t.text.toStdString();
}

// TopicNumberNotDecimal shows that keys are read only as decimal, so 0x65 does not match topic 101
// even though it is 101 in hex. A missing text and a whitespace-only text both count as empty. A
// text or topic given as a list is reported as damage.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadHelpFile,
    ::testing::Values(
        BadHelpCase{"Missing", nullptr, 101, "Файл справки %f не найден"},
        BadHelpCase{"MissingTopic", "101:\n  title: A\n  text: Б\n", 125, "Раздел 125 не найден в файле справки %f"},
        BadHelpCase{"TopicNumberNotDecimal", "0x65:\n  text: Б\n", 101, "Раздел 101 не найден"},
        BadHelpCase{"UnclosedList", "101: [a, b\n", 101, "Файл справки %f повреждён: строка"},
        BadHelpCase{"BadIndent", "101:\n  text: а\n bad: б\n", 101, "Файл справки %f повреждён: строка"},
        BadHelpCase{"NotAMap", "- a\n- b\n", 101, "Файл справки %f повреждён"},
        BadHelpCase{"EmptyFile", "", 101, "Файл справки %f повреждён"},
        BadHelpCase{"EmptyText", "101:\n  title: Заголовок\n  text: \"  \"\n", 101, "Раздел 101 в файле справки %f пуст"},
        BadHelpCase{"NoText", "101:\n  title: Заголовок\n", 101, "Раздел 101 в файле справки %f пуст"},
        BadHelpCase{"TextIsAList", "101:\n  text: [a, b]\n", 101, "Файл справки %f повреждён"},
        BadHelpCase{"TopicIsAList", "101: [a, b]\n", 101, "Файл справки %f повреждён"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(HelpScratch, ABareNameIsNotLookedForInTheWorkingDirectory)
{
    write("OnlyHere.hlp", "101:\n  text: Б\n");
    const fs::path before = fs::current_path();
    // The directory is switched to the folder that holds the file and restored straight after the
    // call, so later tests run in the old working directory.
    fs::current_path(dir_);
    const auto t = loadContextTopic("OnlyHere.hlp", 101);
    fs::current_path(before);
    EXPECT_FALSE(t.found);
    EXPECT_EQ(t.text, QStringLiteral("Файл справки OnlyHere.hlp не найден"));
}

TEST_F(HelpScratch, ADirectoryIsNotAHelpFile)
{
    const auto t = loadContextTopic(dir_.string(), 101);
    EXPECT_FALSE(t.found);
    // A path naming a folder must be refused with its own message, not reported as missing or
    // damaged.
    EXPECT_EQ(t.text, QString::fromStdString("Файл справки " + dir_.string() + " является папкой, а не обычным файлом"));
}

TEST_F(HelpScratch, AnOversizedFileIsRefusedUnread)
{
    std::string big = "101:\n  text: >-\n";
    // The text is grown past 2 MiB in whole lines, so the file is valid apart from its size; the
    // refusal (слишком велик) must come from the size alone.
    while (big.size() < 2 * 1024 * 1024)
        big += "    Очень длинный текст подсказки.\n";
    const std::string path = write("big.hlp", big);
    const auto t = loadContextTopic(path, 101);
    EXPECT_FALSE(t.found);
    EXPECT_TRUE(t.text.contains(QStringLiteral("слишком велик"))) << t.text.toStdString();
}

TEST_F(HelpScratch, ADeepNestIsRefusedWithoutOverflowingTheStack)
{
    // Half a million opening brackets on one line. The parser must refuse the nesting as damage
    // instead of recursing once per bracket.
    const std::string path = write("deep.hlp", "101: " + std::string(500000, '['));
    const auto t = loadContextTopic(path, 101);
    EXPECT_FALSE(t.found);
    EXPECT_TRUE(t.text.contains(QStringLiteral("повреждён"))) << t.text.toStdString();
}

// The texts of the help file are shown as they are written, never as markup.
TEST_F(HelpScratch, MarkupInTheFileIsShownLiterally)
{
    // The title and text hold tags, an ampersand, and a \n escape that the double-quoted YAML
    // string turns into a line break.
    const std::string path = write("markup.hlp",
                                   "105:\n"
                                   "  title: \"<i>Индикатор</i>\"\n"
                                   "  text: \"Горит <b>красным</b> & <img src=x.png>\\nвторая строка\"\n");
    const auto t = loadContextTopic(path, 105);
    ASSERT_TRUE(t.found) << t.text.toStdString();

    // Taking toPlainText of the rendered HTML shows what the user sees. If the tags were not
    // escaped, they would disappear from this text.
    QTextDocument doc;
    doc.setHtml(contextPopupHtml(t));
    const QString shown = doc.toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("<i>Индикатор</i>"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Горит <b>красным</b> & <img src=x.png>"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("\nвторая строка"))) << shown.toStdString();
}

TEST(ContextPopupText, AMissingFileIsSaidSoInThePopup)
{
    const auto t = loadContextTopic("TMV72-absent.hlp", 101);
    QTextDocument doc;
    doc.setHtml(contextPopupHtml(t));
    // The plain text must equal the message exactly, so no title or other text is added around it.
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("Файл справки TMV72-absent.hlp не найден"));
}
