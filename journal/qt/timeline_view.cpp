/*
 * Draws one lane per channel between a left and a right time, and lets the operator zoom and
 * scroll. The view keeps a span and either a fixed right edge or follow mode. In follow mode the
 * edge tracks the present in steps, and a timer repaints once per step while the view is visible.
 * Wheel and key input go through zoomAround, scrollBy and scrollTo; reaching the present switches
 * back to following. drawLanes serves both the on-screen paint and picture, which renders a
 * fixed-width light image with a heading and a legend; wholeSession and visibleView supply its
 * ranges.
 */
#include "journal/qt/timeline_view.h"

#include "journal/words.h"

#include <QDateTime>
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
// setSpan and zoomAround clamp the span between 10 ms and seven days.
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
// Steps are tried in ascending order. The first one whose ticks fall at least kMinTickSpacing
// pixels apart is used; if none does, the last (one day) is used.
const Nanos kTickSteps[] = {
    1 * kMs,       2 * kMs,       5 * kMs,        10 * kMs,       20 * kMs,       50 * kMs,
    100 * kMs,     200 * kMs,     500 * kMs,      kSecond,        2 * kSecond,    5 * kSecond,
    10 * kSecond,  15 * kSecond,  30 * kSecond,   60 * kSecond,   120 * kSecond,  300 * kSecond,
    600 * kSecond, 900 * kSecond, 1800 * kSecond, 3600 * kSecond, 7200 * kSecond, 21600 * kSecond,
    43200 * kSecond, 86400 * kSecond};

// Gives a monotonic time as wall-clock nanoseconds since the epoch. Its difference from t is the
// offset between the two clocks.
Nanos wallNanos(const journal::Journal &j, Nanos t)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(j.wallTime(t).time_since_epoch()).count();
}

// Floors toward negative infinity, not toward zero. Example: t = -7, step = 5 gives q = -1,
// remainder -2, so q = -2 and the result is -10, not -5.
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
    // StrongFocus lets the keys reach keyPressEvent. The opaque attribute holds because paintEvent
    // fills the whole rect itself.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setToolTip(QStringLiteral("Колесо мыши: масштаб; Shift+колесо, стрелки: прокрутка; "
                              "+/−: масштаб; Home: начало; End: текущий момент"));
    // The timer only repaints; rightEdge recomputes the edge from present() on each paint.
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
    // Scrolling to or past the present resumes following instead of fixing an edge beyond now.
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
    // A repaint is only needed while following or when the event falls inside the shown window.
    if (m_follow || (e.time >= right - m_span && e.time <= right))
        update();
}

void TimelineView::zoomAround(double factor, Nanos at)
{
    const Nanos right = rightEdge();
    const Nanos old = m_span;
    m_span = std::clamp(static_cast<Nanos>(static_cast<double>(m_span) * factor), kMinSpan, kMaxSpan);
    // While following, the edge stays with the present, so only the span changes and `at` does not
    // stay put.
    if (m_follow) {
        updateFollowTimer();
        update();
        return;
    }
    // keep is the share of the old span that lies between at and the right edge; the new edge puts
    // at at the same share. Example: right 100 s, span 10 s, at 95 s gives keep 0.5; a factor of
    // 0.8 makes the span 8 s and the right edge 99 s, so at stays mid-view.
    const double keep = static_cast<double>(right - at) / static_cast<double>(old);
    scrollTo(at + static_cast<Nanos>(keep * static_cast<double>(m_span)));
}

void TimelineView::scrollBy(double spans)
{
    // The amount is in spans: 0.1 of a 10 s span moves 1 s. A move that reaches the present
    // resumes following through scrollTo.
    scrollTo(rightEdge() + static_cast<Nanos>(spans * static_cast<double>(m_span)));
}

void TimelineView::updateFollowTimer()
{
    if (m_follow && isVisible()) {
        const Nanos step = std::max<Nanos>(m_span / 60, 50 * kMs);
        // The period is the follow step in ms, capped at one hour. A seven-day span would give 10
        // 080 s, which is capped to 3 600 000 ms.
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
    return rect().adjusted(kLaneLabelWidth, 4, -8, -kAxisHeight); // as drawLanes has it
}

void TimelineView::wheelEvent(QWheelEvent *e)
{
    const QPoint d = e->angleDelta();
    // A horizontal wheel reports only x, so that value is used.
    const int delta = d.y() != 0 ? d.y() : d.x();
    if (delta == 0)
        return;
    // angleDelta counts 120 units per standard wheel notch.
    const double notches = delta / 120.0;
    // With Shift held, or on a purely horizontal wheel, the view pans a tenth of a span per notch.
    // Turning the wheel forward (positive) moves back in time.
    if ((e->modifiers() & Qt::ShiftModifier) || d.y() == 0) {
        scrollBy(-0.1 * notches);
    } else {
        const QRect a = plotArea();
        // The pointer's position across the plot area, clamped to 0..1. max(1, …) avoids dividing
        // by a zero width.
        const double frac = std::clamp((e->position().x() - a.left()) / std::max(1, a.width()), 0.0, 1.0);
        const Nanos right = rightEdge();
        // One notch forward scales the span by 1/1.25 (zoom in); one notch back scales it by 1.25.
        // The time under the pointer stays under it unless the view is following.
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
        // first() of 0 means nothing is recorded yet. Otherwise the first event lands a twentieth
        // of the span in from the left edge.
        if (m_timeline.first())
            scrollTo(m_timeline.first() + m_span - m_span / 20);
        break;
    case Qt::Key_End:
        followPresent();
        break;
    default:
        // Unhandled keys go to the base class so that they propagate.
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
    const Nanos right = rightEdge();
    drawLanes(p, rect(), right - m_span, right, palette());
    // The hint only appears while the view is off the present.
    if (!m_follow) {
        p.setPen(palette().text().color());
        p.drawText(rect().adjusted(kLaneLabelWidth, 4, -12, -kAxisHeight), Qt::AlignRight | Qt::AlignTop,
                   QStringLiteral("End — к текущему моменту"));
    }
}

void TimelineView::drawLanes(QPainter &p, const QRect &whole, Nanos left, Nanos right,
                             const QPalette &pal) const
{
    const QRect a = whole.adjusted(kLaneLabelWidth, 4, -8, -kAxisHeight);
    // Nothing is drawn for an empty area or an empty or reversed range.
    if (a.width() <= 0 || a.height() <= 0 || right <= left)
        return;
    const Nanos span = right - left;
    const Nanos now = present();
    const double perNs = static_cast<double>(a.width()) / static_cast<double>(span);
    auto x = [&](Nanos t) {
        // Times are clamped to one span beyond each side, so far-off starts and ends map to pixels
        // just off the area rather than to huge coordinates.
        return a.left() + static_cast<double>(std::clamp(t, left - span, right + span) - left) * perNs;
    };
    const double laneH = a.height() / double(journal::kChannels);
    const Nanos lastRead = m_journal.lastStateRead();

    // Lanes: a stripe each, the channel's number on the left.
    p.setPen(pal.text().color());
    for (int n = 1; n <= journal::kChannels; ++n) {
        const QRectF lane(a.left(), a.top() + (n - 1) * laneH, a.width(), laneH);
        if (n % 2 == 0)
            p.fillRect(lane, pal.alternateBase());
        p.drawText(QRectF(whole.left(), lane.top(), kLaneLabelWidth - 6, laneH),
                   Qt::AlignRight | Qt::AlignVCenter, QString::number(n));
    }

    // The time axis, its ticks on round wall-clock times.
    const Nanos wallOffset = wallNanos(m_journal, left) - left;
    Nanos step = kTickSteps[std::size(kTickSteps) - 1];
    for (Nanos s : kTickSteps)
        if (static_cast<double>(s) * perNs >= kMinTickSpacing) {
            step = s;
            break;
        }
    QPen grid(pal.mid().color(), 1, Qt::DotLine);
    // floorTo plus one step gives the first round wall time strictly after left; a tick exactly at
    // left is skipped.
    for (Nanos w = floorTo(left + wallOffset, step) + step; w - wallOffset <= right; w += step) {
        const double tx = x(w - wallOffset);
        p.setPen(grid);
        p.drawLine(QPointF(tx, a.top()), QPointF(tx, a.bottom() + 3));
        std::string label = journal::clockText(m_journal.wallTime(w - wallOffset));
        if (step < kSecond) {
            char ms[8];
            // The double modulo keeps the milliseconds in 0..999 even for negative times.
            std::snprintf(ms, sizeof ms, ".%03d", static_cast<int>((((w / kMs) % 1000) + 1000) % 1000));
            label += ms;
        }
        p.setPen(pal.text().color());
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
            // A bar that is still open runs to the present, never ending before its start.
            const Nanos end = b->end == journal::kOpenEnd ? std::max(now, b->start) : b->end;
            const double x0 = std::max<double>(x(b->start), a.left());
            // The bar is clipped to the area but kept at least 2 px wide.
            const double x1 = std::max(std::min<double>(x(end), a.right()), x0 + 2);
            const QRectF r(x0, top + laneH * 0.14, x1 - x0, laneH * 0.46);
            p.fillRect(r, b->manual ? kManual : kPulse);
            if (b->manual && b->end == journal::kOpenEnd) {
                // Hatching in the base colour marks a manual bar that has not been switched off
                // yet.
                p.fillRect(r, QBrush(pal.base().color(), Qt::BDiagPattern));
            }
        }
        // Seen by the polls: a thinner track under the commands.
        auto [l, lEnd] = journal::visible(lane.levels, left, right);
        for (; l != lEnd; ++l) {
            // State 0 is not drawn; state 1 is green, and any other word is amber.
            if (l->state == 0)
                continue;
            // An open level ends at the last state read, not at the present.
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

    // The present.
    if (now >= left && now <= right) {
        p.setPen(QPen(pal.text().color(), 1, Qt::DashLine));
        p.drawLine(QPointF(x(now), a.top()), QPointF(x(now), a.bottom()));
    }
    p.setPen(pal.mid().color());
    p.drawRect(a.adjusted(0, 0, -1, -1));
}

std::pair<Nanos, Nanos> TimelineView::wholeSession() const
{
    const Nanos now = present();
    // If the timeline has no first time (0), or that time lies in the future, the range falls back
    // to the current span.
    Nanos from = m_timeline.first();
    if (from == 0 || from > now)
        from = now - m_span; // nothing yet: as much as the view shows
    Nanos span = std::max(now - from, kMinSpan);
    // The margin is 2% of the span on each side. Example: first at now − 100 s gives a 100 s span,
    // a 2 s margin, and a range of now − 102 s to now + 2 s.
    const Nanos margin = span / 50;
    return {now - span - margin, now + margin};
}

std::pair<Nanos, Nanos> TimelineView::visibleView() const
{
    const Nanos right = rightEdge();
    return {right - m_span, right};
}

namespace {

QString wallText(const journal::Journal &j, Nanos t)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(j.wallTime(t).time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(ms.count()).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss.zzz"));
}

// "UTC+03:00": the local zone's offset now.
QString utcOffset()
{
    const int seconds = QDateTime::currentDateTime().offsetFromUtc();
    const int minutes = std::abs(seconds) / 60;
    return QStringLiteral("UTC%1%2:%3")
        .arg(seconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// The resources the journal connected to (in the order first connected).
QString resources(const journal::Journal &j)
{
    QStringList names;
    for (std::size_t i = 0; i < j.size(); ++i) {
        const journal::Event &e = j.at(i);
        // Only opens with a nonnegative status and a non-empty detail count, and each name is
        // listed once.
        if (e.kind == journal::EventKind::SessionOpen && e.status >= 0 && !e.detail.empty()) {
            const QString name = QString::fromStdString(e.detail);
            if (!names.contains(name))
                names << name;
        }
    }
    return names.isEmpty() ? QStringLiteral("нет подключения (демо)") : names.join(QStringLiteral(", "));
}

} // namespace

QImage TimelineView::picture(Nanos from, Nanos to) const
{
    // A light page whatever the desktop's colours are.
    QPalette pal;
    // A fixed light palette, so the image looks the same on any desktop theme.
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::AlternateBase, QColor(0xf2, 0xf4, 0xf7));
    pal.setColor(QPalette::Text, Qt::black);
    pal.setColor(QPalette::Mid, QColor(0x9a, 0x9a, 0x9a));

    constexpr int kWidth = 1600, kMargin = 16, kLaneHeight = 34;
    QFont font = this->font();
    QFont bold = font;
    bold.setBold(true);
    // pointSizeF is -1 for a font set in pixels, in which case the pixel size is scaled by 5/4
    // instead.
    if (font.pointSizeF() > 0)
        bold.setPointSizeF(font.pointSizeF() * 1.25);
    else
        bold.setPixelSize(font.pixelSize() * 5 / 4);
    const QFontMetrics fm(font), fmBold(bold);
    const int line = fm.height() + 4;
    // Title line, a 6 px gap, then the three heading lines drawn below.
    const int headingHeight = fmBold.height() + 6 + 3 * line;
    // drawLanes takes 4 px off the top and kAxisHeight off the bottom, so each lane gets exactly
    // kLaneHeight pixels.
    const int plotHeight = 4 + journal::kChannels * kLaneHeight + kAxisHeight;
    const int legendHeight = line + 8;
    QImage image(kWidth, kMargin + headingHeight + plotHeight + legendHeight + kMargin,
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    const int textWidth = kWidth - 2 * kMargin;
    int y = kMargin;

    // What, which module, when.
    p.setFont(bold);
    p.setPen(Qt::black);
    p.drawText(QRect(kMargin, y, textWidth, fmBold.height()), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("ТМВ72-10 — временная диаграмма каналов"));
    y += fmBold.height() + 6;
    p.setFont(font);
    const QStringList heading{
        QStringLiteral("Модуль ТМВ72-10, ресурс: ") + resources(m_journal),
        QStringLiteral("VISA: ") +
            QString::fromStdString(journal::visaSourceName(m_journal.visaSource()) +
                                   (m_journal.visaDetail().empty() ? "" : " " + m_journal.visaDetail())),
        QStringLiteral("Интервал: %1 — %2 (%3)")
            .arg(wallText(m_journal, from), wallText(m_journal, to), utcOffset())};
    for (const QString &text : heading) {
        // Plain text, elided: a path or a reason from a file is not markup.
        p.drawText(QRect(kMargin, y, textWidth, line), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   fm.elidedText(text, Qt::ElideMiddle, textWidth));
        y += line;
    }

    // The lanes over the whole width.
    drawLanes(p, QRect(kMargin - 4, y, kWidth - 2 * kMargin + 4, plotHeight), from, to, pal);
    y += plotHeight + 8;

    // The legend.
    struct Key {
        QColor colour;
        Qt::BrushStyle hatch;
        bool thin;
        QString text;
    };
    const Key keys[] = {
        {kPulse, Qt::NoBrush, false, QStringLiteral("импульс по команде")},
        {kManual, Qt::NoBrush, false, QStringLiteral("включён вручную")},
        {kManual, Qt::BDiagPattern, false, QStringLiteral("включён вручную, ещё не выключен")},
        {kStateOn, Qt::NoBrush, true, QStringLiteral("опрос: включён")},
        {kStateOther, Qt::NoBrush, true, QStringLiteral("опрос: другое слово состояния")},
    };
    // Starts the legend at the plot area's left edge, past the lane-number column.
    int x = kMargin + kLaneLabelWidth - 4;
    const int swatchW = 28, swatchH = fm.height() - 4;
    for (const Key &k : keys) {
        // Thin keys use the middle third of the height, echoing the thin polled track under the
        // bars.
        const QRect swatch(x, y + (k.thin ? swatchH / 3 : 2), swatchW, k.thin ? swatchH / 3 : swatchH - 2);
        p.fillRect(swatch, k.colour);
        if (k.hatch != Qt::NoBrush)
            p.fillRect(swatch, QBrush(Qt::white, k.hatch));
        x += swatchW + 6;
        p.setPen(Qt::black);
        p.drawText(QRect(x, y, fm.horizontalAdvance(k.text) + 2, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, k.text);
        x += fm.horizontalAdvance(k.text) + 22;
    }
    p.setPen(QPen(kFailure, 2));
    const int cy = y + fm.height() / 2;
    // The same cross that drawLanes draws for a failure.
    p.drawLine(x + 6, cy - 5, x + 14, cy + 5);
    p.drawLine(x + 14, cy - 5, x + 6, cy + 5);
    x += 26;
    p.setPen(Qt::black);
    p.drawText(QRect(x, y, textWidth, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("отказ"));
    x += fm.horizontalAdvance(QStringLiteral("отказ")) + 22;
    // The same dashed line that marks the present on the plot.
    p.setPen(QPen(Qt::black, 1, Qt::DashLine));
    p.drawLine(x + 10, y, x + 10, y + fm.height());
    p.setPen(Qt::black);
    p.drawText(QRect(x + 20, y, textWidth, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("текущий момент"));
    return image;
}

} // namespace journalui
