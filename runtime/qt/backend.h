// Inside the Qt back end: the back end itself, shared by its rooms (windows,
// control kinds, event loop, boxes, cursor, the operator's input) and by the
// automated hand.
#pragma once

#include "runtime/operator_action.h"
#include "runtime/qt/control_view.h"
#include "runtime/qt/panel_window.h"
#include "runtime/qt/qt_backend.h"

#include <QEvent>
#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QAbstractButton;
class QEventLoop;
class QMessageBox;

namespace uir::qt {

class QtBackend final : public QObject, public Backend {
public:
    explicit QtBackend(std::unique_ptr<QtHand> hand) : m_hand(std::move(hand)) {}
    ~QtBackend() override;

    const char *name() const override { return "qt"; }
    bool init() override;
    void shutdown() override { teardown(); }

    void panelLoaded(Panel &p) override;
    void panelDiscarded(int handle) override;
    void panelVisibility(Panel &p) override;
    void valueChanged(Panel &p, ControlState &cs) override;
    void modeChanged(Panel &p, ControlState &cs) override;
    void listChanged(Panel &p, ControlState &cs) override;
    void listRowInserted(Panel &p, ControlState &cs, int index) override;
    void cursorChanged(int code) override;

    void messagePopup(const std::string &title, const std::string &text) override;
    int confirmPopup(const std::string &title, const std::string &text) override;

    int runLoop() override;
    void quitLoop(int code) override;
    void processEvents() override;
    void processDraw() override;
    void postDeferred(DeferredCallbackPtr fn, void *data) override;

    void systemHelp(const std::string &file, int command, unsigned long topic) override;
    void htmlHelp(const std::string &file, int command) override;

    void act(const OperatorAction &action) override;

    // The window of a panel, built when first needed; nullptr for an unknown panel.
    PanelWindow *window(int handle);
    // Only a window already built.
    PanelWindow *builtWindow(int handle) const;
    ControlView *view(int panel, int control);

    // Every callback runs inside one of these, so that the automation pump
    // knows not to start the next action in the middle of one.
    template <class F> auto inCallback(F &&f)
    {
        ++m_depth;
        auto result = f();
        --m_depth;
        if (m_depth == 0 && m_boxes == 0 && m_pumpWanted) {
            m_pumpWanted = false;
            schedulePump();
        }
        return result;
    }
    // A step of the operator's action, run as a callback.
    void step(const std::function<void()> &fn)
    {
        inCallback([&] {
            fn();
            return 0;
        });
    }

    // What the operator's widgets report (operator_input.cpp).
    void closeRequested(int handle);
    void onButtonClicked(int panel, int control);
    void onToggleClicked(int panel, int control);
    void commitNumeric(int panel, int control);
    void onRowChanged(int panel, int control, int row);
    void onRowChosen(int panel, int control);
    void onTimer(int panel, int control);
    void onMenuItem(int panel, int item);
    // Takes a number still being typed into a field (other than `except`)
    // as Enter would, before another control or a menu item acts.
    void settleEdit(const ControlView *except);

    // Set by the automated hand while it works a widget.
    bool handLookOnly = false; // the hand presses without operating the control
    bool handTyping = false;   // the hand types into a list or a spin box

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override;

private:
    void teardown();
    PanelWindow *buildWindow(Panel &p);
    void registerTargets(ControlView &v);
    void forgetTargets(PanelWindow &win);
    QWidget *boxParent() const;
    int runBox(QMessageBox &box, PopupKind kind, const std::string &title, const std::string &text,
               QAbstractButton *yes, QAbstractButton *no);

    void enqueue(std::function<void()> action);
    void drain();
    void schedulePump();
    void pump();
    void startTimers();
    void stopTimers();
    bool quitting() const { return !m_loops.empty() && m_loops.back().quitting; }

    std::unique_ptr<QtHand> m_hand;
    bool m_started = false;
    std::map<int, QPointer<PanelWindow>> m_windows;
    std::map<QObject *, ControlView *> m_targets;

    std::deque<std::function<void()>> m_queue;
    bool m_kickPosted = false;
    int m_hold = 0; // the queue waits until an open box's hook runs

    int m_depth = 0; // callbacks running
    int m_boxes = 0; // boxes open
    struct Loop {
        QEventLoop *loop;
        bool quitting;
    };
    std::vector<Loop> m_loops;
    bool m_pumpPosted = false;
    bool m_pumpWanted = false;

    bool m_cursorPushed = false;
    struct Press {
        const ControlView *view = nullptr;
        QEvent::Type type = QEvent::None;
        quint64 timestamp = 0;
    } m_lastPress;
};

// The back end that runs now, if it is the Qt one.
QtBackend *activeBackend();

} // namespace uir::qt
