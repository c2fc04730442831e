// Importing a canvas of 300 text nodes, against the floor of drawing its
// cards and encoding their tiers on the thread pool; reading plus writing
// back (in the canvas layout) a canvas of 10,000 nodes; and the memory a
// canvas of a million text nodes (about 90 MB, far beyond the node cap)
// takes while it is refused and leaves behind.
#include "ZBenchFixtures.h"
#include "ZCanvasImages.h"
#include "ZCanvasImport.h"
#include "ZCanvasJson.h"
#include "ZDisplayScale.h"
#include "ZItem.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QtConcurrent/QtConcurrentMap>

#include <numeric>
#include <vector>

namespace {

QByteArray canvasOf(int count)
{
    QByteArray text = "{\"nodes\":[";
    for (int i = 0; i < count; ++i) {
        if (i)
            text += ',';
        text += QStringLiteral("{\"id\":\"n%1\",\"type\":\"text\",\"text\":\"# Card %1\\n\\nSome *text* for card %1.\","
                               "\"x\":%2,\"y\":%3,\"width\":260,\"height\":140,\"color\":\"%4\"}")
                    .arg(i)
                    .arg(i % 20 * 300)
                    .arg(i / 20 * 180)
                    .arg(i % 6 + 1)
                    .toUtf8();
    }
    text += "],\"edges\":[{\"id\":\"e\",\"fromNode\":\"n0\",\"toNode\":\"n1\"}]}";
    return text;
}

void BM_CanvasImport300Text(benchmark::State& state)
{
    ZBench::productionLogging();
    const QString path = QDir(qEnvironmentVariable("ZM_TEST_SCRATCH")).filePath(QStringLiteral("cards.canvas"));
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(canvasOf(300)) < 0)
        std::abort();
    file.close();
    for (auto _ : state) {
        const ZCanvasImport::Result result = ZCanvasImport::run(path, QString(), {});
        if (!result.ok || result.textNodes != 300)
            state.SkipWithError("import failed");
    }
}
BENCHMARK(BM_CanvasImport300Text)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The same 300 cards drawn and their tiers encoded on the pool, nothing
// named or written.
void BM_CanvasCards300Floor(benchmark::State& state)
{
    std::vector<int> cards(300);
    std::iota(cards.begin(), cards.end(), 0);
    const int edge = defaultItemLongEdge();
    for (auto _ : state) {
        QtConcurrent::blockingMap(cards, [edge](int i) {
            const QImage card
                = ZCanvasImages::markdownCard(QStringLiteral("# Card %1\n\nSome *text* for card %1.").arg(i),
                    QSize(260, 140), QString::number(i % 6 + 1));
            benchmark::DoNotOptimize(ZItem::encodePicture(card, edge).tiers[3].size());
        });
    }
}
BENCHMARK(BM_CanvasCards300Floor)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_CanvasParseLayout10000(benchmark::State& state)
{
    const QByteArray text = canvasOf(10000);
    for (auto _ : state) {
        ZCanvasJson document;
        if (!ZCanvasJson::parse(text, &document, nullptr))
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(document.canvasLayout());
    }
    state.counters["MB"] = double(text.size()) / 1e6;
}
BENCHMARK(BM_CanvasParseLayout10000)->Unit(benchmark::kMillisecond);

// Resident and peak resident memory of this process (VmRSS, VmHWM).
qint64 statusBytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

// The peak is counted from here on (the kernel resets VmHWM to VmRSS).
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Imports the canvas at `path`, which must be refused, and reports the
// memory the attempt took at its peak and left behind, against the goal of
// four times the file plus 64 MB.
void measureRefusal(benchmark::State& state, const QString& path, qint64 fileSize)
{
    ZCanvasImport::releaseFreedMemory();
    qint64 before = 0, peak = 0, after = 0;
    for (auto _ : state) {
        before = statusBytes("VmRSS:");
        resetPeak();
        const ZCanvasImport::Result result = ZCanvasImport::run(path, QString(), {});
        if (result.ok)
            state.SkipWithError("a canvas beyond the caps was imported");
        peak = statusBytes("VmHWM:");
        after = statusBytes("VmRSS:");
    }
    QFile::remove(path);
    state.counters["fileMB"] = double(fileSize) / 1e6;
    state.counters["peakAboveStartMB"] = double(peak - before) / 1e6;
    state.counters["leftAboveStartMB"] = double(after - before) / 1e6;
    state.counters["peakOverGoal"] = double(peak - before) / (4.0 * double(fileSize) + 64e6);
}

void BM_CanvasRefusedMillionNodes(benchmark::State& state)
{
    const QString path = QDir(qEnvironmentVariable("ZM_TEST_SCRATCH")).filePath(QStringLiteral("million.canvas"));
    QDir().mkpath(QFileInfo(path).path());
    qint64 fileSize = 0;
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            std::abort();
        file.write("{\"nodes\":[");
        QByteArray chunk;
        for (int i = 0; i < 1000000; ++i) {
            if (i)
                chunk += ',';
            chunk += QStringLiteral("{\"id\":\"n%1\",\"type\":\"text\",\"text\":\"Card %1\",\"x\":%2,\"y\":%3,"
                                    "\"width\":260,\"height\":140}")
                         .arg(i, 7, 10, QLatin1Char('0'))
                         .arg(i % 1000 * 300)
                         .arg(i / 1000 * 180)
                         .toUtf8();
            if (chunk.size() > (1 << 20)) {
                file.write(chunk);
                chunk.clear();
            }
        }
        file.write(chunk + "],\"edges\":[]}");
        fileSize = file.size();
    }
    measureRefusal(state, path, fileSize);
}
BENCHMARK(BM_CanvasRefusedMillionNodes)->Unit(benchmark::kMillisecond)->Iterations(1);

// The smallest file that reaches the cap on values: a million numbers.
void BM_CanvasRefusedMillionValues(benchmark::State& state)
{
    const QString path = QDir(qEnvironmentVariable("ZM_TEST_SCRATCH")).filePath(QStringLiteral("values.canvas"));
    QDir().mkpath(QFileInfo(path).path());
    QByteArray text = "{\"nodes\":[],\"plugin\":[0";
    text.reserve(2 * 1000000 + 64);
    for (int i = 0; i < 1000000; ++i)
        text += ",0";
    text += "]}";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) < 0)
        std::abort();
    file.close();
    const qint64 fileSize = text.size();
    text = QByteArray();
    measureRefusal(state, path, fileSize);
}
BENCHMARK(BM_CanvasRefusedMillionValues)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
