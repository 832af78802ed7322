// Inside the panel run-time: the resource file's model, the state of the
// loaded panels, and the interface between the shared core (which implements
// every call of platform/userint.h on that state) and a back end (Qt windows
// or the headless in-memory loop).
//
// The core owns every value, attribute, list row, visibility flag and the
// callback bindings, so both back ends answer the program identically. A back
// end mirrors that state on screen (if it has one), runs the event loop, shows
// the boxes and turns the operator's hand into events through the dispatch
// functions below.
#pragma once

#include "platform/userint.h"

#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace uir {

struct OperatorAction;

// The largest magnitude a float numeric holds (a 4-byte float).
inline constexpr double floatNumericLimit = std::numeric_limits<float>::max();

// ---------------------------------------------------------------------------
// The resource file (tmv72.uir, YAML) as loaded.

enum class ControlKind {
    CommandButton, // commits on release
    ToggleButton,  // a click flips its int value 0/1, then commits
    Numeric,       // int or float value, operable unless it starts as an indicator
    Led,           // int value, indicator: left click only
    String,        // text value (an indicator or an edit field)
    TextMessage,   // a label: text value, no commit
    Decoration,    // a frame or heading: no value
    ListBox,       // rows of (label, int value); value = value of the selected row
    Timer,         // ticks EVENT_TIMER_TICK at its interval while the loop runs
};

enum class ValueType { None, Int, Float, String };

// The look of a text control, as the resource file gives it.
enum class TextFont { Plain, Bold, Title }; // Title: larger and bold, shrunk to fit its line
enum class TextAlign { Left, Center, Right };

struct ControlDef {
    int id = 0;
    std::string name; // constant name in tmv72.h, may be empty
    ControlKind kind = ControlKind::Decoration;
    ValueType type = ValueType::None;
    std::string label;
    int defaultInt = 0;
    double defaultFloat = 0.0;
    std::string defaultString;
    bool hasRange = false; // numerics: values are coerced into [minimum, maximum]
    double minimum = 0.0;
    double maximum = 0.0;
    double increment = 0.0; // numerics: step of the arrows, 0 = none given
    std::string format;     // numerics: printf format of the display, e.g. "%.3f"
    bool indicator = false; // starts as an indicator (control mode 0)
    std::string callback;   // empty: none
    int x = 0, y = 0, width = 0, height = 0;
    double interval = 0.0; // timers: seconds between ticks
    // The look, for a back end with a display.
    std::string onColor;  // leds: "#rrggbb" while lit; empty: the usual green
    std::string offColor; // leds: "#rrggbb" while dark; empty: the lit colour, darkened
    TextFont font = TextFont::Plain; // texts
    TextAlign align = TextAlign::Left;
    std::string accessibleName; // what a screen reader calls it; empty: its label
    std::string emptyText;      // lists: the line shown while there is no row
    std::string key;            // buttons: the key that clicks it, "F5"; empty: none
    int line = 0;          // line in the resource file, for messages
};

struct MenuItemDef {
    int id = 0;
    std::string text;
    std::string callback;
    std::string opens;    // a window of the program's own that the item opens, may be empty
    std::string mnemonic; // one letter of the text, underlined; empty: none
    std::string shortcut; // its key, "Ctrl+J" and the like, may be empty
};

struct MenuDef {
    int id = 0;
    std::string title;
    std::string mnemonic;
    std::vector<MenuItemDef> items;
};

struct PanelDef {
    int resourceId = 0;
    std::string name; // the constant's name in the program's header, may be empty
    std::string title;
    std::string callback; // panel callback (EVENT_CLOSE), may be empty
    int width = 0, height = 0;
    // The command button that the window's close box and Esc give a commit,
    // as a click on it would; 0: the close box goes to the panel's callback.
    int closeControl = 0;
    int menuBarId = 0; // 0: no menu bar
    std::vector<MenuDef> menus;
    std::vector<ControlDef> controls;

    const ControlDef *control(int id) const;
};

struct ResourceFile {
    std::string path;
    std::vector<PanelDef> panels;

    const PanelDef *panel(int resourceId) const;
};

// Reads and validates a resource file. On failure returns nullptr and puts
// one line into `error` that names the file, the panel or control, and what is
// wrong. Callback names are checked against the registered callbacks.
std::shared_ptr<const ResourceFile> loadResourceFile(const std::string &path, std::string &error);

// ---------------------------------------------------------------------------
// Loaded panels.

struct ListItem {
    std::string label;
    int value = 0;
};

struct ControlState {
    const ControlDef *def = nullptr;
    int intValue = 0;
    float floatValue = 0.0f;
    std::string stringValue;
    int mode = VAL_HOT; // ATTR_CTRL_MODE: VAL_INDICATOR or VAL_HOT
    std::vector<ListItem> items;
    int selected = -1; // list boxes: selected row, -1 = none
    // The function bound to def->callback when the panel was loaded; it
    // follows a later registration under the same name.
    const CtrlCallbackPtr *callback = nullptr;
};

struct Panel {
    int handle = 0;
    int parent = 0; // 0: top level
    std::shared_ptr<const ResourceFile> file;
    const PanelDef *def = nullptr;
    bool visible = false;
    std::map<int, ControlState> controls; // by control ID
    std::vector<int> timers;              // IDs of its timer controls, in ID order
    // The controls again, indexed by ID, for the calls made many times a
    // second (empty when the IDs are too far apart for such a table).
    std::vector<ControlState *> byId;
    std::vector<int> children;            // handles
};

// ---------------------------------------------------------------------------
// Observing and driving the run-time (tests and the scenario runner).

enum class PopupKind { Message, Confirm };

struct Automation {
    // Called when a box opens, while it is open (events dispatched from here
    // land inside the box). For a confirmation box the result is the answer
    // (1 or 0); a negative result means nobody answered and ConfirmPopup
    // returns UIE_NO_ANSWER. Without this hook a message box is closed at once
    // (headless) and a confirmation is unanswered.
    std::function<int(PopupKind, const std::string &title, const std::string &text)> onPopup;
    std::function<void(int panel, bool shown)> onShowHide; // every DisplayPanel / HidePanel
    std::function<void(int code)> onCursor;                // every SetMouseCursor
    std::function<void(const std::string &file, int command, unsigned long topic)> onSystemHelp;
    std::function<void(const std::string &file, int command)> onHtmlHelp;
    // Called by RunUserInterface whenever nothing is pending. It performs one
    // operator action and returns true, or returns false to end the loop.
    std::function<bool()> nextAction;
    // When set, the timer control does not tick by itself; only tick() does.
    bool manualTimer = false;
};

// ---------------------------------------------------------------------------
// The back end.

class Backend {
public:
    virtual ~Backend() = default;
    virtual const char *name() const = 0;
    virtual bool init() = 0;
    virtual void shutdown() {}

    // Mirrors of the core's state; called after the core has changed it.
    virtual void panelLoaded(Panel &) {}
    virtual void panelDiscarded(int /*handle*/) {}
    virtual void panelVisibility(Panel &) {}
    virtual void valueChanged(Panel &, ControlState &) {} // set by the program: never a commit
    virtual void modeChanged(Panel &, ControlState &) {}
    virtual void listChanged(Panel &, ControlState &) {}
    // One row went in at `index` (the selected row may have moved with it).
    virtual void listRowInserted(Panel &p, ControlState &c, int /*index*/) { listChanged(p, c); }
    virtual void cursorChanged(int /*code*/) {}

    // Boxes. confirmPopup returns 1, 0, or UIE_NO_ANSWER.
    virtual void messagePopup(const std::string &title, const std::string &text) = 0;
    virtual int confirmPopup(const std::string &title, const std::string &text) = 0;

    // Event loop.
    virtual int runLoop() = 0; // until quitLoop; returns its code
    virtual void quitLoop(int code) = 0;
    virtual void processEvents() = 0; // pending events, callbacks among them
    virtual void processDraw() = 0;   // pending paints only
    virtual void postDeferred(DeferredCallbackPtr fn, void *data) = 0;

    virtual void systemHelp(const std::string & /*file*/, int /*command*/, unsigned long /*topic*/) {}
    virtual void htmlHelp(const std::string & /*file*/, int /*command*/) {}

    // The operator's hand: an action that the core has described and found
    // to apply (runtime/operator_action.h). The back end queues it with its
    // other events and carries it out in turn; its events are delivered
    // before the next processEvents() returns.
    virtual void act(const OperatorAction &action) = 0;
};

// The in-memory back end; the Qt one lives in runtime/qt.
std::unique_ptr<Backend> makeMemoryBackend();

// Chooses the back end that InitCVIRTEEx starts (default: memory). Takes
// effect only before InitCVIRTEEx.
void setBackend(std::unique_ptr<Backend> backend);
Backend *backend();

Automation &automation();

// ---------------------------------------------------------------------------
// Core services for the back ends.

Panel *findPanel(int handle);
ControlState *findControl(int panel, int control);
std::vector<Panel *> panels(); // in load order

// Deliver events to the bound callbacks. Return the callback's result, or 0
// when nothing is bound.
int dispatchControlEvent(int panel, int control, int event, int data1 = 0, int data2 = 0);
int dispatchPanelEvent(int panel, int event);
int dispatchMenu(int panel, int menuItemId);
int dispatchTimerTick(); // every loaded timer control, in load order

// Operator changes, applied to the core's state with the operable control's
// own rules (coercion into range, toggles 0/1, list rows) but no event. The
// back end raises the events itself. Return 0 or a negative UIE_* code.
int operatorSetInt(int panel, int control, int value);
int operatorSetDouble(int panel, int control, double value);
int operatorSelectRow(int panel, int control, int row);

// Clears every loaded panel, callback binding and automation hook (tests).
void resetForTests();

} // namespace uir
