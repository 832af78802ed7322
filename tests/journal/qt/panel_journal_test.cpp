// The journal of the running panel, offscreen: the application on the Qt
// back end and the simulated mainframe, the driver's observer feeding the
// journal, the status line under the main panel and the journal window.
// The callbacks are called as the run-time would call them.
#include "journal/qt/event_table.h"
#include "journal/qt/journal_window.h"
#include "journal/qt/panel_journal.h"
#include "journal/qt/status_line.h"
#include "journal/qt/timeline_view.h"
#include "journal/csv.h"
#include "journal/words.h"
#include "tests/journal/python.h"
#include "tests/journal/qt/running_panel.h"
#include "runtime/qt/qt_backend.h"
#include "runtime/runtime.h"
#include "tmv72/tmv72app.h"
#include "visa/visa_control.h"

#include <QAction>
#include <QFile>
#include <QImage>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using journalui::EventTable;
using journalui::PanelJournal;

namespace {

const char kTwoModules[] = R"(interfaces:
  - name: VXI0
    devices:
      - {la: 24, slot: 5, mainframe_la: 0, model_code: 0x108}
      - {la: 40, slot: 9, mainframe_la: 32, model_code: 0x108}
)";

const char kBroken[] = "interfaces:\n  - name: VXI0\n    devises: []\n";

std::string tempFile(const std::string &text, const char *suffix)
{
    static int n = 0;
    const std::string path = ::testing::TempDir() + "panel_journal_" + std::to_string(getpid()) +
                             "_" + std::to_string(++n) + suffix;
    std::ofstream(path) << text;
    return path;
}

// The application on the simulated mainframe `yaml` (running_panel.h).
void runPanel(const char *yaml, const std::function<void(PanelJournal &)> &body,
              std::vector<std::string> *boxes = nullptr)
{
    const std::string file = tempFile(yaml, ".yaml");
    runPanelAt(file, body, boxes);
    unlink(file.c_str());
}

void select(std::initializer_list<int> channels)
{
    for (int n = 1; n <= 10; ++n)
        SetCtrlValInt(mainPanel, chanSelectCtrl[n - 1], 0);
    for (int n : channels)
        SetCtrlValInt(mainPanel, chanSelectCtrl[n - 1], 1);
}

int press(CtrlCallbackPtr callback, int control)
{
    return callback(mainPanel, control, EVENT_COMMIT, nullptr, 0, 0);
}

int tick()
{
    return PollChannelStates(mainPanel, MAIN_TIMER, EVENT_TIMER_TICK, nullptr, 0, 0);
}

QString cell(EventTable *table, int row, int column)
{
    return table->data(table->index(row, column), Qt::DisplayRole).toString();
}

QAction *menuAction(const QString &text)
{
    auto *main = qobject_cast<QMainWindow *>(uir::qtPanelWindow(mainPanel));
    if (!main)
        return nullptr;
    for (QAction *menu : main->menuBar()->actions())
        if (menu->menu())
            for (QAction *a : menu->menu()->actions())
                if (a->text() == text)
                    return a;
    return nullptr;
}

TEST(PanelJournal, TenShortCommandsGiveTenBarsAndTenRows)
{
    runPanel(kOneModule, [](PanelJournal &pj) {
        // Connected at start-up, before any command: no ДЕМО.
        EXPECT_TRUE(pj.statusLine()->demoText().isEmpty()) << pj.statusLine()->demoText().toStdString();
        for (int n = 1; n <= 10; ++n) {
            select({n});
            ASSERT_EQ(press(StartTimedCommand, MAIN_START), 0) << "channel " << n;
        }
        // Each pulse on its lane, as long as it was commanded (0.05 s, a
        // float widened to double), though no poll saw any of them.
        for (int n = 1; n <= 10; ++n) {
            const auto &bars = pj.timeline().lane(n).bars;
            ASSERT_EQ(bars.size(), 1u) << "channel " << n;
            EXPECT_NEAR(double(bars[0].end - bars[0].start), 50e6, 1.0) << "channel " << n;
            EXPECT_FALSE(bars[0].manual);
        }

        // The journal window, from Модуль → Журнал… (Ctrl+J).
        QAction *item = menuAction(QStringLiteral("Журнал…"));
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->isVisible());
        EXPECT_EQ(item->shortcut(), QKeySequence(QStringLiteral("Ctrl+J")));
        item->trigger();
        ASSERT_NE(pj.window(), nullptr);
        EXPECT_TRUE(pj.window()->isVisible());
        EventTable *table = pj.window()->table();
        table->catchUp();
        int starts = 0;
        for (int r = 0; r < table->rowCount(); ++r)
            if (cell(table, r, EventTable::What) == QStringLiteral("Пуск")) {
                ++starts;
                EXPECT_EQ(cell(table, r, EventTable::Channels), QString::number(starts));
                EXPECT_EQ(cell(table, r, EventTable::Times), QStringLiteral("0,05 с"));
                EXPECT_EQ(cell(table, r, EventTable::Status), QStringLiteral("выполнено"));
            }
        EXPECT_EQ(starts, 10);

        // Connected: the line says what was done last, and no ДЕМО.
        EXPECT_TRUE(pj.statusLine()->eventText().endsWith(QStringLiteral("  Пуск: канал 10 — выполнено")))
            << pj.statusLine()->eventText().toStdString();
        EXPECT_TRUE(pj.statusLine()->demoText().isEmpty());
    });
}

TEST(PanelJournal, FailedCommandShowsTheDriversText)
{
    std::vector<std::string> boxes;
    runPanel(
        kOneModule,
        [&](PanelJournal &pj) {
            pj.openWindow();
            select({2, 6});
            // The channels' times are written, then the start's block write
            // (the third) times out.
            ASSERT_EQ(tmv72visa_sim_fail("viMoveOut16", 3, -1073807339), 0);
            EXPECT_NE(press(StartTimedCommand, MAIN_START), 0);
            ASSERT_EQ(boxes.size(), 1u);
            const std::string shown = boxes[0].substr(boxes[0].find(": ") + 2);
            EXPECT_EQ(boxes[0], "Сообщение об ошибке: " + shown);

            const journal::Event *e = pj.journal().last();
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->kind, journal::EventKind::Start);
            EXPECT_EQ(e->status, -1073807339);
            EXPECT_EQ(e->text, shown);
            EXPECT_TRUE(pj.statusLine()->eventText().endsWith(
                QString::fromStdString("Пуск: каналы 2, 6 — " + shown)))
                << pj.statusLine()->eventText().toStdString();
            EventTable *table = pj.window()->table();
            table->catchUp();
            EXPECT_EQ(cell(table, table->rowCount() - 1, EventTable::Status).toStdString(), shown);
            // No bar for what the module never got; a mark where it failed.
            EXPECT_TRUE(pj.timeline().lane(2).bars.empty());
            EXPECT_EQ(pj.timeline().lane(6).marks.size(), 1u);
        },
        &boxes);
}

TEST(PanelJournal, HelpRequestStopsThePollAndTheLineMarksTheLampsAge)
{
    runPanel(kOneModule, [](PanelJournal &pj) {
        journalui::StatusLine *line = pj.statusLine();
        journal::Nanos now = journal::monotonicNow();
        line->setClock([&now] { return now; });

        select({4});
        ASSERT_EQ(press(StartTimedCommand, MAIN_START), 0);
        ASSERT_EQ(tick(), 0);
        const journal::Nanos read = pj.journal().lastStateRead();
        ASSERT_NE(read, 0);
        // The panel's timer reads every 0.25 s: 0.4 s after a read is not
        // yet old, while the poll runs.
        now = read + 400'000'000;
        line->refresh();
        EXPECT_FALSE(line->statesStale()) << line->ageText().toStdString();

        // «Что это?» stops the poll: the ticks read nothing more...
        ArmContextHelp(MAIN_MENUBAR, MENU_HELP_WHATSTHIS, nullptr, mainPanel);
        ASSERT_EQ(tick(), 0);
        EXPECT_EQ(pj.journal().lastStateRead(), read);
        // ...and once two intervals have passed, the lamps' age is marked.
        now = read + 600'000'000;
        line->refresh();
        EXPECT_TRUE(line->statesStale());
        EXPECT_TRUE(line->ageText().endsWith(QStringLiteral(" — опрос остановлен")))
            << line->ageText().toStdString();
        helpMode = 0;
        SetMouseCursor(VAL_DEFAULT_CURSOR);
    });
}

TEST(PanelJournal, BrokenSimulatorFileIsTheDemoReason)
{
    runPanel(kBroken, [](PanelJournal &pj) {
        ASSERT_GE(pj.journal().size(), 1u);
        const journal::Event &first = pj.journal().at(0);
        EXPECT_EQ(first.kind, journal::EventKind::VisaChoice);
        const QString demo = pj.statusLine()->demoText();
        EXPECT_TRUE(demo.startsWith(QStringLiteral("ДЕМО — нет VISA: "))) << demo.toStdString();
        EXPECT_TRUE(demo.contains(QStringLiteral("строка 3"))) << demo.toStdString();
        EXPECT_TRUE(demo.contains(QStringLiteral("[unknown key 'devises'"))) << demo.toStdString();
    });
}

// The rows of a CSV file as Python's csv module reads them: the header's
// names, then each row's event and status, one line each.
std::string readWithPython(const std::string &csvPath)
{
    return journaltest::python(R"(
import csv, sys
with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:
    rows = list(csv.DictReader(f, delimiter=';'))
    print(','.join(rows[0].keys()) if rows else '')
    for row in rows:
        print(row['событие'] + '|' + row['статус'] + '|' + row['время'][:2])
)", csvPath);
}

TEST(PanelJournal, CsvOfAShortSessionReadsBack)
{
    std::string expected, csv = tempFile("", ".csv");
    runPanel(kOneModule, [&](PanelJournal &pj) {
        select({2, 3});
        press(StartTimedCommand, MAIN_START);
        tick();
        select({5});
        press(SwitchChannelsByHand, MAIN_MANUAL_ON);
        press(ResetModule, MAIN_RESET);
        pj.openWindow();
        QString error;
        ASSERT_TRUE(pj.window()->saveCsv(QString::fromStdString(csv), error)) << error.toStdString();
        expected = "номер,время,событие,каналы,длительность_с,статус,текст,подробности\n";
        for (std::size_t i = 0; i < pj.journal().size(); ++i) {
            const journal::Event &e = pj.journal().at(i);
            expected += journal::eventName(e) + "|" + std::to_string(e.status) + "|20\n";
        }
    });
    EXPECT_EQ(readWithPython(csv), expected);
    EXPECT_NE(expected.find("VISA|0|20\nПодключение|0|20\nПуск|0|20\n"), std::string::npos) << expected;
    EXPECT_NE(expected.find("Включение|0|20\nСброс|0|20\nСостояния|0|20\n"), std::string::npos) << expected;
    unlink(csv.c_str());
}

// What switches every channel off on the operator's word: the reset button,
// the self-test, choosing another module.
struct OffCase {
    const char *name;
    const char *yaml;
    std::function<void()> act;
    const char *why; // the reason the journal gives
};

class SwitchedOff : public ::testing::TestWithParam<OffCase> {};

TEST_P(SwitchedOff, ChannelThreeIsJournalledOffAndItsLevelEnds)
{
    const OffCase &c = GetParam();
    runPanel(c.yaml, [&](PanelJournal &pj) {
        if (pj.journal().openSession() == 0) { // two modules: choose the first
            SetCtrlValInt(selectPanel, SELECT_LIST, 0);
            ASSERT_EQ(ConnectByButton(selectPanel, SELECT_CONNECT, EVENT_COMMIT, nullptr, 0, 0), 0);
        }
        select({3});
        ASSERT_EQ(press(SwitchChannelsByHand, MAIN_MANUAL_ON), 0);
        ASSERT_EQ(tick(), 0);
        ASSERT_EQ(pj.journal().last()->kind, journal::EventKind::States);
        ASSERT_EQ(pj.journal().last()->states[2], 1) << "the poll saw channel 3 on";
        const std::size_t before = pj.journal().size();

        c.act();
        // Any command, and the poll after it: the module reads all off.
        select({1});
        ASSERT_EQ(press(StartTimedCommand, MAIN_START), 0);
        ASSERT_EQ(tick(), 0);

        const journal::Event *off = nullptr;
        for (std::size_t i = before; i < pj.journal().size(); ++i) {
            const journal::Event &e = pj.journal().at(i);
            if (e.kind == journal::EventKind::States && e.hasChannel(3)) {
                EXPECT_EQ(off, nullptr) << "channel 3 switched off once";
                off = &e;
            }
        }
        ASSERT_NE(off, nullptr);
        EXPECT_EQ(off->states[2], 0);
        EXPECT_EQ(journal::outcome(*off), "3 выкл");
        EXPECT_EQ(journal::details(*off), c.why);

        // The polled track of channel 3 ends where it was switched off.
        const auto &levels = pj.timeline().lane(3).levels;
        ASSERT_FALSE(levels.empty());
        EXPECT_EQ(levels.back().state, 0);
        for (const journal::Level &l : levels) {
            if (l.state != 0) {
                EXPECT_EQ(l.end, off->time);
            }
        }
        EXPECT_FALSE(pj.timeline().lane(3).bars.empty());
        EXPECT_LE(pj.timeline().lane(3).bars.back().end, off->time) << "the manual bar ends too";

        // The table and the CSV say so.
        pj.openWindow();
        EventTable *table = pj.window()->table();
        table->catchUp();
        bool shown = false;
        for (int r = 0; r < table->rowCount(); ++r)
            shown = shown || cell(table, r, EventTable::Status) == QStringLiteral("3 выкл");
        EXPECT_TRUE(shown);
        std::ostringstream csv;
        journal::writeCsv(pj.journal(), csv);
        EXPECT_NE(csv.str().find(std::string(";3 выкл;") + c.why + "\n"), std::string::npos) << csv.str();
    });
}

INSTANTIATE_TEST_SUITE_P(
    Table, SwitchedOff,
    ::testing::Values(
        OffCase{"Reset", kOneModule, [] { press(ResetModule, MAIN_RESET); }, "после сброса"},
        OffCase{"SelfTest", kOneModule, [] { press(RunSelfTest, MAIN_SELFTEST); },
                "после самоконтроля"},
        // The panel resets the module it leaves before it opens the other.
        OffCase{"AnotherModule", kTwoModules,
                [] {
                    SetCtrlValInt(selectPanel, SELECT_LIST, 1);
                    ConnectByButton(selectPanel, SELECT_CONNECT, EVENT_COMMIT, nullptr, 0, 0);
                },
                "после сброса"}),
    [](const ::testing::TestParamInfo<OffCase> &info) { return info.param.name; });

// Pixels of the pulses' blue in a picture.
int pulsePixels(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == QColor(0x2a, 0x7f, 0xd4);
    return n;
}

TEST(PanelJournal, PngOfTheWholeSessionOrTheVisibleView)
{
    runPanel(kOneModule, [](PanelJournal &pj) {
        select({2, 5});
        ASSERT_EQ(press(StartTimedCommand, MAIN_START), 0);
        pj.openWindow();
        journalui::JournalWindow *window = pj.window();
        journalui::TimelineView *view = window->timeline();
        // Two minutes on, zoomed in on the present: the pulses are out of view.
        const journal::Nanos later = journal::monotonicNow() + 120'000'000'000;
        view->setClock([later] { return later; });
        view->setSpan(2'000'000'000);

        EXPECT_EQ(window->pngRange(), journalui::JournalWindow::PngRange::WholeSession);
        const auto [from, to] = view->wholeSession();
        EXPECT_LT(from, pj.journal().at(0).time);
        EXPECT_GE(to, later);
        const QImage whole = view->picture(from, to);
        const auto [vFrom, vTo] = view->visibleView();
        const QImage visible = view->picture(vFrom, vTo);
        EXPECT_EQ(whole.size(), visible.size());
        // The legend's swatch is in both; only the whole session has the pulses.
        EXPECT_GT(pulsePixels(whole), pulsePixels(visible));

        const std::string path = tempFile("", ".png");
        QString error;
        ASSERT_TRUE(window->savePng(QString::fromStdString(path),
                                    journalui::JournalWindow::PngRange::WholeSession, error))
            << error.toStdString();
        EXPECT_EQ(QImage(QString::fromStdString(path)), whole);
        unlink(path.c_str());
    });
}

// A save that fails says why and brings the dialog back at the name that
// failed; the second choice is written.
class SaveFails : public ::testing::TestWithParam<const char *> {};

TEST_P(SaveFails, SaysWhyAndAsksAgain)
{
    const std::string suffix = GetParam();
    runPanel(kOneModule, [&](PanelJournal &pj) {
        pj.openWindow();
        journalui::JournalWindow *window = pj.window();
        const QString bad = QStringLiteral("/nonexistent-folder/журнал") + QString::fromStdString(suffix);
        const QString good = QString::fromStdString(tempFile("", suffix.c_str()));
        unlink(good.toLocal8Bit().constData());
        QStringList suggested, told;
        window->setDialogs(
            [&](const QString &, const QString &suggestion, const QString &) {
                suggested << suggestion;
                return suggested.size() == 1 ? bad : suggested.size() == 2 ? good : QString();
            },
            [&](const QString &text) { told << text; });
        auto *button = window->findChild<QPushButton *>(
            suffix == ".csv" ? QStringLiteral("saveCsv") : QStringLiteral("savePng"));
        ASSERT_NE(button, nullptr);
        button->click();

        ASSERT_EQ(suggested.size(), 2) << "asked again after the failure, then done";
        EXPECT_EQ(suggested[1], bad);
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told[0].startsWith(bad + QStringLiteral(": "))) << told[0].toStdString();
        // The system's reason, in the words the program's Qt gives it.
        QFile probe(bad);
        EXPECT_FALSE(probe.open(QIODevice::WriteOnly));
        EXPECT_TRUE(told[0].contains(probe.errorString())) << told[0].toStdString();
        QFile written(good);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const QByteArray start = written.read(8);
        EXPECT_TRUE(start.startsWith(suffix == ".csv" ? QByteArray("\xEF\xBB\xBF") : QByteArray("\x89PNG")))
            << start.toHex().toStdString();
        written.remove();
    });
}

INSTANTIATE_TEST_SUITE_P(Table, SaveFails, ::testing::Values(".csv", ".png"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param + 1);
                         });

} // namespace
