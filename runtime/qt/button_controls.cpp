// Command buttons and toggles: a push button, or a check box for a toggle
// without a label.
#include "runtime/qt/backend.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSignalBlocker>

namespace uir::qt {

void buildButton(QtBackend &backend, QWidget *canvas, ControlView &v, const QRect &rect)
{
    const ControlDef &d = *v.def;
    const int panel = v.panel, id = v.id;
    QAbstractButton *b;
    if (d.kind == ControlKind::ToggleButton && d.label.empty()) {
        // An unlabelled toggle is a check box in the middle of its cell.
        b = new QCheckBox(canvas);
        // A frame round it shows where the keyboard is.
        b->setStyleSheet(QStringLiteral("QCheckBox::indicator { width: 18px; height: 18px; }"
                                        "QCheckBox { border: 2px solid transparent; border-radius: 3px; padding: 1px; }"
                                        "QCheckBox:focus { border-color: #2f6fd0; }"));
        const int side = b->sizeHint().height(); // just the indicator
        const QSize s(side, side);
        b->setGeometry(QRect(QPoint(rect.center().x() - s.width() / 2 + 1, rect.center().y() - s.height() / 2 + 1), s));
    } else {
        auto *pb = new QPushButton(literal(d.label), canvas);
        pb->setAutoDefault(true); // Enter on the focused button commits, as Space does
        b = pb;
        b->setGeometry(rect);
    }
    if (d.kind == ControlKind::ToggleButton) {
        b->setCheckable(true);
        if (qobject_cast<QPushButton *>(b)) {
            // Latched, it looks pressed beyond doubt: sunk, dark, bold.
            b->setStyleSheet(QStringLiteral(
                "QPushButton:checked { background-color: #2f5f8f; color: white; font-weight: bold;"
                " border: 2px inset #183450; border-radius: 3px; padding: 2px; }"
                "QPushButton:checked:focus { border: 2px solid #f0c000; }"));
        }
        QObject::connect(b, &QAbstractButton::clicked, &backend,
                         [&backend, panel, id] { backend.onToggleClicked(panel, id); });
    } else {
        QObject::connect(b, &QAbstractButton::clicked, &backend,
                         [&backend, panel, id] { backend.onButtonClicked(panel, id); });
    }
    v.button = b;
    v.widget = v.outer = b;
}

void mirrorButton(ControlView &v, const ControlState &cs)
{
    const QSignalBlocker block(v.button);
    v.button->setChecked(cs.intValue != 0);
}

void modeButton(ControlView &v, bool hot)
{
    v.button->setFocusPolicy(hot ? Qt::StrongFocus : Qt::NoFocus);
    v.button->setProperty("indicator", !hot);
}

} // namespace uir::qt
