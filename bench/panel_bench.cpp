// What the panel pays for its two repeated jobs, on the program's own code:
//
// - one tick of the state poll as the panel runs it (the timer's callback:
//   the driver's state read through the simulated VXI system, then the ten
//   lamps' values written), on the in-memory back end and on the Qt back end,
//   against the bare rktmv72_state call on the same simulated module;
// - filling the module selection list with 16, 64 and 256 rows through the
//   program's ListModules on the Qt back end, with the list's window shown.
//
//   build/default/bin/tmv72_bench_panel      (offscreen unless QT_QPA_PLATFORM is set)
//
// The in-memory tick is the back end's own way: the tick is queued as the
// operator's hand queues it and carried out by ProcessSystemEvents. The Qt
// tick is the timeout of the panel's own QTimer, which is what the event loop
// delivers every 250 ms.
#include "platform/rktmv72.h"
#include "runtime/qt/qt_backend.h"
#include "runtime/operator_action.h"
#include "runtime/runtime.h"
#include "tmv72/tmv72app.h"
#include "visa/visa_control.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

const char kModuleResource[] = "VXI0::1::INSTR";

// A mainframe with one ТМВ72-10 at logical address 1.
class Mainframe {
public:
    Mainframe() : path_("/tmp/tmv72_bench_panel." + std::to_string(getpid()) + ".yaml")
    {
        std::ofstream(path_) << "interfaces:\n  - name: VXI0\n    devices:\n"
                                "      - {la: 1, slot: 1, mainframe_la: 0, model_code: 0x108}\n";
        tmv72visa_reset();
        tmv72visa_use_simulator_only(path_.c_str());
    }
    ~Mainframe()
    {
        tmv72visa_reset();
        unlink(path_.c_str());
    }

private:
    std::string path_;
};

// The application's start-up up to a connected, polling panel, without its
// event loop: the run-time on the given back end, the callbacks, the main
// and selection panels, and a session on the module.
class RunningPanel {
public:
    explicit RunningPanel(std::unique_ptr<uir::Backend> backend)
    {
        uir::resetForTests();
        uir::setBackend(std::move(backend));
        ok_ = InitCVIRTEEx(1, 0, 0) != 0;
        RegisterTmv72Callbacks();
        mainPanel = LoadPanel(0, TMV72_UIR_FILE, MAIN_PANEL);
        selectPanel = LoadPanel(mainPanel, TMV72_UIR_FILE, SELECT_PANEL);
        ok_ = ok_ && mainPanel > 0 && selectPanel > 0 &&
              rktmv72_init(kModuleResource, 1, 1, &instrSession) == 0;
        demoMode = 0;
        pollEnabled = 1;
        if (const uir::Panel *p = uir::findPanel(mainPanel))
            for (const uir::ControlDef &c : p->def->controls)
                if (c.kind == uir::ControlKind::Timer)
                    timer_ = c;
    }
    ~RunningPanel()
    {
        if (instrSession)
            rktmv72_close(instrSession);
        instrSession = 0;
        CloseCVIRTE();
        uir::resetForTests();
    }
    bool ok() const { return ok_ && timer_.id != 0; }
    const uir::ControlDef &timer() const { return timer_; }

private:
    bool ok_ = false;
    uir::ControlDef timer_;
};

void StateRead(benchmark::State &state)
{
    Mainframe mainframe;
    ViSession session = 0;
    if (rktmv72_init(kModuleResource, 1, 1, &session) != 0) {
        state.SkipWithError("the module cannot be opened");
        return;
    }
    ViUInt16 states[RKTMV72_CHANNELS];
    for (auto _ : state)
        benchmark::DoNotOptimize(rktmv72_state(session, states));
    rktmv72_close(session);
}
BENCHMARK(StateRead);

void TimerTickMemory(benchmark::State &state)
{
    Mainframe mainframe;
    RunningPanel panel(uir::makeMemoryBackend());
    if (!panel.ok()) {
        state.SkipWithError("the panel did not start");
        return;
    }
    for (auto _ : state) {
        uir::hand::tick();
        ProcessSystemEvents();
    }
    if (!pollEnabled)
        state.SkipWithError("a state read failed");
}
BENCHMARK(TimerTickMemory)->Name("TimerTick/memory");

// The panel's own timer: the one QTimer of the main window with the timer
// control's interval.
QTimer *pollTimer(const uir::ControlDef &def)
{
    QWidget *window = uir::qtPanelWindow(mainPanel);
    if (!window)
        return nullptr;
    const int interval = std::max(1, int(std::lround(def.interval * 1000.0)));
    QTimer *found = nullptr;
    for (QTimer *t : window->findChildren<QTimer *>(Qt::FindDirectChildrenOnly))
        if (t->interval() == interval) {
            if (found)
                return nullptr; // more than one: not sure which
            found = t;
        }
    return found;
}

void TimerTickQt(benchmark::State &state)
{
    Mainframe mainframe;
    RunningPanel panel(uir::makeQtBackend());
    QTimer *timer = panel.ok() ? pollTimer(panel.timer()) : nullptr;
    if (!timer) {
        state.SkipWithError("the panel or its poll timer is not there");
        return;
    }
    DisplayPanel(mainPanel);
    QCoreApplication::processEvents();
    for (auto _ : state)
        QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
    if (!pollEnabled)
        state.SkipWithError("a state read failed");
}
BENCHMARK(TimerTickQt)->Name("TimerTick/qt");

// The discovery table with `rows` ТМВ72-10 modules, as discovery fills it.
void fillInstrumentTable(int rows)
{
    std::memset(instrList, 0, sizeof instrList);
    for (int i = 0; i < rows && i < kInstrListSize; ++i) {
        InstrInfo &info = instrList[i];
        std::snprintf(info.rsrcName, sizeof info.rsrcName, "VXI0::%d::INSTR", i + 1);
        info.modelCode = RKTMV72_MODEL_CODE;
        info.logicalAddr = static_cast<unsigned short>(i + 1);
        info.slot = static_cast<unsigned short>(i % 12 + 1);
        std::strcpy(info.intfName, "VXI");
    }
}

void ListFillQt(benchmark::State &state)
{
    const int rows = static_cast<int>(state.range(0));
    Mainframe mainframe;
    RunningPanel panel(uir::makeQtBackend());
    if (!panel.ok()) {
        state.SkipWithError("the panel did not start");
        return;
    }
    fillInstrumentTable(rows);
    DisplayPanel(selectPanel);
    QCoreApplication::processEvents();
    for (auto _ : state) {
        if (ListModules() != rows) {
            state.SkipWithError("the list did not get every module");
            break;
        }
    }
    state.SetComplexityN(rows);
    std::memset(instrList, 0, sizeof instrList);
}
BENCHMARK(ListFillQt)->Name("ListFill/qt")->Arg(16)->Arg(64)->Arg(256)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The offscreen platform's notes (no window manager to raise a window
    // and the like) would only cut the table.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type != QtDebugMsg && type != QtInfoMsg && type != QtWarningMsg)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
