#include "help/viewer/data_file.h"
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

QString builtChm()
{
    const auto p = findDataFile("TMV72.chm");
    return p ? QString::fromStdString(p->string()) : QString();
}

class ManualWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        window_.openFile(builtChm());
        ASSERT_TRUE(window_.hasFile()) << window_.browser()->toPlainText().toStdString();
    }
    QString title() const { return window_.browser()->documentTitle(); }

    HelpWindow window_;
};

} // namespace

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

class FollowLink : public ManualWindow, public ::testing::WithParamInterface<FollowCase> {};

TEST_P(FollowLink, OpensThePageInsideTheWindow)
{
    emit window_.browser()->anchorClicked(QUrl(QString::fromUtf8(GetParam().link)));
    EXPECT_EQ(title(), QString::fromUtf8(GetParam().title));
}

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
    emit window_.browser()->anchorClicked(QUrl(QStringLiteral("absent.html")));
    EXPECT_TRUE(window_.browser()->toPlainText().contains(QStringLiteral("/absent.html не найден")))
        << window_.browser()->toPlainText().toStdString();
}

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
    for (QTreeWidgetItemIterator it(window_.contents()); *it; ++it) {
        if ((*it)->text(0) == QStringLiteral("Демо-режим"))
            target = *it;
    }
    ASSERT_NE(target, nullptr);
    emit window_.contents()->itemClicked(target, 0);
    EXPECT_EQ(title(), QStringLiteral("Демо-режим"));
}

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
    char pattern[] = "/tmp/tmv72-win-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path path = fs::path(pattern) / "TMV72.chm";
    if (!c.missing)
        std::ofstream(path, std::ios::binary) << c.content;

    HelpWindow window;
    window.openFile(QString::fromStdString(path.string()));
    const QString shown = window.browser()->toPlainText();
    fs::remove_all(pattern);

    EXPECT_FALSE(window.hasFile());
    EXPECT_TRUE(shown.contains(QString::fromStdString(path.string()))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QString::fromUtf8(c.expected))) << shown.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, BadManualFile,
                         ::testing::Values(BadFileCase{"Missing", "", true, "не найден"},
                                           BadFileCase{"Empty", "", false, "повреждён"},
                                           BadFileCase{"NotAChm", "<html>не CHM</html>", false, "повреждён"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ShowHtmlHelp, OneWindowRaisedAgainAndAMissingFileSaidSo)
{
    auto helpWindows = [] {
        QList<HelpWindow *> found;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *h = qobject_cast<HelpWindow *>(w); h && h->isVisible())
                found.append(h);
        }
        return found;
    };

    showHtmlHelp("TMV72.chm");
    showHtmlHelp("TMV72.chm");
    auto windows = helpWindows();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_TRUE(windows.front()->hasFile());
    EXPECT_EQ(windows.front()->browser()->documentTitle(), QStringLiteral("Приборная панель ТМВ72-10"));

    showHtmlHelp("TMV72-absent.chm");
    windows = helpWindows();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_TRUE(windows.front()->browser()->toPlainText().contains(QStringLiteral("Файл справки TMV72-absent.chm не найден")));
    windows.front()->close();
}
