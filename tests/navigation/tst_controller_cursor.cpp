/*
 * Tests the object that hides the mouse pointer by pushing one blank cursor on Qt's override
 * cursor stack. The tests feed it a faked pointer position, hide it, and then let a mouse event, a
 * direct position check or the destructor decide whether the blank cursor is popped. The stack
 * belongs to the whole application, so a cursor left behind by one test would spoil the depth
 * counted in the next.
 */
#include "ZControllerCursor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace {

int overrideDepth()
{
    // Pops every override cursor to count them, then pushes them back.
    QList<QCursor> stack;
    while (QGuiApplication::overrideCursor()) {
        // overrideCursor() gives the top of the stack, so prepending leaves the bottom cursor
        // first and pushing in list order rebuilds the same stack.
        stack.prepend(*QGuiApplication::overrideCursor());
        QGuiApplication::restoreOverrideCursor();
    }
    for (const QCursor& cursor : stack)
        QGuiApplication::setOverrideCursor(cursor);
    return int(stack.size());
}

} // namespace

TEST(ControllerCursor, TenHidesPushOneBlankCursorAndAMovePopsIt)
{
    QPoint pointer(100, 100);
    ZControllerCursor cursor;
    cursor.setPosSource([&pointer] { return pointer; });
    for (int i = 0; i < 10; ++i)
        cursor.hide();
    EXPECT_EQ(overrideDepth(), 1);
    ASSERT_TRUE(QGuiApplication::overrideCursor());
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);

    QWidget widget;
    // The global position equals the faked pointer (100, 100), so this move event reports no real
    // movement although it has a widget position of its own.
    QMouseEvent still(QEvent::MouseMove, QPointF(5, 5), QPointF(100, 100), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &still);
    EXPECT_TRUE(cursor.isHidden()) << "a move that leaves the pointer where it was";

    pointer = QPoint(101, 100);
    QMouseEvent moved(QEvent::MouseMove, QPointF(6, 5), QPointF(101, 100), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &moved);
    EXPECT_FALSE(cursor.isHidden());
    EXPECT_EQ(overrideDepth(), 0);
    cursor.show();
    EXPECT_EQ(overrideDepth(), 0) << "showing twice pops nothing more";
}

TEST(ControllerCursor, APostedPressKeepsThePointerHidden)
{
    ZControllerCursor cursor;
    cursor.setPosSource([] { return QPoint(10, 10); });
    cursor.hide();
    QWidget widget;
    // postEvent() takes ownership, so the event must live on the heap; it is delivered inside
    // processEvents().
    QCoreApplication::postEvent(&widget,
        new QMouseEvent(
            QEvent::MouseButtonPress, QPointF(1, 1), QPointF(10, 10), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::processEvents();
    EXPECT_TRUE(cursor.isHidden());
    EXPECT_EQ(overrideDepth(), 1);
}

TEST(ControllerCursor, ThePositionCheckRestoresWithoutAnyEvent)
{
    QPoint pointer(0, 0);
    ZControllerCursor cursor;
    cursor.setPosSource([&pointer] { return pointer; });
    cursor.hide();
    cursor.checkMoved();
    EXPECT_TRUE(cursor.isHidden());
    pointer = QPoint(0, 3);
    cursor.checkMoved();
    EXPECT_FALSE(cursor.isHidden());
    EXPECT_EQ(overrideDepth(), 0);
}

TEST(ControllerCursor, DestructionWhileHiddenPopsTheCursor)
{
    {
        ZControllerCursor cursor;
        cursor.setPosSource([] { return QPoint(); });
        cursor.hide();
        EXPECT_EQ(overrideDepth(), 1);
    }
    EXPECT_EQ(overrideDepth(), 0);
}
