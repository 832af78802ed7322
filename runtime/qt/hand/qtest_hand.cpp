// The automated hand: each action works the real widget as an operator
// would, and the widget's own handlers raise the events.
#include "runtime/qt/hand/qtest_hand.h"
#include "runtime/qt/backend.h"

#include <QAbstractButton>
#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTest>

#include <algorithm>

namespace uir {
namespace {

using qt::ControlView;
using qt::QtBackend;

// Each action is played on the widget that the back end holds for the panel and control, with
// QTest mouse and key events, so the widget's own handlers raise the events; a timer tick has no
// widget and goes straight through step.
class QTestHand final : public QtHand {
public:
    void carryOut(const OperatorAction &a) override
    {
        QtBackend *b = qt::activeBackend();
        if (!b)
            return;
        switch (a.kind) {
        case OperatorAction::Kind::Click: {
            const ControlState *c = findControl(a.panel, a.control);
            // An unknown control, or one that clickOperates turns down, is still clicked, but with
            // lookOnly set.
            click(*b, a.panel, a.control, !c || !clickOperates(*c));
            return;
        }
        case OperatorAction::Kind::LeftClick: click(*b, a.panel, a.control, true); return;
        case OperatorAction::Kind::SetValue: setValue(*b, a); return;
        case OperatorAction::Kind::ChooseMenu: chooseMenu(*b, a); return;
        case OperatorAction::Kind::ClosePanel:
            if (qt::PanelWindow *w = b->window(a.panel)) {
                QCloseEvent close;
                // Sent, not posted, so the window's close handling has run before carryOut
                // returns.
                QCoreApplication::sendEvent(w, &close);
            }
            return;
        case OperatorAction::Kind::TimerTick: b->step([&] { performAction(a); }); return;
        }
    }

private:
    static void click(QtBackend &b, int panel, int control, bool lookOnly)
    {
        ControlView *v = b.view(panel, control);
        if (!v || !v->widget)
            return;
        QWidget *target = v->widget;
        QPoint pos;
        // A spin box is clicked in its line edit. A list is clicked in its viewport at the centre
        // of the current row, or of row 0 when none is current. Otherwise pos stays null and QTest
        // clicks the widget's centre.
        if (v->spin) {
            if (auto *le = v->spin->findChild<QLineEdit *>())
                target = le;
        } else if (v->list) {
            target = v->list->viewport();
            const int row = v->list->currentRow() >= 0 ? v->list->currentRow() : 0;
            if (QListWidgetItem *item = v->list->item(row))
                pos = v->list->visualItemRect(item).center();
        }
        // The flag holds only while this one click is handled.
        b.handLookOnly = lookOnly;
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, pos);
        b.handLookOnly = false;
    }

    static void setValue(QtBackend &b, const OperatorAction &a)
    {
        ControlView *v = b.view(a.panel, a.control);
        ControlState *cs = findControl(a.panel, a.control);
        if (!v || !cs || !takesInput(*cs))
            return;
        switch (cs->def->kind) {
        case ControlKind::ToggleButton:
            // Compared as zero against non-zero: value 5 on a button already set counts as already
            // there, so no key is pressed.
            if ((cs->intValue != 0) != (a.value != 0))
                QTest::keyClick(v->button, Qt::Key_Space); // it flips and commits, as a key press does
            else
                b.step([&] { performAction(a); }); // already there: the hand confirms it
            return;
        case ControlKind::Numeric: typeNumber(b, a, *v); return;
        case ControlKind::ListBox: chooseRow(b, a.panel, a.control, static_cast<int>(a.value)); return;
        default: return;
        }
    }

    // Types the number, as the field writes it, over the field's text and
    // presses Enter.
    static void typeNumber(QtBackend &b, const OperatorAction &a, ControlView &v)
    {
        const QString text = qt::numericText(v, a.value);
        // Focus first and select all, so the typed text replaces what the field showed.
        v.spin->setFocus(Qt::OtherFocusReason);
        v.spin->selectAll();
        b.handTyping = true;
        QTest::keyClicks(v.spin, text);
        // Looked up again because handlers run while the keys are typed; if the view is gone by
        // then, no Enter is sent.
        if (ControlView *cv = b.view(a.panel, a.control))
            QTest::keyClick(cv->spin, Qt::Key_Return);
        b.handTyping = false;
    }

    // Home, down to the row, Enter.
    static void chooseRow(QtBackend &b, int panel, int control, int row)
    {
        ControlView *v = b.view(panel, control);
        v->list->setFocus(Qt::OtherFocusReason);
        b.handTyping = true;
        QTest::keyClick(v->list, Qt::Key_Home);
        // Row 0 gives Home then Enter. The view is looked up afresh before each key, and the
        // presses stop once it is gone.
        for (int i = 0; i < row && (v = b.view(panel, control)); ++i)
            QTest::keyClick(v->list, Qt::Key_Down);
        if ((v = b.view(panel, control)))
            QTest::keyClick(v->list, Qt::Key_Return);
        b.handTyping = false;
    }

    static void chooseMenu(QtBackend &b, const OperatorAction &a)
    {
        qt::PanelWindow *w = b.window(a.panel);
        if (!w)
            return;
        // The first action whose "tmv72Item" property equals the control number is triggered; with
        // no match nothing happens.
        for (QAction *action : w->actions)
            if (action->property("tmv72Item").toInt() == a.control) {
                action->trigger();
                return;
            }
    }
};

} // namespace

std::unique_ptr<QtHand> makeQTestHand()
{
    return std::make_unique<QTestHand>();
}

} // namespace uir
