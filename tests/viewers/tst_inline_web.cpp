// The inline web widget against the real web engine: the captured position,
// the host's rectangle, the fading close button, close events, full screen
// through the host, the wheel and the controller. Pages and the stand-in
// player API come from a loopback server written here.
#include "ZInlineWebWidget.h"
#include "ZServiceHosts.h"
#include "ZTestHooks.h"
#include "ZViewerRegistry.h"
#include "ZWebViewers.h"
#include "tst_web_support.h"

#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWebEngineView>

namespace {

// Initialised at namespace scope, so the preparation is done before main creates the application
// object. The result is kept because no test can be failed this early; SetUp checks it.
const bool webEngineReady = WebTest::prepareWebEngineProcess();

// The id has to match the /embed/ page served in SetUp, since the embed host is redirected to the
// loopback server.
const QString Video = QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk");

// Builds the settings the way the widget reads them, with the position nested under thumbState.
// Zoom is a percentage, so 150 becomes a factor of 1.5. Despite their names, the two scroll values
// act as pixel offsets: 10.4 and 300.6 arrive in the page as 10 and 301.
QHash<QString, QVariant> captured(int zoom, double x, double y)
{
    return {{QStringLiteral("useThumbPosition"), true},
        {QStringLiteral("thumbState"),
            QVariantMap{{QStringLiteral("zoom"), zoom}, {QStringLiteral("scrollFracX"), x},
                {QStringLiteral("scrollFrac"), y}}}};
}

// Records the keys and wheel events the widget lets through to the page.
class PassedOn : public QObject
{
public:
    QList<int> keys;
    int wheels = 0;
    // Qt runs the filter installed last first. To count just what the widget lets through, this
    // recorder has to be installed before the widget's own filter.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            keys.append(static_cast<QKeyEvent*>(event)->key());
        if (event->type() == QEvent::Wheel)
            ++wheels;
        // Returning false lets the event travel on, so recording does not change what the page
        // receives.
        return false;
    }
};

class InlineWebTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no widget is built on an
        // engine that is not ready.
        ASSERT_TRUE(webEngineReady);
        // The page wraps scrollTo and stores its arguments in window.zscroll, so a test can tell a
        // call with zeros from no call at all. The content is larger than the 480 by 360 widget
        // both ways, which leaves room to scroll on both axes. The button is fixed in the top left
        // corner, so scrolling does not move it away from the click point.
        server.page("/tall",
            "<!DOCTYPE html><html><head><title>tall</title></head>"
            "<body style='margin:0'><script>var o=window.scrollTo;window.scrollTo=function(x,y){"
            "window.zscroll=[x,y];o.call(window,x,y);};</script><div style='width:4000px;height:6000px'>tall</div>"
            "<button id=fs onclick='document.documentElement.requestFullscreen()' "
            "style='position:fixed;left:0;top:0;width:200px;height:150px'>full</button></body></html>");
        server.page("/second", "<!DOCTYPE html><html><body>second</body></html>");
        server.page("/embed/abcdefghijk", "<!DOCTYPE html><html><body style='background:#c00'>player</body></html>");
        server.route("/iframe_api", {"text/javascript", WebTest::standInPlayerApi(), {}});
        // The redirect is process-wide state and would outlast this fixture, which is why TearDown
        // resets it.
        ZTestHooks::setServiceHost(QString::fromLatin1(ZServiceHosts::VideoSiteEmbed), server.origin());
    }
    void TearDown() override { ZTestHooks::resetServiceHosts(); }

    // The widget has no parent, so the returned pointer is its sole owner. It is shown because the
    // tests send it real input and check its visibility. The geometry test relies on the 480 by
    // 360 size set here.
    std::unique_ptr<ZInlineWebWidget> make(const QUrl& url, bool video, const QHash<QString, QVariant>& settings = {})
    {
        auto widget = std::make_unique<ZInlineWebWidget>(url, video, settings, nullptr);
        widget->resize(480, 360);
        widget->show();
        return widget;
    }
    static QVariant js(ZInlineWebWidget* w, const QString& script)
    {
        return WebTest::evaluate(w->view()->page(), script);
    }
    // False covers both a load that never finished and one that finished with an error, so a test
    // expecting false cannot tell the two apart.
    static bool loaded(ZInlineWebWidget* w)
    {
        bool ok = false;
        return WebTest::waitForLoad(w->view()->page(), &ok) && ok;
    }

    WebTest::LoopbackServer server;
};

TEST_F(InlineWebTest, RestoresTheCapturedPositionOnTheFirstLoad)
{
    auto w = make(server.url(QStringLiteral("/tall")), false, captured(150, 10.4, 300.6));
    ASSERT_TRUE(loaded(w.get()));
    EXPECT_DOUBLE_EQ(w->view()->zoomFactor(), 1.5);
    // The rounded arguments are compared exactly, while scrollY just has to pass 290, which leaves
    // room for the page's own rounding at zoom 1.5. The condition is polled because the scroll may
    // come after the load has finished.
    EXPECT_TRUE(WebTest::waitForScript(
        w->view()->page(), QStringLiteral("JSON.stringify(window.zscroll)==='[10,301]'&&window.scrollY>290")))
        << js(w.get(), QStringLiteral("window.scrollX+','+window.scrollY")).toString().toStdString();

    // Only once: a later load keeps whatever the user has.
    w->view()->setZoomFactor(1.0);
    // The zoom was put back to 1.0 by hand, so a second restore would show here as 1.5.
    w->view()->load(server.url(QStringLiteral("/second")));
    ASSERT_TRUE(loaded(w.get()));
    EXPECT_DOUBLE_EQ(w->view()->zoomFactor(), 1.0);

    // A failed first load uses the restore up.
    auto failed = make(QUrl(QStringLiteral("http://127.0.0.1:1/")), false, captured(150, 10.4, 300.6));
    EXPECT_FALSE(loaded(failed.get()));
    // The same widget now loads a page that could take the position. Zoom 1.0 and scroll 0 show
    // that the failed attempt spent the one restore.
    failed->view()->load(server.url(QStringLiteral("/tall")));
    ASSERT_TRUE(loaded(failed.get()));
    EXPECT_DOUBLE_EQ(failed->view()->zoomFactor(), 1.0);
    EXPECT_EQ(js(failed.get(), QStringLiteral("window.scrollY")).toInt(), 0);

    // Zoom 100 and scroll values that round to 0 change nothing.
    auto plain = make(server.url(QStringLiteral("/tall")), false, captured(100, 0.4, -0.4));
    ASSERT_TRUE(loaded(plain.get()));
    EXPECT_DOUBLE_EQ(plain->view()->zoomFactor(), 1.0);
    EXPECT_EQ(js(plain.get(), QStringLiteral("window.scrollX+window.scrollY")).toInt(), 0);
    // A scroll position of 0 would also follow from scrollTo(0,0). The undefined marker proves
    // that no call was made.
    EXPECT_TRUE(js(plain.get(), QStringLiteral("window.zscroll===undefined")).toBool());
}

TEST_F(InlineWebTest, TheViewTakesTheHostsRectangle)
{
    auto w = make(server.url(QStringLiteral("/second")), false);
    // Until the host sends a rectangle, the view fills the widget.
    EXPECT_EQ(w->view()->geometry(), QRect(0, 0, 480, 360));
    w->onGeometryUpdated(QPoint(10, 20), QSize(200, 100));
    EXPECT_EQ(w->view()->geometry(), QRect(10, 20, 200, 100));
    // Once the host has set a rectangle, resizing the widget must not move the view.
    w->resize(500, 400);
    EXPECT_EQ(w->view()->geometry(), QRect(10, 20, 200, 100));
    // One negative side is enough to make the size invalid. The offset (10, 20) is then dropped
    // too, and the view fills the widget again.
    w->onGeometryUpdated(QPoint(10, 20), QSize(-1, 100));
    EXPECT_EQ(w->view()->geometry(), QRect(0, 0, 500, 400));
    // With the host's rectangle gone, the view follows resizes once more.
    w->resize(520, 410);
    EXPECT_EQ(w->view()->geometry(), QRect(0, 0, 520, 410));
    // The close button sits 8 pixels from the top right corner.
    EXPECT_EQ(w->closeOverlay()->geometry().right(), 520 - 8 - 1);
    EXPECT_EQ(w->closeOverlay()->y(), 8);
}

TEST_F(InlineWebTest, TheCloseButtonFadesWithThePointer)
{
    auto w = make(server.url(QStringLiteral("/second")), false);
    // isHidden reads the button's own state, whereas isVisible would also depend on its ancestors.
    EXPECT_TRUE(w->closeOverlay()->isHidden());
    EXPECT_EQ(w->opacityEffect()->opacity(), 0.0);

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(w->mapToGlobal(QPoint(5, 5))));
    QCoreApplication::sendEvent(w.get(), &enter);
    EXPECT_FALSE(w->closeOverlay()->isHidden());
    EXPECT_EQ(w->fadeIn()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(w->fadeIn()->duration(), 150);
    EXPECT_EQ(w->fadeIn()->startValue().toDouble(), 0.0);
    EXPECT_EQ(w->fadeIn()->endValue().toDouble(), 1.0);
    EXPECT_FALSE(w->hideTimer()->isActive()) << "stays while the pointer is inside";

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(w.get(), &leave);
    // Leaving does not start the fade itself. It starts a one-shot delay of 3000 ms, during which
    // the button stays shown.
    EXPECT_TRUE(w->hideTimer()->isActive());
    EXPECT_TRUE(w->hideTimer()->isSingleShot());
    EXPECT_EQ(w->hideTimer()->interval(), 3000);
    EXPECT_FALSE(w->closeOverlay()->isHidden());

    // Step the timer: the fade-out starts from full opacity.
    w->hideTimer()->start(0);
    // start(0) also replaces the 3000 ms interval, so the timer fires as soon as waitUntil lets
    // events run.
    ASSERT_TRUE(WebTest::waitUntil([&] { return w->fadeOut()->state() == QAbstractAnimation::Running; }));
    EXPECT_EQ(w->fadeOut()->duration(), 400);
    EXPECT_EQ(w->fadeOut()->startValue().toDouble(), 1.0);
    EXPECT_EQ(w->fadeOut()->endValue().toDouble(), 0.0);
    // The two animations pull the opacity in opposite directions, so they must not run together.
    EXPECT_NE(w->fadeIn()->state(), QAbstractAnimation::Running);

    // Entering during the fade-out brings it back at once.
    QCoreApplication::sendEvent(w.get(), &enter);
    EXPECT_NE(w->fadeOut()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(w->fadeIn()->state(), QAbstractAnimation::Running);
    EXPECT_FALSE(w->closeOverlay()->isHidden());

    // A finished fade-out hides it.
    w->beginFadeOut();
    // Jumping to the full 400 ms ends the animation and emits its finished signal without a real
    // wait. The fade-out has to be started first, because a stopped animation would not report
    // that it finished.
    w->fadeOut()->setCurrentTime(400);
    EXPECT_TRUE(w->closeOverlay()->isHidden());
}

TEST_F(InlineWebTest, CloseOnlyAsksTheBoard)
{
    auto w = make(server.url(QStringLiteral("/second")), false);
    QSignalSpy asked(w.get(), &ZInlineWebWidget::closeRequested);
    // close() returns false when the close event is ignored. The widget stays visible and emits
    // its request; removing it is left to the host. The button ends in the same signal, taking the
    // count from 1 to 2.
    EXPECT_FALSE(w->close());
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(w->isVisible());
    w->closeButton()->click();
    EXPECT_EQ(asked.size(), 2);
}

TEST_F(InlineWebTest, FullScreenGoesThroughTheHost)
{
    auto w = make(server.url(QStringLiteral("/tall")), false);
    ASSERT_TRUE(loaded(w.get()));
    QSignalSpy asked(w.get(), &ZInlineWebWidget::fullScreenRequested);
    // The focus proxy is the child widget through which the web view takes input. It can be null
    // for a while after construction, and clicks sent to the outer view would miss the page.
    ASSERT_TRUE(WebTest::waitUntil([&] { return w->view()->focusProxy() != nullptr; }));
    // A busy machine can drop the first click on a page that has just loaded
    // (its input route is not ready yet); the button is clicked again until
    // the page asks.
    const auto clickUntil = [&](const std::function<bool()>& done) {
        for (int attempt = 0; attempt < 6; ++attempt) {
            // The point (100, 70) lies inside the 200 by 150 button of the /tall page.
            QTest::mouseClick(w->view()->focusProxy(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 70));
            if (WebTest::waitUntil(done, 60))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(clickUntil([&] { return !asked.isEmpty(); }));
    EXPECT_TRUE(asked.last()[0].toBool());
    w->onFullScreenChanged(true);
    EXPECT_TRUE(w->hostFullScreen());
    // Repeated clicks may have queued more than one request, so the exit is recognised by growth
    // from this count and not by a fixed number.
    const qsizetype entered = asked.size();
    js(w.get(), QStringLiteral("document.exitFullscreen();true"));
    ASSERT_TRUE(WebTest::waitUntil([&] { return asked.size() > entered; }));
    EXPECT_FALSE(asked.last()[0].toBool());

    // The host leaving by other means takes the page out of its own full screen.
    ASSERT_TRUE(clickUntil([&] {
        // Here the page's own state is polled instead of the signal, because the next step depends
        // on the page really being in full screen.
        return WebTest::evaluate(w->view()->page(), QStringLiteral("document.fullscreenElement!==null")).toBool();
    }));
    // The page did not ask for this change. The widget has to pass it on, or the page would go on
    // believing it fills the screen after the host has left.
    w->onFullScreenChanged(false);
    EXPECT_FALSE(w->hostFullScreen());
    EXPECT_TRUE(WebTest::waitForScript(w->view()->page(), QStringLiteral("document.fullscreenElement===null")));
}

TEST_F(InlineWebTest, WheelStepsTheVideoVolumeAndScrollsAPage)
{
    auto video = make(QUrl(Video), true);
    ASSERT_TRUE(loaded(video.get()));
    // The test writes to window.zplayer below, so the player has to exist first.
    ASSERT_TRUE(WebTest::waitForScript(video->view()->page(), QStringLiteral("window.zready===true")));
    ASSERT_TRUE(WebTest::waitUntil([&] { return video->view()->focusProxy() != nullptr; }));
    QWidget* proxy = video->view()->focusProxy();
    PassedOn passed;
    proxy->installEventFilter(&passed);
    // Installing a filter again moves it to the front. The widget therefore sees each wheel event
    // before the recorder, which counts just those the widget did not consume.
    proxy->installEventFilter(video.get());
    // A known volume and an empty call log make the expected string exact.
    js(video.get(), QStringLiteral("window.zplayer.volume=50;window.zcalls=[];true"));
    const QPoint at(100, 100);
    // The sign of the delta counts, not its size: 120 takes the volume from 50 to 60, 15 takes it
    // on to 70, and -360 brings it back to 60. Stepping up also unmutes; stepping down does not.
    for (int delta : {120, 15, -360}) {
        QWheelEvent wheel(QPointF(at), QPointF(proxy->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(proxy, &wheel);
    }
    // With Shift held the wheel belongs to the page. It is the one event the recorder counts, and
    // it adds no volume call to the log.
    QWheelEvent withShift(QPointF(at), QPointF(proxy->mapToGlobal(at)), QPoint(), QPoint(0, 120), Qt::NoButton,
        Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(proxy, &withShift);
    EXPECT_TRUE(WebTest::waitForScript(video->view()->page(),
        QStringLiteral("window.zcalls.join(' ')==='unMute setVolume(60) unMute setVolume(70) setVolume(60)'"), 40))
        << js(video.get(), QStringLiteral("window.zcalls.join(' ')")).toString().toStdString();
    EXPECT_EQ(passed.wheels, 1);
    proxy->removeEventFilter(&passed);

    // A page: the wheel always reaches it.
    auto page = make(server.url(QStringLiteral("/tall")), false);
    ASSERT_TRUE(loaded(page.get()));
    ASSERT_TRUE(WebTest::waitUntil([&] { return page->view()->focusProxy() != nullptr; }));
    PassedOn pagePassed;
    page->view()->focusProxy()->installEventFilter(&pagePassed);
    page->view()->focusProxy()->installEventFilter(page.get());
    QWheelEvent wheel(QPointF(at), QPointF(page->view()->focusProxy()->mapToGlobal(at)), QPoint(), QPoint(0, -120),
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(page->view()->focusProxy(), &wheel);
    EXPECT_EQ(pagePassed.wheels, 1);
    page->view()->focusProxy()->removeEventFilter(&pagePassed);
}

TEST_F(InlineWebTest, ControllerTable)
{
    auto video = make(QUrl(Video), true);
    ASSERT_TRUE(loaded(video.get()));
    ASSERT_TRUE(WebTest::waitForScript(video->view()->page(), QStringLiteral("window.zready===true")));
    ASSERT_TRUE(WebTest::waitUntil([&] { return video->view()->focusProxy() != nullptr; }));
    PassedOn keys;
    video->view()->focusProxy()->installEventFilter(&keys);
    js(video.get(), QStringLiteral("window.zplayer.volume=50;window.zcalls=[];true"));
    // For a video, up and down go to the player in steps of 5, half a wheel step: 50 to 55 and
    // back to 50. Left, right and A become key presses, so the recorder ends with three keys from
    // five calls.
    video->gamepadUp();
    video->gamepadDown();
    video->gamepadLeft();
    video->gamepadRight();
    video->gamepadA();
    EXPECT_TRUE(WebTest::waitUntil([&] { return keys.keys.size() == 3; }, 40));
    EXPECT_EQ(keys.keys, (QList<int>{Qt::Key_Left, Qt::Key_Right, Qt::Key_Return}));
    EXPECT_TRUE(WebTest::waitForScript(
        video->view()->page(), QStringLiteral("window.zcalls.join(' ')==='unMute setVolume(55) setVolume(50)'"), 40))
        << js(video.get(), QStringLiteral("window.zcalls.join(' ')")).toString().toStdString();
    EXPECT_FALSE(video->gamepadView());
    video->view()->focusProxy()->removeEventFilter(&keys);

    auto page = make(server.url(QStringLiteral("/tall")), false);
    ASSERT_TRUE(loaded(page.get()));
    ASSERT_TRUE(WebTest::waitUntil([&] { return page->view()->focusProxy() != nullptr; }));
    PassedOn pageKeys;
    page->view()->focusProxy()->installEventFilter(&pageKeys);
    // On an ordinary page up and down are sent as arrow keys, since there is no player volume to
    // change.
    page->gamepadUp();
    page->gamepadDown();
    page->gamepadA();
    EXPECT_TRUE(WebTest::waitUntil([&] { return pageKeys.keys.size() == 3; }, 40));
    EXPECT_EQ(pageKeys.keys, (QList<int>{Qt::Key_Up, Qt::Key_Down, Qt::Key_Return}));
    page->view()->focusProxy()->removeEventFilter(&pageKeys);

    // Stick: ignored inside the dead band, else 20 pixels per unit, rounded half away from zero.
    js(page.get(), QStringLiteral("window.scrollTo(0,0);true"));
    // Both values lie inside the dead band. Without it, 0.04 * 20 = 0.8 would round to 1, and the
    // final scrollX would be 12 instead of 11.
    page->gamepadLeftStick(0.04f, -0.049f);
    // This moves the page by 0.55 * 20 = 11 across and 0.5 * 20 = 10 down.
    page->gamepadLeftStick(0.55f, 0.5f);
    EXPECT_TRUE(
        WebTest::waitForScript(page->view()->page(), QStringLiteral("window.scrollX===11&&window.scrollY===10")))
        << js(page.get(), QStringLiteral("window.scrollX+','+window.scrollY")).toString().toStdString();

    // Triggers: zoom by 4 % per unit, clamped to 0.25..5.
    page->gamepadRightTrigger(0.05f);
    // A trigger value of 0.05 still counts as rest and leaves the zoom alone.
    EXPECT_DOUBLE_EQ(page->view()->zoomFactor(), 1.0);
    page->gamepadRightTrigger(0.5f);
    EXPECT_NEAR(page->view()->zoomFactor(), 1.02, 1e-6);
    // The steps multiply: a full pull on the left trigger gives 1.02 * 0.96 = 0.9792, where
    // subtracting 0.04 would give 0.98.
    page->gamepadLeftTrigger(1.0f);
    EXPECT_NEAR(page->view()->zoomFactor(), 1.02 * 0.96, 1e-6);
    page->view()->setZoomFactor(5.0);
    // Unclamped, this would give 5 * 1.04 = 5.2.
    page->gamepadRightTrigger(1.0f);
    EXPECT_DOUBLE_EQ(page->view()->zoomFactor(), 5.0);
    page->view()->setZoomFactor(1.0);

    // Shoulders walk the history when there is one.
    page->gamepadLB();
    // The shoulder press just before this had no earlier page to go to and must do nothing. This
    // load creates the history that the next two presses walk, back to /tall and forward to
    // /second.
    page->view()->load(server.url(QStringLiteral("/second")));
    ASSERT_TRUE(loaded(page.get()));
    page->gamepadLB();
    EXPECT_TRUE(WebTest::waitUntil([&] { return page->view()->url() == server.url(QStringLiteral("/tall")); }));
    page->gamepadRB();
    EXPECT_TRUE(WebTest::waitUntil([&] { return page->view()->url() == server.url(QStringLiteral("/second")); }));
}

TEST_F(InlineWebTest, RegisteredAsTheInlineWebViewer)
{
    // The registry is shared by the whole process. It is cleared here and at the end so that
    // registrations do not carry over between tests.
    ZViewerRegistry::clear();
    registerWebViewers();
    const ZViewerRegistry::InlineFactory factory = ZViewerRegistry::inlineFactory(ZTargetRoute::Web);
    ASSERT_TRUE(factory);
    int closes = 0;
    ZViewerOpenRequest request;
    request.url = server.url(QStringLiteral("/second"));
    // The callback holds a reference to closes, which is declared before the widget and so
    // outlives it.
    request.closeInline = [&closes] { ++closes; };
    // The factory returns a widget without a parent, so the caller takes ownership.
    std::unique_ptr<QWidget> widget(factory(request));
    ASSERT_TRUE(qobject_cast<ZInlineWebWidget*>(widget.get()));
    EXPECT_EQ(widget->parent(), nullptr);
    // Closing emits closeRequested, which the factory must have connected to the request's
    // closeInline callback.
    widget->close();
    EXPECT_EQ(closes, 1);
    ZViewerRegistry::clear();
}

} // namespace
