// The web viewer window against the real web engine: its two modes, the
// window state of each, full screen, the video keys, wheel and drags, the
// frame capture and the toolbar choice. Pages and the stand-in player API
// come from a loopback server written here.
#include "ZFadeWidget.h"
#include "ZServiceHosts.h"
#include "ZTestHooks.h"
#include "ZTestSupport.h"
#include "ZViewerRegistry.h"
#include "ZWebEnginePage.h"
#include "ZWebProfile.h"
#include "ZWebVideo.h"
#include "ZWebViewers.h"
#include "ZWebWindow.h"
#include "ZWebWindowParts.h"
#include "tst_web_support.h"

#include <gtest/gtest.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

// Set before main runs, as the engine flags and the shared contexts have to precede the
// application object. Each case built on the fixture asserts it in SetUp.
const bool webEngineReady = WebTest::prepareWebEngineProcess();

// The id has to match the /embed/ route that SetUp serves, or the player's iframe would load a 404
// page.
const QString Video = QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk");

// Gives each case a fresh window over cleared settings and a server that also stands in for the
// video site. The window is deleted in TearDown, before the server member is destroyed, so its
// page never outlives the server.
class WebWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(webEngineReady);
        // Cleared before the window is built, so that no geometry, full screen or toolbar choice
        // left by an earlier case is picked up.
        for (const char* name : {"zweb", "zwebvideo"})
            QSettings(QStringLiteral("Zelmor"), QString::fromLatin1(name)).clear();
        QSettings(QStringLiteral("Zelmor Software"), QStringLiteral("Zelmor")).remove(QStringLiteral("web"));
        server.page("/page",
            "<!DOCTYPE html><html><head><title>Loopback page</title></head><body style='background:#fff'>"
            "<h1>Loopback page</h1><a id=link href='/second'>second</a>"
            "<input id=field><button id=fs onclick='document.documentElement.requestFullscreen()' "
            "style='position:fixed;left:0;top:100px;width:300px;height:200px'>full</button>"
            "</body></html>");
        server.page("/second", "<!DOCTYPE html><html><head><title>Second</title></head><body>second</body></html>");
        // The red background, 204 in the red channel, is what the capture case looks for in
        // grabbed pixels.
        server.page("/embed/abcdefghijk", "<!DOCTYPE html><html><body style='background:#c00'>player</body></html>");
        server.route("/iframe_api", {"text/javascript", WebTest::standInPlayerApi(), {}});
        // Sends the player address and the player script to this server. Without it they would go
        // to the proxy that is not there and fail.
        ZTestHooks::setServiceHost(QString::fromLatin1(ZServiceHosts::VideoSiteEmbed), server.origin());
        window = new ZWebWindow;
        window->resize(800, 600);
    }
    // Runs after a failed SetUp too; the window is then still null and deleting it does nothing.
    void TearDown() override
    {
        delete window;
        ZTestHooks::resetServiceHosts();
    }

    QWebEnginePage* page() const { return window->view()->page(); }
    // Starts the load and then listens for its end, so the signal must not come from within
    // loadUrl. True needs both an answer in time and a successful load.
    bool loaded(const QUrl& url, bool fullScreen = false, bool minimized = false)
    {
        window->loadUrl(url, fullScreen, minimized);
        bool ok = false;
        return WebTest::waitForLoad(page(), &ok) && ok;
    }
    bool videoReady()
    {
        return loaded(QUrl(Video)) && WebTest::waitForScript(page(), QStringLiteral("window.zready===true"));
    }
    // No recorded call contains a space, so joining and splitting on spaces gives the calls back
    // one by one. An empty record gives an empty list and not one empty string.
    QStringList calls()
    {
        return WebTest::evaluate(page(), QStringLiteral("window.zcalls.join(' ')"))
            .toString()
            .split(' ', Qt::SkipEmptyParts);
    }
    // The widget inside the view that takes the input. It can still be null after a load, so cases
    // wait for it before they send keys or mouse events.
    QWidget* proxy() const { return window->view()->focusProxy(); }

    WebTest::LoopbackServer server;
    ZWebWindow* window = nullptr;
};

TEST_F(WebWindowTest, ModeFollowsTheAddress)
{
    // Video mode needs https, a known host and a single video. The third and fifth rows both carry
    // a valid id and a list; the text "playlist?list=" in the fifth keeps it in page mode.
    const struct
    {
        const char* url;
        bool video;
    } cases[] = {
        {"https://www.youtube.com/watch?v=abcdefghijk", true},
        {"https://youtu.be/abcdefghijk", true},
        {"https://www.youtube.com/watch?v=abcdefghijk&list=PL1", true},
        {"https://www.youtube.com/playlist?list=PL1", false},
        {"https://www.youtube.com/watch?v=abcdefghijk&playlist?list=PL1", false},
        {"http://www.youtube.com/watch?v=abcdefghijk", false},
        {"https://m.youtube.com/watch?v=abcdefghijk", false},
        {"https://example.test/", false},
    };
    // Nothing is waited for, so mode, bars, cover and spinner must all be switched inside loadUrl.
    // Each load simply replaces the one before.
    for (const auto& c : cases) {
        window->loadUrl(QUrl(QString::fromLatin1(c.url)), false, false);
        EXPECT_EQ(window->inVideoMode(), c.video) << c.url;
        // isHidden reports the widget's own state, while isVisible would also depend on whether
        // the window is shown.
        EXPECT_EQ(window->toolbar()->isHidden(), c.video) << c.url;
        EXPECT_EQ(window->closeOverlay()->isHidden(), !c.video) << c.url;
        EXPECT_EQ(window->addressBar()->isHidden(), c.video) << c.url;
        EXPECT_EQ(window->stateName(), c.video ? QStringLiteral("zwebvideo") : QStringLiteral("zweb")) << c.url;
        EXPECT_FALSE(window->cover()->isHidden()) << c.url;
        EXPECT_TRUE(window->spinner()->timer()->isActive()) << c.url;
    }
    // A successful load takes the cover and the spinner away; a failed one
    // stops the spinner and says on the cover why the page did not come.
    ASSERT_TRUE(loaded(server.url(QStringLiteral("/page"))));
    EXPECT_TRUE(window->cover()->isHidden());
    EXPECT_TRUE(window->spinner()->isHidden());
    EXPECT_FALSE(window->spinner()->timer()->isActive());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Loopback page"));
    EXPECT_EQ(window->addressBar()->text(), server.url(QStringLiteral("/page")).toDisplayString());
    EXPECT_TRUE(window->loadError()->isHidden());
    // No server of this test listens on port 1, so the load ends with an error.
    EXPECT_FALSE(loaded(QUrl(QStringLiteral("http://127.0.0.1:1/"))));
    EXPECT_FALSE(window->cover()->isHidden());
    EXPECT_TRUE(window->spinner()->isHidden());
    EXPECT_FALSE(window->spinner()->timer()->isActive());
    ASSERT_FALSE(window->loadError()->isHidden());
    EXPECT_TRUE(window->loadError()->text().startsWith(QStringLiteral("This page could not be loaded.\n")));
    // The fixed sentence and the address alone would need fewer line breaks; more than two show
    // that the engine's reason stands between them.
    EXPECT_GT(window->loadError()->text().count(QLatin1Char('\n')), 2) << "with the reason";
    EXPECT_TRUE(window->loadError()->text().endsWith(QStringLiteral("http://127.0.0.1:1/")))
        << window->loadError()->text().toStdString();
    EXPECT_TRUE(window->addressBar()->isEnabled());
    // The next load takes the text away and turns the spinner again.
    ASSERT_TRUE(loaded(server.url(QStringLiteral("/page"))));
    EXPECT_TRUE(window->loadError()->isHidden());
}

// The dots turn in a little window of their own held over the spinner's
// place, so that their turns leave the web window (and its web view) alone.
TEST_F(WebWindowTest, TheSpinnerTurnsInItsOwnWindowOverTheCover)
{
    ZWebSpinner* spinner = window->spinner();
    QWidget* face = spinner->face();
    // Ends the case where the spinner has no window of its own, since the rest works on the face.
    ASSERT_NE(face, nullptr) << "runs on X11";
    EXPECT_TRUE(face->isWindow());
    // The second load raises the window that is already up; the face stays on top.
    WebTest::SilentServer held;
    for (int load = 0; load < 2; ++load)
        window->loadUrl(held.url(), false, false);
    ASSERT_TRUE(WebTest::waitUntil([&] { return face->isVisible(); }));
    EXPECT_EQ(face->size(), QSize(ZWebSpinner::Size, ZWebSpinner::Size));
    // The face is a window, so its position is in screen coordinates, while the spinner's is
    // relative to its parent; mapToGlobal makes them comparable.
    EXPECT_EQ(face->pos(), spinner->mapToGlobal(QPoint(0, 0)));
    EXPECT_EQ(
        spinner->pos(), QPoint((window->width() - ZWebSpinner::Size) / 2, (window->height() - ZWebSpinner::Size) / 2));
    EXPECT_FALSE(face->isActiveWindow());

    // Turns by hand: each repaints the face, never the spinner's own place
    // in the web window or the cover under it.
    spinner->stop();
    // Counting starts after the spinner's timer has been stopped, so the paints come from the
    // turns made by hand.
    ZTest::PaintCounter onFace(face), onSpinner(spinner), onCover(window->cover());
    const int start = spinner->angle();
    for (int i = 1; i <= 5; ++i) {
        // Called by name because timeout is a private signal that outside code cannot emit. A
        // direct connection makes the turn happen before the call returns.
        QMetaObject::invokeMethod(spinner->timer(), "timeout", Qt::DirectConnection);
        // Qt merges pending updates into one paint, so each turn waits for its own; otherwise five
        // turns could end in a single paint.
        ASSERT_TRUE(WebTest::waitUntil([&] { return onFace.paints >= i; }));
    }
    // Each turn is 4 degrees, so five make 20. From 350 the angle would wrap round to 10.
    EXPECT_EQ(spinner->angle(), (start + 20) % 360);
    EXPECT_EQ(onSpinner.paints, 0);
    EXPECT_EQ(onCover.paints, 0);
    // On the screen the dots lie over the black cover.
    QScreen* screen = window->screen();
    // Taken from the screen because the face is a separate window, which a grab of the web window
    // would leave out.
    const QImage shot = screen->grabWindow(0, window->x(), window->y(), window->width(), window->height()).toImage();
    WebTest::keepScreenshot(QPixmap::fromImage(shot), QStringLiteral("web-window-loading"));
    // The image starts at the window's corner, so window coordinates serve as pixel coordinates,
    // at a scale factor of 1.
    const QRect dots(spinner->mapTo(window, QPoint(0, 0)), spinner->size());
    // Black has no blue in it, so pixels above 100 belong to the dots. Each match adds 1 to the
    // count.
    int coloured = 0;
    for (int y = dots.top(); y <= dots.bottom(); ++y)
        for (int x = dots.left(); x <= dots.right(); ++x)
            coloured += shot.pixelColor(x, y).blue() > 100;
    EXPECT_GT(coloured, 20);
    // Twenty pixels left of the spinner there is just the cover, which must be pure black.
    EXPECT_EQ(shot.pixelColor(dots.left() - 20, dots.top()), QColor(Qt::black));

    // The face follows the window and goes with it.
    window->move(window->pos() + QPoint(37, 23));
    EXPECT_TRUE(WebTest::waitUntil([&] { return face->pos() == spinner->mapToGlobal(QPoint(0, 0)); }));

    // A successful load takes it away with the spinner; hiding the window
    // takes it away at once.
    window->loadUrl(server.url(QStringLiteral("/page")), false, false);
    ASSERT_TRUE(WebTest::waitUntil([&] { return spinner->isHidden(); }));
    EXPECT_FALSE(face->isVisible());
    window->loadUrl(held.url(), false, false);
    ASSERT_TRUE(WebTest::waitUntil([&] { return face->isVisible(); }));
    window->hide();
    // Checked without a wait: the face must be gone when hide() returns, or it would be left
    // floating alone on the screen.
    EXPECT_FALSE(face->isVisible());
}

// Counts the X server's expose events for one window. A marker (a property
// written on the window) tells when every event the server made before it
// has been seen, as the server sends events in order.
class ExposeWatch : public QAbstractNativeEventFilter
{
public:
    // Needs the xcb platform, where nativeInterface has a connection to give. winId makes the
    // native window if there is none yet. The marker also relies on Qt having asked the server for
    // property events on its windows.
    explicit ExposeWatch(QWidget* window)
        : m_window(xcb_window_t(window->winId()))
        , m_connection(qApp->nativeInterface<QNativeInterface::QX11Application>()->connection())
    {
        // X takes atom names by length, so the closing zero is left out. The 0 for "only if
        // exists" lets the server create the atom.
        static const char name[] = "ZM_TEST_MARKER";
        xcb_intern_atom_reply_t* atom
            = xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, sizeof name - 1, name), nullptr);
        m_marker = atom ? atom->atom : XCB_ATOM_NONE;
        // xcb replies are allocated with malloc and belong to the caller.
        std::free(atom);
        qApp->installNativeEventFilter(this);
    }
    ~ExposeWatch() override { qApp->removeNativeEventFilter(this); }

    // Counts from construction on; a case that wants the exposes of one step settles first and
    // then sets this to 0.
    int exposes = 0;

    // Waits until everything the server did before this call has come in.
    bool settle()
    {
        // Markers are numbered by count, so a second call waits for the second notice and is not
        // ended by a late first one.
        const int wanted = ++m_markersSent;
        const uint32_t value = uint32_t(wanted);
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, m_marker, XCB_ATOM_CARDINAL, 32, 1, &value);
        // xcb buffers requests; without the flush the marker might never leave and the wait would
        // run out.
        xcb_flush(m_connection);
        return WebTest::waitUntil([&] { return m_markersSeen >= wanted; });
    }

    // Always returns false, so Qt still handles each event and the window behaves as it would
    // without the watch.
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit marks events sent by another client; masking it off leaves the event type.
        switch (event->response_type & 0x7f) {
        case XCB_EXPOSE:
            exposes += reinterpret_cast<const xcb_expose_event_t*>(event)->window == m_window;
            break;
        case XCB_PROPERTY_NOTIFY: {
            const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            // Both are compared, since other windows and other properties raise the same kind of
            // event.
            if (change->window == m_window && change->atom == m_marker)
                ++m_markersSeen;
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    xcb_window_t m_window;
    xcb_connection_t* m_connection;
    xcb_atom_t m_marker = XCB_ATOM_NONE;
    int m_markersSent = 0;
    int m_markersSeen = 0;
};

// Every load brings the window on top. One already there is left in place,
// so that its spinner's window stays over it and nothing of it is painted
// again; one under another window comes up over it.
TEST_F(WebWindowTest, ALoadRaisesTheWindowOnlyWhenSomethingLiesOverIt)
{
    WebTest::SilentServer held;
    const auto load = [&] { window->loadUrl(held.url(), false, false); };
    load();
    QWidget* face = window->spinner()->face();
    ASSERT_NE(face, nullptr) << "runs on X11";
    // The face is passed along because it is expected above the window; the check below, without
    // it, must fail.
    ASSERT_TRUE(WebTest::waitUntil([&] { return face->isVisible() && liesOnTop(window, face); }));
    // The face itself lies over the window.
    EXPECT_FALSE(liesOnTop(window, nullptr));

    ExposeWatch watch(window);
    ASSERT_TRUE(watch.settle());
    // Reset only after settling, so that exposes from the first showing are not charged to the
    // second load.
    watch.exposes = 0;
    load();
    // Without this wait a count of 0 could just mean that the expose had not arrived yet.
    ASSERT_TRUE(watch.settle());
    EXPECT_EQ(watch.exposes, 0);
    EXPECT_TRUE(liesOnTop(window, face));

    QWidget other;
    // Drawn in by 40 pixels on each side, so it lies wholly within the web window and covers its
    // middle.
    other.setGeometry(window->geometry().adjusted(40, 40, -40, -40));
    other.show();
    ASSERT_TRUE(WebTest::waitUntil([&] { return !liesOnTop(window, face); }));
    load();
    EXPECT_TRUE(WebTest::waitUntil([&] { return liesOnTop(window, face); }));
    EXPECT_TRUE(WebTest::waitUntil([&] { return window->isActiveWindow(); }));

    // A window above that is not shown covers nothing.
    other.raise();
    ASSERT_TRUE(WebTest::waitUntil([&] { return !liesOnTop(window, face); }));
    other.hide();
    EXPECT_TRUE(WebTest::waitUntil([&] { return liesOnTop(window, face); }));
}

// A page loaded in the same turn as the last one finished keeps the cover
// and the spinner up: they are never taken away and put back.
TEST_F(WebWindowTest, ALoadStartedAsTheLastFinishesKeepsTheCoverUp)
{
    ASSERT_TRUE(loaded(server.url(QStringLiteral("/page"))));
    ASSERT_TRUE(window->cover()->isHidden());
    // Lets the handler start one follow-up load and no more, and tells the wait below that this
    // has happened.
    bool chained = false;
    WebTest::SilentServer held;
    // Runs during the loadFinished signal itself, so the next load begins before the event loop
    // turns again.
    QMetaObject::Connection next = QObject::connect(page(), &QWebEnginePage::loadFinished, window, [&](bool ok) {
        if (ok && !chained) {
            chained = true;
            window->loadUrl(held.url(), false, false);
        }
    });
    // Counts Hide events instead of comparing states, since a cover hidden and shown again would
    // look untouched at the end.
    struct HideCounter : QObject
    {
        int hides = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            hides += event->type() == QEvent::Hide;
            return false;
        }
    } onCover, onSpinner;
    window->cover()->installEventFilter(&onCover);
    window->spinner()->installEventFilter(&onSpinner);
    window->loadUrl(server.url(QStringLiteral("/second")), false, false);
    ASSERT_TRUE(WebTest::waitUntil([&] { return chained; }));
    // The turn in which the finished load would take the cover away.
    ZTest::pump();
    // The handler refers to locals of this case, while the page lives on until TearDown.
    QObject::disconnect(next);
    EXPECT_EQ(onCover.hides, 0);
    EXPECT_EQ(onSpinner.hides, 0);
    EXPECT_FALSE(window->cover()->isHidden());
    EXPECT_FALSE(window->spinner()->isHidden());
    EXPECT_TRUE(window->spinner()->timer()->isActive());
    window->cover()->removeEventFilter(&onCover);
    window->spinner()->removeEventFilter(&onSpinner);
}

TEST_F(WebWindowTest, APageWithoutItsOwnBackgroundShowsOnWhiteAndThePlayerOnBlack)
{
    // The white page comes twice so that the last row shows black being taken back after the
    // player.
    const struct
    {
        QUrl url;
        QColor background;
    } cases[] = {
        {server.url(QStringLiteral("/second")), Qt::white},
        {QUrl(Video), Qt::black},
        {server.url(QStringLiteral("/second")), Qt::white},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(loaded(c.url)) << c.url.toString().toStdString();
        EXPECT_EQ(page()->backgroundColor(), c.background) << c.url.toString().toStdString();
    }
}

TEST_F(WebWindowTest, EachModeKeepsItsOwnWindowState)
{
    ASSERT_TRUE(loaded(server.url(QStringLiteral("/page"))));
    window->setGeometry(100, 120, 700, 500);
    // Read back from the window and not assumed, so the comparison uses what it really took.
    const QRect pageGeometry = window->geometry();
    ASSERT_TRUE(loaded(server.url(QStringLiteral("/second"))));
    EXPECT_EQ(window->geometry(), pageGeometry) << "a second page leaves the window alone";

    ASSERT_TRUE(videoReady());
    // Changing to video mode is what stores the page's state, before the window takes on the other
    // one.
    EXPECT_TRUE(
        QSettings(QStringLiteral("Zelmor"), QStringLiteral("zweb")).contains(QStringLiteral("window/geometry")));
    // Full screen is entered in video mode, so it must end up under that mode's settings when the
    // page loads and must not carry over to the page.
    window->setWindowFullScreen(true);
    ASSERT_TRUE(loaded(server.url(QStringLiteral("/page"))));
    EXPECT_TRUE(QSettings(QStringLiteral("Zelmor"), QStringLiteral("zwebvideo"))
                    .value(QStringLiteral("window/fullScreen"))
                    .toBool());
    EXPECT_FALSE(window->inOwnFullScreen());

    // The video's saved full screen comes back without being asked for.
    window->loadUrl(QUrl(Video), false, false);
    // Checked right after loadUrl, so the stored state has to be applied in the call and not when
    // the load ends.
    EXPECT_TRUE(window->inOwnFullScreen());

    // Minimised: shown minimised, the saved full screen not consulted.
    window->hide();
    ZWebWindow other;
    other.loadUrl(QUrl(Video), false, true);
    EXPECT_TRUE(other.windowState() & Qt::WindowMinimized);
    // The stored value was true above, so a window that read it would show up here.
    EXPECT_FALSE(other.inOwnFullScreen());
}

TEST_F(WebWindowTest, PageFullScreenFollowsThePageAndTheKeys)
{
    ASSERT_TRUE(loaded(server.url(QStringLiteral("/page"))));
    ASSERT_TRUE(WebTest::waitUntil([&] { return proxy() != nullptr; }));
    // A real click lets the page ask for full screen. A busy machine can drop
    // a click the page's input route is not ready for; asking for full
    // screen again is harmless, so the button is clicked until it is.
    const auto clickIntoFullScreen = [&] {
        // Six tries with up to 100 turns of 50 ms each allow about 30 seconds before giving up.
        for (int attempt = 0; attempt < 6; ++attempt) {
            // The page fixes the button at (0, 100) with a size of 300 by 200, so (150, 200) is
            // its middle.
            QTest::mouseClick(proxy(), Qt::LeftButton, Qt::NoModifier, QPoint(150, 200));
            if (WebTest::waitUntil([&] { return window->inOwnFullScreen(); }, 100))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(clickIntoFullScreen());
    EXPECT_TRUE(window->toolbar()->isHidden());
    // The page's own exit ends it.
    WebTest::evaluate(page(), QStringLiteral("document.exitFullscreen();true"));
    ASSERT_TRUE(WebTest::waitUntil([&] { return !window->inOwnFullScreen(); }));

    // F11 out of a page's full screen also takes the page out of its own.
    ASSERT_TRUE(clickIntoFullScreen());
    // The window may change before the page's own element is set. Without this wait the later
    // check for null could pass before the page had ever entered full screen.
    ASSERT_TRUE(WebTest::waitForScript(page(), QStringLiteral("document.fullscreenElement!==null")));
    QTest::keyClick(proxy(), Qt::Key_F11);
    // The window must leave within the key press; the page follows through the engine, so its side
    // is waited for.
    EXPECT_FALSE(window->inOwnFullScreen());
    EXPECT_TRUE(WebTest::waitForScript(page(), QStringLiteral("document.fullscreenElement===null")));

    // Escape takes the page out of its full screen first.
    ASSERT_TRUE(clickIntoFullScreen());
    QTest::keyClick(proxy(), Qt::Key_Escape);
    EXPECT_FALSE(window->inOwnFullScreen());
    EXPECT_TRUE(WebTest::waitForScript(page(), QStringLiteral("document.fullscreenElement===null")));
    EXPECT_TRUE(window->isVisible());

    // Video mode: Escape leaves full screen; F toggles it.
    ASSERT_TRUE(videoReady());
    ASSERT_TRUE(WebTest::waitUntil([&] { return proxy() != nullptr; }));
    window->setWindowFullScreen(true);
    QTest::keyClick(proxy(), Qt::Key_Escape);
    EXPECT_FALSE(window->inOwnFullScreen());
    QTest::keyClick(proxy(), Qt::Key_F);
    EXPECT_TRUE(window->inOwnFullScreen());
    QTest::keyClick(proxy(), Qt::Key_F);
    EXPECT_FALSE(window->inOwnFullScreen());

    // The controller's View button hands Escape to the page; outside full
    // screen a key pressed on the page closes the window, as in every viewer.
    ASSERT_TRUE(window->isVisible());
    EXPECT_TRUE(window->gamepadView());
    // Lets anything the View button has queued arrive before the window is found still open.
    ZTest::pump();
    EXPECT_TRUE(window->isVisible());
    // The same key on the page's widget goes through the window's filter and closes it.
    QTest::keyClick(proxy(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(WebWindowTest, VideoKeysDriveThePlayer)
{
    ASSERT_TRUE(videoReady());
    ASSERT_TRUE(WebTest::waitUntil([&] { return proxy() != nullptr; }));
    EXPECT_EQ(WebTest::evaluate(page(), QStringLiteral("window.zattachedTo")).toString(),
        ZWebVideo::embedUrl(Video).replace(QStringLiteral("https://www.youtube.com"), server.origin()));
    WebTest::evaluate(page(), QStringLiteral("window.zcalls=[];true"));
    const struct
    {
        Qt::Key key;
        const char* call;
    } keys[] = {
        {Qt::Key_Space, "playVideo"},
        {Qt::Key_K, "pauseVideo"},
        {Qt::Key_M, "mute"},
        {Qt::Key_Left, "seekTo(32.7)"},
        {Qt::Key_Right, "seekTo(42.7)"},
        {Qt::Key_Up, "unMute setVolume(55)"},
        {Qt::Key_Down, "setVolume(50)"},
    };
    for (const auto& k : keys) {
        // Emptied before each key, so a row is compared with its own calls alone.
        WebTest::evaluate(page(), QStringLiteral("window.zcalls=[];true"));
        QTest::keyClick(proxy(), k.key);
        EXPECT_TRUE(WebTest::waitUntil([&] { return calls().join(' ') == QString::fromLatin1(k.call); }, 40))
            << k.call << " got " << calls().join(' ').toStdString();
    }
}

// Sees what the window's filter lets through to the page.
class PassedOn : public QObject
{
public:
    QList<QEvent::Type> types;
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Just these two kinds are kept, as they are the ones the case expects to be either
        // swallowed or let through.
        if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::Wheel)
            types.append(event->type());
        return false;
    }
};

TEST_F(WebWindowTest, DragsMoveTheWindowAndTheWheelStepsTheVolume)
{
    ASSERT_TRUE(videoReady());
    ASSERT_TRUE(WebTest::waitUntil([&] { return proxy() != nullptr; }));
    PassedOn passed;
    // Qt asks the filter installed last first, so this one would see events before the window
    // does. Installing the window's filter again moves it to the front, and this one then gets
    // only what that lets through.
    proxy()->installEventFilter(&passed);
    proxy()->installEventFilter(window); // the window's filter first again

    window->move(200, 150);
    const QPoint start = window->pos();
    const QPoint at(300, 300);
    auto drag = [&](QPoint by) {
        // Taken once, before the press: the window moves during the drag, and mapping the point
        // again would add that movement to the later events.
        const QPoint g = proxy()->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, g, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(proxy(), &press);
        QMouseEvent move(QEvent::MouseMove, at + by, g + by, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(proxy(), &move);
        QMouseEvent release(QEvent::MouseButtonRelease, at + by, g + by, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(proxy(), &release);
    };
    // Three across and three down count as 6, the sum of both offsets. The drag below, 4 and 3,
    // makes 7 and crosses the limit.
    drag(QPoint(3, 3));
    EXPECT_EQ(window->pos(), start);
    EXPECT_EQ(passed.types, QList<QEvent::Type>{QEvent::MouseButtonRelease}) << "a 6-pixel drag clicks";
    passed.types.clear();
    drag(QPoint(4, 3));
    EXPECT_EQ(window->pos(), start + QPoint(4, 3));
    EXPECT_TRUE(passed.types.isEmpty()) << "a 7-pixel drag swallows the release";

    window->setWindowFullScreen(true);
    const QPoint full = window->pos();
    // Far beyond the limit, so it is full screen that holds the window in place.
    drag(QPoint(40, 40));
    EXPECT_EQ(window->pos(), full);
    window->setWindowFullScreen(false);

    // The wheel: steps of 10 whatever the delta; with a modifier it reaches the page.
    WebTest::evaluate(page(), QStringLiteral("window.zplayer.volume=50;window.zcalls=[];true"));
    passed.types.clear();
    // From a volume of 50 these give 60, 70 and 60 again: just the sign of the delta counts. Steps
    // up also unmute.
    for (int delta : {120, 15, -480}) {
        QWheelEvent wheel(QPointF(at), QPointF(proxy()->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(proxy(), &wheel);
    }
    QWheelEvent withCtrl(QPointF(at), QPointF(proxy()->mapToGlobal(at)), QPoint(), QPoint(0, 120), Qt::NoButton,
        Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(proxy(), &withCtrl);
    EXPECT_TRUE(WebTest::waitUntil(
        [&] { return calls().join(' ') == QStringLiteral("unMute setVolume(60) unMute setVolume(70) setVolume(60)"); },
        40))
        << calls().join(' ').toStdString();
    // The one wheel event let through is the one with Ctrl; the three plain ones were consumed.
    EXPECT_EQ(passed.types, QList<QEvent::Type>{QEvent::Wheel});
    proxy()->removeEventFilter(&passed);
}

TEST_F(WebWindowTest, DoubleClickInThePlayersMiddleBandTogglesFullScreen)
{
    ASSERT_TRUE(videoReady());
    ASSERT_TRUE(WebTest::waitUntil([&] { return proxy() != nullptr; }));
    const int h = proxy()->height();
    // The tested points need a view with a middle band. At 600 pixels it runs from 72 to 460, so
    // 60 and 500 lie outside and 300 inside.
    ASSERT_GT(h, 400);
    auto doubleClick = [&](int y) {
        const QPoint at(200, y);
        QMouseEvent event(
            QEvent::MouseButtonDblClick, at, proxy()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(proxy(), &event);
    };
    doubleClick(60);
    EXPECT_FALSE(window->inOwnFullScreen()) << "top band";
    doubleClick(h - 100);
    EXPECT_FALSE(window->inOwnFullScreen()) << "bottom band";
    doubleClick(h / 2);
    EXPECT_TRUE(window->inOwnFullScreen());
    // The height is asked for again because the view has grown to full screen.
    doubleClick(proxy()->height() / 2);
    EXPECT_FALSE(window->inOwnFullScreen());
}

TEST_F(WebWindowTest, CaptureGrabsTheFrameWithThePlaybackSecond)
{
    // Set before the load, so that the window is already in this mode when it is first closed.
    window->setCaptureMode(true);
    ASSERT_TRUE(videoReady());
    // A finished load does not mean a painted one, so the middle of the 800 by 600 window is
    // watched until the player's red appears there.
    ASSERT_TRUE(WebTest::waitUntil([&] { return window->grab().toImage().pixelColor(400, 300).red() > 150; }));
    WebTest::keepScreenshot(window->grab(), QStringLiteral("web-window-video"));
    // Listens before the close, so the signal cannot be missed.
    QSignalSpy captured(window, &ZWebWindow::frameCaptured);
    window->close();
    EXPECT_TRUE(window->isVisible()) << "the first close captures";
    ASSERT_TRUE(WebTest::waitUntil([&] { return captured.size() == 1; }));
    const QPixmap frame = captured[0][0].value<QPixmap>();
    EXPECT_FALSE(frame.isNull());
    EXPECT_EQ(captured[0][1].toLongLong(), 42);
    EXPECT_TRUE(window->closeOverlay()->isHidden());
    EXPECT_TRUE(window->spinner()->isHidden());
    EXPECT_TRUE(window->cover()->isHidden());
    EXPECT_TRUE(WebTest::waitUntil([&] { return !window->isVisible(); }));
    // The close button's corner shows the player, not the button.
    const QImage image = frame.toImage();
    ASSERT_GT(image.width(), 40);
    // The point is 24 pixels from the right and 22 from the top, where the close button would lie.
    // The player's red there shows the button was gone before the grab.
    EXPECT_EQ(image.pixelColor(image.width() - 24, 22).red() > 150, true);

    // Without a player object the second is -1.
    ZWebWindow page;
    page.resize(640, 480);
    page.setCaptureMode(true);
    page.loadUrl(server.url(QStringLiteral("/page")), false, false);
    ASSERT_TRUE(WebTest::waitForLoad(page.view()->page()));
    WebTest::keepScreenshot(page.grab(), QStringLiteral("web-window-page"));
    QSignalSpy second(&page, &ZWebWindow::frameCaptured);
    page.close();
    ASSERT_TRUE(WebTest::waitUntil([&] { return second.size() == 1; }));
    EXPECT_EQ(second[0][1].toLongLong(), -1);
}

TEST_F(WebWindowTest, TheEmbeddingPageRemembersTheVolume)
{
    ASSERT_TRUE(videoReady());
    const QString stored = QStringLiteral("window.localStorage.getItem('zelmor.ytVolume')");
    // Earlier cases of this binary changed the volume too.
    WebTest::evaluate(page(), QStringLiteral("window.localStorage.removeItem('zelmor.ytVolume');true"));
    WebTest::evaluate(page(), QStringLiteral("ytp.setVolume(37);true"));
    EXPECT_EQ(WebTest::evaluate(page(), stored).toString(), QStringLiteral("37"));
    WebTest::evaluate(page(), QStringLiteral("ytp.mute();ytp.setVolume(80);true"));
    EXPECT_EQ(WebTest::evaluate(page(), stored).toString(), QStringLiteral("37")) << "muted changes are not kept";
    // The flag is cleared directly because unMute would report a change at volume 80, and that
    // would replace the 37.
    WebTest::evaluate(page(), QStringLiteral("window.zplayer.muted=false;ytp.setVolume(0);true"));
    EXPECT_EQ(WebTest::evaluate(page(), stored).toString(), QStringLiteral("37")) << "0 is not kept";

    // The next page restores it on ready, clamped; a value that is no number is ignored.
    ASSERT_TRUE(videoReady());
    // The record is new with each page, so its first entry is the restored volume.
    EXPECT_EQ(calls().value(0), QStringLiteral("setVolume(37)"));
    WebTest::evaluate(page(), QStringLiteral("window.localStorage.setItem('zelmor.ytVolume','250');true"));
    ASSERT_TRUE(videoReady());
    EXPECT_EQ(calls().value(0), QStringLiteral("setVolume(100)"));
    WebTest::evaluate(page(), QStringLiteral("window.localStorage.setItem('zelmor.ytVolume','loud');true"));
    ASSERT_TRUE(videoReady());
    // An empty record shows that the player was left at its own volume, and not set to 0 or to
    // something that is no number.
    EXPECT_TRUE(calls().isEmpty()) << calls().join(' ').toStdString();
}

TEST_F(WebWindowTest, ThePlayerStartsOnceTheViewHasASize)
{
    QWebEngineView view;
    auto* p = new ZWebEnginePage(ZWebProfile::instance(), &view);
    view.setPage(p);
    view.resize(0, 0);
    // The base address gives the markup an origin of its own, matching the one named in the player
    // address.
    view.setHtml(ZWebVideo::embedHtml(Video), QUrl(ZWebVideo::embedBaseUrl()));
    ASSERT_TRUE(WebTest::waitForLoad(p));
    // Confirms that the page really has no width; otherwise the two checks below would prove
    // nothing about waiting.
    EXPECT_EQ(WebTest::evaluate(p, QStringLiteral("window.innerWidth")).toInt(), 0);
    // The iframe has no src yet and the player object does not exist. Both must appear once the
    // view is given a size and shown.
    EXPECT_TRUE(WebTest::evaluate(p, QStringLiteral("document.getElementById('ytplayer').getAttribute('src')===null"))
                    .toBool());
    EXPECT_TRUE(WebTest::evaluate(p, QStringLiteral("window.ytp===undefined")).toBool());
    view.resize(320, 200);
    view.show();
    EXPECT_TRUE(WebTest::waitForScript(p, QStringLiteral("window.zready===true")));
    EXPECT_TRUE(
        WebTest::evaluate(p, QStringLiteral("document.getElementById('ytplayer').src.indexOf('/embed/abcdefghijk')>0"))
            .toBool());
}

TEST_F(WebWindowTest, CtrlBStoresTheToolbarChoice)
{
    ASSERT_TRUE(loaded(server.url(QStringLiteral("/page"))));
    QShortcut* toggle = nullptr;
    // Found by its keys among the window's children, so the case fails here if the shortcut
    // changes or goes.
    for (QShortcut* s : window->findChildren<QShortcut*>()) {
        if (s->key() == QKeySequence(Qt::CTRL | Qt::Key_B))
            toggle = s;
    }
    ASSERT_NE(toggle, nullptr);
    // Emitted directly, so the result does not depend on which window has the keyboard focus.
    emit toggle->activated();
    EXPECT_TRUE(window->toolbar()->isHidden());
    const QSettings app(QStringLiteral("Zelmor Software"), QStringLiteral("Zelmor"));
    EXPECT_TRUE(app.value(QStringLiteral("web/toolbarHidden")).toBool());
    {
        // A second window while the first is still open: the choice must be read from the settings
        // at construction, and the load in page mode must not bring the toolbar back.
        ZWebWindow next;
        EXPECT_TRUE(next.toolbarHidden());
        next.loadUrl(server.url(QStringLiteral("/second")), false, false);
        EXPECT_TRUE(next.toolbar()->isHidden());
    }
    emit toggle->activated();
    EXPECT_FALSE(window->toolbar()->isHidden());
    EXPECT_FALSE(QSettings(QStringLiteral("Zelmor Software"), QStringLiteral("Zelmor"))
                     .value(QStringLiteral("web/toolbarHidden"))
                     .toBool());
}

TEST_F(WebWindowTest, ControllerAClicksALinkAndSubmitsAField)
{
    ASSERT_TRUE(loaded(server.url(QStringLiteral("/page"))));
    // The listener notes an Enter key and nothing else, so the flag proves that the button sent
    // that key to the focused field.
    WebTest::evaluate(page(),
        QStringLiteral("document.getElementById('field').addEventListener('keydown',function(e){"
                       "if(e.key==='Enter')window.zentered=true;});"
                       "document.getElementById('field').focus();true"));
    window->gamepadA();
    EXPECT_TRUE(WebTest::waitForScript(page(), QStringLiteral("window.zentered===true")));
    WebTest::evaluate(page(), QStringLiteral("document.getElementById('link').focus();true"));
    window->gamepadA();
    // The same button on a focused link must follow it, which shows in the view's address.
    EXPECT_TRUE(WebTest::waitUntil([&] { return window->view()->url() == server.url(QStringLiteral("/second")); }));
}

} // namespace

namespace {

TEST_F(WebWindowTest, AddressBarToolbarAndFullScreenShortcut)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(loaded(server.url(QStringLiteral("/page"))));

    // Return in the address bar loads what was typed.
    window->addressBar()->setText(server.url(QStringLiteral("/second")).toString());
    QTest::keyClick(window->addressBar(), Qt::Key_Return);
    bool ok = false;
    ASSERT_TRUE(WebTest::waitForLoad(page(), &ok) && ok);
    EXPECT_EQ(page()->url(), server.url(QStringLiteral("/second")));

    // Meta+Ctrl+F toggles the window's full screen like F11.
    QTest::keyClick(window, Qt::Key_F, Qt::MetaModifier | Qt::ControlModifier);
    EXPECT_TRUE(window->inOwnFullScreen());
    QTest::keyClick(window, Qt::Key_F, Qt::MetaModifier | Qt::ControlModifier);
    EXPECT_FALSE(window->inOwnFullScreen());

    // Dragging the toolbar moves a normal window; a double click maximises it.
    window->showNormal();
    // Lets the change of state go through before the start position is read.
    ZTest::pump();
    QWidget* bar = window->toolbar();
    const QPoint start = window->pos();
    const QPoint at(4, bar->height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(bar->mapToGlobal(at)), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &press);
    const QPoint to = at + QPoint(30, 20);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(bar->mapToGlobal(at) + QPoint(30, 20)), Qt::NoButton,
        Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &move);
    // Mapped again after the bar has moved, so this point lies a further (30, 20) on. The position
    // checked next holds only if the release itself does not move the window.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(to), QPointF(bar->mapToGlobal(at) + QPoint(30, 20)),
        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &release);
    EXPECT_EQ(window->pos(), start + QPoint(30, 20));

    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(at), QPointF(bar->mapToGlobal(at)), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &twice);
    EXPECT_TRUE(window->windowState() & Qt::WindowMaximized);
}

TEST(WebViewers, TheBoardsWebWindowComesFromTheRegistry)
{
    for (const char* name : {"zweb", "zwebvideo"})
        QSettings(QStringLiteral("Zelmor"), QString::fromLatin1(name)).clear();
    WebTest::LoopbackServer server;
    server.page("/page", "<html><body>page</body></html>");
    // Emptied first, so the opener and the pre-warmer found below must come from
    // registerWebViewers.
    ZViewerRegistry::clear();
    registerWebViewers();
    ASSERT_TRUE(ZViewerRegistry::windowOpener(ZTargetRoute::Web));
    ASSERT_TRUE(ZViewerRegistry::prewarmer(ZTargetRoute::Web));

    // Pre-warming makes the slot's window with the default size.
    QPointer<QWidget> slot;
    ZViewerOpenRequest request;
    // The request carries the slot's address; the pre-warmer puts its window there and the opener
    // finds it again.
    request.windowSlot = &slot;
    ZViewerRegistry::prewarmer(ZTargetRoute::Web)(request);
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->size(), QSize(1024, 768));
    EXPECT_TRUE(slot->isVisible());
    auto* made = qobject_cast<ZWebWindow*>(slot.data());
    ASSERT_NE(made, nullptr);

    // Opening reuses it and takes the item's full-screen setting.
    request.url = server.url(QStringLiteral("/page"));
    request.settings.insert(QStringLiteral("fullscreen"), true);
    // The same pointer shows that the pre-warmed window was reused and no second one made.
    EXPECT_EQ(ZViewerRegistry::windowOpener(ZTargetRoute::Web)(request), made);
    EXPECT_TRUE(made->inOwnFullScreen());
    // Full screen ends before the geometry is set, so that 640 by 480 is the size the next window
    // finds stored.
    made->setWindowFullScreen(false);
    made->setGeometry(50, 60, 640, 480);
    made->hide();
    delete made;

    // A remembered size wins over the default.
    QPointer<QWidget> fresh;
    request.windowSlot = &fresh;
    // Without this the full-screen setting would still apply, and the remembered size could not be
    // seen.
    request.settings.clear();
    ZViewerRegistry::windowOpener(ZTargetRoute::Web)(request);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->size(), QSize(640, 480));
    delete fresh.data();
    // The registry is shared by the whole process, so it is left empty for later cases.
    ZViewerRegistry::clear();
}

} // namespace
