// The board's undo commands: each one forwards and backwards on a real
// board, with its log lines and the selection it leaves; the default sizes
// of a reset; index records kept per item file; and who frees a graphic
// that a command took out of the scene.
#include "tst_board_edit_fixture.h"

#include "ZBoardCommands.h"
#include "ZEnvironmentFile.h"
#include "ZItemRepository.h"
#include "ZPlacedGraphics.h"
#include "ZResizeHandles.h"
#include "ZTestHooks.h"

#include <QGraphicsScene>
#include <QPainter>
#include <QPainterPath>

#include <functional>
#include <optional>
#include <typeinfo>

using namespace BoardFixture;
using namespace BoardEdit;

namespace {

// What the board shows of the graphics a test follows, compared whole before and after.
struct GraphicState
{
    // In the board's scene, shown and held by the board.
    bool onBoard = false;
    QPointF pos;
    double scale = 0;
    QSize size;
    friend bool operator==(const GraphicState&, const GraphicState&) = default;
};

struct BoardState
{
    QList<GraphicState> graphics;
    QList<QGraphicsItem*> order;
    friend bool operator==(const BoardState&, const BoardState&) = default;
};

void PrintTo(const BoardState& state, std::ostream* out)
{
    for (const GraphicState& g : state.graphics)
        *out << "[" << g.onBoard << " " << g.pos.x() << "," << g.pos.y() << " s" << g.scale << " " << g.size.width()
             << "x" << g.size.height() << "] ";
}

struct CommandCase
{
    const char* name;
    // Builds the command on the board (a, b, c placed; a and b selected); may add graphics to `follow`.
    std::function<QUndoCommand*(ZEnvironmentView*, QList<ZGraphicsItem*>& follow)> make;
    QString redoLog;
    QString undoLog;
    // File names selected after undo; none: the selection as it was before the push.
    std::optional<QStringList> selectedAfterUndo;
};

class BoardCommands : public BoardEditTest, public ::testing::WithParamInterface<CommandCase>
{
protected:
    void SetUp() override
    {
        BoardEditTest::SetUp();
        writeSquare(QStringLiteral("a"), QSize(300, 600));
        writeSquare(QStringLiteral("b"), QSize(100, 100), Qt::blue);
        writeSquare(QStringLiteral("c"), QSize(100, 100), Qt::yellow);
        openBoard({placedAt(QStringLiteral("a"), QPointF(100, 100), 1.0, QSize(150, 150)),
            placedAt(QStringLiteral("b"), QPointF(150, 150)),
            placedAt(QStringLiteral("c"), QPointF(700, 200), 1.0, QSize(100, 100))});
    }

    BoardState state(const QList<ZGraphicsItem*>& follow) const
    {
        BoardState s;
        for (const ZGraphicsItem* g : follow) {
            const bool onBoard = g->scene() == board->scene() && g->isVisible() && board->holdsGraphic(g);
            s.graphics.append({onBoard, g->pos(), g->scale(), g->displaySize()});
        }
        // The graphics the scene shows, as it stacks them.
        const QList<QGraphicsItem*> all = board->scene()->items(Qt::DescendingOrder);
        for (QGraphicsItem* item : all) {
            if (dynamic_cast<ZGraphicsItem*>(item) && item->isVisible())
                s.order.append(item);
        }
        return s;
    }
};

TEST_P(BoardCommands, GoesForwardAndBackwardWithItsLogLinesAndSelection)
{
    const CommandCase& c = GetParam();
    QList<ZGraphicsItem*> follow = board->boardItems();
    follow.at(0)->setSelected(true);
    follow.at(1)->setSelected(true);
    pump();
    const BoardState before = state(follow);
    const QStringList selectedBefore = selectedNames();

    QUndoCommand* command = c.make(board, follow);
    const BoardState beforeWithNew = state(follow);
    clearEnvLog();
    stack->push(command);
    pump();
    const BoardState after = state(follow);
    EXPECT_TRUE(envLog().contains(c.redoLog)) << envLog().join('\n').toStdString();
    EXPECT_NE(after, beforeWithNew);

    clearEnvLog();
    stack->undo();
    pump();
    EXPECT_EQ(state(follow), beforeWithNew);
    EXPECT_TRUE(envLog().contains(c.undoLog)) << envLog().join('\n').toStdString();
    EXPECT_EQ(selectedNames(), c.selectedAfterUndo.value_or(selectedBefore));

    clearEnvLog();
    stack->redo();
    pump();
    EXPECT_EQ(state(follow), after);
    EXPECT_TRUE(envLog().contains(c.redoLog)) << envLog().join('\n').toStdString();
    Q_UNUSED(before);
}

// A slice of no time goes one graphic further: each command's redo, undo and
// redo again, asked before any of them is applied, are applied in order and
// end as they do at once, whether the event loop applies them or a save
// finishes them first, as the window's save does.
TEST_P(BoardCommands, ASliceAtATimeEndsAsAtOnce)
{
    const CommandCase& c = GetParam();
    QList<ZGraphicsItem*> follow = board->boardItems();
    follow.at(0)->setSelected(true);
    follow.at(1)->setSelected(true);
    pump();
    QUndoCommand* command = c.make(board, follow);
    const BoardState beforeWithNew = state(follow);
    stack->push(command);
    pump();
    const BoardState after = state(follow);
    const QStringList selectedAfter = selectedNames();
    stack->undo();
    pump();
    ASSERT_EQ(state(follow), beforeWithNew);

    ZTestHooks::setBoardEventTurnMs(0);
    for (const bool finished : {false, true}) {
        SCOPED_TRACE(finished ? "finished at once" : "applied by the event loop");
        stack->redo();
        stack->undo();
        stack->redo();
        EXPECT_EQ(stack->index(), 1);
        if (finished)
            ZBoardSteps::finish(board);
        else
            pump();
        EXPECT_FALSE(ZBoardSteps::pending(board));
        EXPECT_EQ(state(follow), after);
        EXPECT_EQ(selectedNames(), selectedAfter);
        stack->undo();
        ZBoardSteps::finish(board);
        EXPECT_EQ(state(follow), beforeWithNew);
    }
    ZTestHooks::setBoardEventTurnMs(-1);
}

QList<ZGraphicsItem*> firstTwo(ZEnvironmentView* view)
{
    return view->boardItems().mid(0, 2);
}

ZGraphicsItem* freshGraphic(ZEnvironmentView* view, const QString& name, QPoint at)
{
    view->setAddPosition(at);
    return view->makeZGraphicsItem(ZItem::getItemFromStore(name));
}

INSTANTIATE_TEST_SUITE_P(EveryCommand, BoardCommands,
    ::testing::Values(CommandCase{"Add",
                          [](ZEnvironmentView* view, QList<ZGraphicsItem*>& follow) {
                              ZGraphicsItem* g = freshGraphic(view, QStringLiteral("c"), QPoint(500, 300));
                              follow.append(g);
                              return new ZAddItemCommand(view, g, QStringLiteral("Add Existing Item"));
                          },
                          QStringLiteral("Add item: c"), QStringLiteral("Undo add item: c"), QStringList()},
        CommandCase{"Delete",
            [](ZEnvironmentView* view, QList<ZGraphicsItem*>&) { return new ZDeleteCommand(view, firstTwo(view)); },
            QStringLiteral("Delete 2 item(s)"), QStringLiteral("Undo delete 2 item(s)"), std::nullopt},
        CommandCase{"Move",
            [](ZEnvironmentView* view, QList<ZGraphicsItem*>&) {
                const QList<ZGraphicsItem*> two = firstTwo(view);
                return new ZMoveCommand(
                    view, two, {two[0]->pos(), two[1]->pos()}, {QPointF(400, 400), QPointF(600, 420)});
            },
            QStringLiteral("Move 2 item(s)"), QStringLiteral("Undo move 2 item(s)"),
            QStringList{QStringLiteral("a"), QStringLiteral("b")}},
        CommandCase{"Paste",
            [](ZEnvironmentView* view, QList<ZGraphicsItem*>& follow) {
                QList<ZGraphicsItem*> pasted{freshGraphic(view, QStringLiteral("a"), QPoint(800, 50)),
                    freshGraphic(view, QStringLiteral("c"), QPoint(900, 50))};
                follow.append(pasted);
                return new ZPasteCommand(view, pasted);
            },
            QStringLiteral("Paste 2 item(s)"), QStringLiteral("Undo paste 2 item(s)"), QStringList()},
        CommandCase{"ResetDefaultSize",
            [](ZEnvironmentView* view, QList<ZGraphicsItem*>&) {
                const QList<ZGraphicsItem*> two = firstTwo(view);
                return new ZResetDefaultSizeCommand(view, two, {two[0]->displaySize(), two[1]->displaySize()});
            },
            QStringLiteral("Reset default size for 2 item(s)"), QStringLiteral("Undo reset default size for 2 item(s)"),
            QStringList{QStringLiteral("a"), QStringLiteral("b")}},
        CommandCase{"ResetZoom",
            [](ZEnvironmentView* view, QList<ZGraphicsItem*>&) {
                const QList<ZGraphicsItem*> two = firstTwo(view);
                return new ZResetZoomCommand(view, two, {1.0, 1.0}, {0.5, 2.0}, {two[0]->pos(), two[1]->pos()},
                    {QPointF(10, 10), QPointF(20, 20)});
            },
            QStringLiteral("Reset zoom for 2 item(s)"), QStringLiteral("Undo reset zoom for 2 item(s)"),
            QStringList{QStringLiteral("a"), QStringLiteral("b")}},
        CommandCase{"Resize",
            [](ZEnvironmentView* view, QList<ZGraphicsItem*>&) {
                ZGraphicsItem* c = view->boardItems().at(2);
                return new ZResizeCommand(view, c, c->displaySize(), c->pos(), QSize(40, 70), QPointF(720, 230));
            },
            QStringLiteral("Resize item: c QSize(100, 100) -> QSize(40, 70)"),
            QStringLiteral("Undo resize item: c QSize(40, 70) -> QSize(100, 100)"), QStringList{QStringLiteral("c")}}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- z-order

using BoardZOrder = BoardCommands;

TEST_F(BoardZOrder, PushedChangeKeepsTheCallersOrderSilentlyAndUndoRedoRestoreBothOrders)
{
    const auto order = [this] {
        QList<QGraphicsItem*> list;
        const QList<QGraphicsItem*> all = board->scene()->items(Qt::DescendingOrder);
        for (QGraphicsItem* item : all) {
            if (dynamic_cast<ZGraphicsItem*>(item))
                list.append(item);
        }
        return list;
    };
    const QList<QGraphicsItem*> before = order();
    ZGraphicsItem* a = board->boardItems().at(0);
    ZGraphicsItem* b = board->boardItems().at(1);
    b->stackBefore(a); // the caller restacks: a above b
    const QList<QGraphicsItem*> after = order();
    ASSERT_NE(after, before);

    clearEnvLog();
    stack->push(new ZZOrderCommand(board, before, after));
    EXPECT_EQ(order(), after);
    EXPECT_TRUE(envLog().filter(QStringLiteral("z-order")).isEmpty());

    stack->undo();
    EXPECT_EQ(order(), before);
    EXPECT_TRUE(envLog().contains(QStringLiteral("Undo z-order change: 3 items")));
    stack->redo();
    EXPECT_EQ(order(), after);
    EXPECT_TRUE(envLog().contains(QStringLiteral("Z-order change: 3 items")));
}

// ---------------------------------------------------------------- undoing a delete

struct DeleteUndoCase
{
    const char* name;
    // Stacking places (0: bottom-most) of the deleted graphics, in the order the command is given them.
    QList<int> deleted;
};

// Eight graphics of five item files, interleaved in the stacking and overlapping on the board.
class StackingBoard : public BoardEditTest
{
protected:
    void SetUp() override
    {
        BoardEditTest::SetUp();
        const QStringList names{"p", "q", "r", "s", "t"};
        for (int i = 0; i < names.size(); ++i)
            writeSquare(names.at(i), QSize(100, 100), QColor::fromHsv(i * 60, 200, 200));
        QList<ZItemPlacement> placements;
        const QStringList order{"p", "q", "p", "r", "s", "q", "t", "p"};
        for (int i = 0; i < order.size(); ++i)
            placements.append(placedAt(order.at(i), QPointF(100 + 40 * i, 100 + 25 * (i % 3))));
        openBoard(placements);
    }

    // The graphics without parent that the scene shows, bottom-most first.
    QList<ZGraphicsItem*> sceneOrder() const
    {
        QList<ZGraphicsItem*> order;
        const QList<QGraphicsItem*> all = board->scene()->items(Qt::AscendingOrder);
        for (QGraphicsItem* item : all) {
            if (auto* graphic = dynamic_cast<ZGraphicsItem*>(item);
                graphic && !graphic->parentItem() && graphic->isVisible())
                order.append(graphic);
        }
        return order;
    }

    // What the user meets of graphics a delete took off the board: none is
    // listed, shown, selected, found at its place by the scene or by the
    // board's own area query, or among the graphics its files count.
    void expectOffTheBoard(const QList<ZGraphicsItem*>& graphics) const
    {
        const QList<ZGraphicsItem*> listed = board->boardItems();
        const QList<ZGraphicsItem*> every = board->placedGraphics()->allGraphicsTopmostFirst();
        const QList<QGraphicsItem*> selected = board->scene()->selectedItems();
        for (ZGraphicsItem* graphic : graphics) {
            EXPECT_FALSE(listed.contains(graphic));
            EXPECT_FALSE(every.contains(graphic));
            EXPECT_FALSE(board->holdsGraphic(graphic));
            EXPECT_FALSE(graphic->isVisible());
            EXPECT_FALSE(selected.contains(graphic));
            const QRectF place = graphic->sceneBoundingRect();
            EXPECT_FALSE(board->scene()->items(place).contains(graphic));
            EXPECT_FALSE(board->scene()->items(place.center()).contains(graphic));
            for (const ZPlacedGraphics::Footprint& met : board->placedGraphics()->meeting(place))
                EXPECT_NE(met.graphic, graphic);
            const QList<ZGraphicsItem*> sameFile = board->placedGraphics()->showing(graphic->item()->filename);
            EXPECT_FALSE(sameFile.contains(graphic));
        }
    }

    // The colour the scene draws at `at`.
    QColor drawnAt(QPointF at) const
    {
        QImage image(1, 1, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        board->scene()->render(&painter, QRectF(0, 0, 1, 1), QRectF(at, QSizeF(1, 1)));
        painter.end();
        return image.pixelColor(0, 0);
    }

    QStringList savedOrder() const
    {
        QStringList names;
        if (!board->save())
            return {QStringLiteral("(not saved)")};
        const auto reread = ZEnvironmentFile::read(board->fileName());
        if (!reread)
            return {QStringLiteral("(not read)")};
        for (const ZItemPlacement& placement : reread->placements)
            names.append(placement.filename + QLatin1Char('@') + QString::number(placement.pos.x()));
        return names;
    }
};

class DeleteUndoStacking : public StackingBoard, public ::testing::WithParamInterface<DeleteUndoCase>
{
};

TEST_P(DeleteUndoStacking, UndoRestoresTheStackingAndTheSavedOrder)
{
    const QList<ZGraphicsItem*> before = board->boardItems();
    ASSERT_EQ(before.size(), 8);
    ASSERT_EQ(sceneOrder(), before);
    const QStringList savedBefore = savedOrder();
    QList<ZGraphicsItem*> deleted;
    for (int at : GetParam().deleted)
        deleted.append(before.at(at));

    // Twice, so that a second round starts from the restored board.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        stack->push(new ZDeleteCommand(board, deleted));
        expectOffTheBoard(deleted);
        EXPECT_EQ(board->boardItems().size(), before.size() - deleted.size());
        EXPECT_EQ(savedOrder().size(), before.size() - deleted.size());
        stack->undo();
        EXPECT_EQ(board->boardItems(), before);
        EXPECT_EQ(sceneOrder(), before);
        EXPECT_EQ(savedOrder(), savedBefore);
        stack->redo();
        stack->undo();
        EXPECT_EQ(sceneOrder(), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Selections, DeleteUndoStacking,
    ::testing::Values(DeleteUndoCase{"BottomMost", {0}}, DeleteUndoCase{"Topmost", {7}},
        DeleteUndoCase{"TopTwoListedTopFirst", {7, 6}}, DeleteUndoCase{"EveryOtherListedTopFirst", {7, 5, 3, 1}},
        DeleteUndoCase{"RunInTheMiddle", {3, 4, 5}}, DeleteUndoCase{"BottomTwoAndTop", {1, 7, 0}},
        DeleteUndoCase{"AllButTheBottomShuffled", {4, 1, 7, 2, 6, 3, 5}},
        DeleteUndoCase{"AllShuffled", {5, 0, 7, 2, 4, 6, 1, 3}}),
    [](const ::testing::TestParamInfo<DeleteUndoCase>& info) { return std::string(info.param.name); });

TEST_F(StackingBoard, ADeletedGraphicIsNotListedCountedDrawnSelectableOrSavedUntilItsUndo)
{
    const QList<ZGraphicsItem*> before = board->boardItems();
    ZGraphicsItem* r = before.at(3); // the only graphic of "r"
    ZGraphicsItem* other = before.at(6);
    // Inside r and beneath every graphic above it.
    const QPointF rOnly(230, 110);
    const QColor rColour = drawnAt(rOnly);
    board->scene()->clearSelection();
    r->setSelected(true);
    other->setSelected(true);
    const QStringList savedBefore = savedOrder();

    stack->push(new ZDeleteCommand(board, {r}));
    expectOffTheBoard({r});
    EXPECT_EQ(board->placedGraphics()->count(QStringLiteral("r")), 0);
    EXPECT_EQ(board->placedGraphics()->topmostShowing(QStringLiteral("r")), nullptr);
    EXPECT_FALSE(board->placedGraphics()->filenames().contains(QStringLiteral("r")));
    EXPECT_NE(drawnAt(rOnly), rColour);
    EXPECT_FALSE(savedOrder().join(' ').contains(QStringLiteral("r@")));
    // A band over the whole board selects every graphic but the deleted one.
    QPainterPath everything;
    everything.addRect(board->scene()->sceneRect().adjusted(-1000, -1000, 1000, 1000));
    board->scene()->setSelectionArea(everything);
    EXPECT_FALSE(r->isSelected());
    EXPECT_EQ(board->scene()->selectedItems().size(), before.size() - 1);
    board->scene()->clearSelection();
    other->setSelected(true);
    // Deleting what is selected now leaves the deleted graphic alone.
    board->deleteSelected();
    EXPECT_EQ(board->boardItems().size(), before.size() - 2);
    stack->undo();
    expectOffTheBoard({r});

    stack->undo();
    EXPECT_EQ(board->boardItems(), before);
    EXPECT_TRUE(board->holdsGraphic(r));
    EXPECT_TRUE(r->isVisible());
    EXPECT_TRUE(r->isSelected()); // as it was when it was deleted
    EXPECT_EQ(board->placedGraphics()->count(QStringLiteral("r")), 1);
    EXPECT_EQ(drawnAt(rOnly), rColour);
    EXPECT_EQ(savedOrder(), savedBefore);
}

// After every kind of restack, the scene draws the board's graphics in the
// board's stacking order, each with all it holds (picture, label, handles)
// between its neighbours, so that its items at any point come in that
// order too, and the file is saved in that order.
class StackingSteps : public StackingBoard
{
protected:
    void expectOneOrder() const
    {
        const QList<ZGraphicsItem*> listed = board->boardItems();
        EXPECT_EQ(sceneOrder(), listed);
        QList<const QGraphicsItem*> drawn;
        const QList<QGraphicsItem*> all = board->scene()->items(Qt::DescendingOrder);
        for (const QGraphicsItem* item : all) {
            const QGraphicsItem* top = item->topLevelItem();
            if (top != board->backgroundItem() && top->isVisible() && (drawn.isEmpty() || drawn.last() != top))
                drawn.append(top);
        }
        EXPECT_EQ(drawn, QList<const QGraphicsItem*>(listed.crbegin(), listed.crend()));
        QStringList names;
        for (const ZGraphicsItem* graphic : listed)
            names.append(graphic->item()->filename + QLatin1Char('@') + QString::number(graphic->pos().x()));
        EXPECT_EQ(savedOrder(), names);
    }
    void selectOnly(QGraphicsItem* graphic) const
    {
        board->scene()->clearSelection();
        graphic->setSelected(true);
    }
};

TEST_F(StackingSteps, SceneBoardAndFileKeepOneOrderThroughEveryRestack)
{
    const QList<ZGraphicsItem*> first = board->boardItems();
    ASSERT_EQ(first.size(), 8);
    const struct Step
    {
        const char* name;
        std::function<void()> apply;
    } steps[] = {
        {"as opened", [] {}},
        {"three deleted",
            [&] {
                stack->push(new ZDeleteCommand(board, {first.at(5), first.at(0), first.at(2)}));
            }},
        {"the delete undone", [&] { stack->undo(); }},
        {"redone", [&] { stack->redo(); }},
        {"undone again", [&] { stack->undo(); }},
        {"one brought forward",
            [&] {
                selectOnly(first.at(3));
                board->bringSelectedForward();
            }},
        {"brought forward again", [&] { board->bringSelectedForward(); }},
        {"the bottom one brought forward",
            [&] {
                selectOnly(first.at(0));
                board->bringSelectedForward();
            }},
        {"the top one sent backward",
            [&] {
                selectOnly(first.at(7));
                board->sendSelectedBackward();
            }},
        {"two restacks undone",
            [&] {
                stack->undo();
                stack->undo();
            }},
        {"one redone", [&] { stack->redo(); }},
        {"two copied and pasted",
            [&] {
                board->scene()->clearSelection();
                first.at(1)->setSelected(true);
                first.at(4)->setSelected(true);
                board->copyItems();
                pasteWhole(board, true);
            }},
        {"the paste undone", [&] { stack->undo(); }},
        {"the paste redone", [&] { stack->redo(); }},
        {"one cut and the cut undone",
            [&] {
                selectOnly(first.at(4));
                board->cutItems();
                stack->undo();
            }},
        {"all deleted and undone",
            [&] {
                stack->push(new ZDeleteCommand(board, board->boardItems()));
                stack->undo();
            }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.apply();
        expectOneOrder();
    }
}

TEST_F(StackingSteps, RestackingOnePlaceOverAndOverKeepsTheOrder)
{
    // Each round puts the top graphic beneath its neighbour and brings it
    // back, halving the room between their stacking values each time, far
    // beyond what one pair of values can be split into.
    ZGraphicsItem* top = board->boardItems().last();
    selectOnly(top);
    const QList<ZGraphicsItem*> before = board->boardItems();
    for (int round = 0; round < 40; ++round) {
        board->sendSelectedBackward();
        ASSERT_NE(board->boardItems(), before) << round;
        ASSERT_EQ(sceneOrder(), board->boardItems()) << round;
        board->bringSelectedForward();
        ASSERT_EQ(board->boardItems(), before) << round;
    }
    expectOneOrder();
    // A graphic deleted from the middle and brought back many times stands where it stood.
    for (int round = 0; round < 40; ++round) {
        stack->push(new ZDeleteCommand(board, {before.at(3), before.at(4)}));
        stack->undo();
    }
    EXPECT_EQ(board->boardItems(), before);
    expectOneOrder();
}

// ---------------------------------------------------------------- move, undo, redo

// Every item of the scene, topmost first: its kind, the graphic it is (or
// belongs to), its place and selection. A handle item made afresh in the same
// place counts as the same.
struct SceneEntry
{
    std::string kind;
    const QGraphicsItem* graphic = nullptr;
    QPointF scenePos;
    bool selected = false;
    friend bool operator==(const SceneEntry&, const SceneEntry&) = default;
};

void PrintTo(const SceneEntry& e, std::ostream* out)
{
    *out << e.kind << " of " << e.graphic << " at " << e.scenePos.x() << "," << e.scenePos.y()
         << (e.selected ? " selected" : "");
}

QList<SceneEntry> sceneEntries(const QGraphicsScene* scene)
{
    QList<SceneEntry> entries;
    const QList<QGraphicsItem*> all = scene->items(Qt::DescendingOrder);
    for (const QGraphicsItem* item : all)
        entries.append({typeid(*item).name(), item->topLevelItem(), item->scenePos(), item->isSelected()});
    return entries;
}

TEST_F(BoardCommands, MoveUndoRedoLeavesTheSceneAsItWas)
{
    const QList<ZGraphicsItem*> all = board->boardItems();
    ZGraphicsItem* a = all.at(0);
    ZGraphicsItem* b = all.at(1);
    ZGraphicsItem* c = all.at(2);
    // a and c are selected; a and b (not selected) are moved.
    a->setSelected(true);
    c->setSelected(true);
    pump();
    // Whether a graphic shows its handles.
    const auto handlesOf = [](const ZGraphicsItem* g) { return g->sizeHandles() ? 1 : 0; };
    const QPointF aFrom = a->pos();
    const QPointF bFrom = b->pos();
    stack->push(new ZMoveCommand(board, {a, b}, {aFrom, bFrom}, {aFrom + QPointF(300, 40), bFrom + QPointF(500, 60)}));
    pump();
    const QList<SceneEntry> moved = sceneEntries(board->scene());
    EXPECT_EQ(a->pos(), aFrom + QPointF(300, 40));
    EXPECT_EQ(selectedNames(), (QStringList{"a", "b"}));
    EXPECT_EQ(handlesOf(a), 1);
    EXPECT_EQ(handlesOf(b), 1);
    EXPECT_EQ(handlesOf(c), 0);

    stack->undo();
    pump();
    EXPECT_EQ(a->pos(), aFrom);
    EXPECT_EQ(b->pos(), bFrom);
    EXPECT_EQ(selectedNames(), (QStringList{"a", "b"}));
    EXPECT_EQ(handlesOf(a), 1);
    EXPECT_EQ(handlesOf(b), 1);
    EXPECT_EQ(handlesOf(c), 0);
    // The handles stand where they stood relative to their graphics.
    const QList<SceneEntry> undone = sceneEntries(board->scene());
    ASSERT_EQ(undone.size(), moved.size());

    stack->redo();
    pump();
    EXPECT_EQ(sceneEntries(board->scene()), moved);

    // Undo and redo again from the same states: the scene is the same each time.
    stack->undo();
    pump();
    EXPECT_EQ(sceneEntries(board->scene()), undone);
    stack->redo();
    pump();
    EXPECT_EQ(sceneEntries(board->scene()), moved);
}

// ---------------------------------------------------------------- reset to default size

struct DefaultSizeCase
{
    QSize picture;
    QSize expected;
};

class DefaultSizes : public ::testing::TestWithParam<DefaultSizeCase>
{
};

TEST_P(DefaultSizes, FitTheLongEdgeAndNeverDropTheShortEdgeBelowOne)
{
    EXPECT_EQ(ZResetDefaultSizeCommand::defaultSizeFor(GetParam().picture, 400), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Pictures, DefaultSizes,
    ::testing::Values(DefaultSizeCase{QSize(300, 600), QSize(200, 400)},
        DefaultSizeCase{QSize(600, 300), QSize(400, 200)}, DefaultSizeCase{QSize(1, 1000), QSize(1, 400)},
        DefaultSizeCase{QSize(1000, 1), QSize(400, 1)}, DefaultSizeCase{QSize(0, 0), QSize(400, 400)}));

TEST_F(BoardZOrder, ResetToDefaultSizeScalesThePictureAndUndoRestoresTheOldSizeExactly)
{
    ZGraphicsItem* a = board->boardItems().at(0); // a 300 x 600 picture shown at 150 x 150
    ASSERT_EQ(a->displaySize(), QSize(150, 150));
    stack->push(new ZResetDefaultSizeCommand(board, {a}, {a->displaySize()}));
    EXPECT_EQ(a->displaySize(), QSize(200, 400));
    stack->undo();
    EXPECT_EQ(a->displaySize(), QSize(150, 150));
}

// ---------------------------------------------------------------- paste without placements

TEST_F(BoardZOrder, EmptyPasteIsOneStepThatChangesNoItem)
{
    QList<ZGraphicsItem*> follow = board->boardItems();
    const BoardState before = state(follow);
    stack->push(new ZPasteCommand(board, {}));
    EXPECT_EQ(stack->count(), 1);
    EXPECT_EQ(stack->text(0), QStringLiteral("Paste Item(s)"));
    stack->undo();
    stack->redo();
    EXPECT_EQ(state(follow), before);
}

// ---------------------------------------------------------------- the index record

TEST_F(BoardZOrder, DeletingOneOfTwoCopiesKeepsTheIndexRecordAndDeletingBothDropsIt)
{
    writeSquare(QStringLiteral("twice"));
    openBoard(
        {placedAt(QStringLiteral("twice"), QPointF(100, 100)), placedAt(QStringLiteral("twice"), QPointF(400, 100))});
    ASSERT_NE(board->itemIndex(), nullptr);
    board->insertItemDbEnv(QStringLiteral("twice"));
    ASSERT_FALSE(board->itemIndex()->envsContainingItem(QStringLiteral("twice")).isEmpty());

    const QList<ZGraphicsItem*> copies = board->boardItems();
    stack->push(new ZDeleteCommand(board, {copies.at(0)}));
    EXPECT_FALSE(board->itemIndex()->envsContainingItem(QStringLiteral("twice")).isEmpty());
    stack->push(new ZDeleteCommand(board, {copies.at(1)}));
    EXPECT_TRUE(board->itemIndex()->envsContainingItem(QStringLiteral("twice")).isEmpty());
    stack->undo();
    EXPECT_FALSE(board->itemIndex()->envsContainingItem(QStringLiteral("twice")).isEmpty());
}

// ---------------------------------------------------------------- ownership

int& freedGraphics()
{
    static int count = 0;
    return count;
}

class CountedGraphic : public ZGraphicsItem
{
public:
    using ZGraphicsItem::ZGraphicsItem;
    ~CountedGraphic() override { ++freedGraphics(); }
};

struct OwnershipCase
{
    const char* name;
    bool deleteCommand; // else an add
    bool undoneBeforeClear;
    int freedByClear;
};

class CommandOwnership : public BoardCommands
{
};

TEST_F(CommandOwnership, ClearingTheStackFreesExactlyTheGraphicsOutOfTheScene)
{
    const OwnershipCase cases[] = {
        {"add done", false, false, 0},
        {"add undone", false, true, 1},
        {"delete done", true, false, 1},
        {"delete undone", true, true, 0},
    };
    for (const OwnershipCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* g = new CountedGraphic(ZItem::getItemFromStore(QStringLiteral("c")), 1.0, board);
        if (c.deleteCommand) {
            board->scene()->addItem(g);
            stack->push(new ZDeleteCommand(board, {g}));
        } else {
            stack->push(new ZAddItemCommand(board, g, QStringLiteral("Add New Item")));
        }
        if (c.undoneBeforeClear)
            stack->undo();
        freedGraphics() = 0;
        stack->clear();
        EXPECT_EQ(freedGraphics(), c.freedByClear);
        if (c.freedByClear == 0 && g->scene()) {
            board->scene()->removeItem(g);
            delete g;
        }
    }

    // An add followed by a delete of the same graphic: one owner at every point.
    auto* g = new CountedGraphic(ZItem::getItemFromStore(QStringLiteral("c")), 1.0, board);
    stack->push(new ZAddItemCommand(board, g, QStringLiteral("Add New Item")));
    stack->push(new ZDeleteCommand(board, {g}));
    freedGraphics() = 0;
    stack->clear();
    EXPECT_EQ(freedGraphics(), 1);
}

// A deleted graphic waits hidden in the board's scene: the command frees it
// when the stack goes first, the scene when the board goes first.
TEST_F(CommandOwnership, ADeletedGraphicIsFreedOnceWhicheverOfStackAndBoardGoesFirst)
{
    for (const bool boardFirst : {false, true}) {
        SCOPED_TRACE(boardFirst ? "board first" : "stack first");
        if (boardFirst)
            openBoard({});
        auto* g = new CountedGraphic(ZItem::getItemFromStore(QStringLiteral("c")), 1.0, board);
        board->scene()->addItem(g);
        stack->push(new ZDeleteCommand(board, {g}));
        freedGraphics() = 0;
        if (boardFirst) {
            delete board;
            board = nullptr;
            EXPECT_EQ(freedGraphics(), 1);
            stack->clear();
        } else {
            stack->clear();
            EXPECT_EQ(freedGraphics(), 1);
            EXPECT_EQ(board->scene()->items().count(g), 0);
        }
        EXPECT_EQ(freedGraphics(), 1);
    }
}

TEST_F(CommandOwnership, AnUndoneAddIsFreedWhenANewPushDropsTheRedoHistory)
{
    auto* g = new CountedGraphic(ZItem::getItemFromStore(QStringLiteral("c")), 1.0, board);
    stack->push(new ZAddItemCommand(board, g, QStringLiteral("Add New Item")));
    stack->undo();
    freedGraphics() = 0;
    stack->push(new ZPasteCommand(board, {}));
    EXPECT_EQ(freedGraphics(), 1);
}

} // namespace

// A board without a background picture has no rectangle but the bounds of
// its graphics. What is in view stays where it is through the steps of a
// double-click after a delete: the delete, leaving edit mode and the first
// click, which selects a graphic and gives it a glow. (The view followed
// the bounds of every item the scene holds, a deleted graphic kept hidden
// for its undo among them, taken again at the first repaint: that click
// moved the whole board from under the double-click's second press.)
class BareBoard : public BoardEditTest
{
protected:
    void openBare(const QList<ZItemPlacement>& placements)
    {
        const QString path = BoardFixture::writeEnv(QStringLiteral("bare.env"), ZEnvironmentData(), placements);
        makeBoard();
        ASSERT_TRUE(board->open(path));
        BoardFixture::settleBackground(board);
        BoardFixture::pump();
        board->setEditMode(true);
        stack->clear();
        BoardFixture::pump();
    }

    ZGraphicsItem* named(const QString& name) const
    {
        for (ZGraphicsItem* g : board->boardItems()) {
            if (g->item()->filename == name)
                return g;
        }
        return nullptr;
    }
};

TEST_F(BareBoard, AClickAfterADeleteLeavesTheBoardWhereItIs)
{
    for (const QString& name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("far")})
        writeSquare(name);
    // The far graphic lies beyond the view across, so the board scrolls
    // that way; the graphics are lower than the view, which centres them
    // upright, and b is the topmost.
    ASSERT_NO_FATAL_FAILURE(openBare({placedAt(QStringLiteral("a"), QPointF(0, 200), 1.0, QSize(100, 100)),
        placedAt(QStringLiteral("b"), QPointF(300, 0), 1.0, QSize(100, 100)),
        placedAt(QStringLiteral("far"), QPointF(2600, 250), 1.0, QSize(100, 100))}));
    ZGraphicsItem* b = named(QStringLiteral("b"));
    ASSERT_NE(b, nullptr);
    board->centerOn(b);
    BoardFixture::pump();
    QPoint bAt = viewPoint(b->pos());
    const auto expectStill = [&](const char* step) {
        SCOPED_TRACE(step);
        BoardFixture::pump();
        EXPECT_EQ(viewPoint(b->pos()), bAt);
    };

    // The far graphic deleted, as a selection and Delete do.
    named(QStringLiteral("far"))->setSelected(true);
    board->deleteSelected();
    ASSERT_EQ(stack->count(), 1);
    expectStill("the delete");
    // The edit frame around the viewport goes with edit mode, and in the
    // window the edit toolbar, which gives the board more height: what is
    // seen from then on stays where leaving edit mode left it.
    board->setEditMode(false);
    board->setGeometry(0, 0, ViewportWidth, ViewportHeight + 60);
    BoardFixture::pump();
    bAt = viewPoint(b->pos());
    const QPoint bCentre = viewPoint(b->sceneBoundingRect().center());
    click(bCentre);
    EXPECT_TRUE(b->isSelected());
    expectStill("the first click");
    click(bCentre);
    expectStill("the second click");
    // The first graphic's glow gone again, and the delete undone.
    board->scene()->clearSelection();
    expectStill("the selection cleared");
    stack->undo();
    expectStill("the delete undone");
}

// The view's rectangle on a board without a background follows its
// graphics as they are moved, resized, added and deleted: each step leaves
// the bounds of every graphic it has held in reach, and a delete never
// takes the rectangle from under what is in view.
TEST_F(BareBoard, TheViewsRectangleFollowsMovesResizesAddsAndDeletes)
{
    for (const QString& name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
        writeSquare(name);
    ASSERT_NO_FATAL_FAILURE(openBare({placedAt(QStringLiteral("a"), QPointF(0, 0), 1.0, QSize(100, 100)),
        placedAt(QStringLiteral("b"), QPointF(300, 0), 1.0, QSize(100, 100))}));
    ZGraphicsItem* a = named(QStringLiteral("a"));
    ZGraphicsItem* b = named(QStringLiteral("b"));
    ASSERT_TRUE(a && b);
    const auto expectInReach = [&](const char* step, const QRectF& bounds) {
        SCOPED_TRACE(step);
        BoardFixture::pump();
        EXPECT_TRUE(board->sceneRect().contains(bounds)) << board->sceneRect().x() << board->sceneRect().y()
                                                         << board->sceneRect().width() << board->sceneRect().height();
    };
    expectInReach("opened", a->sceneBoundingRect() | b->sceneBoundingRect());

    stack->push(new ZMoveCommand(board, {b}, {b->pos()}, {QPointF(3000, -1500)}));
    expectInReach("moved far", b->sceneBoundingRect());
    const QRectF moved = b->sceneBoundingRect();

    stack->push(new ZResizeCommand(board, b, b->displaySize(), b->pos(), QSize(900, 700), b->pos()));
    BoardFixture::pump();
    expectInReach("resized", b->sceneBoundingRect());

    ZGraphicsItem* c = board->makeZGraphicsItem(ZItem::getItemFromStore(QStringLiteral("c")));
    ASSERT_NE(c, nullptr);
    c->setPos(-2500, 1800);
    stack->push(new ZAddItemCommand(board, c, QStringLiteral("Add Existing Item")));
    expectInReach("added", c->sceneBoundingRect());
    const QRectF added = c->sceneBoundingRect();

    // Deleted and then a click's change of selection: what the board held
    // stays in reach, so nothing in view moves.
    stack->push(new ZDeleteCommand(board, {b, c}));
    board->changeSelection({a}, ZEnvironmentView::SelectionChange::Replace);
    expectInReach("deleted", moved | added);
    stack->undo();
    expectInReach("delete undone", b->sceneBoundingRect() | c->sceneBoundingRect());
}
