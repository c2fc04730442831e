// The picture of a board that no window shows (an environment item's
// picture) for a board of 10,000 distinct items on a 5200 x 3640
// background: the program's painter on the pool, the window's thread only
// handing the job over and taking the picture; beside it the floor (each
// placement's smallest tier read and painted into one picture on one
// thread) and the whole off-screen board built and rendered on the window's
// thread, as the picture was made before.
#include "ZBoardPicture.h"
#include "ZDataRoot.h"
#include "ZEnvironmentFile.h"
#include "ZEnvironmentView.h"
#include "ZFileHeader.h"
#include "ZItem.h"

#include <benchmark/benchmark.h>

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QGraphicsScene>
#include <QLoggingCategory>
#include <QPainter>
#include <QThreadPool>
#include <QtConcurrentMap>
#include <QtConcurrentRun>

#include <ctime>

namespace {

constexpr int Columns = 100;
constexpr int Items = 10000;
constexpr int Pitch = 52;
const QSize BackgroundSize(Columns * Pitch, Items / Columns * Pitch * 7 / 10);

QString itemName(int i)
{
    return QStringLiteral("picture-item-%1").arg(i, 5, 10, QLatin1Char('0'));
}

const QString& boardFile()
{
    static const QString path = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("zm.*=false"));
        QList<int> numbers;
        for (int i = 0; i < Items; ++i)
            numbers.append(i);
        // Each item its own picture, as a user's library holds them.
        QtConcurrent::blockingMap(numbers, [](int i) {
            ZItem item;
            item.filename = itemName(i);
            item.targetType = QStringLiteral("none");
            item.hasImage = true;
            QImage image(400, 300, QImage::Format_RGB32);
            image.fill(QColor::fromHsv((i * 37) % 360, 160, 220));
            QPainter(&image).drawText(image.rect(), Qt::AlignCenter, QString::number(i));
            item.image = image;
            item.imageChanged = true;
            item.saveToDir(libraryFolder(QStringLiteral("itm")));
        });
        QImage background(BackgroundSize, QImage::Format_RGB32);
        background.fill(QColor(40, 60, 90));
        background.save(libraryFolder(QStringLiteral("env")).filePath(QStringLiteral("picture-bg.png")));
        QList<ZItemPlacement> placements;
        for (int i = 0; i < Items; ++i) {
            placements.append({itemName(i), 1.0, QSize(48, 36),
                QPointF((i % Columns) * Pitch, (i / Columns) * Pitch * 7 / 10.0)});
        }
        ZEnvironmentData header;
        header.bgFilename = QStringLiteral("picture-bg.png");
        const QString file = libraryFolder(QStringLiteral("env")).filePath(QStringLiteral("picture.env"));
        ZEnvironmentFile::write(file, header, placements);
        return file;
    }();
    return path;
}

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The smallest tier of the item file at `path`, decoded whole.
QImage smallestTier(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QImage();
    QDataStream stream(&file);
    if (!ZFileHeader::read(stream, ZFileHeader::MagicItem))
        return QImage();
    qint64 offset = 0;
    qint64 length = 0;
    stream >> offset >> length;
    if (!file.seek(offset))
        return QImage();
    return QImage::fromData(file.read(length));
}

void BM_BoardPictureFloor(benchmark::State& state)
{
    const QString path = boardFile();
    const QString items = libraryFolder(QStringLiteral("itm")).path();
    for (auto _ : state) {
        const std::optional<ZEnvironmentFile> file = ZEnvironmentFile::read(path);
        const QRectF board(QPointF(0, 0), QSizeF(BackgroundSize));
        const QSize size = ZBoardPicture::pictureSize(board);
        QImage picture(size, QImage::Format_ARGB32);
        picture.fill(QColor(40, 60, 90));
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const double ratio = size.width() / board.width();
        painter.scale(ratio, ratio);
        for (const ZItemPlacement& placement : file->placements) {
            const QImage tier = smallestTier(items + QLatin1Char('/') + placement.filename + QStringLiteral(".itm"));
            painter.drawImage(QRectF(placement.pos, QSizeF(placement.size) * placement.scale), tier);
        }
        painter.end();
        benchmark::DoNotOptimize(picture.constBits());
    }
    state.counters["items"] = Items;
}
BENCHMARK(BM_BoardPictureFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// As the item editor asks for it: handed to the pool and taken when its
// watcher says it is done, the window's thread running its event loop
// meanwhile (a wait on the future would run the job here).
void BM_BoardPicture(benchmark::State& state)
{
    const QString path = boardFile();
    double guiMs = 0;
    qsizetype pictures = 0;
    for (auto _ : state) {
        const double before = threadCpuMs();
        QEventLoop loop;
        QFutureWatcher<ZBoardPicture::Result> watcher;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(
            QtConcurrent::run(QThreadPool::globalInstance(), [path] { return ZBoardPicture::paint(path); }));
        loop.exec();
        const QImage picture = watcher.result().image;
        pictures = watcher.result().pictures;
        guiMs += threadCpuMs() - before;
        benchmark::DoNotOptimize(picture.constBits());
    }
    state.counters["gui_cpu_ms"] = benchmark::Counter(guiMs, benchmark::Counter::kAvgIterations);
    state.counters["pictures"] = double(pictures);
}
BENCHMARK(BM_BoardPicture)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The off-screen board built and its scene rendered, all on the calling
// (window's) thread.
void BM_OffscreenBoardRender(benchmark::State& state)
{
    const QString path = boardFile();
    double guiMs = 0;
    for (auto _ : state) {
        ZItem::clearItemStore();
        const double before = threadCpuMs();
        ZEnvironmentView board(path);
        const QRectF rect = board.scene()->sceneRect();
        QImage picture(ZBoardPicture::pictureSize(rect), QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        board.scene()->render(&painter, QRectF(picture.rect()), rect, Qt::KeepAspectRatio);
        painter.end();
        guiMs += threadCpuMs() - before;
        benchmark::DoNotOptimize(picture.constBits());
    }
    state.counters["gui_cpu_ms"] = benchmark::Counter(guiMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OffscreenBoardRender)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
