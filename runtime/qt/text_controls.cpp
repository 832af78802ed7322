// Texts and decorations: a text display (a sunken field), a label, a titled
// frame, a heading, a rule or a frame around a block.
#include "runtime/qt/backend.h"

#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>

#include <algorithm>

namespace uir::qt {

void buildText(QWidget *canvas, ControlView &v, const QRect &rect)
{
    const ControlDef &d = *v.def;
    auto *l = new QLabel(canvas);
    l->setTextFormat(Qt::PlainText); // whatever the text holds, never markup
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    const bool wraps = d.height > 2 * l->fontMetrics().height();
    l->setWordWrap(wraps);
    if (d.kind == ControlKind::String) {
        // A text display: a sunken field.
        l->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        l->setAutoFillBackground(true);
        l->setBackgroundRole(QPalette::Base);
        l->setIndent(4);
        l->setAlignment(Qt::AlignLeft | (wraps ? Qt::AlignTop : Qt::AlignVCenter));
    } else {
        // A panel's title; a column heading or a number over a narrow
        // column, centred; a block's heading; a note.
        QFont f = l->font();
        const bool title = d.name.size() > 6 && d.name.compare(d.name.size() - 6, 6, "_TITLE") == 0;
        const bool column = d.width <= 150;
        const bool shortText = std::count(d.label.begin(), d.label.end(), ' ') < 3;
        if (title) {
            f.setPointSizeF(f.pointSizeF() * 1.25);
            f.setBold(true);
            // A title shrinks until it fits its line.
            while (f.pointSizeF() > l->font().pointSizeF() &&
                   QFontMetrics(f).horizontalAdvance(qs(d.label)) > d.width - 4)
                f.setPointSizeF(f.pointSizeF() - 0.5);
        } else if (column || shortText) {
            f.setBold(true);
        }
        l->setFont(f);
        l->setAlignment(((title || column) ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    l->setGeometry(rect);
    v.label = l;
    v.widget = v.outer = l;
}

void mirrorText(ControlView &v, const ControlState &cs)
{
    v.label->setText(qs(cs.stringValue));
    if (v.def->kind == ControlKind::String)
        v.label->setToolTip(v.label->text()); // the whole text, should the field clip it
}

void buildDecoration(QWidget *canvas, ControlView &v, const QRect &rect)
{
    const ControlDef &d = *v.def;
    QWidget *w;
    const int line = QFontMetrics(QApplication::font()).height();
    if (!d.label.empty() && d.height > 2 * line) {
        w = new QGroupBox(literal(d.label), canvas); // a titled frame
    } else if (!d.label.empty()) {
        auto *l = new QLabel(canvas); // a heading
        l->setTextFormat(Qt::PlainText);
        l->setText(qs(d.label));
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        l->setAlignment(Qt::AlignCenter);
        l->setWordWrap(d.height > 2 * line);
        w = l;
    } else if (d.height <= 3 || d.width <= 3) {
        auto *f = new QFrame(canvas); // a rule
        f->setFrameShape(d.height <= 3 ? QFrame::HLine : QFrame::VLine);
        f->setFrameShadow(QFrame::Plain);
        f->setLineWidth(1);
        QPalette pal = f->palette();
        pal.setColor(QPalette::WindowText, pal.color(QPalette::Mid));
        f->setPalette(pal);
        w = f;
    } else {
        auto *f = new QFrame(canvas); // a frame around a block
        f->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        w = f;
    }
    w->setGeometry(rect);
    v.widget = v.outer = w;
}

} // namespace uir::qt
