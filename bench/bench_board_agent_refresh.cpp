// The window's thread during the agent's refresh of a shown board: a board
// of 20,000 placements (500 distinct items) takes a batch that creates 2,000
// new items with placements. What the call takes on the window's thread,
// and the longest it holds that thread between two turns of the event loop,
// are measured beside its floor, adding 2,000 plain pixmap items showing a
// placeholder to the same scene. The pictures come later, from the pool.
#include "ZAgentResults.h"
#include "ZBoardBenchFixtures.h"
#include "ZDataRoot.h"
#include "ZEnvironmentFile.h"
#include "ZEnvironmentView.h"
#include "ZGraphicsItem.h"
#include "ZItem.h"
#include "ZPictureCache.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QPainter>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <vector>

namespace {

constexpr int ShownItems = 500;
constexpr int Placements = 20000;
constexpr int NewItems = 2000;
constexpr int Columns = 200;
constexpr double Pitch = 40.0;

QString shownName(int i)
{
    return QStringLiteral("shown-item-%1").arg(i, 4, 10, QLatin1Char('0'));
}

QString newName(int i)
{
    return QStringLiteral("new-item-%1").arg(i, 4, 10, QLatin1Char('0'));
}

void writeItem(const QString& name, int i)
{
    ZItem item;
    item.filename = name;
    item.targetType = QStringLiteral("none");
    item.hasImage = true;
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((i * 37) % 360, 180, 220));
    QPainter(&image).drawText(image.rect(), Qt::AlignCenter, name);
    item.image = image;
    item.imageChanged = true;
    item.saveToFile();
}

const QString& shownBoard()
{
    static const QString path = [] {
        std::vector<int> all(ShownItems + NewItems);
        for (int i = 0; i < int(all.size()); ++i)
            all[size_t(i)] = i;
        QtConcurrent::blockingMap(
            all, [](int i) { writeItem(i < ShownItems ? shownName(i) : newName(i - ShownItems), i); });
        QList<ZItemPlacement> placements;
        for (int i = 0; i < Placements; ++i)
            placements.append(
                {shownName(i % ShownItems), 1.0, QSize(36, 27), QPointF((i % Columns) * Pitch, (i / Columns) * Pitch)});
        ZEnvironmentData header;
        const QString file = libraryFolder(QStringLiteral("env")).filePath(QStringLiteral("refresh.env"));
        ZEnvironmentFile::write(file, header, placements);
        return file;
    }();
    return path;
}

// One new item's place: spread over the board, a few in view.
QPointF newPlace(int i)
{
    return QPointF((i % 50) * 4 * Pitch + 10, (i / 50) * 2.5 * Pitch + 10);
}

struct Board
{
    Board()
        : view(new ZEnvironmentView(nullptr, &window))
    {
        QLoggingCategory::setFilterRules(QStringLiteral("zm.*=false"));
        window.resize(1280, 800);
        view->setGeometry(0, 0, 1280, 800);
        window.show();
        view->open(shownBoard());
        settle();
    }
    void settle()
    {
        for (int i = 0; i < 20; ++i) {
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();
        }
    }
    // Takes away what a run added, so the next adds the same again.
    void dropAdded(const std::vector<QGraphicsItem*>& plain)
    {
        for (QGraphicsItem* item : plain)
            delete item;
        for (QGraphicsItem* item : view->scene()->items()) {
            auto* graphic = dynamic_cast<ZGraphicsItem*>(item);
            if (graphic && !graphic->parentItem() && graphic->item()
                && graphic->item()->filename.startsWith(QLatin1String("new-")))
                delete graphic;
        }
        ZPictureCache::instance().clear();
        settle();
    }
    QMainWindow window;
    ZEnvironmentView* view;
};

QJsonArray creations()
{
    QJsonArray results;
    for (int i = 0; i < NewItems; ++i)
        results.append(
            ZTest::createdWithPlacement(newName(i), QStringLiteral("refresh"), newPlace(i), QSizeF(120, 90)));
    return results;
}

void BM_AgentRefreshAddsItems(benchmark::State& state)
{
    Board board;
    const QJsonArray results = creations();
    int decodesHere = 0;
    ZBench::TurnProbe probe;
    for (auto _ : state) {
        state.PauseTiming();
        board.dropAdded({});
        const int before = ZPictureCache::decodesOnThisThread();
        state.ResumeTiming();
        probe.start();
        board.view->refreshAfterAgentCommands(results);
        probe.stop();
        state.PauseTiming();
        decodesHere += ZPictureCache::decodesOnThisThread() - before;
        board.settle();
        state.ResumeTiming();
    }
    state.counters["items"] = double(board.view->boardItems().size());
    state.counters["guiDecodes"] = benchmark::Counter(double(decodesHere), benchmark::Counter::kAvgIterations);
    // The longest the window could not answer during any of the refreshes.
    state.counters["worst_turn_ms"] = probe.worstMs();
}
BENCHMARK(BM_AgentRefreshAddsItems)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: as many plain pixmap items, each a placeholder stretched over
// the new item's size, added to the same scene.
void BM_AgentRefreshFloorPlainPixmapItems(benchmark::State& state)
{
    Board board;
    QPixmap placeholder(1, 1);
    placeholder.fill(Qt::gray);
    std::vector<QGraphicsItem*> plain;
    for (auto _ : state) {
        state.PauseTiming();
        board.dropAdded(plain);
        plain.clear();
        state.ResumeTiming();
        for (int i = 0; i < NewItems; ++i) {
            auto* item = new QGraphicsPixmapItem(placeholder);
            item->setTransform(QTransform::fromScale(120, 90));
            item->setPos(newPlace(i));
            item->setFlag(QGraphicsItem::ItemIsSelectable);
            board.view->scene()->addItem(item);
            plain.push_back(item);
        }
    }
    board.dropAdded(plain);
}
BENCHMARK(BM_AgentRefreshFloorPlainPixmapItems)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
