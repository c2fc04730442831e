// Panning boards of 1,000, 10,000 and 100,000 placements zoomed out, the
// placements laid in a grid over one background (more items, a denser
// grid), and the same boards with 1,000 of their placements over the
// background and the rest spread over ten times its width and height off it
// (at 100,000, 99 % of the placements lie where no frame reaches: a board
// whose background was changed to a smaller picture), so that the view meets
// the same placements at every size. Each frame scrolls the view within the
// background, lets the event loop apply what the scroll asked for (the two
// strips the scroll brings in painted, detail passes, finished scale jobs;
// the index pass after the open and the pictures the zoom asked for are left
// to finish first, and the memory they freed handed back) and paints the
// viewport into a QImage.
//
// The floor is the same frames over a scene of the pictures the board's
// graphics show, of the very sizes they show them, at the same places, over
// the same background; for the spread boards only the placements that reach
// onto the background, the ones a frame can show. It does what the board
// must and no more: each picture drawn as a graphic draws it (the painter
// scaled to the placement, no item transform), the view painting as the
// board's (without saving the painter's state around each item, a pan's two
// strips one at a time), panned over the same part of the scene; what the
// board costs beyond it is its own (its graphics' detail, labels, index).
// Frame times are reported as mean and 99th percentile.
#include "ZBoardBenchFixtures.h"
#include "ZDataRoot.h"
#include "ZEnvironmentFile.h"
#include "ZEnvironmentView.h"
#include "ZGraphicsItem.h"
#include "ZItem.h"
#include "ZItemRepository.h"
#include "ZLodManager.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGraphicsItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QThreadPool>
#include <QUndoStack>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int DistinctItems = 200;
const QSize Background(6400, 3600);
const QSize Placement(40, 30);
const QSize Viewport(1920, 1080);
// Half the background's width in view: every graphic covers 24 device pixels.
constexpr double OverviewScale = 0.6;
constexpr int PanStep = 24; // device pixels per frame
constexpr int Frames = 400;
// Longest wait for the freed memory of the zoom's pictures to go back.
constexpr qint64 HandBackLimitMs = 20000;
// How long a board may take over its index pass before its frames start anyway.
constexpr qint64 IndexPassLimitMs = 600000;

QString itemName(int i)
{
    return QStringLiteral("pan-item-%1").arg(i, 4, 10, QLatin1Char('0'));
}

QImage itemPicture(int i)
{
    QImage image(400, 300, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 400, 300);
    gradient.setColorAt(0, QColor::fromHsv((i * 37) % 360, 170, 230));
    gradient.setColorAt(1, QColor::fromHsv((i * 37 + 120) % 360, 200, 120));
    painter.fillRect(image.rect(), gradient);
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(i));
    return image;
}

QImage backgroundPicture()
{
    QImage image(Background, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, Background.width(), Background.height());
    gradient.setColorAt(0, QColor(20, 40, 70));
    gradient.setColorAt(1, QColor(60, 110, 150));
    painter.fillRect(image.rect(), gradient);
    return image;
}

// How far the grid reaches beyond the background on the spread boards.
constexpr int Spread = 10;
// The placements of a spread board that lie on the background, whatever its
// size: the view meets the same ones at 1,000, 10,000 and 100,000.
constexpr int OnBackgroundSpread = 1000;

// The grid of `count` placements: 125 x 80 at 10,000, the same aspect at
// other counts, over the background. On a spread board the first
// OnBackgroundSpread of them lie in such a grid over the background and the
// rest in one over `spread` times its width and height, right of and below
// it, never reaching onto it.
struct Grid
{
    int count;
    int spread;
    int columns;
    int rows;
    int offColumns = 1;
    int offRows = 1;
    explicit Grid(int placements, int spreadFactor = 1)
        : count(placements)
        , spread(spreadFactor)
        , columns(columnsFor(spread > 1 ? std::min(placements, OnBackgroundSpread) : placements))
        , rows((onCount() + columns - 1) / columns)
    {
        const int off = count - onCount();
        if (off > 0) {
            offColumns = columnsFor(off);
            offRows = (off + offColumns - 1) / offColumns;
        }
    }
    static int columnsFor(int n) { return std::max(1, int(std::lround(125.0 * std::sqrt(n / 10000.0)))); }
    int onCount() const { return spread > 1 ? std::min(count, OnBackgroundSpread) : count; }
    QPointF placeOf(int i) const
    {
        if (i < onCount())
            return QPointF((i % columns) * double(Background.width()) / columns,
                (i / columns) * double(Background.height()) / rows);
        const int j = i - onCount();
        // Off the background: from one background's width and height past
        // its far corner to `spread` of them.
        const double reachX = double(spread - 1) * Background.width();
        const double reachY = double(spread - 1) * Background.height();
        return QPointF(Background.width() * 1.5 + (j % offColumns) * reachX / offColumns,
            Background.height() * 1.5 + (j / offColumns) * reachY / offRows);
    }
    // Whether placement i reaches onto the background.
    bool onBackground(int i) const
    {
        return QRectF(placeOf(i), QSizeF(Placement)).intersects(QRectF(QPointF(0, 0), QSizeF(Background)));
    }
};

void writeLibrary()
{
    static const bool written = [] {
        for (int i = 0; i < DistinctItems; ++i) {
            ZItem item;
            item.filename = itemName(i);
            item.targetType = QStringLiteral("none");
            item.hasImage = true;
            item.image = itemPicture(i);
            item.imageChanged = true;
            item.saveToFile();
        }
        backgroundPicture().save(libraryFolder(QStringLiteral("env")).filePath(QStringLiteral("pan-bg.png")));
        return true;
    }();
    Q_UNUSED(written);
}

QString panEnvironment(int count, int spread)
{
    writeLibrary();
    const QString file
        = libraryFolder(QStringLiteral("env")).filePath(QStringLiteral("pan-%1-%2.env").arg(count).arg(spread));
    if (QFileInfo::exists(file))
        return file;
    const Grid grid(count, spread);
    QList<ZItemPlacement> placements;
    for (int i = 0; i < count; ++i)
        placements.append({itemName(i % DistinctItems), 1.0, Placement, grid.placeOf(i)});
    ZEnvironmentData header;
    header.bgFilename = QStringLiteral("pan-bg.png");
    ZEnvironmentFile::write(file, header, placements);
    return file;
}

void settle()
{
    for (int i = 0; i < 10; ++i) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
}

// Times frames and reports their mean and 99th percentile in milliseconds.
struct FrameClock
{
    std::vector<double> ms;
    void report(benchmark::State& state)
    {
        if (ms.empty())
            return;
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        double sum = 0;
        for (double v : sorted)
            sum += v;
        state.counters["mean_ms"] = sum / double(sorted.size());
        state.counters["p99_ms"] = sorted[std::min(sorted.size() - 1, size_t(double(sorted.size()) * 0.99))];
        state.counters["frames"] = double(sorted.size());
    }
};

// Scrolls right and down, turning back at the ends of each scroll bar and
// at the background's edges, so that the board and its floor show the same
// part of the scene in every frame.
struct Panner
{
    int dx = PanStep;
    int dy = PanStep / 2;
    void step(QGraphicsView* view)
    {
        QScrollBar* h = view->horizontalScrollBar();
        QScrollBar* v = view->verticalScrollBar();
        const QRectF shown = view->mapToScene(view->viewport()->rect()).boundingRect();
        const QRectF bounds(QPointF(0, 0), QSizeF(Background));
        const double scale = view->transform().m11();
        const QRectF next = shown.translated(dx / scale, 0);
        if (h->value() + dx > h->maximum() || h->value() + dx < h->minimum() || next.left() < bounds.left()
            || next.right() > bounds.right())
            dx = -dx;
        const QRectF nextV = shown.translated(0, dy / scale);
        if (v->value() + dy > v->maximum() || v->value() + dy < v->minimum() || nextV.top() < bounds.top()
            || nextV.bottom() > bounds.bottom())
            dy = -dy;
        h->setValue(h->value() + dx);
        v->setValue(v->value() + dy);
    }
};

// Top-level items that meet the first frame, less those that cover all of
// it (the background).
int itemsInView(QGraphicsView* view)
{
    const QRectF shown = view->mapToScene(view->viewport()->rect()).boundingRect();
    int count = 0;
    for (const QGraphicsItem* item : view->scene()->items(shown))
        count += item->parentItem() == nullptr && !item->sceneBoundingRect().contains(shown) ? 1 : 0;
    return count;
}

void runFrames(benchmark::State& state, QGraphicsView* view)
{
    state.counters["in_view"] = double(itemsInView(view));
    QImage frame(Viewport, QImage::Format_ARGB32_Premultiplied);
    Panner panner;
    FrameClock clock;
    double scrolling = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        panner.step(view);
        QCoreApplication::processEvents();
        scrolling += double(timer.nsecsElapsed()) / 1e6;
        QPainter painter(&frame);
        view->render(&painter, QRectF(frame.rect()), view->viewport()->rect());
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
        clock.ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    clock.report(state);
    // The part of the mean spent scrolling and in the work the scroll asked for, before the frame is painted.
    state.counters["scroll_ms"] = clock.ms.empty() ? 0 : scrolling / double(clock.ms.size());
}

struct PanBoard
{
    PanBoard(int placements, int spreadFactor)
        : count(placements)
        , spread(spreadFactor)
        , stack(new QUndoStack(&window))
        , view(new ZEnvironmentView(stack, &window))
    {
        QLoggingCategory::setFilterRules(QStringLiteral("zm.*=false"));
        window.resize(Viewport);
        view->setGeometry(QRect(QPoint(0, 0), Viewport));
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        window.show();
        view->open(panEnvironment(placements, spreadFactor));
        settle();
        // The index pass that follows an open runs in slices from the event
        // loop; it belongs to the open, not to the pan.
        QElapsedTimer indexing;
        indexing.start();
        while (view->itemIndex() && view->itemIndex()->isPassActive() && indexing.elapsed() < IndexPassLimitMs)
            settle();
        view->showAtScale(OverviewScale);
        view->centerOn(QPointF(Background.width() / 4.0, Background.height() / 4.0));
        view->updateVisibleItemLod();
        // The pictures this zoom asked for are in, and the memory they freed
        // handed back, before the frames: they are the zoom's work, not the pan's.
        ZBench::settleDetail(view);
        ZBench::settleHandBack(HandBackLimitMs);
    }
    int count;
    int spread;
    QMainWindow window;
    QUndoStack* stack;
    ZEnvironmentView* view;
};

// One board per count, opened by the board's run and read again by the
// floor's, so a large board is opened once. One left at the end of a
// filtered run is not deleted: the application is gone by then.
PanBoard* openedBoard = nullptr;

PanBoard& boardOf(int count, int spread)
{
    if (!openedBoard || openedBoard->count != count || openedBoard->spread != spread) {
        delete openedBoard;
        openedBoard = new PanBoard(count, spread);
    }
    return *openedBoard;
}

// Arguments: placements, and how far their grid reaches (1: over the background).
void BM_PanOverview_Board(benchmark::State& state)
{
    PanBoard& board = boardOf(int(state.range(0)), int(state.range(1)));
    const int passesBefore = board.view->visiblePasses();
    const int jobsBefore = ZLodManager::jobsStarted();
    runFrames(state, board.view);
    // Passes over every graphic in view during the frames (a pan asks only
    // for the graphics it brings in), and picture jobs started.
    state.counters["view_passes"] = double(board.view->visiblePasses() - passesBefore);
    state.counters["jobs"] = double(ZLodManager::jobsStarted() - jobsBefore);
    state.counters["items"] = double(board.view->boardItems().size());
    state.counters["scene_items"] = double(board.view->scene()->items().size());
    // The depth of the scene index's tree: 2^depth cells.
    state.counters["index_depth"] = double(board.view->scene()->bspTreeDepth());
}

// A floor picture: drawn as a board graphic draws its picture (the painter
// scaled from the picture's size to the placement, then the pixmap at the
// origin), and placed as a graphic is, by its position alone, without a
// transform of its own for the scene to keep.
class FloorPicture : public QGraphicsItem
{
public:
    explicit FloorPicture(const QPixmap& pixmap)
        : m_pixmap(pixmap)
        , m_toPlacement(QTransform::fromScale(
              double(Placement.width()) / pixmap.width(), double(Placement.height()) / pixmap.height()))
    { }
    QRectF boundingRect() const override { return QRectF(QPointF(0, 0), QSizeF(Placement)); }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        const QTransform graphic = painter->worldTransform();
        painter->setWorldTransform(m_toPlacement * graphic);
        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter->drawPixmap(QPointF(0, 0), m_pixmap);
        painter->setWorldTransform(graphic);
    }

private:
    QPixmap m_pixmap;
    QTransform m_toPlacement;
};

// The floor's view: paints as the board does, without saving the painter's
// state around each item, and a pan's two strips one at a time, each
// clipped to its strip, where the plain view would paint their bounding
// rectangle, the whole view (the same test of the region as the board's).
class FloorView : public QGraphicsView
{
public:
    explicit FloorView(QGraphicsScene* scene)
        : QGraphicsView(scene)
    {
        setOptimizationFlags(QGraphicsView::DontSavePainterState);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        const QRegion exposed = event->region();
        qint64 covered = 0;
        for (const QRect& r : exposed)
            covered += qint64(r.width()) * r.height();
        const QRect bounds = exposed.boundingRect();
        if (exposed.rectCount() < 2 || exposed.rectCount() > 16
            || double(covered) >= 0.5 * double(qint64(bounds.width()) * bounds.height())) {
            QGraphicsView::paintEvent(event);
            return;
        }
        for (const QRect& strip : exposed) {
            m_strip = strip;
            QPaintEvent part(strip);
            QGraphicsView::paintEvent(&part);
        }
        m_strip = QRect();
    }
    void drawBackground(QPainter* painter, const QRectF& rect) override
    {
        if (!m_strip.isNull()) {
            const QTransform world = painter->worldTransform();
            painter->setWorldTransform(QTransform());
            painter->setClipRect(m_strip, Qt::IntersectClip);
            painter->setWorldTransform(world);
        }
        QGraphicsView::drawBackground(painter, rect);
    }

private:
    QRect m_strip;
};

// The floor: the pictures of the sizes the settled board shows, those that
// reach onto the background, each drawn as the board's graphics draw theirs,
// in a view that paints as the board's does (FloorPicture, FloorView), over
// the same background, panned over the same part of the scene.
void BM_PanOverview_PlainPixmaps(benchmark::State& state)
{
    const Grid grid(int(state.range(0)), int(state.range(1)));
    QList<QSize> shown;
    {
        PanBoard& board = boardOf(int(state.range(0)), int(state.range(1)));
        // Let every graphic reach the width this zoom asks for.
        for (int pass = 0; pass < 2; ++pass) {
            const QList<ZGraphicsItem*> all = board.view->boardItems();
            for (ZGraphicsItem* g : all)
                g->updateLod(OverviewScale, false, false);
            ZBench::settleDetail(board.view);
        }
        for (const ZGraphicsItem* g : board.view->boardItems())
            shown.append(g->pictureItem() ? g->pictureItem()->pixmap().size() : Placement);
        delete openedBoard;
        openedBoard = nullptr;
    }
    QGraphicsScene scene;
    FloorView view(&scene);
    ZBench::prepareFloorView(view, Viewport);
    view.setRenderHints(QPainter::SmoothPixmapTransform);
    scene.addPixmap(QPixmap::fromImage(backgroundPicture()));
    scene.setSceneRect(QRectF(QPointF(0, 0), QSizeF(Background)));
    QList<QPixmap> pictures;
    for (int i = 0; i < DistinctItems; ++i)
        pictures.append(QPixmap::fromImage(itemPicture(i)));
    int placedItems = 0;
    for (int i = 0; i < int(shown.size()); ++i) {
        if (!grid.onBackground(i))
            continue;
        ++placedItems;
        const QSize size = shown.at(i);
        auto* p = new FloorPicture(
            pictures.at(i % DistinctItems).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        scene.addItem(p);
        p->setPos(grid.placeOf(i));
    }
    view.show();
    view.scale(OverviewScale, OverviewScale);
    view.centerOn(QPointF(Background.width() / 4.0, Background.height() / 4.0));
    QCoreApplication::processEvents();
    runFrames(state, &view);
    state.counters["items"] = double(placedItems);
    state.counters["scene_items"] = double(scene.items().size());
    state.counters["index_depth"] = double(scene.bspTreeDepth());
}

// Each board run is followed by its floor, which reuses the board.
void panArguments(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond)->Iterations(Frames);
}
BENCHMARK(BM_PanOverview_Board)->Args({1000, 1})->Apply(panArguments);
BENCHMARK(BM_PanOverview_PlainPixmaps)->Args({1000, 1})->Apply(panArguments);
BENCHMARK(BM_PanOverview_Board)->Args({10000, 1})->Apply(panArguments);
BENCHMARK(BM_PanOverview_PlainPixmaps)->Args({10000, 1})->Apply(panArguments);
BENCHMARK(BM_PanOverview_Board)->Args({100000, 1})->Apply(panArguments);
BENCHMARK(BM_PanOverview_PlainPixmaps)->Args({100000, 1})->Apply(panArguments);
BENCHMARK(BM_PanOverview_Board)->Args({1000, Spread})->Apply(panArguments);
BENCHMARK(BM_PanOverview_PlainPixmaps)->Args({1000, Spread})->Apply(panArguments);
BENCHMARK(BM_PanOverview_Board)->Args({10000, Spread})->Apply(panArguments);
BENCHMARK(BM_PanOverview_PlainPixmaps)->Args({10000, Spread})->Apply(panArguments);
BENCHMARK(BM_PanOverview_Board)->Args({100000, Spread})->Apply(panArguments);
BENCHMARK(BM_PanOverview_PlainPixmaps)->Args({100000, Spread})->Apply(panArguments);

} // namespace
