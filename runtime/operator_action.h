// The operator's hand, described once: what an action is, whether it can be
// given to a control, and what it does to the run-time's state and which
// events it raises. A back end only queues the actions and carries them out
// in turn; the in-memory one with performAction, the Qt one through its real
// widgets, whose handlers come back to the steps below.
#pragma once

#include "runtime/runtime.h"

#include <string>

namespace uir {

struct OperatorAction {
    enum class Kind { Click, LeftClick, SetValue, ChooseMenu, ClosePanel, TimerTick };
    Kind kind = Kind::TimerTick;
    int panel = 0;
    int control = 0;   // ChooseMenu: the menu item's ID
    double value = 0;  // SetValue: a toggle's 0/1, a list's row, or the numeric's number
};

// "This control takes input": a button, toggle, numeric, edit field or list
// in hot mode. Nothing else reacts to the operator beyond the left click.
bool takesInput(const ControlState &c);

// Whether a click on it does more than the left click: a command button
// commits, a toggle flips and commits (while it takes input).
bool clickOperates(const ControlState &c);

// The number an operator types into a numeric, as the field will hold it.
// Russians write "1,5", others "1.5": either separator is taken (one of them,
// once), with a leading sign, surrounding blanks and an exponent. A float
// numeric rounds it to the decimals it shows, then an out-of-range number
// becomes the nearest allowed one; an int numeric takes whole numbers only.
// 0, or UIE_BAD_VALUE for text that is not such a number.
int readOperatorNumber(const ControlDef &d, const std::string &text, double &value);
// The decimals a float numeric shows: its format's precision (at most ten),
// three when the format gives none.
int shownDecimals(const ControlDef &d);

// Describing an action: each checks whether the action can be given now and
// fills `action`. They return 0 or a negative UIE_* code. The value of
// setValue is the operator's text: "0"/"1" for a toggle, a row index for a
// list, a number for a numeric (read by readOperatorNumber).
int describeClick(int panel, int control, OperatorAction &action);
int describeLeftClick(int panel, int control, OperatorAction &action);
int describeSetValue(int panel, int control, const std::string &text, OperatorAction &action);
int describeMenu(const std::string &callbackName, OperatorAction &action);
int describeClose(int panel, OperatorAction &action);
OperatorAction describeTick();

// Carrying out a described action on the core: its steps below, in order.
// What no longer applies (the control is gone, or no longer takes input)
// does nothing.
void performAction(const OperatorAction &action);

// The steps, each raising its own events.
void pressControl(int panel, int control);   // EVENT_LEFT_CLICK
void releaseControl(int panel, int control); // after the press: what clickOperates says
// Puts a value given by the operator's hand into the control (toggle 0/1,
// numeric, list row) and commits; nothing when it does not fit any more.
void commitValue(int panel, int control, double value);
// A list's chosen row, or a spin box's shown number, committed as it is.
void commitControl(int panel, int control);
void chooseMenuItem(int panel, int item);
// The window's close box (or Esc): the panel's close control gets a commit,
// as a click on it gives; without one, EVENT_CLOSE to the panel's callback.
void closePanelBox(int panel);
void timerTick();

// The operator's hand for tests and the scenario runner: describes the action
// and gives it to the running back end. Each returns 0 or a negative UIE_*
// code; the events it raises come when the back end's queue reaches it.
namespace hand {
int click(int panel, int control);
int leftClick(int panel, int control);
int setValue(int panel, int control, const std::string &text);
int chooseMenu(const std::string &callbackName);
int closePanel(int panel);
int tick();
} // namespace hand

} // namespace uir
