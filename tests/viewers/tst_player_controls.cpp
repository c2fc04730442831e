// The transport bar and seek bar, built alone and driven by events.
#include "ZPlayerControls.h"
#include "ZSeekBar.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

// Drives the two widgets through direct calls and synthetic events, then checks their labels,
// menus, layout order and emitted signals. Each test builds its own widgets, so no state passes
// between tests. Signal spies are attached before the action they count, and most events are
// delivered synchronously, so results can be read on the next line. Small helpers flatten hidden
// widgets and menu rows into string lists, which lets one comparison cover a whole state.
TEST(PlayerControls, FormatTime)
{
    // The rows sit on the rounding and padding edges: 999 ms truncates to 0:00, and 3599999 is the
    // last value without an hours field. Minutes are padded only once hours appear, so 36061000
    // gives 10:01:01 while 545000 gives 9:05.
    const QList<std::pair<qint64, const char*>> rows = {{0, "0:00"}, {999, "0:00"}, {61000, "1:01"}, {545000, "9:05"},
        {3599999, "59:59"}, {3600000, "1:00:00"}, {36061000, "10:01:01"}};
    for (const auto& [ms, text] : rows)
        EXPECT_EQ(ZPlayerControls::formatTime(ms), QString::fromLatin1(text)) << ms;
}

TEST(PlayerControls, TimeLabelsAndVolumeEcho)
{
    ZPlayerControls controls;
    EXPECT_EQ(controls.timeLabel()->text(), QStringLiteral("0:00"));
    EXPECT_EQ(controls.remainingLabel()->text(), QStringLiteral("-0:00 / 0:00"));
    controls.setDuration(125000);
    EXPECT_EQ(controls.remainingLabel()->text(), QStringLiteral("-2:05 / 2:05"));
    // A position past the end, 200 s against 125 s, shows unclamped as elapsed time, while the
    // remaining time stops at zero.
    controls.setPosition(200000);
    EXPECT_EQ(controls.timeLabel()->text(), QStringLiteral("3:20"));
    EXPECT_EQ(controls.remainingLabel()->text(), QStringLiteral("-0:00 / 2:05"));

    QSignalSpy volume(&controls, &ZPlayerControls::volumeChangeRequested);
    // Setting the volume from code moves the slider without emitting a request; otherwise a player
    // echoing its volume back could start a loop.
    controls.setVolume(0.5f);
    EXPECT_EQ(controls.volumeSlider()->value(), 50);
    EXPECT_EQ(volume.count(), 0);
    // The step is in slider points: 50 - 70 clamps to 0. Unlike setVolume, this path emits a
    // request, as a fraction from 0 to 1.
    controls.adjustVolume(-70);
    EXPECT_EQ(controls.volumeSlider()->value(), 0);
    ASSERT_EQ(volume.count(), 1);
    EXPECT_FLOAT_EQ(volume.takeFirst().at(0).toFloat(), 0.0f);
}

TEST(PlayerControls, WheelStepsTheVolumeByTenClamped)
{
    ZPlayerControls controls;
    controls.resize(800, 58);
    QSignalSpy volume(&controls, &ZPlayerControls::volumeChangeRequested);
    const auto wheel = [&controls](int delta) {
        QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        QApplication::sendEvent(&controls, &event);
        return event.isAccepted();
    };
    EXPECT_TRUE(wheel(120));
    EXPECT_EQ(controls.volumeSlider()->value(), 100);
    ASSERT_EQ(volume.count(), 1);
    EXPECT_FLOAT_EQ(volume.at(0).at(0).toFloat(), 1.0f);
    // A zero delta counts as a downward step, so 100 becomes 90.
    wheel(0);
    EXPECT_EQ(controls.volumeSlider()->value(), 90);
}

namespace {

// Names come out in the order of this table, not in the order the widgets were hidden, so expected
// lists must follow the table.
QStringList hiddenNames(const ZPlayerControls& c)
{
    QStringList names;
    const QList<std::pair<QWidget*, const char*>> parts = {{c.remainingLabel(), "remaining"},
        {c.volumeSlider(), "volume"}, {c.timeLabel(), "time"}, {c.fullscreenButton(), "fullscreen"},
        {c.settingsButton(), "settings"}, {c.muteButton(), "mute"}, {c.seekBar(), "seek"}};
    for (const auto& [widget, name] : parts) {
        if (widget->isHidden())
            names.append(QLatin1String(name));
    }
    return names;
}

// The hidden elements at each width from wide to narrow, without repeats.
QList<QStringList> narrowingSteps(ZPlayerControls& controls)
{
    QList<QStringList> steps;
    // Steps of 5 pixels are fine enough to catch each stage separately; a stage narrower than that
    // could be skipped.
    for (int width = 900; width >= 150; width -= 5) {
        controls.resize(width, 58);
        ZTest::pump(2);
        const QStringList hidden = hiddenNames(controls);
        // Only the last entry is compared, so a state that comes back after a different one is
        // recorded again and shows up as an extra step.
        if (steps.isEmpty() || steps.last() != hidden)
            steps.append(hidden);
        EXPECT_FALSE(controls.playButton()->isHidden());
        EXPECT_FALSE(controls.closeButton()->isHidden());
    }
    return steps;
}

} // namespace

TEST(PlayerControls, NarrowingHidesInTheOrderForTracksAndWithout)
{
    ZPlayerControls withTracks;
    // One audio track with index 0 selected, and no subtitle tracks, with -1 for no selection.
    withTracks.setTracks({"English"}, 0, {}, -1, true);
    withTracks.show();
    QList<QStringList> steps = narrowingSteps(withTracks);
    // The assertion stops the test before the indexing below could run past the end of the list.
    ASSERT_GE(steps.size(), 6);
    EXPECT_EQ(steps[0], QStringList());
    EXPECT_EQ(steps[1], QStringList({"remaining"}));
    EXPECT_EQ(steps[2], QStringList({"remaining", "volume"}));
    EXPECT_EQ(steps[3], QStringList({"remaining", "volume", "time"}));
    EXPECT_EQ(steps[4], QStringList({"remaining", "volume", "time", "fullscreen"}));
    EXPECT_EQ(steps[5], QStringList({"remaining", "volume", "time", "fullscreen", "settings"}));

    ZPlayerControls without;
    without.show();
    steps = narrowingSteps(without);
    ASSERT_GE(steps.size(), 3);
    // Without tracks the settings button goes first. In the next step "remaining" is listed ahead
    // of it only because of the table order.
    EXPECT_EQ(steps[1], QStringList({"settings"}));
    EXPECT_EQ(steps[2], QStringList({"remaining", "settings"}));
}

TEST(PlayerControls, VolumePopsOutBeforeMuteAndReturnsAfterTheTimer)
{
    ZPlayerControls controls;
    controls.setTracks({"English"}, 0, {}, -1, true);
    controls.show();
    controls.resize(420, 58);
    ZTest::pump();
    // The pop-out needs a slider already hidden for lack of room, so the test stops here if 420
    // pixels no longer forces that.
    ASSERT_TRUE(controls.volumeSlider()->isHidden());
    QLayout* row = controls.layout();
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(controls.muteButton(), &enter);
    EXPECT_TRUE(controls.isVolumePopped());
    EXPECT_FALSE(controls.volumeSlider()->isHidden());
    // While popped, the slider sits directly before the mute button; at the end of the test it
    // must be back directly after it.
    EXPECT_EQ(row->indexOf(controls.volumeSlider()) + 1, row->indexOf(controls.muteButton()));

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(controls.muteButton(), &leave);
    // Leaving the button only starts a countdown, which gives the pointer 400 ms to cross to the
    // slider.
    ASSERT_TRUE(controls.unpopTimer()->isActive());
    EXPECT_EQ(controls.unpopTimer()->interval(), 400);
    // The pointer reaching the slider keeps it out.
    QApplication::sendEvent(controls.volumeSlider(), &enter);
    EXPECT_FALSE(controls.unpopTimer()->isActive());
    QApplication::sendEvent(controls.volumeSlider(), &leave);
    ASSERT_TRUE(controls.unpopTimer()->isActive());
    // Step the timer instead of waiting for it.
    QMetaObject::invokeMethod(controls.unpopTimer(), "timeout", Qt::DirectConnection);
    // The direct connection has already run the timeout handler by now, so the state can be
    // checked at once.
    EXPECT_FALSE(controls.isVolumePopped());
    EXPECT_TRUE(controls.volumeSlider()->isHidden());
    EXPECT_EQ(row->indexOf(controls.muteButton()) + 1, row->indexOf(controls.volumeSlider()));
}

namespace {

// Turns each action into one string, with " [off]" before " [x]" when both apply. The tab inside a
// text is kept; it separates the label from the right-hand column.
QStringList entries(const QMenu* menu)
{
    QStringList out;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            out.append(QStringLiteral("--"));
        else
            out.append(action->text() + (action->isEnabled() ? QString() : QStringLiteral(" [off]"))
                + (action->isChecked() ? QStringLiteral(" [x]") : QString()));
    }
    return out;
}

// The index must name an existing row that has a submenu; for a plain action the result is null.
QMenu* submenu(QMenu* menu, int index)
{
    return menu->actions().at(index)->menu();
}

} // namespace

TEST(PlayerControls, SettingsMenuCases)
{
    const QStringList speeds{
        "0.25\u00d7", "0.5\u00d7", "0.75\u00d7", "1\u00d7 [x]", "1.25\u00d7", "1.5\u00d7", "1.75\u00d7", "2\u00d7"};
    {
        ZPlayerControls audioOnly;
        // The caller owns the returned menu. Without tracks, the speed choices form the top level
        // instead of a submenu.
        std::unique_ptr<QMenu> menu(audioOnly.makeSettingsMenu());
        EXPECT_EQ(entries(menu.get()), speeds);
    }
    {
        ZPlayerControls bareVideo;
        // Empty track lists with the last flag set still give all three rows, with the two track
        // rows disabled.
        bareVideo.setTracks({}, -1, {}, -1, true);
        std::unique_ptr<QMenu> menu(bareVideo.makeSettingsMenu());
        EXPECT_EQ(entries(menu.get()), (QStringList{"Subtitles\tNone [off]", "Audio\tNone [off]", "Speed\t1\u00d7"}));
    }
    ZPlayerControls controls;
    controls.setTracks({"English (AAC)", "French"}, 1, {"English", "German"}, 0, true);
    controls.setReduceLoudSounds(true);
    QSignalSpy speed(&controls, &ZPlayerControls::speedChanged);
    QSignalSpy subtitle(&controls, &ZPlayerControls::subtitleTrackSelected);
    QSignalSpy reduce(&controls, &ZPlayerControls::reduceLoudSoundsToggled);
    {
        std::unique_ptr<QMenu> menu(controls.makeSettingsMenu());
        EXPECT_EQ(
            entries(menu.get()), (QStringList{"Subtitles\tEnglish", "Audio\tFrench \u00b7 Reduced", "Speed\t1\u00d7"}));
        // "Off" takes row 0, so subtitle track n is on row n + 1. In the audio menu the tracks
        // start at row 2, after the toggle and separator.
        EXPECT_EQ(entries(submenu(menu.get(), 0)), (QStringList{"Off", "English [x]", "German"}));
        EXPECT_EQ(entries(submenu(menu.get(), 1)),
            (QStringList{"Reduce loud sounds [x]", "--", "English (AAC)", "French [x]"}));
        submenu(menu.get(), 0)->actions().at(0)->trigger();
        // Row 5 of the speed list is 1.5×.
        submenu(menu.get(), 2)->actions().at(5)->trigger();
    }
    ASSERT_EQ(subtitle.count(), 1);
    EXPECT_EQ(subtitle.at(0).at(0).toInt(), -1);
    ASSERT_EQ(speed.count(), 1);
    EXPECT_DOUBLE_EQ(speed.at(0).at(0).toDouble(), 1.5);
    {
        // A menu is a snapshot, so it is built again to show the new speed. The reduction stays
        // checked at 1.5×, but its label now states the limit.
        std::unique_ptr<QMenu> menu(controls.makeSettingsMenu());
        EXPECT_EQ(entries(submenu(menu.get(), 1)).first(), QStringLiteral("Reduce loud sounds (at 1\u00d7 only) [x]"));
        EXPECT_EQ(menu->actions().at(2)->text(), QStringLiteral("Speed\t1.5\u00d7"));
        // Triggering the checked entry flips it, so the signal carries false.
        submenu(menu.get(), 1)->actions().at(0)->trigger();
    }
    ASSERT_EQ(reduce.count(), 1);
    EXPECT_FALSE(reduce.at(0).at(0).toBool());
    controls.setLiveMode(true);
    std::unique_ptr<QMenu> live(controls.makeSettingsMenu());
    EXPECT_EQ(live->actions().size(), 2);
}

TEST(SeekBar, GeometryHoverAndDragging)
{
    ZSeekBar bar;
    bar.resize(214, 18);
    // 214 wide less 7 on each side leaves 200; the 4 pixel track is centred in 18, at (18 - 4) / 2
    // = 7.
    EXPECT_EQ(bar.trackRect(), QRect(7, 7, 200, 4));
    // With no duration there is no scale to divide by, so positions map to the left edge and every
    // x tried maps to 0.
    EXPECT_EQ(bar.xFromPos(500), 7);
    EXPECT_EQ(bar.posFromX(100), 0);
    QSignalSpy hovered(&bar, &ZSeekBar::hovered);
    QTest::mouseMove(&bar, QPoint(50, 9));
    EXPECT_EQ(hovered.count(), 0); // duration 0: no hover

    bar.setDuration(10000);
    // 7 + 5000 * 200 / 10000 = 107, and the reverse mapping gives 5000 again. Points beyond the
    // track clamp to its ends.
    EXPECT_EQ(bar.xFromPos(5000), 107);
    EXPECT_EQ(bar.posFromX(107), 5000);
    EXPECT_EQ(bar.posFromX(-40), 0);
    EXPECT_EQ(bar.posFromX(400), 10000);
    bar.reportHover(57);
    ASSERT_EQ(hovered.count(), 1);
    EXPECT_EQ(hovered.at(0).at(0).toInt(), 57);
    EXPECT_EQ(hovered.at(0).at(1).toLongLong(), 2500);

    QSignalSpy seek(&bar, &ZSeekBar::seekRequested);
    QSignalSpy ended(&bar, &ZSeekBar::hoverEnded);
    // Pressing moves the bar at once to (57 - 7) * 10000 / 200 = 2500, but the seek request waits
    // for the release.
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(57, 9));
    EXPECT_TRUE(bar.isDragging());
    bar.setPosition(9000); // the player's position is ignored while dragging
    EXPECT_EQ(bar.position(), 2500);
    EXPECT_EQ(seek.count(), 0);
    // The release lies outside the widget in both directions; it still ends the drag, clamped to
    // the full duration, with a single seek.
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(300, 40));
    ASSERT_EQ(seek.count(), 1);
    EXPECT_EQ(seek.at(0).at(0).toLongLong(), 10000);
    EXPECT_EQ(ended.count(), 1);
}

TEST(SeekBar, ClipBandOnlyForAValidRange)
{
    const auto magentaPixels = [](qint64 start, qint64 end) {
        ZSeekBar bar;
        bar.resize(214, 18);
        bar.setDuration(10000);
        bar.setPosition(0);
        bar.setClipRange(start, end);
        const QImage image = bar.grab().toImage();
        int count = 0;
        // Scanning from 30 to 199 stays inside the track and clear of its left end, where position
        // 0 lies. Row 9 runs through the track's height.
        for (int x = 30; x < 200; ++x) {
            const QColor c = image.pixelColor(x, 9);
            // A pixel counts when red and blue both exceed green by more than 60, so exact theme
            // colours don't matter.
            count += c.red() - c.green() > 60 && c.blue() - c.green() > 60;
        }
        return count;
    };
    // The band spans x 47 to 167, about 120 pixels, so the limit of 50 leaves room for drawing
    // differences.
    EXPECT_GT(magentaPixels(2000, 8000), 50);
    // A reversed range or a negative start must draw no band at all.
    EXPECT_EQ(magentaPixels(8000, 2000), 0);
    EXPECT_EQ(magentaPixels(-1, 8000), 0);
}
