// The Qt Widgets back end of the panel run-time: every loaded panel is a real
// window, every control a widget that mirrors the core's state, and the
// operator's mouse and keys become the run-time's events.
#pragma once

#include "runtime/runtime.h"

#include <memory>

class QWidget;

namespace uir {

// Carries out the operator's actions given through uir::hand on the real
// widgets (the automated hand lives in a library of its own, for the tests
// and the scenario runner). Without one, the Qt back end carries them out on
// the core directly.
class QtHand {
public:
    virtual ~QtHand() = default;
    virtual void carryOut(const OperatorAction &action) = 0;
};

// Pass it to uir::setBackend before InitCVIRTEEx.
std::unique_ptr<Backend> makeQtBackend(std::unique_ptr<QtHand> hand = nullptr);

// While the Qt back end runs: the window of a loaded panel, and the widget
// that stands for one of its controls (the button, spin box, list, lamp or
// label itself); nullptr for an unknown panel or control, or a control
// without a widget (a timer). A hidden panel's window is built when it is
// first shown or asked for here. For tests and the screenshot tool.
QWidget *qtPanelWindow(int panel);
QWidget *qtControlWidget(int panel, int control);

} // namespace uir
