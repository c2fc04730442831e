// The board view's own navigation: wheel zoom steps and their limits,
// flights and jumps to waypoints of its routes, revealing an item, the
// navigation mode, label caches during zooms, scrolls and resizes. On the
// window's board with a 4000 x 2000 background in a 1000 x 500 viewport;
// animations are stepped through their time line, never waited for.
#include "tst_board_window.h"

#include "ZBackgroundItem.h"
#include "ZBoardAnimation.h"
#include "ZBoardNavInput.h"
#include "ZBoardNavigation.h"
#include "ZGraphicsItem.h"

#include <QBuffer>
#include <QCursor>
#include <QGraphicsScene>
#include <QSettings>
#include <QSignalSpy>
#include <QTimeLine>
#include <QWheelEvent>

#include <cmath>

using namespace BoardFixture;

namespace {

// Every zoom in these tests goes through two helpers: wheel() sends the event and
// finishAnimation() takes the time line to its end. SetUp() puts the background picture on disk
// first, so each test calls makeBoard() itself, after any items or environment it needs are
// written.
class BoardViewNavigation : public BoardWindowTest
{
protected:
    void SetUp() override
    {
        BoardWindowTest::SetUp();
        // The navigation mode test leaves the value 2 under "navigationMode" in this store. Tests
        // that count on the default mode, such as the plain wheel one, need it emptied first.
        QSettings(QStringLiteral("Zelmor Software"), QStringLiteral("Zelmor")).clear();
        // Encoded once: a picture this size takes a while to compress.
        static const QByteArray background = [] {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            solidImage(QSize(4000, 2000), Qt::darkGreen).save(&buffer, "PNG");
            return bytes;
        }();
        // The bytes are shared by all tests but the file is written anew for each. A fatal failure
        // here keeps the test body from running without its background.
        ASSERT_TRUE(ZTest::writeAll(envPath(QStringLiteral("bgnd.png")), background));
    }

    // Dereferences navAnimation(), so it is only usable on the window's board; the off-screen
    // board returns null there.
    QTimeLine* timeLine() const { return board->navAnimation()->zoomTimeLine(); }

    // One wheel notch (or its opposite) at the viewport centre, as the window system delivers it.
    void wheel(int angle, Qt::KeyboardModifiers mods = Qt::ControlModifier)
    {
        const QPoint at(ViewportWidth / 2, ViewportHeight / 2);
        const QPoint global = board->viewport()->mapToGlobal(at);
        // The real cursor goes to the same point as the event, so code that asks QCursor::pos()
        // and code that reads the event position agree on the zoom centre.
        QCursor::setPos(global);
        QWheelEvent event(
            QPointF(at), QPointF(global), QPoint(), QPoint(0, angle), Qt::NoButton, mods, Qt::NoScrollPhase, false);
        // sendEvent() delivers synchronously: the handler has run when this returns, and a test
        // can look at the time line straight away.
        QCoreApplication::sendEvent(board->viewport(), &event);
    }
    void finishAnimation()
    {
        // Does nothing when no animation runs, so loops may keep sending notches at a zoom limit.
        // Setting the time to the full duration delivers the last value and also ends the time
        // line, with its signals handled before the call returns.
        if (timeLine()->state() == QTimeLine::Running)
            timeLine()->setCurrentTime(timeLine()->duration());
    }
    QPointF viewCentre() const
    {
        const QWidget* vp = board->viewport();
        // Integer division gives pixel (499, 249) for a 1000 x 500 viewport. Whole pixels and
        // whole scroll bar steps cannot hit a scene point exactly, which is why the tests accept a
        // distance of up to 1 scene unit.
        return board->mapToScene(QPoint((vp->width() - 1) / 2, (vp->height() - 1) / 2));
    }
    // A route "r1" with waypoint "w1" showing `percent` of the background around `centre`.
    QHash<QString, QVariant> addWaypoint(double percent, QPointF centre)
    {
        ZWaypointStruct route;
        route.routeName = QStringLiteral("Tour");
        route.waypointOrder = {QStringLiteral("w1")};
        route.waypointNames.insert(QStringLiteral("w1"), QStringLiteral("Harbour"));
        route.waypointViews.insert(QStringLiteral("w1"), {percent, centre});
        board->navigationManager()->setWaypoints({{QStringLiteral("r1"), route}});
        // gotoWaypoint() is given the ids "r1" and "w1", not the display names "Tour" and
        // "Harbour".
        return {{QStringLiteral("route"), QStringLiteral("r1")}, {QStringLiteral("waypoint"), QStringLiteral("w1")}};
    }
};

} // namespace

TEST_F(BoardViewNavigation, ControlWheelNotchZoomsByFiveThirdsAndTheOppositeNotchBack)
{
    makeBoard();
    ASSERT_DOUBLE_EQ(board->currentScale(), 1.0);
    wheel(120);
    EXPECT_EQ(timeLine()->state(), QTimeLine::Running);
    finishAnimation();
    EXPECT_NEAR(board->currentScale(), 5.0 / 3.0, 1e-9);
    // currentScale() is the board's own figure and m11() the horizontal scale really applied to
    // the view; the two must not drift apart.
    EXPECT_NEAR(board->transform().m11(), board->currentScale(), 1e-9);

    wheel(-120);
    finishAnimation();
    EXPECT_NEAR(board->currentScale(), 1.0, 1e-9);
    wheel(-120);
    finishAnimation();
    EXPECT_NEAR(board->currentScale(), 0.6, 1e-9);
    EXPECT_NEAR(board->transform().m11(), 0.6, 1e-9);
}

TEST_F(BoardViewNavigation, ASecondNotchDuringTheAnimationStartsFromTheEndOfTheFirst)
{
    makeBoard();
    wheel(120);
    // Stops partway, with the scale between 1 and 5/3. The second notch must multiply the pending
    // target, 5/3 * 5/3 = 25/9, not the scale reached so far, or fast wheel turns would lose part
    // of each step.
    timeLine()->setCurrentTime(100);
    wheel(120);
    finishAnimation();
    EXPECT_NEAR(board->currentScale(), 25.0 / 9.0, 1e-9);
}

TEST_F(BoardViewNavigation, PlainWheelScrollsInsteadOfZoomingOutsideMouseOnlyMode)
{
    makeBoard();
    wheel(-120, Qt::NoModifier);
    EXPECT_NE(timeLine()->state(), QTimeLine::Running);
    EXPECT_DOUBLE_EQ(board->currentScale(), 1.0);
}

TEST_F(BoardViewNavigation, ZoomStopsWhereTheSceneFitsAndWhereATwoThousandthOfTheBackgroundFills)
{
    makeBoard();
    // Without a limit the third notch would already give 0.6 * 0.6 * 0.6 = 0.216, below 0.25. The
    // remaining notches show that the scale stays put at the limit.
    for (int i = 0; i < 8; ++i) {
        wheel(-120);
        finishAnimation();
    }
    // 1000 / 4000 and 500 / 2000: the whole scene fits.
    EXPECT_NEAR(board->currentScale(), 0.25, 1e-9);
    EXPECT_NEAR(board->transform().m11(), 0.25, 1e-9);

    // From 0.25, fourteen notches reach about 319 and a fifteenth would pass 500, so twenty are
    // enough to run into the upper limit.
    for (int i = 0; i < 20; ++i) {
        wheel(120);
        finishAnimation();
    }
    // 0.05 % of 4000 is 2 scene units across 1000 pixels.
    EXPECT_NEAR(board->currentScale(), 500.0, 1e-6);
}

TEST_F(BoardViewNavigation, FlightToAWaypointGlidesForSevenHundredFiftyMilliseconds)
{
    makeBoard();
    board->centerOn(QPointF(2000, 1000));
    const QPointF start = viewCentre();
    // The fractional centre is deliberate: the flight target checked below is rounded to whole
    // scene units, (3000, 1500).
    const QHash<QString, QVariant> waypoint = addWaypoint(10, QPointF(3000.4, 1499.6));
    QSignalSpy current(board->navigationManager(), &ZBoardNavigation::currentWaypointChanged);

    ASSERT_TRUE(board->navigationManager()->gotoWaypoint(waypoint, true));
    // The new waypoint is announced when the flight starts, before the time line has moved.
    EXPECT_EQ(current.count(), 1);
    ZBoardAnimation* animation = board->navAnimation();
    EXPECT_TRUE(animation->flying());
    EXPECT_EQ(timeLine()->duration(), 750);
    // 10 % of the background: 400 x 200 scene units in 1000 x 500 pixels.
    EXPECT_DOUBLE_EQ(animation->targetScale(), 2.5);
    EXPECT_EQ(animation->flightTarget(), QPointF(3000, 1500));

    // About 65 % of the way through, the scale has already arrived while the centre is still
    // travelling, more than 1 unit from both ends. The zoom part of a flight is therefore shorter
    // than its glide.
    timeLine()->setCurrentTime(488);
    EXPECT_NEAR(board->currentScale(), 2.5, 1e-3);
    const QPointF midway = viewCentre();
    EXPECT_GT(QLineF(midway, QPointF(3000, 1500)).length(), 1.0);
    EXPECT_GT(QLineF(midway, start).length(), 1.0);

    // One millisecond before the end the flight must still count as running; the next step ends
    // it.
    timeLine()->setCurrentTime(749);
    EXPECT_EQ(timeLine()->state(), QTimeLine::Running);
    EXPECT_TRUE(animation->flying());

    timeLine()->setCurrentTime(750);
    EXPECT_NE(timeLine()->state(), QTimeLine::Running);
    EXPECT_FALSE(animation->flying());
    EXPECT_DOUBLE_EQ(board->currentScale(), 2.5);
    EXPECT_LE(QLineF(viewCentre(), QPointF(3000, 1500)).length(), 1.0);
}

TEST_F(BoardViewNavigation, JumpToAWaypointAppliesItsViewAtOnceAndUnknownNamesChangeNothing)
{
    makeBoard();
    const QHash<QString, QVariant> waypoint = addWaypoint(10, QPointF(1000, 600));
    ASSERT_TRUE(board->navigationManager()->gotoWaypoint(waypoint, false));
    EXPECT_NE(timeLine()->state(), QTimeLine::Running);
    EXPECT_DOUBLE_EQ(board->currentScale(), 2.5);
    EXPECT_NEAR(board->transform().m11(), 2.5, 1e-12);
    EXPECT_LE(QLineF(viewCentre(), QPointF(1000, 600)).length(), 1.0);

    QHash<QString, QVariant> unknown = waypoint;
    // insert() replaces the value in the copy, so the route stays valid and only the waypoint is
    // unknown.
    unknown.insert(QStringLiteral("waypoint"), QStringLiteral("nowhere"));
    EXPECT_FALSE(board->navigationManager()->gotoWaypoint(unknown, false));
    EXPECT_DOUBLE_EQ(board->currentScale(), 2.5);
}

TEST_F(BoardViewNavigation, RevealingAnItemFliesToItsNaturalSizeCentredAndSelectsIt)
{
    ItemSpec spec;
    spec.image = solidImage(QSize(400, 300), Qt::red);
    writeItem(QStringLiteral("boat"), spec);
    ZItemPlacement placement;
    placement.filename = QStringLiteral("boat");
    // At half size in the scene, the picture shows its own pixels one to one at a board scale of 1
    // / 0.5 = 2.0, the value expected after the flight.
    placement.scale = 0.5;
    placement.pos = QPointF(2600, 1200);
    const QString path = writeEnv(QStringLiteral("Sea.env"), ZEnvironmentData(), {placement});
    makeBoard();
    ASSERT_TRUE(board->open(path));
    pump();

    EXPECT_FALSE(board->revealItem(QStringLiteral("nothing")));
    ASSERT_TRUE(board->revealItem(QStringLiteral("boat")));
    ZGraphicsItem* graphic = board->findSceneItem(QStringLiteral("boat"));
    ASSERT_NE(graphic, nullptr);
    // Checked before the animation is finished: selection happens at once, not on arrival.
    EXPECT_TRUE(graphic->isSelected());
    finishAnimation();
    EXPECT_NEAR(board->currentScale(), 2.0, 1e-9);
    EXPECT_LE(QLineF(viewCentre(), graphic->sceneBoundingRect().center()).length(), 1.0);
    EXPECT_TRUE(board->navAnimation()->zoomCentre().isNull());
}

TEST_F(BoardViewNavigation, NavigationModeChangesAreStoredAnnouncedAndDriveTheInput)
{
    makeBoard();
    QSignalSpy changed(board, &ZEnvironmentView::navigationModeChanged);
    // This mode is already in force after the settings were cleared, so setting it again must not
    // emit.
    board->setNavigationMode(ZEnvironmentView::ZelmorNavigation);
    EXPECT_EQ(changed.count(), 0);

    board->setNavigationMode(ZEnvironmentView::ZelmorMouseOnly);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<ZEnvironmentView::NavigationMode>(), ZEnvironmentView::ZelmorMouseOnly);
    EXPECT_EQ(board->navigationMode(), 2);
    EXPECT_EQ(QSettings(QStringLiteral("Zelmor Software"), QStringLiteral("Zelmor"))
                  .value(QStringLiteral("navigationMode"))
                  .toInt(),
        2);

    // Mouse-only navigation zooms on the plain wheel.
    wheel(120, Qt::NoModifier);
    finishAnimation();
    EXPECT_NEAR(board->currentScale(), 5.0 / 3.0, 1e-9);
}

TEST_F(BoardViewNavigation, SmoothTextZoomDrawsVisibleLabelsFromTheirCacheUntilTheZoomEnds)
{
    ItemSpec spec;
    spec.image = solidImage(QSize(400, 300), Qt::blue);
    spec.label = QStringLiteral("Lighthouse");
    writeItem(QStringLiteral("light"), spec);
    ZItemPlacement placement;
    placement.filename = QStringLiteral("light");
    placement.pos = QPointF(1800, 900);
    const QString path = writeEnv(QStringLiteral("Coast.env"), ZEnvironmentData(), {placement});
    makeBoard();
    ASSERT_TRUE(board->open(path));
    pump();
    ZGraphicsItem* graphic = board->findSceneItem(QStringLiteral("light"));
    ASSERT_NE(graphic, nullptr);
    // The cache is expected for visible labels, so an item outside the view would make the checks
    // below meaningless.
    ASSERT_TRUE(board->visibleItemGraphics().contains(graphic));

    board->setSmoothTextZoom(true);
    EXPECT_TRUE(board->smoothTextZoom());
    wheel(120);
    // The cache is only active while the zoom runs, so it has to be checked at a point inside the
    // animation.
    timeLine()->setCurrentTime(200);
    EXPECT_TRUE(board->navAnimation()->labelMotion());
    EXPECT_TRUE(graphic->labelCache().active);
    finishAnimation();
    EXPECT_FALSE(board->navAnimation()->labelMotion());
    EXPECT_FALSE(graphic->labelCache().active);

    // The same zoom at the same moment, now with the option off, must leave the cache inactive.
    board->setSmoothTextZoom(false);
    EXPECT_FALSE(board->smoothTextZoom());
    wheel(120);
    timeLine()->setCurrentTime(200);
    EXPECT_FALSE(graphic->labelCache().active);
}

TEST_F(BoardViewNavigation, ScrollingAnnouncesTheNewViewTransform)
{
    makeBoard();
    QSignalSpy changed(board, &ZEnvironmentView::viewTransformChanged);
    board->centerOn(QPointF(3000, 1500));
    // A diagonal move changes both scroll bars and may be announced more than once, hence a lower
    // bound and not an exact count.
    EXPECT_GE(changed.count(), 1);
}

TEST_F(BoardViewNavigation, GrowingTheViewBeyondTheTakeOffShareResetsToTheTakeOffScale)
{
    makeBoard();
    board->setTakeOffPercent(50);
    for (int i = 0; i < 8; ++i) {
        wheel(-120);
        finishAnimation();
    }
    ASSERT_NEAR(board->currentScale(), 0.25, 1e-9);
    // 1200 x 600 pixels over 4000 x 2000 at 0.25 would show 120 %.
    board->resize(1200, 600);
    // The take-off view shows 50 % of the background, 2000 x 1000 scene units, and 1200 / 2000 =
    // 600 / 1000 = 0.6. The new scale follows from the new viewport size, not from the old one,
    // which would give 0.5.
    EXPECT_NEAR(board->currentScale(), 0.6, 1e-9);
    EXPECT_NEAR(board->transform().m11(), 0.6, 1e-9);
}

TEST_F(BoardViewNavigation, TheOffScreenBoardHasNoNavigation)
{
    ZEnvironmentView offscreenBoard{QString()};
    EXPECT_EQ(offscreenBoard.navInput(), nullptr);
    EXPECT_EQ(offscreenBoard.navAnimation(), nullptr);
    // With no animation object to run the zoom, the call must return without effect and leave the
    // scale at 1.
    offscreenBoard.smoothZoom(2.0);
    EXPECT_DOUBLE_EQ(offscreenBoard.currentScale(), 1.0);
}
