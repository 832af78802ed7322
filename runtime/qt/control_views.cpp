// Each control on screen: its kind's room builds it, and the caption that
// names it goes beside a lamp or above a field.
#include "runtime/qt/backend.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>

#include <algorithm>
#include <cmath>

namespace uir::qt {

QString qs(const std::string &s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

QString literal(const std::string &s)
{
    return qs(s).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

double layoutScale()
{
    // The resource file's pixels are those of a 9 pt DejaVu Sans; a larger
    // desktop font makes the whole layout grow with it.
    static const double scale = [] {
        QFont design(QStringLiteral("DejaVu Sans"));
        design.setPointSize(9);
        const double ratio = double(QFontMetrics(QApplication::font()).height()) / QFontMetrics(design).height();
        return std::clamp(ratio, 1.0, 3.0);
    }();
    return scale;
}

int scaled(int pixels)
{
    return int(std::lround(pixels * layoutScale()));
}

bool ControlView::takesInput() const
{
    const ControlState *c = findControl(panel, id);
    return c && uir::takesInput(*c);
}

namespace {

void addCaption(QWidget *canvas, ControlView &v, const QRect &rect)
{
    const ControlDef &d = *v.def;
    auto *c = new QLabel(canvas);
    c->setTextFormat(Qt::PlainText);
    c->setText(qs(d.label));
    const QFontMetrics fm(c->font());
    const int tw = fm.horizontalAdvance(c->text()) + 4, th = fm.height();
    if (d.kind == ControlKind::Led)
        c->setGeometry(rect.right() + 7, rect.center().y() - th / 2, tw, th);
    else
        c->setGeometry(rect.left(), rect.top() - th - 2, std::max(tw, rect.width()), th);
    c->setObjectName(QStringLiteral("caption%1").arg(d.id));
    if (canvas->isVisible())
        c->show(); // otherwise shown with its window
    v.caption = c;
}

} // namespace

void buildControl(QtBackend &backend, PanelWindow &win, ControlState &cs, ControlView &v)
{
    const ControlDef &d = *cs.def;
    v.panel = win.handle;
    v.id = d.id;
    v.def = &d;
    QWidget *canvas = win.canvas;
    // Lines and frames keep their thickness; everything else grows with the font.
    const int w = d.width <= 3 ? std::max(d.width, 1) : scaled(d.width);
    const int h = d.height <= 3 ? std::max(d.height, 1) : scaled(d.height);
    const QRect rect(scaled(d.x), scaled(d.y), w, h);

    switch (d.kind) {
    case ControlKind::CommandButton:
    case ControlKind::ToggleButton: buildButton(backend, canvas, v, rect); break;
    case ControlKind::Numeric: buildNumeric(backend, canvas, v, rect); break;
    case ControlKind::Led: buildLamp(canvas, v, rect); break;
    case ControlKind::String:
    case ControlKind::TextMessage: buildText(canvas, v, rect); break;
    case ControlKind::Decoration: buildDecoration(canvas, v, rect); break;
    case ControlKind::ListBox: buildList(backend, canvas, v, rect); break;
    case ControlKind::Timer: buildTimer(backend, win, v); break;
    }

    if (v.widget && !d.label.empty() &&
        (d.kind == ControlKind::Numeric || d.kind == ControlKind::String || d.kind == ControlKind::Led))
        addCaption(canvas, v, rect);
    if (v.widget) {
        v.widget->setObjectName(QStringLiteral("ctrl%1").arg(d.id));
        // What a screen reader calls it: the resource file's name for it, or
        // its label.
        const std::string &name = d.accessibleName.empty() ? d.label : d.accessibleName;
        if (!name.empty())
            v.widget->setAccessibleName(qs(name));
        mirror(v, cs);
        if (v.list)
            mirrorList(v, cs);
        applyMode(v, cs.mode);
        // A control of a window not shown yet is shown with it.
        if (canvas->isVisible())
            v.outer->show();
    }
}

void mirror(ControlView &v, const ControlState &cs)
{
    switch (v.def->kind) {
    case ControlKind::ToggleButton: mirrorButton(v, cs); break;
    case ControlKind::Numeric: mirrorNumeric(v, cs); break;
    case ControlKind::Led: mirrorLamp(v, cs); break;
    case ControlKind::String:
    case ControlKind::TextMessage: mirrorText(v, cs); break;
    case ControlKind::ListBox: mirrorListRow(v, cs); break;
    default: break;
    }
}

void mirrorList(ControlView &v, const ControlState &cs)
{
    mirrorListRows(v, cs);
}

void applyMode(ControlView &v, int mode)
{
    const bool hot = mode == VAL_HOT;
    switch (v.def->kind) {
    case ControlKind::CommandButton:
    case ControlKind::ToggleButton: modeButton(v, hot); break;
    case ControlKind::Numeric: modeNumeric(v, hot); break;
    case ControlKind::ListBox: modeList(v, hot); break;
    default: break;
    }
}

} // namespace uir::qt
