// The board and its file: opening boards of 1,000 and 10,000 distinct
// items (each its own file, picture and values) with a cold item store until
// every item in view is drawn at its settled detail, beside the floor of
// that work; the longest turn of the window's thread while a board of 25,000
// placements opens and settles; saving boards that place 500 items many
// times, and saving one of 25,000 placements as the menu does, beside
// writing its bytes. The distinct items are written once and kept in
// ZELMOR_BENCH_DATA (else bench-data beside the benchmark) for later runs.
#include "ZBoardBenchFixtures.h"
#include "ZDataRoot.h"
#include "ZDisplayScale.h"
#include "ZEnvironmentFile.h"
#include "ZEnvironmentView.h"
#include "ZGraphicsItem.h"
#include "ZItem.h"
#include "ZItemRepository.h"
#include "ZLogging.h"
#include "ZMiniMap.h"
#include "ZPictureCache.h"
#include "ZStandardFields.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHash>
#include <QLinearGradient>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QPainter>
#include <QSaveFile>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QUndoStack>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

#include <unistd.h>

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

// A library of distinct items, as a user's is: each item its own file with
// its own picture and values. The pictures are of varied size (long edge
// 200 to 1,600 pixels, several shapes) and of four kinds that compress
// differently: photographs (fine noise over gradients), drawings (gradients
// and shapes), flat screenshots (blocks and text) and, one in eight, logos
// with an alpha channel (PNG tiers). Written once for the run, in the run's
// own library folder; the boards of every size place its first items.
QString distinctName(int i)
{
    return QStringLiteral("own-%1").arg(i, 5, 10, QLatin1Char('0'));
}

quint32 mixed(quint32 i)
{
    i ^= i >> 16;
    i *= 0x7feb352du;
    i ^= i >> 15;
    i *= 0x846ca68bu;
    return i ^ (i >> 16);
}

QSize distinctPictureSize(int i)
{
    static const QSize Shapes[] = {{4, 3}, {3, 2}, {16, 9}, {1, 1}, {2, 3}, {3, 4}};
    const QSize shape = Shapes[mixed(quint32(i)) % 6];
    const bool logo = i % 8 == 7;
    const int longEdge = logo ? 128 + int(mixed(quint32(i) + 1) % 673) : 200 + int(mixed(quint32(i) + 1) % 1401);
    const int other
        = std::max(1, longEdge * std::min(shape.width(), shape.height()) / std::max(shape.width(), shape.height()));
    return shape.width() >= shape.height() ? QSize(longEdge, other) : QSize(other, longEdge);
}

QImage distinctPicture(int i)
{
    const QSize size = distinctPictureSize(i);
    const int w = size.width();
    const int h = size.height();
    const int kind = i % 8 == 7 ? 3 : int(mixed(quint32(i) + 2) % 3);
    if (kind == 0) {
        QImage image(size, QImage::Format_RGB32);
        quint32 seed = mixed(quint32(i) + 3);
        const int hue = int(seed % 256);
        for (int y = 0; y < h; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < w; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int noise = int(seed >> 28);
                line[x]
                    = qRgb((x * 255 / w + hue + noise) & 255, (y * 255 / h + noise) & 255, (x + y + hue + noise) & 255);
            }
        }
        return image;
    }
    QImage image(size, kind == 3 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    image.fill(kind == 3 ? QColor(Qt::transparent) : QColor::fromHsv((i * 53) % 360, 40, 235));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (kind == 1) {
        QLinearGradient gradient(0, 0, w, h);
        gradient.setColorAt(0, QColor::fromHsv((i * 37) % 360, 180, 220));
        gradient.setColorAt(1, QColor::fromHsv((i * 91) % 360, 220, 90));
        painter.fillRect(image.rect(), gradient);
        painter.setPen(Qt::white);
        for (int k = 0; k < 40; ++k)
            painter.drawEllipse(QPoint((k * 97 + i * 13) % w, (k * 53 + i * 7) % h), w / 40 + k, h / 60 + k / 2);
    } else if (kind == 2) {
        for (int k = 0; k < 12; ++k) {
            painter.fillRect(QRect((k * 131 + i) % w, (k * 71 + i * 3) % h, w / 4, h / 8),
                QColor::fromHsv((i * 17 + k * 29) % 360, 120, 200));
        }
        painter.setPen(Qt::black);
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), std::max(8, h / 30)));
        painter.drawText(image.rect().adjusted(8, 8, -8, -8), Qt::TextWordWrap,
            QStringLiteral("Notes %1 — the quick brown fox jumps over the lazy dog. ").arg(i).repeated(20));
    } else {
        painter.setBrush(QColor::fromHsv((i * 23) % 360, 200, 230));
        painter.setPen(QPen(Qt::black, std::max(2, w / 60)));
        painter.drawEllipse(image.rect().adjusted(w / 10, h / 10, -w / 10, -h / 10));
    }
    painter.setPen(kind == 1 ? Qt::white : Qt::black);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), std::max(8, h / 8)));
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(i));
    return image;
}

// Bumped whenever the items written below change, so a kept library of an
// older writer is never taken.
constexpr int DistinctWriterVersion = 1;

// Where a library of `count` distinct items is kept between runs:
// ZELMOR_BENCH_DATA, else the folder bench-data beside the benchmark, under
// a name of the writer's version, the item count and the display edge the
// tiers were encoded for.
QDir keptDistinctLibrary(int count, int longEdge)
{
    QString folder = qEnvironmentVariable("ZELMOR_BENCH_DATA");
    if (folder.isEmpty())
        folder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bench-data"));
    return QDir(QDir(folder).filePath(
        QStringLiteral("board-distinct-v%1-%2-%3").arg(DistinctWriterVersion).arg(count).arg(longEdge)));
}

// The name of the file that marks a kept library as whole: it is written
// last, so a run stopped while keeping one leaves none.
QString keptMark()
{
    return QStringLiteral("complete");
}

// Links (else copies) the item files `first` up to `last` from one folder
// into another; false at the first that cannot be had. Item files are
// replaced whole when written, never changed in place, so a link is as good
// as a copy and costs neither the time nor the disk of 25,000 pictures.
bool copyDistinctItems(const QDir& from, const QDir& to, int first, int last)
{
    for (int i = first; i < last; ++i) {
        const QString name = distinctName(i) + QStringLiteral(".itm");
        const QString source = from.filePath(name);
        const QString target = to.filePath(name);
        QFile::remove(target);
        if (::link(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0
            && !QFile::copy(source, target))
            return false;
    }
    return true;
}

// Writes the items up to `count` not yet written. A library of `count` kept
// by an earlier run is copied instead; one written here is kept for the next
// run. The tiers are encoded on every core (untimed); the files are written
// on this thread.
void writeDistinctLibrary(int count)
{
    static int written = 0;
    constexpr int Chunk = 64;
    const int longEdge = defaultItemLongEdge();
    if (written >= count)
        return;
    const QDir itemDir = libraryFolder(QStringLiteral("itm"));
    const QDir kept = keptDistinctLibrary(count, longEdge);
    if (kept.exists(keptMark()) && copyDistinctItems(kept, itemDir, written, count)) {
        written = count;
        return;
    }
    while (written < count) {
        const int first = written;
        const int last = std::min(count, first + Chunk);
        QList<int> indexes;
        for (int i = first; i < last; ++i)
            indexes.append(i);
        const QList<ZItem::EncodedPicture> pictures = QtConcurrent::blockingMapped(
            indexes, [longEdge](int i) { return ZItem::encodePicture(distinctPicture(i), longEdge); });
        for (int i = first; i < last; ++i) {
            ZItem item;
            item.filename = distinctName(i);
            item.targetType = QStringLiteral("file");
            item.target = QStringLiteral("/media/pictures/%1.jpg").arg(distinctName(i));
            item.hasLabel = i % 3 != 0;
            item.label = QStringLiteral("Picture %1").arg(i);
            item.labelForeground = Qt::white;
            item.labelBackground = QColor(0, 0, 0, 128);
            item.datatagValues.insert(
                QLatin1String(ZStandardFields::Title), QVariantList{QStringLiteral("Picture number %1").arg(i)});
            item.setEncodedPicture(pictures.at(i - first));
            item.hasImage = true;
            item.saveToFile();
        }
        written = last;
    }
    // Kept only whole: the items this process wrote for a smaller board
    // before are copied from its own library folder too.
    if (QDir().mkpath(kept.path())) {
        QFile::remove(kept.filePath(keptMark()));
        QFile mark(kept.filePath(keptMark()));
        if (copyDistinctItems(itemDir, kept, 0, count))
            mark.open(QIODevice::WriteOnly);
    }
}

// The display size a placement gives: a long edge of 200 to 500 pixels in
// the picture's own shape.
QSize distinctDisplaySize(int i)
{
    const QSize picture = distinctPictureSize(i);
    const int longEdge = 200 + int(mixed(quint32(i) + 4) % 301);
    return picture.scaled(longEdge, longEdge, Qt::KeepAspectRatio);
}

// A board that places each of the library's first `count` items once.
QString distinctEnvironment(int count)
{
    writeDistinctLibrary(count);
    QList<ZItemPlacement> list;
    for (int i = 0; i < count; ++i) {
        list.append({distinctName(i), 1.0 + (i % 5) * 0.25, distinctDisplaySize(i),
            QPointF((i % 100) * 450.0, (i / 100) * 450.0)});
    }
    ZEnvironmentData header;
    header.bgFilename = QStringLiteral("bgnd.png");
    const QString file = libraryFolder(QStringLiteral("env")).filePath(QStringLiteral("own-%1.env").arg(count));
    ZEnvironmentFile::write(file, header, list);
    return file;
}

// Opening a board until it is fully drawn, as the window opens one: open()
// returns, the window sets the board's mode (view mode), every picture job
// the open started has been applied (each graphic in view at its settled
// detail), the minimap's picture of the whole board the open started is
// drawn, and the viewport is drawn once. Each open is cold: no item and no
// picture is kept from the last one.
void BM_OpenBoard(benchmark::State& state)
{
    quietLogs();
    const QString path = distinctEnvironment(int(state.range(0)));
    Board board;
    double openMs = 0;
    for (auto _ : state) {
        startColdOpen(state, board);
        QElapsedTimer timer;
        timer.start();
        const bool opened = board.view->open(path);
        board.view->setEditMode(false);
        openMs += double(timer.nsecsElapsed()) / 1e6;
        ZBench::settleDetail(board.view);
        const ZMinimapView* map = board.view->miniMap();
        while (map && map->rendering())
            QCoreApplication::processEvents();
        const QImage image = drawn(board.view->viewport());
        benchmark::DoNotOptimize(opened);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["items"] = double(board.view->boardItems().size());
    // The part of the time open() itself takes.
    state.counters["open_ms"] = openMs / double(state.iterations());
}
BENCHMARK(BM_OpenBoard)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Whether what an open started still runs: a picture job, the minimap's
// picture, the index's pass. Looked at between turns, never waited on.
bool openStillWorking(const ZEnvironmentView* view)
{
    if (QThreadPool::globalInstance()->activeThreadCount() > 0)
        return true;
    if (view->miniMap() && view->miniMap()->rendering())
        return true;
    if (view->itemIndex() && view->itemIndex()->isPassActive())
        return true;
    const QList<ZGraphicsItem*> graphics = view->boardItems();
    return std::any_of(graphics.cbegin(), graphics.cend(), [](const ZGraphicsItem* g) { return g->lod().busy(); });
}

// The longest turn of the window's thread while a board of many distinct
// items opens as the window opens one (open, view mode, the store pruned
// to what the board shows) and everything the open started settles: the
// slices of graphics, the level of detail, the minimap, the path variables'
// scan, the mode pass and the index's pass. The event loop runs all along;
// nothing is waited on outside it.
void BM_OpenBoardTurns(benchmark::State& state)
{
    quietLogs();
    // A board of distinct items, or one placing 500 items many times.
    const QString path
        = state.range(1) ? distinctEnvironment(int(state.range(0))) : benchEnvironment(int(state.range(0)));
    Board board;
    ZBench::TurnProbe probe;
    double worst = 0;
    double worstAt = 0;
    int opens = 0;
    for (auto _ : state) {
        startColdOpen(state, board);
        probe.forget();
        probe.start();
        const bool opened = board.view->open(path);
        QSet<QString> shown;
        for (const ZGraphicsItem* graphic : board.view->boardItems()) {
            if (graphic->item())
                shown.insert(graphic->item()->filename);
        }
        ZItem::pruneStore(shown);
        board.view->setEditMode(false);
        // Settled once nothing has run for a second and a half.
        QElapsedTimer quiet;
        quiet.start();
        QEventLoop loop;
        QTimer look;
        look.setInterval(100);
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (openStillWorking(board.view))
                quiet.restart();
            else if (quiet.elapsed() > 1500)
                loop.quit();
        });
        look.start();
        loop.exec();
        probe.stop();
        benchmark::DoNotOptimize(opened);
        if (probe.worstMs() >= worst) {
            worst = probe.worstMs();
            worstAt = probe.worstEndMs();
        }
        // Each open's own, for the spread between a first open and the next.
        std::fprintf(stderr, "open %d: longest turn %.1f ms, ended %.0f ms after the open began\n", ++opens,
            probe.worstMs(), probe.worstEndMs());
    }
    state.counters["items"] = double(board.view->boardItems().size());
    // The longest turn of all the opens, and when it ended.
    state.counters["worst_turn_ms"] = worst;
    state.counters["worst_at_ms"] = worstAt;
}
BENCHMARK(BM_OpenBoardTurns)->Args({25000, 0})->Args({25000, 1})->Unit(benchmark::kMillisecond)->Iterations(3);

// The window of a board of `placements` graphics losing and regaining the
// desktop's activation, as at an Alt+Tab away and back: the time of one
// deactivation and one activation, the events run through. Beside it, the
// same window with an empty board, the floor: what the window's widgets do
// with the activation whatever the board holds.
void BM_WindowActivation(benchmark::State& state)
{
    quietLogs();
    const int placements = int(state.range(0));
    Board board;
    if (placements > 0) {
        board.view->open(benchEnvironment(placements));
        board.view->setEditMode(false);
        ZBench::settleDetail(board.view);
    }
    QApplication::setActiveWindow(&board.window);
    QCoreApplication::processEvents();
    for (auto _ : state) {
        QApplication::setActiveWindow(nullptr);
        QCoreApplication::processEvents();
        QApplication::setActiveWindow(&board.window);
        QCoreApplication::processEvents();
    }
    state.counters["items"] = double(board.view->boardItems().size());
    state.counters["active"] = board.window.isActiveWindow() ? 1 : 0;
}
BENCHMARK(BM_WindowActivation)->Arg(0)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(5);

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

// The smallest stored tier that holds `edge` pixels on its long edge: the
// thumbnail (256), the display tier (the default item edge), the double
// display tier, else the full picture.
int tierFitting(double edge, int displayEdge)
{
    if (edge <= 256)
        return 0;
    if (edge <= displayEdge)
        return 1;
    if (edge <= 2 * displayEdge)
        return 2;
    return 3;
}

// The floor of an open, on one thread: for each placement, read its item's
// file (its values, as the board reads each item) and decode the smallest
// stored tier that fits the size the item is shown at once the board stands
// where it does after opening (the thumbnail for an item out of view, which
// the board too shows from its smallest tier), make its pixmap and place it
// in a plain scene at the placement's size, scale and place; then draw the
// view of the same size once. That is the work no open can skip: the same
// file reads, the same decodes at the detail shown, the same pixmaps and the
// same drawing. The board may spread its decodes over every core.
void BM_OpenBoardFloor(benchmark::State& state)
{
    quietLogs();
    const QString path = distinctEnvironment(int(state.range(0)));
    const std::optional<ZEnvironmentFile> read = [&path] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? ZEnvironmentFile::read(&file) : std::nullopt;
    }();
    if (!read) {
        state.SkipWithError("the board file could not be read");
        return;
    }
    const OpenedView opened = openedView(path);
    const QDir itemDir = libraryFolder(QStringLiteral("itm"));
    const int displayEdge = defaultItemLongEdge();
    const double viewScale = std::abs(opened.transform.m11());
    for (auto _ : state) {
        state.PauseTiming();
        ZPictureCache::instance().clear();
        state.ResumeTiming();
        QGraphicsScene scene;
        QGraphicsView view(&scene);
        ZBench::prepareFloorView(view, Viewport);
        view.setTransform(opened.transform);
        view.show();
        view.centerOn(opened.centre);
        const QRectF inView = view.mapToScene(view.viewport()->rect()).boundingRect();
        for (const ZItemPlacement& placement : read->placements) {
            const std::shared_ptr<ZItem> item = ZItem::loadFromDir(itemDir, placement.filename);
            if (!item)
                continue;
            const QSize size = placement.size;
            const QRectF onBoard(placement.pos, QSizeF(size) * placement.scale);
            const double shown = onBoard.intersects(inView)
                ? std::max(size.width(), size.height()) * placement.scale * viewScale
                : 0.0;
            const QPixmap pixmap = QPixmap::fromImage(item->loadTier(tierFitting(shown, displayEdge), itemDir));
            auto* pixmapItem = new QGraphicsPixmapItem(pixmap);
            if (!pixmap.isNull() && !size.isEmpty()) {
                pixmapItem->setTransform(QTransform::fromScale(
                    double(size.width()) / pixmap.width(), double(size.height()) / pixmap.height()));
            }
            pixmapItem->setTransformationMode(Qt::SmoothTransformation);
            pixmapItem->setScale(placement.scale);
            pixmapItem->setPos(placement.pos);
            scene.addItem(pixmapItem);
        }
        view.centerOn(opened.centre);
        const QImage image = drawn(view.viewport());
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["items"] = double(read->placements.size());
}
BENCHMARK(BM_OpenBoardFloor)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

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

// Save as the menu saves, on a board of 25,000 placements: the time the
// window's thread is held (taking the board's copy, then the longest turn
// of the event loop until the write has ended and is settled) beside the
// floor of writing the same bytes with QSaveFile. "write_ms" is the whole
// save until settled, the writer's time included.
void BM_SaveBoardInBackground(benchmark::State& state)
{
    quietLogs();
    const QString path = benchEnvironment(int(state.range(0)));
    Board board;
    board.view->open(path);
    waitForIndex(board);
    double writeMs = 0;
    for (auto _ : state) {
        QElapsedTimer whole;
        whole.start();
        QElapsedTimer turn;
        turn.start();
        if (!board.view->saveInBackground()) {
            state.SkipWithError("the save was refused");
            return;
        }
        qint64 held = turn.nsecsElapsed();
        qint64 longestTurn = 0;
        while (board.view->savesPending()) {
            turn.restart();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            longestTurn = std::max(longestTurn, turn.nsecsElapsed());
            if (board.view->savesPending())
                QThread::usleep(200);
        }
        held += longestTurn;
        writeMs += double(whole.nsecsElapsed()) / 1e6;
        state.SetIterationTime(double(held) / 1e9);
    }
    state.counters["items"] = double(board.view->boardItems().size());
    state.counters["write_ms"] = benchmark::Counter(writeMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SaveBoardInBackground)->Arg(25000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The floor: the saved file's bytes written again through QSaveFile, with
// its commit, on the same thread.
void BM_SaveBoardInBackgroundFloor(benchmark::State& state)
{
    quietLogs();
    const QString path = benchEnvironment(int(state.range(0)));
    QFile saved(path);
    if (!saved.open(QIODevice::ReadOnly)) {
        state.SkipWithError("no board file");
        return;
    }
    const QByteArray bytes = saved.readAll();
    saved.close();
    const QString copy = path + QStringLiteral(".floor");
    for (auto _ : state) {
        QSaveFile file(copy);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            state.SkipWithError("the floor's write failed");
    }
    QFile::remove(copy);
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_SaveBoardInBackgroundFloor)->Arg(25000)->Unit(benchmark::kMillisecond)->Iterations(3);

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
