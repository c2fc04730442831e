// Board editing: one move, undo and redo cycle on boards of 100 to 100,000
// items (the cost should follow what the command touches, not the board's
// size: the 100-item row is the floor of the others), deleting 100 items
// spread over the whole stacking then undoing it on boards of 1,000 to
// 100,000 items (the 1,000-item row is the floor), deleting then restoring
// 1,000 of 5,000 items, and a rubber-band
// selection with the mouse of 10 of 100 items and of 1,000 of 10,000 (with
// the time its clearing takes beside it), beside the same bands over a plain
// Qt scene of selectable pixmaps, the floor of what a band can cost; and a
// Shift-click with 5,000 of 20,000 graphics selected beside a plain click on
// one graphic with the same selection, which gives it up. Then the commands
// over 5,000 selected graphics of a 20,000-item board (a move, a reset of
// zoom, a reset to default size, a restack of all of them to the top, and a
// one-graphic resize that gives up the selection), each timed by its
// longest turn of the event loop, the time the window is held, beside the
// longest painting of the view in those turns; and a band
// over 5,000 of them beside the same band over the plain Qt scene.
#include "ZBoardCommands.h"
#include "ZDataRoot.h"
#include "ZEnvironmentView.h"
#include "ZGraphicsItem.h"
#include "ZItem.h"
#include "ZLodManager.h"
#include "ZPlacedGraphics.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QMouseEvent>
#include <QThreadPool>
#include <QSet>
#include <QUndoStack>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

constexpr int DistinctItems = 100;

QString itemName(int i)
{
    return QStringLiteral("edit-bench-%1").arg(i, 3, 10, QLatin1Char('0'));
}

void writeLibrary()
{
    static const bool written = [] {
        for (int i = 0; i < DistinctItems; ++i) {
            ZItem item;
            item.filename = itemName(i);
            item.targetType = QStringLiteral("none");
            item.hasImage = true;
            QImage picture(64, 48, QImage::Format_RGB32);
            picture.fill(QColor::fromHsv((i * 37) % 360, 200, 200));
            item.image = picture;
            item.imageChanged = true;
            item.saveToFile();
        }
        return true;
    }();
    Q_UNUSED(written);
}

// The grid of the board: 100 columns 19 apart, rows 9 apart; each graphic
// is 12.8 x 9.6, so columns have gaps and rows overlap.
constexpr int GridColumns = 100;
constexpr double ColumnStep = 19.0;
constexpr double RowStep = 9.0;

// A window's board with `count` placed graphics in a grid, in edit mode;
// `shown` shows the window at 1920 x 1080 with the grid at the view's top left.
struct Board
{
    explicit Board(int count, bool shown = false)
        : stack(new QUndoStack(&window))
        , view(new ZEnvironmentView(stack, &window))
    {
        QLoggingCategory::setFilterRules(QStringLiteral("zm.*=false"));
        writeLibrary();
        QCoreApplication::processEvents();
        for (int i = 0; i < count; ++i) {
            ZItemPlacement placement{itemName(i % DistinctItems), 0.2, QSize(64, 48),
                QPointF((i % GridColumns) * ColumnStep, (i / GridColumns) * RowStep)};
            if (ZGraphicsItem* graphic = view->createSceneItem(placement))
                view->scene()->addItem(graphic);
        }
        view->setEditMode(true);
        if (shown) {
            window.setCentralWidget(view);
            window.resize(1920, 1080);
            view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            view->scene()->setSceneRect(0, 0, 1900, 1000);
            window.show();
            view->resetTransform();
        }
        QCoreApplication::processEvents();
        if (shown) {
            // As opening a board does: the pictures in view are scaled to the
            // zoom once, and those jobs end before anything is timed.
            view->flushVisibleItemLod();
            for (int round = 0; round < 20; ++round) {
                QThreadPool::globalInstance()->waitForDone();
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            }
        }
    }
    QMainWindow window;
    QUndoStack* stack;
    ZEnvironmentView* view;
};

void BM_MoveUndoRedo(benchmark::State& state)
{
    Board board(int(state.range(0)));
    ZGraphicsItem* moved = board.view->boardItems().at(int(state.range(0)) / 2);
    const QPointF from = moved->pos();
    const QPointF to = from + QPointF(5, 3);
    for (auto _ : state) {
        board.stack->push(new ZMoveCommand(board.view, {moved}, {from}, {to}));
        board.stack->undo();
        board.stack->redo();
    }
    state.counters["items"] = double(board.view->boardItems().size());
}
BENCHMARK(BM_MoveUndoRedo)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
// Built once: a board of 100,000 graphics takes a while to place.
BENCHMARK(BM_MoveUndoRedo)->Arg(100000)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// Every (count / 100)-th graphic from the bottom, so the restored graphics
// go back all through the stacking, the bottom-most included.
void BM_Delete100AndUndo(benchmark::State& state)
{
    Board board(int(state.range(0)));
    QList<ZGraphicsItem*> chosen;
    const QList<ZGraphicsItem*> all = board.view->boardItems();
    const qsizetype step = std::max<qsizetype>(1, all.size() / 100);
    for (qsizetype i = 0; i < all.size() && chosen.size() < 100; i += step)
        chosen.append(all.at(i));
    for (auto _ : state) {
        board.stack->push(new ZDeleteCommand(board.view, chosen));
        board.stack->undo();
    }
    if (board.view->boardItems() != all)
        state.SkipWithError("the undo did not restore the stacking");
    state.counters["items"] = double(all.size());
}
BENCHMARK(BM_Delete100AndUndo)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Delete100AndUndo)->Arg(100000)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_DeleteAndUndo1000Of5000(benchmark::State& state)
{
    Board board(5000);
    QList<ZGraphicsItem*> chosen;
    const QList<ZGraphicsItem*> all = board.view->boardItems();
    for (int i = 0; i < all.size() && chosen.size() < 1000; i += 5)
        chosen.append(all.at(i));
    for (auto _ : state) {
        board.stack->push(new ZDeleteCommand(board.view, chosen));
        board.stack->undo();
    }
    state.counters["items"] = double(board.view->boardItems().size());
}
BENCHMARK(BM_DeleteAndUndo1000Of5000)->Unit(benchmark::kMillisecond);

enum class CommandKind { Move, ResetZoom, ResetDefaultSize, ZOrder, Resize };

// The longest the window is held: `call`, then each turn the loop takes
// until the board's steps are applied and nothing more waits, each turn
// with its painting of the view, and the longest painting alone.
struct Held
{
    double longestMs = 0;
    // The longest turn but for its painting.
    double longestWorkMs = 0;
    double longestPaintMs = 0;
    int turns = 0;
};

// Times the view's paint events.
class PaintClock : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        QElapsedTimer clock;
        clock.start();
        // The paint itself, run here so that it can be timed.
        auto* widget = static_cast<QWidget*>(watched);
        widget->removeEventFilter(this);
        QCoreApplication::sendEvent(widget, event);
        widget->installEventFilter(this);
        const qint64 took = clock.nsecsElapsed();
        longestNs = std::max(longestNs, took);
        turnNs += took;
        return true;
    }
    qint64 longestNs = 0;
    // Painting in the turn under way.
    qint64 turnNs = 0;
};

void holdOf(ZEnvironmentView* view, const std::function<void()>& call, Held& held)
{
    PaintClock paints;
    view->viewport()->installEventFilter(&paints);
    QElapsedTimer clock;
    clock.start();
    call();
    qint64 longest = clock.nsecsElapsed();
    qint64 longestWork = longest;
    for (int turn = 0; turn < 3 || ZBoardSteps::pending(view); ++turn) {
        paints.turnNs = 0;
        clock.restart();
        QCoreApplication::processEvents();
        const qint64 took = clock.nsecsElapsed();
        longest = std::max(longest, took);
        longestWork = std::max(longestWork, took - paints.turnNs);
        ++held.turns;
    }
    view->viewport()->removeEventFilter(&paints);
    held.longestMs = std::max(held.longestMs, double(longest) / 1e6);
    held.longestWorkMs = std::max(held.longestWorkMs, double(longestWork) / 1e6);
    held.longestPaintMs = std::max(held.longestPaintMs, double(paints.longestNs) / 1e6);
}

void selectEveryFourth(ZEnvironmentView* view);

// One round: the command pushed, undone and redone, on 5,000 selected of
// 20,000; `longest_ms` is the longest turn any of the three held the window.
void BM_CommandOn5000Of20000(benchmark::State& state)
{
    const auto kind = CommandKind(state.range(0));
    Board board(20000, true);
    selectEveryFourth(board.view);
    QList<ZGraphicsItem*> chosen;
    for (QGraphicsItem* item : board.view->scene()->selectedItems()) {
        if (auto* graphic = dynamic_cast<ZGraphicsItem*>(item))
            chosen.append(graphic);
    }
    const auto make = [&]() -> QUndoCommand* {
        switch (kind) {
        case CommandKind::Move: {
            QList<QPointF> from, to;
            for (const ZGraphicsItem* g : std::as_const(chosen)) {
                from.append(g->pos());
                to.append(g->pos() + QPointF(5, 3));
            }
            return new ZMoveCommand(board.view, chosen, from, to);
        }
        case CommandKind::ResetZoom: {
            QList<double> oldScales, newScales;
            QList<QPointF> oldPositions, newPositions;
            for (const ZGraphicsItem* g : std::as_const(chosen)) {
                oldScales.append(g->scale());
                newScales.append(g->scale() * 1.5);
                oldPositions.append(g->pos());
                newPositions.append(g->pos() - QPointF(2, 2));
            }
            return new ZResetZoomCommand(board.view, chosen, oldScales, newScales, oldPositions, newPositions);
        }
        case CommandKind::ResetDefaultSize: {
            QList<QSize> sizes;
            for (const ZGraphicsItem* g : std::as_const(chosen))
                sizes.append(g->displaySize());
            return new ZResetDefaultSizeCommand(board.view, chosen, sizes);
        }
        case CommandKind::ZOrder: {
            const QList<ZGraphicsItem*> all = board.view->placedGraphics()->allGraphicsTopmostFirst();
            const QList<QGraphicsItem*> before(all.cbegin(), all.cend());
            const QSet<const QGraphicsItem*> picked(chosen.cbegin(), chosen.cend());
            QList<QGraphicsItem*> after;
            for (QGraphicsItem* g : before) {
                if (picked.contains(g))
                    after.append(g);
            }
            for (QGraphicsItem* g : before) {
                if (!picked.contains(g))
                    after.append(g);
            }
            auto* command = new ZZOrderCommand(board.view, before, after);
            command->applyOrder(after);
            return command;
        }
        case CommandKind::Resize: {
            ZGraphicsItem* g = chosen.at(chosen.size() / 2);
            return new ZResizeCommand(board.view, g, g->displaySize(), g->pos(), g->displaySize() * 2, g->pos());
        }
        }
        return nullptr;
    };
    Held held;
    for (auto _ : state) {
        QUndoCommand* command = make();
        holdOf(board.view, [&] { board.stack->push(command); }, held);
        holdOf(board.view, [&] { board.stack->undo(); }, held);
        holdOf(board.view, [&] { board.stack->redo(); }, held);
        state.PauseTiming();
        board.stack->undo();
        ZBoardSteps::finish(board.view);
        QCoreApplication::processEvents();
        board.stack->clear();
        selectEveryFourth(board.view);
        state.ResumeTiming();
    }
    state.counters["longest_ms"] = held.longestMs;
    state.counters["work_ms"] = held.longestWorkMs;
    state.counters["paint_ms"] = held.longestPaintMs;
    state.counters["turns"] = benchmark::Counter(double(held.turns), benchmark::Counter::kAvgIterations);
    state.counters["graphics"] = double(chosen.size());
}
BENCHMARK(BM_CommandOn5000Of20000)
    ->ArgName("kind")
    ->DenseRange(0, 4)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

void sendMouse(QWidget* viewport, QEvent::Type type, QPoint at, Qt::MouseButtons buttons,
    Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QPointF global = viewport->mapToGlobal(QPointF(at));
    QMouseEvent event(type, QPointF(at), global, Qt::LeftButton, buttons, modifiers);
    QCoreApplication::sendEvent(viewport, &event);
}

// A click with the mouse on the graphic at `at`, and the turn of the event
// loop that follows it, where the board settles the selection.
void clickAt(QWidget* viewport, QPoint at, Qt::KeyboardModifiers modifiers)
{
    sendMouse(viewport, QEvent::MouseButtonPress, at, Qt::LeftButton, modifiers);
    sendMouse(viewport, QEvent::MouseButtonRelease, at, Qt::NoButton, modifiers);
    QCoreApplication::processEvents();
}

// Every fourth graphic of the board selected, in one step.
void selectEveryFourth(ZEnvironmentView* view)
{
    QList<ZGraphicsItem*> chosen;
    const QList<ZGraphicsItem*> all = view->boardItems();
    for (qsizetype i = 0; i < all.size(); i += 4)
        chosen.append(all.at(i));
    view->changeSelection(chosen, ZEnvironmentView::SelectionChange::Replace);
    QCoreApplication::processEvents();
}

// Shift-clicks on a board of 20,000 graphics with 5,000 of them selected:
// each round toggles one unselected graphic in view on and off again (two
// Shift-clicks), so the selection stays 5,000 and 5,001. Whoever follows the
// selection is told once per click and reads all of it, as after any click.
void BM_ShiftClickWithManySelected(benchmark::State& state)
{
    Board board(20000, true);
    selectEveryFourth(board.view);
    ZGraphicsItem* target = board.view->boardItems().at(2 * GridColumns + 41);
    const QPoint at = board.view->mapFromScene(target->sceneBoundingRect().center());
    QWidget* viewport = board.view->viewport();
    for (auto _ : state) {
        clickAt(viewport, at, Qt::ShiftModifier);
        clickAt(viewport, at, Qt::ShiftModifier);
    }
    state.counters["selected"] = double(board.view->scene()->selectedItems().size());
    state.counters["clicks"] = benchmark::Counter(double(state.iterations() * 2), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ShiftClickWithManySelected)->Unit(benchmark::kMicrosecond);

// The floor: two plain clicks on the same board, each on one graphic while
// 5,000 others are selected, so the click gives up that selection and
// selects the one, as a user's click does. The 5,000 are selected again
// outside the timing before each click.
void BM_ClickOneGraphicFloor(benchmark::State& state)
{
    Board board(20000, true);
    ZGraphicsItem* target = board.view->boardItems().at(2 * GridColumns + 41);
    const QPoint at = board.view->mapFromScene(target->sceneBoundingRect().center());
    QWidget* viewport = board.view->viewport();
    for (auto _ : state) {
        for (int click = 0; click < 2; ++click) {
            state.PauseTiming();
            selectEveryFourth(board.view);
            state.ResumeTiming();
            clickAt(viewport, at, Qt::NoModifier);
        }
    }
    state.counters["selected"] = double(board.view->scene()->selectedItems().size());
}
BENCHMARK(BM_ClickOneGraphicFloor)->Unit(benchmark::kMicrosecond);

// Bands drawn with the mouse from an empty spot over columns [c0, c1) and
// rows [r0, r1) of the grid: a press in the gap left of column c0, one move
// and the release, each painted before the next round. Arguments: board
// size, c0, c1, r0, r1. Clearing the band's selection until the view has
// painted stays outside the timing and is reported beside it (`clear_us`):
// on a board it gives up the handles the band made.
void runBands(benchmark::State& state, QGraphicsView* view)
{
    const int c0 = int(state.range(1));
    const int c1 = int(state.range(2));
    const int r0 = int(state.range(3));
    const int r1 = int(state.range(4));
    // Left of a column by 3 units; 2 units inside the first and last rows'
    // own strips, clear of their neighbours by more than the pixel the band
    // takes in at its far edge.
    const QPoint from = view->mapFromScene(QPointF(c0 * ColumnStep - 3, r0 * RowStep + 2));
    const QPoint to = view->mapFromScene(QPointF(c1 * ColumnStep - 3, r1 * RowStep - 2));
    QWidget* viewport = view->viewport();
    const int wanted = (c1 - c0) * (r1 - r0);
    qint64 clearingNs = 0;
    qint64 movesNs = 0;
    qint64 releaseNs = 0;
    int rounds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QElapsedTimer clearing;
        clearing.start();
        view->scene()->clearSelection();
        QCoreApplication::processEvents();
        // The first round has no band's selection to clear.
        if (rounds++ > 0)
            clearingNs += clearing.nsecsElapsed();
        state.ResumeTiming();
        QElapsedTimer step;
        sendMouse(viewport, QEvent::MouseButtonPress, from, Qt::LeftButton);
        step.start();
        sendMouse(viewport, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
        sendMouse(viewport, QEvent::MouseMove, to, Qt::LeftButton);
        movesNs += step.nsecsElapsed();
        step.restart();
        sendMouse(viewport, QEvent::MouseButtonRelease, to, Qt::NoButton);
        QCoreApplication::processEvents();
        releaseNs += step.nsecsElapsed();
        state.PauseTiming();
        if (view->scene()->selectedItems().size() != wanted) {
            state.SkipWithError(QStringLiteral("the band selected %1 of the %2 cells it covers")
                                    .arg(view->scene()->selectedItems().size())
                                    .arg(wanted)
                                    .toUtf8()
                                    .constData());
            break;
        }
        state.ResumeTiming();
    }
    state.counters["clear_us"] = rounds > 1 ? double(clearingNs) / 1000.0 / (rounds - 1) : 0.0;
    // Each of the two moves of the drag, and the release with the turn after it.
    state.counters["move_us"] = rounds > 0 ? double(movesNs) / 2000.0 / rounds : 0.0;
    state.counters["release_us"] = rounds > 0 ? double(releaseNs) / 1000.0 / rounds : 0.0;
    state.counters["selected"] = double(view->scene()->selectedItems().size());
}

void BM_RubberBandSelection(benchmark::State& state)
{
    Board board(int(state.range(0)), true);
    const int jobsBefore = ZLodManager::jobsStarted();
    runBands(state, board.view);
    // What the board does, once told, with the band's selection (a move of
    // the band tells it once).
    QElapsedTimer telling;
    telling.start();
    emit board.view->scene()->selectionChanged();
    state.counters["told_us"] = double(telling.nsecsElapsed()) / 1000.0;
    // Picture jobs the bands started: none once the board's pictures fit the zoom.
    state.counters["picture_jobs"] = double(ZLodManager::jobsStarted() - jobsBefore);
    state.counters["items"] = double(board.view->boardItems().size());
}

// The floor: a plain view in band mode over selectable pixmap items of the
// board's pictures, at the graphics' sizes and places, in a window of the
// same size; selected items draw Qt's own outline.
void BM_RubberBandSelectionFloor(benchmark::State& state)
{
    QMainWindow window;
    auto* view = new QGraphicsView(&window);
    auto* scene = new QGraphicsScene(view);
    view->setScene(scene);
    view->setDragMode(QGraphicsView::RubberBandDrag);
    QList<QPixmap> pictures;
    for (int i = 0; i < DistinctItems; ++i) {
        QPixmap picture(64, 48);
        picture.fill(QColor::fromHsv((i * 37) % 360, 200, 200));
        pictures.append(picture);
    }
    const int count = int(state.range(0));
    for (int i = 0; i < count; ++i) {
        auto* item = new QGraphicsPixmapItem(pictures.at(i % DistinctItems));
        item->setFlag(QGraphicsItem::ItemIsSelectable);
        item->setScale(0.2);
        item->setPos((i % GridColumns) * ColumnStep, (i / GridColumns) * RowStep);
        scene->addItem(item);
    }
    window.setCentralWidget(view);
    window.resize(1920, 1080);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scene->setSceneRect(0, 0, 1900, 1000);
    window.show();
    QCoreApplication::processEvents();
    runBands(state, view);
    state.counters["items"] = double(scene->items().size());
}

BENCHMARK(BM_RubberBandSelection)
    ->Args({100, 40, 50, 0, 1})
    ->Args({10000, 40, 60, 20, 70})
    ->Args({20000, 10, 60, 0, 100})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RubberBandSelectionFloor)
    ->Args({100, 40, 50, 0, 1})
    ->Args({10000, 40, 60, 20, 70})
    ->Args({20000, 10, 60, 0, 100})
    ->Unit(benchmark::kMicrosecond);

} // namespace
