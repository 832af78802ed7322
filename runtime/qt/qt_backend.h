// The Qt Widgets back end of the panel run-time: every loaded panel is a real
// window, every control a widget that mirrors the core's state, and the
// operator's mouse and keys become the run-time's events.
#pragma once

#include "runtime/runtime.h"

#include <memory>

class QWidget;

namespace uir {

// Pass it to uir::setBackend before InitCVIRTEEx.
std::unique_ptr<Backend> makeQtBackend();

// While the Qt back end runs: the window of a loaded panel, and the widget
// that stands for one of its controls (the button, spin box, list, lamp or
// label itself); nullptr for an unknown panel or control, or a control
// without a widget (a timer). For tests and the screenshot tool.
QWidget *qtPanelWindow(int panel);
QWidget *qtControlWidget(int panel, int control);

} // namespace uir
