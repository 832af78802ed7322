/*
 * Draws a round indicator lamp. The setters only store the lit, odd and colour state and ask for a
 * repaint, and paintEvent draws from that state each time, so the order of setter calls does not
 * matter. An odd lamp is drawn amber with an exclamation mark whatever on colour was set, so it
 * cannot pass for lit.
 */
#include "runtime/qt/qt_led.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>

namespace uir::qt {

LedWidget::LedWidget(QWidget *parent) : QWidget(parent)
{
    // Not opaque: the corners around the round lamp are left to the parent's background.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void LedWidget::setLit(bool lit)
{
    // An unchanged state returns early, so mirroring the same value again does not repaint.
    if (lit == m_lit)
        return;
    m_lit = lit;
    update();
}

void LedWidget::setOdd(bool odd)
{
    if (odd == m_odd)
        return;
    m_odd = odd;
    update();
}

void LedWidget::setOnColor(const QColor &color)
{
    m_onColor = color;
    update();
}

void LedWidget::setOffColor(const QColor &color)
{
    m_offColor = color;
    update();
}

QSize LedWidget::sizeHint() const
{
    // Sized from the text line plus a margin, so the lamp grows with the desktop font.
    const int d = fontMetrics().height() + 4;
    return {d, d};
}

void LedWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    // The lamp: a circle in the middle, as large as the widget allows (at most 24 px).
    const int d = std::max(6, std::min({height(), width(), 26}) - 2);
    const QRectF lamp((width() - d) / 2.0, (height() - d) / 2.0, d, d);

    const QColor on = m_odd ? QColor(0xff, 0xb0, 0x00) : m_onColor;
    // An invalid off colour means none was set; darker(330) divides the on colour's brightness by
    // 3.3.
    const QColor off = m_offColor.isValid() ? m_offColor : m_onColor.darker(330);
    const QColor base = m_lit ? on : off;

    // Bezel, then the glass with a highlight towards the upper left.
    p.setPen(QPen(palette().color(QPalette::Dark), 1.2));
    p.setBrush(palette().color(QPalette::Mid));
    p.drawEllipse(lamp);

    const QRectF glass = lamp.adjusted(2, 2, -2, -2);
    QRadialGradient g(glass.center() - QPointF(glass.width() * 0.2, glass.height() * 0.2),
                      glass.width() * 0.7);
    g.setColorAt(0.0, m_lit ? on.lighter(170) : off.lighter(160));
    g.setColorAt(0.6, base);
    g.setColorAt(1.0, base.darker(140));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(glass);

    if (m_odd) {
        // An exclamation mark on the amber glass.
        p.setPen(QPen(QColor(0x30, 0x20, 0x00), std::max(1.5, d / 9.0), Qt::SolidLine, Qt::RoundCap));
        const QPointF c = glass.center();
        const qreal h = glass.height();
        p.drawLine(c - QPointF(0, h * 0.30), c + QPointF(0, h * 0.08));
        p.drawPoint(c + QPointF(0, h * 0.28));
    }
}

} // namespace uir::qt
