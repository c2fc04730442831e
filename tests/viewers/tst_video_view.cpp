// The video view built alone: the seek bubble kept inside the scene, the
// control bar fading out after its idle time on stepped timers, the resume
// chip and status label, and clicks on the bar against clicks on the picture.
#include "ZPlayerControls.h"
#include "ZSeekBubble.h"
#include "ZTestSupport.h"
#include "ZVideoView.h"

#include <gtest/gtest.h>

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Raises the timer's timeout signal by name and runs the connected slots before returning, so a
// test need not wait out the interval. The timer itself is neither stopped nor restarted by this.
void fire(QTimer* timer)
{
    QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
}

} // namespace

TEST(SeekBubble, StaysInsideTheSceneWithItsTailOnTheHoverPoint)
{
    QGraphicsScene scene(0, 0, 100, 60);
    auto* bubble = new ZSeekBubble;
    scene.addItem(bubble);
    bubble->showAt(QStringLiteral("0:05"), QPointF(5, 50), scene.sceneRect());
    EXPECT_TRUE(bubble->isVisible());
    // The hover point at x 5 leaves no room to centre the bubble, so its left edge is held 4 px
    // inside the scene. The tail would then sit at 5 - 4 = 1 within the bubble, and is held at 11
    // instead.
    EXPECT_EQ(bubble->pos().x(), 4);
    EXPECT_EQ(bubble->tailX(), 11);
    EXPECT_EQ(bubble->pos().y(), 50 - 2 - 5 - bubble->bubbleHeight());

    bubble->showAt(QStringLiteral("0:05"), QPointF(95, 50), scene.sceneRect());
    // Mirror of the left edge: the bubble's right side stops at x 96, and the tail keeps the same
    // 11 px from that side.
    EXPECT_EQ(bubble->pos().x(), 100 - 4 - bubble->bubbleWidth());
    EXPECT_EQ(bubble->tailX(), bubble->bubbleWidth() - 11);

    QGraphicsScene wide(0, 0, 400, 60);
    auto* centred = new ZSeekBubble;
    wide.addItem(centred);
    centred->showAt(QStringLiteral("12:34"), QPointF(200, 50), wide.sceneRect());
    // Adding the tail's offset to the bubble's position gives the tail in scene coordinates. With
    // room on both sides neither limit applies, so it falls on the hover point.
    EXPECT_DOUBLE_EQ(centred->pos().x() + centred->tailX(), 200);
    EXPECT_EQ(centred->boundingRect(), QRectF(-1, -1, centred->bubbleWidth() + 2, centred->bubbleHeight() + 5 + 2));
}

TEST(VideoView, BarFadesOutAfterItsIdleTimeAndBackOnActivity)
{
    ZVideoView view;
    view.resize(640, 360);
    view.embedControls(new ZPlayerControls(nullptr));
    view.show();
    ZTest::pump();
    view.revealControls();
    ASSERT_TRUE(view.hideTimer()->isActive());
    EXPECT_EQ(view.hideTimer()->interval(), 3000);
    EXPECT_EQ(view.fadeTimer()->interval(), 16);
    // Expiry only starts the fade. The steps are then called by hand, and no event loop runs in
    // between, so the 16 ms timer cannot add steps of its own to the count.
    fire(view.hideTimer());
    int ticks = 0;
    // The limit of 100 turns a fade that never stops its timer into a failed count instead of a
    // hang.
    while (view.fadeTimer()->isActive() && ticks < 100) {
        view.onFadeStep();
        ++ticks;
    }
    EXPECT_EQ(ticks, 17);
    // Compared without tolerance: the last step has to land on the end value itself, not just near
    // it.
    EXPECT_EQ(view.controlsProxy()->opacity(), 0.0);

    view.revealControls();
    ticks = 0;
    while (view.fadeTimer()->isActive() && ticks < 100) {
        view.onFadeStep();
        ++ticks;
    }
    // Coming back takes about half as many steps as fading out.
    EXPECT_EQ(ticks, 9);
    EXPECT_EQ(view.controlsProxy()->opacity(), 1.0);
    EXPECT_FALSE(view.isCursorHidden());
}

TEST(VideoView, StatusHidesTheResumeChipAndStartOverAsksForTheStart)
{
    ZVideoView view;
    view.resize(640, 360);
    view.embedControls(new ZPlayerControls(nullptr));
    QSignalSpy startOver(&view, &ZVideoView::startOverRequested);
    view.showResumeNotice(QStringLiteral("5:00"));
    // Ends the test here if there is no chip, since the next lines dereference it.
    ASSERT_NE(view.resumeChip(), nullptr);
    EXPECT_EQ(view.resumeChip()->text(), QStringLiteral("Resumed at 5:00  \u00b7  Start over"));
    EXPECT_EQ(view.resumeChip()->toolTip(), QStringLiteral("Play from the beginning (Home)"));
    EXPECT_TRUE(view.resumeChipProxy()->isVisible());
    view.showStatus(QStringLiteral("Reconnecting\u2026"));
    EXPECT_FALSE(view.resumeChipProxy()->isVisible());
    EXPECT_TRUE(view.statusProxy()->isVisible());
    EXPECT_EQ(view.statusLabel()->text(), QStringLiteral("Reconnecting\u2026"));
    view.showResumeNotice(QStringLiteral("5:00"));
    EXPECT_TRUE(view.statusProxy()->isVisible()); // the chip does not hide a status
    // An empty text takes the status label away; there is no separate call for hiding it.
    view.showStatus(QString());
    EXPECT_FALSE(view.statusProxy()->isVisible());
    // Called directly in place of a click on the chip. It has to emit the request once and also
    // put the chip away.
    view.startOver();
    EXPECT_EQ(startOver.count(), 1);
    EXPECT_FALSE(view.resumeChipProxy()->isVisible());
}

TEST(VideoView, PressesOnTheBarButtonsAreNotClicksOnThePicture)
{
    QWidget window;
    window.resize(640, 360);
    auto* view = new ZVideoView(&window);
    view->resize(640, 360);
    auto* controls = new ZPlayerControls(nullptr);
    view->embedControls(controls);
    window.show();
    ZTest::pump();
    QSignalSpy clicked(view, &ZVideoView::videoAreaClicked);
    QSignalSpy drag(view, &ZVideoView::dragStarted);
    QSignalSpy doubleClicked(view, &ZVideoView::doubleClicked);
    QSignalSpy play(controls, &ZPlayerControls::playPauseRequested);

    // Goes from the button's place in the bar, through the proxy into the scene, then to viewport
    // pixels. geometry() is relative to the button's parent, so the point is right as long as the
    // button sits directly in the bar widget.
    const QPoint playCentre
        = view->mapFromScene(view->controlsProxy()->mapToScene(QPointF(controls->playButton()->geometry().center())));
    // Sent to the viewport because that is the widget through which a graphics view receives mouse
    // input.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, playCentre);
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_EQ(drag.count(), 0);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, playCentre);
    EXPECT_EQ(doubleClicked.count(), 0);

    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, QPoint(320, 100));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, QPoint(320, 100));
    EXPECT_EQ(clicked.count(), 1);
    // The press alone counts as a drag start: the pointer did not move between press and release.
    EXPECT_EQ(drag.count(), 1);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, QPoint(320, 100));
    EXPECT_EQ(doubleClicked.count(), 1);
    // At least one, not an exact number, because the click and the double click both reach the
    // button. This shows that the bar took the presses and they were not simply lost.
    EXPECT_GE(play.count(), 1);
}
