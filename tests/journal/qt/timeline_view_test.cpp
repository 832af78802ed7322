// The timeline's view offscreen: it follows the present until the operator
// scrolls back, zooms with the keys, and paints only when something in view
// changes.
#include "tests/journal/calls.h"
#include "journal/journal.h"
#include "journal/qt/timeline_view.h"
#include "journal/timeline.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace journaltest;
using journalui::TimelineView;

namespace {

constexpr Nanos kSecond = 1000 * kMs;

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "timeline_view_test";
    static char *argv[] = {name, nullptr};
    if (!QApplication::instance())
        new QApplication(argc, argv);
}

TEST(TimelineView, FollowsUntilScrolledBackAndPaintsOnlyOnChanges)
{
    ensureApplication();
    journal::Journal j;
    journal::Timeline t;
    j.addListener([&](journal::Journal::Change c) {
        if (c == journal::Journal::Change::Added)
            t.add(*j.last());
    });
    TimelineView view(j, t);
    Nanos now = 1000 * kSecond;
    view.setClock([&now] { return now; });
    view.resize(600, 300);
    view.show();
    QCoreApplication::processEvents();

    EXPECT_TRUE(view.following());
    EXPECT_EQ(view.span(), 60 * kSecond) << "the last minute at first";
    EXPECT_GE(view.rightEdge(), now);

    QTest::keyClick(&view, Qt::Key_Left);
    EXPECT_FALSE(view.following());
    EXPECT_LT(view.rightEdge(), now);
    QTest::keyClick(&view, Qt::Key_Plus);
    EXPECT_EQ(view.span(), 48 * kSecond);
    QCoreApplication::processEvents();

    // Scrolled back: reads that change nothing, and an event after the view,
    // paint nothing; an event in view does.
    const int painted = view.paints();
    const Nanos inView = view.rightEdge() - 10 * kSecond;
    play(j, {stateRead(inView / kMs, {}), stateRead(inView / kMs + 250, {})});
    play(j, {command(now / kMs, 3, 0.05)});
    view.eventAdded(*j.last());
    QCoreApplication::processEvents();
    EXPECT_EQ(view.paints(), painted);
    play(j, {command(inView / kMs, 4, 0.05)});
    view.eventAdded(*j.last());
    QCoreApplication::processEvents();
    EXPECT_GT(view.paints(), painted);

    // Scrolling forward past the present, or End, follows it again.
    QTest::keyClick(&view, Qt::Key_PageDown);
    EXPECT_TRUE(view.following());
    QTest::keyClick(&view, Qt::Key_Left);
    QTest::keyClick(&view, Qt::Key_End);
    EXPECT_TRUE(view.following());
}

} // namespace
