// Resident memory of a board at overview, measured from outside: boards of
// 100 and 1,000 items with 1600 x 1200 pictures, written by the program's own
// writers, each opened by a child process in the same 1600 x 900 view over
// the same background. The child reports when every level-of-detail job has
// finished; the benchmark then reads its VmRSS. Both with pictures read
// through the picture cache and with every picture held in memory, and for
// items at the default display size scaled down and items placed small.
#include "ZDataRoot.h"
#include "ZEnvironmentFile.h"
#include "ZItem.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int DistinctPictures = 8;
const QSize Picture(1600, 1200);
const QSize Background(3200, 1800);

QImage picture(int n)
{
    QImage image(Picture, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, Picture.width(), Picture.height());
    gradient.setColorAt(0, QColor::fromHsv((n * 45) % 360, 170, 230));
    gradient.setColorAt(1, QColor::fromHsv((n * 45 + 150) % 360, 200, 110));
    painter.fillRect(image.rect(), gradient);
    for (int i = 0; i < 40; ++i) {
        painter.setBrush(QColor::fromHsv((i * 29 + n * 7) % 360, 200, 220));
        painter.drawEllipse((i * 97 + n * 31) % 1500, (i * 61 + n * 17) % 1100, 120, 90);
    }
    return image;
}

// A data root holding the board `board.env` of `count` items in a square-ish
// grid over the background, each item file its own (copies of a few written
// by the item writer, so every item decodes its own pictures).
// With `scaled`, items keep the default 400 x 300 display size and a
// placement scale fits them to their cells; otherwise they are placed at the
// cell's size with scale 1, so their display size is small.
QString writeBoard(const QString& root, int count, bool scaled)
{
    QDir().mkpath(root + QStringLiteral("/itm"));
    QDir().mkpath(root + QStringLiteral("/env"));
    const QString itm = root + QStringLiteral("/itm/");
    // The item writer writes into the current data root: write once, then copy.
    static QList<QByteArray> written;
    if (written.isEmpty()) {
        for (int n = 0; n < DistinctPictures; ++n) {
            ZItem item;
            item.filename = QStringLiteral("memory-source-%1").arg(n);
            item.targetType = QStringLiteral("none");
            item.hasImage = true;
            item.image = picture(n);
            item.imageChanged = true;
            item.saveToFile();
            QFile file(libraryFolder(QStringLiteral("itm")).filePath(item.filename + QStringLiteral(".itm")));
            file.open(QIODevice::ReadOnly);
            written.append(file.readAll());
        }
    }
    const int columns = count >= 1000 ? 40 : 10;
    const int rows = (count + columns - 1) / columns;
    const double cellW = double(Background.width()) / columns;
    const double cellH = double(Background.height()) / rows;
    // 80 % of a cell.
    const double fit = std::min(cellW / 400.0, cellH / 300.0) * 0.8;
    const double scale = scaled ? fit : 1.0;
    const QSize size = scaled ? QSize(-1, -1) : QSize(int(400 * fit), int(300 * fit));
    QList<ZItemPlacement> placements;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("memory-item-%1").arg(i, 4, 10, QLatin1Char('0'));
        QFile out(itm + name + QStringLiteral(".itm"));
        out.open(QIODevice::WriteOnly);
        out.write(written.at(i % DistinctPictures));
        placements.append({name, scale, size, QPointF((i % columns) * cellW, (i / columns) * cellH)});
    }
    QImage bg(Background, QImage::Format_RGB32);
    bg.fill(QColor(30, 60, 90));
    bg.save(root + QStringLiteral("/env/memory-bg.png"));
    ZEnvironmentData header;
    header.bgFilename = QStringLiteral("memory-bg.png");
    const QString env = root + QStringLiteral("/env/board.env");
    ZEnvironmentFile::write(env, header, placements);
    return env;
}

qint64 residentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

struct Measure
{
    qint64 rssKb = -1;
    qint64 cacheBytes = 0;
    qint64 shownPixels = 0;
    int items = 0;
};

Measure measure(int count, bool all, bool scaled)
{
    QTemporaryDir home;
    const QString root = home.path() + QStringLiteral("/data");
    const QString env = writeBoard(root, count, scaled);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZELMOR_DATA_DIR"), root);
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    QProcess child;
    child.setProcessEnvironment(environment);
    QStringList args{env};
    if (all)
        args << QStringLiteral("all");
    child.start(QStringLiteral(ZM_BOARD_MEMORY_CHILD), args);
    Measure result;
    QByteArray output;
    while (!output.contains('\n') && child.waitForReadyRead(120000))
        output += child.readAllStandardOutput();
    const QList<QByteArray> fields = output.trimmed().split(' ');
    if (fields.value(0) == "settled") {
        result.items = fields.value(1).toInt();
        result.cacheBytes = fields.value(2).toLongLong();
        result.shownPixels = fields.value(3).toLongLong();
        result.rssKb = residentKb(child.processId());
    }
    child.closeWriteChannel();
    child.waitForFinished(60000);
    return result;
}

void boardMemory(benchmark::State& state, bool all, bool scaled)
{
    Measure small, large;
    for (auto _ : state) {
        small = measure(100, all, scaled);
        large = measure(1000, all, scaled);
    }
    state.counters["rss100_MB"] = double(small.rssKb) / 1024.0;
    state.counters["rss1000_MB"] = double(large.rssKb) / 1024.0;
    state.counters["ratio"] = small.rssKb > 0 ? double(large.rssKb) / double(small.rssKb) : 0.0;
    state.counters["items100"] = small.items;
    state.counters["items1000"] = large.items;
    state.counters["cache1000_MB"] = double(large.cacheBytes) / (1024.0 * 1024.0);
    state.counters["shownPx100"] = double(small.shownPixels);
    state.counters["shownPx1000"] = double(large.shownPixels);
    state.counters["viewportPx"] = 1600.0 * 900.0;
}

void BM_BoardMemory_ThroughTheCache(benchmark::State& state)
{
    boardMemory(state, false, true);
}
BENCHMARK(BM_BoardMemory_ThroughTheCache)->Unit(benchmark::kSecond)->Iterations(1);

void BM_BoardMemory_AllInMemory(benchmark::State& state)
{
    boardMemory(state, true, true);
}
BENCHMARK(BM_BoardMemory_AllInMemory)->Unit(benchmark::kSecond)->Iterations(1);

void BM_BoardMemory_SmallPlacements_ThroughTheCache(benchmark::State& state)
{
    boardMemory(state, false, false);
}
BENCHMARK(BM_BoardMemory_SmallPlacements_ThroughTheCache)->Unit(benchmark::kSecond)->Iterations(1);

void BM_BoardMemory_SmallPlacements_AllInMemory(benchmark::State& state)
{
    boardMemory(state, true, false);
}
BENCHMARK(BM_BoardMemory_SmallPlacements_AllInMemory)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
