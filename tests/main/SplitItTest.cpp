/*
 * Exercises TSplitIt, a splitter bar that reports a new position through OnSplit instead of moving
 * itself. The Fixture puts a 2-pixel-wide horizontal bar at x=100 inside a 300-wide parent. It
 * records every OnSplit value and counts OnStartSplit, and mouse() drives the bar with synthetic
 * press, move and release events. The tests expect the reported position to be the bar's left plus
 * the move's x, clamped by Min, Max and the room left in the parent, which is the parent's size
 * minus the bar's size.
 */
#include "main/SplitIt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>

using kvr::mainprog::TSplitIt;

namespace {

void mouse(QWidget* w, QEvent::Type type, QPoint at)
{
    // A move carries no triggering button, and on release the left button is no longer held, as in
    // real Qt mouse events.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
    // sendEvent delivers at once, so each test can check state right after the call.
    QApplication::sendEvent(w, &event);
}

struct Fixture {
    QWidget parent;
    TSplitIt* bar;
    QList<int> splits;
    int starts = 0;
    Fixture()
    {
        parent.resize(300, 40);
        // The parent owns the bar, so it is deleted with the fixture.
        bar = new TSplitIt(&parent);
        bar->setSplitDirection(TSplitIt::sdHorizontal);
        // The room for the left edge is 300 - 2 = 298, the upper limit several tests expect.
        bar->setGeometry(100, 10, 2, 20);
        QObject::connect(bar, &TSplitIt::OnSplit, [this](int pos) { splits.append(pos); });
        QObject::connect(bar, &TSplitIt::OnStartSplit, [this] { ++starts; });
    }
    int drag(int toX)
    {
        mouse(bar, QEvent::MouseButtonPress, QPoint(1, 5));
        mouse(bar, QEvent::MouseMove, QPoint(toX, 5));
        mouse(bar, QEvent::MouseButtonRelease, QPoint(toX, 5));
        // Gives -1 when no OnSplit was emitted.
        return splits.isEmpty() ? -1 : splits.constLast();
    }
};

TEST(SplitIt, ConstructedDefaults)
{
    TSplitIt bar;
    EXPECT_EQ(bar.width(), 100);
    EXPECT_EQ(bar.height(), 4);
    EXPECT_EQ(bar.Min(), 0);
    EXPECT_EQ(bar.Max(), 0);
    EXPECT_EQ(bar.SplitDirection(), TSplitIt::sdVertical);
    EXPECT_EQ(bar.cursor().shape(), Qt::SplitVCursor);
    bar.setSplitDirection(TSplitIt::sdHorizontal);
    EXPECT_EQ(bar.cursor().shape(), Qt::SplitHCursor);
}

TEST(SplitIt, ClickWithoutMovingReportsTheCurrentLeft)
{
    Fixture f;
    mouse(f.bar, QEvent::MouseButtonPress, QPoint(1, 5));
    mouse(f.bar, QEvent::MouseButtonRelease, QPoint(1, 5));
    ASSERT_EQ(f.splits.size(), 1);
    EXPECT_EQ(f.splits.first(), 100);
    EXPECT_EQ(f.starts, 1);
    EXPECT_EQ(f.bar->x(), 100);  // the bar never moves itself
}

TEST(SplitIt, DragMovesByTheMouseOffset)
{
    Fixture f;
    // The move's x of 37 added to the left of 100 gives 137.
    EXPECT_EQ(f.drag(37), 137);
}

TEST(SplitIt, DraggingBeyondTheRightEdgeStopsAtTheRoom)
{
    Fixture f;
    EXPECT_EQ(f.drag(900), 300 - 2);
}

TEST(SplitIt, MinBoundsTheLeftDrag)
{
    Fixture f;
    f.bar->setMin(50);
    EXPECT_EQ(f.drag(-500), 50);
}

TEST(SplitIt, NegativeMinBecomesZero)
{
    Fixture f;
    f.bar->setMin(-20);
    EXPECT_EQ(f.drag(-500), 0);
    EXPECT_EQ(f.bar->Min(), 0);
}

TEST(SplitIt, MaxWithinTheRoomIsTheLimitAndALargerMaxIsNot)
{
    Fixture f;
    f.bar->setMax(180);
    EXPECT_EQ(f.drag(500), 180);
    f.bar->setMax(5000);
    // A Max above the room of 298 does not widen the range; the room still applies.
    EXPECT_EQ(f.drag(500), 298);
}

TEST(SplitIt, LimitWinsWhenBoundsCross)
{
    Fixture f;
    f.bar->setMin(250);
    f.bar->setMax(200);
    // With Min 250 above Max 200, a drag to the far left still ends at 200, so Max is applied
    // after Min.
    EXPECT_EQ(f.drag(0), 200);
}

TEST(SplitIt, SecondPressWhileDraggingIsIgnored)
{
    Fixture f;
    mouse(f.bar, QEvent::MouseButtonPress, QPoint(1, 5));
    mouse(f.bar, QEvent::MouseMove, QPoint(20, 5));
    mouse(f.bar, QEvent::MouseButtonPress, QPoint(1, 5));
    EXPECT_EQ(f.starts, 1);
    // The second press restarts nothing: OnStartSplit fired once, and the offset from the move
    // stays 20.
    EXPECT_EQ(f.bar->dragOffset(), 20);
    mouse(f.bar, QEvent::MouseButtonRelease, QPoint(20, 5));
    EXPECT_EQ(f.splits, QList<int>{120});
    EXPECT_FALSE(f.bar->dragging());
}

TEST(SplitIt, OutlineFollowsTheDragWithinBoundsAndGoesAway)
{
    Fixture f;
    // The parent is shown so the rubber band can report visible, since isVisible needs visible
    // ancestors.
    f.parent.show();
    mouse(f.bar, QEvent::MouseButtonPress, QPoint(1, 5));
    auto* outline = f.parent.findChild<QRubberBand*>();
    ASSERT_NE(outline, nullptr);
    EXPECT_TRUE(outline->isVisible());
    // The outline starts on the bar's own geometry in parent coordinates.
    EXPECT_EQ(outline->geometry(), QRect(100, 10, 2, 20));
    mouse(f.bar, QEvent::MouseMove, QPoint(40, 5));
    EXPECT_EQ(outline->geometry(), QRect(140, 10, 2, 20));
    mouse(f.bar, QEvent::MouseMove, QPoint(4000, 5));
    // 100 + 4000 is clamped to the room of 298.
    EXPECT_EQ(outline->geometry(), QRect(298, 10, 2, 20));
    mouse(f.bar, QEvent::MouseButtonRelease, QPoint(4000, 5));
    EXPECT_FALSE(outline->isVisible());
    EXPECT_EQ(f.bar->geometry(), QRect(100, 10, 2, 20));
}

TEST(SplitIt, MoveWithoutDragReportsNothing)
{
    Fixture f;
    mouse(f.bar, QEvent::MouseMove, QPoint(40, 5));
    mouse(f.bar, QEvent::MouseButtonRelease, QPoint(40, 5));
    EXPECT_TRUE(f.splits.isEmpty());
    EXPECT_EQ(f.starts, 0);
}

TEST(SplitIt, VerticalDirectionUsesTopAndHeight)
{
    QWidget parent;
    parent.resize(50, 200);
    auto* bar = new TSplitIt(&parent);
    bar->setGeometry(0, 60, 50, 4);
    int reported = -1;
    QObject::connect(bar, &TSplitIt::OnSplit, [&](int pos) { reported = pos; });
    mouse(bar, QEvent::MouseButtonPress, QPoint(5, 1));
    mouse(bar, QEvent::MouseMove, QPoint(5, 1000));
    mouse(bar, QEvent::MouseButtonRelease, QPoint(5, 1000));
    // The default direction is vertical, so top 60 plus 1000 clamps to 200 - 4 = 196.
    EXPECT_EQ(reported, 196);
}

TEST(SplitIt, OnPaintReplacesTheFill)
{
    TSplitIt bar;
    bar.resize(10, 4);
    bar.setColor(Qt::blue);
    // Without OnPaint the bar fills itself with the set color.
    EXPECT_EQ(bar.grab().toImage().pixelColor(5, 2), QColor(Qt::blue));
    bool painted = false;
    bar.OnPaint = [&](QPainter& p) {
        painted = true;
        p.fillRect(QRect(0, 0, 10, 4), Qt::green);
    };
    const QImage image = bar.grab().toImage();
    EXPECT_TRUE(painted);
    EXPECT_EQ(image.pixelColor(5, 2), QColor(Qt::green));
}

} // namespace
