// The timer control: no widget, a QTimer that ticks while the loop runs.
#include "runtime/qt/backend.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace uir::qt {

void buildTimer(QtBackend &backend, PanelWindow &win, ControlView &v)
{
    const int panel = v.panel, id = v.id;
    auto *t = new QTimer(&win);
    t->setInterval(std::max(1, int(std::lround(v.def->interval * 1000.0))));
    QObject::connect(t, &QTimer::timeout, &backend, [&backend, panel, id] { backend.onTimer(panel, id); });
    v.timer = t;
}

} // namespace uir::qt
