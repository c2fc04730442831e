// Board editing: one move, undo and redo cycle on boards of 100 and 10,000
// items (the cost should follow what the command touches, not the board's
// size), and deleting then restoring 1,000 of 5,000 items.
#include "ZBoardCommands.h"
#include "ZDataRoot.h"
#include "ZEnvironmentView.h"
#include "ZGraphicsItem.h"
#include "ZItem.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QGraphicsScene>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QUndoStack>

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

// A window's board with `count` placed graphics in a grid, in edit mode.
struct Board
{
    explicit Board(int count)
        : stack(new QUndoStack(&window))
        , view(new ZEnvironmentView(stack, &window))
    {
        QLoggingCategory::setFilterRules(QStringLiteral("zm.*=false"));
        writeLibrary();
        QCoreApplication::processEvents();
        for (int i = 0; i < count; ++i) {
            ZItemPlacement placement{
                itemName(i % DistinctItems), 0.2, QSize(64, 48), QPointF((i % 100) * 19.0, (i / 100) * 9.0)};
            if (ZGraphicsItem* graphic = view->createSceneItem(placement))
                view->scene()->addItem(graphic);
        }
        view->setEditMode(true);
        QCoreApplication::processEvents();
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
BENCHMARK(BM_MoveUndoRedo)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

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

} // namespace
