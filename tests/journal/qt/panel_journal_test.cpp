// The journal of the running panel, offscreen: the application on the Qt
// back end and the simulated mainframe, the driver's observer feeding the
// journal, the status line under the main panel and the journal window.
// The callbacks are called as the run-time would call them.
#include "journal/qt/event_table.h"
#include "journal/qt/journal_window.h"
#include "journal/qt/panel_journal.h"
#include "journal/qt/status_line.h"
#include "journal/words.h"
#include "tests/journal/python.h"
#include "runtime/qt/qt_backend.h"
#include "runtime/runtime.h"
#include "tmv72/tmv72app.h"
#include "visa/visa_control.h"

#include <QAction>
#include <QMainWindow>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

using journalui::EventTable;
using journalui::PanelJournal;

namespace {

const char kOneModule[] = R"(interfaces:
  - name: VXI0
    devices:
      - {la: 24, slot: 5, mainframe_la: 0, model_code: 0x108}
)";

// The same module, but writing its channel mask fails: every start, group
// and manual group command fails with a bus timeout.
const char kMaskFails[] = R"(interfaces:
  - name: VXI0
    devices:
      - la: 24
        slot: 5
        mainframe_la: 0
        model_code: 0x108
        faults:
          - {register: mask, access: write, status: -1073807339}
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

// Starts the application on the simulated mainframe `yaml` with the journal
// installed, runs `body` inside its event loop, then ends the loop. The
// boxes are answered at once; their titles and texts go into `boxes`.
void runPanel(const char *yaml, const std::function<void(PanelJournal &)> &body,
              std::vector<std::string> *boxes = nullptr)
{
    const std::string file = tempFile(yaml, ".yaml");
    uir::resetForTests();
    tmv72visa_reset();
    tmv72visa_use_simulator_only(file.c_str());
    uir::setBackend(uir::makeQtBackend());
    uir::Automation &hooks = uir::automation();
    hooks.manualTimer = true;
    hooks.onPopup = [boxes](uir::PopupKind, const std::string &title, const std::string &text) {
        if (boxes)
            boxes->push_back(title + ": " + text);
        return 1;
    };
    helpMode = 0;
    PanelJournal journal;
    journal.install();
    bool ran = false;
    hooks.nextAction = [&]() {
        if (ran)
            return false;
        ran = true;
        body(journal);
        return true;
    };
    EXPECT_EQ(tmv72ProcessEntry(), 0);
    helpMode = 0;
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
        kMaskFails,
        [&](PanelJournal &pj) {
            pj.openWindow();
            select({2, 6});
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
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    rows = list(csv.DictReader(f))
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
    EXPECT_NE(expected.find("Включение|0|20\nСброс|0|20\n"), std::string::npos) << expected;
    unlink(csv.c_str());
}

} // namespace
