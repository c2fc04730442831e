// A board on its own, for the memory benchmark: opens the environment file
// named on the command line in a 1600 x 900 view, shows the whole background,
// waits until every level-of-detail job has finished and half a second
// more, prints
// "settled <items> <cache bytes> <shown pixels>" and then waits until its
// standard input closes, so the benchmark can read its resident memory.
// With "paste <n>" or "agent <n>" after the file it first waits for a line
// on standard input, then pastes a copy of the first n items into the
// middle of the view, or takes the board's refresh after an agent batch of
// n commands (n - 1 item edits and one batch edit of every item), settles
// again and prints "after <items> <cache bytes> <shown pixels> <edit ms>
// <settle ms>": the last two the GUI thread's CPU time in the edit itself and
// in bringing the board's detail to rest after it. After a paste it then
// undoes and redoes it and prints the "steps" line (see undoAndRedo).
#include "ZBoardBenchFixtures.h"
#include "ZBoardCommands.h"
#include "ZEnvironmentView.h"
#include "ZGraphicsItem.h"
#include "ZItem.h"
#include "ZItemRepository.h"
#include "ZPictureCache.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QThreadPool>
#include <QUndoStack>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// CPU time the calling thread has used, in milliseconds.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The wall-clock time of `apply` and of the board's step it starts, turning
// the event loop until the step is applied: the longest turn and the whole.
std::pair<qint64, qint64> timedStep(ZEnvironmentView* board, const std::function<void()>& apply)
{
    QElapsedTimer whole;
    whole.start();
    QElapsedTimer step;
    step.start();
    apply();
    qint64 longest = step.elapsed();
    while (ZBoardSteps::pending(board)) {
        step.restart();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        longest = std::max(longest, step.elapsed());
    }
    return {longest, whole.elapsed()};
}

// After the paste: its undo and redo, each to its end, then their floor,
// the same number of plain pixmap items taken out of a scene holding as
// many as the board and put back, each in one step. Prints "steps <undo
// longest> <undo whole> <redo longest> <redo whole> <floor out> <floor in>"
// in milliseconds.
void undoAndRedo(ZEnvironmentView* board, QUndoStack* stack, int pasted)
{
    const auto [undoLongest, undoWhole] = timedStep(board, [stack] { stack->undo(); });
    const auto [redoLongest, redoWhole] = timedStep(board, [stack] { stack->redo(); });
    QGraphicsScene scene;
    const qsizetype total = board->boardItems().size();
    QPixmap pixmap(64, 48);
    pixmap.fill(Qt::gray);
    QList<QGraphicsPixmapItem*> items;
    for (qsizetype i = 0; i < total; ++i) {
        auto* item = scene.addPixmap(pixmap);
        item->setPos(double(i % 125) * 26.0, double(i / 125) * 20.0);
        items.append(item);
    }
    scene.itemAt(QPointF(1, 1), QTransform());
    QElapsedTimer floor;
    floor.start();
    for (qsizetype i = total - pasted; i < total; ++i)
        scene.removeItem(items.at(i));
    const qint64 floorOut = floor.restart();
    for (qsizetype i = total - pasted; i < total; ++i)
        scene.addItem(items.at(i));
    scene.itemAt(QPointF(1, 1), QTransform());
    const qint64 floorIn = floor.elapsed();
    std::printf("steps %lld %lld %lld %lld %lld %lld\n", static_cast<long long>(undoLongest),
        static_cast<long long>(undoWhole), static_cast<long long>(redoLongest), static_cast<long long>(redoWhole),
        static_cast<long long>(floorOut), static_cast<long long>(floorIn));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Zelmor Software"));
    QApplication::setApplicationName(QStringLiteral("Zelmor"));
    QLoggingCategory::setFilterRules(QStringLiteral("zm.*=false"));
    if (argc < 2)
        return 2;
    if (argc > 2 && qstrcmp(argv[2], "all") == 0)
        ZPictureCache::setLoadAllImagesInMemory(true);
    const QByteArray action = argc > 3 ? QByteArray(argv[2]) : QByteArray();
    const int actionCount = argc > 3 ? std::atoi(argv[3]) : 0;

    QMainWindow window;
    auto* stack = new QUndoStack(&window);
    auto* board = new ZEnvironmentView(stack, &window);
    window.setCentralWidget(board);
    window.resize(1600, 900);
    board->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    board->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    window.show();
    if (!board->open(QString::fromLocal8Bit(argv[1])))
        return 3;
    const QSizeF scene = board->sceneRect().size();
    const QSize viewport = board->viewport()->size();
    const double scale = std::min(viewport.width() / scene.width(), viewport.height() / scene.height());
    board->showAtScale(scale);
    board->centerOn(board->sceneRect().center());
    double editMs = 0;
    // The longest the GUI thread went without turning the event loop in the edit.
    qint64 longestStepMs = 0;
    const auto settle = [&](const char* word) {
        const double started = threadCpuMs();
        board->updateVisibleItemLod();
        ZBench::settleDetail(board);
        const double settleMs = threadCpuMs() - started;
        // As in the program, where the board hands freed picture memory back
        // once the level of detail has been quiet for a moment.
        ZBench::settleHandBack();
        qint64 shown = 0;
        for (const ZGraphicsItem* g : board->boardItems()) {
            if (const ZPictureItem* picture = g->pictureItem())
                shown += qint64(picture->pixmap().width()) * picture->pixmap().height();
        }
        std::printf("%s %d %lld %lld %.1f %.1f %lld\n", word, int(board->boardItems().size()),
            static_cast<long long>(ZPictureCache::instance().bytesHeld()), static_cast<long long>(shown), editMs,
            settleMs, static_cast<long long>(longestStepMs));
        std::fflush(stdout);
    };
    settle("settled");
    if (!action.isEmpty()) {
        char line[64];
        if (!std::fgets(line, sizeof line, stdin))
            return 4;
        // The index's own pass over the library (it runs in slices on the
        // GUI thread after an open) has ended, as it has in the program
        // before most edits: its slices would otherwise run inside the
        // edit's waits and be counted as the edit's time.
        while (board->itemIndex() && board->itemIndex()->isPassActive())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const QList<ZGraphicsItem*> graphics = board->boardItems();
        const int n = std::min(actionCount, int(graphics.size()));
        if (action == "paste") {
            for (int i = 0; i < n; ++i)
                graphics.at(i)->setSelected(true);
            board->copyItems();
            board->scene()->clearSelection();
            const double started = threadCpuMs();
            bool done = false;
            QObject::connect(board, &ZEnvironmentView::pasteDone, board, [&done] { done = true; });
            QElapsedTimer step;
            step.start();
            board->pasteAtCenter();
            longestStepMs = step.elapsed();
            // One turn of the event loop at a time: each runs a slice of the paste.
            while (!done) {
                step.restart();
                QCoreApplication::processEvents(QEventLoop::AllEvents);
                longestStepMs = std::max(longestStepMs, step.elapsed());
            }
            editMs = threadCpuMs() - started;
        } else if (action == "agent") {
            QJsonArray results;
            for (int i = 0; i + 1 < n; ++i) {
                results.append(
                    QJsonObject{{"status", "ok"}, {"verb", "patchItem"}, {"target", graphics.at(i)->item()->filename}});
            }
            results.append(QJsonObject{{"status", "ok"}, {"verb", "batchPatch"}, {"target", ""}});
            const double started = threadCpuMs();
            board->refreshAfterAgentCommands(results);
            editMs = threadCpuMs() - started;
        }
        settle("after");
        if (action == "paste")
            undoAndRedo(board, stack, n);
    }
    // Held until the benchmark has read the resident memory.
    char buffer[64];
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) { }
    return 0;
}
