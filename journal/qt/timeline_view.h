// The timeline of the ten channels, drawn as a logic analyser draws its
// lanes: commanded pulses and manual switching as bars, the polled states as
// a thinner track under them, failures as red marks. The mouse wheel zooms
// around the pointer (with Shift it scrolls); the keys + and - zoom, the
// arrows and Page Up/Down scroll, Home goes to the earliest event and End
// back to the present. By default it shows the last minute and follows the
// present until the operator scrolls back. It repaints only when an event
// arrives in view or the view changes (following the present moves it about
// sixty times a span).
#pragma once

#include "journal/journal.h"
#include "journal/timeline.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

class QPainter;

namespace journalui {

class TimelineView : public QWidget {
public:
    TimelineView(const journal::Journal &journal, const journal::Timeline &timeline,
                 QWidget *parent = nullptr);

    // A new event is in the timeline.
    void eventAdded(const journal::Event &e);

    // The view: the span shown and its right edge (monotonic ns).
    journal::Nanos span() const { return m_span; }
    journal::Nanos rightEdge() const;
    bool following() const { return m_follow; }
    void setSpan(journal::Nanos span);
    void scrollTo(journal::Nanos right); // stops following unless it reaches the present
    void followPresent();
    // The clock of the present (tests put their own).
    void setClock(std::function<journal::Nanos()> now);

    // A picture of [from, to) for a file: the lanes over the full width under
    // a heading (the module, its resource, VISA, the interval's dates) and
    // over a legend, on a light page.
    QImage picture(journal::Nanos from, journal::Nanos to) const;
    // The whole session: from the first event to the present, a little
    // margin either side; and what the view shows now.
    std::pair<journal::Nanos, journal::Nanos> wholeSession() const;
    std::pair<journal::Nanos, journal::Nanos> visibleView() const;

    // How many times it has been painted (tests: it paints only on changes).
    int paints() const { return m_paints; }

    QSize sizeHint() const override { return {900, 320}; }
    QSize minimumSizeHint() const override { return {300, 200}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void wheelEvent(QWheelEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    journal::Nanos present() const { return m_now(); }
    void zoomAround(double factor, journal::Nanos at);
    void scrollBy(double spans);
    void updateFollowTimer();
    QRect plotArea() const;
    // The lanes, the time axis and the present over [left, right) in
    // `whole` (the channel numbers on its left, the axis at its foot).
    void drawLanes(QPainter &p, const QRect &whole, journal::Nanos left, journal::Nanos right,
                   const QPalette &pal) const;

    const journal::Journal &m_journal;
    const journal::Timeline &m_timeline;
    journal::Nanos m_span = 60'000'000'000; // the last minute
    journal::Nanos m_right = 0;             // while not following
    bool m_follow = true;
    QTimer m_followTimer;
    std::function<journal::Nanos()> m_now;
    int m_paints = 0;
};

} // namespace journalui
