// Controller input: the latency from a d-pad press on an SDL virtual pad to
// the board's new selection on boards of 2,000 and 20,000 items, about 2,000
// of them in view either way (with the poll called at once), the bare SDL event delivery of the same press as its
// floor, the press on 20,000 items right after a move or a restack elsewhere on the board, the d-pad pick over 10,000
// candidates, the idle poll tick with its heap allocations counted, and the scene query of the d-pad step alone.
#include "ZDpadSelect.h"
#include "ZEnvironmentView.h"
#include "ZGamepadManager.h"
#include "ZGraphicsItem.h"
#include "ZItem.h"

#include <benchmark/benchmark.h>

#include <SDL.h>

#include <QCoreApplication>
#include <QGraphicsScene>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QRandomGenerator>
#include <QUndoStack>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>

namespace {

std::atomic<long> allocations{0};

} // namespace

void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

constexpr int DpadRight = 14;
constexpr int DpadLeft = 13;

// One SDL virtual game controller, attached for the life of the benchmark.
struct VirtualPad
{
    SDL_Joystick* joystick = nullptr;
    VirtualPad()
    {
        SDL_SetMainReady();
        SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = 6;
        desc.nbuttons = 21;
        desc.name = "Bench Pad";
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        joystick = SDL_JoystickOpen(index);
        SDL_JoystickSetVirtualAxis(joystick, 4, -32768);
        SDL_JoystickSetVirtualAxis(joystick, 5, -32768);
    }
    ~VirtualPad()
    {
        const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
        SDL_JoystickClose(joystick);
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == id) {
                SDL_JoystickDetachVirtual(i);
                break;
            }
        }
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    void set(int button, bool down) { SDL_JoystickSetVirtualButton(joystick, button, down ? 1 : 0); }
};

ZGamepadManager::Hooks steppedHooks()
{
    // As the program runs by default: no debug lines (the d-pad explains every candidate at debug level).
    QLoggingCategory::setFilterRules(QStringLiteral("zm.*.debug=false\nzm.*.info=false"));
    ZGamepadManager::Hooks hooks;
    hooks.clockMs = [] { return qint64(0); };
    hooks.applicationActive = [] { return true; };
    hooks.pollTimer = false;
    return hooks;
}

// Writes the item files cell0 … cell<count - 1> once per process.
void writeCells(int count)
{
    static int written = 0;
    QImage picture(QSize(28, 18), QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    for (; written < count; ++written) {
        ZItem item;
        item.filename = QStringLiteral("cell%1").arg(written);
        item.targetType = QStringLiteral("none");
        item.hasImage = true;
        item.image = picture;
        item.imageChanged = true;
        item.saveToFile();
    }
}

// A 1920 x 1080 view of a board of `count` distinct items in a grid 37 x 26
// apart (50 columns at 2,000 items, the same aspect at other counts), the
// view centred on the middle of the grid: about 2,000 items are in view.
struct BigBoard
{
    std::unique_ptr<QMainWindow> window = std::make_unique<QMainWindow>();
    ZEnvironmentView* board = nullptr;
    ZGraphicsItem* first = nullptr;
    explicit BigBoard(int count = 2000)
    {
        auto* stack = new QUndoStack(window.get());
        board = new ZEnvironmentView(stack, window.get());
        board->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        board->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        window->setCentralWidget(board);
        window->resize(1920, 1080);
        const int columns = int(std::lround(50 * std::sqrt(count / 2000.0)));
        const int rows = (count + columns - 1) / columns;
        board->scene()->setSceneRect(0, 0, std::max(1920, 40 + columns * 37), std::max(1080, 40 + rows * 26));
        writeCells(count);
        const int middle = (rows / 2) * columns + columns / 2;
        const auto cellPos = [columns](int i) { return QPointF(20 + (i % columns) * 37, 20 + (i / columns) * 26); };
        // Shown first, so the graphics outside the view are built holding
        // only their narrowest picture, as the board builds them.
        window->show();
        board->centerOn(cellPos(middle));
        for (int i = 0; i < count; ++i) {
            ZItemPlacement placement;
            placement.filename = QStringLiteral("cell%1").arg(i);
            placement.pos = cellPos(i);
            ZGraphicsItem* graphic = board->createSceneItem(placement);
            board->trimHeldPictures({graphic});
            board->scene()->addItem(graphic);
            if (i == middle)
                first = graphic;
        }
        board->centerOn(first->pos());
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        first->setSelected(true);
    }
};

void BM_DpadToSelectionLatency(benchmark::State& state)
{
    steppedHooks(); // the log rules, before the board loads its items
    VirtualPad pad;
    BigBoard big(int(state.range(0)));
    ZGamepadManager manager(nullptr, steppedHooks());
    QObject::connect(&manager, &ZGamepadManager::dpadRightPressed, big.board,
        [&big](bool) { big.board->gamepadDpadPressed(Qt::Key_Right); });
    QObject::connect(&manager, &ZGamepadManager::dpadLeftPressed, big.board,
        [&big](bool) { big.board->gamepadDpadPressed(Qt::Key_Left); });
    manager.pollEvents();
    bool right = true;
    for (auto _ : state) {
        const QList<QGraphicsItem*> before = big.board->scene()->selectedItems();
        const int button = right ? DpadRight : DpadLeft;
        const auto start = std::chrono::steady_clock::now();
        pad.set(button, true);
        manager.pollEvents();
        const auto end = std::chrono::steady_clock::now();
        if (big.board->scene()->selectedItems() == before)
            state.SkipWithError("the selection did not move");
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        pad.set(button, false);
        manager.pollEvents();
        right = !right;
    }
    state.counters["items"] = double(big.board->boardItems().size());
}
BENCHMARK(BM_DpadToSelectionLatency)->Arg(2000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The same press on 20,000 items, each one after a graphic far from the view
// moved (its footprint alone is measured again) or after a graphic was
// restacked (the board's list of footprints is rebuilt).
void BM_DpadAfterBoardChange(benchmark::State& state)
{
    steppedHooks();
    BigBoard big(20000);
    const bool restack = state.range(0) != 0;
    ZGraphicsItem* far = big.board->boardItems().first();
    const QPointF home = far->pos();
    bool right = true;
    bool flip = false;
    for (auto _ : state) {
        state.PauseTiming();
        flip = !flip;
        if (restack)
            far->setZValue(flip ? 1 : 0);
        else
            far->setPos(home + (flip ? QPointF(5, 0) : QPointF(0, 0)));
        const QList<QGraphicsItem*> before = big.board->scene()->selectedItems();
        state.ResumeTiming();
        big.board->gamepadDpadPressed(right ? Qt::Key_Right : Qt::Key_Left);
        state.PauseTiming();
        if (big.board->scene()->selectedItems() == before)
            state.SkipWithError("the selection did not move");
        right = !right;
        state.ResumeTiming();
    }
    state.SetLabel(restack ? "after a restack" : "after a move");
}
BENCHMARK(BM_DpadAfterBoardChange)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_SdlPollEventFloor(benchmark::State& state)
{
    VirtualPad pad;
    SDL_GameController* controller = SDL_GameControllerOpen(0);
    SDL_Event event;
    while (SDL_PollEvent(&event)) { }
    bool down = true;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        pad.set(DpadRight, down);
        bool seen = false;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_CONTROLLERBUTTONDOWN || event.type == SDL_CONTROLLERBUTTONUP)
                seen = true;
        }
        const auto end = std::chrono::steady_clock::now();
        if (!seen)
            state.SkipWithError("no button event");
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        down = !down;
    }
    SDL_GameControllerClose(controller);
}
BENCHMARK(BM_SdlPollEventFloor)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_DpadPick10000(benchmark::State& state)
{
    QRandomGenerator random(7);
    QList<QRectF> candidates;
    for (int i = 0; i < 10000; ++i)
        candidates.append(
            QRectF(random.bounded(20000), random.bounded(20000), 20 + random.bounded(200), 20 + random.bounded(200)));
    const QRectF origin(10000, 10000, 100, 100);
    for (auto _ : state)
        benchmark::DoNotOptimize(ZDpadSelect::pick(candidates, origin, QPointF(1, 0), true));
}
BENCHMARK(BM_DpadPick10000)->Unit(benchmark::kMicrosecond);

void BM_IdlePollTick(benchmark::State& state)
{
    VirtualPad pad;
    ZGamepadManager manager(nullptr, steppedHooks());
    manager.pollEvents();
    manager.pollEvents();
    const long before = allocations.load();
    long ticks = 0;
    for (auto _ : state) {
        manager.pollEvents();
        ++ticks;
    }
    state.counters["allocations_per_tick"] = double(allocations.load() - before) / double(ticks ? ticks : 1);
}
BENCHMARK(BM_IdlePollTick)->Unit(benchmark::kMicrosecond);

} // namespace

namespace {

// The scene query the d-pad step starts with, alone: the visible board items
// by shape, topmost first (4,000 scene items: 2,000 graphics and their pictures).
void BM_VisibleItemsQuery(benchmark::State& state)
{
    steppedHooks();
    BigBoard big;
    const QRectF visible = big.board->mapToScene(big.board->viewport()->rect()).boundingRect();
    for (auto _ : state)
        benchmark::DoNotOptimize(big.board->scene()->items(visible, Qt::IntersectsItemShape, Qt::DescendingOrder));
    state.counters["scene_items"] = double(big.board->scene()->items().size());
}
BENCHMARK(BM_VisibleItemsQuery)->Unit(benchmark::kMicrosecond);

} // namespace
