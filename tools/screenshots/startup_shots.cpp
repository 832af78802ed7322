// Takes the picture of the start-up's reason for the README: the real
// application started on a simulated mainframe whose file has a fault, with
// the line under the main panel that says why the panel runs in demo mode.
//
//   tmv72-startup-shots [output folder]
//
// Writes startup-reason.png, under a display (xvfb-run -a) or with
// QT_QPA_PLATFORM=offscreen.
#include "journal/qt/panel_journal.h"
#include "journal/qt/status_line.h"
#include "runtime/qt/qt_backend.h"
#include "runtime/runtime.h"
#include "tmv72/tmv72app.h"
#include "visa/visa_control.h"

#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// A key misspelt at line 5.
const char kFaulty[] = R"(interfaces:
  - name: VXI0
    devices:
      - la: 24
        slott: 5
        mainframe_la: 0
        model_code: 0x108
)";

} // namespace

int main(int argc, char *argv[])
{
    const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    const std::string file = "/tmp/tmv72-startup-shots." + std::to_string(getpid()) + ".yaml";
    std::ofstream(file) << kFaulty;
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
        QWidget *main = uir::qtPanelWindow(mainPanel);
        // As wide as a 1024-pixel screen leaves a window: the line is cut,
        // whole in its tooltip.
        main->resize(std::min(main->width(), 1000), main->height());
        QEventLoop loop;
        QTimer::singleShot(300, &loop, &QEventLoop::quit);
        loop.exec();
        QDir().mkpath(outDir);
        const QImage panel = main->grab().toImage();
        const int line = journal.statusLine()->mapTo(main, QPoint(0, 0)).y();
        const int top = std::max(0, line - 96);
        const QString path = outDir + QStringLiteral("/startup-reason.png");
        ok = panel.copy(0, top, panel.width(), panel.height() - top).save(path);
        std::printf("%s %s\n", ok ? "wrote" : "could not write", path.toLocal8Bit().constData());
        std::printf("%s\n", journal.statusLine()->demoText().toUtf8().constData());
        return true;
    };
    tmv72ProcessEntry();
    unlink(file.c_str());
    return ok ? 0 : 1;
}
