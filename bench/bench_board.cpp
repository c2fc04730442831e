// The board and its file: opening boards of 1,000, 2,000 and 10,000
// placements of 500 distinct items (400-pixel display tiers) with a cold
// item store until every item in view is drawn at its settled detail, and
// saving them. The floor of the open reads each placed item's file and its
// smallest picture tier once, as the board reads each item once, and
// places a pixmap item per placement in a plain scene drawn in a view of
// the same size, at the place the board shows after opening.
#include "ZBoardBenchFixtures.h"
#include "ZDataRoot.h"
#include "ZEnvironmentFile.h"
#include "ZEnvironmentView.h"
#include "ZGraphicsItem.h"
#include "ZItem.h"
#include "ZItemRepository.h"
#include "ZLogging.h"
#include "ZPictureCache.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHash>
#include <QLinearGradient>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QPainter>
#include <QUndoStack>

#include <memory>
#include <optional>

namespace {

constexpr int DistinctItems = 500;
const QSize Viewport(1600, 900);

QString itemName(int i)
{
    return QStringLiteral("bench-item-%1").arg(i, 4, 10, QLatin1Char('0'));
}

// A picture that compresses like a photograph more than a flat colour does.
QImage benchPicture(int i)
{
    QImage image(800, 600, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 800, 600);
    gradient.setColorAt(0, QColor::fromHsv((i * 37) % 360, 180, 220));
    gradient.setColorAt(1, QColor::fromHsv((i * 91) % 360, 220, 90));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::white);
    for (int k = 0; k < 40; ++k)
        painter.drawEllipse(QPoint((k * 97 + i * 13) % 800, (k * 53 + i * 7) % 600), 20 + k, 10 + k / 2);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 64));
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(i));
    return image;
}

// The library, written once per process, and a board of `placements`.
QString benchEnvironment(int placements)
{
    static const bool written = [] {
        for (int i = 0; i < DistinctItems; ++i) {
            ZItem item;
            item.filename = itemName(i);
            item.targetType = QStringLiteral("none");
            item.hasImage = true;
            item.image = benchPicture(i);
            item.imageChanged = true;
            item.hasLabel = true;
            item.label = QStringLiteral("Item %1").arg(i);
            item.labelForeground = Qt::white;
            item.labelBackground = QColor(0, 0, 0, 0);
            item.saveToFile();
        }
        return true;
    }();
    Q_UNUSED(written);
    QList<ZItemPlacement> list;
    for (int i = 0; i < placements; ++i) {
        list.append({itemName(i % DistinctItems), 1.0 + (i % 5) * 0.25, QSize(400, 300),
            QPointF((i % 50) * 450.0, (i / 50) * 350.0)});
    }
    ZEnvironmentData header;
    header.bgFilename = QStringLiteral("bgnd.png");
    const QString file = libraryFolder(QStringLiteral("env")).filePath(QStringLiteral("bench-%1.env").arg(placements));
    ZEnvironmentFile::write(file, header, list);
    return file;
}

struct Board
{
    Board()
        : stack(new QUndoStack(&window))
        , view(new ZEnvironmentView(stack, &window))
    {
        window.setCentralWidget(view);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        window.resize(Viewport);
        window.show();
        QCoreApplication::processEvents();
    }
    QMainWindow window;
    QUndoStack* stack;
    ZEnvironmentView* view;
};

// Lets the index catch up with the library, as it does in the program
// between opens, so no pass of it runs into the next open.
void waitForIndex(const Board& board)
{
    QCoreApplication::processEvents();
    while (board.view->itemIndex() && board.view->itemIndex()->isPassActive())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// The viewport as the screen would show it now.
QImage drawn(QWidget* viewport)
{
    QImage image(viewport->size(), QImage::Format_RGB32);
    viewport->render(&image);
    return image;
}

// Untimed: the board's index at rest and no item or picture kept from the
// last open, so each open reads what a first open of the day reads.
void startColdOpen(benchmark::State& state, const Board& board)
{
    state.PauseTiming();
    waitForIndex(board);
    ZItem::clearItemStore();
    ZPictureCache::instance().clear();
    state.ResumeTiming();
}

void quietLogs()
{
    QLoggingCategory::setFilterRules(QStringLiteral("zm.*=false"));
}

void BM_OpenBoard(benchmark::State& state)
{
    quietLogs();
    const QString path = benchEnvironment(int(state.range(0)));
    Board board;
    double openMs = 0;
    for (auto _ : state) {
        startColdOpen(state, board);
        QElapsedTimer timer;
        timer.start();
        const bool opened = board.view->open(path);
        openMs += double(timer.nsecsElapsed()) / 1e6;
        ZBench::settleDetail(board.view);
        const QImage image = drawn(board.view->viewport());
        benchmark::DoNotOptimize(opened);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["items"] = double(board.view->boardItems().size());
    // The part of the time open() itself takes.
    state.counters["open_ms"] = openMs / double(state.iterations());
}
BENCHMARK(BM_OpenBoard)->Arg(1000)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Where the board stands once opened: its view's transform and the scene
// point at the viewport's centre.
struct OpenedView
{
    QTransform transform;
    QPointF centre;
};

OpenedView openedView(const QString& path)
{
    Board board;
    board.view->open(path);
    ZBench::settleDetail(board.view);
    return {board.view->transform(), board.view->mapToScene(board.view->viewport()->rect().center())};
}

void BM_OpenBoardFloor(benchmark::State& state)
{
    quietLogs();
    const QString path = benchEnvironment(int(state.range(0)));
    const std::optional<ZEnvironmentFile> read = [&path] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? ZEnvironmentFile::read(&file) : std::nullopt;
    }();
    if (!read) {
        state.SkipWithError("the board file could not be read");
        return;
    }
    const OpenedView opened = openedView(path);
    for (auto _ : state) {
        QGraphicsScene scene;
        QGraphicsView view(&scene);
        ZBench::prepareFloorView(view, Viewport);
        view.show();
        QHash<QString, QPixmap> pictures;
        for (const ZItemPlacement& placement : read->placements) {
            auto found = pictures.find(placement.filename);
            if (found == pictures.end()) {
                const ZItem item(placement.filename);
                found = pictures.insert(placement.filename, QPixmap::fromImage(item.loadTier(0)));
            }
            auto* pixmapItem = new QGraphicsPixmapItem(*found);
            const QSize size = placement.size;
            if (!found->isNull() && !size.isEmpty()) {
                pixmapItem->setTransform(QTransform::fromScale(
                    double(size.width()) / found->width(), double(size.height()) / found->height()));
            }
            pixmapItem->setScale(placement.scale);
            pixmapItem->setPos(placement.pos);
            scene.addItem(pixmapItem);
        }
        view.setTransform(opened.transform);
        view.centerOn(opened.centre);
        const QImage image = drawn(view.viewport());
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["items"] = double(read->placements.size());
}
BENCHMARK(BM_OpenBoardFloor)->Arg(1000)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SaveBoard(benchmark::State& state)
{
    quietLogs();
    const QString path = benchEnvironment(int(state.range(0)));
    Board board;
    board.view->open(path);
    // As in the program, the index catches up with the library after the
    // open; a save then only records the board's placements.
    waitForIndex(board);
    for (auto _ : state) {
        const bool saved = board.view->save();
        benchmark::DoNotOptimize(saved);
    }
    state.counters["items"] = double(board.view->boardItems().size());
}
BENCHMARK(BM_SaveBoard)->Arg(1000)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Boards inside boards that fan out, eight inline items a board and seven
// levels down, built within the bounds on depth and on graphics in total;
// the top board with a background picture (1) and without one (0). Both
// build the same inner graphics from the same files, so the two times
// should match: a board without a background has no rectangle of its own,
// and nothing placed on it may walk every graphic of the scene.
QString fanOutEnvironment(bool background)
{
    static const bool written = [] {
        QImage wide(1000, 500, QImage::Format_RGB32);
        wide.fill(Qt::yellow);
        wide.save(libraryFolder(QStringLiteral("env")).filePath(QStringLiteral("fan-wide.png")));
        ZItem leaf;
        leaf.filename = QStringLiteral("fan-leaf");
        leaf.targetType = QStringLiteral("none");
        leaf.hasImage = true;
        leaf.image = benchPicture(1);
        leaf.imageChanged = true;
        leaf.saveToFile();
        for (int level = 1; level <= 7; ++level) {
            ZItem inner;
            inner.filename = QStringLiteral("fan-to%1").arg(level);
            inner.targetType = QStringLiteral("file");
            inner.target = libraryFolder(QStringLiteral("env")).filePath(QStringLiteral("fan-L%1.env").arg(level));
            inner.settings.insert(QStringLiteral("envDisplayMode"), QStringLiteral("inline"));
            inner.hasImage = true;
            inner.image = benchPicture(level + 1);
            inner.imageChanged = true;
            inner.saveToFile();
            ZEnvironmentData header;
            header.bgFilename = QStringLiteral("fan-wide.png");
            const QString below = level < 7 ? QStringLiteral("fan-to%1").arg(level + 1) : QStringLiteral("fan-leaf");
            QList<ZItemPlacement> eight;
            for (int i = 0; i < 8; ++i)
                eight.append({below, 1.0, QSize(100, 50), QPointF(110.0 * i, 100)});
            ZEnvironmentFile::write(inner.target, header, eight);
        }
        return true;
    }();
    Q_UNUSED(written);
    ZEnvironmentData header;
    if (background)
        header.bgFilename = QStringLiteral("fan-wide.png");
    QList<ZItemPlacement> top;
    for (int i = 0; i < 8; ++i)
        top.append({QStringLiteral("fan-to1"), 1.0, QSize(100, 50), QPointF(110.0 * i, 100)});
    const QString file
        = libraryFolder(QStringLiteral("env")).filePath(QStringLiteral("fan-top-%1.env").arg(background ? 1 : 0));
    ZEnvironmentFile::write(file, header, top);
    return file;
}

void BM_OpenFanOutBoard(benchmark::State& state)
{
    quietLogs();
    const QString path = fanOutEnvironment(state.range(0) != 0);
    Board board;
    for (auto _ : state) {
        startColdOpen(state, board);
        const bool opened = board.view->open(path);
        benchmark::DoNotOptimize(opened);
    }
    state.counters["inner"] = double(board.view->placedGraphics()->innerSize());
}
BENCHMARK(BM_OpenFanOutBoard)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
