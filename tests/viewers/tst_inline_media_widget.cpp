// The inline media widget built alone: Escape and full-screen requests to
// its host, the picture placed over the whole item, the pointer kept
// visible outside full screen, and a close event turned into a request.
#include "ZInlineMediaWidget.h"
#include "ZTestSupport.h"
#include "ZVideoView.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QKeyEvent>
#include <QSignalSpy>

namespace {

// sendEvent runs the handler before it returns, so a test can check signal counts on its next
// line, and the event may live on the stack.
void pressEscape(QWidget* widget)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

} // namespace

TEST(InlineMediaWidget, EscapeLeavesFullScreenFirstThenAsksToClose)
{
    ZInlineMediaWidget widget(ZTest::scratchDir() + QStringLiteral("/none.mp4"), {}, QPixmap());
    QSignalSpy fullScreen(&widget, &ZInlineMediaWidget::fullScreenRequested);
    QSignalSpy close(&widget, &ZInlineMediaWidget::closeRequested);
    EXPECT_FALSE(widget.videoView()->hideCursorWhenIdle);

    widget.toggleFullScreen();
    ASSERT_EQ(fullScreen.count(), 1);
    EXPECT_TRUE(fullScreen.at(0).at(0).toBool());
    // The widget just asks; the test plays the host and reports the new state back. That report
    // makes the next Escape ask to leave full screen, not to close.
    widget.onFullScreenChanged(true);
    EXPECT_TRUE(widget.videoView()->hideCursorWhenIdle);
    pressEscape(&widget);
    ASSERT_EQ(fullScreen.count(), 2);
    EXPECT_FALSE(fullScreen.at(1).at(0).toBool());
    EXPECT_EQ(close.count(), 0);
    widget.onFullScreenChanged(false);
    EXPECT_FALSE(widget.videoView()->hideCursorWhenIdle);
    pressEscape(&widget);
    EXPECT_EQ(close.count(), 1);

    QCloseEvent event;
    QApplication::sendEvent(&widget, &event);
    // A QCloseEvent starts out accepted, so false here shows that the widget refused it.
    EXPECT_FALSE(event.isAccepted());
    EXPECT_EQ(close.count(), 2);
}

TEST(InlineMediaWidget, PictureCoversTheWholeItemAtTheHostsOffset)
{
    ZInlineMediaWidget widget(ZTest::scratchDir() + QStringLiteral("/none.mp4"), {}, QPixmap());
    widget.resize(180, 150);
    // The host shows the right-hand 180 pixels of a 300 pixel item: -120 + 300 = 180, the widget's
    // width.
    widget.onGeometryUpdated(QPoint(-120, 0), QSize(300, 150));
    EXPECT_EQ(widget.videoView()->geometry(), QRect(-120, 0, 300, 150));
    widget.resize(200, 150);
    EXPECT_EQ(widget.videoView()->geometry(), QRect(-120, 0, 300, 150));
    // An invalid size withdraws the host's rectangle, and the picture falls back to the widget's
    // own 200 by 150.
    widget.onGeometryUpdated(QPoint(0, 0), QSize(-1, -1));
    EXPECT_EQ(widget.videoView()->geometry(), widget.rect());
}
