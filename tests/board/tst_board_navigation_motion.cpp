/*
 * Drives a board view through wheel, key and pointer input and checks the scale, centre, flags and
 * signals that result. No test waits for real time: the zoom time line is set to chosen
 * milliseconds, timers are fired by hand through tick, and the level-of-detail clock is replaced.
 * The animation object handles single zoom steps, eased zooms and flights, while the navigation
 * object handles continuous pan and zoom as long as a modifier key is held. Both act on the same
 * view, so several tests check that one hands over cleanly to the other. Positions are compared
 * with tolerances that shrink as the scale grows, because scroll bars move in whole pixels.
 */
#include "ZTestHooks.h"
#include "tst_board_navigation_fixture.h"

#include <QSignalSpy>

#include "ZTestLog.h"
#include <cmath>

using namespace ZBoardNavMath;

namespace {

// Fires the timeout signal by name, since QTimer's signal cannot be emitted directly from outside.
// Connected slots run before this returns, even if the timer is inactive, and the timer's own
// active state changes only if a slot changes it.
void tick(QTimer* timer)
{
    QMetaObject::invokeMethod(timer, "timeout");
}

// Tolerance for a scene point kept under a pixel through whole-pixel scroll bars.
double pixelInScene(const NavTestView& v)
{
    // One pixel covers 1 / scale scene units, so at scale 2 the tolerance is 0.505; the extra
    // hundredth absorbs floating-point rounding.
    return 1.01 / v.currentScale;
}

// Tolerance for a view centre placed with centerOn, which truncates to whole
// scroll-bar steps and centres on half the viewport size.
double centreTolerance(const NavTestView& v)
{
    // At scale 0.5 this allows 5 scene units, at scale 2 only 1.25.
    return 2.5 / v.currentScale;
}

// ---------------------------------------------------------------- wheel steps and limits

TEST(BoardZoomStep, OneControlWheelNotchZoomsToFiveThirdsAndTheOppositeToThreeFifths)
{
    for (const int delta : {120, -120}) {
        // Each direction gets a new view, so both steps start from scale 1.
        NavTestView v;
        v.setViewScale(1.0, QPointF(2000, 1000));
        NavDriver d(&v);
        d.wheel(delta, v.viewportCentre(), Qt::ControlModifier);
        EXPECT_TRUE(v.anim()->isAnimating());
        EXPECT_DOUBLE_EQ(v.currentScale, 1.0) << "the step is animated";
        v.finishAnimation();
        EXPECT_DOUBLE_EQ(v.currentScale, delta > 0 ? 5.0 / 3.0 : 0.6);
        // The view keeps its scale in a field beside the real transform; the two must agree after
        // each change.
        EXPECT_DOUBLE_EQ(v.transformScale(), v.currentScale);
    }
}

TEST(BoardZoomStep, ASecondNotchCompletesTheRunningStepAndStartsFromItsEnd)
{
    NavTestView v;
    v.setViewScale(1.0, QPointF(2000, 1000));
    NavDriver d(&v);
    d.wheel(120, v.viewportCentre(), Qt::ControlModifier);
    // 150 of 750 ms is a fraction of 0.2, which eases to about 0.77, so the scale stands near 1.51
    // when the second notch arrives.
    v.anim()->zoomTimeLine()->setCurrentTime(150);
    ASSERT_GT(v.currentScale, 1.0);
    ASSERT_LT(v.currentScale, 5.0 / 3.0);
    d.wheel(120, v.viewportCentre(), Qt::ControlModifier);
    // The second step starts from the first one's target and not from the 1.51 on screen.
    // Otherwise quick notches would add up to less than slow ones; here they compound to 5/3 * 5/3
    // = 25/9.
    EXPECT_DOUBLE_EQ(v.anim()->startScale(), 5.0 / 3.0);
    EXPECT_DOUBLE_EQ(v.currentScale, 5.0 / 3.0);
    EXPECT_DOUBLE_EQ(v.anim()->targetScale(), 25.0 / 9.0);
    v.finishAnimation();
    EXPECT_DOUBLE_EQ(v.currentScale, 25.0 / 9.0);
}

TEST(BoardZoomStep, ZoomingOutStopsWhereTheWholeSceneFits)
{
    NavTestView v;
    v.setViewScale(1.0, QPointF(2000, 1000));
    const double fit = lowerZoomLimit(v.viewport()->size(), v.sceneRect());
    // zoom applies its factor at once, without the time line. A factor of 0.01 would go far below
    // the fitting scale, so the result is the limit itself.
    v.anim()->zoom(v.viewportCentre(), 0.01);
    EXPECT_DOUBLE_EQ(v.currentScale, fit);
    EXPECT_DOUBLE_EQ(v.transformScale(), fit);

    // Further notches at the limit go through the animated path, which must respect the same bound
    // and not drift away from it.
    NavDriver d(&v);
    for (int i = 0; i < 6; ++i) {
        d.wheel(-120, v.viewportCentre(), Qt::ControlModifier);
        v.finishAnimation();
    }
    EXPECT_DOUBLE_EQ(v.currentScale, lowerZoomLimit(v.viewport()->size(), v.sceneRect()));
    // The scene fits: it spans the viewport along one side and fits along the other.
    const QSizeF shown = v.sceneRect().size() * v.currentScale;
    const QSize vp = v.viewport()->size();
    EXPECT_LE(shown.width(), vp.width() + 1e-9);
    EXPECT_LE(shown.height(), vp.height() + 1e-9);
    EXPECT_TRUE(std::abs(shown.width() - vp.width()) < 1e-9 || std::abs(shown.height() - vp.height()) < 1e-9);
}

TEST(BoardZoomStep, ZoomingInStopsWhereASmallShareOfTheBackgroundFillsTheView)
{
    NavTestView v;
    v.setViewScale(1.0, QPointF(2000, 1000));
    NavDriver d(&v);
    // Thirty notches would multiply the scale by about 4.5 million, so the last of them run
    // against the limit.
    for (int i = 0; i < 30; ++i) {
        d.wheel(120, v.viewportCentre(), Qt::ControlModifier);
        v.finishAnimation();
    }
    EXPECT_DOUBLE_EQ(v.currentScale, *upperZoomLimit(v.viewport()->size(), v.background->boundingRect()));
    EXPECT_NEAR(v.anim()->visiblePercent(), MinVisiblePercent, 1e-12);
}

TEST(BoardZoomStep, WithoutABackgroundThereIsNoUpperLimitAndAnEmptySceneStopsAtAQuarter)
{
    NavTestView v;
    v.background = nullptr;
    // A null rectangle removes the view's own scene rectangle, so sceneRect falls back to that of
    // the new, empty scene. Both steps are needed for it to be empty.
    v.setSceneRect(QRectF());
    v.setScene(new QGraphicsScene(&v));
    ASSERT_TRUE(v.sceneRect().isEmpty());
    v.setViewScale(1.0, QPointF());
    v.anim()->zoom(v.viewportCentre(), 1e6);
    EXPECT_DOUBLE_EQ(v.currentScale, 1e6);
    // The request works out at 1e-6, which the fixed floor for empty scenes replaces.
    v.anim()->zoom(v.viewportCentre(), 1e-12);
    EXPECT_DOUBLE_EQ(v.currentScale, EmptySceneMinScale);
}

TEST(BoardZoomStep, KeepsTheScenePointUnderTheAnchor)
{
    NavTestView v;
    v.setViewScale(1.0, QPointF(2000, 1000));
    // Each spy must count exactly one signal per zoom step, four in total: a missing one would
    // leave a dependent display stale, and an extra one would repeat work.
    QSignalSpy transforms(v.anim(), &ZBoardAnimation::viewTransformChanged);
    QSignalSpy handles(v.anim(), &ZBoardAnimation::sizeCursorsRepositionRequested);
    QSignalSpy miniMap(v.anim(), &ZBoardAnimation::miniMapUpdateRequested);
    // The second anchor starts from the scale the first one left, so the steps compound to 1.2 *
    // 1.2 = 1.44.
    for (const QPoint anchor : {QPoint(200, 100), QPoint(800, 400)}) {
        for (const double factor : {1.5, 0.8}) {
            const QPointF before = v.mapToScene(anchor);
            v.anim()->zoom(anchor, factor);
            const QPointF after = v.mapToScene(anchor);
            EXPECT_NEAR(after.x(), before.x(), pixelInScene(v));
            EXPECT_NEAR(after.y(), before.y(), pixelInScene(v));
        }
    }
    EXPECT_NEAR(v.currentScale, 1.5 * 0.8 * 1.5 * 0.8, 1e-12);
    EXPECT_EQ(transforms.count(), 4);
    EXPECT_EQ(handles.count(), 4);
    EXPECT_EQ(miniMap.count(), 4);
}

TEST(BoardZoomStep, KeepsTheZoomCentreAtTheViewCentreWhileOneIsSet)
{
    NavTestView v;
    v.setViewScale(1.0, QPointF(2000, 1000));
    // A zoom centre takes precedence over the anchor passed to zoom, so the pixel (100, 100) below
    // has no influence on where the view ends up.
    v.anim()->setZoomCentre(QPointF(2150, 1080));
    v.anim()->zoom(QPoint(100, 100), 1.7);
    EXPECT_NEAR(v.sceneCentre().x(), 2150, centreTolerance(v));
    EXPECT_NEAR(v.sceneCentre().y(), 1080, centreTolerance(v));
}

TEST(BoardZoomStep, RefreshesTheLevelOfDetailAtMostEveryHundredMilliseconds)
{
    NavTestView v;
    v.setViewScale(1.0, QPointF(2000, 1000));
    qint64 now = 5000;
    // The clock captures now by reference, so assigning to now moves time for the animation.
    ZTestHooks::setBoardAnimationClock(*v.anim(), [&] { return now; });
    QSignalSpy updates(v.anim(), &ZBoardAnimation::lodUpdateRequested);
    int expected = 0;
    // The interval counts from the last refresh, not from the last zoom step: 5100 refreshes
    // although a step came 1 ms earlier. Exactly 100 ms is enough, while 5099 is still held back.
    for (const auto& [at, refreshes] : {std::pair{5000, true}, {5050, false}, {5099, false}, {5100, true},
             {5150, false}, {5250, true}, {5251, false}}) {
        now = at;
        // Factors just below and above 1 change the scale each time yet keep it near 1, away from
        // the zoom limits.
        v.anim()->zoom(v.viewportCentre(), expected % 2 ? 1.01 : 0.99);
        expected += refreshes ? 1 : 0;
        EXPECT_EQ(updates.count(), expected) << "zoom step at " << at << " ms";
    }
}

TEST(BoardZoomStep, SmoothTextZoomCachesLabelsUntilTheMotionTimerFires)
{
    NavTestView v;
    v.setViewScale(1.0, QPointF(2000, 1000));
    QSignalSpy motion(v.anim(), &ZBoardAnimation::labelMotionChanged);
    v.anim()->zoom(v.viewportCentre(), 1.1);
    EXPECT_EQ(motion.count(), 0) << "off by default";

    v.smoothTextZoom = true;
    v.anim()->zoom(v.viewportCentre(), 1.1);
    ASSERT_EQ(motion.count(), 1);
    // The signal carries whether labels are cached and the scale at which that happened.
    EXPECT_TRUE(motion.at(0).at(0).toBool());
    EXPECT_DOUBLE_EQ(motion.at(0).at(1).toDouble(), v.currentScale);
    EXPECT_TRUE(v.anim()->labelMotion());
    QTimer* timer = v.anim()->labelMotionTimer();
    EXPECT_TRUE(timer->isActive());
    EXPECT_TRUE(timer->isSingleShot());
    EXPECT_EQ(timer->interval(), LabelMotionMs);

    v.anim()->zoom(v.viewportCentre(), 1.1);
    EXPECT_EQ(motion.count(), 1) << "already cached: no second switch";
    // The timer firing marks the end of the motion and switches the cached labels back.
    tick(timer);
    ASSERT_EQ(motion.count(), 2);
    EXPECT_FALSE(motion.at(1).at(0).toBool());
    EXPECT_FALSE(v.anim()->labelMotion());
}

TEST(BoardZoomStep, SwitchingSmoothTextZoomOffEndsLabelMotionAndRefreshes)
{
    NavTestView v;
    v.smoothTextZoom = true;
    v.anim()->zoom(v.viewportCentre(), 1.1);
    ASSERT_TRUE(v.anim()->labelMotion());
    // Created after the zoom, so a refresh requested by that step is not counted.
    QSignalSpy updates(v.anim(), &ZBoardAnimation::lodUpdateRequested);
    v.anim()->setSmoothTextZoom(true);
    EXPECT_EQ(updates.count(), 0) << "no change, nothing";
    // Switching off does not wait for the motion timer: the cached state ends immediately and one
    // refresh is requested.
    v.anim()->setSmoothTextZoom(false);
    EXPECT_FALSE(v.smoothTextZoom);
    EXPECT_FALSE(v.anim()->labelMotion());
    EXPECT_EQ(updates.count(), 1);
}

// ---------------------------------------------------------------- animated zoom and flights

TEST(BoardAnimation, TimeLineIsLinearOverSevenHundredFiftyMilliseconds)
{
    NavTestView v;
    QTimeLine* line = v.anim()->zoomTimeLine();
    EXPECT_EQ(line->duration(), 750);
    EXPECT_EQ(line->startFrame(), 0);
    EXPECT_EQ(line->endFrame(), 99);
    // The easing is computed from the linear time fraction by zoomEase and flightEase. A curve on
    // the time line as well would ease the motion twice.
    EXPECT_EQ(line->easingCurve().type(), QEasingCurve::Linear);
}

TEST(BoardAnimation, ZoomEasesQuarticallyAndArrivesAtSixtyFivePercent)
{
    NavTestView v;
    v.setViewScale(1.0, QPointF(2000, 1000));
    // smoothZoom takes its anchor from the cursor, given here in global coordinates, so it must be
    // placed before the zoom starts.
    v.cursor = v.globalOf(QPoint(300, 200));
    const QPointF anchorScene = v.mapToScene(QPoint(300, 200));
    v.anim()->smoothZoom(3.0);
    EXPECT_EQ(v.anim()->zoomAnchor(), QPoint(300, 200)) << "anchored at the cursor";
    QTimeLine* line = v.anim()->zoomTimeLine();
    // 480 ms is a fraction of 0.64, just short of the 0.65 where the ease arrives, so the scale is
    // still a hair below 3.
    for (const int ms : {75, 150, 300, 450, 480}) {
        line->setCurrentTime(ms);
        EXPECT_NEAR(v.currentScale, 1.0 + 2.0 * zoomEase(ms / 750.0), 1e-9) << ms << " ms";
        EXPECT_LT(v.currentScale, 3.0);
    }
    // 495 ms is a fraction of 0.66: the scale has reached its target, but the time line keeps
    // running until 750 ms and the view still counts as animating.
    for (const int ms : {495, 600, 740}) {
        line->setCurrentTime(ms);
        EXPECT_DOUBLE_EQ(v.currentScale, 3.0) << "settled at " << ms << " ms";
        EXPECT_TRUE(v.anim()->isAnimating());
    }
    QSignalSpy updates(v.anim(), &ZBoardAnimation::lodUpdateRequested);
    line->setCurrentTime(750);
    EXPECT_FALSE(v.anim()->isAnimating());
    EXPECT_DOUBLE_EQ(v.currentScale, 3.0);
    EXPECT_GE(updates.count(), 1) << "the end of an animation refreshes the detail";
    const QPointF anchorAfter = v.mapToScene(QPoint(300, 200));
    EXPECT_NEAR(anchorAfter.x(), anchorScene.x(), pixelInScene(v));
    EXPECT_NEAR(anchorAfter.y(), anchorScene.y(), pixelInScene(v));
}

TEST(BoardAnimation, FlightTakesSevenHundredFiftyMillisecondsAndTheScaleSettlesFirst)
{
    NavTestView v;
    v.setViewScale(1.0, QPointF(1500, 800));
    // The fractional coordinates make the rounding visible: 2500.4 goes down to 2500 and 1199.6 up
    // to 1200.
    v.anim()->smoothWaypoint(QPointF(2500.4, 1199.6), 50);
    EXPECT_TRUE(v.anim()->flying());
    const double target = v.scaleForPercent(50);
    EXPECT_DOUBLE_EQ(v.anim()->targetScale(), target);
    EXPECT_EQ(v.anim()->flightTarget(), QPointF(2500, 1200)) << "the centre is rounded to whole scene units";
    // The recorded start is used for the expected path below, so the small error from placing the
    // view at (1500, 800) does not add to the tolerance.
    const QPointF from = v.anim()->flightStart();
    EXPECT_NEAR(from.x(), 1500, 10);
    EXPECT_NEAR(from.y(), 800, 10);

    QTimeLine* line = v.anim()->zoomTimeLine();
    for (const int ms : {75, 150, 300, 480, 495, 600, 740}) {
        line->setCurrentTime(ms);
        const double t = ms / 750.0;
        EXPECT_NEAR(v.currentScale, 1.0 + (target - 1.0) * zoomEase(t), 1e-9) << ms << " ms";
        // Scale and centre follow different curves. At 150 ms the scale has covered about 77 % of
        // its way and the centre 48.8 %, which puts x near 1988.
        const QPointF centre = from + (QPointF(2500, 1200) - from) * flightEase(t);
        EXPECT_NEAR(v.sceneCentre().x(), centre.x(), centreTolerance(v)) << ms << " ms";
        EXPECT_NEAR(v.sceneCentre().y(), centre.y(), centreTolerance(v)) << ms << " ms";
        EXPECT_TRUE(v.anim()->flying());
    }
    line->setCurrentTime(750);
    EXPECT_FALSE(v.anim()->isAnimating());
    EXPECT_FALSE(v.anim()->flying());
    EXPECT_DOUBLE_EQ(v.currentScale, target);
    EXPECT_DOUBLE_EQ(v.transformScale(), target);
    EXPECT_NEAR(v.sceneCentre().x(), 2500, centreTolerance(v));
    EXPECT_NEAR(v.sceneCentre().y(), 1200, centreTolerance(v));
}

TEST(BoardAnimation, FlightWithZeroPercentKeepsTheScaleAndOnlyGlides)
{
    NavTestView v;
    // A start scale other than 1 would reveal a flight that resets the scale instead of keeping
    // it.
    v.setViewScale(1.3, QPointF(1500, 800));
    v.anim()->smoothWaypoint(QPointF(2600, 1300), 0);
    QTimeLine* line = v.anim()->zoomTimeLine();
    double lastX = v.sceneCentre().x();
    for (const int ms : {100, 300, 500, 700}) {
        line->setCurrentTime(ms);
        EXPECT_DOUBLE_EQ(v.currentScale, 1.3);
        // Even late in the flight the motion spans whole pixels: between 500 and 700 ms the centre
        // still travels about 40 scene units, so a strict comparison holds.
        EXPECT_GT(v.sceneCentre().x(), lastX) << "the centre keeps gliding at " << ms << " ms";
        lastX = v.sceneCentre().x();
    }
    line->setCurrentTime(750);
    EXPECT_NEAR(v.sceneCentre().x(), 2600, centreTolerance(v));
    EXPECT_NEAR(v.sceneCentre().y(), 1300, centreTolerance(v));
}

TEST(BoardAnimation, FlightLogsItsTargetScale)
{
    NavTestView v;
    // The optional lets the capture end before the checks run. The entries must be copied first,
    // because reset destroys the capture.
    std::optional<ZTest::LogCapture> log(std::in_place);
    v.anim()->smoothWaypoint(QPointF(2000, 1000), 0);
    const QList<ZTest::LogCapture::Entry> logged = log->entries();
    log.reset();
    ASSERT_EQ(logged.size(), 1);
    EXPECT_EQ(logged.at(0).category, "zm.env");
    // Zero percent keeps the current scale, so the logged target is the view's starting scale of
    // 1. The text after it is left open.
    EXPECT_TRUE(logged.at(0).text.startsWith(QStringLiteral("smoothWaypoint: pct= 0 -> scale= 1")))
        << logged.at(0).text.toStdString();
}

TEST(BoardAnimation, FlightEndedEarlyStillEndsOnTheWaypoint)
{
    NavTestView v;
    v.setViewScale(1.0, QPointF(1500, 800));
    v.anim()->smoothWaypoint(QPointF(2400, 1100), 50);
    // At a fraction of 0.8 the scale has settled, but the centre has covered only 99.2 % of its
    // way, about 7 units short in x. Ending early must close that gap too.
    v.anim()->zoomTimeLine()->setCurrentTime(600);
    v.anim()->endAnimationAtTarget();
    EXPECT_FALSE(v.anim()->flying());
    EXPECT_DOUBLE_EQ(v.currentScale, v.scaleForPercent(50));
    EXPECT_NEAR(v.sceneCentre().x(), 2400, centreTolerance(v));
    EXPECT_NEAR(v.sceneCentre().y(), 1100, centreTolerance(v));
}

TEST(BoardAnimation, JumpToWaypointAppliesScaleAndCentreAtOnce)
{
    NavTestView v;
    // Applies the same kind of target as a flight, but without starting the time line.
    v.anim()->jumpToWaypoint(QPointF(2200, 900), 25);
    EXPECT_DOUBLE_EQ(v.currentScale, v.scaleForPercent(25));
    EXPECT_DOUBLE_EQ(v.transformScale(), v.currentScale);
    EXPECT_NEAR(v.sceneCentre().x(), 2200, centreTolerance(v));
    EXPECT_NEAR(v.sceneCentre().y(), 900, centreTolerance(v));
    EXPECT_FALSE(v.anim()->isAnimating());
}

TEST(BoardAnimation, NavigationStopDuringAFlightLeavesNoGlideForTheNextZoom)
{
    // A flight cut short by the navigation manager must not turn the next
    // wheel step into a glide back to the old waypoint.
    NavTestView v;
    v.setViewScale(1.0, QPointF(1500, 800));
    v.anim()->smoothWaypoint(QPointF(2600, 1300), 0);
    v.anim()->zoomTimeLine()->setCurrentTime(100);
    v.nav->stopWithAnimation();
    EXPECT_FALSE(v.anim()->isAnimating());
    EXPECT_FALSE(v.anim()->flying());

    // Read after the stop, since the centre lies somewhere along the unfinished flight. The wheel
    // step is anchored at the viewport centre and so must leave this point in place.
    const QPointF centre = v.sceneCentre();
    NavDriver d(&v);
    d.wheel(120, v.viewportCentre(), Qt::ControlModifier);
    // Stepping through the middle of the zoom gives a leftover flight the chance to move the
    // centre before the end is checked.
    v.anim()->zoomTimeLine()->setCurrentTime(400);
    v.finishAnimation();
    EXPECT_DOUBLE_EQ(v.currentScale, 5.0 / 3.0);
    EXPECT_NEAR(v.sceneCentre().x(), centre.x(), centreTolerance(v));
    EXPECT_NEAR(v.sceneCentre().y(), centre.y(), centreTolerance(v));
}

TEST(BoardAnimation, FocusItemIsHeldStillDuringItsZoomInEditModeOnly)
{
    NavTestView v;
    v.editMode = true;
    auto* item = v.scene()->addRect(QRectF(1900, 950, 200, 100));
    item->setFlag(QGraphicsItem::ItemIsMovable);
    v.anim()->setFocusItem(item);
    v.anim()->setZoomCentre(QPointF(2000, 1000));
    v.anim()->smoothZoom(2.0);
    // The item loses its movable flag while the zoom runs, so a drag cannot shift it under the
    // moving view.
    EXPECT_FALSE(item->flags() & QGraphicsItem::ItemIsMovable);
    v.finishAnimation();
    // The end of the zoom returns the flag and clears the focus item and zoom centre; otherwise
    // the next zoom would still aim at this item.
    EXPECT_TRUE(item->flags() & QGraphicsItem::ItemIsMovable);
    EXPECT_EQ(v.anim()->focusItem(), nullptr);
    EXPECT_TRUE(v.anim()->zoomCentre().isNull());
    EXPECT_NEAR(v.sceneCentre().x(), 2000, centreTolerance(v)) << "the item ends at the view centre";

    v.editMode = false;
    // Starting without the flag shows that the end of a zoom does not simply set it, whatever the
    // item had before.
    item->setFlag(QGraphicsItem::ItemIsMovable, false);
    v.anim()->setFocusItem(item);
    v.anim()->smoothZoom(1.0);
    v.finishAnimation();
    EXPECT_FALSE(item->flags() & QGraphicsItem::ItemIsMovable) << "view mode leaves the flags alone";
}

TEST(BoardAnimation, ShiftPressDuringAnItemZoomGivesTheItemItsMovableFlagBack)
{
    NavTestView v;
    v.editMode = true;
    auto* item = v.scene()->addRect(QRectF(1900, 950, 200, 100));
    item->setFlag(QGraphicsItem::ItemIsMovable);
    v.anim()->setFocusItem(item);
    v.anim()->smoothZoom(2.0);
    v.anim()->zoomTimeLine()->setCurrentTime(100);
    // Confirms the precondition: the flag must be gone now, or finding it set after the key press
    // would prove nothing.
    ASSERT_FALSE(item->flags() & QGraphicsItem::ItemIsMovable);
    NavDriver d(&v);
    d.move(v.viewportCentre());
    // Shift begins a continuous zoom, which cuts the animation short. That path never reaches the
    // normal end, so it has to restore the flag and drop the item as well.
    d.keyPress(Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_FALSE(v.anim()->isAnimating());
    EXPECT_EQ(v.anim()->focusItem(), nullptr);
    EXPECT_TRUE(item->flags() & QGraphicsItem::ItemIsMovable);
    d.keyRelease(Qt::Key_Shift);
}

TEST(BoardAnimation, FocusItemDeletedDuringItsZoomIsNotTouched)
{
    NavTestView v;
    v.editMode = true;
    auto* item = v.scene()->addRect(QRectF(1900, 950, 200, 100));
    item->setFlag(QGraphicsItem::ItemIsMovable);
    v.anim()->setFocusItem(item);
    v.anim()->smoothZoom(2.0);
    // A QGraphicsItem from addRect is no QObject and sends no destroyed signal, so the animation
    // needs another way to notice. The zoom itself must carry on to its target.
    delete item;
    v.finishAnimation();
    EXPECT_EQ(v.anim()->focusItem(), nullptr);
    EXPECT_DOUBLE_EQ(v.currentScale, 2.0);
}

// ---------------------------------------------------------------- limits on resize

TEST(BoardZoomLimits, GrowingTheViewPastTheTakeOffShareResetsToTakeOffCentred)
{
    NavTestView v;
    // The take-off share caps how much of the background may be visible. The view starts exactly
    // at the cap, so a larger viewport at the same scale would show too much.
    v.takeOffPct = 50;
    v.setViewScale(v.scaleForPercent(50), QPointF(1200, 700));
    v.resize(1600, 800);
    EXPECT_DOUBLE_EQ(v.currentScale, v.scaleForPercent(50));
    EXPECT_NEAR(v.anim()->visiblePercent(), 50, 1e-9);
    EXPECT_NEAR(v.sceneCentre().x(), 2000, centreTolerance(v)) << "centred on the background";
    EXPECT_NEAR(v.sceneCentre().y(), 1000, centreTolerance(v));
}

TEST(BoardZoomLimits, ATooDeepZoomComesBackToTheSmallestShareAroundTheSameCentre)
{
    NavTestView v;
    // setViewScale does not apply the limits, which lets the test start at twice the permitted
    // scale.
    const double tooDeep = 2 * *upperZoomLimit(v.viewport()->size(), v.background->boundingRect());
    v.setViewScale(tooDeep, QPointF(2100, 1100));
    // Read back from the view, because whole-pixel scrolling may not land exactly on (2100, 1100).
    const QPointF centre = v.sceneCentre();
    v.anim()->clampZoomToLimits();
    EXPECT_DOUBLE_EQ(v.currentScale, *upperZoomLimit(v.viewport()->size(), v.background->boundingRect()));
    EXPECT_NEAR(v.sceneCentre().x(), centre.x(), centreTolerance(v));
    EXPECT_NEAR(v.sceneCentre().y(), centre.y(), centreTolerance(v));
}

TEST(BoardZoomLimits, ClampDoesNothingWithoutAPictureOrAViewportArea)
{
    NavTestView v;
    v.takeOffPct = 10;
    v.setViewScale(0.3, QPointF(2000, 1000));
    // An empty pixmap leaves the item in place but with no area, so no visible share can be
    // computed from it.
    v.background->setPixmap(QPixmap());
    v.anim()->clampZoomToLimits();
    EXPECT_DOUBLE_EQ(v.currentScale, 0.3);

    NavTestView w;
    w.takeOffPct = 10;
    w.setViewScale(0.3, QPointF(2000, 1000));
    // The other side of the same division: the background is intact, but the viewport has no area.
    w.resize(0, 0);
    w.anim()->clampZoomToLimits();
    EXPECT_DOUBLE_EQ(w.currentScale, 0.3);
}

// ---------------------------------------------------------------- continuous pan

TEST(BoardContinuousPan, VelocityFollowsTheCurveInSceneUnits)
{
    NavTestView v;
    v.setViewScale(2.0, QPointF(2000, 1000));
    NavDriver d(&v);
    const QPoint c = v.viewportCentre();
    // The pointer position at the moment Control is pressed becomes the reference point, so the
    // move has to come first.
    d.move(c);
    d.keyPress(Qt::Key_Control, Qt::ControlModifier);
    EXPECT_TRUE(v.control->isVisible());
    EXPECT_EQ(v.control->pos(), c - QPoint(8, 8));
    d.move(c + QPoint(100, -40), Qt::ControlModifier);
    // The curve gives pixels, and dividing by the scale turns them into scene units: -33.6 / 2 is
    // about -16.8 per tick.
    EXPECT_NEAR(v.nav->panVelocity().x(), panSpeed(100) / 2.0, 1e-9);
    EXPECT_NEAR(v.nav->panVelocity().y(), panSpeed(-40) / 2.0, 1e-9);
    EXPECT_EQ(v.nav->panTimer()->interval(), TickMs);

    const QPointF before = v.sceneCentre();
    tick(v.nav->panTimer());
    const QPointF moved = v.sceneCentre() - before;
    // The centre moves against the sign of the velocity, so a velocity of -16.8 shifts it by +16.8
    // in x.
    EXPECT_NEAR(moved.x(), -panSpeed(100) / 2.0, centreTolerance(v)) << "right of the reference point pans right";
    EXPECT_NEAR(moved.y(), -panSpeed(-40) / 2.0, centreTolerance(v)) << "above it pans up";
    d.keyRelease(Qt::Key_Control);
    EXPECT_FALSE(v.control->isVisible());
}

TEST(BoardContinuousPan, TheReferencePointStopsTheTimerAndTheNextMoveRestartsIt)
{
    NavTestView v;
    v.setViewScale(1.0, QPointF(2000, 1000));
    NavDriver d(&v);
    const QPoint c = v.viewportCentre();
    d.move(c);
    d.keyPress(Qt::Key_Control, Qt::ControlModifier);
    d.move(c + QPoint(50, 0), Qt::ControlModifier);
    tick(v.nav->panTimer());
    d.move(c, Qt::ControlModifier);
    // Returning to the reference point only zeroes the velocity. The timer stops on the next tick,
    // which finds nothing to move.
    EXPECT_EQ(v.nav->panVelocity(), QPointF(0, 0));
    QSignalSpy flushes(v.anim(), &ZBoardAnimation::lodFlushRequested);
    const QPointF still = v.sceneCentre();
    tick(v.nav->panTimer());
    EXPECT_FALSE(v.nav->panTimer()->isActive());
    EXPECT_EQ(flushes.count(), 1) << "the end of a pan loads the detail at once";
    EXPECT_EQ(v.sceneCentre(), still);
    // Control is still held, so a new offset resumes the pan without another key press.
    d.move(c + QPoint(0, 30), Qt::ControlModifier);
    EXPECT_TRUE(v.nav->panTimer()->isActive());
    d.keyRelease(Qt::Key_Control);
}

TEST(BoardContinuousPan, ASceneLargerThanTheViewKeepsTheCentreHalfAViewFromItsEdge)
{
    NavTestView v;
    v.setViewScale(1.0, QPointF(3300, 1000));
    NavDriver d(&v);
    const QPoint c = v.viewportCentre();
    d.move(c);
    d.keyPress(Qt::Key_Control, Qt::ControlModifier);
    d.move(c + QPoint(400, 0), Qt::ControlModifier);
    // The centre starts 700 units from the right edge. Even the 33.6 units per tick of a 100 pixel
    // offset would carry it over 1300 units in 40 ticks, so the pan must run into the edge.
    for (int i = 0; i < 40; ++i)
        tick(v.nav->panTimer());
    const QRectF visible = v.mapToScene(v.viewport()->rect()).boundingRect();
    // The centre stops half a visible width before the edge, so the view shows nothing beyond the
    // scene.
    EXPECT_NEAR(v.sceneCentre().x(), 4000 - visible.width() / 2, 1.0);
    EXPECT_LE(visible.right(), 4000.5);
    d.keyRelease(Qt::Key_Control);
}

// ---------------------------------------------------------------- continuous zoom

TEST(BoardContinuousZoom, RateFollowsTheCurveAndZoomsAboutTheReferencePoint)
{
    NavTestView v;
    v.setViewScale(1.0, QPointF(2000, 1000));
    NavDriver d(&v);
    // Kept away from the view centre, so that zooming about the wrong point would shift the scene
    // under this pixel.
    const QPoint ref(300, 150);
    d.move(ref);
    const QPointF refScene = v.mapToScene(ref);
    d.keyPress(Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(v.nav->zoomRate(), 1.0);
    d.move(ref + QPoint(0, -100), Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(v.nav->zoomRate(), zoomRate(-100));
    tick(v.nav->panTimer());
    tick(v.nav->panTimer());
    // The rate applies once per tick and compounds: about 1.034 squared is 1.068.
    EXPECT_NEAR(v.currentScale, zoomRate(-100) * zoomRate(-100), 1e-12);
    const QPointF refAfter = v.mapToScene(ref);
    // Each tick may be off by one pixel of scrolling, hence twice the tolerance for two ticks.
    EXPECT_NEAR(refAfter.x(), refScene.x(), 2 * pixelInScene(v));
    EXPECT_NEAR(refAfter.y(), refScene.y(), 2 * pixelInScene(v));

    d.move(ref + QPoint(25, 0), Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(v.nav->zoomRate(), 1.0) << "only the vertical offset counts";
    QSignalSpy flushes(v.anim(), &ZBoardAnimation::lodFlushRequested);
    const double scale = v.currentScale;
    // A rate of 1 ends the continuous zoom as zero velocity ends a pan: the tick stops the timer,
    // requests the detail and leaves the scale alone.
    tick(v.nav->panTimer());
    EXPECT_FALSE(v.nav->panTimer()->isActive());
    EXPECT_EQ(flushes.count(), 1);
    EXPECT_DOUBLE_EQ(v.currentScale, scale);
    d.keyRelease(Qt::Key_Shift);
}

TEST(BoardContinuousZoom, ShiftPressStopsARunningAnimationWhereItIs)
{
    NavTestView v;
    v.setViewScale(1.0, QPointF(2000, 1000));
    v.anim()->smoothZoom(3.0);
    v.anim()->zoomTimeLine()->setCurrentTime(100);
    // At 100 ms the scale is about 2.2 on its way to 3.
    const double midway = v.currentScale;
    NavDriver d(&v);
    d.move(v.viewportCentre());
    d.keyPress(Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_FALSE(v.anim()->isAnimating());
    // Unlike a second wheel notch, which jumps to the end of the running step, Shift freezes the
    // scale where it is, so the continuous zoom starts from what is on screen.
    EXPECT_DOUBLE_EQ(v.currentScale, midway);
    d.keyRelease(Qt::Key_Shift);
    // Releasing the key must not resume the interrupted zoom towards 3.
    EXPECT_DOUBLE_EQ(v.currentScale, midway);
}

} // namespace
