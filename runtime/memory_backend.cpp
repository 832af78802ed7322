// The headless back end: no display, one queue of pending events. The
// operator's hand, timer ticks and deferred calls are queued and dispatched
// when the loop, ProcessSystemEvents or an open box drains the queue.
#include "runtime/internal.h"

#include <charconv>
#include <climits>
#include <cmath>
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

    int click(int panel, int control) override
    {
        if (int e = checkClickable(panel, control))
            return e;
        queue_.push_back(Event{Event::Click, panel, control});
        return 0;
    }

    int leftClick(int panel, int control) override
    {
        if (int e = checkClickable(panel, control))
            return e;
        queue_.push_back(Event{Event::LeftClick, panel, control});
        return 0;
    }

    int setValue(int panel, int control, const std::string &value) override
    {
        ControlState *c = findControl(panel, control);
        if (!c)
            return findPanel(panel) ? UIE_BAD_CONTROL : UIE_BAD_PANEL;
        if (int e = parse(*c, value, nullptr))
            return e;
        Event ev{Event::SetValue, panel, control};
        ev.value = value;
        queue_.push_back(ev);
        return 0;
    }

    int chooseMenu(const std::string &callbackName) override
    {
        for (Panel *p : panels())
            for (const MenuDef &m : p->def->menus)
                for (const MenuItemDef &item : m.items)
                    if (!callbackName.empty() && item.callback == callbackName) {
                        Event e{Event::Menu, p->handle, item.id};
                        queue_.push_back(e);
                        return 0;
                    }
        return UIE_BAD_ARGUMENT;
    }

    int closeBox(int panel) override
    {
        if (!findPanel(panel))
            return UIE_BAD_PANEL;
        queue_.push_back(Event{Event::Close, panel});
        return 0;
    }

    int tick() override
    {
        queue_.push_back(Event{Event::Tick});
        return 0;
    }

private:
    struct Event {
        enum Kind { Click, LeftClick, SetValue, Menu, Close, Tick, Deferred };
        explicit Event(Kind k, int p = 0, int c = 0) : kind(k), panel(p), control(c) {}
        Kind kind;
        int panel = 0;
        int control = 0; // menu item for Menu
        std::string value;
        DeferredCallbackPtr fn = nullptr;
        void *data = nullptr;
    };

    std::deque<Event> queue_;
    int loopDepth_ = 0;
    bool quit_ = false;
    int quitCode_ = 0;

    static int checkClickable(int panel, int control)
    {
        ControlState *c = findControl(panel, control);
        if (!c)
            return findPanel(panel) ? UIE_BAD_CONTROL : UIE_BAD_PANEL;
        if (c->def->kind == ControlKind::Timer)
            return UIE_WRONG_TYPE; // nothing on screen to click
        return 0;
    }

    // Checks the operator's text for the control and, when `apply` is set,
    // puts it into the core's state.
    static int parse(const ControlState &c, const std::string &text, const Panel *apply)
    {
        if (!detail::operable(c))
            return detail::holdsValue(*c.def) ? UIE_BAD_ATTRIBUTE : UIE_WRONG_TYPE;
        const char *b = text.data(), *e = text.data() + text.size();
        int panel = apply ? apply->handle : 0;
        int id = c.def->id;
        switch (c.def->kind) {
        case ControlKind::ToggleButton: {
            if (text != "0" && text != "1")
                return UIE_BAD_VALUE;
            return apply ? operatorSetInt(panel, id, text == "1") : 0;
        }
        case ControlKind::ListBox: {
            int row = 0;
            auto [ptr, ec] = std::from_chars(b, e, row);
            if (b == e || ec != std::errc() || ptr != e)
                return UIE_BAD_VALUE;
            if (row < 0 || row >= static_cast<int>(c.items.size()))
                return UIE_BAD_INDEX;
            return apply ? operatorSelectRow(panel, id, row) : 0;
        }
        case ControlKind::Numeric: {
            if (b != e && *b == '+')
                ++b;
            if (c.def->type == ValueType::Int) {
                long long v = 0;
                auto [ptr, ec] = std::from_chars(b, e, v);
                if (b == e || ec != std::errc() || ptr != e)
                    return UIE_BAD_VALUE;
                // Beyond the int range: coerced like any other value out of range.
                int iv = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
                return apply ? operatorSetInt(panel, id, iv) : 0;
            }
            double v = 0;
            auto [ptr, ec] = std::from_chars(b, e, v);
            if (b == e || ec != std::errc() || ptr != e || std::isnan(v))
                return UIE_BAD_VALUE;
            if (!c.def->hasRange && std::fabs(v) > 3.4028234e38)
                return UIE_BAD_VALUE;
            return apply ? operatorSetDouble(panel, id, v) : 0;
        }
        default: return UIE_WRONG_TYPE; // text fields are shown, not typed into
        }
    }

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
        switch (e.kind) {
        case Event::Click: {
            if (!findControl(e.panel, e.control))
                return;
            dispatchControlEvent(e.panel, e.control, EVENT_LEFT_CLICK);
            // The left click's callback may have changed or discarded it.
            ControlState *c = findControl(e.panel, e.control);
            if (!c || c->mode != VAL_HOT)
                return;
            if (c->def->kind == ControlKind::CommandButton) {
                dispatchControlEvent(e.panel, e.control, EVENT_COMMIT);
            } else if (c->def->kind == ControlKind::ToggleButton) {
                operatorSetInt(e.panel, e.control, c->intValue != 0 ? 0 : 1);
                dispatchControlEvent(e.panel, e.control, EVENT_COMMIT);
            }
            return;
        }
        case Event::LeftClick:
            dispatchControlEvent(e.panel, e.control, EVENT_LEFT_CLICK);
            return;
        case Event::SetValue: {
            ControlState *c = findControl(e.panel, e.control);
            Panel *p = findPanel(e.panel);
            if (!c || !p || parse(*c, e.value, p) != 0)
                return; // no longer fits: the operator's change does not happen
            dispatchControlEvent(e.panel, e.control, EVENT_COMMIT);
            return;
        }
        case Event::Menu: dispatchMenu(e.panel, e.control); return;
        case Event::Close: dispatchPanelEvent(e.panel, EVENT_CLOSE); return;
        case Event::Tick: dispatchTimerTick(); return;
        case Event::Deferred: e.fn(e.data); return;
        }
    }
};

} // namespace

std::unique_ptr<Backend> makeMemoryBackend()
{
    return std::make_unique<MemoryBackend>();
}

} // namespace uir
