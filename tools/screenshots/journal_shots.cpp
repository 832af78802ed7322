// Takes the pictures of the journal for the README: the status line under
// the main panel, and the journal window with its timeline, after a short
// session with the real application on a simulated module.
//
//   tmv72-journal-shots [output folder]
//
// Writes status-line.png, journal.png and journal-export.png (the timeline
// of the whole session as «Сохранить PNG…» writes it). It runs in real time (about ten
// seconds), under a display (xvfb-run -a) or with QT_QPA_PLATFORM=offscreen.
#include "journal/qt/journal_window.h"
#include "journal/qt/panel_journal.h"
#include "journal/qt/status_line.h"
#include "journal/qt/timeline_view.h"
#include "runtime/qt/qt_backend.h"
#include "runtime/runtime.h"
#include "tmv72/tmv72app.h"
#include "visa/visa_control.h"

#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// One module in slot 5 whose self-test finds channel 3 faulty.
const char kMainframe[] = R"(interfaces:
  - name: VXI0
    devices:
      - {la: 24, slot: 5, mainframe_la: 0, model_code: 0x108, self_test: {result: 3}}
)";

void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void select(std::initializer_list<int> channels)
{
    for (int n = 1; n <= 10; ++n)
        SetCtrlValInt(mainPanel, chanSelectCtrl[n - 1], 0);
    for (int n : channels)
        SetCtrlValInt(mainPanel, chanSelectCtrl[n - 1], 1);
}

void press(CtrlCallbackPtr callback, int control)
{
    callback(mainPanel, control, EVENT_COMMIT, nullptr, 0, 0);
}

bool save(const QImage &image, const QString &path)
{
    const bool ok = image.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", path.toLocal8Bit().constData());
    return ok;
}

// The session the pictures show.
void session()
{
    press(RunSelfTest, MAIN_SELFTEST); // finds channel 3 faulty, then resets
    wait(600);
    select({5});
    press(SwitchChannelsByHand, MAIN_MANUAL_ON);
    wait(900);
    select({9});
    SetCtrlVal(mainPanel, MAIN_GROUP_TIME, RKTMV72_DEFAULT_TIME);
    press(SendGroupCommand, MAIN_GROUP_CMD); // too short for the poll to see
    wait(700);
    select({1, 4});
    SetCtrlVal(mainPanel, MAIN_GROUP_TIME, 1.2);
    press(SendGroupCommand, MAIN_GROUP_CMD);
    wait(1500);
    select({5});
    press(SwitchChannelsByHand, MAIN_MANUAL_OFF);
    wait(500);
    select({2, 3, 7});
    SetCtrlVal(mainPanel, chanTimeCtrl[1], 0.4);
    SetCtrlVal(mainPanel, chanTimeCtrl[2], 1.0);
    SetCtrlVal(mainPanel, chanTimeCtrl[6], 2.5);
    press(StartTimedCommand, MAIN_START);
    wait(1200);
    // A help request stops the poll: the lamps' age is marked once two
    // intervals have gone by.
    ArmContextHelp(MAIN_MENUBAR, MENU_HELP_WHATSTHIS, nullptr, mainPanel);
    wait(900);
}

} // namespace

int main(int argc, char *argv[])
{
    const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    const std::string file = "/tmp/tmv72-journal-shots." + std::to_string(getpid()) + ".yaml";
    std::ofstream(file) << kMainframe;
    tmv72visa_use_simulator_only(file.c_str());

    uir::setBackend(uir::makeQtBackend());
    uir::automation().onPopup = [](uir::PopupKind, const std::string &, const std::string &) { return 1; };
    journalui::PanelJournal journal;
    journal.install();
    bool ok = false, done = false;
    uir::automation().nextAction = [&]() {
        if (done)
            return false;
        done = true;
        session();
        QDir().mkpath(outDir);
        // The status line with the lower part of the panel above it.
        QWidget *main = uir::qtPanelWindow(mainPanel);
        const QImage panel = main->grab().toImage();
        const int line = journal.statusLine()->mapTo(main, QPoint(0, 0)).y();
        const int top = std::max(0, line - 96);
        ok = save(panel.copy(0, top, panel.width(), panel.height() - top),
                  outDir + QStringLiteral("/status-line.png"));

        journal.openWindow();
        journalui::JournalWindow *window = journal.window();
        window->timeline()->setSpan(12'000'000'000);
        wait(300);
        ok = save(window->grab().toImage(), outDir + QStringLiteral("/journal.png")) && ok;
        QString error;
        const QString exported = outDir + QStringLiteral("/journal-export.png");
        const bool written =
            window->savePng(exported, journalui::JournalWindow::PngRange::WholeSession, error);
        std::printf("%s %s\n", written ? "wrote" : "could not write",
                    (written ? exported : error).toLocal8Bit().constData());
        ok = written && ok;
        helpMode = 0;
        SetMouseCursor(VAL_DEFAULT_CURSOR);
        return true;
    };
    tmv72ProcessEntry();
    unlink(file.c_str());
    return ok ? 0 : 1;
}
