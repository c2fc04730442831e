// Inline environments on a real board: which items show one, the geometry
// of their children, flat mode, the navigation they lend the board, the
// route table for playlists, and boards that show themselves inline.
#include "tst_board_window.h"

#include "ZBoardNavigation.h"
#include "ZGraphicsItem.h"
#include "ZLodManager.h"
#include "ZPictureCache.h"
#include "ZTestHooks.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPainterPath>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

using namespace BoardFixture;

namespace {

ZWaypointStruct route(const QString& name, const QString& waypoint, double percent, QPointF centre)
{
    ZWaypointStruct r;
    r.routeName = name;
    r.waypointOrder = {waypoint};
    r.waypointViews.insert(waypoint, {percent, centre});
    return r;
}

ItemSpec envItem(const QString& target, bool inlineMode = true, const QString& type = QStringLiteral("file"))
{
    ItemSpec s;
    s.image = solidImage(QSize(200, 100), Qt::green);
    s.target = target;
    s.targetType = type;
    if (inlineMode)
        s.settings.insert(QStringLiteral("envDisplayMode"), QStringLiteral("inline"));
    return s;
}

ZItemPlacement placed(const QString& name, QPointF pos, double scale = 1.0, QSize size = QSize(-1, -1))
{
    ZItemPlacement p;
    p.filename = name;
    p.pos = pos;
    p.scale = scale;
    p.size = size;
    return p;
}

class InlineEnvironments : public BoardWindowTest
{
protected:
    void SetUp() override
    {
        BoardWindowTest::SetUp();
        writeBackground(QStringLiteral("board.png"), QSize(2000, 1000), Qt::darkGray);
        writeBackground(QStringLiteral("wide.png"), QSize(1000, 500), Qt::yellow);
        writeBackground(QStringLiteral("tall.png"), QSize(500, 1000), Qt::cyan);
        ItemSpec leaf;
        leaf.image = solidImage(QSize(100, 100), Qt::red);
        leaf.label = QStringLiteral("Leaf");
        writeItem(QStringLiteral("leaf"), leaf);
    }

    // A linked environment on `background` placing the leaf at (100, 50), scale 2.
    QString linkedEnv(const QString& name, const QString& background, const QList<ZItemPlacement>& extra = {})
    {
        ZEnvironmentData header;
        header.bgFilename = background;
        header.routes.insert(
            QStringLiteral("lr"), route(QStringLiteral("Inside"), QStringLiteral("lw"), 50, QPointF(500, 250)));
        ZPlaylistStruct playlist;
        playlist.playlistName = QStringLiteral("Inner list");
        header.playlists.insert(QStringLiteral("lp"), playlist);
        QList<ZItemPlacement> placements{placed(QStringLiteral("leaf"), QPointF(100, 50), 2.0, QSize(100, 100))};
        placements.append(extra);
        return writeEnv(name, header, placements);
    }

    ZEnvironmentView* openBoard(
        const QList<ZItemPlacement>& placements, const QString& name = QStringLiteral("Main.env"))
    {
        ZEnvironmentData header;
        header.bgFilename = QStringLiteral("board.png");
        header.routes.insert(
            QStringLiteral("br"), route(QStringLiteral("Board"), QStringLiteral("bw"), 80, QPointF(1000, 500)));
        header.currentRoute = QStringLiteral("br");
        header.currentWaypointId = QStringLiteral("bw");
        const QString path = writeEnv(name, header, placements);
        makeBoard();
        EXPECT_TRUE(board->open(path));
        settleBackground(board);
        pump();
        return board;
    }

    ZGraphicsItem* graphic(const QString& name) const
    {
        for (ZGraphicsItem* g : board->boardItems()) {
            if (g->item()->filename == name)
                return g;
        }
        return nullptr;
    }

    // Runs the pool and the event loop until the pictures read on the pool
    // are shown.
    static void settlePictures() { settlePool(); }

    static QList<ZGraphicsItem*> childrenOf(const ZGraphicsItem* g)
    {
        QList<ZGraphicsItem*> result;
        for (QGraphicsItem* child : g->inlineEnv().children)
            result.append(static_cast<ZGraphicsItem*>(child));
        return result;
    }
};

} // namespace

TEST_F(InlineEnvironments, OnlyInlineFileItemsLinkingAnEnvironmentShowOne)
{
    linkedEnv(QStringLiteral("Linked.ENV"), QStringLiteral("wide.png"));
    writeItem(QStringLiteral("upper"), envItem(QStringLiteral("Linked.ENV")));
    writeItem(QStringLiteral("typed"), envItem(QStringLiteral("Linked.ENV"), true, QStringLiteral("env")));
    writeItem(QStringLiteral("plain"), envItem(QStringLiteral("Linked.ENV"), false));
    openBoard({placed(QStringLiteral("upper"), QPointF(0, 0)), placed(QStringLiteral("typed"), QPointF(500, 0)),
        placed(QStringLiteral("plain"), QPointF(1000, 0))});
    EXPECT_TRUE(graphic(QStringLiteral("upper"))->isInlineEnv());
    EXPECT_EQ(childrenOf(graphic(QStringLiteral("upper"))).size(), 1);
    EXPECT_FALSE(graphic(QStringLiteral("typed"))->isInlineEnv());
    EXPECT_FALSE(graphic(QStringLiteral("plain"))->isInlineEnv());
    EXPECT_TRUE(graphic(QStringLiteral("plain"))->inlineEnv().children.isEmpty());
}

TEST_F(InlineEnvironments, ChildrenArePlacedInTheItemsScale)
{
    linkedEnv(QStringLiteral("Linked.env"), QStringLiteral("wide.png"));
    writeItem(QStringLiteral("inl"), envItem(QStringLiteral("Linked.env")));
    openBoard({placed(QStringLiteral("inl"), QPointF(100, 100), 1.0, QSize(400, 200))});
    ZGraphicsItem* g = graphic(QStringLiteral("inl"));
    EXPECT_DOUBLE_EQ(g->inlineEnv().scaleF, 0.4);
    EXPECT_EQ(g->displaySize(), QSize(400, 200));
    ASSERT_NE(g->pictureItem(), nullptr);
    // The level of detail may show fewer pixels; they still cover the display size.
    EXPECT_EQ(g->pictureItem()->transform().mapRect(QRectF(QPointF(0, 0), g->pictureItem()->pixmap().size())).size(),
        QSizeF(400, 200));
    EXPECT_EQ(g->badgeItem(), nullptr);
    const QList<ZGraphicsItem*> children = childrenOf(g);
    ASSERT_EQ(children.size(), 1);
    EXPECT_EQ(children[0]->parentItem(), g);
    EXPECT_EQ(children[0]->pos(), QPointF(40, 20));
    EXPECT_DOUBLE_EQ(children[0]->scale(), 0.8);
    EXPECT_FALSE(children[0]->flags() & QGraphicsItem::ItemIsMovable);
    EXPECT_TRUE(children[0]->flags() & QGraphicsItem::ItemIsSelectable);
    EXPECT_EQ(
        g->inlineEnv().entries, (QList<std::pair<QString, QString>>{{QStringLiteral("leaf"), QStringLiteral("Leaf")}}));
    EXPECT_EQ(g->inlineEnv().countItems(), 1);
    EXPECT_EQ(g->inlineEnv().routes.size(), 1);
    EXPECT_EQ(g->inlineEnv().playlists.size(), 1);
}

TEST_F(InlineEnvironments, WithoutStoredSizeTheDefaultItemSizeFitsTheBackground)
{
    QSettings(QStringLiteral("Zelmor Software"), QStringLiteral("Zelmor"))
        .remove(QStringLiteral("display/defaultItemLongEdge"));
    linkedEnv(QStringLiteral("Wide.env"), QStringLiteral("wide.png"));
    linkedEnv(QStringLiteral("Tall.env"), QStringLiteral("tall.png"));
    writeItem(QStringLiteral("wide"), envItem(QStringLiteral("Wide.env")));
    writeItem(QStringLiteral("tall"), envItem(QStringLiteral("Tall.env")));
    openBoard({placed(QStringLiteral("wide"), QPointF(0, 0)), placed(QStringLiteral("tall"), QPointF(600, 0))});
    EXPECT_EQ(graphic(QStringLiteral("wide"))->displaySize(), QSize(400, 200));
    EXPECT_EQ(graphic(QStringLiteral("tall"))->displaySize(), QSize(200, 400));
}

TEST_F(InlineEnvironments, FlatModeKeepsItsFirstPictureAndLiveModeReloads)
{
    linkedEnv(QStringLiteral("Linked.env"), QStringLiteral("wide.png"));
    writeItem(QStringLiteral("inl"), envItem(QStringLiteral("Linked.env")));
    openBoard({placed(QStringLiteral("inl"), QPointF(100, 100), 1.0, QSize(400, 200))});
    ZGraphicsItem* g = graphic(QStringLiteral("inl"));
    const std::shared_ptr<ZItem> leaf = childrenOf(g).value(0)->item();

    g->setInlineFlatMode(true, {});
    EXPECT_TRUE(g->inlineEnv().flat);
    EXPECT_TRUE(g->inlineEnv().children.isEmpty());
    ASSERT_FALSE(g->inlineEnv().flatPixmap.isNull());
    EXPECT_EQ(g->inlineEnv().flatPixmap.size(), QSize(400, 200));
    EXPECT_EQ(g->inlineEnv().keptItems, QList<std::shared_ptr<ZItem>>{leaf});
    EXPECT_EQ(g->inlineEnv().entries.size(), 1);
    EXPECT_EQ(g->inlineEnv().routes.size(), 1);
    EXPECT_TRUE(g->inlineEnv().playlists.isEmpty());
    const qint64 first = g->inlineEnv().flatPixmap.cacheKey();
    g->setInlineFlatMode(true, {});
    EXPECT_EQ(g->inlineEnv().flatPixmap.cacheKey(), first);

    int added = 0;
    g->setInlineFlatMode(false, [&added] { ++added; });
    EXPECT_FALSE(g->inlineEnv().flat);
    EXPECT_TRUE(g->inlineEnv().flatPixmap.isNull());
    EXPECT_TRUE(g->inlineEnv().keptItems.isEmpty());
    EXPECT_EQ(childrenOf(g).size(), 1);
    EXPECT_EQ(added, 1);
}

// Entering edit mode on a board of inline boards decodes none of their
// pictures on the window's thread: each shows a clear stand-in of its size
// at once, and its own picture, read and scaled on the pool, once settled.
// A host cleared before its read ends is not reached by it.
TEST_F(InlineEnvironments, EditModeReadsTheFlatPicturesOnThePool)
{
    linkedEnv(QStringLiteral("Linked.env"), QStringLiteral("wide.png"));
    QList<ZItemPlacement> placements;
    for (int i = 0; i < 3; ++i) {
        const QString name = QStringLiteral("inl-%1").arg(i);
        writeItem(name, envItem(QStringLiteral("Linked.env")));
        placements.append(placed(name, QPointF(100 + 450 * i, 100), 1.0, QSize(400, 200)));
    }
    openBoard(placements);
    settlePictures();
    ZPictureCache::instance().clear();
    const int decodesHere = ZPictureCache::decodesOnThisThread();
    const int decodes = ZPictureCache::instance().decodes();
    board->setEditMode(true);
    EXPECT_EQ(ZPictureCache::decodesOnThisThread(), decodesHere);
    for (int i = 0; i < 3; ++i) {
        const ZGraphicsItem* g = graphic(QStringLiteral("inl-%1").arg(i));
        ASSERT_TRUE(g->inlineEnv().flat);
        ASSERT_EQ(g->inlineEnv().flatPixmap.size(), QSize(400, 200));
        EXPECT_EQ(g->inlineEnv().flatPixmap.toImage().pixelColor(10, 10).alpha(), 0);
    }
    // The last one leaves flat mode before its read ends.
    ZGraphicsItem* left = graphic(QStringLiteral("inl-2"));
    left->setInlineFlatMode(false, {});
    settlePictures();
    EXPECT_EQ(ZPictureCache::decodesOnThisThread(), decodesHere);
    EXPECT_GE(ZPictureCache::instance().decodes(), decodes + 1);
    for (int i = 0; i < 2; ++i) {
        const ZGraphicsItem* g = graphic(QStringLiteral("inl-%1").arg(i));
        const QColor shown = g->inlineEnv().flatPixmap.toImage().pixelColor(10, 10);
        EXPECT_TRUE(shown.green() > 250 && shown.red() < 5 && shown.blue() < 5) << shown.name().toStdString();
        EXPECT_EQ(g->pictureItem()->pixmap().cacheKey(), g->inlineEnv().flatPixmap.cacheKey());
    }
    EXPECT_FALSE(left->inlineEnv().flat);
    EXPECT_TRUE(left->inlineEnv().flatPixmap.isNull());
    EXPECT_EQ(childrenOf(left).size(), 1);
}

// The item's editor opening over a flat inline board: the graphic shows the
// item's own picture again, read on the pool and not on the window's thread;
// a graphic flat again before that read ends keeps its flat picture.
TEST_F(InlineEnvironments, TheEditorOverAFlatInlineBoardReadsTheItemsPictureOnThePool)
{
    linkedEnv(QStringLiteral("Linked.env"), QStringLiteral("wide.png"));
    writeItem(QStringLiteral("inl"), envItem(QStringLiteral("Linked.env")));
    writeItem(QStringLiteral("again"), envItem(QStringLiteral("Linked.env")));
    openBoard({placed(QStringLiteral("inl"), QPointF(100, 100), 1.0, QSize(400, 200)),
        placed(QStringLiteral("again"), QPointF(600, 100), 1.0, QSize(400, 200))});
    board->setEditMode(true);
    settlePictures();
    ZGraphicsItem* g = graphic(QStringLiteral("inl"));
    ASSERT_TRUE(g->inlineEnv().flat);
    ZPictureCache::instance().clear();
    const int decodesHere = ZPictureCache::decodesOnThisThread();

    g->modifyItem(false);
    EXPECT_FALSE(g->inlineEnv().flat);
    EXPECT_EQ(ZPictureCache::decodesOnThisThread(), decodesHere) << "a picture was decoded on the window's thread";
    settlePictures();
    EXPECT_EQ(ZPictureCache::decodesOnThisThread(), decodesHere);
    const QImage shown = g->pictureItem()->pixmap().toImage();
    ASSERT_EQ(shown.size(), QSize(400, 200));
    const QColor middle = shown.pixelColor(200, 100);
    EXPECT_TRUE(middle.green() > 240 && middle.red() < 16 && middle.blue() < 16) << middle.name().toStdString();

    ZGraphicsItem* again = graphic(QStringLiteral("again"));
    ASSERT_TRUE(again->inlineEnv().flat);
    again->modifyItem(false);
    again->setInlineFlatMode(true, {});
    settlePictures();
    EXPECT_TRUE(again->inlineEnv().flat);
    EXPECT_EQ(again->pictureItem()->pixmap().cacheKey(), again->inlineEnv().flatPixmap.cacheKey());
}

// The flat picture is the linked board drawn once at the graphic's size: the
// level of detail starts no job for it, however far the board zooms in,
// while the live background at the same zoom is scaled sharper.
TEST_F(InlineEnvironments, AFlatInlineEnvironmentStartsNoDetailJob)
{
    linkedEnv(QStringLiteral("Linked.env"), QStringLiteral("wide.png"));
    writeItem(QStringLiteral("inl"), envItem(QStringLiteral("Linked.env")));
    openBoard({placed(QStringLiteral("inl"), QPointF(100, 100), 1.0, QSize(400, 200))});
    ZGraphicsItem* g = graphic(QStringLiteral("inl"));
    g->setInlineFlatMode(true, {});
    ASSERT_TRUE(g->inlineEnv().flat);
    const int started = ZLodManager::jobsStarted();
    ZTestHooks::levelOfDetail(*g).update(3.0);
    EXPECT_FALSE(g->lod().busy());
    EXPECT_EQ(ZLodManager::jobsStarted(), started);

    g->setInlineFlatMode(false, {});
    ASSERT_FALSE(g->inlineEnv().flat);
    // Its children, back on their stand-ins, take their own jobs first.
    settlePictures();
    const int live = ZLodManager::jobsStarted();
    ZTestHooks::levelOfDetail(*g).update(3.0);
    EXPECT_EQ(ZLodManager::jobsStarted(), live + 1);
}

// The event loop turns while a linked board's children are made: what the
// host shows, cleared meanwhile, stays cleared, and the children made for it
// are dropped.
TEST_F(InlineEnvironments, ChildrenMadeWhileTheHostIsClearedAreDropped)
{
    linkedEnv(QStringLiteral("Linked.env"), QStringLiteral("wide.png"));
    writeItem(QStringLiteral("inl"), envItem(QStringLiteral("Linked.env")));
    openBoard({placed(QStringLiteral("inl"), QPointF(100, 100), 1.0, QSize(400, 200))});
    ZGraphicsItem* g = graphic(QStringLiteral("inl"));
    ASSERT_EQ(childrenOf(g).size(), 1);
    ZTestHooks::setBoardEventTurnMs(0);
    bool cleared = false;
    QTimer::singleShot(0, board, [&] {
        cleared = board->sharesOpeningLabels();
        g->clearInlineEnv();
    });
    g->reloadInlineEnv();
    ZTestHooks::setBoardEventTurnMs(-1);
    ASSERT_TRUE(cleared);
    EXPECT_TRUE(childrenOf(g).isEmpty());
    EXPECT_TRUE(g->inlineEnv().entries.isEmpty());
    // A reload afterwards builds them again.
    g->reloadInlineEnv();
    EXPECT_EQ(childrenOf(g).size(), 1);
}

TEST_F(InlineEnvironments, NavigationOfAnInlineEnvironmentIsLentAndGivenBackOnce)
{
    linkedEnv(QStringLiteral("A.env"), QStringLiteral("wide.png"));
    linkedEnv(QStringLiteral("B.env"), QStringLiteral("wide.png"));
    writeItem(QStringLiteral("a"), envItem(QStringLiteral("A.env")));
    writeItem(QStringLiteral("b"), envItem(QStringLiteral("B.env")));
    writeItem(QStringLiteral("top"), envItem(QStringLiteral("none"), false, QStringLiteral("none")));
    openBoard({placed(QStringLiteral("a"), QPointF(100, 100), 2.0, QSize(400, 200)),
        placed(QStringLiteral("b"), QPointF(1000, 100), 1.0, QSize(400, 200)),
        placed(QStringLiteral("top"), QPointF(100, 700))});
    ZBoardNavigation* nav = board->navigationManager();
    const auto savedRoutes = nav->waypoints();
    ASSERT_EQ(nav->currentRouteId(), QStringLiteral("br"));
    QSignalSpy waypointChanged(nav, &ZBoardNavigation::currentWaypointChanged);

    ZGraphicsItem* a = graphic(QStringLiteral("a"));
    childrenOf(a).value(0)->setSelected(true);
    pump();
    EXPECT_EQ(board->inlineNavContext(), a);
    ASSERT_TRUE(nav->waypoints().contains(QStringLiteral("lr")));
    const auto view = nav->waypoints().value(QStringLiteral("lr")).waypointViews.value(QStringLiteral("lw"));
    // 2 x 400 / 2000 of 50 percent; the centre (500, 250) x 0.4 from the item.
    EXPECT_DOUBLE_EQ(view.first, 20.0);
    EXPECT_EQ(view.second, a->mapToScene(QPointF(200, 100)));
    EXPECT_EQ(nav->currentRouteId(), QStringLiteral("lr"));
    EXPECT_EQ(nav->currentPlaylistId(), QStringLiteral("lp"));

    // One selection change from inside A to inside B, then to the board's own item.
    // A selection area would also take the enclosing graphic, and selecting
    // an inline environment's graphic deselects what is inside it.
    const auto selectOnly = [this](QGraphicsItem* item) {
        {
            const QSignalBlocker quiet(board->scene());
            board->scene()->clearSelection();
        }
        item->setSelected(true);
    };
    selectOnly(childrenOf(graphic(QStringLiteral("b"))).value(0));
    pump();
    EXPECT_EQ(board->inlineNavContext(), graphic(QStringLiteral("b")));

    selectOnly(graphic(QStringLiteral("top")));
    pump();
    EXPECT_EQ(board->inlineNavContext(), nullptr);
    EXPECT_EQ(nav->waypoints(), savedRoutes);
    EXPECT_EQ(nav->currentRouteId(), QStringLiteral("br"));
    EXPECT_EQ(nav->currentWaypointId(), QStringLiteral("bw"));
    int restored = 0;
    for (const QList<QVariant>& call : std::as_const(waypointChanged))
        restored += call.at(0).toString() == QLatin1String("br") ? 1 : 0;
    EXPECT_EQ(restored, 1);
    EXPECT_TRUE(board->savedRoutes().isEmpty());
}

// The route table playlists fly by uses the same zoom as the navigation
// context, the item's scale included.
TEST_F(InlineEnvironments, RouteTableMatchesTheNavigationContextZoom)
{
    linkedEnv(QStringLiteral("Linked.env"), QStringLiteral("wide.png"));
    ItemSpec titled = envItem(QStringLiteral("Linked.env"));
    titled.title = QStringLiteral("Garden");
    writeItem(QStringLiteral("inl"), titled);
    openBoard({placed(QStringLiteral("inl"), QPointF(100, 100), 2.0, QSize(400, 200))});
    // Keyed by the item's target, the reference playlist entries store.
    const auto& table = board->navigationManager()->inlineEnvRoutes();
    const QString reference = graphic(QStringLiteral("inl"))->item()->target;
    ASSERT_EQ(table.keys(), QList<QString>{reference});
    const auto view = table.value(reference).value(QStringLiteral("lr")).waypointViews.value(QStringLiteral("lw"));
    EXPECT_DOUBLE_EQ(view.first, 20.0);
    EXPECT_EQ(view.second, graphic(QStringLiteral("inl"))->mapToScene(QPointF(200, 100)));
}

TEST_F(InlineEnvironments, ABoardShowingItselfInlineDoesNotRecurse)
{
    writeItem(QStringLiteral("self"), envItem(QStringLiteral("Main.env")));
    openBoard({placed(QStringLiteral("leaf"), QPointF(0, 0), 1.0, QSize(100, 100)),
        placed(QStringLiteral("self"), QPointF(600, 100), 1.0, QSize(400, 200))});
    ZGraphicsItem* self = graphic(QStringLiteral("self"));
    ASSERT_TRUE(self->isInlineEnv());
    const QList<ZGraphicsItem*> children = childrenOf(self);
    ASSERT_EQ(children.size(), 2);
    ZGraphicsItem* inner = children[1];
    EXPECT_EQ(inner->item()->filename, QStringLiteral("self"));
    EXPECT_FALSE(inner->isInlineEnv());
    EXPECT_TRUE(inner->inlineEnv().children.isEmpty());
    ASSERT_NE(inner->pictureItem(), nullptr) << "the repeated environment keeps its item picture";
}

TEST_F(InlineEnvironments, AChainBackToAnEnclosingEnvironmentStops)
{
    writeItem(QStringLiteral("toA"), envItem(QStringLiteral("A.env")));
    writeItem(QStringLiteral("toB"), envItem(QStringLiteral("B.env")));
    linkedEnv(QStringLiteral("A.env"), QStringLiteral("wide.png"),
        {placed(QStringLiteral("toB"), QPointF(500, 100), 1.0, QSize(400, 200))});
    linkedEnv(QStringLiteral("B.env"), QStringLiteral("wide.png"),
        {placed(QStringLiteral("toA"), QPointF(500, 100), 1.0, QSize(400, 200))});
    openBoard({placed(QStringLiteral("toA"), QPointF(100, 100), 1.0, QSize(400, 200))});
    ZGraphicsItem* a = graphic(QStringLiteral("toA"));
    ZGraphicsItem* b = childrenOf(a).value(1);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isInlineEnv());
    ZGraphicsItem* aAgain = childrenOf(b).value(1);
    ASSERT_NE(aAgain, nullptr);
    EXPECT_EQ(aAgain->item()->filename, QStringLiteral("toA"));
    EXPECT_FALSE(aAgain->isInlineEnv());
    EXPECT_TRUE(aAgain->inlineEnv().children.isEmpty());
}

TEST_F(InlineEnvironments, UnreadableLinksLeaveTheItemEmpty)
{
    ZEnvironmentData header;
    header.bgFilename = QStringLiteral("../board.png");
    writeEnv(QStringLiteral("Escape.env"), header, {placed(QStringLiteral("leaf"), QPointF(0, 0))});
    writeItem(QStringLiteral("escape"), envItem(QStringLiteral("Escape.env")));
    writeItem(QStringLiteral("gone"), envItem(QStringLiteral("Missing.env")));
    openBoard({placed(QStringLiteral("escape"), QPointF(0, 0), 1.0, QSize(400, 200)),
        placed(QStringLiteral("gone"), QPointF(600, 0), 1.0, QSize(400, 200))});
    EXPECT_TRUE(graphic(QStringLiteral("escape"))->inlineEnv().children.isEmpty());
    EXPECT_TRUE(graphic(QStringLiteral("gone"))->inlineEnv().children.isEmpty());
    EXPECT_EQ(graphic(QStringLiteral("gone"))->inlineEnv().countItems(), 0);
    EXPECT_EQ(graphic(QStringLiteral("escape"))->inlineEnv().countItems(), 1);
}

TEST_F(InlineEnvironments, AChangedBackgroundIsReadAgain)
{
    linkedEnv(QStringLiteral("Linked.env"), QStringLiteral("wide.png"));
    writeItem(QStringLiteral("inl"), envItem(QStringLiteral("Linked.env")));
    openBoard({placed(QStringLiteral("inl"), QPointF(100, 100), 1.0, QSize(400, 200))});
    ZGraphicsItem* g = graphic(QStringLiteral("inl"));
    EXPECT_DOUBLE_EQ(g->inlineEnv().scaleF, 0.4);
    writeBackground(QStringLiteral("wide.png"), QSize(800, 400), Qt::blue);
    g->reloadInlineEnv();
    EXPECT_DOUBLE_EQ(g->inlineEnv().scaleF, 0.5);
    settlePictures();
    EXPECT_EQ(g->pictureItem()->pixmap().toImage().pixelColor(10, 10), QColor(Qt::blue));
}

// The linked background is decoded on the pool: the children stand on the
// size its header tells at once, the picture shows once read, and a read
// that ends after the host showed something else is dropped.
TEST_F(InlineEnvironments, TheLinkedBackgroundShowsOnceReadAndALateReadIsDropped)
{
    writeBackground(QStringLiteral("late.png"), QSize(1000, 500), Qt::magenta);
    linkedEnv(QStringLiteral("Late.env"), QStringLiteral("late.png"));
    writeItem(QStringLiteral("inl"), envItem(QStringLiteral("Late.env")));
    openBoard({placed(QStringLiteral("inl"), QPointF(100, 100), 1.0, QSize(400, 200))});
    ZGraphicsItem* g = graphic(QStringLiteral("inl"));
    EXPECT_DOUBLE_EQ(g->inlineEnv().scaleF, 0.4);
    EXPECT_EQ(childrenOf(g).value(0)->pos(), QPointF(40, 20));
    settlePictures();
    EXPECT_EQ(g->pictureItem()->pixmap().toImage().pixelColor(10, 10), QColor(Qt::magenta));

    // Read again after the file changed; flat mode shows the item's own
    // picture before that read ends, and keeps it.
    writeBackground(QStringLiteral("late.png"), QSize(1000, 500), Qt::cyan);
    g->reloadInlineEnv();
    g->setInlineFlatMode(true, {});
    settlePictures();
    const qint64 flat = g->pictureItem()->pixmap().cacheKey();
    settlePictures();
    EXPECT_EQ(g->pictureItem()->pixmap().cacheKey(), flat);
    const QColor shown = g->pictureItem()->pixmap().toImage().pixelColor(10, 10);
    EXPECT_TRUE(shown.green() > 250 && shown.red() < 5 && shown.blue() < 5) << shown.name().toStdString();

    // A graphic deleted before its read ends is not reached by it.
    g->setInlineFlatMode(false, {});
    writeBackground(QStringLiteral("late.png"), QSize(1000, 500), Qt::yellow);
    g->reloadInlineEnv();
    board->scene()->removeItem(g);
    delete g;
    settlePictures();
}

// Boards inside boards that fan out without a cycle, eight items a board and
// seven levels down (two million graphics if all were built): the board
// builds them within the bounds on depth and on graphics in total, and what
// lies beyond keeps its item picture, its tool tip saying why.
TEST_F(InlineEnvironments, BoardsThatFanOutDeepAreBuiltWithinTheBounds)
{
    constexpr int Levels = 7;
    constexpr int FanOut = 8;
    for (int level = 1; level <= Levels; ++level)
        writeItem(QStringLiteral("to%1").arg(level), envItem(QStringLiteral("L%1.env").arg(level)));
    const auto placementsOf = [&](const QString& name) {
        QList<ZItemPlacement> placements;
        for (int i = 0; i < FanOut; ++i)
            placements.append(placed(name, QPointF(110 * i, 100), 1.0, QSize(100, 50)));
        return placements;
    };
    for (int level = 1; level <= Levels; ++level) {
        ZEnvironmentData header;
        header.bgFilename = QStringLiteral("wide.png");
        const QString inner = level < Levels ? QStringLiteral("to%1").arg(level + 1) : QStringLiteral("leaf");
        writeEnv(QStringLiteral("L%1.env").arg(level), header, placementsOf(inner));
    }
    openBoard(placementsOf(QStringLiteral("to1")));

    int deepest = 0;
    int inner = 0;
    QSet<QString> reasons;
    for (ZGraphicsItem* g : board->placedGraphics()->allGraphicsTopmostFirst()) {
        const int depth = g->inlineEnv().depth();
        deepest = std::max(deepest, depth);
        inner += depth > 0 ? 1 : 0;
        if (g->item()->filename != QStringLiteral("leaf") && !g->isInlineEnv()) {
            EXPECT_NE(g->pictureItem(), nullptr) << "a board left out keeps its item picture";
            EXPECT_TRUE(g->inlineEnv().children.isEmpty());
            reasons.insert(g->toolTip().section(QLatin1Char(':'), 1).section(QLatin1Char(' '), 1, 3));
        }
    }
    EXPECT_LE(deepest, ZInlineEnvHost::MaxDepth);
    EXPECT_EQ(inner, board->placedGraphics()->innerSize());
    EXPECT_GT(inner, FanOut * FanOut) << "the first boards are built";
    EXPECT_LE(inner, 2 * ZInlineEnvHost::MaxInnerGraphics);
    // Both bounds were met, and each left-out board says which.
    EXPECT_EQ(reasons, (QSet<QString>{QStringLiteral("boards inside boards"), QStringLiteral("the boards inside")}));
    EXPECT_TRUE(childrenOf(graphic(QStringLiteral("to1"))).size() == FanOut);
}

// Many inline boards on one background, asked for before any read ends (four
// items showing a board whose three items each show another board, all on
// one picture): the picture is decoded once and every host shows it. Each
// host's own read held a whole decoded picture at once, so a board of boards
// on a large background took gigabytes while it opened.
TEST_F(InlineEnvironments, ManyInlineBoardsOnOneBackgroundDecodeItOnce)
{
    writeBackground(QStringLiteral("shared.png"), QSize(1200, 600), Qt::darkCyan);
    ZEnvironmentData header;
    header.bgFilename = QStringLiteral("shared.png");
    writeEnv(QStringLiteral("Inner.env"), header, {placed(QStringLiteral("leaf"), QPointF(100, 50), 2.0)});
    writeItem(QStringLiteral("toInner"), envItem(QStringLiteral("Inner.env")));
    QList<ZItemPlacement> middle;
    for (int i = 0; i < 3; ++i)
        middle.append(placed(QStringLiteral("toInner"), QPointF(50 + 380 * i, 100), 1.0, QSize(300, 150)));
    writeEnv(QStringLiteral("Middle.env"), header, middle);
    writeItem(QStringLiteral("toMiddle"), envItem(QStringLiteral("Middle.env")));

    QStringList reads;
    ZTestHooks::setInlineBackgroundReadStarting([&](const QString& path) { reads.append(QFileInfo(path).fileName()); });
    QList<ZItemPlacement> placements;
    for (int i = 0; i < 4; ++i)
        placements.append(placed(QStringLiteral("toMiddle"), QPointF(20 + 480 * i, 100), 1.0, QSize(400, 200)));
    openBoard(placements);
    // The boards inside are built over later turns of the event loop, and
    // each shows the picture once read.
    const auto showing = [&](const QColor& colour) {
        settlePictures();
        int hosts = 0;
        for (ZGraphicsItem* g : board->placedGraphics()->allGraphicsTopmostFirst()) {
            if (g->isInlineEnv() && g->pictureItem() && g->pictureItem()->pixmap().toImage().pixelColor(5, 5) == colour)
                ++hosts;
        }
        return hosts;
    };
    const auto shown = [&] {
        QStringList seen;
        for (ZGraphicsItem* g : board->placedGraphics()->allGraphicsTopmostFirst()) {
            if (g->isInlineEnv())
                seen.append(QStringLiteral("%1@%2:%3/%4")
                                .arg(g->item()->filename)
                                .arg(g->inlineEnv().depth())
                                .arg(g->pictureItem()
                                        ? g->pictureItem()->pixmap().toImage().pixelColor(5, 5).name(QColor::HexArgb)
                                        : QStringLiteral("none"))
                                .arg(g->pictureItem() ? g->pictureItem()->pixmap().width() : -1));
        }
        return seen.join(QLatin1Char(' ')).toStdString();
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return showing(QColor(Qt::darkCyan)) == 4 + 4 * 3; }, 20000)) << shown();
    EXPECT_EQ(reads.join(QLatin1Char(' ')), QStringLiteral("shared.png"));

    // Changed on disk: the next load reads it again, once.
    writeBackground(QStringLiteral("shared.png"), QSize(1200, 600), Qt::darkMagenta);
    reads.clear();
    for (ZGraphicsItem* g : board->boardItems())
        g->reloadInlineEnv();
    EXPECT_TRUE(QTest::qWaitFor([&] { return showing(QColor(Qt::darkMagenta)) == 4 + 4 * 3; }, 20000)) << shown();
    EXPECT_EQ(reads.join(QLatin1Char(' ')), QStringLiteral("shared.png"));
    ZTestHooks::setInlineBackgroundReadStarting(nullptr);
}
