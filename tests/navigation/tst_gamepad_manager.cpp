/*
 * Drives the gamepad manager with virtual SDL pads and a clock passed in by hand. A test changes
 * buttons or axes, polls at a chosen millisecond and compares the ordered list of signal names
 * emitted in that tick. Since state is read on a poll, a change has no effect until the next one,
 * and the time limits for the guide gate and the control chord count from polled times. The tests
 * cover which pad controls, when input is dropped, and how raw axis values become signal values.
 */
#include "tst_virtual_pads.h"

#include <QSignalSpy>

#include <csignal>

namespace {

// The signals expected for one button. An empty onRelease means that letting go is silent, which
// holds for all but the two vertical directions, 11 and 12.
struct ButtonCase
{
    int button;
    QStringList onPress;
    QStringList onRelease;
};

class GamepadButtons : public VirtualPadTest, public ::testing::WithParamInterface<ButtonCase>
{
};

} // namespace

TEST_F(VirtualPadTest, WithoutAControllerNothingIsEverEmitted)
{
    makeManager();
    EXPECT_TRUE(manager->isActive());
    // The manager is active without a pad, yet a poll has nothing to report.
    EXPECT_EQ(poll(), QStringList());
    EXPECT_EQ(pollAt(5000), QStringList());
    EXPECT_EQ(manager->controllingPad(), ZSdlGamepads::NoPad);
}

TEST_F(VirtualPadTest, APadPresentAtStartIsOpenedOnceAndControls)
{
    // The pad is attached before the manager exists, so it is found at start and the first poll
    // reports no "connected".
    VirtualPad* pad = attach("First Pad");
    makeManager();
    EXPECT_EQ(manager->padCount(), 1);
    EXPECT_EQ(manager->controllingPad(), pad->id);
    // SDL also queues the pad's arrival: it must not be opened twice.
    EXPECT_EQ(poll(), QStringList());
    EXPECT_EQ(manager->padCount(), 1);
}

TEST_P(GamepadButtons, APressEmitsActivityThenItsSignalOnceWhileHeld)
{
    const ButtonCase& c = GetParam();
    makeManager();
    VirtualPad* pad = attach("Pad");
    EXPECT_EQ(poll(), QStringList{"connected"});
    button(pad, c.button, true);
    EXPECT_EQ(poll(), c.onPress);
    // The button stays down through the polls at 16 and 500 ms; the signal belongs to the change
    // from up to down, not to the level.
    EXPECT_EQ(pollAt(16), QStringList()) << "held buttons do not repeat";
    EXPECT_EQ(pollAt(500), QStringList());
    button(pad, c.button, false);
    EXPECT_EQ(pollAt(516), c.onRelease);
}

// Buttons 15, 16 and 19 have no signal of their own and report activity alone. Button 5 is left
// out because it emits nothing and gates the others, which has its own test below.
INSTANTIATE_TEST_SUITE_P(EveryButton, GamepadButtons,
    ::testing::Values(ButtonCase{0, {"activity", "a"}, {}}, ButtonCase{1, {"activity", "b"}, {}},
        ButtonCase{2, {"activity", "x"}, {}}, ButtonCase{3, {"activity", "y"}, {}},
        ButtonCase{4, {"activity", "view"}, {}}, ButtonCase{6, {"activity", "start"}, {}},
        ButtonCase{7, {"activity", "leftClick"}, {}}, ButtonCase{8, {"activity", "rightClick"}, {}},
        ButtonCase{9, {"activity", "lb"}, {}}, ButtonCase{10, {"activity", "rb"}, {}},
        ButtonCase{11, {"activity", "up(false)"}, {"verticalReleased"}},
        ButtonCase{12, {"activity", "down(false)"}, {"verticalReleased"}},
        ButtonCase{13, {"activity", "left(false)"}, {}}, ButtonCase{14, {"activity", "right(false)"}, {}},
        ButtonCase{15, {"activity"}, {}}, ButtonCase{16, {"activity"}, {}}, ButtonCase{19, {"activity"}, {}}));

TEST_F(VirtualPadTest, TheRightStickClickIsHeldAsAModifierOfTheDpad)
{
    makeManager();
    VirtualPad* pad = attach("Pad");
    poll();
    // The bool passed with a direction tells whether button 8 is held at that moment: true here,
    // false once both buttons have been let go.
    button(pad, 8, true);
    EXPECT_EQ(poll(), (QStringList{"activity", "rightClick"}));
    button(pad, 14, true);
    EXPECT_EQ(poll(), (QStringList{"activity", "right(true)"}));
    button(pad, 14, false);
    button(pad, 8, false);
    poll();
    button(pad, 14, true);
    EXPECT_EQ(poll(), (QStringList{"activity", "right(false)"}));
}

TEST_F(VirtualPadTest, TheGuideGateDropsPressesUntil300MsAfterTheRelease)
{
    makeManager();
    VirtualPad* pad = attach("Pad");
    poll();
    button(pad, 5, true);
    EXPECT_EQ(pollAt(100), QStringList()) << "the guide button emits nothing";
    button(pad, 0, true);
    EXPECT_EQ(pollAt(200), QStringList()) << "gated while held";
    // Button 0 must go up before each new try, because a button that stays held gives no second
    // press.
    button(pad, 0, false);
    pollAt(216);
    button(pad, 5, false);
    EXPECT_EQ(pollAt(1000), QStringList());
    button(pad, 0, true);
    EXPECT_EQ(pollAt(1200), QStringList()) << "200 ms after the release";
    button(pad, 0, false);
    pollAt(1216);
    // The release was polled at 1000, so 1200 is 200 ms later and 1300 exactly 300 ms. The press
    // is made after this tick has opened the gate, and a second poll with the same time then
    // reports it.
    EXPECT_EQ(pollAt(1300), QStringList()) << "the gate opens on this tick";
    button(pad, 0, true);
    EXPECT_EQ(pollAt(1300), (QStringList{"activity", "a"})) << "300 ms after the release";
}

TEST_F(VirtualPadTest, ASecondPadClaimsControlAfterHoldingBothStickClicksForTwoSeconds)
{
    makeManager();
    VirtualPad* first = attach("First Pad");
    VirtualPad* second = attach("Second Pad");
    EXPECT_EQ(pollAt(0), QStringList{"connected"}) << "a second pad does not take control by connecting";
    button(second, 0, true);
    EXPECT_EQ(pollAt(10), QStringList()) << "the other pad's buttons are ignored";
    button(second, 0, false);
    button(second, 7, true);
    button(second, 8, true);
    // The two seconds start at this poll, the first to see both buttons down. At 2099 only 1999 ms
    // have passed and nothing happens; at 2100 the claim fires, with a single rumble as
    // confirmation.
    EXPECT_EQ(pollAt(100), QStringList());
    EXPECT_EQ(pollAt(2099), QStringList());
    EXPECT_TRUE(second->rumbles.empty());
    EXPECT_EQ(pollAt(2100), QStringList{"claimed(Second Pad)"});
    EXPECT_EQ(manager->controllingPad(), second->id);
    ASSERT_EQ(second->rumbles.size(), 1u);
    EXPECT_EQ(second->rumbles.front(), std::make_pair(Uint16(0xA000), Uint16(0xA000)));
    EXPECT_EQ(pollAt(6000), QStringList()) << "held on, the chord does not fire again";

    button(first, 0, true);
    EXPECT_EQ(pollAt(6016), QStringList()) << "the first pad no longer controls";
    // Releasing the chord is silent, so the next poll shows just the new press, now accepted from
    // the second pad.
    button(second, 7, false);
    button(second, 8, false);
    button(second, 1, true);
    EXPECT_EQ(pollAt(6032), (QStringList{"activity", "b"}));
}

TEST_F(VirtualPadTest, TheChordInTheBackgroundAsksForFocus)
{
    struct Case
    {
        bool secondPad;
        bool appActive;
        QStringList fired;
    };
    const Case cases[] = {
        {false, true, {}}, // the controlling pad in front: nothing
        {false, false, {"focusChord"}}, // summon
        {true, false, {"claimed(Pad 2)", "focusChord"}}, // claim, then summon
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "second " << c.secondPad << " active " << c.appActive);
        // The pads connect while the application is active; the state under test is set after the
        // first poll.
        active = true;
        makeManager();
        attach("Pad 1");
        VirtualPad* pad2 = attach("Pad 2");
        VirtualPad* chord = c.secondPad ? pad2 : pads.front().get();
        pollAt(0);
        active = c.appActive;
        button(chord, 7, true);
        button(chord, 8, true);
        // The result is ignored on purpose: with the controlling pad in front, both stick clicks
        // are reported here as ordinary presses. This poll starts the count, so 2010 is exactly
        // 2000 ms later.
        pollAt(10);
        EXPECT_EQ(pollAt(2010), c.fired);
        EXPECT_EQ(pollAt(5000), QStringList());
        // The manager goes first, so it does not react to the pads being detached. Pumping then
        // collects the pending SDL events and flushing drops them; otherwise the manager of the
        // next case would find arrivals and removals of pads that are gone.
        manager.reset();
        for (auto& pad : pads)
            detach(*pad);
        pads.clear();
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
}

TEST_F(VirtualPadTest, SuspensionAndAnInactiveApplicationDropPressesButNotReleases)
{
    struct Case
    {
        bool suspended;
        bool appActive;
    };
    for (const Case c : {Case{true, true}, Case{false, false}, Case{true, false}}) {
        SCOPED_TRACE(testing::Message() << "suspended " << c.suspended << " active " << c.appActive);
        makeManager();
        VirtualPad* pad = attach("Pad");
        pollAt(0);
        manager->setSuspended(c.suspended);
        active = c.appActive;
        button(pad, 0, true);
        button(pad, 11, true);
        axis(pad, 0, 30000);
        trigger(pad, 5, 30000);
        EXPECT_EQ(pollAt(16), QStringList());
        EXPECT_EQ(pollAt(32), QStringList()) << "sticks and triggers give nothing";
        // A vertical release still gets through, so a listener that acts while the direction is
        // held can learn that it has ended.
        button(pad, 11, false);
        EXPECT_EQ(pollAt(48), QStringList{"verticalReleased"});
        manager->setSuspended(false);
        active = true;
        // The stick was never centred, so its level is reported as soon as input flows again.
        // value(0) gives an empty string for an empty list, which makes the check fail instead of
        // crash.
        EXPECT_TRUE(pollAt(64).value(0).startsWith(QStringLiteral("leftStick("))) << "input flows again";
        manager.reset();
        detach(*pad);
        pads.clear();
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
}

TEST_F(VirtualPadTest, RemovingTheControllingPadPromotesAnotherAndTheLastOneDisconnects)
{
    makeManager();
    VirtualPad* first = attach("First");
    VirtualPad* second = attach("Second");
    VirtualPad* third = attach("Third");
    EXPECT_EQ(poll(), QStringList{"connected"});
    detach(*third);
    EXPECT_EQ(poll(), QStringList()) << "a pad that does not control goes quietly";
    // Losing the controlling pad while another is left is reported as a new "connected", with no
    // "disconnected" before it.
    detach(*first);
    EXPECT_EQ(poll(), QStringList{"connected"});
    EXPECT_EQ(manager->controllingPad(), second->id);
    EXPECT_TRUE(second->rumbles.empty()) << "promotion does not rumble";
    detach(*second);
    EXPECT_EQ(poll(), QStringList{"disconnected"});
    EXPECT_EQ(manager->controllingPad(), ZSdlGamepads::NoPad);
}

TEST_F(VirtualPadTest, SticksHaveADeadZoneAndTriggersAThreshold)
{
    struct Case
    {
        int axisIndex;
        int raw; // stick value, or trigger travel
        QStringList emitted;
    };
    // 0.25 of full travel becomes raw 8192, or 0.25001; less the dead zone of 0.24415 and divided
    // by 0.75585 that gives 0.008. Raw 7864, just under 0.24, stays silent. For triggers, 0.05 is
    // silent and 0.06 is reported without rescaling. Unlike with buttons, the level signal comes
    // before "activity".
    const Case cases[] = {
        {0, int(0.24 * 32767), {}},
        {0, int(0.25 * 32767 + 0.5), {"leftStick(0.008,0.000)", "activity"}},
        {1, -32768, {"leftStick(0.000,-1.000)", "activity"}},
        {3, 32767, {"rightStick(0.000,1.000)", "activity"}},
        {4, int(0.05 * 32767), {}},
        {4, int(0.06 * 32767 + 0.5), {"leftTrigger(0.060)", "activity"}},
        {5, 32767, {"rightTrigger(1.000)", "activity"}},
    };
    makeManager();
    VirtualPad* pad = attach("Pad");
    // Time runs on through all cases, because they share one manager and one pad.
    qint64 t = 0;
    pollAt(t);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "axis " << c.axisIndex << " raw " << c.raw);
        if (c.axisIndex >= 4)
            trigger(pad, c.axisIndex, c.raw);
        else
            axis(pad, c.axisIndex, Sint16(c.raw));
        EXPECT_EQ(pollAt(t += 16), c.emitted);
        QStringList again = c.emitted;
        again.removeAll(QStringLiteral("activity"));
        EXPECT_EQ(pollAt(t += 16), again) << "level signals every tick, activity once";
        if (c.axisIndex >= 4)
            trigger(pad, c.axisIndex, 0);
        else
            axis(pad, c.axisIndex, 0);
        const QStringList rest = pollAt(t += 16);
        // Just the left stick, axes 0 and 1, reports its return to the centre, and only if it had
        // left the dead zone.
        EXPECT_EQ(rest, c.axisIndex <= 1 && !c.emitted.isEmpty() ? QStringList{"leftReleased"} : QStringList());
    }
}

TEST(GamepadDeadZone, RescalesOutsideTheDeadZoneWithoutClamping)
{
    ZGamepadManager::Hooks hooks;
    hooks.pollTimer = false;
    ZGamepadManager manager(nullptr, hooks);
    EXPECT_EQ(manager.applyDeadzone(0.2441f), 0.0f);
    // -32768 / 32767 is -1.00003, and rescaling around the dead zone stretches it to -1.00004. The
    // result may therefore lie slightly outside -1 to 1.
    EXPECT_NEAR(manager.applyDeadzone(manager.normalizeAxis(-32768)), -1.00004f, 0.00001f);
    EXPECT_NEAR(manager.applyDeadzone(-0.5f), -(0.5f - 0.24414808f) / 0.7558519f, 1e-6f);
    EXPECT_EQ(manager.normalizeTrigger(-5), 0.0f);
}

TEST(GamepadSdl, StartingTheManagerLeavesTheProcessSignalsAlone)
{
    ZGamepadManager::Hooks hooks;
    hooks.pollTimer = false;
    ZGamepadManager manager(nullptr, hooks);
    ASSERT_TRUE(manager.isActive());
    // SDL may install its own handlers for these two signals when it starts, which would turn
    // Ctrl+C into an SDL event instead of ending the process.
    for (int signal : {SIGINT, SIGTERM}) {
        // The keyword struct is needed because a function of the same name hides the type. Passing
        // null as the new action makes the call below a pure read.
        struct sigaction current;
        ASSERT_EQ(sigaction(signal, nullptr, &current), 0);
        EXPECT_EQ(current.sa_handler, SIG_DFL) << "signal " << signal;
    }
}
