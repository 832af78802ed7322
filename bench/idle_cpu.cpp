// What an idle panel costs: the real application on the simulated module,
// connected and polling its states four times a second, measured first with
// the journal window closed, then with it open (following the present).
// Prints the process's CPU time as a share of one core for each.
//
//   xvfb-run -a build/default/bin/tmv72_bench_idle_cpu [seconds per measurement, default 30]
#include "journal/qt/journal_window.h"
#include "journal/qt/panel_journal.h"
#include "runtime/qt/qt_backend.h"
#include "runtime/runtime.h"
#include "tmv72/tmv72app.h"
#include "visa/visa_control.h"

#include <QEventLoop>
#include <QTimer>

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

double seconds(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void wait(double s)
{
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(s * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

// The process's CPU time over `s` seconds of the event loop, in per cent of
// one core, and how many state reads the journal heard of meanwhile.
void measure(const char *what, double s, int &reads)
{
    const int before = reads;
    const double cpu0 = seconds(CLOCK_PROCESS_CPUTIME_ID), wall0 = seconds(CLOCK_MONOTONIC);
    wait(s);
    const double cpu = seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0, wall = seconds(CLOCK_MONOTONIC) - wall0;
    std::printf("%-40s %6.2f %% of a core (%.2f s CPU in %.1f s; %d state reads)\n", what,
                100.0 * cpu / wall, cpu, wall, reads - before);
}

} // namespace

int main(int argc, char *argv[])
{
    const double span = argc > 1 ? std::atof(argv[1]) : 30.0;
    // The bundled mainframe: the panel connects to its ТМВ72-10 at start-up.
    tmv72visa_use_simulator_only(TMV72_BENCH_MAINFRAME);

    uir::setBackend(uir::makeQtBackend());
    uir::automation().onPopup = [](uir::PopupKind, const std::string &, const std::string &) { return 1; };
    journalui::PanelJournal journal;
    journal.install();
    int reads = 0;
    journal.journal().addListener([&reads](journal::Journal::Change c) {
        reads += c == journal::Journal::Change::StateRead;
    });
    bool done = false;
    uir::automation().nextAction = [&]() {
        if (done)
            return false;
        done = true;
        // One successful command, and the panel polls from then on.
        SetCtrlValInt(mainPanel, chanSelectCtrl[0], 1);
        StartTimedCommand(mainPanel, MAIN_START, EVENT_COMMIT, nullptr, 0, 0);
        wait(2.0);
        measure("connected, polling, journal window closed", span, reads);
        journal.openWindow();
        wait(2.0);
        measure("connected, polling, journal window open", span, reads);
        return true;
    };
    return tmv72ProcessEntry();
}
