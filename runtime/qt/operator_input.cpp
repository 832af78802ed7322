// What the operator does on the widgets, as the run-time's events:
//   - the left mouse button going down on any part of a control: EVENT_LEFT_CLICK
//     (an event filter on the control's widget and all its child widgets);
//   - a command button released, a toggle flipped, a numeric changed, a list
//     row chosen: the new value goes into the core, then EVENT_COMMIT;
//   - the window's close box: EVENT_CLOSE to the panel's callback (the window
//     stays open; the program decides);
//   - a menu item: its callback.
// Each goes through the core's steps of the operator's actions, which decide
// whether the control takes it.
#include "runtime/qt/backend.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QSpinBox>

#include <cmath>

namespace uir::qt {

bool QtBackend::eventFilter(QObject *obj, QEvent *ev)
{
    // Only the operator's hand is looked at; painting, layout and the rest
    // pass without a look-up.
    switch (ev->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel: break;
    default: return false;
    }
    auto it = m_targets.find(obj);
    if (it == m_targets.end())
        return false;
    ControlView *v = it->second;
    // What the widget must not see: every press while the hand only looks,
    // and everything on a control that takes no input (a numeric indicator
    // still lets its text be selected).
    auto swallowed = [this](const ControlView *cv) {
        return handLookOnly || cv->passive() || (!cv->takesInput() && cv->def->kind != ControlKind::Numeric);
    };

    switch (ev->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto *me = static_cast<QMouseEvent *>(ev);
        if (me->button() == Qt::LeftButton) {
            // A press that a child left to its parent is still one press.
            const bool seen = m_lastPress.view == v && m_lastPress.type == ev->type() &&
                              m_lastPress.timestamp == me->timestamp();
            m_lastPress = {v, ev->type(), me->timestamp()};
            if (!seen && !handLookOnly && v->list && obj == v->list->viewport() && v->takesInput()) {
                // The row under the mouse is chosen first, so that the left
                // click already reads the row the operator pointed at.
                const int row = v->list->indexAt(me->position().toPoint()).row();
                if (row >= 0 && row != v->list->currentRow())
                    v->list->setCurrentRow(row);
            }
            if (!seen && !handLookOnly) {
                settleEdit(v);
                auto found = m_targets.find(obj);
                if (found == m_targets.end())
                    return true; // the panel is gone
                v = found->second;
            }
            if (!seen) {
                const int panel = v->panel, id = v->id;
                step([&] { pressControl(panel, id); });
                auto found = m_targets.find(obj);
                if (found == m_targets.end())
                    return true; // the panel is gone
                v = found->second;
            }
        }
        return swallowed(v);
    }
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: return swallowed(v);
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const int key = static_cast<QKeyEvent *>(ev)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
            return false;
        return !v->takesInput() && !v->passive() && v->def->kind != ControlKind::Numeric;
    }
    case QEvent::Wheel:
        // A spin box turns only under the operator's focus, never in passing.
        if (v->spin)
            return !v->takesInput() || !v->spin->hasFocus();
        return false;
    default: return false;
    }
}

void QtBackend::settleEdit(const ControlView *except)
{
    // The field being typed into: what it shows is taken (or, when it is no
    // number, put back) before anything else the operator does, so that a
    // click on «Пуск» sends exactly what the field shows.
    QWidget *f = QApplication::focusWidget();
    if (f && !qobject_cast<QAbstractSpinBox *>(f))
        f = f->parentWidget();
    auto *spin = qobject_cast<QAbstractSpinBox *>(f);
    if (!spin)
        return;
    auto it = m_targets.find(spin);
    if (it == m_targets.end() || it->second == except || !it->second->edited)
        return;
    const int panel = it->second->panel, id = it->second->id;
    const bool number = spin->hasAcceptableInput();
    spin->interpretText(); // a changed number commits through valueChanged
    if (ControlView *v = view(panel, id); v && v->edited) {
        if (number) {
            commitNumeric(panel, id); // the same number typed again commits, as with Enter
        } else {
            v->edited = false; // no number: the field went back to its value
            markNumeric(*v);
        }
    }
}

void QtBackend::onButtonClicked(int panel, int control)
{
    step([&] { releaseControl(panel, control); });
}

void QtBackend::onToggleClicked(int panel, int control)
{
    ControlView *v = view(panel, control);
    step([&] { releaseControl(panel, control); });
    // The button shows the core's value, flipped or not.
    if ((v = view(panel, control)))
        if (ControlState *cs = findControl(panel, control))
            mirror(*v, *cs);
}

void QtBackend::commitNumeric(int panel, int control)
{
    ControlView *v = view(panel, control);
    ControlState *cs = findControl(panel, control);
    if (!v || !cs)
        return;
    if (!uir::takesInput(*cs)) {
        mirror(*v, *cs);
        return;
    }
    // The spin box holds the number as the core's rule read it from the text.
    const double value = v->floatSpin ? v->floatSpin->value() : double(v->intSpin->value());
    v->edited = false;
    // The core keeps the value by its own rules; the field shows what it kept.
    if (v->floatSpin)
        operatorSetDouble(panel, control, value);
    else
        operatorSetInt(panel, control, int(std::lround(value)));
    mirror(*v, *cs);
    step([&] { commitControl(panel, control); });
}

void QtBackend::onRowChanged(int panel, int control, int row)
{
    ControlView *v = view(panel, control);
    ControlState *cs = findControl(panel, control);
    if (!v || !cs)
        return;
    if (row < 0 || operatorSelectRow(panel, control, row) != 0)
        mirror(*v, *cs); // not the operator's to change: the row stays
}

void QtBackend::onRowChosen(int panel, int control)
{
    step([&] { commitControl(panel, control); });
}

void QtBackend::closeRequested(int handle)
{
    step([&] { closePanelBox(handle); });
}

void QtBackend::onMenuItem(int panel, int item)
{
    settleEdit(nullptr);
    step([&] { chooseMenuItem(panel, item); });
}

} // namespace uir::qt
