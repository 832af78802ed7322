// Texts and decorations: a text display (a sunken field), a label, a titled
// frame, a heading, a rule or a frame around a block.
#include "runtime/qt/backend.h"

#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>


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
        // A label in the font and alignment the resource file gives it.
        QFont f = l->font();
        if (d.font != TextFont::Plain)
            f.setBold(true);
        if (d.font == TextFont::Title) {
            f.setPointSizeF(f.pointSizeF() * 1.25);
            // A title shrinks until it fits its line.
            while (f.pointSizeF() > l->font().pointSizeF() &&
                   QFontMetrics(f).horizontalAdvance(qs(d.label)) > d.width - 4)
                f.setPointSizeF(f.pointSizeF() - 0.5);
        }
        l->setFont(f);
        const Qt::Alignment h = d.align == TextAlign::Center  ? Qt::AlignHCenter
                                : d.align == TextAlign::Right ? Qt::AlignRight
                                                              : Qt::AlignLeft;
        l->setAlignment(h | Qt::AlignVCenter);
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
