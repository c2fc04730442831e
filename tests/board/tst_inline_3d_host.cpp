// The board's one kept host of the inline 3D viewer, driven through the
// viewer registry with a stand-in viewer: made once and reused, shown only
// when the model is ready, hidden (never deleted) on every kind of close,
// pre-warmed off screen, replaced on screen by other inline kinds, and gone
// only when the board is told so.
#include "tst_board_window.h"

#include "ZInlinePlayerHost.h"
#include "ZViewerRegistry.h"

#include <QKeyEvent>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>

using namespace BoardFixture;

namespace {

using Settings = QHash<QString, QVariant>;

// Stands in for the 3D viewer: it keeps what the board handed it, so a test
// can finish a load (`ready`) or ask for full screen as the real one does.
struct KeptViewer
{
    // Counts runs of the factory. `reused` counts the models handed to the widget it made, so one
    // kept viewer that showed two models reads made 1, reused 2.
    int made = 0;
    int reused = 0;
    // A QPointer turns null when the widget is deleted, which is how the tests tell a hidden
    // viewer from a destroyed one.
    QPointer<QWidget> widget;
    // The request the factory got. Its `closeInline` and `inlineFullScreen` callbacks act for the
    // viewer as long as it lives, while `last` is replaced with every model and carries that
    // model's `url` and `inlineReady`.
    ZViewerOpenRequest madeWith;
    ZViewerOpenRequest last;
    QList<bool> fullScreenSeen;
};

// Fixture around one board and one fake viewer. A test registers the viewer, builds the board,
// opens items by name and calls `finishLoad()` where the host has to become visible, because
// opening alone leaves a kept host hidden.
class Inline3dHost : public BoardWindowTest
{
protected:
    void SetUp() override
    {
        BoardWindowTest::SetUp();
        // The registry and the setting both outlive a single test, so they are reset here as well
        // as in `TearDown`. A leftover preload setting would make a host before the test asks for
        // one.
        ZViewerRegistry::clear();
        QSettings().remove(QStringLiteral("performance/preload3dViewer"));
    }
    void TearDown() override
    {
        // The registered lambdas capture this fixture, so they are dropped while it still exists
        // and before the base class takes its own things down.
        ZViewerRegistry::clear();
        QSettings().remove(QStringLiteral("performance/preload3dViewer"));
        BoardWindowTest::TearDown();
    }

    // Registers the factory and the reuse handler as a pair. Having both is what makes the board
    // keep the host: it makes the widget with an empty request, then passes each model through the
    // reuse handler. With the factory alone the host is not kept.
    void registerKeptViewer()
    {
        ZViewerRegistry::registerInlineFactory(ZTargetRoute::Model3d, [this](const ZViewerOpenRequest& request) {
            ++viewer.made;
            viewer.madeWith = request;
            auto* widget = new QWidget;
            viewer.widget = widget;
            // The watcher is optional in a request, and calling an empty std::function would
            // throw.
            if (request.watchInlineFullScreen)
                request.watchInlineFullScreen(widget, [this](bool on) { viewer.fullScreenSeen.append(on); });
            return widget;
        });
        ZViewerRegistry::registerInlineReuse(ZTargetRoute::Model3d, [this](QWidget* kept, const ZViewerOpenRequest& r) {
            // Refuses any widget other than the one made above, and leaves the count and `last`
            // untouched when it does.
            if (kept != viewer.widget)
                return false;
            ++viewer.reused;
            viewer.last = r;
            return true;
        });
    }

    // Every other inline kind: a new plain widget per open.
    void registerTransientMedia()
    {
        ZViewerRegistry::registerInlineFactory(ZTargetRoute::Media, [this](const ZViewerOpenRequest&) {
            ++mediaMade;
            return new QWidget;
        });
    }

    static ItemSpec inlineSpec(const QString& target, const QString& type)
    {
        ItemSpec spec;
        spec.image = solidImage(QSize(300, 150), Qt::blue);
        spec.target = target;
        spec.targetType = type;
        spec.settings = {{QStringLiteral("openWithZelmor"), true}, {QStringLiteral("playInline"), true}};
        return spec;
    }

    // Two 3D models and a clip, 300 x 150 each, side by side.
    void makeBoardWithItems()
    {
        // The background and the items are written before the environment that names them is
        // opened. The items start at x = 100, 500 and 900, so 300 wide pictures leave gaps of 100
        // and no host rectangle can match a neighbour's.
        writeBackground(QStringLiteral("bg.png"), QSize(2000, 1000), Qt::darkGray);
        const QList<std::pair<QString, ItemSpec>> items = {
            {QStringLiteral("cube"), inlineSpec(QStringLiteral("/m/cube.obj"), QStringLiteral("3d model"))},
            {QStringLiteral("ship"), inlineSpec(QStringLiteral("/m/ship.obj"), QStringLiteral("3d model"))},
            {QStringLiteral("clip"), inlineSpec(QStringLiteral("/m/clip.mp4"), QStringLiteral("media (audio/video)"))},
        };
        QList<ZItemPlacement> placements;
        double x = 100;
        for (const auto& [name, spec] : items) {
            writeItem(name, spec);
            ZItemPlacement p;
            p.filename = name;
            p.size = QSize(300, 150);
            p.pos = QPointF(x, 300);
            x += 400;
            placements.append(p);
        }
        ZEnvironmentData header;
        header.bgFilename = QStringLiteral("bg.png");
        const QString env = writeEnv(QStringLiteral("Main.env"), header, placements);
        makeBoard();
        // A failed ASSERT returns from this helper only; the calling test goes on.
        ASSERT_TRUE(board->open(env));
        settleBackground(board);
        pump();
    }

    ZGraphicsItem* graphicOf(const QString& name) const { return board->findSceneItem(name); }

    void open(const QString& name)
    {
        // Takes the board's own entry point for opening a target, then turns the event loop so
        // that work the board posted is done before the caller checks anything.
        ZGraphicsItem* graphic = graphicOf(name);
        board->openItemTarget(graphic->item(), graphic);
        pump();
    }

    // The model handed over last has finished loading.
    void finishLoad()
    {
        // `last` is filled by the reuse handler only, so this needs a kept viewer and an opened
        // model first.
        ASSERT_TRUE(viewer.last.inlineReady);
        viewer.last.inlineReady();
        pump();
    }

    // Works out where the host should lie, independently of the host: the item's scene rectangle
    // is its scene position with display size times scale, mapped to the viewport and then to
    // global coordinates. At scale 1 a 300 x 150 item at (100, 300) gives the scene rectangle
    // (100, 300, 300, 150), which the view's zoom and scrolling then change.
    QRect onScreen(const QString& name) const
    {
        const ZGraphicsItem* graphic = graphicOf(name);
        const QRectF inScene(graphic->scenePos(), QSizeF(graphic->displaySize()) * graphic->scale());
        const QRect inViewport = board->mapFromScene(inScene).boundingRect();
        return QRect(board->viewport()->mapToGlobal(inViewport.topLeft()), inViewport.size());
    }

    // The lambdas reach this through the fixture, so assigning a fresh KeptViewer resets what they
    // write to.
    KeptViewer viewer;
    int mediaMade = 0;
};

} // namespace

TEST_F(Inline3dHost, OneHostAndViewerServeEveryModelAndShowOnlyWhenItIsLoaded)
{
    makeBoardWithItems();
    registerKeptViewer();
    // Connected before the first open, so the single expected signal is the one for the cube.
    QSignalSpy acquired(board, &ZEnvironmentView::gamepadAcquireRequested);

    open(QStringLiteral("cube"));
    const QPointer<ZInlinePlayerHost> host = board->inline3dHost();
    ASSERT_TRUE(host);
    EXPECT_TRUE(host->keptWhenClosed());
    EXPECT_TRUE(host->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(viewer.madeWith.url.isEmpty()) << "the kept viewer is made without a model";
    EXPECT_EQ(host->content(), viewer.widget.data());
    EXPECT_EQ(board->inline3dWidget(), viewer.widget.data());
    EXPECT_EQ(board->inlinePlayerHost(), host.data());
    EXPECT_EQ(board->inlineType(), QStringLiteral("3d"));
    EXPECT_EQ(viewer.last.url, QUrl::fromLocalFile(QStringLiteral("/m/cube.obj")));
    ASSERT_EQ(acquired.count(), 1);
    EXPECT_EQ(acquired.at(0).at(0).value<QWidget*>(), viewer.widget.data());
    // Hidden until the model is there, so no old picture flashes.
    EXPECT_FALSE(host->isVisible());
    finishLoad();
    EXPECT_TRUE(host->isVisible());
    EXPECT_EQ(host->geometry(), onScreen(QStringLiteral("cube")));

    open(QStringLiteral("ship"));
    EXPECT_EQ(board->inline3dHost(), host.data());
    EXPECT_EQ(viewer.made, 1);
    // One hand-over for the cube and one for the ship; making the viewer does not count as a
    // reuse.
    EXPECT_EQ(viewer.reused, 2);
    EXPECT_EQ(viewer.last.url, QUrl::fromLocalFile(QStringLiteral("/m/ship.obj")));
    EXPECT_EQ(host->followedItem(), graphicOf(QStringLiteral("ship")));
    EXPECT_FALSE(host->isVisible()) << "the cube is not shown over the ship while it loads";
    finishLoad();
    EXPECT_TRUE(host->isVisible());
    EXPECT_EQ(host->geometry(), onScreen(QStringLiteral("ship")));
}

TEST_F(Inline3dHost, EveryCloseHidesTheHostAndKeepsIt)
{
    struct Case
    {
        const char* name;
        // Takes the host because some of the closes act on the host itself and not on the board.
        std::function<void(ZInlinePlayerHost*)> close;
    };
    const QList<Case> cases = {
        {"the board closes it", [this](ZInlinePlayerHost*) { board->closeInlinePlayer(); }},
        {"the viewer's close button", [this](ZInlinePlayerHost*) { viewer.madeWith.closeInline(); }},
        {"Escape on the host",
            [](ZInlinePlayerHost* host) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(host, &press);
            }},
        {"its item leaves the scene",
            [this](ZInlinePlayerHost* host) {
                // Removing the item does not close anything by itself here; the host is made to
                // look at its item again by `updatePosition()`.
                board->scene()->removeItem(graphicOf(QStringLiteral("cube")));
                host->updatePosition();
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from zero counts and a new board, since the last case takes the cube
        // out of its scene.
        viewer = KeptViewer();
        makeBoardWithItems();
        registerKeptViewer();
        open(QStringLiteral("cube"));
        finishLoad();
        const QPointer<ZInlinePlayerHost> host = board->inline3dHost();
        ASSERT_TRUE(host && host->isVisible());
        // Fetched while the cube is still in the scene, so the cleanup at the end needs no lookup
        // by name.
        ZGraphicsItem* cube = graphicOf(QStringLiteral("cube"));
        QSignalSpy released(board, &ZEnvironmentView::gamepadReleaseRequested);

        c.close(host);
        pump();
        // `deleteLater` only takes effect when its event is delivered. Without forcing that here,
        // a host wrongly scheduled for deletion could still look alive in the next check.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(host) << "the kept host is never deleted by a close";
        EXPECT_FALSE(host->isVisible());
        EXPECT_EQ(host->followedItem(), nullptr);
        EXPECT_EQ(board->inlinePlayerHost(), nullptr);
        EXPECT_TRUE(board->inlineType().isEmpty());
        ASSERT_EQ(released.count(), 1);
        EXPECT_EQ(released.at(0).at(0).value<QWidget*>(), viewer.widget.data());
        EXPECT_TRUE(viewer.widget);

        // A close request of the hidden viewer closes nothing else.
        registerTransientMedia();
        // With the clip open, the board's current inline player is no longer the 3D one, so the
        // old viewer's callback must leave it alone.
        open(QStringLiteral("clip"));
        ASSERT_EQ(board->inlineType(), QStringLiteral("media"));
        viewer.madeWith.closeInline();
        pump();
        EXPECT_EQ(board->inlineType(), QStringLiteral("media"));
        board->closeInlinePlayer();
        pump();
        // `removeItem` hands ownership to the caller, so the cube from the last case is deleted
        // here. In the other cases its scene still owns it.
        if (!cube->scene())
            delete cube;
    }
}

TEST_F(Inline3dHost, OtherInlineKindsTakeOverAndThe3dHostComesBack)
{
    makeBoardWithItems();
    registerKeptViewer();
    registerTransientMedia();
    open(QStringLiteral("cube"));
    finishLoad();
    const QPointer<ZInlinePlayerHost> host3d = board->inline3dHost();
    ASSERT_TRUE(host3d && host3d->isVisible());

    open(QStringLiteral("clip"));
    EXPECT_EQ(mediaMade, 1);
    EXPECT_EQ(board->inlineType(), QStringLiteral("media"));
    const QPointer<ZInlinePlayerHost> media = board->inlinePlayerHost();
    ASSERT_TRUE(media);
    EXPECT_NE(media.data(), host3d.data());
    EXPECT_TRUE(media->isVisible());
    ASSERT_TRUE(host3d);
    EXPECT_FALSE(host3d->isVisible());
    // A late load of the model that was replaced shows nothing.
    viewer.last.inlineReady();
    // `viewer.last` still holds the cube's request, because the clip went through the media
    // factory. The loop is turned so that a delayed show would be caught too.
    pump();
    EXPECT_FALSE(host3d->isVisible());

    open(QStringLiteral("ship"));
    // Delivers pending deletions, so the transient media host is really gone before its pointer is
    // checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(media.isNull()) << "the media host went when the model opened";
    EXPECT_EQ(board->inline3dHost(), host3d.data());
    EXPECT_EQ(viewer.made, 1);
    finishLoad();
    EXPECT_TRUE(host3d->isVisible());
    EXPECT_EQ(board->inlineType(), QStringLiteral("3d"));
}

TEST_F(Inline3dHost, FullScreenRequestsReachTheHostAndItsChangesReachTheViewer)
{
    makeBoardWithItems();
    registerKeptViewer();
    open(QStringLiteral("cube"));
    finishLoad();
    ZInlinePlayerHost* host = board->inline3dHost();
    ASSERT_TRUE(host);
    ASSERT_TRUE(viewer.madeWith.inlineFullScreen);
    viewer.madeWith.inlineFullScreen(true);
    pump();
    EXPECT_TRUE(host->isFullScreen());
    // Closing in full screen leaves it first, and the viewer hears of it.
    board->closeInlinePlayer();
    pump();
    EXPECT_FALSE(host->isFullScreen());
    EXPECT_FALSE(host->isVisible());
    // The true comes from the viewer's own request and the false from the close, in that order.
    EXPECT_EQ(viewer.fullScreenSeen, (QList<bool>{true, false}));
    // Without an item (hidden between models) full screen is refused.
    viewer.madeWith.inlineFullScreen(true);
    EXPECT_FALSE(host->isFullScreen());
}

TEST_F(Inline3dHost, PrewarmShowsTheHostOffScreenThenPutsItAway)
{
    makeBoardWithItems();
    registerKeptViewer();
    EXPECT_EQ(board->inline3dHost(), nullptr) << "nothing is made ahead without the setting";

    // Called directly, so the preload setting plays no part in this test.
    board->prewarmInline3dHost();
    const QPointer<ZInlinePlayerHost> host = board->inline3dHost();
    ASSERT_TRUE(host);
    // Checked before the event loop turns, because the next `pump()` is what puts the host away.
    EXPECT_TRUE(host->isVisible());
    EXPECT_EQ(host->pos(), QPoint(-30000, -30000));
    pump();
    EXPECT_FALSE(host->isVisible());
    EXPECT_EQ(board->inlinePlayerHost(), nullptr);

    // A model opened before the put-away stays on screen.
    board->prewarmInline3dHost();
    // `open()` turns the loop itself, so the pending put-away runs while the host already follows
    // the cube and must not hide it.
    open(QStringLiteral("cube"));
    finishLoad();
    pump();
    EXPECT_TRUE(host->isVisible());
    EXPECT_EQ(host->geometry(), onScreen(QStringLiteral("cube")));
    EXPECT_EQ(viewer.made, 1);
}

TEST_F(Inline3dHost, TheBoardPrewarmsAfterItsStartWhenTheSettingIsOn)
{
    // Both the setting and the viewer have to be in place before the board is made, since the
    // board prewarms by itself after its start.
    QSettings().setValue(QStringLiteral("performance/preload3dViewer"), true);
    registerKeptViewer();
    makeBoardWithItems();
    pump();
    ASSERT_TRUE(board->inline3dHost());
    EXPECT_FALSE(board->inline3dHost()->isVisible());
    EXPECT_EQ(viewer.made, 1);
}

TEST_F(Inline3dHost, ShutdownLeavesTheFocusAloneAndDeletesTheHostWithItsViewer)
{
    makeBoardWithItems();
    registerKeptViewer();
    open(QStringLiteral("cube"));
    finishLoad();
    const QPointer<ZInlinePlayerHost> host = board->inline3dHost();
    ASSERT_TRUE(host);
    board->prepareInlineShutdown();
    EXPECT_TRUE(host->shuttingDown());
    // No deferred deletions are delivered between this call and the checks, so the host and the
    // widget inside it must be deleted at once.
    board->destroyInlinePlayer();
    EXPECT_TRUE(host.isNull());
    EXPECT_TRUE(viewer.widget.isNull());
    EXPECT_EQ(board->inline3dHost(), nullptr);
    EXPECT_EQ(board->inline3dWidget(), nullptr);
    EXPECT_EQ(board->inlinePlayerHost(), nullptr);
    EXPECT_TRUE(board->inlineType().isEmpty());

    // The next model makes a new kept host.
    open(QStringLiteral("ship"));
    EXPECT_TRUE(board->inline3dHost());
    // The count goes to 2 because the first widget died with its host and the factory had to run
    // again.
    EXPECT_EQ(viewer.made, 2);
}

TEST_F(Inline3dHost, WithoutAKeptViewerA3dModelOpensInANewHostEachTime)
{
    makeBoardWithItems();
    int made = 0;
    // No reuse handler is registered, so each open runs the factory: the cube makes one widget and
    // the ship a second.
    ZViewerRegistry::registerInlineFactory(ZTargetRoute::Model3d, [&made](const ZViewerOpenRequest&) {
        ++made;
        return new QWidget;
    });
    open(QStringLiteral("cube"));
    EXPECT_EQ(board->inline3dHost(), nullptr);
    ASSERT_TRUE(board->inlinePlayerHost());
    EXPECT_FALSE(board->inlinePlayerHost()->keptWhenClosed());
    open(QStringLiteral("ship"));
    EXPECT_EQ(made, 2);
}
