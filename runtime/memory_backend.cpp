// The headless back end: no display, one queue of pending events. The
// operator's actions (timer ticks among them) and deferred calls are queued
// and carried out when the loop, ProcessSystemEvents or an open box drains
// the queue.
#include "runtime/internal.h"
#include "runtime/operator_action.h"

#include <deque>

namespace uir {

namespace {

class MemoryBackend final : public Backend {
public:
    const char *name() const override { return "memory"; }
    bool init() override { return true; }
    void shutdown() override
    {
        queue_.clear();
        quit_ = false;
        loopDepth_ = 0;
    }

    void messagePopup(const std::string &title, const std::string &text) override
    {
        if (automation().onPopup)
            automation().onPopup(PopupKind::Message, title, text);
        drain(); // while the box is open
    }

    int confirmPopup(const std::string &title, const std::string &text) override
    {
        int answer = -1;
        if (automation().onPopup)
            answer = automation().onPopup(PopupKind::Confirm, title, text);
        drain();
        if (answer < 0)
            return UIE_NO_ANSWER;
        return answer != 0 ? 1 : 0;
    }

    int runLoop() override
    {
        ++loopDepth_;
        int code = 0;
        for (;;) {
            drain();
            if (quit_) {
                quit_ = false;
                code = quitCode_;
                break;
            }
            std::function<bool()> next = automation().nextAction;
            if (!next || !next())
                break; // idle and nobody to act: the loop ends
        }
        --loopDepth_;
        return code;
    }

    void quitLoop(int code) override
    {
        if (loopDepth_ == 0)
            return; // no loop to end
        quit_ = true;
        quitCode_ = code;
    }

    void processEvents() override { drain(); }
    void processDraw() override {}

    void postDeferred(DeferredCallbackPtr fn, void *data) override
    {
        Event e{Event::Deferred};
        e.fn = fn;
        e.data = data;
        queue_.push_back(e);
    }

    void act(const OperatorAction &action) override
    {
        Event e{Event::Action};
        e.action = action;
        queue_.push_back(e);
    }

private:
    struct Event {
        enum Kind { Action, Deferred };
        explicit Event(Kind k) : kind(k) {}
        Kind kind;
        OperatorAction action;
        DeferredCallbackPtr fn = nullptr;
        void *data = nullptr;
    };

    std::deque<Event> queue_;
    int loopDepth_ = 0;
    bool quit_ = false;
    int quitCode_ = 0;

    void drain()
    {
        while (!queue_.empty() && !quit_) {
            Event e = std::move(queue_.front());
            queue_.pop_front();
            handle(e);
        }
    }

    static void handle(const Event &e)
    {
        if (e.kind == Event::Deferred)
            e.fn(e.data);
        else
            performAction(e.action);
    }
};

} // namespace

std::unique_ptr<Backend> makeMemoryBackend()
{
    return std::make_unique<MemoryBackend>();
}

} // namespace uir
