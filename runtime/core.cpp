// The run-time's core: every call of platform/userint.h on the state of the
// loaded panels. The core owns values, modes, list rows, visibility and the
// callback bindings; the back end only mirrors them and runs the loop.
#include "runtime/internal.h"
#include "runtime/operator_action.h"

#include "datafiles/data_files.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>

namespace uir {

namespace {

// Holds all of the run-time's state in one object that every entry point reaches through st(): the
// panels, the callbacks registered by name, the automation hooks, the current cursor and the cache
// of resource files already read.
struct State {
    std::unique_ptr<Backend> backend;
    bool initialized = false;
    // A std::map keeps each value in its own node, so pointers to a Panel or to its controls
    // (lastPanel, byId, findPanel's result) stay valid while other panels are added or erased.
    std::map<int, Panel> panels; // by handle; handles only grow, so this is load order
    // The panel looked up last (the same few are asked for many times a
    // second); forgotten when panels are discarded.
    int lastHandle = 0;
    Panel *lastPanel = nullptr;
    // Starts at 1 and only LoadPanel increments it, so 0 never names a panel and can mean "no
    // parent"; resetForTests sets it back to 1.
    int nextHandle = 1;
    // Keyed by the callback name a control, panel or menu item gives; registering a name again
    // assigns the new pointer in the same map node.
    std::map<std::string, CtrlCallbackPtr> ctrlCallbacks;
    std::map<std::string, PanelCallbackPtr> panelCallbacks;
    std::map<std::string, MenuCallbackPtr> menuCallbacks;
    Automation automation;
    // The last style accepted by SetMouseCursor, which is what GetMouseCursor reports.
    int cursor = VAL_DEFAULT_CURSOR;
    // Resource files already read, by path: each is read and checked once
    // however many panels come from it, and again only when it changed: its
    // time of writing (to the nanosecond) or its size is not as it was.
    struct LoadedFile {
        std::filesystem::file_time_type written;
        std::uintmax_t size = 0;
        // Shared with each Panel loaded from it (Panel::file), so a cache entry replaced by a
        // newer read stays alive while panels still use its definitions.
        std::shared_ptr<const ResourceFile> file;
    };
    // Keyed by the path string, so two different spellings of one file are cached as two entries.
    std::map<std::string, LoadedFile> files;
};

// Never destroyed: a back end's windows must not outlive their toolkit in the
// order of static destruction.
State *g_state = nullptr;

// Creates the state on first use, so callbacks can be registered before InitCVIRTEEx with no other
// set-up.
[[gnu::always_inline]] inline State &st()
{
    if (!g_state) [[unlikely]]
        g_state = new State;
    return *g_state;
}

// The longest resource file name LoadPanel accepts; strnlen there reads at most one character more
// to detect a longer name.
constexpr size_t maxFileNameLength = 4095;

// Resolves a panel and a control handle, returning 0, UIE_BAD_PANEL or UIE_BAD_CONTROL. The panel
// comes from the one-entry cache when the handle matches, otherwise from the map, which then
// refills the cache. The control comes from the panel's byId table when one was built, otherwise
// from its controls map. Example: ids 1, 3 and 10 give a table of 11 slots, so control 12 falls
// outside it and control 5 finds a null slot, and both report UIE_BAD_CONTROL.
[[gnu::always_inline]] inline int lookup(int panel, int control, Panel *&p, ControlState *&c)
{
    State &s = st();
    // Testing lastPanel for null makes a cache cleared by discard miss even when the same handle
    // is asked for again.
    if (panel != s.lastHandle || !s.lastPanel) {
        auto it = s.panels.find(panel);
        if (it == s.panels.end())
            return UIE_BAD_PANEL;
        s.lastHandle = panel;
        s.lastPanel = &it->second;
    }
    p = s.lastPanel;
    // An empty byId means the panel was not indexed; a gap in an indexed panel's ids is a null
    // slot, reported like an absent id.
    if (!p->byId.empty()) {
        c = control >= 0 && static_cast<size_t>(control) < p->byId.size() ? p->byId[control] : nullptr;
        return c ? 0 : UIE_BAD_CONTROL;
    }
    auto ct = p->controls.find(control);
    if (ct == p->controls.end())
        return UIE_BAD_CONTROL;
    c = &ct->second;
    return 0;
}

bool isFloatNumeric(const ControlState &c)
{
    return c.def->kind == ControlKind::Numeric && c.def->type == ValueType::Float;
}

bool isIntNumeric(const ControlState &c)
{
    return c.def->kind == ControlKind::Numeric && c.def->type == ValueType::Int;
}

// Clamps only when the control has a range. The bounds are doubles, so they are rounded inward:
// with minimum 0.5 and maximum 9.7, 0 becomes 1 and 12 becomes 9.
int coerceInt(const ControlDef &d, int v)
{
    if (!d.hasRange)
        return v;
    if (v < d.minimum)
        return static_cast<int>(std::ceil(d.minimum));
    if (v > d.maximum)
        return static_cast<int>(std::floor(d.maximum));
    return v;
}

// Stores a double into a float numeric, coerced into its range.
int storeFloat(ControlState &c, double v)
{
    // Needed because fmax(NaN, minimum) returns the minimum, so a NaN would otherwise be stored as
    // the minimum without any error.
    if (std::isnan(v))
        return UIE_BAD_VALUE;
    const ControlDef &d = *c.def;
    // A ranged control clamps silently; an unranged one refuses any magnitude above
    // floatNumericLimit instead of clamping it.
    if (d.hasRange)
        v = std::fmin(std::fmax(v, d.minimum), d.maximum);
    else if (std::fabs(v) > floatNumericLimit)
        return UIE_BAD_VALUE;
    // Narrowed to float, so the stored value can differ from the double passed in: 0.1 is kept as
    // the nearest float.
    c.floatValue = static_cast<float>(v);
    return 0;
}

// Only the first row with a matching value can be selected this way when values repeat; an empty
// list or no match returns UIE_BAD_VALUE and leaves the selection as it was.
int selectFirstWithValue(ControlState &c, int value)
{
    for (size_t i = 0; i < c.items.size(); ++i)
        if (c.items[i].value == value) {
            c.selected = static_cast<int>(i);
            return 0;
        }
    return UIE_BAD_VALUE;
}

// The control's value as the resource file gives it.
void resetValue(ControlState &c)
{
    // All three value fields are set whatever the kind, so the ones a control does not use hold
    // its defaults too; rows, selection and mode are not touched.
    const ControlDef &d = *c.def;
    c.intValue = d.defaultInt;
    c.floatValue = static_cast<float>(d.defaultFloat);
    c.stringValue = d.defaultString;
}

// Removes a panel after discarding its descendants depth-first. The child list is copied because
// each child's discard erases that child from this very list.
void discard(int handle)
{
    auto it = st().panels.find(handle);
    if (it == st().panels.end())
        return;
    std::vector<int> children = it->second.children;
    for (int child : children)
        discard(child);
    // Looked up again because the recursive calls, and the back end they notify, run before this
    // point; if the panel is gone by then, nothing more is done.
    it = st().panels.find(handle);
    if (it == st().panels.end())
        return;
    // Dropping the handle from its parent's list keeps a later discard of the parent from visiting
    // it again.
    int parent = it->second.parent;
    if (auto pt = st().panels.find(parent); pt != st().panels.end())
        std::erase(pt->second.children, handle);
    // The back end hears of the discard only while the run-time is initialized; CloseCVIRTE
    // discards before it shuts the back end down.
    if (st().backend && st().initialized)
        st().backend->panelDiscarded(handle);
    // Cleared before the erase because the cache may point at this panel's node.
    st().lastPanel = nullptr;
    st().panels.erase(handle);
}

// Starts from the top panels (no parent, or a parent already gone), so every subtree is discarded
// children first. Handles are collected before any discard because discard erases from the map
// being walked; the final clear drops whatever the walk did not reach.
void discardAll()
{
    std::vector<int> top;
    for (auto &[h, p] : st().panels)
        if (p.parent == 0 || !st().panels.count(p.parent))
            top.push_back(h);
    for (int h : top)
        discard(h);
    st().lastPanel = nullptr;
    st().panels.clear();
}

// Returns the cached file when both the write time and the size still match. Otherwise it reads
// the file again through detail::loadResource and caches it on success. When the time or the size
// cannot be read, the file is read on every call and never cached. A failed read returns null with
// error and code set and leaves any older cache entry in place.
std::shared_ptr<const ResourceFile> loadOnce(const std::string &path, std::string &error, int &code)
{
    // The time first: a file written after it is read is read again next time.
    std::error_code unknown;
    const std::filesystem::file_time_type written = std::filesystem::last_write_time(path, unknown);
    // One error_code covers both queries: the size is asked for only when the time was read, so a
    // failure in either leaves `unknown` set.
    const std::uintmax_t size = unknown ? 0 : std::filesystem::file_size(path, unknown);
    auto &files = st().files;
    if (auto it = files.find(path); !unknown && it != files.end() &&
                                    it->second.written == written && it->second.size == size)
        return it->second.file;
    std::shared_ptr<const ResourceFile> file = detail::loadResource(path, error, code);
    if (file && !unknown)
        files[path] = {written, size, file};
    return file;
}

// No null check: callers use it after REQUIRE_INIT, and InitCVIRTEEx sets initialized only once a
// back end exists and its init succeeded.
[[gnu::always_inline]] inline Backend &be()
{
    return *st().backend;
}

} // namespace

// Returns UIE_NOT_INITIALIZED from the enclosing function; the do/while(0) lets the macro stand as
// one statement before a semicolon.
#define REQUIRE_INIT()                                                                             \
    do {                                                                                           \
        if (!st().initialized)                                                                     \
            return UIE_NOT_INITIALIZED;                                                            \
    } while (0)

// ---------------------------------------------------------------------------
// Services for the back ends and the loader.

namespace detail {

// These checks answer for the names registered at the moment of the call; a later
// RegisterCtrlCallback changes the answer.
bool ctrlCallbackRegistered(const std::string &name)
{
    return st().ctrlCallbacks.count(name) != 0;
}

bool panelCallbackRegistered(const std::string &name)
{
    return st().panelCallbacks.count(name) != 0;
}

bool menuCallbackRegistered(const std::string &name)
{
    return st().menuCallbacks.count(name) != 0;
}

bool holdsValue(const ControlDef &def)
{
    return def.type != ValueType::None;
}

} // namespace detail

// A direct map search that neither uses nor updates lookup's cache; 0 and any discarded handle
// give null.
Panel *findPanel(int handle)
{
    auto it = st().panels.find(handle);
    return it == st().panels.end() ? nullptr : &it->second;
}

// The same rules as lookup, with failure reported as null; it does refill the panel cache.
ControlState *findControl(int panel, int control)
{
    Panel *p = nullptr;
    ControlState *c = nullptr;
    return lookup(panel, control, p, c) == 0 ? c : nullptr;
}

// The pointers come in handle order, which is load order, and each stays valid until its panel is
// discarded.
std::vector<Panel *> panels()
{
    std::vector<Panel *> out;
    for (auto &[h, p] : st().panels)
        out.push_back(&p);
    return out;
}

Automation &automation()
{
    return st().automation;
}

// Only takes effect before InitCVIRTEEx; a back end passed while initialized is destroyed when the
// parameter goes out of scope.
void setBackend(std::unique_ptr<Backend> backend)
{
    if (st().initialized)
        return; // the running back end stays until the run-time is closed
    st().backend = std::move(backend);
}

Backend *backend()
{
    return st().backend.get();
}

// Calls the control's callback with null callback data. A pointer bound at LoadPanel (into
// ctrlCallbacks) is used first. Otherwise the name is looked up now, so a callback registered
// after the panel was loaded still runs. Because the bound pointer addresses the map value,
// registering the name again also reaches controls already bound. An empty or unregistered name
// returns 0.
int dispatchControlEvent(int panel, int control, int event, int data1, int data2)
{
    Panel *p = nullptr;
    ControlState *c = nullptr;
    if (int e = lookup(panel, control, p, c))
        return e;
    if (c->def->callback.empty())
        return 0;
    if (c->callback)
        return (*c->callback)(panel, control, event, nullptr, data1, data2);
    auto it = st().ctrlCallbacks.find(c->def->callback);
    if (it == st().ctrlCallbacks.end())
        return 0;
    CtrlCallbackPtr fn = it->second;
    return fn(panel, control, event, nullptr, data1, data2);
}

// The callback is found by name on every event; a panel with no name or an unregistered one
// returns 0.
int dispatchPanelEvent(int panel, int event)
{
    Panel *p = findPanel(panel);
    if (!p)
        return UIE_BAD_PANEL;
    if (p->def->callback.empty())
        return 0;
    auto it = st().panelCallbacks.find(p->def->callback);
    if (it == st().panelCallbacks.end())
        return 0;
    PanelCallbackPtr fn = it->second;
    return fn(panel, event, nullptr, 0, 0);
}

// Searches every menu of the panel's definition, and the first item with the id wins. It returns 0
// whether or not a callback ran, and UIE_BAD_CONTROL only when no item has the id. The callback
// gets the definition's menu bar id, the item id and the panel handle.
int dispatchMenu(int panel, int menuItemId)
{
    Panel *p = findPanel(panel);
    if (!p)
        return UIE_BAD_PANEL;
    for (const MenuDef &m : p->def->menus)
        for (const MenuItemDef &item : m.items) {
            if (item.id != menuItemId)
                continue;
            if (item.callback.empty())
                return 0;
            auto it = st().menuCallbacks.find(item.callback);
            if (it == st().menuCallbacks.end())
                return 0;
            MenuCallbackPtr fn = it->second;
            fn(p->def->menuBarId, menuItemId, nullptr, panel);
            return 0;
        }
    return UIE_BAD_CONTROL;
}

// Sends EVENT_TIMER_TICK to every timer control, in panel handle order, and returns the first
// nonzero result. Up to 8 pairs stay in the array; the ninth copies those 8 into the vector and
// appends. With 10 timers, slots 0 to 7 fill the array, at count 8 the vector takes them and then
// receives pairs 8 and 9, and count 10 selects many.data().
int dispatchTimerTick()
{
    // Collected first: a callback may discard panels while the ticks go out.
    // A few fit on the stack (this runs four times a second and more).
    std::array<std::pair<int, int>, 8> few;
    std::vector<std::pair<int, int>> many;
    size_t count = 0;
    for (auto &[h, p] : st().panels)
        for (int id : p.timers) {
            if (count == few.size())
                many.assign(few.begin(), few.end());
            if (count < few.size())
                few[count] = {h, id};
            else
                many.emplace_back(h, id);
            ++count;
        }
    const std::pair<int, int> *timers = count <= few.size() ? few.data() : many.data();
    int result = 0;
    for (auto [h, id] : std::span(timers, count)) {
        // Skips a timer whose panel an earlier callback in this same tick discarded.
        if (!findControl(h, id))
            continue;
        int r = dispatchControlEvent(h, id, EVENT_TIMER_TICK);
        if (result == 0)
            result = r;
    }
    return result;
}

// Sets a value as the operator would: controls that do not take input are refused, and the back
// end is not told of the change. Float numerics are handed to operatorSetDouble.
int operatorSetInt(int panel, int control, int value)
{
    Panel *p = nullptr;
    ControlState *c = nullptr;
    if (int e = lookup(panel, control, p, c))
        return e;
    if (c->def->kind == ControlKind::Numeric && isFloatNumeric(*c))
        return operatorSetDouble(panel, control, value);
    switch (c->def->kind) {
    case ControlKind::ToggleButton:
    case ControlKind::Numeric:
    case ControlKind::ListBox: break;
    case ControlKind::Led: return UIE_BAD_ATTRIBUTE; // an int, but never the operator's
    default: return UIE_WRONG_TYPE;
    }
    if (!takesInput(*c))
        return UIE_BAD_ATTRIBUTE;
    switch (c->def->kind) {
    case ControlKind::ToggleButton:
        // Only 0 or 1 from the operator, whereas SetCtrlValInt stores any int in a toggle.
        if (value != 0 && value != 1)
            return UIE_BAD_VALUE;
        c->intValue = value;
        return 0;
    case ControlKind::ListBox: return selectFirstWithValue(*c, value);
    default: c->intValue = coerceInt(*c->def, value); return 0;
    }
}

// For int numerics, values that are not finite or whose magnitude exceeds 2147483647 are refused.
// The rest are rounded half away from zero and then clamped: 2.5 becomes 3 and -2.5 becomes -3.
int operatorSetDouble(int panel, int control, double value)
{
    Panel *p = nullptr;
    ControlState *c = nullptr;
    if (int e = lookup(panel, control, p, c))
        return e;
    if (c->def->kind != ControlKind::Numeric)
        return UIE_WRONG_TYPE;
    if (!takesInput(*c))
        return UIE_BAD_ATTRIBUTE;
    if (isIntNumeric(*c)) {
        if (!std::isfinite(value) || std::fabs(value) > 2147483647.0)
            return UIE_BAD_VALUE;
        c->intValue = coerceInt(*c->def, static_cast<int>(std::lround(value)));
        return 0;
    }
    return storeFloat(*c, value);
}

// Selects by index, from 0 to size-1; anything else gives UIE_BAD_INDEX, so on an empty list it
// always fails.
int operatorSelectRow(int panel, int control, int row)
{
    Panel *p = nullptr;
    ControlState *c = nullptr;
    if (int e = lookup(panel, control, p, c))
        return e;
    if (c->def->kind != ControlKind::ListBox)
        return UIE_NOT_LIST;
    if (!takesInput(*c))
        return UIE_BAD_ATTRIBUTE;
    if (row < 0 || row >= static_cast<int>(c->items.size()))
        return UIE_BAD_INDEX;
    c->selected = row;
    return 0;
}

// Panels are discarded and the back end shut down only when initialized. Then every field returns
// to its first-use value, including registered callbacks and the file cache; only the State object
// itself remains.
void resetForTests()
{
    State &s = st();
    if (s.initialized) {
        discardAll();
        if (s.backend)
            s.backend->shutdown();
    }
    s.lastPanel = nullptr;
    s.panels.clear();
    s.backend.reset();
    s.initialized = false;
    s.nextHandle = 1;
    s.ctrlCallbacks.clear();
    s.panelCallbacks.clear();
    s.menuCallbacks.clear();
    s.automation = Automation{};
    s.files.clear();
    s.cursor = VAL_DEFAULT_CURSOR;
}

} // namespace uir

// ---------------------------------------------------------------------------
// The C interface.

using namespace uir;

extern "C" {

// The arguments are ignored. A second call returns 1 without doing anything. Without a back end
// set, a memory back end is made. If init fails it returns 0, stays uninitialized and keeps the
// back end for a later attempt.
int InitCVIRTEEx(int, char *[], void *)
{
    State &s = st();
    if (s.initialized)
        return 1;
    if (!s.backend)
        s.backend = makeMemoryBackend();
    if (!s.backend || !s.backend->init())
        return 0;
    s.initialized = true;
    return 1;
}

// Panels are discarded while the back end still runs, then it is shut down. The back end object,
// the registered callbacks and the file cache are kept, so a later InitCVIRTEEx calls init on the
// same back end.
void CloseCVIRTE(void)
{
    State &s = st();
    if (!s.initialized)
        return;
    discardAll();
    s.backend->shutdown();
    s.initialized = false;
}

// Works before initialization. Replacing a name changes the function that controls already bound
// to it will call.
int RegisterCtrlCallback(const char *name, CtrlCallbackPtr fn)
{
    if (!name || !*name || !fn)
        return UIE_BAD_ARGUMENT;
    st().ctrlCallbacks[name] = fn;
    return 0;
}

int RegisterPanelCallback(const char *name, PanelCallbackPtr fn)
{
    if (!name || !*name || !fn)
        return UIE_BAD_ARGUMENT;
    st().panelCallbacks[name] = fn;
    return 0;
}

int RegisterMenuCallback(const char *name, MenuCallbackPtr fn)
{
    if (!name || !*name || !fn)
        return UIE_BAD_ARGUMENT;
    st().menuCallbacks[name] = fn;
    return 0;
}

// Checks the parent, the name, the file and the panel ID in that order, printing the reason to
// stderr on failure. The file comes from loadOnce, so panels from one file share its parsed
// definitions. It returns the new handle.
int LoadPanel(int parentPanel, const char *fileName, int panelResourceId)
{
    REQUIRE_INIT();
    State &s = st();
    if (parentPanel != 0 && !findPanel(parentPanel))
        return UIE_BAD_PANEL;
    if (!fileName || !*fileName)
        return UIE_BAD_ARGUMENT;
    // strnlen stops one past the limit, so no more than 4096 characters are scanned; the message
    // then quotes only the first 60.
    size_t len = strnlen(fileName, maxFileNameLength + 1);
    if (len > maxFileNameLength) {
        std::fprintf(stderr, "%.60s...: the resource file name is longer than %zu characters\n",
                     fileName, maxFileNameLength);
        return UIE_BAD_ARGUMENT;
    }
    std::string name(fileName, len);
    // A path is read as it is, so that the loader says what is wrong with it.
    const std::optional<std::filesystem::path> found =
        datafiles::isPath(name) ? std::filesystem::path(name) : datafiles::find(name);
    // A name that is not a path is searched for in the data folders; when none holds it the result
    // is UIE_FILE.
    if (!found) {
        std::fprintf(stderr, "%s: resource file not found in %s\n", name.c_str(),
                     datafiles::describeFolders().c_str());
        return UIE_FILE;
    }
    const std::string path = found->string();
    std::string error;
    int code = 0;
    std::shared_ptr<const ResourceFile> file = loadOnce(path, error, code);
    if (!file) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return code;
    }
    const PanelDef *def = file->panel(panelResourceId);
    if (!def) {
        std::fprintf(stderr, "%s: no panel with resource ID %d\n", path.c_str(),
                     panelResourceId);
        return UIE_NO_PANEL;
    }

    // The handle is taken only after every check has passed, so a failed load consumes none, and
    // handles are never reused.
    int handle = s.nextHandle++;
    Panel &p = s.panels[handle];
    p.handle = handle;
    p.parent = parentPanel;
    p.file = file;
    p.def = def;
    // c.def points into the ResourceFile that p.file keeps alive, so it is valid for the panel's
    // whole life. The starting mode comes from the definition's indicator flag.
    for (const ControlDef &cd : def->controls) {
        ControlState &c = p.controls[cd.id];
        c.def = &cd;
        resetValue(c);
        c.mode = cd.indicator ? VAL_INDICATOR : VAL_HOT;
    }
    // IDs up to this bound get a table for direct lookup.
    constexpr int maxIndexedId = 4096;
    // The map is ordered, so the first and last ids bound all of them. Ids 2, 5 and 4096 give a
    // table of 4097 slots; an id of -1 or 5000 gives none, and lookups then search the map. A
    // panel without controls ends with an empty table, which lookup treats as unindexed.
    const bool indexed = p.controls.empty() ||
                         (p.controls.begin()->first >= 0 && p.controls.rbegin()->first <= maxIndexedId);
    if (indexed && !p.controls.empty())
        p.byId.assign(static_cast<size_t>(p.controls.rbegin()->first) + 1, nullptr);
    for (auto &[id, c] : p.controls) {
        if (c.def->kind == ControlKind::Timer)
            p.timers.push_back(id);
        if (indexed)
            p.byId[static_cast<size_t>(id)] = &c;
        // Binds only a callback registered by now; a name registered later is still found at
        // dispatch time.
        if (auto cb = s.ctrlCallbacks.find(c.def->callback); cb != s.ctrlCallbacks.end())
            c.callback = &cb->second;
    }
    // The parent's existence was checked above; the link lets discard take this panel down with
    // its parent.
    if (parentPanel != 0)
        s.panels[parentPanel].children.push_back(handle);
    // The back end is told only once the panel is complete, with its controls, timers and table in
    // place.
    be().panelLoaded(p);
    return handle;
}

// Records the visibility, then tells the back end, then the automation hook; there is no
// same-state check, so showing twice notifies twice.
static int showPanel(int panel, bool visible)
{
    Panel *p = findPanel(panel);
    if (!p)
        return UIE_BAD_PANEL;
    p->visible = visible;
    be().panelVisibility(*p);
    if (st().automation.onShowHide)
        st().automation.onShowHide(panel, visible);
    return 0;
}

int DisplayPanel(int panel)
{
    REQUIRE_INIT();
    return showPanel(panel, true);
}

int HidePanel(int panel)
{
    REQUIRE_INIT();
    return showPanel(panel, false);
}

int DiscardPanel(int panel)
{
    REQUIRE_INIT();
    if (!findPanel(panel))
        return UIE_BAD_PANEL;
    // Also discards every panel loaded as a descendant of this one.
    discard(panel);
    return 0;
}

int DefaultPanel(int panel)
{
    REQUIRE_INIT();
    Panel *p = findPanel(panel);
    if (!p)
        return UIE_BAD_PANEL;
    // Values only. A control's mode, the panel's visibility and a list's
    // rows and selected row stay as the program set them (a button held as
    // an indicator while it works stays held).
    for (auto &[id, c] : p->controls) {
        resetValue(c);
        // Every control is reported, including those without a value.
        be().valueChanged(*p, c);
    }
    return 0;
}

int RunUserInterface(void)
{
    REQUIRE_INIT();
    return be().runLoop();
}

int QuitUserInterface(int returnCode)
{
    REQUIRE_INIT();
    be().quitLoop(returnCode);
    return 0;
}

int ProcessSystemEvents(void)
{
    REQUIRE_INIT();
    be().processEvents();
    return 0;
}

int ProcessDrawEvents(void)
{
    REQUIRE_INIT();
    be().processDraw();
    return 0;
}

// A null function is refused here, before it can reach the back end.
int PostDeferredCall(DeferredCallbackPtr fn, void *callbackData)
{
    REQUIRE_INIT();
    if (!fn)
        return UIE_BAD_ARGUMENT;
    be().postDeferred(fn, callbackData);
    return 0;
}

// The program's own set: no input-mode check, so indicators can be set too. Toggles and LEDs store
// any int unclamped, int numerics are clamped, and lists select the first row with that value. The
// back end is told only on success.
int SetCtrlValInt(int panel, int control, int value)
{
    REQUIRE_INIT();
    Panel *p = nullptr;
    ControlState *c = nullptr;
    if (int e = lookup(panel, control, p, c))
        return e;
    switch (c->def->kind) {
    case ControlKind::ToggleButton:
    case ControlKind::Led: c->intValue = value; break;
    case ControlKind::Numeric:
        if (!isIntNumeric(*c))
            return UIE_WRONG_TYPE;
        c->intValue = coerceInt(*c->def, value);
        break;
    case ControlKind::ListBox:
        if (int e = selectFirstWithValue(*c, value))
            return e;
        break;
    default: return UIE_WRONG_TYPE;
    }
    be().valueChanged(*p, *c);
    return 0;
}

int SetCtrlValDouble(int panel, int control, double value)
{
    REQUIRE_INIT();
    Panel *p = nullptr;
    ControlState *c = nullptr;
    if (int e = lookup(panel, control, p, c))
        return e;
    // Only float numerics; an int numeric gives UIE_WRONG_TYPE, unlike operatorSetDouble.
    if (!isFloatNumeric(*c))
        return UIE_WRONG_TYPE;
    if (int e = storeFloat(*c, value))
        return e;
    be().valueChanged(*p, *c);
    return 0;
}

int SetCtrlValString(int panel, int control, const char *value)
{
    REQUIRE_INIT();
    Panel *p = nullptr;
    ControlState *c = nullptr;
    if (int e = lookup(panel, control, p, c))
        return e;
    // The type check comes first, so a wrong type is reported even when value is null.
    if (c->def->type != ValueType::String)
        return UIE_WRONG_TYPE;
    if (!value)
        return UIE_BAD_ARGUMENT;
    c->stringValue = value;
    be().valueChanged(*p, *c);
    return 0;
}

int GetCtrlValInt(int panel, int control, int *value)
{
    REQUIRE_INIT();
    Panel *p = nullptr;
    ControlState *c = nullptr;
    if (int e = lookup(panel, control, p, c))
        return e;
    if (c->def->type != ValueType::Int)
        return UIE_WRONG_TYPE;
    if (!value)
        return UIE_BAD_ARGUMENT;
    // A list's value comes from its selected row, not intValue; after ClearListCtrl the selection
    // is -1, so this returns UIE_BAD_INDEX.
    if (c->def->kind == ControlKind::ListBox) {
        if (c->selected < 0 || c->selected >= static_cast<int>(c->items.size()))
            return UIE_BAD_INDEX; // an empty list has no value
        *value = c->items[c->selected].value;
        return 0;
    }
    *value = c->intValue;
    return 0;
}

int GetCtrlValFloat(int panel, int control, float *value)
{
    REQUIRE_INIT();
    Panel *p = nullptr;
    ControlState *c = nullptr;
    if (int e = lookup(panel, control, p, c))
        return e;
    if (!isFloatNumeric(*c))
        return UIE_WRONG_TYPE;
    if (!value)
        return UIE_BAD_ARGUMENT;
    *value = c->floatValue;
    return 0;
}

int GetCtrlValDouble(int panel, int control, double *value)
{
    // The control holds a 4-byte float; the caller gets it widened.
    float stored = 0.0f;
    // A null value reaches GetCtrlValFloat as null and comes back as UIE_BAD_ARGUMENT; *value is
    // written only on success. Widening shows the float's error: 0.1f reads back as about
    // 0.10000000149.
    int e = GetCtrlValFloat(panel, control, value ? &stored : nullptr);
    if (e == 0)
        *value = stored;
    return e;
}

int GetCtrlValString(int panel, int control, char *buffer, int bufferSize)
{
    REQUIRE_INIT();
    Panel *p = nullptr;
    ControlState *c = nullptr;
    if (int e = lookup(panel, control, p, c))
        return e;
    if (c->def->type != ValueType::String)
        return UIE_WRONG_TYPE;
    if (!buffer || bufferSize <= 0)
        return UIE_BAD_ARGUMENT;
    // All or nothing, counting the terminator: "abc" needs a bufferSize of at least 4, and with 3
    // nothing is written.
    if (c->stringValue.size() + 1 > static_cast<size_t>(bufferSize))
        return UIE_BUFFER_TOO_SMALL;
    std::memcpy(buffer, c->stringValue.c_str(), c->stringValue.size() + 1);
    return 0;
}

int SetCtrlAttribute(int panel, int control, int attribute, int value)
{
    REQUIRE_INIT();
    Panel *p = nullptr;
    ControlState *c = nullptr;
    if (int e = lookup(panel, control, p, c))
        return e;
    // Only the control mode is supported, and only as indicator or hot.
    if (attribute != ATTR_CTRL_MODE)
        return UIE_BAD_ATTRIBUTE;
    if (value != VAL_INDICATOR && value != VAL_HOT)
        return UIE_BAD_VALUE;
    c->mode = value;
    be().modeChanged(*p, *c);
    return 0;
}

int GetCtrlAttribute(int panel, int control, int attribute, int *value)
{
    REQUIRE_INIT();
    Panel *p = nullptr;
    ControlState *c = nullptr;
    if (int e = lookup(panel, control, p, c))
        return e;
    if (attribute != ATTR_CTRL_MODE)
        return UIE_BAD_ATTRIBUTE;
    if (!value)
        return UIE_BAD_ARGUMENT;
    *value = c->mode;
    return 0;
}

int ClearListCtrl(int panel, int control)
{
    REQUIRE_INIT();
    Panel *p = nullptr;
    ControlState *c = nullptr;
    if (int e = lookup(panel, control, p, c))
        return e;
    if (c->def->kind != ControlKind::ListBox)
        return UIE_NOT_LIST;
    c->items.clear();
    // -1 marks a list with no selected row, which GetCtrlValInt reports as UIE_BAD_INDEX.
    c->selected = -1;
    be().listChanged(*p, *c);
    return 0;
}

int InsertListItem(int panel, int control, int index, const char *label, int value)
{
    REQUIRE_INIT();
    Panel *p = nullptr;
    ControlState *c = nullptr;
    if (int e = lookup(panel, control, p, c))
        return e;
    if (c->def->kind != ControlKind::ListBox)
        return UIE_NOT_LIST;
    if (!label)
        return UIE_BAD_ARGUMENT;
    int count = static_cast<int>(c->items.size());
    // -1 appends; 0 to count inserts before that row. Example: rows A, B, C with B selected (1);
    // inserting at 1 moves the selection to 2, still B, while inserting at 2 leaves it at 1.
    if (index == -1)
        index = count;
    if (index < 0 || index > count)
        return UIE_BAD_INDEX;
    c->items.insert(c->items.begin() + index, ListItem{label, value});
    if (c->selected < 0)
        c->selected = 0; // filling an empty list selects its first row
    else if (c->selected >= index)
        ++c->selected; // the same row stays selected
    be().listRowInserted(*p, *c, index);
    return 0;
}

int GetNumListItems(int panel, int control, int *count)
{
    REQUIRE_INIT();
    Panel *p = nullptr;
    ControlState *c = nullptr;
    if (int e = lookup(panel, control, p, c))
        return e;
    if (c->def->kind != ControlKind::ListBox)
        return UIE_NOT_LIST;
    if (!count)
        return UIE_BAD_ARGUMENT;
    *count = static_cast<int>(c->items.size());
    return 0;
}

int MessagePopup(const char *title, const char *message)
{
    REQUIRE_INIT();
    if (!title || !message)
        return UIE_BAD_ARGUMENT;
    be().messagePopup(title, message);
    return 0;
}

int ConfirmPopup(const char *title, const char *message)
{
    REQUIRE_INIT();
    if (!title || !message)
        return UIE_BAD_ARGUMENT;
    int answer = be().confirmPopup(title, message);
    // A negative answer from the back end means none was given; any other nonzero answer becomes
    // 1.
    if (answer < 0)
        return UIE_NO_ANSWER;
    return answer != 0 ? 1 : 0;
}

int SetMouseCursor(int cursorStyle)
{
    REQUIRE_INIT();
    if (cursorStyle != VAL_DEFAULT_CURSOR && cursorStyle != VAL_CHECK_CURSOR &&
        cursorStyle != VAL_HOUR_GLASS_CURSOR)
        return UIE_BAD_VALUE;
    // Stored first, then the automation hook, then the back end.
    st().cursor = cursorStyle;
    if (st().automation.onCursor)
        st().automation.onCursor(cursorStyle);
    be().cursorChanged(cursorStyle);
    return 0;
}

int GetMouseCursor(int *cursorStyle)
{
    REQUIRE_INIT();
    if (!cursorStyle)
        return UIE_BAD_ARGUMENT;
    *cursorStyle = st().cursor;
    return 0;
}

int SystemHelp(const char *helpFile, int command, unsigned long topic, unsigned long)
{
    // The last argument is ignored; the hook is called before the back end.
    REQUIRE_INIT();
    if (!helpFile)
        return UIE_BAD_ARGUMENT;
    if (st().automation.onSystemHelp)
        st().automation.onSystemHelp(helpFile, command, topic);
    be().systemHelp(helpFile, command, topic);
    return 0;
}

int ShowHtmlHelp(const char *helpFile, int command, void *)
{
    // The last argument is ignored; the hook is called before the back end, as in SystemHelp.
    REQUIRE_INIT();
    if (!helpFile)
        return UIE_BAD_ARGUMENT;
    if (st().automation.onHtmlHelp)
        st().automation.onHtmlHelp(helpFile, command);
    be().htmlHelp(helpFile, command);
    return 0;
}

} // extern "C"
