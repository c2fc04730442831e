// The viewers' window state in a private settings folder, the fading
// overlay and the scroll handle, driven by events with time stepped by
// calling what the timers would call.
#include "ZFadeWidget.h"
#include "ZScrollHandle.h"
#include "ZTestSupport.h"
#include "ZViewerRegistry.h"
#include "ZViewerWindowState.h"

#include "ZScreenFit.h"

#include <gtest/gtest.h>

#include <memory>

#include <QCursor>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// Opens the settings anew on each call. QSettings objects for the same organisation and name share
// their data within a process, so a value set through one temporary is visible to the next. It
// cannot be copied, and returning it directly needs no copy.
QSettings viewerSettings(const QString& name)
{
    return QSettings(QStringLiteral("Zelmor"), name);
}

class WindowState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every test gets its own settings name, so nothing saved by an earlier test can be read
        // by a later one.
        name = QStringLiteral("zstate-%1").arg(++counter);
        window.setGeometry(100, 120, 640, 480);
    }
    // Static because the framework builds a new fixture object for each test, and a plain member
    // would start from 0 every time.
    static inline int counter = 0;
    QString name;
    QWidget window;
};

} // namespace

TEST_F(WindowState, AMinimisedWindowWritesNothing)
{
    // The window was never shown, so this sets the state flag without involving the desktop.
    window.setWindowState(Qt::WindowMinimized);
    saveViewerWindowState(&window, name);
    EXPECT_TRUE(viewerSettings(name).allKeys().isEmpty());
}

TEST_F(WindowState, FullScreenWritesOnlyTheFlagAndKeepsTheGeometry)
{
    // Stores a normal geometry first, so that there is something the full-screen save below could
    // overwrite.
    saveViewerWindowState(&window, name);
    const QByteArray normal = viewerSettings(name).value(QStringLiteral("window/geometry")).toByteArray();
    ASSERT_FALSE(normal.isEmpty());

    QWidget other;
    other.setGeometry(0, 0, 300, 200);
    other.setWindowState(Qt::WindowFullScreen);
    const QString fresh = name + QStringLiteral("-fresh");
    saveViewerWindowState(&other, fresh);
    // Under a name with no earlier save, the flag has to be the only key. A geometry written now
    // would be that of the full screen, not a size to return to.
    EXPECT_EQ(viewerSettings(fresh).allKeys(), QStringList{QStringLiteral("window/fullScreen")});
    EXPECT_TRUE(viewerSettings(fresh).value(QStringLiteral("window/fullScreen")).toBool());

    other.setWindowState(Qt::WindowFullScreen);
    saveViewerWindowState(&other, name);
    // Byte for byte the geometry saved from the normal window, although a window of another size
    // was saved under the same name.
    EXPECT_EQ(viewerSettings(name).value(QStringLiteral("window/geometry")).toByteArray(), normal);
    EXPECT_TRUE(viewerWasFullScreen(name));
}

TEST_F(WindowState, ReopeningAfterFullScreenReturnsToItAndLeavingRestoresTheGeometry)
{
    window.show();
    ZTest::pump();
    // No geometry has been saved yet at this point, and the save in full screen below writes only
    // the flag. The size checked at the end must therefore be stored by this call, before the
    // window changes.
    setViewerFullScreen(&window, true, name);
    EXPECT_TRUE(window.isFullScreen());
    saveViewerWindowState(&window, name);
    window.close();

    QWidget reopened;
    // Deliberately not 640 x 480, so that the final size can only have come from the settings.
    reopened.setGeometry(0, 0, 200, 100);
    // Has to come before show(), because restoring leaves a visible window alone.
    restoreViewerWindowState(&reopened, name);
    EXPECT_TRUE(reopened.windowState().testFlag(Qt::WindowFullScreen));
    reopened.show();
    ZTest::pump();
    setViewerFullScreen(&reopened, false, name);
    ZTest::pump();
    EXPECT_FALSE(reopened.isFullScreen());
    EXPECT_EQ(reopened.size(), QSize(640, 480));
}

TEST_F(WindowState, AVisibleWindowAndAFullScreenWindowAreLeftAlone)
{
    // Asks for full screen in the settings, so that only the window being visible can keep the
    // restore from acting.
    viewerSettings(name).setValue(QStringLiteral("window/fullScreen"), true);
    window.show();
    restoreViewerWindowState(&window, name);
    EXPECT_FALSE(window.isFullScreen());

    window.setWindowState(Qt::WindowFullScreen);
    // Toggling maximised is ignored in full screen, so the window does not drop out of that mode.
    toggleViewerMaximized(&window);
    EXPECT_FALSE(window.isMaximized());
    EXPECT_TRUE(window.isFullScreen());
    // A null window is accepted and nothing happens.
    toggleViewerMaximized(nullptr);
}

TEST_F(WindowState, RestoringWithoutStoredGeometryChangesNothing)
{
    EXPECT_FALSE(restoreViewerGeometry(&window, name));
    // Bytes that are not a saved geometry count as none: the call reports false and the window
    // keeps its size.
    viewerSettings(name).setValue(QStringLiteral("window/geometry"), QByteArray("not a geometry"));
    EXPECT_FALSE(restoreViewerGeometry(&window, name));
    EXPECT_EQ(window.size(), QSize(640, 480));
}

// The board's default window sizes apply only to a window with no remembered size.
TEST_F(WindowState, ARememberedSizeWinsOverTheBoardsDefault)
{
    saveViewerWindowState(&window, name);
    QPointer<QWidget> slot;
    ZViewerOpenRequest request;
    // The request holds only the address of the slot, so the slot has to outlive every call made
    // with the request.
    request.windowSlot = &slot;
    request.defaultSize = QSize(900, 700);
    QWidget* made = ZViewerRegistry::ensureWindow(request, name, [](QWidget*) { return new QWidget; });
    ASSERT_EQ(made, slot.data());
    EXPECT_EQ(made->size(), QSize(640, 480));
    // While the slot still holds a window, that window is returned and the factory's new one is
    // not used.
    EXPECT_EQ(ZViewerRegistry::ensureWindow(request, name, [](QWidget*) { return new QWidget; }), made);
    // Deleting the window also clears the QPointer slot, which is why the same request creates a
    // new window below.
    delete made;

    QWidget* fresh
        = ZViewerRegistry::ensureWindow(request, name + QStringLiteral("-none"), [](QWidget*) { return new QWidget; });
    // The default is cut to the free area in each direction. On a free area of 800 x 600, for
    // example, 900 x 700 becomes 800 x 600.
    EXPECT_EQ(fresh->size(), QSize(900, 700).boundedTo(ZScreenFit::availableArea(fresh).size()))
        << "the default, within the screen";
    delete fresh;
}

// A window with no remembered place opens centred on the board's window,
// inside the screen's free area, wherever that window stands.
TEST_F(WindowState, AWindowWithNoPlaceOfItsOwnOpensOverTheBoardsWindow)
{
    const QRect area = ZScreenFit::availableArea(nullptr);
    ASSERT_FALSE(area.isEmpty());
    QWidget board;
    board.resize(600, 400);
    // The first board is centred by taking off half of its 600 x 400. The second starts 400 px
    // from the right edge, so 200 px of it lie outside and its centre is 100 px from that edge. A
    // window 500 px wide centred there would stick out by 150 px.
    const struct
    {
        const char* name;
        QPoint boardAt; // from the area's top left
        bool shown;
    } cases[] = {
        {"board in the middle", QPoint(area.width() / 2 - 300, area.height() / 2 - 200), true},
        {"board partly off the right edge", QPoint(area.width() - 400, 40), true},
        {"no board shown", QPoint(0, 0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        board.move(area.topLeft() + c.boardAt);
        board.setVisible(c.shown);
        // A new slot for each case, since a filled one would return the window of the case before.
        QPointer<QWidget> slot;
        ZViewerOpenRequest request;
        request.windowSlot = &slot;
        request.parentWindow = &board;
        request.defaultSize = QSize(500, 300);
        // The factory makes a widget without a parent, so the test owns it. It is deleted at the
        // end of each pass, before the slot and the request go.
        std::unique_ptr<QWidget> made(ZViewerRegistry::ensureWindow(
            request, name + QStringLiteral("-unplaced"), [](QWidget*) { return new QWidget; }));
        ASSERT_TRUE(made);
        EXPECT_TRUE(area.contains(made->geometry()));
        const QPoint expected = c.shown ? board.frameGeometry().center() : area.center();
        const QPoint centre = made->geometry().center();
        // 300 is half the board's width and 250 half the new window's, so the sum is where the
        // right edge of a centred window would fall. The second case gives width - 400 + 550 =
        // width + 150, which does not fit, and the window must end at the area's right edge.
        if (c.boardAt.x() + 300 + 250 <= area.width())
            EXPECT_LE((centre - expected).manhattanLength(), 2) << centre.x() << "," << centre.y();
        else
            EXPECT_EQ(made->geometry().right(), area.right()) << "moved the least to stay on the screen";
    }
}

namespace {

class FadeOverlay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host.resize(400, 300);
        fade = new ZFadeWidget(&host);
        // Away from the pointer, which rests at the top-left corner.
        fade->setGeometry(150, 200, 200, 40);
        // A pointer resting over the overlay could hold it up and upset the timer checks.
        QCursor::setPos(host.mapToGlobal(QPoint(5, 5)));
        host.show();
        ZTest::pump();
    }

    // Runs fade steps until the fade timer stops; the number of steps run.
    int fadeToEnd()
    {
        int steps = 0;
        // Bounded like the loops of the video view tests, so a timer that never stops shows up as
        // a wrong step count.
        while (fade->fadeTimer()->isActive() && steps < 100) {
            fade->onFadeStep();
            ++steps;
        }
        return steps;
    }

    // Delivers the event at once and only to the given object. Enter has to be a real QEnterEvent,
    // because Qt's handlers take that type; a plain QEvent is enough for Leave.
    static void send(QObject* to, QEvent::Type type)
    {
        if (type == QEvent::Enter) {
            QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
            QCoreApplication::sendEvent(to, &event);
        } else {
            QEvent event(type);
            QCoreApplication::sendEvent(to, &event);
        }
    }

    QWidget host;
    ZFadeWidget* fade = nullptr;
};

} // namespace

// Opacity falls by 0.06 a step: 16 steps leave 0.04, and the 17th is held at 0. It rises by 0.12:
// 8 steps reach 0.96, and the 9th is held at 1.
TEST_F(FadeOverlay, FadesOutInSeventeenStepsAndInInNineWithoutEverHiding)
{
    EXPECT_DOUBLE_EQ(fade->opacity(), 1.0);
    EXPECT_TRUE(fade->hideTimer()->isActive());
    EXPECT_EQ(fade->hideTimer()->interval(), 3000);
    EXPECT_TRUE(fade->hideTimer()->isSingleShot());
    EXPECT_EQ(fade->fadeTimer()->interval(), 16);

    QSignalSpy hidden(fade, &ZFadeWidget::fullyHidden);
    fade->onHideTimerExpired();
    EXPECT_EQ(fadeToEnd(), 17);
    EXPECT_DOUBLE_EQ(fade->opacity(), 0.0);
    EXPECT_EQ(hidden.count(), 1);
    // At opacity 0 the widget still counts as visible, so it can go on receiving the events that
    // bring it back.
    EXPECT_TRUE(fade->isVisible());

    fade->reveal();
    EXPECT_EQ(fadeToEnd(), 9);
    EXPECT_DOUBLE_EQ(fade->opacity(), 1.0);
    // Still the one signal from the fade out; coming back adds none.
    EXPECT_EQ(hidden.count(), 1);
}

TEST_F(FadeOverlay, RevealOnAShownOverlayOnlyRestartsTheCountdown)
{
    // Stopped by hand so that an active timer afterwards can only be the work of reveal().
    fade->hideTimer()->stop();
    fade->reveal();
    EXPECT_TRUE(fade->hideTimer()->isActive());
    EXPECT_FALSE(fade->fadeTimer()->isActive());
}

TEST_F(FadeOverlay, AReversalContinuesFromTheCurrentOpacity)
{
    fade->onHideTimerExpired();
    for (int i = 0; i < 5; ++i)
        fade->onFadeStep();
    // 1.0 - 5 * 0.06 = 0.7, with a tolerance because repeated subtraction gathers rounding errors.
    EXPECT_NEAR(fade->opacity(), 0.7, 1e-9);
    fade->reveal();
    EXPECT_EQ(fadeToEnd(), 3); // 0.82, 0.94, 1.0
    EXPECT_DOUBLE_EQ(fade->opacity(), 1.0);
}

TEST_F(FadeOverlay, ExpiryAtZeroRunsOneStepAndSignalsAgain)
{
    fade->onHideTimerExpired();
    fadeToEnd();
    QSignalSpy hidden(fade, &ZFadeWidget::fullyHidden);
    fade->onHideTimerExpired();
    // There is nothing left to fade, yet the timer is started and the one step it runs meets the
    // end at 0 again. Listeners must therefore expect the signal more than once without a reveal
    // in between.
    EXPECT_EQ(fadeToEnd(), 1);
    EXPECT_EQ(hidden.count(), 1);
}

TEST_F(FadeOverlay, ThePointerOverALaterChildHoldsTheOverlayUp)
{
    // Added after the overlay was built, so watching only the children present at construction
    // would miss it. An Enter sent to a child is not passed on to its parent.
    auto* button = new QLabel(QStringLiteral("later"), fade);
    fade->onHideTimerExpired();
    fadeToEnd();
    send(button, QEvent::Enter);
    EXPECT_FALSE(fade->hideTimer()->isActive()) << "never fades while the pointer is over it";
    EXPECT_TRUE(fade->fadeTimer()->isActive());
    fadeToEnd();
    EXPECT_DOUBLE_EQ(fade->opacity(), 1.0);

    // From the child onto the overlay itself: still under the pointer.
    fade->setAttribute(Qt::WA_UnderMouse, true);
    // The overlay's under-mouse attribute is set by hand, as events sent to the child do not
    // change it. Leaving the child while it is set must not start the countdown.
    send(button, QEvent::Leave);
    EXPECT_FALSE(fade->hideTimer()->isActive());
    // Off the overlay: the countdown starts.
    fade->setAttribute(Qt::WA_UnderMouse, false);
    send(fade, QEvent::Leave);
    EXPECT_TRUE(fade->hideTimer()->isActive());
}

namespace {

class ScrollHandle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host.resize(100, 220);
        bar = new QScrollBar(Qt::Vertical, &host);
        // The hidden scroll bar still keeps the range, page step and value that the handle reads
        // and changes.
        bar->hide();
        handle = new ZScrollHandle(bar, Qt::Vertical, &host);
        // The track is 200 px long, and the expected pixel numbers in these tests are worked out
        // from that.
        handle->setGeometry(0, 0, 8, 200);
        host.show();
        ZTest::pump();
    }

    // Local and global positions are derived from the same point, so the handle sees a consistent
    // event whichever it uses. The buttons argument is what is held down during the event, hence
    // none on release.
    void mouse(QEvent::Type type, int y, Qt::MouseButtons buttons)
    {
        QMouseEvent event(
            type, QPointF(4, y), handle->mapToGlobal(QPointF(4, y)), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &event);
    }

    QWidget host;
    QScrollBar* bar = nullptr;
    ZScrollHandle* handle = nullptr;
};

} // namespace

TEST_F(ScrollHandle, ThumbLengthAndPosition)
{
    EXPECT_EQ(handle->width(), 8);
    struct Case
    {
        int maximum;
        int page;
        int value;
        int size;
        int pos;
    };
    // The thumb is 200 * page / (maximum + page), but at least 20 px, and its position is the free
    // travel times value / maximum. Range 100 and page 100 give 100 px with 100 px of travel, so
    // value 50 sits at 50. Range 100000 and page 10 would give almost nothing, so 20 px is used
    // and half of the 180 px travel is 90. With a range of 0 the thumb fills the track.
    const QList<Case> cases = {
        {100, 100, 50, 100, 50},
        {100, 100, 100, 100, 100},
        {100000, 10, 50000, 20, 90},
        {0, 10, 0, 200, 0},
    };
    for (const Case& c : cases) {
        bar->setRange(0, c.maximum);
        bar->setPageStep(c.page);
        bar->setValue(c.value);
        EXPECT_EQ(handle->handleSize(), c.size) << c.maximum;
        EXPECT_EQ(handle->handlePos(), c.pos) << c.maximum;
    }
}

TEST_F(ScrollHandle, NothingIsDrawnOrDraggedWhenTheContentFits)
{
    bar->setRange(0, 0);
    // Converted to a format with an alpha channel, so that an untouched pixel reads as fully
    // transparent.
    const QImage picture = handle->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ASSERT_EQ(qAlpha(picture.pixel(x, y)), 0);
    // With no range there is nowhere to move to, so neither the press nor the drag may change the
    // value.
    mouse(QEvent::MouseButtonPress, 10, Qt::LeftButton);
    mouse(QEvent::MouseMove, 150, Qt::LeftButton);
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(ScrollHandle, PagingRepeatsAfterAPauseAndStopsAtThePointer)
{
    bar->setRange(0, 1000);
    bar->setPageStep(100); // thumb 20 px at 0
    // repeatStep() is given no position, so the real pointer is put at the same 60 px as the
    // press.
    QCursor::setPos(handle->mapToGlobal(QPoint(4, 60)));
    // The thumb covers 0 to 20 px, so a press at 60 lands on the track behind it and pages forward
    // instead of starting a drag.
    mouse(QEvent::MouseButtonPress, 60, Qt::LeftButton);
    EXPECT_EQ(bar->value(), 100) << "pages at once";
    ASSERT_NE(handle->repeatTimer(), nullptr);
    EXPECT_TRUE(handle->repeatTimer()->isSingleShot());
    EXPECT_EQ(handle->repeatTimer()->interval(), 350);

    // The first repeat ends the long pause: the timer changes from a single shot of 350 ms to
    // repeating every 60 ms.
    handle->repeatStep();
    EXPECT_EQ(bar->value(), 200);
    EXPECT_FALSE(handle->repeatTimer()->isSingleShot());
    EXPECT_EQ(handle->repeatTimer()->interval(), 60);
    // The thumb (at 180 * value / 1000) passes the pointer at 60 px.
    for (int i = 0; i < 10; ++i)
        handle->repeatStep();
    // At value 200 the thumb covers 36 to 56 px and has not reached the pointer. At 300 it covers
    // 54 to 74, so paging stops there and the remaining calls do nothing. The two checks together
    // say that the pointer lies within the thumb.
    EXPECT_LE(handle->handlePos() + handle->handleSize(), 60 + handle->handleSize());
    EXPECT_GT(handle->handlePos() + handle->handleSize(), 60);
    const int stopped = bar->value();
    handle->repeatStep();
    EXPECT_EQ(bar->value(), stopped);

    mouse(QEvent::MouseButtonRelease, 60, Qt::NoButton);
    EXPECT_FALSE(handle->repeatTimer()->isActive());
    // Clearing the action as well as the timer means that no paging is left pending for the next
    // press.
    EXPECT_EQ(handle->repeatAction(), QAbstractSlider::SliderNoAction);
}

TEST_F(ScrollHandle, ADragFollowsThePointerAndStopsAtTheEnds)
{
    bar->setRange(0, 100);
    bar->setPageStep(100); // thumb 100 px, travel 100 px
    // At value 0 the thumb covers 0 to 100 px, so this press takes hold of it 50 px from its
    // start.
    mouse(QEvent::MouseButtonPress, 50, Qt::LeftButton);
    EXPECT_TRUE(handle->isDragging());
    mouse(QEvent::MouseMove, 80, Qt::LeftButton);
    // The pointer moved 80 - 50 = 30 px, and with 100 px of travel for a range of 100 each pixel
    // is one unit.
    EXPECT_EQ(bar->value(), 30);
    mouse(QEvent::MouseMove, 900, Qt::LeftButton);
    // Far beyond the end the value is held at the maximum, and the next move holds it at 0 in the
    // same way.
    EXPECT_EQ(bar->value(), 100);
    mouse(QEvent::MouseMove, -900, Qt::LeftButton);
    EXPECT_EQ(bar->value(), 0);
    mouse(QEvent::MouseButtonRelease, 0, Qt::NoButton);
    EXPECT_FALSE(handle->isDragging());
    // Once the button is released, a move over the handle no longer changes the value.
    mouse(QEvent::MouseMove, 90, Qt::NoButton);
    EXPECT_EQ(bar->value(), 0);
}

// A fully shown overlay with a background of its own hides what lies beneath
// it, so a child's repaint leaves that alone; while it fades, what lies
// beneath shows through and is painted with it. Shown again, the overlay
// draws as before.
TEST_F(FadeOverlay, OnlyAFadingOverlayLetsAChildsRepaintReachWhatLiesBeneath)
{
    // Filling itself with a solid colour makes the overlay opaque, which lets Qt leave out the
    // widgets underneath when a child repaints.
    fade->setAutoFillBackground(true);
    QPalette palette = fade->palette();
    palette.setColor(QPalette::Window, QColor(0x16, 0x16, 0x16));
    fade->setPalette(palette);
    auto* label = new QLabel(QStringLiteral("address"), fade);
    label->setGeometry(10, 10, 100, 20);
    label->show();
    ZTest::pump();
    // Kept as the reference for the last check. It is taken before the counters are set up, so the
    // painting done for it is not counted.
    const QImage shown = host.grab().toImage();
    ZTest::PaintCounter onHost(&host);
    ZTest::PaintCounter onLabel(label);

    // A graphics effect would make Qt paint what lies beneath as well, so a fully shown overlay
    // must not have one.
    EXPECT_EQ(fade->graphicsEffect(), nullptr);
    label->setText(QStringLiteral("another address"));
    // A changed label is only scheduled for repainting, so the test has to wait for the paint
    // before looking at the host's count.
    ASSERT_TRUE(QTest::qWaitFor([&] { return onLabel.paints > 0; }));
    EXPECT_EQ(onHost.paints, 0);

    fade->onHideTimerExpired();
    // One step is enough to leave full opacity and bring the effect into use.
    fade->onFadeStep();
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(fade->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_DOUBLE_EQ(effect->opacity(), fade->opacity());
    EXPECT_LT(fade->opacity(), 1.0);
    onLabel.paints = 0;
    label->setText(QStringLiteral("a third address"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return onLabel.paints > 0; }));
    EXPECT_GT(onHost.paints, 0);

    fade->reveal();
    fadeToEnd();
    EXPECT_EQ(fade->graphicsEffect(), nullptr);
    // Puts the first text back, without which the final picture could not equal the reference.
    label->setText(QStringLiteral("address"));
    ZTest::pump();
    // Every pixel has to match, so a trace of the fade left behind in the drawing would show up
    // here.
    EXPECT_EQ(host.grab().toImage(), shown);
}
