// Board detail on a board of 5,000 placements of 250 distinct items: the
// minimap rendering the whole scene, and the refresh after a batch of 1,000
// agent results (look-ups only, and item reloads).
#include "ZDataRoot.h"
#include "ZEnvironmentFile.h"
#include "ZEnvironmentView.h"
#include "ZItem.h"
#include "ZMiniMap.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QPainter>
#include <QUndoStack>

namespace {

constexpr int DistinctItems = 250;
// Gives 5000 / 250 = 20 copies of each item, so reloading one item touches many placements.
constexpr int Placements = 5000;
constexpr int Results = 1000;

QString itemName(int i)
{
    // Pads the number to four digits, so 7 gives "detail-item-0007".
    return QStringLiteral("detail-item-%1").arg(i, 4, 10, QLatin1Char('0'));
}

const QString& detailEnvironment()
{
    // The initialiser runs once, on the first call, so later boards reuse the files already
    // written. Being local, it also runs after QMainWindow exists; drawText needs the application
    // object, which a namespace-scope static could not count on.
    static const QString path = [] {
        for (int i = 0; i < DistinctItems; ++i) {
            ZItem item;
            item.filename = itemName(i);
            item.targetType = QStringLiteral("none");
            item.hasImage = true;
            QImage image(320, 240, QImage::Format_RGB32);
            image.fill(QColor::fromHsv((i * 37) % 360, 180, 220));
            // The painter is a temporary that ends with this statement, so nothing is still
            // painting on the image when it is copied into the item.
            QPainter(&image).drawText(image.rect(), Qt::AlignCenter, QString::number(i));
            item.image = image;
            item.imageChanged = true;
            item.saveToFile();
        }
        QList<ZItemPlacement> placements;
        // Lays out 100 columns by 50 rows, 40 units apart. At 80 by 60 the copies overlap their
        // neighbours. Placement 250 is item 0 again, at x = 50 * 40 = 2000, y = 2 * 40 = 80.
        for (int i = 0; i < Placements; ++i)
            placements.append(
                {itemName(i % DistinctItems), 1.0, QSize(80, 60), QPointF((i % 100) * 40.0, (i / 100) * 40.0)});
        ZEnvironmentData header;
        header.bgFilename = QStringLiteral("bgnd.png");
        const QString file = libraryFolder(QStringLiteral("env")).filePath(QStringLiteral("detail.env"));
        ZEnvironmentFile::write(file, header, placements);
        return file;
    }();
    return path;
}

struct Board
{
    Board()
        : stack(new QUndoStack(&window))
        , view(new ZEnvironmentView(stack, &window))
    {
        QLoggingCategory::setFilterRules(QStringLiteral("zm.*=false"));
        window.resize(1280, 800);
        view->setGeometry(0, 0, 1280, 800);
        window.show();
        view->open(detailEnvironment());
        // Lets events queued by show and open run before timing starts, in a bounded number of
        // passes.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }
    // Must stay declared before stack and view: members are built in declaration order, and both
    // are given its address.
    QMainWindow window;
    QUndoStack* stack;
    ZEnvironmentView* view;
};

void BM_MiniMapRender(benchmark::State& state)
{
    Board board;
    for (auto _ : state)
        board.view->miniMap()->fitScene();
    state.counters["items"] = double(board.view->boardItems().size());
    // A running total for this board, not divided by iterations.
    state.counters["renders"] = double(board.view->miniMap()->renderCount());
}
BENCHMARK(BM_MiniMapRender)->Unit(benchmark::kMillisecond);

// Results naming items already on the board: the refresh only looks them up.
void BM_RefreshLookups(benchmark::State& state)
{
    Board board;
    QJsonArray results;
    // The index wraps at 250, so each name occurs four times in the batch.
    for (int i = 0; i < Results; ++i) {
        const QString name = itemName(i % DistinctItems);
        results.append(QJsonObject{{"status", "ok"}, {"verb", "createItem"}, {"target", name}, {"itemFilename", name}});
    }
    for (auto _ : state)
        board.view->refreshAfterAgentCommands(results);
    state.counters["items"] = double(board.view->boardItems().size());
}
BENCHMARK(BM_RefreshLookups)->Unit(benchmark::kMillisecond);

// Patched items: each result reloads its item and redraws its copies.
void BM_RefreshPatchedItems(benchmark::State& state)
{
    Board board;
    QJsonArray results;
    for (int i = 0; i < Results; ++i)
        results.append(QJsonObject{{"status", "ok"}, {"verb", "patchItem"}, {"target", itemName(i % DistinctItems)}});
    for (auto _ : state)
        board.view->refreshAfterAgentCommands(results);
}
// Fixes the count at two passes, 2,000 results, instead of letting the library raise it until the
// timing settles.
BENCHMARK(BM_RefreshPatchedItems)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
