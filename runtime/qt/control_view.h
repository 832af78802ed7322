// One control on screen, and the room of each control kind: how its widgets
// are built, how the core's value is written into them, and how its mode
// (operable or not) shows.
#pragma once

#include "runtime/runtime.h"

#include <QRect>

#include <optional>

class QAbstractButton;
class QAbstractSpinBox;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QSpinBox;
class QString;
class QTimer;
class QWidget;

namespace uir::qt {

class LedWidget;
class QtBackend;
class PanelWindow;

struct ControlView {
    int panel = 0;
    int id = 0;
    const ControlDef *def = nullptr;
    QWidget *outer = nullptr;          // what sits on the panel (geometry)
    QWidget *widget = nullptr;         // the control itself
    QAbstractButton *button = nullptr; // command and toggle buttons
    QSpinBox *intSpin = nullptr;
    QDoubleSpinBox *floatSpin = nullptr;
    QAbstractSpinBox *spin = nullptr;
    QListWidget *list = nullptr;
    QLabel *label = nullptr; // texts
    LedWidget *led = nullptr;
    QLabel *caption = nullptr; // the control's label, beside or above it
    QTimer *timer = nullptr;
    bool edited = false; // a spin box's text was typed since the last commit
    std::optional<int> lampWord; // the word a lamp shows, once it shows one

    // Whether the control takes input now (the core decides).
    bool takesInput() const;
    // Controls that never take the mouse for themselves: lamps, texts, frames.
    bool passive() const
    {
        return def->kind == ControlKind::Led || def->kind == ControlKind::String ||
               def->kind == ControlKind::TextMessage || def->kind == ControlKind::Decoration;
    }
};

// Builds the control's widgets on the panel's canvas (all kinds, through the
// rooms below), its caption, and shows the core's state in it.
void buildControl(QtBackend &backend, PanelWindow &window, ControlState &state, ControlView &view);
void mirror(ControlView &view, const ControlState &state);
void mirrorList(ControlView &view, const ControlState &state);
void applyMode(ControlView &view, int mode);

// The rooms, one per kind (or family of kinds).
void buildButton(QtBackend &, QWidget *canvas, ControlView &, const QRect &); // command, toggle
void mirrorButton(ControlView &, const ControlState &);
void modeButton(ControlView &, bool hot);

void buildNumeric(QtBackend &, QWidget *canvas, ControlView &, const QRect &);
void mirrorNumeric(ControlView &, const ControlState &);
void modeNumeric(ControlView &, bool hot);
// Marks a field whose text is no number, or takes the mark away.
void markNumeric(ControlView &);
// The text the spin box shows for a value, as the operator would type it.
QString numericText(const ControlView &, double value);

void buildLamp(QWidget *canvas, ControlView &, const QRect &);
void mirrorLamp(ControlView &, const ControlState &);

void buildText(QWidget *canvas, ControlView &, const QRect &); // string, text message
void mirrorText(ControlView &, const ControlState &);
void buildDecoration(QWidget *canvas, ControlView &, const QRect &);

void buildList(QtBackend &, QWidget *canvas, ControlView &, const QRect &);
void mirrorListRow(ControlView &, const ControlState &);
void mirrorListRows(ControlView &, const ControlState &);
void insertListRow(ControlView &, const ControlState &, int index);
void modeList(ControlView &, bool hot);

void buildTimer(QtBackend &, PanelWindow &, ControlView &);

// How much larger than the resource file's pixels the layout is drawn: the
// desktop font against the 9 pt one the file was laid out for (at least 1).
double layoutScale();
int scaled(int pixels);

// Texts shown on buttons and frame titles are the operator's words, not
// mnemonics: an '&' shows as itself.
QString literal(const std::string &s);
QString qs(const std::string &s);

} // namespace uir::qt
