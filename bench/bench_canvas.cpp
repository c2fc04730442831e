// Importing a canvas of 300 text nodes, and reading plus writing back (in
// the canvas layout) a canvas of 10,000 nodes.
#include "ZCanvasImport.h"
#include "ZCanvasJson.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>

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
BENCHMARK(BM_CanvasImport300Text)->Unit(benchmark::kMillisecond)->Iterations(2);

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

} // namespace
