#include "ZAtomicFile.h"
#include "ZPathUtils.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QIODevice>

static void BM_AtomicWriteSmallFile(benchmark::State& state)
{
    const QString path = QDir::temp().filePath(QStringLiteral("zm-bench-atomic.bin"));
    const QByteArray bytes(4096, 'x');
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            writeFileAtomically(path, [&](QIODevice* d) { return d->write(bytes) == bytes.size(); }));
    }
    QFile::remove(path);
}
BENCHMARK(BM_AtomicWriteSmallFile)->Unit(benchmark::kMillisecond);

static void BM_SafeFileName(benchmark::State& state)
{
    const QString name = QStringLiteral("A reasonably long item name (1999) - remastered");
    for (auto _ : state)
        benchmark::DoNotOptimize(ZPathUtils::isSafeFileName(name));
}
BENCHMARK(BM_SafeFileName);
