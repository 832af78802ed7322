// The operator's hand: the one description of each action, shared by both
// back ends.
#include "runtime/operator_action.h"
#include "runtime/printf_format.h"
#include "runtime/decimal_number.h"
#include "runtime/internal.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <optional>

namespace uir {

namespace {

// On success `c` points at the control. A missing control gives UIE_BAD_PANEL when the panel
// itself is unknown, and UIE_BAD_CONTROL when the panel exists but lacks the control.
int find(int panel, int control, ControlState *&c)
{
    c = findControl(panel, control);
    if (!c)
        return findPanel(panel) ? UIE_BAD_CONTROL : UIE_BAD_PANEL;
    return 0;
}

// Succeeds only when the entire text is a base-10 integer that fits a long long. Empty text, a
// leading '+', blanks, trailing characters and overflow all fail: "42" gives 42, "42 " fails.
bool wholeNumber(const std::string &text, long long &out)
{
    const char *b = text.data(), *e = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(b, e, out);
    return b != e && ec == std::errc() && ptr == e;
}

// Blanks around the operator's text do not count.
std::string trimmed(const std::string &text)
{
    const char *blanks = " \t\r\n";
    const size_t b = text.find_first_not_of(blanks);
    if (b == std::string::npos)
        return {};
    // The length spans the first to the last non-blank: "  ab " gives b=2 and last=3, so substr(2,
    // 2) is "ab".
    return text.substr(b, text.find_last_not_of(blanks) - b + 1);
}

// A decimal number as people write it: sign, digits with one ',' or '.',
// an exponent. Returned with the separator as '.', or nothing.
std::optional<std::string> decimalText(const std::string &text)
{
    std::string out;
    size_t i = 0;
    // A '+' is dropped and a '-' kept, so "+1,5" becomes "1.5".
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        out += text[i++] == '-' ? "-" : "";
    bool digits = false, separator = false;
    for (; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch >= '0' && ch <= '9') {
            digits = true;
            out += ch;
        } else if ((ch == ',' || ch == '.') && !separator) {
            separator = true;
            out += '.';
        } else {
            break;
        }
    }
    // Digits on either side of the separator are enough: ",5" gives ".5", but "," or "-" alone
    // fail.
    if (!digits)
        return std::nullopt;
    // An exponent must carry at least one digit, so "2e" and "2e+" fail.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        out += text[i++];
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            out += text[i++];
        const size_t start = i;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            out += text[i];
        if (i == start)
            return std::nullopt;
    }
    // Anything left over, such as an inner blank or a unit, rejects the whole text.
    if (i != text.size())
        return std::nullopt;
    return out;
}

// The operator's text for the control, as the value it stands for.
int parseValue(const ControlState &c, const std::string &text, double &value)
{
    // A toggle takes exactly "0" or "1", with no blanks. A list takes a row index in [0,
    // items.size()), so row 3 of a three-row list gives UIE_BAD_INDEX. Other kinds get
    // UIE_WRONG_TYPE.
    switch (c.def->kind) {
    case ControlKind::ToggleButton:
        if (text != "0" && text != "1")
            return UIE_BAD_VALUE;
        value = text == "1";
        return 0;
    case ControlKind::ListBox: {
        long long row = 0;
        if (!wholeNumber(text, row))
            return UIE_BAD_VALUE;
        if (row < 0 || row >= static_cast<long long>(c.items.size()))
            return UIE_BAD_INDEX;
        value = static_cast<double>(row);
        return 0;
    }
    case ControlKind::Numeric: return readOperatorNumber(*c.def, text, value);
    default: return UIE_WRONG_TYPE; // text fields are shown, not typed into
    }
}

// Puts the operator's value into the core's state; 0 or a negative UIE_* code.
int store(int panel, int control, const ControlState &c, double value)
{
    // A list's row selects that row, and a float numeric stores the double. Int numerics, toggles
    // and anything else are truncated to int, which is in range because readOperatorNumber has
    // already clamped int numerics.
    switch (c.def->kind) {
    case ControlKind::ListBox: return operatorSelectRow(panel, control, static_cast<int>(value));
    case ControlKind::Numeric:
        if (c.def->type == ValueType::Float)
            return operatorSetDouble(panel, control, value);
        return operatorSetInt(panel, control, static_cast<int>(value));
    default: return operatorSetInt(panel, control, static_cast<int>(value));
    }
}

// Only a successfully described action (rc 0) is queued. Without a back end, UIE_NOT_INITIALIZED
// is returned even over a description error.
int give(int rc, const OperatorAction &action)
{
    if (!backend())
        return UIE_NOT_INITIALIZED;
    if (rc == 0)
        backend()->act(action);
    return rc;
}

} // namespace

// "%8.2f" gives 2, "%.15f" is capped at 10, and a format with no float precision gives 3.
int shownDecimals(const ControlDef &d)
{
    const int p = printf_format::precision(d.format);
    return p >= 0 ? std::min(p, 10) : 3;
}

int readOperatorNumber(const ControlDef &d, const std::string &text, double &value)
{
    const std::string t = trimmed(text);
    if (d.type == ValueType::Int) {
        long long n = 0;
        // from_chars rejects a leading '+', so it is stripped first: "+7" reads as 7, while "7.0"
        // fails.
        if (!wholeNumber(!t.empty() && t[0] == '+' ? t.substr(1) : t, n))
            return UIE_BAD_VALUE;
        // Beyond the int range: coerced like any other value out of range.
        value = static_cast<double>(std::clamp<long long>(n, INT_MIN, INT_MAX));
        if (d.hasRange)
            value = std::clamp(value, d.minimum, d.maximum);
        return 0;
    }
    const std::optional<std::string> number = decimalText(t);
    if (!number)
        return UIE_BAD_VALUE;
    double x = 0;
    const char *b = number->data(), *e = b + number->size();
    // Only a complete parse is accepted. Overflow and underflow are handled below instead of being
    // rejected outright.
    auto [ptr, ec] = readDecimal(b, e, x);
    if (ptr != e || (ec != std::errc() && ec != std::errc::result_out_of_range))
        return UIE_BAD_VALUE;
    if (ec == std::errc::result_out_of_range) {
        // Too small to tell from zero, or too large for any field.
        const bool tiny = number->find("e-") != std::string::npos || number->find("E-") != std::string::npos;
        if (tiny)
            x = 0;
        else if (!d.hasRange)
            return UIE_BAD_VALUE;
        else
            x = number->front() == '-' ? -HUGE_VAL : HUGE_VAL; // the nearest bound
    }
    if (std::isfinite(x)) {
        const double scale = decimalScale(shownDecimals(d));
        // The number is multiplied by decimalScale, rounded to a whole number and divided back: if
        // decimalScale(2) is 100, 2.5678 becomes 2.57. An infinite product keeps x unrounded.
        const double rounded = std::round(x * scale) / scale;
        if (std::isfinite(rounded))
            x = rounded;
    }
    // With a range, the clamp also brings infinities back to the bounds. Without one, anything
    // beyond floatNumericLimit is rejected.
    if (d.hasRange)
        x = std::clamp(x, d.minimum, d.maximum);
    else if (std::fabs(x) > floatNumericLimit)
        return UIE_BAD_VALUE;
    value = x + 0.0; // no negative zero
    return 0;
}

bool takesInput(const ControlState &c)
{
    switch (c.def->kind) {
    case ControlKind::CommandButton:
    case ControlKind::ToggleButton:
    case ControlKind::Numeric:
    case ControlKind::String:
    case ControlKind::ListBox: return c.mode == VAL_HOT;
    default: return false;
    }
}

bool clickOperates(const ControlState &c)
{
    return (c.def->kind == ControlKind::CommandButton || c.def->kind == ControlKind::ToggleButton) &&
           takesInput(c);
}

int describeClick(int panel, int control, OperatorAction &action)
{
    ControlState *c = nullptr;
    if (int e = find(panel, control, c))
        return e;
    // Every other kind can be clicked, even one that takes no input: the left click still reaches
    // it, and releaseControl decides later whether the click operates it.
    if (c->def->kind == ControlKind::Timer)
        return UIE_WRONG_TYPE; // nothing on screen to click
    action = OperatorAction{OperatorAction::Kind::Click, panel, control};
    return 0;
}

int describeLeftClick(int panel, int control, OperatorAction &action)
{
    // Runs the same checks as describeClick, so the error codes match; only the kind changes.
    int e = describeClick(panel, control, action);
    action.kind = OperatorAction::Kind::LeftClick;
    return e;
}

int describeSetValue(int panel, int control, const std::string &text, OperatorAction &action)
{
    ControlState *c = nullptr;
    if (int e = find(panel, control, c))
        return e;
    // Lookup errors come first. Then a control that does not take input gives UIE_BAD_ATTRIBUTE if
    // it keeps a value and UIE_WRONG_TYPE if not; only after that is the text parsed.
    if (!takesInput(*c))
        return detail::holdsValue(*c->def) ? UIE_BAD_ATTRIBUTE : UIE_WRONG_TYPE;
    double value = 0;
    if (int e = parseValue(*c, text, value))
        return e;
    action = OperatorAction{OperatorAction::Kind::SetValue, panel, control, value};
    return 0;
}

int describeMenu(const std::string &callbackName, OperatorAction &action)
{
    if (callbackName.empty())
        return UIE_BAD_ARGUMENT;
    // Panels and menus are searched in order and the first item whose callback matches wins. The
    // item's ID goes into the action's control field.
    for (Panel *p : panels())
        for (const MenuDef &m : p->def->menus)
            for (const MenuItemDef &item : m.items)
                if (item.callback == callbackName) {
                    action = OperatorAction{OperatorAction::Kind::ChooseMenu, p->handle, item.id};
                    return 0;
                }
    return UIE_BAD_ARGUMENT;
}

int describeClose(int panel, OperatorAction &action)
{
    if (!findPanel(panel))
        return UIE_BAD_PANEL;
    action = OperatorAction{OperatorAction::Kind::ClosePanel, panel};
    return 0;
}

OperatorAction describeTick()
{
    return OperatorAction{OperatorAction::Kind::TimerTick};
}

void performAction(const OperatorAction &a)
{
    // Actions run some time after they were described, so each step looks the control up again and
    // does nothing for one that is gone.
    switch (a.kind) {
    case OperatorAction::Kind::Click:
        if (!findControl(a.panel, a.control))
            return;
        pressControl(a.panel, a.control);
        releaseControl(a.panel, a.control); // the left click's callback may have changed it
        return;
    case OperatorAction::Kind::LeftClick: pressControl(a.panel, a.control); return;
    case OperatorAction::Kind::SetValue: commitValue(a.panel, a.control, a.value); return;
    case OperatorAction::Kind::ChooseMenu: chooseMenuItem(a.panel, a.control); return;
    case OperatorAction::Kind::ClosePanel: closePanelBox(a.panel); return;
    case OperatorAction::Kind::TimerTick: timerTick(); return;
    }
}

void pressControl(int panel, int control)
{
    dispatchControlEvent(panel, control, EVENT_LEFT_CLICK);
}

void releaseControl(int panel, int control)
{
    // The control is looked up again because the press's callback may have discarded it or changed
    // its mode. A toggle flips: a nonzero value becomes 0, and zero becomes 1.
    ControlState *c = findControl(panel, control);
    if (!c || !clickOperates(*c))
        return;
    if (c->def->kind == ControlKind::ToggleButton)
        operatorSetInt(panel, control, c->intValue != 0 ? 0 : 1);
    dispatchControlEvent(panel, control, EVENT_COMMIT);
}

void commitValue(int panel, int control, double value)
{
    ControlState *c = findControl(panel, control);
    // If the value no longer fits, for instance because the list lost rows, store fails and no
    // commit is raised.
    if (!c || !takesInput(*c) || store(panel, control, *c, value) != 0)
        return; // no longer fits: the operator's change does not happen
    dispatchControlEvent(panel, control, EVENT_COMMIT);
}

void commitControl(int panel, int control)
{
    ControlState *c = findControl(panel, control);
    if (!c || !takesInput(*c))
        return;
    // The value is committed as it stands, and a list with no selection is skipped.
    if (c->def->kind == ControlKind::ListBox && c->selected < 0)
        return; // no row to choose
    dispatchControlEvent(panel, control, EVENT_COMMIT);
}

void chooseMenuItem(int panel, int item)
{
    dispatchMenu(panel, item);
}

void closePanelBox(int panel)
{
    // A panel with a close control closes as a click on that control would
    // close it (help mode and all); the close box itself never hides a panel.
    const Panel *p = findPanel(panel);
    if (p && p->def->closeControl) {
        // Only releaseControl runs, so no EVENT_LEFT_CLICK is raised. If the close control is not
        // a hot button or toggle, nothing happens at all and no EVENT_CLOSE is sent either.
        releaseControl(panel, p->def->closeControl);
        return;
    }
    dispatchPanelEvent(panel, EVENT_CLOSE);
}

void timerTick()
{
    dispatchTimerTick();
}

namespace hand {

int click(int panel, int control)
{
    // On an error `a` stays default-built, and give leaves it unqueued.
    OperatorAction a;
    return give(describeClick(panel, control, a), a);
}

int leftClick(int panel, int control)
{
    OperatorAction a;
    return give(describeLeftClick(panel, control, a), a);
}

int setValue(int panel, int control, const std::string &text)
{
    OperatorAction a;
    return give(describeSetValue(panel, control, text, a), a);
}

int chooseMenu(const std::string &callbackName)
{
    OperatorAction a;
    return give(describeMenu(callbackName, a), a);
}

int closePanel(int panel)
{
    OperatorAction a;
    return give(describeClose(panel, a), a);
}

int tick()
{
    // A tick is always describable, so the only possible failure is a missing back end.
    return give(0, describeTick());
}

} // namespace hand

} // namespace uir
