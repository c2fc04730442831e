// Board navigation over 1,000 visible item graphics on a 1920 x 1080 view:
// one zoom step with the visible-item refreshes it asks for, the same with
// the frame painted, and one painted frame of a flight. Painting goes
// offscreen into a QImage through the view's render(). Two kinds of item:
// plain pixmap items with 400-pixel pictures, and the board's own graphics;
// a flight over the background alone gives the painting baseline.
#include "ZBoardAnimation.h"
#include "ZBoardNavInput.h"
#include "ZGraphicsItem.h"
#include "ZItem.h"
#include "ZTestHooks.h"

#include <benchmark/benchmark.h>

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QLoggingCategory>
#include <QPainter>
#include <QPixmap>
#include <QTimeLine>

#include <functional>
#include <memory>

namespace {

constexpr int Columns = 40;
constexpr int Rows = 25;
constexpr int Spacing = 100; // scene units between items
constexpr int PictureSide = 400;
constexpr double ItemScale = 0.2; // placement scale: a 400-px picture spans 80 scene units
constexpr int Pictures = 16;

QImage picture(int seed)
{
    QImage image(PictureSide, PictureSide, QImage::Format_RGB32);
    for (int y = 0; y < PictureSide; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < PictureSide; ++x)
            line[x] = qRgb((x + seed * 37) & 255, (y + seed * 11) & 255, ((x ^ y) + seed) & 255);
    }
    return image;
}

enum class Kind { BackgroundOnly, PixmapItems, BoardGraphics };

// The board refreshes the visible items' detail after every scroll.
class ScrollingView : public QGraphicsView
{
public:
    std::function<void()> scrolled;

protected:
    void scrollContentsBy(int dx, int dy) override
    {
        QGraphicsView::scrollContentsBy(dx, dy);
        if (scrolled)
            scrolled();
    }
};

// A board-like view with the navigation wired as the board wires it, and
// the visible-item walks the board does for label motion and detail.
struct Board
{
    QGraphicsScene scene;
    ScrollingView view;
    // The board's values the navigation reads and sets: labels cached while zooming.
    ZBoardNavValues values = [] {
        ZBoardNavValues v;
        v.smoothText = true;
        return v;
    }();
    QGraphicsPixmapItem* background = nullptr;
    std::unique_ptr<ZBoardNavInput> nav;
    QList<std::shared_ptr<ZItem>> items;
    qint64 clockMs = 0;
    int visibleSeen = 0;

    explicit Board(Kind kind)
    {
        view.setFrameShape(QFrame::NoFrame);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setRenderHints(QPainter::SmoothPixmapTransform);
        view.setOptimizationFlags(QGraphicsView::DontSavePainterState);
        view.setDragMode(QGraphicsView::ScrollHandDrag);
        view.setTransformationAnchor(QGraphicsView::NoAnchor);
        view.setScene(&scene);

        QPixmap bg(Columns * Spacing, Rows * Spacing);
        bg.fill(QColor(20, 40, 60));
        background = scene.addPixmap(bg);
        scene.setSceneRect(background->boundingRect());
        view.setSceneRect(background->boundingRect());

        QList<QPixmap> pixmaps;
        QList<QImage> images;
        for (int i = 0; i < Pictures; ++i) {
            images << picture(i);
            pixmaps << QPixmap::fromImage(images.last());
        }
        for (int r = 0; kind != Kind::BackgroundOnly && r < Rows; ++r) {
            for (int c = 0; c < Columns; ++c) {
                const int n = r * Columns + c;
                QGraphicsItem* g = nullptr;
                if (kind == Kind::PixmapItems) {
                    auto* p = new QGraphicsPixmapItem(pixmaps[n % Pictures]);
                    p->setTransformationMode(Qt::SmoothTransformation);
                    p->setScale(ItemScale);
                    g = p;
                } else {
                    auto item = std::make_shared<ZItem>();
                    item->filename = QStringLiteral("bench-%1").arg(n);
                    item->targetType = QStringLiteral("file");
                    item->target = QStringLiteral("/tmp/bench-%1.pdf").arg(n);
                    item->label = QStringLiteral("Item %1").arg(n);
                    item->hasLabel = true;
                    item->image = images[n % Pictures];
                    item->hasImage = true;
                    items << item;
                    auto* z = new ZGraphicsItem(item, 1.0, nullptr);
                    z->setScale(ItemScale);
                    g = z;
                }
                g->setPos(c * Spacing + 10, r * Spacing + 10);
                scene.addItem(g);
            }
        }

        ZBoardNavContext ctx;
        ctx.view = &view;
        ctx.state = &values;
        ctx.backgroundItem = [this] { return background; };
        ctx.cursorPos = [this] { return view.viewport()->mapToGlobal(view.viewport()->rect().center()); };
        nav = std::make_unique<ZBoardNavInput>(ctx);
        ZBoardAnimation* anim = nav->animation();
        // Every step refreshes the detail: the worst case of the 100 ms throttle.
        ZTestHooks::setBoardAnimationClock(*anim, [this] { return clockMs += 100; });
        QObject::connect(anim, &ZBoardAnimation::lodUpdateRequested, anim, [this] { refreshVisible(false); });
        QObject::connect(anim, &ZBoardAnimation::lodFlushRequested, anim, [this] { refreshVisible(true); });
        QObject::connect(anim, &ZBoardAnimation::labelMotionChanged, anim, [this](bool on, double scale) {
            for (QGraphicsItem* g : visibleGraphics())
                if (auto* z = dynamic_cast<ZGraphicsItem*>(g))
                    z->setLabelCacheActive(on, scale);
        });

        view.scrolled = [this] { refreshVisible(false); };
        view.resize(1920, 1080);
        view.show();
        fitWhole();
    }

    // The graphics intersecting the visible scene rectangle, top-most first.
    QList<QGraphicsItem*> visibleGraphics() const
    {
        QList<QGraphicsItem*> out;
        const QRectF visible = view.mapToScene(view.viewport()->rect()).boundingRect();
        for (QGraphicsItem* g : scene.items(visible, Qt::IntersectsItemShape, Qt::DescendingOrder))
            if (g != background && !g->parentItem())
                out << g;
        return out;
    }

    void refreshVisible(bool flush)
    {
        const QList<QGraphicsItem*> visible = visibleGraphics();
        visibleSeen = int(visible.size());
        for (QGraphicsItem* g : visible)
            if (auto* z = dynamic_cast<ZGraphicsItem*>(g))
                z->updateLod(values.viewScale(), flush, nav->animation()->labelMotion());
    }

    void fitWhole() { nav->animation()->jumpToWaypoint(background->boundingRect().center(), 100); }

    void paint(QImage& target)
    {
        QPainter painter(&target);
        view.render(&painter, QRectF(target.rect()), view.viewport()->rect());
    }
};

void zoomStep(benchmark::State& state, Kind kind, bool paint)
{
    Board board(kind);
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    const QPoint anchor = board.view.viewport()->rect().center();
    // Steps in and back out from the whole board, so all 1,000 items stay in view.
    bool in = true;
    for (auto _ : state) {
        board.nav->animation()->zoom(anchor, in ? 1.02 : 1.0 / 1.02);
        in = !in;
        if (paint)
            board.paint(frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["visible"] = board.visibleSeen;
}

void flightFrame(benchmark::State& state, Kind kind)
{
    QLoggingCategory::setFilterRules(QStringLiteral("zm.env.info=false"));
    Board board(kind);
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    ZBoardAnimation* anim = board.nav->animation();
    QTimeLine* line = anim->zoomTimeLine();
    const QRectF bg = board.background->boundingRect();
    const QPointF ends[2] = {bg.center() + QPointF(-bg.width() / 8, 0), bg.center() + QPointF(bg.width() / 8, 0)};
    int leg = 0;
    int ms = 0;
    anim->smoothWaypoint(ends[0], 85);
    for (auto _ : state) {
        ms += 16;
        if (ms >= line->duration()) {
            // Next leg: the flight back, from where this one ended.
            leg = 1 - leg;
            anim->smoothWaypoint(ends[leg], leg ? 100 : 85);
            ms = 16;
        }
        line->setCurrentTime(ms);
        board.paint(frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["visible"] = int(board.visibleGraphics().size());
}

} // namespace

static void BM_ZoomStep_PixmapItems(benchmark::State& state)
{
    zoomStep(state, Kind::PixmapItems, false);
}
BENCHMARK(BM_ZoomStep_PixmapItems)->Unit(benchmark::kMillisecond);

static void BM_ZoomStep_BoardGraphics(benchmark::State& state)
{
    zoomStep(state, Kind::BoardGraphics, false);
}
BENCHMARK(BM_ZoomStep_BoardGraphics)->Unit(benchmark::kMillisecond);

static void BM_ZoomStepPainted_PixmapItems(benchmark::State& state)
{
    zoomStep(state, Kind::PixmapItems, true);
}
BENCHMARK(BM_ZoomStepPainted_PixmapItems)->Unit(benchmark::kMillisecond);

static void BM_ZoomStepPainted_BoardGraphics(benchmark::State& state)
{
    zoomStep(state, Kind::BoardGraphics, true);
}
BENCHMARK(BM_ZoomStepPainted_BoardGraphics)->Unit(benchmark::kMillisecond);

// The painting baseline: the background alone.
static void BM_FlightFrame_BackgroundOnly(benchmark::State& state)
{
    flightFrame(state, Kind::BackgroundOnly);
}
BENCHMARK(BM_FlightFrame_BackgroundOnly)->Unit(benchmark::kMillisecond);

static void BM_FlightFrame_PixmapItems(benchmark::State& state)
{
    flightFrame(state, Kind::PixmapItems);
}
BENCHMARK(BM_FlightFrame_PixmapItems)->Unit(benchmark::kMillisecond);

static void BM_FlightFrame_BoardGraphics(benchmark::State& state)
{
    flightFrame(state, Kind::BoardGraphics);
}
BENCHMARK(BM_FlightFrame_BoardGraphics)->Unit(benchmark::kMillisecond);
