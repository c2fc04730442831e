/*
 * Checks what mouse, wheel and key input does in the three navigation modes. One table of gestures
 * runs through perform, which plays each on a fresh view and reduces the outcome to a single
 * Effect; a second table sends single keys and counts the signals they raise. The separate tests
 * look at what one effect cannot show: pixel limits, which presses and releases reach the base
 * view, button chords and what a mode switch resets. Nothing waits for real time, because tick
 * fires the pan timer and animations are moved along their time line.
 */
#include "tst_board_navigation_fixture.h"

#include <QGraphicsRectItem>
#include <QSettings>
#include <QSignalSpy>

#include <ostream>

namespace {

// Fires a timer's timeout as its interval passing would.
void tick(QTimer* timer)
{
    // QTimer::timeout is a private signal and cannot be emitted from outside, but it can be
    // invoked by name. The connected slots run even if the timer is stopped, so callers check
    // isActive() first where that matters.
    QMetaObject::invokeMethod(timer, "timeout");
}

// Each value stands for one scripted gesture in perform. A new one needs a case there and in
// name() as well as rows in the bindings table.
enum class Input {
    LeftDragOnBackground,
    MiddleDrag,
    RightDrag,
    HoldControlMoveMouse,
    HoldShiftMoveMouse,
    Wheel,
    ControlWheel,
    ControlLeftClick,
    ControlRightClick,
    LeftHeldThenRightPressed,
    RightHeldThenLeftPressed,
    RightClickWithoutDrag,
};

// The outcomes perform can tell apart. OtherScale catches a scale change that matches no known
// step; no row of the table expects it, so it turns up only in a failure.
enum class Effect {
    Nothing,
    Scrolls,
    ContinuousPan,
    ContinuousZoom,
    ZoomStep,
    Land,
    TakeOff,
    MenuFromEvent,
    MenuOnRelease,
    OtherScale,
};

const char* name(Input input)
{
    switch (input) {
    case Input::LeftDragOnBackground:
        return "LeftDragOnBackground";
    case Input::MiddleDrag:
        return "MiddleDrag";
    case Input::RightDrag:
        return "RightDrag";
    case Input::HoldControlMoveMouse:
        return "HoldControlMoveMouse";
    case Input::HoldShiftMoveMouse:
        return "HoldShiftMoveMouse";
    case Input::Wheel:
        return "Wheel";
    case Input::ControlWheel:
        return "ControlWheel";
    case Input::ControlLeftClick:
        return "ControlLeftClick";
    case Input::ControlRightClick:
        return "ControlRightClick";
    case Input::LeftHeldThenRightPressed:
        return "LeftHeldThenRightPressed";
    case Input::RightHeldThenLeftPressed:
        return "RightHeldThenLeftPressed";
    case Input::RightClickWithoutDrag:
        return "RightClickWithoutDrag";
    }
    // Reached only for a value outside the enumerators, so a missing case shows up as a question
    // mark in the test output.
    return "?";
}

const char* name(Effect effect)
{
    switch (effect) {
    case Effect::Nothing:
        return "Nothing";
    case Effect::Scrolls:
        return "Scrolls";
    case Effect::ContinuousPan:
        return "ContinuousPan";
    case Effect::ContinuousZoom:
        return "ContinuousZoom";
    case Effect::ZoomStep:
        return "ZoomStep";
    case Effect::Land:
        return "Land";
    case Effect::TakeOff:
        return "TakeOff";
    case Effect::MenuFromEvent:
        return "MenuFromEvent";
    case Effect::MenuOnRelease:
        return "MenuOnRelease";
    case Effect::OtherScale:
        return "OtherScale";
    }
    return "?";
}

// One row of the table: in this mode, this input must have this effect.
struct Binding
{
    Input input;
    int mode;
    Effect effect;
};

// GoogleTest finds this operator through the type's namespace and uses it to print the row of a
// failed case in words instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Binding& b)
{
    return os << name(b.input) << " in mode " << b.mode << " -> " << name(b.effect);
}

// Performs one input of the binding table and tells what it did to the view.
Effect perform(NavTestView& v, Input input)
{
    // The caller must hand over a fresh view at scale 1.0: the counters have to start at zero, and
    // the checks at the end compare against 1.0.
    NavDriver d(&v);
    const QPoint c = v.viewportCentre();
    const QPointF centreBefore = v.sceneCentre();
    QPointF tickShift;
    // Zero means that no tick took place, since a real ratio of two scales is above zero.
    double tickScale = 0;

    // While the input is held: one timer tick of a continuous pan or zoom.
    auto tickWhileHeld = [&] {
        // Where the input starts no continuous movement the timer is idle, and both tick values
        // keep their initial state. Firing it regardless could report a pan that the user would
        // never see.
        if (!v.nav->panTimer()->isActive())
            return;
        const QPointF before = v.sceneCentre();
        const double scaleBefore = v.currentScale;
        tick(v.nav->panTimer());
        tickShift = v.sceneCentre() - before;
        // A ratio, so a pan gives 1.0 and a zoom something else, whatever the scale was before.
        tickScale = v.currentScale / scaleBefore;
    };

    switch (input) {
    case Input::LeftDragOnBackground:
    case Input::MiddleDrag: {
        const Qt::MouseButton b = input == Input::MiddleDrag ? Qt::MiddleButton : Qt::LeftButton;
        d.press(b, c);
        // The hand drag pulls the picture along, so at scale 1.0 the centre goes the other way,
        // from (2000, 1000) to about (2060, 1040). That is a shift of 100 in all, far over the
        // limit of 1 used for Scrolls.
        d.move(c + QPoint(-60, -40));
        d.release(b, c + QPoint(-60, -40));
        break;
    }
    case Input::RightDrag:
        d.press(Qt::RightButton, c);
        // In mode 2 the first move, 60 + 40 px, turns the press into a pan and sets its reference
        // point. The second ends 100 px to the right of that point, which gives the tick a speed.
        // The tick has to come before the release, which stops the timer.
        d.move(c + QPoint(-60, -40));
        d.move(c + QPoint(40, -40));
        tickWhileHeld();
        d.release(Qt::RightButton, c + QPoint(40, -40));
        break;
    case Input::HoldControlMoveMouse:
        // Places the cursor before the key goes down, because the pan measures from where the
        // cursor was at that moment. The next move is then 100 px away from it.
        d.move(c);
        d.keyPress(Qt::Key_Control, Qt::ControlModifier);
        d.move(c + QPoint(100, 0), Qt::ControlModifier);
        tickWhileHeld();
        d.keyRelease(Qt::Key_Control);
        break;
    case Input::HoldShiftMoveMouse:
        d.move(c);
        d.keyPress(Qt::Key_Shift, Qt::ShiftModifier);
        // Straight up from the reference point, so the zoom gets a vertical offset of 100 px and
        // no sideways one.
        d.move(c + QPoint(0, -100), Qt::ShiftModifier);
        tickWhileHeld();
        d.keyRelease(Qt::Key_Shift);
        break;
    case Input::Wheel:
        d.wheel(120, c);
        break;
    case Input::ControlWheel:
        d.wheel(120, c, Qt::ControlModifier);
        break;
    case Input::ControlLeftClick:
    case Input::ControlRightClick: {
        const Qt::MouseButton b = input == Input::ControlLeftClick ? Qt::LeftButton : Qt::RightButton;
        // The cursor stays on one point through the whole gesture, so the continuous pan that
        // Control starts in mode 0 has no distance to work with.
        d.move(c);
        d.keyPress(Qt::Key_Control, Qt::ControlModifier);
        d.click(b, c, Qt::ControlModifier);
        d.keyRelease(Qt::Key_Control);
        break;
    }
    case Input::LeftHeldThenRightPressed:
        // The order of the two presses is what the chord is about: left first lands and right
        // first takes off in mode 2. The next case is the mirror image.
        d.press(Qt::LeftButton, c);
        d.press(Qt::RightButton, c);
        d.release(Qt::RightButton, c);
        d.release(Qt::LeftButton, c);
        break;
    case Input::RightHeldThenLeftPressed:
        d.press(Qt::RightButton, c);
        d.press(Qt::LeftButton, c);
        d.release(Qt::LeftButton, c);
        d.release(Qt::RightButton, c);
        break;
    case Input::RightClickWithoutDrag:
        d.press(Qt::RightButton, c);
        // Sent between press and release, as on platforms that ask for the menu on the press.
        // Modes 0 and 1 show it right here; mode 2 drops it and opens its own menu on the release.
        d.platformContextMenu(c);
        d.release(Qt::RightButton, c);
        break;
    }
    // Takes out the part that came from the timer tick, so a continuous pan does not pass for a
    // scroll. It is measured before the animation is finished, since the end of a flight may move
    // the centre too.
    const QPointF heldShift = v.sceneCentre() - centreBefore - tickShift;
    v.finishAnimation();

    // The checks run from the most specific sign to the least. A menu comes first, so a gesture
    // that opens one is reported as that even if the view moved as well.
    if (v.menusShown > 0)
        return v.menusShownOnRelease > 0 ? Effect::MenuOnRelease : Effect::MenuFromEvent;
    // Has to precede the scale checks: a tick of continuous zoom leaves currentScale off 1.0 and
    // would otherwise end up as OtherScale.
    if (tickScale > 0 && !ZBoardNavMath::fuzzyEqual(tickScale, 1.0))
        return Effect::ContinuousZoom;
    // A shift of up to one scene unit is put down to rounding to whole pixels.
    if (tickShift.manhattanLength() > 1)
        return Effect::ContinuousPan;
    const double s = v.currentScale;
    // Starting from 1.0, one wheel notch of 120 ends at 5/3, about 1.667. The figure holds for
    // that starting scale only.
    if (std::abs(s - 5.0 / 3.0) < 1e-9)
        return Effect::ZoomStep;
    // Both percentages are turned into scales for the viewport as it is now, with 10 for landing
    // and 100 for take-off by default.
    if (std::abs(s - v.scaleForPercent(v.landingPct)) < 1e-9)
        return Effect::Land;
    if (std::abs(s - v.scaleForPercent(v.takeOffPct)) < 1e-9)
        return Effect::TakeOff;
    // Comes before the scroll check because a zoom can move the centre as well; past this line the
    // scale is known to be unchanged.
    if (std::abs(s - 1.0) > 1e-9)
        return Effect::OtherScale;
    if (heldShift.manhattanLength() > 1)
        return Effect::Scrolls;
    return Effect::Nothing;
}

class BindingTable : public ::testing::TestWithParam<Binding>
{
};

TEST_P(BindingTable, InputHasTheModesEffect)
{
    const Binding b = GetParam();
    NavTestView v;
    // The middle of the 4000 by 2000 background leaves room to scroll in every direction, so no
    // gesture is stopped by an edge.
    v.setViewScale(1.0, QPointF(2000, 1000));
    // Set on the field, so that running the table does not touch the stored setting.
    v.navigationMode = b.mode;
    const Effect effect = perform(v, b.input);
    // The std::string makes this a comparison of text rather than of pointers, and a failure
    // prints both names.
    EXPECT_EQ(name(effect), std::string(name(b.effect)));
    EXPECT_DOUBLE_EQ(v.currentScale, v.transformScale()) << "the scale member follows the transform";
    EXPECT_FALSE(v.nav->panTimer()->isActive()) << "nothing keeps running once the input is let go";
}

// clang-format off
const Binding bindings[] = {
    {Input::LeftDragOnBackground, 0, Effect::Scrolls},
    {Input::LeftDragOnBackground, 1, Effect::Scrolls},
    {Input::LeftDragOnBackground, 2, Effect::Scrolls},
    {Input::MiddleDrag, 0, Effect::Scrolls},
    {Input::MiddleDrag, 1, Effect::Scrolls},
    {Input::MiddleDrag, 2, Effect::Scrolls},
    {Input::RightDrag, 0, Effect::Nothing},
    {Input::RightDrag, 1, Effect::Nothing},
    {Input::RightDrag, 2, Effect::ContinuousPan},
    {Input::HoldControlMoveMouse, 0, Effect::ContinuousPan},
    {Input::HoldControlMoveMouse, 1, Effect::Nothing},
    {Input::HoldControlMoveMouse, 2, Effect::Nothing},
    {Input::HoldShiftMoveMouse, 0, Effect::ContinuousZoom},
    {Input::HoldShiftMoveMouse, 1, Effect::Nothing},
    {Input::HoldShiftMoveMouse, 2, Effect::Nothing},
    {Input::Wheel, 0, Effect::Scrolls},
    {Input::Wheel, 1, Effect::Scrolls},
    {Input::Wheel, 2, Effect::ZoomStep},
    {Input::ControlWheel, 0, Effect::ZoomStep},
    {Input::ControlWheel, 1, Effect::ZoomStep},
    {Input::ControlWheel, 2, Effect::ZoomStep},
    {Input::ControlLeftClick, 0, Effect::Land},
    {Input::ControlLeftClick, 1, Effect::Land},
    {Input::ControlLeftClick, 2, Effect::Nothing},
    {Input::ControlRightClick, 0, Effect::TakeOff},
    {Input::ControlRightClick, 1, Effect::TakeOff},
    {Input::ControlRightClick, 2, Effect::MenuOnRelease},
    {Input::LeftHeldThenRightPressed, 0, Effect::Nothing},
    {Input::LeftHeldThenRightPressed, 1, Effect::Nothing},
    {Input::LeftHeldThenRightPressed, 2, Effect::Land},
    {Input::RightHeldThenLeftPressed, 0, Effect::Nothing},
    {Input::RightHeldThenLeftPressed, 1, Effect::Nothing},
    {Input::RightHeldThenLeftPressed, 2, Effect::TakeOff},
    {Input::RightClickWithoutDrag, 0, Effect::MenuFromEvent},
    {Input::RightClickWithoutDrag, 1, Effect::MenuFromEvent},
    {Input::RightClickWithoutDrag, 2, Effect::MenuOnRelease},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(ThreeModes, BindingTable, ::testing::ValuesIn(bindings));

// ---------------------------------------------------------------- mode 2

TEST(BoardNavMouseOnly, RightReleaseAfterFourPixelsOpensTheMenuAtTheReleasePoint)
{
    NavTestView v;
    v.navigationMode = 2;
    NavDriver d(&v);
    const QPoint c = v.viewportCentre();
    d.press(Qt::RightButton, c);
    // 3 + 1 = 4 px in all, the longest way that still counts as a click.
    d.move(c + QPoint(3, 1));
    d.release(Qt::RightButton, c + QPoint(3, 1));
    EXPECT_EQ(v.menusShownOnRelease, 1);
    EXPECT_EQ(v.lastMenuPos, c + QPoint(3, 1));
    EXPECT_FALSE(v.control->isVisible());
    EXPECT_EQ(v.basePresses, 0) << "the right press never reaches the view's own handling";
}

TEST(BoardNavMouseOnly, RightDragOfFivePixelsPansAndShowsNoMenu)
{
    NavTestView v;
    v.setViewScale(1.0, QPointF(2000, 1000));
    v.navigationMode = 2;
    NavDriver d(&v);
    const QPoint c = v.viewportCentre();
    d.press(Qt::RightButton, c);
    // 2 + 2 = 4 px, just inside the click limit; the next move makes it 3 + 2 = 5 and starts the
    // pan.
    d.move(c + QPoint(-2, 2));
    EXPECT_FALSE(v.nav->rightPanning()) << "4 px is still a click";
    d.move(c + QPoint(-3, 2));
    EXPECT_TRUE(v.nav->rightPanning());
    EXPECT_TRUE(v.control->isVisible());
    // The control is 16 by 16, so taking off 8 each way puts its middle on the cursor.
    EXPECT_EQ(v.control->pos(), c + QPoint(-3, 2) - QPoint(8, 8)) << "the reference point shows at the cursor";
    EXPECT_EQ(v.baseMoves, 0) << "moves of a tracked right button are swallowed";

    // Exactly 100 px right of the reference point at (-3, 2) and level with it, so the tick moves
    // the view sideways.
    d.move(c + QPoint(97, 2));
    const QPointF before = v.sceneCentre();
    tick(v.nav->panTimer());
    EXPECT_GT(v.sceneCentre().x(), before.x() + 10) << "cursor right of the reference point moves the view right";

    d.release(Qt::RightButton, c + QPoint(97, 2));
    EXPECT_EQ(v.menusShown, 0);
    EXPECT_FALSE(v.nav->panTimer()->isActive());
    EXPECT_FALSE(v.control->isVisible());
}

TEST(BoardNavMouseOnly, PlatformContextMenuEventsAreSwallowed)
{
    NavTestView v;
    v.navigationMode = 2;
    NavDriver d(&v);
    // Accepted without a menu being counted means that contextMenuGate took the event. The same
    // event in mode 0 must then open exactly one menu, which shows that the mode decides.
    EXPECT_TRUE(d.platformContextMenu(v.viewportCentre()));
    EXPECT_EQ(v.menusShown, 0);
    v.navigationMode = 0;
    d.platformContextMenu(v.viewportCentre());
    EXPECT_EQ(v.menusShown, 1);
}

TEST(BoardNavMouseOnly, LandChordSwallowsTheRightReleaseAndLeavesTheLeftReleaseNormal)
{
    NavTestView v;
    v.setViewScale(1.0, QPointF(2000, 1000));
    v.navigationMode = 2;
    NavDriver d(&v);
    const QPoint c = v.viewportCentre();
    d.press(Qt::LeftButton, c);
    d.press(Qt::RightButton, c);
    EXPECT_TRUE(v.anim()->isAnimating());
    // Read while the animation is still under way: the target is fixed by the press, without
    // waiting for the releases.
    EXPECT_DOUBLE_EQ(v.anim()->targetScale(), v.scaleForPercent(v.landingPct));
    d.release(Qt::RightButton, c);
    EXPECT_EQ(v.menusShown, 0);
    // The count and the spy start only now, so they cover the left release and nothing the presses
    // or the right release did.
    const int releasesBefore = v.baseReleases;
    QSignalSpy flushes(v.anim(), &ZBoardAnimation::lodFlushRequested);
    d.release(Qt::LeftButton, c);
    EXPECT_EQ(v.baseReleases, releasesBefore + 1);
    EXPECT_EQ(flushes.count(), 1) << "a left release flushes the level of detail";
}

TEST(BoardNavMouseOnly, TakeOffChordSwallowsBothReleases)
{
    NavTestView v;
    v.setViewScale(1.0, QPointF(2000, 1000));
    v.navigationMode = 2;
    NavDriver d(&v);
    const QPoint c = v.viewportCentre();
    d.press(Qt::RightButton, c);
    d.press(Qt::LeftButton, c);
    EXPECT_DOUBLE_EQ(v.anim()->targetScale(), v.scaleForPercent(v.takeOffPct));
    // Counted after both presses, so any rise comes from the two releases. The right press began
    // this gesture, and neither release may reach the base view.
    const int pressesBefore = v.basePresses;
    const int releasesBefore = v.baseReleases;
    d.release(Qt::LeftButton, c);
    d.release(Qt::RightButton, c);
    EXPECT_EQ(v.basePresses, pressesBefore);
    EXPECT_EQ(v.baseReleases, releasesBefore);
    EXPECT_EQ(v.menusShown, 0);
    v.finishAnimation();
    EXPECT_DOUBLE_EQ(v.currentScale, v.scaleForPercent(v.takeOffPct));

    // The next plain click is a plain click again.
    d.press(Qt::RightButton, c);
    d.release(Qt::RightButton, c);
    // Shows that the swallowing ended with the chord; a leftover flag would eat this release and
    // the menu would not appear.
    EXPECT_EQ(v.menusShownOnRelease, 1);
}

TEST(BoardNavMouseOnly, ChordsDuringAFlightChangeNothingButAreStillSwallowed)
{
    NavTestView v;
    v.setViewScale(1.0, QPointF(2000, 1000));
    v.navigationMode = 2;
    v.anim()->smoothWaypoint(QPointF(2500, 1200), 30);
    // Puts the flight 200 ms along its time line, so the chords arrive in the middle of it without
    // any waiting.
    v.anim()->zoomTimeLine()->setCurrentTime(200);
    const double target = v.anim()->targetScale();
    NavDriver d(&v);
    const QPoint c = v.viewportCentre();

    // Both orders are played, the landing chord first and then the take-off chord. Either would
    // set a new target if the view were at rest.
    d.press(Qt::LeftButton, c);
    d.press(Qt::RightButton, c);
    d.release(Qt::RightButton, c);
    d.release(Qt::LeftButton, c);
    d.press(Qt::RightButton, c);
    d.press(Qt::LeftButton, c);
    d.release(Qt::LeftButton, c);
    d.release(Qt::RightButton, c);

    EXPECT_TRUE(v.anim()->flying());
    EXPECT_TRUE(v.anim()->isAnimating());
    EXPECT_DOUBLE_EQ(v.anim()->targetScale(), target);
    EXPECT_EQ(v.menusShown, 0);
}

// ---------------------------------------------------------------- modes 0 and 1

TEST(BoardNavZelmor, AutoRepeatedControlKeepsTheReferencePoint)
{
    NavTestView v;
    NavDriver d(&v);
    const QPoint c = v.viewportCentre();
    d.move(c);
    EXPECT_TRUE(d.keyPress(Qt::Key_Control, Qt::ControlModifier));
    // Taken before the cursor moves. If the repeated key press started the pan afresh, the origin
    // would jump to the new cursor place and the speed would fall to zero, and the comparisons
    // below would catch both.
    const QPointF origin = v.nav->panOrigin();
    EXPECT_TRUE(v.nav->zoomClickArmed());
    d.move(c + QPoint(120, 30), Qt::ControlModifier);
    const QPointF velocity = v.nav->panVelocity();
    EXPECT_FALSE(d.keyPress(Qt::Key_Control, Qt::ControlModifier, true)) << "the repeat is ignored";
    EXPECT_EQ(v.nav->panOrigin(), origin);
    EXPECT_EQ(v.nav->panVelocity(), velocity);
    EXPECT_EQ(v.baseKeyPresses, 0);
    d.keyRelease(Qt::Key_Control);
    EXPECT_FALSE(v.nav->zoomClickArmed());
    EXPECT_FALSE(v.nav->panTimer()->isActive());
}

TEST(BoardNavZelmor, ControlClickLandsAndTheClickStillReachesTheView)
{
    NavTestView v;
    v.setViewScale(1.0, QPointF(2000, 1000));
    // Planted so that the check after the press can tell a cleared centre from one that was never
    // set.
    v.anim()->setZoomCentre(QPointF(1800, 900));
    NavDriver d(&v);
    const QPoint c = v.viewportCentre();
    d.move(c);
    d.keyPress(Qt::Key_Control, Qt::ControlModifier);
    d.press(Qt::LeftButton, c, Qt::ControlModifier);
    EXPECT_FALSE(v.nav->zoomClickArmed());
    EXPECT_TRUE(v.anim()->zoomCentre().isNull()) << "the zoom click forgets an item's zoom centre";
    EXPECT_FALSE(v.nav->panTimer()->isActive()) << "the click ended the continuous pan";
    EXPECT_EQ(v.basePresses, 1);
    d.release(Qt::LeftButton, c, Qt::ControlModifier);
    // Landing began on the press. Neither the button release nor the key release may disturb it,
    // so the end scale is checked after both.
    d.keyRelease(Qt::Key_Control);
    v.finishAnimation();
    EXPECT_DOUBLE_EQ(v.currentScale, v.scaleForPercent(v.landingPct));
}

TEST(BoardNavStandard, ControlAndShiftAreOrdinaryKeys)
{
    NavTestView v;
    v.navigationMode = 1;
    NavDriver d(&v);
    d.keyPress(Qt::Key_Control, Qt::ControlModifier);
    d.keyPress(Qt::Key_Shift, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(v.baseKeyPresses, 2);
    EXPECT_FALSE(v.nav->panTimer()->isActive());
    EXPECT_FALSE(v.control->isVisible());
}

TEST(BoardNavZelmor, ControlOverTheInlinePlayerIsPassedOn)
{
    NavTestView v;
    NavDriver d(&v);
    // Covers the viewport from (100, 100) over 200 px each way, moved into global coordinates. The
    // cursor at (150, 150) is therefore inside it.
    v.inlinePlayerRect = QRect(v.globalOf(QPoint(100, 100)), QSize(200, 200));
    d.move(QPoint(150, 150));
    d.keyPress(Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(v.baseKeyPresses, 1);
    EXPECT_FALSE(v.nav->panTimer()->isActive());
    // Elsewhere in mode 0 this wheel turn would be a zoom step. Over the player it has to reach
    // the base view and start no animation.
    d.wheel(120, QPoint(150, 150), Qt::ControlModifier);
    EXPECT_EQ(v.baseWheels, 1);
    EXPECT_FALSE(v.anim()->isAnimating());
}

// ---------------------------------------------------------------- press steps

TEST(BoardNavPress, EditStepRunsForRealLeftPressesInEditModeOnly)
{
    NavTestView v;
    NavDriver d(&v);
    const QPoint c = v.viewportCentre();
    d.click(Qt::LeftButton, c);
    EXPECT_EQ(v.editPresses, 0);
    v.editMode = true;
    // The same click as before with only editMode changed, so the difference in the counts comes
    // from the mode.
    d.click(Qt::LeftButton, c);
    EXPECT_EQ(v.editPresses, 1);
    EXPECT_EQ(v.editReleases, 1);
    d.click(Qt::MiddleButton, c);
    EXPECT_EQ(v.editPresses, 1) << "a middle drag is not an edit";
}

TEST(BoardNavPress, MiddleDragIsALeftDragWhileTheFlagIsSet)
{
    NavTestView v;
    NavDriver d(&v);
    const QPoint c = v.viewportCentre();
    d.press(Qt::MiddleButton, c);
    EXPECT_TRUE(v.nav->middleButtonPan());
    d.release(Qt::MiddleButton, c);
    EXPECT_FALSE(v.nav->middleButtonPan());
    // The release handed on must report no button as held. QGraphicsScene gives up its mouse grab
    // only when none is left, which the next test relies on.
    EXPECT_EQ(v.lastBaseReleaseButtons, Qt::NoButton);
}

TEST(BoardNavPress, MiddleReleaseEndsTheSceneMouseGrab)
{
    // A middle drag that starts on an item gives it the scene's mouse grab;
    // the turned-around release must take it back, as a real left release does.
    NavTestView v;
    auto* box = v.scene()->addRect(QRectF(1900, 950, 200, 100));
    // A movable item keeps the press accepted, and the scene then makes it the mouse grabber. A
    // plain rectangle would ignore the press and there would be no grab to end.
    box->setFlag(QGraphicsItem::ItemIsMovable);
    v.setViewScale(1.0, QPointF(2000, 1000));
    NavDriver d(&v);
    // The centre of the box, 1900 + 100 and 950 + 50, which is also where the view was centred.
    const QPoint onBox = v.mapFromScene(QPointF(2000, 1000));
    d.press(Qt::MiddleButton, onBox);
    EXPECT_EQ(v.scene()->mouseGrabberItem(), box);
    d.release(Qt::MiddleButton, onBox);
    EXPECT_EQ(v.scene()->mouseGrabberItem(), nullptr);
}

TEST(BoardNavPress, InlineItemPressSkipsTheDefaultPress)
{
    NavTestView v;
    int inlinePresses = 0;
    // Copied before the old object goes, so the new one keeps all the lambdas of the fixture and
    // differs in the inline hook alone.
    ZBoardNavContext ctx = v.nav->context();
    ctx.inlinePress = [&](QMouseEvent*) {
        ++inlinePresses;
        return true;
    };
    // The hook is handed over through the constructor, so the object is replaced. No event may
    // reach the view between these two lines, because its handlers use nav.
    delete v.nav;
    v.nav = new ZBoardNavInput(ctx, &v);
    NavDriver d(&v);
    d.press(Qt::LeftButton, v.viewportCentre());
    EXPECT_EQ(inlinePresses, 1);
    EXPECT_EQ(v.basePresses, 0);
    d.release(Qt::LeftButton, v.viewportCentre());
}

// ---------------------------------------------------------------- keys

enum class KeyEffect { None, PauseResume, Copy, Cut, Paste, MiniMap, Activate, Delete, PlaylistStep, WaypointStep };

// One key press with the state it meets and what must come of it. The fields are filled by
// position in the table, so their order matters.
struct KeyCase
{
    const char* what;
    int key;
    Qt::KeyboardModifiers mods;
    bool playlists;
    bool editMode;
    // Decides what the media next and previous keys step through: tab 1 means the playlist, while
    // tabs 0 and 2 in the table mean waypoints.
    int navTab;
    KeyEffect effect;
    // 1 for next and -1 for previous. It is compared for the two step effects only and is 0 in the
    // other rows.
    int step;
    // Apart from the effect, tells whether the base view must see the key too. Space with
    // playlists does both, whereas a media key that had an effect goes no further.
    bool passedOn;
};

std::ostream& operator<<(std::ostream& os, const KeyCase& k)
{
    return os << k.what;
}

class KeyTable : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P(KeyTable, KeyHasItsEffect)
{
    const KeyCase k = GetParam();
    NavTestView v;
    v.hasPlaylists = k.playlists;
    v.editMode = k.editMode;
    v.navTab = k.navTab;
    ZBoardNavInput* n = v.nav;
    // Every signal gets a spy, not just the expected one, so a key that also sets off something
    // else fails its row.
    QSignalSpy pause(n, &ZBoardNavInput::pauseResumePlaylistRequested);
    QSignalSpy copy(n, &ZBoardNavInput::copyRequested);
    QSignalSpy cut(n, &ZBoardNavInput::cutRequested);
    QSignalSpy paste(n, &ZBoardNavInput::pasteRequested);
    QSignalSpy miniMap(n, &ZBoardNavInput::miniMapToggleRequested);
    QSignalSpy activate(n, &ZBoardNavInput::activateFocusedRequested);
    QSignalSpy del(n, &ZBoardNavInput::deleteRequested);
    QSignalSpy playlist(n, &ZBoardNavInput::navigatePlaylistRequested);
    QSignalSpy waypoint(n, &ZBoardNavInput::navigateWaypointRequested);

    NavDriver d(&v);
    d.keyPress(k.key, k.mods);

    EXPECT_EQ(pause.count(), k.effect == KeyEffect::PauseResume ? 1 : 0);
    EXPECT_EQ(copy.count(), k.effect == KeyEffect::Copy ? 1 : 0);
    EXPECT_EQ(cut.count(), k.effect == KeyEffect::Cut ? 1 : 0);
    EXPECT_EQ(paste.count(), k.effect == KeyEffect::Paste ? 1 : 0);
    EXPECT_EQ(miniMap.count(), k.effect == KeyEffect::MiniMap ? 1 : 0);
    EXPECT_EQ(activate.count(), k.effect == KeyEffect::Activate ? 1 : 0);
    EXPECT_EQ(del.count(), k.effect == KeyEffect::Delete ? 1 : 0);
    EXPECT_EQ(playlist.count(), k.effect == KeyEffect::PlaylistStep ? 1 : 0);
    EXPECT_EQ(waypoint.count(), k.effect == KeyEffect::WaypointStep ? 1 : 0);
    // EXPECT_EQ does not stop the test, so the count is checked again before at(0), which an empty
    // spy does not have.
    if (k.effect == KeyEffect::PlaylistStep && playlist.count() == 1) {
        EXPECT_EQ(playlist.at(0).at(0).toInt(), k.step);
    }
    if (k.effect == KeyEffect::WaypointStep && waypoint.count() == 1) {
        EXPECT_EQ(waypoint.at(0).at(0).toInt(), k.step);
    }
    if (k.effect == KeyEffect::Paste && paste.count() == 1) {
        // Half of the 1000 by 500 size that the fixture gives the view.
        EXPECT_EQ(paste.at(0).at(0).toPoint(), QPoint(500, 250)) << "paste goes to the view centre";
    }
    EXPECT_EQ(v.baseKeyPresses, k.passedOn ? 1 : 0);
}

constexpr Qt::KeyboardModifiers NoMods = Qt::NoModifier;
constexpr Qt::KeyboardModifiers Ctrl = Qt::ControlModifier;

// clang-format off
const KeyCase keyCases[] = {
    {"SpaceWithPlaylists", Qt::Key_Space, NoMods, true, false, 0, KeyEffect::PauseResume, 0, true},
    {"SpaceWithoutPlaylistsOnlyPassesOn", Qt::Key_Space, NoMods, false, false, 0, KeyEffect::None, 0, true},
    {"ControlC", Qt::Key_C, Ctrl, false, false, 0, KeyEffect::Copy, 0, true},
    {"PlainC", Qt::Key_C, NoMods, false, false, 0, KeyEffect::None, 0, true},
    {"ControlX", Qt::Key_X, Ctrl, false, false, 0, KeyEffect::Cut, 0, true},
    {"ControlV", Qt::Key_V, Ctrl, false, false, 0, KeyEffect::Paste, 0, true},
    {"M", Qt::Key_M, NoMods, false, false, 0, KeyEffect::MiniMap, 0, true},
    {"ReturnInViewMode", Qt::Key_Return, NoMods, false, false, 0, KeyEffect::Activate, 0, false},
    {"EnterInViewMode", Qt::Key_Enter, NoMods, false, false, 0, KeyEffect::Activate, 0, false},
    {"ReturnInEditModeOpensNothing", Qt::Key_Return, NoMods, false, true, 0, KeyEffect::None, 0, true},
    {"Delete", Qt::Key_Delete, NoMods, false, true, 0, KeyEffect::Delete, 0, true},
    {"MediaPlayWithPlaylists", Qt::Key_MediaPlay, NoMods, true, false, 0, KeyEffect::PauseResume, 0, false},
    {"MediaPauseWithPlaylists", Qt::Key_MediaPause, NoMods, true, false, 0, KeyEffect::PauseResume, 0, false},
    {"MediaTogglePlayPauseWithPlaylists", Qt::Key_MediaTogglePlayPause, NoMods, true, false, 0, KeyEffect::PauseResume, 0, false},
    {"MediaPlayWithoutPlaylists", Qt::Key_MediaPlay, NoMods, false, false, 0, KeyEffect::None, 0, true},
    {"MediaNextOnPlaylistTab", Qt::Key_MediaNext, NoMods, false, false, 1, KeyEffect::PlaylistStep, 1, false},
    {"MediaPreviousOnPlaylistTab", Qt::Key_MediaPrevious, NoMods, false, false, 1, KeyEffect::PlaylistStep, -1, false},
    {"MediaNextOnRouteTab", Qt::Key_MediaNext, NoMods, false, false, 0, KeyEffect::WaypointStep, 1, false},
    {"MediaPreviousOnRouteTab", Qt::Key_MediaPrevious, NoMods, false, false, 2, KeyEffect::WaypointStep, -1, false},
    {"OtherKey", Qt::Key_A, NoMods, false, false, 0, KeyEffect::None, 0, true},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(BoardKeys, KeyTable, ::testing::ValuesIn(keyCases),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.what); });

// ---------------------------------------------------------------- mode switch

TEST(BoardNavMode, SwitchingModesStopsThePanStoresTheSettingAndSignals)
{
    NavTestView v;
    QSignalSpy changed(v.nav, &ZBoardNavInput::navigationModeChanged);
    QSettings settings(QStringLiteral("Zelmor Software"), QStringLiteral("Zelmor"));
    // QSettings outlives the process, so a value left by an earlier run would break the check that
    // nothing was written.
    settings.remove(QStringLiteral("navigationMode"));

    // The view starts in mode 0, so this call changes nothing and must neither signal nor write.
    v.nav->setNavigationMode(0);
    EXPECT_EQ(changed.count(), 0);
    settings.sync();
    EXPECT_FALSE(settings.contains(QStringLiteral("navigationMode"))) << "the same mode writes nothing";

    NavDriver d(&v);
    d.move(v.viewportCentre());
    // Control is not released before the switch, so the pan and its control can only be ended by
    // setNavigationMode itself.
    d.keyPress(Qt::Key_Control, Qt::ControlModifier);
    ASSERT_TRUE(v.nav->panTimer()->isActive());
    ASSERT_TRUE(v.control->isVisible());
    v.nav->setNavigationMode(2);
    EXPECT_FALSE(v.nav->panTimer()->isActive());
    EXPECT_FALSE(v.control->isVisible());
    EXPECT_EQ(v.navigationMode, 2);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 2);
    // Brings this QSettings object up to date with what was written through another one.
    settings.sync();
    EXPECT_EQ(settings.value(QStringLiteral("navigationMode")).toInt(), 2);
}

TEST(BoardNavMode, SwitchingModesForgetsHeldButtons)
{
    NavTestView v;
    v.navigationMode = 2;
    NavDriver d(&v);
    const QPoint c = v.viewportCentre();
    d.press(Qt::RightButton, c);
    // 20 px is well past the click limit, so the pan is under way when the mode changes.
    d.move(c + QPoint(20, 0));
    ASSERT_TRUE(v.nav->rightPanning());
    // There and back, because setting the mode that is already active does nothing.
    v.nav->setNavigationMode(0);
    v.nav->setNavigationMode(2);
    EXPECT_FALSE(v.nav->rightPanning());
    // The left press is no chord now: the right button is no longer tracked.
    d.press(Qt::LeftButton, c);
    // The driver still reports the right button as held in this event. With right still tracked,
    // the press would complete the take-off chord and start an animation.
    EXPECT_FALSE(v.anim()->isAnimating());
    d.release(Qt::LeftButton, c);
}

} // namespace
