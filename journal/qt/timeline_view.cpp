#include "journal/qt/timeline_view.h"

#include "journal/words.h"

#include <QKeyEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace journalui {

namespace {

using journal::Nanos;

constexpr Nanos kMs = 1'000'000;
constexpr Nanos kSecond = 1000 * kMs;
constexpr Nanos kMinSpan = 10 * kMs;
constexpr Nanos kMaxSpan = 7 * 24 * 3600 * kSecond;
constexpr int kLaneLabelWidth = 30;
constexpr int kAxisHeight = 22;

const QColor kPulse(0x2a, 0x7f, 0xd4);
const QColor kManual(0x6a, 0x3d, 0xb8);
const QColor kStateOn(0x2e, 0xa0, 0x43);
const QColor kStateOther(0xd2, 0x99, 0x22);
const QColor kFailure(0xd0, 0x00, 0x20);

// Tick steps of the time axis, each at least this far apart on screen.
constexpr int kMinTickSpacing = 80;
const Nanos kTickSteps[] = {
    1 * kMs,       2 * kMs,       5 * kMs,        10 * kMs,       20 * kMs,       50 * kMs,
    100 * kMs,     200 * kMs,     500 * kMs,      kSecond,        2 * kSecond,    5 * kSecond,
    10 * kSecond,  15 * kSecond,  30 * kSecond,   60 * kSecond,   120 * kSecond,  300 * kSecond,
    600 * kSecond, 900 * kSecond, 1800 * kSecond, 3600 * kSecond, 7200 * kSecond, 21600 * kSecond,
    43200 * kSecond, 86400 * kSecond};

Nanos wallNanos(const journal::Journal &j, Nanos t)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(j.wallTime(t).time_since_epoch()).count();
}

Nanos floorTo(Nanos t, Nanos step)
{
    Nanos q = t / step;
    if (t % step < 0)
        --q;
    return q * step;
}

} // namespace

TimelineView::TimelineView(const journal::Journal &journal, const journal::Timeline &timeline,
                           QWidget *parent)
    : QWidget(parent), m_journal(journal), m_timeline(timeline), m_now(journal::monotonicNow)
{
    setObjectName(QStringLiteral("timeline"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setToolTip(QStringLiteral("Колесо мыши: масштаб; Shift+колесо, стрелки: прокрутка; "
                              "+/−: масштаб; Home: начало; End: текущий момент"));
    QObject::connect(&m_followTimer, &QTimer::timeout, this, [this] { update(); });
}

void TimelineView::setClock(std::function<journal::Nanos()> now)
{
    m_now = std::move(now);
    update();
}

Nanos TimelineView::rightEdge() const
{
    if (!m_follow)
        return m_right;
    // Following, the edge moves in steps (a sixtieth of the span, at least
    // 50 ms), each one repaint.
    const Nanos step = std::max<Nanos>(m_span / 60, 50 * kMs);
    return floorTo(present(), step) + step;
}

void TimelineView::setSpan(Nanos span)
{
    m_span = std::clamp(span, kMinSpan, kMaxSpan);
    updateFollowTimer();
    update();
}

void TimelineView::scrollTo(Nanos right)
{
    if (right >= present()) {
        followPresent();
        return;
    }
    m_follow = false;
    m_right = right;
    updateFollowTimer();
    update();
}

void TimelineView::followPresent()
{
    m_follow = true;
    updateFollowTimer();
    update();
}

void TimelineView::eventAdded(const journal::Event &e)
{
    const Nanos right = rightEdge();
    if (m_follow || (e.time >= right - m_span && e.time <= right))
        update();
}

void TimelineView::zoomAround(double factor, Nanos at)
{
    const Nanos right = rightEdge();
    const Nanos old = m_span;
    m_span = std::clamp(static_cast<Nanos>(static_cast<double>(m_span) * factor), kMinSpan, kMaxSpan);
    if (m_follow) {
        updateFollowTimer();
        update();
        return;
    }
    const double keep = static_cast<double>(right - at) / static_cast<double>(old);
    scrollTo(at + static_cast<Nanos>(keep * static_cast<double>(m_span)));
}

void TimelineView::scrollBy(double spans)
{
    scrollTo(rightEdge() + static_cast<Nanos>(spans * static_cast<double>(m_span)));
}

void TimelineView::updateFollowTimer()
{
    if (m_follow && isVisible()) {
        const Nanos step = std::max<Nanos>(m_span / 60, 50 * kMs);
        m_followTimer.start(static_cast<int>(std::min<Nanos>(step / kMs, 3600 * 1000)));
    } else {
        m_followTimer.stop();
    }
}

void TimelineView::showEvent(QShowEvent *)
{
    updateFollowTimer();
}

void TimelineView::hideEvent(QHideEvent *)
{
    m_followTimer.stop();
}

QRect TimelineView::plotArea() const
{
    return rect().adjusted(kLaneLabelWidth, 4, -8, -kAxisHeight);
}

void TimelineView::wheelEvent(QWheelEvent *e)
{
    const QPoint d = e->angleDelta();
    const int delta = d.y() != 0 ? d.y() : d.x();
    if (delta == 0)
        return;
    const double notches = delta / 120.0;
    if ((e->modifiers() & Qt::ShiftModifier) || d.y() == 0) {
        scrollBy(-0.1 * notches);
    } else {
        const QRect a = plotArea();
        const double frac = std::clamp((e->position().x() - a.left()) / std::max(1, a.width()), 0.0, 1.0);
        const Nanos right = rightEdge();
        zoomAround(std::pow(1.25, -notches),
                   right - m_span + static_cast<Nanos>(frac * static_cast<double>(m_span)));
    }
    e->accept();
}

void TimelineView::keyPressEvent(QKeyEvent *e)
{
    const Nanos centre = rightEdge() - m_span / 2;
    switch (e->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomAround(1 / 1.25, centre);
        break;
    case Qt::Key_Minus:
        zoomAround(1.25, centre);
        break;
    case Qt::Key_Left:
        scrollBy(-0.1);
        break;
    case Qt::Key_Right:
        scrollBy(0.1);
        break;
    case Qt::Key_PageUp:
        scrollBy(-0.9);
        break;
    case Qt::Key_PageDown:
        scrollBy(0.9);
        break;
    case Qt::Key_Home:
        if (m_timeline.first())
            scrollTo(m_timeline.first() + m_span - m_span / 20);
        break;
    case Qt::Key_End:
        followPresent();
        break;
    default:
        QWidget::keyPressEvent(e);
        return;
    }
    e->accept();
}

void TimelineView::paintEvent(QPaintEvent *)
{
    ++m_paints;
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    const QRect a = plotArea();
    if (a.width() <= 0 || a.height() <= 0)
        return;
    const Nanos now = present();
    const Nanos right = rightEdge();
    const Nanos left = right - m_span;
    const double perNs = static_cast<double>(a.width()) / static_cast<double>(m_span);
    auto x = [&](Nanos t) {
        return a.left() + static_cast<double>(std::clamp(t, left - m_span, right + m_span) - left) * perNs;
    };
    const double laneH = a.height() / double(journal::kChannels);
    const Nanos lastRead = m_journal.lastStateRead();

    // Lanes: a stripe each, the channel's number on the left.
    p.setPen(palette().text().color());
    for (int n = 1; n <= journal::kChannels; ++n) {
        const QRectF lane(a.left(), a.top() + (n - 1) * laneH, a.width(), laneH);
        if (n % 2 == 0)
            p.fillRect(lane, palette().alternateBase());
        p.drawText(QRectF(0, lane.top(), kLaneLabelWidth - 6, laneH), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(n));
    }

    // The time axis, its ticks on round wall-clock times.
    const Nanos wallOffset = wallNanos(m_journal, left) - left;
    Nanos step = kTickSteps[std::size(kTickSteps) - 1];
    for (Nanos s : kTickSteps)
        if (static_cast<double>(s) * perNs >= kMinTickSpacing) {
            step = s;
            break;
        }
    QPen grid(palette().mid().color(), 1, Qt::DotLine);
    for (Nanos w = floorTo(left + wallOffset, step) + step; w - wallOffset <= right; w += step) {
        const double tx = x(w - wallOffset);
        p.setPen(grid);
        p.drawLine(QPointF(tx, a.top()), QPointF(tx, a.bottom() + 3));
        std::string label = journal::clockText(m_journal.wallTime(w - wallOffset));
        if (step < kSecond) {
            char ms[8];
            std::snprintf(ms, sizeof ms, ".%03d", static_cast<int>((((w / kMs) % 1000) + 1000) % 1000));
            label += ms;
        }
        p.setPen(palette().text().color());
        p.drawText(QRectF(tx - 60, a.bottom() + 3, 120, kAxisHeight - 3), Qt::AlignHCenter | Qt::AlignTop,
                   QString::fromStdString(label));
    }

    for (int n = 1; n <= journal::kChannels; ++n) {
        const journal::Timeline::Lane &lane = m_timeline.lane(n);
        const double top = a.top() + (n - 1) * laneH;
        // Commanded: pulses and manual bars, at least two pixels wide so that
        // a short pulse is seen at any zoom.
        auto [b, bEnd] = journal::visible(lane.bars, left, right);
        for (; b != bEnd; ++b) {
            const Nanos end = b->end == journal::kOpenEnd ? std::max(now, b->start) : b->end;
            const double x0 = std::max<double>(x(b->start), a.left());
            const double x1 = std::max(std::min<double>(x(end), a.right()), x0 + 2);
            const QRectF r(x0, top + laneH * 0.14, x1 - x0, laneH * 0.46);
            p.fillRect(r, b->manual ? kManual : kPulse);
            if (b->manual && b->end == journal::kOpenEnd) {
                p.fillRect(r, QBrush(palette().base().color(), Qt::BDiagPattern));
            }
        }
        // Seen by the polls: a thinner track under the commands.
        auto [l, lEnd] = journal::visible(lane.levels, left, right);
        for (; l != lEnd; ++l) {
            if (l->state == 0)
                continue;
            const Nanos end = l->end == journal::kOpenEnd ? std::max(lastRead, l->start) : l->end;
            const double x0 = std::max<double>(x(l->start), a.left());
            const double x1 = std::max(std::min<double>(x(end), a.right()), x0 + 2);
            p.fillRect(QRectF(x0, top + laneH * 0.68, x1 - x0, laneH * 0.16),
                       l->state == 1 ? kStateOn : kStateOther);
        }
        // Failures.
        auto m = std::lower_bound(lane.marks.begin(), lane.marks.end(), left,
                                  [](const journal::Mark &mk, Nanos t) { return mk.at < t; });
        p.setPen(QPen(kFailure, 2));
        for (; m != lane.marks.end() && m->at <= right; ++m) {
            const double mx = x(m->at);
            p.drawLine(QPointF(mx - 4, top + 3), QPointF(mx + 4, top + laneH - 3));
            p.drawLine(QPointF(mx + 4, top + 3), QPointF(mx - 4, top + laneH - 3));
        }
    }

    // The present, and a word when the view is not following it.
    if (now >= left && now <= right) {
        p.setPen(QPen(palette().text().color(), 1, Qt::DashLine));
        p.drawLine(QPointF(x(now), a.top()), QPointF(x(now), a.bottom()));
    }
    if (!m_follow) {
        p.setPen(palette().text().color());
        p.drawText(a.adjusted(0, 0, -4, 0), Qt::AlignRight | Qt::AlignTop,
                   QStringLiteral("End — к текущему моменту"));
    }
    p.setPen(palette().mid().color());
    p.drawRect(a.adjusted(0, 0, -1, -1));
}

} // namespace journalui
