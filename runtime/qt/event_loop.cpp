// The event loop, the timer controls, deferred calls and the queue of the
// operator's actions.
//
// The actions given through uir::hand and the deferred calls wait in one
// queue, worked off in order by processEvents, by the event loop and inside
// the boxes. When a script drives the loop (Automation::nextAction), the
// next action starts only once the events of the last one are handled.
#include "runtime/qt/backend.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace uir::qt {

void QtBackend::enqueue(std::function<void()> action)
{
    if (action)
        m_queue.push_back(std::move(action));
    if (!m_kickPosted) {
        m_kickPosted = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_kickPosted = false;
                drain();
            },
            Qt::QueuedConnection);
    }
}

void QtBackend::drain()
{
    // Once the loop is told to end, the rest waits.
    while (!m_queue.empty() && m_hold == 0 && !quitting()) {
        std::function<void()> action = std::move(m_queue.front());
        m_queue.pop_front();
        action();
    }
}

void QtBackend::processEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    drain();
}

void QtBackend::processDraw()
{
    // Paint what is pending and nothing else: no input, no timers, no callbacks.
    for (auto &[h, w] : m_windows)
        if (w && w->isVisible())
            w->repaint();
}

void QtBackend::postDeferred(DeferredCallbackPtr fn, void *data)
{
    if (!fn)
        return;
    enqueue([this, fn, data] { step([&] { fn(data); }); });
}

void QtBackend::startTimers()
{
    if (automation().manualTimer)
        return;
    for (auto &[h, w] : m_windows)
        if (w)
            for (auto &[id, v] : w->views)
                if (v->timer && !v->timer->isActive())
                    v->timer->start();
}

void QtBackend::stopTimers()
{
    for (auto &[h, w] : m_windows)
        if (w)
            for (auto &[id, v] : w->views)
                if (v->timer)
                    v->timer->stop();
}

int QtBackend::runLoop()
{
    QEventLoop loop;
    m_loops.push_back({&loop, false});
    startTimers();
    enqueue(nullptr); // work off what was queued before the loop
    if (automation().nextAction)
        schedulePump();
    const int code = loop.exec();
    m_loops.pop_back();
    if (m_loops.empty())
        stopTimers();
    return code;
}

void QtBackend::quitLoop(int code)
{
    if (m_loops.empty())
        return; // no loop to end
    m_loops.back().quitting = true;
    m_loops.back().loop->exit(code);
}

void QtBackend::schedulePump()
{
    if (m_pumpPosted)
        return;
    m_pumpPosted = true;
    // A zero timer: it runs after everything already posted, so the events
    // that the last action raised are handled before the next action.
    QTimer::singleShot(0, this, [this] { pump(); });
}

void QtBackend::pump()
{
    m_pumpPosted = false;
    if (m_loops.empty() || m_loops.back().quitting)
        return;
    if (m_depth > 0 || m_boxes > 0) {
        m_pumpWanted = true; // not in the middle of a callback or a box
        return;
    }
    drain();
    if (m_loops.back().quitting)
        return;
    if (!m_queue.empty()) {
        schedulePump();
        return;
    }
    const auto next = automation().nextAction;
    if (!next)
        return;
    if (!next()) {
        m_loops.back().quitting = true;
        m_loops.back().loop->exit(0);
        return;
    }
    schedulePump();
}

void QtBackend::onTimer(int panel, int control)
{
    if (automation().manualTimer)
        return;
    step([&] { dispatchControlEvent(panel, control, EVENT_TIMER_TICK); });
}

} // namespace uir::qt
