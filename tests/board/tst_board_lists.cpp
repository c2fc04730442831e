// The board's own lists of its graphics: every query answers what the
// matching walk of the scene answers, in the same order, and the inline
// waypoint table is only recomputed when an inline environment changes.
#include "tst_board_window.h"

#include "ZBackgroundItem.h"
#include "ZBoardCommands.h"
#include "ZGraphicsItem.h"
#include "ZPlacedGraphics.h"

#include <QGraphicsScene>
#include <QRandomGenerator>

#include <algorithm>
#include <functional>

using namespace BoardFixture;

namespace {

// The default size of (-1, -1) is what Qt calls an invalid QSize, so a placement made without a
// size stays distinct from one with an explicit size such as 400 x 200.
ZItemPlacement placedAt(const QString& name, QPointF pos, QSize size = QSize(-1, -1))
{
    ZItemPlacement p;
    p.filename = name;
    p.pos = pos;
    p.scale = 1.0;
    p.size = size;
    return p;
}

ItemSpec picture(const QColor& colour, const QString& label = QString())
{
    ItemSpec s;
    s.image = solidImage(QSize(100, 100), colour);
    s.label = label;
    return s;
}

// The data(0) flag is tested before the cast, so a ZGraphicsItem whose flag is unset counts as no
// graphic, just like an item of another class. Callers have to test the result for null.
ZGraphicsItem* graphicOf(QGraphicsItem* item)
{
    return item->data(0).toBool() ? dynamic_cast<ZGraphicsItem*>(item) : nullptr;
}

// The scene walks the lists replace.
QList<ZGraphicsItem*> sceneBoardGraphics(const QGraphicsScene* scene)
{
    QList<ZGraphicsItem*> result;
    // Ascending order gives the lowest item first. The parentItem() test then drops graphics that
    // lie inside an inline environment, so the result holds top-level graphics only.
    for (QGraphicsItem* item : scene->items(Qt::AscendingOrder)) {
        if (ZGraphicsItem* g = graphicOf(item); g && !item->parentItem())
            result.append(g);
    }
    return result;
}

QList<ZGraphicsItem*> sceneGraphicsTopmostFirst(const QGraphicsScene* scene)
{
    QList<ZGraphicsItem*> result;
    // Unlike the walk above, this one runs from the top down and keeps inner graphics, because it
    // has no parent test.
    for (QGraphicsItem* item : scene->items(Qt::DescendingOrder)) {
        if (ZGraphicsItem* g = graphicOf(item))
            result.append(g);
    }
    return result;
}

QList<ZGraphicsItem*> sceneVisibleGraphics(const ZEnvironmentView* board)
{
    // The mapped viewport is a polygon, and its bounding rectangle is what gets searched. A scene
    // search by area leaves out hidden and wholly transparent items, whereas the walks through
    // items(order) keep them.
    const QRectF visible = board->mapToScene(board->viewport()->rect()).boundingRect();
    QList<ZGraphicsItem*> result;
    for (QGraphicsItem* item : board->scene()->items(visible, Qt::IntersectsItemShape, Qt::DescendingOrder)) {
        if (ZGraphicsItem* g = graphicOf(item))
            result.append(g);
    }
    return result;
}

// The graphics whose shape's scene bounds meet `area`, topmost first, as the
// board's kept footprints should answer.
QList<ZPlacedGraphics::Footprint> sceneFootprintsMeeting(const QGraphicsScene* scene, const QRectF& area)
{
    QList<ZPlacedGraphics::Footprint> result;
    for (ZGraphicsItem* g : sceneGraphicsTopmostFirst(scene)) {
        // The footprint comes from the shape mapped to the scene, so a parent's position and scale
        // count for inner graphics too.
        const QRectF rect = g->mapToScene(g->shape()).boundingRect();
        // A graphic that is not shown still gets an entry, with the flag false. effectiveOpacity()
        // takes in the parents' opacity: an inner graphic at 0.5 in an environment at 0.0 comes to
        // 0 and counts as not shown.
        const bool shown = g->isVisible() && !qFuzzyIsNull(g->effectiveOpacity()) && g->data(0).toBool();
        if (rect.intersects(area))
            result.append({g, rect, shown, g->parentItem() != nullptr});
    }
    return result;
}

// Turns graphics into filenames so that a failed comparison prints something readable; a graphic
// without an item becomes "?" and keeps its place in the order.
QStringList names(const QList<ZGraphicsItem*>& graphics)
{
    QStringList result;
    for (const ZGraphicsItem* g : graphics)
        result.append(g->item() ? g->item()->filename : QStringLiteral("?"));
    return result;
}

class BoardLists : public BoardWindowTest
{
protected:
    void SetUp() override
    {
        BoardWindowTest::SetUp();
        writeBackground(QStringLiteral("board.png"), QSize(2000, 1000), Qt::darkGray);
        writeBackground(QStringLiteral("inner.png"), QSize(1000, 500), Qt::yellow);
        writeItem(QStringLiteral("leaf"), picture(Qt::red, QStringLiteral("Leaf")));
        writeItem(QStringLiteral("twig"), picture(Qt::blue));
        for (const char* name : {"a", "b", "c", "d", "e"})
            writeItem(QString::fromLatin1(name), picture(Qt::green, QString::fromLatin1(name)));
    }

    // A linked environment with two items and one route.
    void writeLinked()
    {
        // The inner files have to be on disk before openBoard() places "inl". The two inner items
        // overlap on purpose: leaf covers x 100 to 200 and y 50 to 150, twig x 150 to 250 and y 80
        // to 180, so their order matters in the shared part.
        ZEnvironmentData header;
        header.bgFilename = QStringLiteral("inner.png");
        ZWaypointStruct route;
        route.routeName = QStringLiteral("Inside");
        route.waypointOrder = {QStringLiteral("w")};
        route.waypointViews.insert(QStringLiteral("w"), {50, QPointF(500, 250)});
        header.routes.insert(QStringLiteral("r"), route);
        writeEnv(QStringLiteral("Inner.env"), header,
            {placedAt(QStringLiteral("leaf"), QPointF(100, 50), QSize(100, 100)),
                placedAt(QStringLiteral("twig"), QPointF(150, 80), QSize(100, 100))});
        // This item is what links the board to Inner.env; the envDisplayMode setting of "inline"
        // asks for the environment to be shown in place on the board.
        ItemSpec env = picture(Qt::magenta, QStringLiteral("Inner"));
        env.target = QStringLiteral("Inner.env");
        env.targetType = QStringLiteral("file");
        env.settings.insert(QStringLiteral("envDisplayMode"), QStringLiteral("inline"));
        writeItem(QStringLiteral("inl"), env);
    }

    // Returns void because ASSERT_TRUE can only be used in a function that returns nothing. The
    // pump() lets events queued by the opening run before a test looks at the board.
    void openBoard(const QList<ZItemPlacement>& placements)
    {
        ZEnvironmentData header;
        header.bgFilename = QStringLiteral("board.png");
        const QString path = writeEnv(QStringLiteral("Main.env"), header, placements);
        makeBoard();
        ASSERT_TRUE(board->open(path));
        pump();
    }

    // Searches the board's top-level graphics from the lowest up, so of two copies of a name it
    // returns the lower one, and inner graphics such as "leaf" are not found. Returns null when no
    // graphic matches.
    ZGraphicsItem* top(const QString& name) const
    {
        for (ZGraphicsItem* g : board->boardItems()) {
            if (g->item()->filename == name)
                return g;
        }
        return nullptr;
    }

    // Compares each list with a fresh walk of the scene as it stands now. The lists are fetched
    // from the board on every call, so the check also holds after another environment has been
    // opened. The step's text is added to the message of any failure.
    void expectListsMatchTheScene(const std::string& step) const
    {
        SCOPED_TRACE(step);
        const QGraphicsScene* scene = board->scene();
        const std::shared_ptr<ZPlacedGraphics> lists = board->placedGraphics();
        // The names are compared before the pointers: they make a wrong order readable, while the
        // pointers tell two copies of the same item apart.
        EXPECT_EQ(names(board->boardItems()), names(sceneBoardGraphics(scene)));
        EXPECT_EQ(board->boardItems(), sceneBoardGraphics(scene));
        EXPECT_EQ(lists->allGraphicsTopmostFirst(), sceneGraphicsTopmostFirst(scene));
        QList<ZGraphicsItem*> inlineEnvs;
        for (ZGraphicsItem* g : sceneBoardGraphics(scene)) {
            if (g->isInlineEnv())
                inlineEnvs.append(g);
        }
        EXPECT_EQ(lists->inlineEnvironments(), inlineEnvs);
        EXPECT_EQ(board->visibleItemGraphics(), sceneVisibleGraphics(board));
        const QRectF view = board->mapToScene(board->viewport()->rect()).boundingRect();
        // The second area is the upper left quarter of the view: a view of 800 x 400 gives 400 x
        // 200. It checks that graphics outside a smaller area are left out.
        for (const QRectF& area : {view, QRectF(view.topLeft(), view.size() / 2)}) {
            const QList<ZPlacedGraphics::Footprint> kept = lists->meeting(area);
            const QList<ZPlacedGraphics::Footprint> walked = sceneFootprintsMeeting(scene, area);
            // Has to stop the check on a difference, since the loop below uses one index for both
            // lists.
            ASSERT_EQ(kept.size(), walked.size()) << "footprints meeting " << area.x() << "," << area.y();
            for (qsizetype i = 0; i < kept.size(); ++i) {
                EXPECT_EQ(kept.at(i).graphic, walked.at(i).graphic) << "footprint " << i;
                EXPECT_EQ(kept.at(i).sceneRect, walked.at(i).sceneRect) << "footprint " << i;
                EXPECT_EQ(kept.at(i).shown, walked.at(i).shown) << "footprint " << i;
                EXPECT_EQ(kept.at(i).inner, walked.at(i).inner) << "footprint " << i;
            }
        }
        // "leaf" and "twig" exist only as inner graphics, so they show that the search by name
        // reaches into inline environments. "none" matches nothing and expects null.
        for (const char* name : {"a", "b", "c", "d", "e", "leaf", "twig", "inl", "none"}) {
            ZGraphicsItem* expected = nullptr;
            // The first match from the top down is the topmost copy, the opposite choice to top(),
            // which returns the lowest.
            for (ZGraphicsItem* g : sceneGraphicsTopmostFirst(scene)) {
                if (g->item() && g->item()->filename == name) {
                    expected = g;
                    break;
                }
            }
            EXPECT_EQ(board->findSceneItem(name), expected) << name;
        }
    }
};

} // namespace

TEST_F(BoardLists, EveryQueryAnswersAsTheSceneDoes)
{
    writeLinked();
    // Overlapping pictures, the same item twice, an inline environment with
    // its two inner graphics between them.
    openBoard({placedAt(QStringLiteral("a"), QPointF(100, 100)), placedAt(QStringLiteral("b"), QPointF(150, 120)),
        placedAt(QStringLiteral("inl"), QPointF(300, 100), QSize(400, 200)),
        placedAt(QStringLiteral("c"), QPointF(320, 150)), placedAt(QStringLiteral("a"), QPointF(900, 300)),
        placedAt(QStringLiteral("d"), QPointF(1500, 800)), placedAt(QStringLiteral("e"), QPointF(1800, 50))});
    // Without a live inline environment holding both inner graphics, the steps that index its
    // children would have nothing to work on.
    ASSERT_TRUE(top(QStringLiteral("inl"))->isInlineEnv());
    ASSERT_EQ(top(QStringLiteral("inl"))->inlineEnv().children.size(), 2);

    // The steps run in order on one board and build on each other, so a step placed elsewhere
    // would start from a different state. Each action looks its graphics up when it runs, not when
    // the table is built.
    const struct Step
    {
        const char* name;
        std::function<void()> apply;
    } steps[] = {
        {"as opened, whole board in view", [] {}},
        {"zoomed in on the inline environment",
            [this] {
                board->jumpToWaypoint(QPointF(450, 200), 20);
                pump();
            }},
        {"the lowest graphic restacked above the inline environment",
            [this] {
                ZGraphicsItem* inl = top(QStringLiteral("inl"));
                // stackBefore() puts an item beneath its sibling. With equal stacking values the
                // order a, b, inl, c, a, d, e becomes inl, a, b, c, a, d, e. The next call asks
                // for an order that already holds, which must leave the lists intact.
                inl->stackBefore(board->boardItems().first());
                board->boardItems().at(0)->stackBefore(board->boardItems().at(1));
            }},
        {"a stacking value on one graphic", [this] { top(QStringLiteral("b"))->setZValue(3); }},
        {"a graphic stacked beneath the background",
            [this] { top(QStringLiteral("d"))->stackBefore(board->backgroundItem()); }},
        {"graphics moved, rescaled and resized outside edit mode, the inline environment with its inner graphics",
            [this] {
                top(QStringLiteral("a"))->setPos(140, 90);
                top(QStringLiteral("e"))->setScale(2.5);
                top(QStringLiteral("b"))->applyPlacement(QPointF(160, 130), QSize(220, 60));
                ZGraphicsItem* inl = top(QStringLiteral("inl"));
                // Only the environment's own position is set, yet its inner graphics move with it
                // in the scene, so their footprints have to follow a change made to the parent.
                inl->setPos(inl->pos() + QPointF(30, 20));
            }},
        {"a label taken away",
            [this] {
                ZGraphicsItem* labelled = top(QStringLiteral("c"));
                // The flag is changed on the item, and updateFromItem() then brings the graphic in
                // line with it. Footprints are taken from the shape, so any change of shape this
                // causes is compared as well.
                labelled->item()->hasLabel = false;
                labelled->updateFromItem();
            }},
        {"a graphic and an inner graphic hidden",
            [this] {
                // Hidden graphics drop out of visibleItemGraphics() but stay in the full lists and
                // in the footprints, there with shown set to false.
                top(QStringLiteral("c"))->setVisible(false);
                static_cast<ZGraphicsItem*>(top(QStringLiteral("inl"))->inlineEnv().children.at(0))->setVisible(false);
            }},
        {"a graphic wholly transparent, an inner one half, the hidden graphic shown again",
            [this] {
                // The two opacities lie on either side of the rule: 0.0 makes a graphic count as
                // not shown, while 0.5 leaves it shown.
                top(QStringLiteral("e"))->setOpacity(0.0);
                static_cast<ZGraphicsItem*>(top(QStringLiteral("inl"))->inlineEnv().children.at(1))->setOpacity(0.5);
                top(QStringLiteral("c"))->setVisible(true);
            }},
        {"the inline environment wholly transparent", [this] { top(QStringLiteral("inl"))->setOpacity(0.0); }},
        {"the inline environment, the graphic and the inner graphic as before",
            [this] {
                // Only the environment's own opacity is put back. Its inner graphics keep what
                // earlier steps gave them, one hidden and one at 0.5, whose effective opacity goes
                // from 0 to 0.5 again.
                top(QStringLiteral("inl"))->setOpacity(1.0);
                top(QStringLiteral("e"))->setOpacity(1.0);
                top(QStringLiteral("c"))->setVisible(false);
            }},
        {"an inner graphic restacked",
            [this] {
                auto children = top(QStringLiteral("inl"))->inlineEnv().children;
                // Changes the order inside the environment alone, so the topmost-first lists must
                // change while the list of top-level graphics stays as it was.
                children.at(1)->stackBefore(children.at(0));
            }},
        {"two graphics deleted",
            [this] {
                // Pushing a command carries it out at once. Deleting the environment has to take
                // its inner graphics out of the lists too, and the undo in the next step has to
                // bring them back in the same order.
                stack->push(new ZDeleteCommand(board, {top(QStringLiteral("inl")), board->boardItems().last()}));
            }},
        {"the delete undone", [this] { stack->undo(); }},
        {"redone and undone again",
            [this] {
                stack->redo();
                stack->undo();
            }},
        {"back at the whole board",
            [this] {
                // The centre of the 2000 x 1000 background.
                board->jumpToWaypoint(QPointF(1000, 500), 100);
                pump();
            }},
        {"edit mode (the inline environment goes flat)",
            [this] {
                board->setEditMode(true);
                pump();
            }},
        {"a move and its undo in edit mode",
            [this] {
                ZGraphicsItem* moved = top(QStringLiteral("d"));
                stack->push(new ZMoveCommand(board, {moved}, {moved->pos()}, {moved->pos() - QPointF(700, 300)}));
                // Checked here as well because the check after the step sees only the state once
                // the move is undone.
                expectListsMatchTheScene("moved");
                stack->undo();
            }},
        {"live again",
            [this] {
                board->setEditMode(false);
                pump();
            }},
    };
    for (const Step& step : steps) {
        // The action comes first, then the check, so a failure carries the name of the step that
        // caused it.
        step.apply();
        expectListsMatchTheScene(step.name);
    }
}

// Each name's graphics as a set, against the scene, while copies of one
// item come and go: the graphic kept apart from the others goes first, then
// one of the others, both come back, a name changes.
TEST_F(BoardLists, TheGraphicsShowingANameAreFoundAsCopiesComeAndGo)
{
    openBoard({placedAt(QStringLiteral("a"), QPointF(100, 100)), placedAt(QStringLiteral("a"), QPointF(400, 100)),
        placedAt(QStringLiteral("b"), QPointF(700, 100)), placedAt(QStringLiteral("a"), QPointF(1000, 100))});
    const std::shared_ptr<ZPlacedGraphics> lists = board->placedGraphics();
    // showing() is compared as a set: both lists are sorted by pointer first, so its order is left
    // open. "z" has no graphics until the rename at the end, and "none" has none at any time.
    const auto expectShowing = [&](const std::string& step) {
        SCOPED_TRACE(step);
        for (const QString& name : QStringList{"a", "b", "z", "none"}) {
            QList<ZGraphicsItem*> walked;
            for (ZGraphicsItem* g : sceneGraphicsTopmostFirst(board->scene())) {
                if (g->item() && g->item()->filename == name)
                    walked.append(g);
            }
            QList<ZGraphicsItem*> kept = lists->showing(name);
            EXPECT_EQ(lists->count(name), walked.size()) << name.toStdString();
            std::sort(kept.begin(), kept.end());
            std::sort(walked.begin(), walked.end());
            EXPECT_EQ(kept, walked) << name.toStdString();
            EXPECT_EQ(board->findSceneItem(name), walked.isEmpty() ? nullptr : lists->topmostShowing(name));
        }
    };
    expectShowing("as opened");
    // The three copies are noted before any delete, so that the order of deletion is fixed: first,
    // third, then second. The count for "a" goes 3, 2, 1, 0, then 2 after two undos and 3 after
    // the last.
    const QList<ZGraphicsItem*> copies = lists->showing(QStringLiteral("a"));
    ASSERT_EQ(copies.size(), 3);
    stack->push(new ZDeleteCommand(board, {copies.at(0)}));
    expectShowing("the first copy deleted");
    stack->push(new ZDeleteCommand(board, {copies.at(2)}));
    expectShowing("another copy deleted");
    stack->push(new ZDeleteCommand(board, {copies.at(1)}));
    expectShowing("every copy deleted");
    stack->undo();
    stack->undo();
    expectShowing("two deletes undone");
    stack->undo();
    expectShowing("every delete undone");
    // The items take the new name first and the lists are told afterwards. showing("a") has to be
    // read before renamed() is called, because from then on the graphics are expected under "z":
    // none for "a", three for "z".
    for (ZGraphicsItem* g : lists->showing(QStringLiteral("a")))
        g->item()->filename = QStringLiteral("z");
    lists->renamed(QStringLiteral("a"), QStringLiteral("z"));
    expectShowing("renamed");
}

TEST_F(BoardLists, AreaQueriesOnALargeBoardAnswerAsTheSceneDoes)
{
    // Hundreds of graphics, overlapping, some beyond the background, so
    // that the query looks at only part of them.
    QRandomGenerator random(11);
    QList<ZItemPlacement> placements;
    for (int i = 0; i < 400; ++i) {
        // The names repeat every five items, so i = 7 gives 7 % 5 = 2 and the name "c", and each
        // name has 80 copies. The fixed seed makes every run place them alike.
        placements.append(placedAt(QString::fromLatin1("abcde").mid(i % 5, 1),
            QPointF(random.bounded(-200, 2100), random.bounded(-100, 1100))));
    }
    openBoard(placements);
    const std::shared_ptr<ZPlacedGraphics> lists = board->placedGraphics();
    const auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        // Four special areas: one around everything, one far off that is empty until graphics are
        // moved there, one of no width, which meets nothing, and one of negative size, which Qt
        // reads as x 400 to 700 and y 300 to 500.
        QList<QRectF> areas = {QRectF(-10000, -10000, 30000, 30000), QRectF(5000, 5000, 10, 10),
            QRectF(300, 200, 0, 400), QRectF(700, 500, -300, -200)};
        // The generator carries on from one check to the next, so every check asks about sixteen
        // new areas.
        for (int k = 0; k < 16; ++k) {
            areas.append(QRectF(random.bounded(-400, 2200), random.bounded(-300, 1200), random.bounded(1, 900),
                random.bounded(1, 700)));
        }
        for (const QRectF& area : std::as_const(areas)) {
            const QList<ZPlacedGraphics::Footprint> kept = lists->meeting(area);
            const QList<ZPlacedGraphics::Footprint> walked = sceneFootprintsMeeting(board->scene(), area);
            QList<ZGraphicsItem*> keptGraphics;
            QList<ZGraphicsItem*> walkedGraphics;
            for (qsizetype i = 0; i < kept.size(); ++i) {
                keptGraphics.append(kept.at(i).graphic);
                // Visibility alone decides here, since this test changes no opacity.
                EXPECT_EQ(kept.at(i).shown, kept.at(i).graphic->isVisible());
            }
            for (const ZPlacedGraphics::Footprint& f : walked)
                walkedGraphics.append(f.graphic);
            // Compares graphics in order, topmost first, so a wrong stacking fails as well as a
            // missing or extra graphic.
            ASSERT_EQ(keptGraphics, walkedGraphics)
                << "area " << area.x() << "," << area.y() << " " << area.width() << "x" << area.height();
        }
    };
    check("as opened");
    // A copy of the order at opening. The steps below index into it, so their indices keep meaning
    // the same graphics after the restacking.
    QList<ZGraphicsItem*> graphics = board->boardItems();
    for (int i = 0; i < 100; ++i) {
        ZGraphicsItem* g = graphics.at(random.bounded(qsizetype(graphics.size())));
        // The moves take turns: somewhere on or near the board, far to the lower right, far to the
        // left. As checks come at every fourth move, all three kinds are followed by one: i = 0 is
        // a near move, i = 4 goes to (5000, 5000), i = 8 to (-3000, 400).
        const int where = i % 3;
        g->setPos(where == 0 ? QPointF(random.bounded(-200, 2100), random.bounded(-100, 1100))
                : where == 1 ? QPointF(5000, 5000)
                             : QPointF(-3000, 400));
        if (i % 4 == 0)
            check("while graphics move");
    }
    check("moved near and far");
    // The highest index is 39 * 7 = 273, within the 400 graphics.
    for (int i = 0; i < 40; ++i)
        graphics.at(i * 7)->setVisible(false);
    check("some hidden");
    graphics.at(5)->stackBefore(graphics.at(0));
    graphics.at(200)->setZValue(2);
    check("restacked");
    // Takes indices 100 to 129, among them the hidden graphics 105, 112, 119 and 126, so the undo
    // has to bring back both shown and hidden ones.
    stack->push(new ZDeleteCommand(board, graphics.mid(100, 30)));
    check("thirty deleted");
    stack->undo();
    check("the delete undone");
}

TEST_F(BoardLists, AReplacedBoardListsOnlyTheNewGraphics)
{
    openBoard({placedAt(QStringLiteral("a"), QPointF(100, 100)), placedAt(QStringLiteral("b"), QPointF(300, 100))});
    ZEnvironmentData header;
    header.bgFilename = QStringLiteral("board.png");
    writeEnv(QStringLiteral("Other.env"), header, {placedAt(QStringLiteral("c"), QPointF(10, 10))});
    ASSERT_TRUE(board->open(envPath(QStringLiteral("Other.env"))));
    pump();
    EXPECT_EQ(boardFilenames(), QStringList{QStringLiteral("c")});
    // Looks up "a" and "b" too, which must now give null because their graphics went with the
    // first board.
    expectListsMatchTheScene("after reopening");
}

TEST_F(BoardLists, MovesUndoAndModeSwitchesWithoutInlineEnvironmentsRebuildNoWaypoints)
{
    openBoard({placedAt(QStringLiteral("a"), QPointF(100, 100)), placedAt(QStringLiteral("b"), QPointF(300, 100))});
    ZGraphicsItem* moved = top(QStringLiteral("a"));
    board->setEditMode(true);
    // From (100, 100) to (140, 110). The undo and redo end at the moved position, which is checked
    // below to prove that the moves took place.
    stack->push(new ZMoveCommand(board, {moved}, {moved->pos()}, {moved->pos() + QPointF(40, 10)}));
    stack->undo();
    stack->redo();
    board->setEditMode(false);
    board->toggleEditMode();
    board->toggleEditMode();
    pump();
    EXPECT_EQ(moved->pos(), QPointF(140, 110));
    // Zero counts the opening as well: without an inline environment, not even that may compute
    // the table.
    EXPECT_EQ(board->inlineWaypointRebuilds(), 0);
}

TEST_F(BoardLists, WaypointsAreRebuiltWhenAnInlineEnvironmentChangesOnly)
{
    writeLinked();
    openBoard({placedAt(QStringLiteral("a"), QPointF(100, 100)),
        placedAt(QStringLiteral("inl"), QPointF(300, 100), QSize(400, 200))});
    // Later counts are measured from here, because the opening may rebuild the table more than
    // once; only at least one rebuild is required of it.
    const int opened = board->inlineWaypointRebuilds();
    EXPECT_GE(opened, 1);

    // A plain item moving, its undo and redo leave the table alone.
    ZGraphicsItem* plain = top(QStringLiteral("a"));
    stack->push(new ZMoveCommand(board, {plain}, {plain->pos()}, {plain->pos() + QPointF(40, 0)}));
    stack->undo();
    stack->redo();
    EXPECT_EQ(board->inlineWaypointRebuilds(), opened);

    // The inline environment moving changes where its waypoints lie.
    ZGraphicsItem* inl = top(QStringLiteral("inl"));
    stack->push(new ZMoveCommand(board, {inl}, {inl->pos()}, {inl->pos() + QPointF(100, 0)}));
    // Read straight after the push, with no pump() between, so the rebuild has to happen within
    // the command itself. Each push or undo that touches the environment adds exactly one: if
    // opening took 1, the counts go 2, 3, 4, 5.
    EXPECT_EQ(board->inlineWaypointRebuilds(), opened + 1);
    stack->undo();
    EXPECT_EQ(board->inlineWaypointRebuilds(), opened + 2);

    // Removed and brought back.
    stack->push(new ZDeleteCommand(board, {inl}));
    EXPECT_EQ(board->inlineWaypointRebuilds(), opened + 3);
    stack->undo();
    EXPECT_EQ(board->inlineWaypointRebuilds(), opened + 4);
}
