// A board on its own, for the memory benchmark: opens the environment file
// named on the command line in a 1600 x 900 view, shows the whole background,
// waits until every level-of-detail job has finished and half a second
// more, prints
// "settled <items> <cache bytes> <shown pixels>" and then waits until its
// standard input closes, so the benchmark can read its resident memory.
#include "ZEnvironmentView.h"
#include "ZGraphicsItem.h"
#include "ZPictureCache.h"

#include <QApplication>
#include <QEventLoop>
#include <QGraphicsPixmapItem>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QThreadPool>
#include <QTimer>
#include <QUndoStack>

#include <cstdio>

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
    board->resetTransform();
    board->scale(scale, scale);
    board->currentScale = scale;
    board->centerOn(board->sceneRect().center());
    for (int round = 0; round < 200; ++round) {
        board->updateVisibleItemLod();
        QThreadPool::globalInstance()->waitForDone();
        QApplication::processEvents();
        bool busy = false;
        for (const ZGraphicsItem* g : board->boardItems())
            busy = busy || g->lod.busy();
        if (!busy && round > 5)
            break;
    }
    // As in the program, where the board hands freed picture memory back
    // once the level of detail has been quiet for a moment.
    {
        QEventLoop quiet;
        QTimer::singleShot(500, &quiet, &QEventLoop::quit);
        quiet.exec();
    }
    qint64 shown = 0;
    for (const ZGraphicsItem* g : board->boardItems()) {
        if (g->pictureItem)
            shown += qint64(g->pictureItem->pixmap().width()) * g->pictureItem->pixmap().height();
    }
    std::printf("settled %d %lld %lld\n", int(board->boardItems().size()),
        static_cast<long long>(ZPictureCache::instance().bytesHeld()), static_cast<long long>(shown));
    std::fflush(stdout);
    // Held until the benchmark has read the resident memory.
    char buffer[64];
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) { }
    return 0;
}
