// Inline viewers over their items on a real board: the host follows the
// visible part of the item, full screen and Escape, items leaving the scene,
// stray wheel events; and the inline media widget playing a real clip.
#include "tst_board_window.h"

#include "ZInlineMediaWidget.h"
#include "ZInlinePlayerHost.h"
#include "ZMediaRegistration.h"
#include "ZVideoView.h"
#include "ZViewerRegistry.h"
#include "tst_media_fixtures.h"

#include "ZTestLog.h"
#include <QDir>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTime>
#include <QWheelEvent>

using namespace BoardFixture;

namespace {

// An inline viewer standing in for the real ones: it records the host's
// geometry reports and asks for full screen and closing like they do.
class ProbeViewer : public QWidget
{
public:
    // The starting value differs from the (0, 0) that a fully visible item gets, so a test that
    // expects (0, 0) passes only after a geometry report has really arrived.
    QPoint offset{1, 1};
    QSize natural;
};

// Fixture that builds a board with one inline item and opens its viewer. The viewer registry is
// cleared before and after each test, so a factory registered by one test can't serve the next.
class InlineHost : public BoardWindowTest
{
protected:
    void SetUp() override
    {
        BoardWindowTest::SetUp();
        ZViewerRegistry::clear();
    }
    void TearDown() override
    {
        // The probe factory captures this fixture, so it has to leave the registry while the
        // fixture still exists.
        ZViewerRegistry::clear();
        BoardWindowTest::TearDown();
    }

    // One inline media item of 300 x 150 at (100, 300) on a 2000 x 1000 board.
    void boardWithInlineItem(const QString& target, const QHash<QString, QVariant>& extra = {})
    {
        writeBackground(QStringLiteral("bg.png"), QSize(2000, 1000), Qt::darkGray);
        ItemSpec spec;
        spec.image = solidImage(QSize(300, 150), Qt::blue);
        spec.target = target;
        spec.targetType = QStringLiteral("media (audio/video)");
        spec.settings = {{QStringLiteral("openWithZelmor"), true}, {QStringLiteral("playInline"), true},
            {QStringLiteral("isLink"), true}};
        // The extra settings go in last, so an entry with the same key replaces the default above.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            spec.settings.insert(it.key(), it.value());
        writeItem(QStringLiteral("clip"), spec);
        ZItemPlacement p;
        p.filename = QStringLiteral("clip");
        p.size = QSize(300, 150);
        p.pos = QPointF(100, 300);
        ZEnvironmentData header;
        header.bgFilename = QStringLiteral("bg.png");
        const QString env = writeEnv(QStringLiteral("Main.env"), header, {p});
        makeBoard();
        ASSERT_TRUE(board->open(env));
        settleBackground(board);
        pump();
    }

    // Has to run before openInline(), since the factory is what creates the probe. Each opening
    // appends one probe and replaces closeInline with the callback of the newest request.
    void registerProbe()
    {
        ZViewerRegistry::registerInlineFactory(ZTargetRoute::Media, [this](const ZViewerOpenRequest& request) {
            auto* probe = new ProbeViewer;
            probes.append(probe);
            closeInline = request.closeInline;
            // The probe is the context object of the connection, so the lambda is disconnected
            // when the probe is destroyed and never writes to a dead widget.
            if (auto* host = qobject_cast<ZInlinePlayerHost*>(request.inlineHost))
                QObject::connect(host, &ZInlinePlayerHost::geometryUpdated, probe, [probe](QPoint o, QSize s) {
                    probe->offset = o;
                    probe->natural = s;
                });
            return static_cast<QWidget*>(probe);
        });
    }

    ZGraphicsItem* graphic() const { return board->findSceneItem(QStringLiteral("clip")); }

    void openInline()
    {
        board->openItemTarget(graphic()->item(), graphic());
        pump();
    }

    // The item's full rectangle on screen: its scene position and its shown
    // size times its scale.
    QRect itemOnScreen() const
    {
        const QRectF inScene(graphic()->scenePos(), QSizeF(graphic()->displaySize()) * graphic()->scale());
        // mapFromScene() applies the view's zoom and scrolling and returns a polygon, hence the
        // bounding rectangle. The result may reach beyond the viewport; tests that need the
        // visible part intersect it themselves.
        const QRect inViewport = board->mapFromScene(inScene).boundingRect();
        return QRect(board->viewport()->mapToGlobal(inViewport.topLeft()), inViewport.size());
    }

    // Guarded pointers: an entry turns null once its probe is deleted.
    QList<QPointer<ProbeViewer>> probes;
    std::function<void()> closeInline;
};

void pressEscape(QWidget* widget)
{
    // sendEvent() delivers straight to the given widget before returning, so the test depends
    // neither on keyboard focus nor on the event loop.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

} // namespace

TEST_F(InlineHost, FollowsTheVisiblePartOfTheItemAndResizesWithZoom)
{
    boardWithInlineItem(QStringLiteral("/m/film.mp4"));
    registerProbe();
    // 375 is the vertical middle of the item: 300 + 150 / 2.
    board->centerOn(600, 375);
    pump();
    openInline();
    ASSERT_EQ(probes.size(), 1);
    ZInlinePlayerHost* host = board->inlinePlayerHost();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(board->inlineType(), QStringLiteral("media"));
    EXPECT_EQ(host->geometry(), itemOnScreen()) << host->minimumSize().width() << "x" << host->minimumSize().height();
    EXPECT_EQ(probes[0]->offset, QPoint(0, 0));

    // Zoomed in with half of the item scrolled out on the left: the host
    // shows the visible half, the viewer keeps the whole item at a negative
    // offset.
    board->scale(4, 4);
    const QRectF itemInScene(graphic()->scenePos(), QSizeF(graphic()->displaySize()) * graphic()->scale());
    const double sceneWidthShown = board->viewport()->width() / board->transform().m11();
    // Centring half a view width to the right of the item's middle puts that middle on the
    // viewport's left edge. For example, a viewport 800 pixels wide at a zoom of 4 shows 200 scene
    // units, so the view centres 100 units right of the item's middle and its left half is cut
    // off.
    board->centerOn(itemInScene.center().x() + sceneWidthShown / 2, itemInScene.center().y());
    emit board->viewTransformChanged();
    pump();
    const QRect full = itemOnScreen();
    const QRect viewport(board->viewport()->mapToGlobal(QPoint(0, 0)), board->viewport()->size());
    // Guards the checks below: if the item did not stick out on the left, the intersection would
    // prove nothing about clipping there.
    ASSERT_LT(full.left(), viewport.left());
    EXPECT_EQ(host->geometry(), full.intersected(viewport));
    // The offset is the item's corner relative to the host's corner. With the item starting at
    // global x 100 and the viewport at 700, the host starts at 700 and the offset is -600.
    EXPECT_EQ(probes[0]->offset, QPoint(full.left() - viewport.left(), 0));
    EXPECT_LT(probes[0]->offset.x(), 0);
    EXPECT_EQ(probes[0]->natural, full.size());

    // Zooming resizes the host with the item.
    const QSize wasNatural = probes[0]->natural;
    // The factors multiply, so 4 followed by 0.5 leaves twice the initial zoom.
    board->scale(0.5, 0.5);
    emit board->viewTransformChanged();
    pump();
    EXPECT_LT(probes[0]->natural.width(), wasNatural.width());
    EXPECT_EQ(probes[0]->natural, itemOnScreen().size());
    EXPECT_EQ(host->geometry(), itemOnScreen().intersected(viewport));
}

TEST_F(InlineHost, EscapeLeavesFullScreenFirstThenClosesOnce)
{
    boardWithInlineItem(QStringLiteral("/m/film.mp4"));
    registerProbe();
    openInline();
    QPointer<ZInlinePlayerHost> host = board->inlinePlayerHost();
    ASSERT_TRUE(host);
    QSignalSpy fullScreen(host.data(), &ZInlinePlayerHost::fullScreenChanged);
    QSignalSpy closed(host.data(), &ZInlinePlayerHost::closed);
    host->setFullScreen(true);
    ASSERT_TRUE(host->isFullScreen());
    pressEscape(host);
    EXPECT_FALSE(host->isFullScreen());
    // One signal for entering and one for leaving; the second, at index 1, must carry false.
    ASSERT_EQ(fullScreen.count(), 2);
    EXPECT_FALSE(fullScreen.at(1).at(0).toBool());
    EXPECT_EQ(host->geometry(), itemOnScreen());

    // The viewer asking twice, then the host closed twice more: one close.
    closeInline();
    closeInline();
    // These calls come before the event loop runs again, because the host must still exist to be
    // called; its deletion is checked only after the deferred deletes below.
    host->close();
    host->close();
    pump();
    // Deferred deletes may stay queued while events are merely processed, so they are flushed
    // explicitly before the guarded pointer is checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(host.isNull());
    EXPECT_TRUE(board->inlineType().isEmpty());
    EXPECT_EQ(board->inlinePlayerHost(), nullptr);
}

TEST_F(InlineHost, ItemLeavingTheSceneClosesTheHostWithAWarning)
{
    boardWithInlineItem(QStringLiteral("/m/film.mp4"));
    registerProbe();
    openInline();
    QPointer<ZInlinePlayerHost> host = board->inlinePlayerHost();
    ASSERT_TRUE(host);
    // Held in an optional so that capturing can end before the events are pumped; the warnings are
    // copied out first.
    std::optional<ZTest::LogCapture> log(std::in_place);
    ZGraphicsItem* item = graphic();
    // removeItem() passes ownership to the caller, so the test deletes the item itself, after the
    // host that tracked it is gone.
    board->scene()->removeItem(item);
    host->updatePosition();
    const QStringList warnings = log->warnings();
    log.reset();
    pump();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(host.isNull());
    EXPECT_TRUE(
        warnings.contains(QStringLiteral("ZInlinePlayerHost: tracked item no longer in scene, closing player")));
    delete item;
}

TEST_F(InlineHost, AStrayWheelOutsideTheHostReachesTheBoard)
{
    boardWithInlineItem(QStringLiteral("/m/film.mp4"));
    registerProbe();
    openInline();
    ZInlinePlayerHost* host = board->inlinePlayerHost();
    ASSERT_NE(host, nullptr);
    struct WheelCatcher : QObject
    {
        QList<QPointF> seen;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Wheel)
                seen.append(static_cast<QWheelEvent*>(event)->position());
            // Returning false only observes the event and lets the viewport handle it as usual.
            return false;
        }
    } catcher;
    board->viewport()->installEventFilter(&catcher);
    // A point 40 pixels past the host's right edge, in the host's own coordinates.
    const QPoint outside(host->width() + 40, host->height() / 2);
    const QPointF global = host->mapToGlobal(QPointF(outside));
    QWheelEvent wheel(
        QPointF(outside), global, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(host, &wheel);
    EXPECT_TRUE(wheel.isAccepted());
    ASSERT_EQ(catcher.seen.size(), 1);
    // The position must be translated into viewport coordinates through the global point, not
    // passed on as the host saw it.
    EXPECT_EQ(catcher.seen[0], board->viewport()->mapFromGlobal(global));
    board->viewport()->removeEventFilter(&catcher);
}

TEST_F(InlineHost, InlineMediaClipAsksToCloseOnceAndShowsTheItemsFullPicture)
{
    const QString path = ZTest::scratchDir() + QStringLiteral("/clip.mp4");
    ASSERT_TRUE(ZMediaFixtures::makeVideo(path, 120, 64, 36,
        {QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-c:a"), QStringLiteral("aac")}));
    // The clip runs from 1:00 to 1:30, which is 60000 to 90000 in the player's milliseconds.
    boardWithInlineItem(
        path, {{QStringLiteral("mediaStart"), QTime(0, 1, 0)}, {QStringLiteral("mediaStop"), QTime(0, 1, 30)}});
    ZMediaRegistration::registerMediaViewer();
    openInline();
    QPointer<ZInlinePlayerHost> host = board->inlinePlayerHost();
    ASSERT_TRUE(host);
    auto* widget = qobject_cast<ZInlineMediaWidget*>(host->content());
    ASSERT_NE(widget, nullptr);
    // The picture covers the whole item even when the host shows part of it.
    emit host->geometryUpdated(QPoint(-120, 0), QSize(300, 150));
    EXPECT_EQ(widget->videoView()->geometry(), QRect(-120, 0, 300, 150));
    // Puts the picture back at offset zero before playback is checked.
    emit host->geometryUpdated(QPoint(0, 0), host->size());

    // Waits for playback to reach the clip's start; 59000 allows one second of slack below 60000.
    ASSERT_TRUE(QTest::qWaitFor([widget] { return widget->mediaPlayer()->position() >= 59000; }, 60000));
    if (ZTest::keepsScreenshots()) {
        ZTest::pump();
        ZTest::keepScreenshot(window->grab().toImage(), QStringLiteral("media-inline-board"));
        ZTest::keepScreenshot(host->grab().toImage(), QStringLiteral("media-inline-widget"));
    }
    QSignalSpy asked(widget, &ZInlineMediaWidget::closeRequested);
    QSignalSpy closed(host.data(), &ZInlinePlayerHost::closed);
    // Positions at and past the stop are fed in directly, which spares playing the clip's 30
    // seconds. The first, 90000, already reaches the stop; the two later ones must not ask again.
    widget->onPositionChanged(90000);
    widget->onPositionChanged(90250);
    widget->onPositionChanged(90500);
    EXPECT_EQ(asked.count(), 1);
    pump();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(host.isNull());
}
