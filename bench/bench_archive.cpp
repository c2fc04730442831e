// Exporting a board of 1,000 items of about 100 KB each as an environment
// archive, against Info-ZIP's "zip -r -q" of the same files as the floor.
#include "ZDataRoot.h"
#include "ZEnvArchive.h"
#include "ZEnvironmentFile.h"
#include "ZItem.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

namespace {

constexpr int ItemCount = 1000;
constexpr int ItemBytes = 100 * 1024;

// The board and its items, written once; the path of its environment file.
const QString& board()
{
    static const QString path = [] {
        QRandomGenerator random(7);
        QList<ZItemPlacement> placements;
        for (int i = 0; i < ItemCount; ++i) {
            ZItem item;
            item.filename = QStringLiteral("item-%1").arg(i, 4, 10, QLatin1Char('0'));
            item.target = QStringLiteral("https://example.org/%1").arg(i);
            item.targetType = QStringLiteral("website/webvideo");
            // Picture-like bytes that do not compress, as real item pictures.
            QByteArray payload(ItemBytes, Qt::Uninitialized);
            random.fillRange(reinterpret_cast<quint32*>(payload.data()), ItemBytes / 4);
            item.settings.insert(QStringLiteral("payload"), payload);
            if (!item.saveToDir(libraryFolder(QStringLiteral("itm"))))
                std::abort();
            ZItemPlacement placement;
            placement.filename = item.filename;
            placement.pos = QPointF(i % 40 * 120, i / 40 * 120);
            placements.append(placement);
        }
        const QString env = libraryFolder(QStringLiteral("env")).filePath(QStringLiteral("big.env"));
        if (!ZEnvironmentFile::write(env, ZEnvironmentData(), placements))
            std::abort();
        return env;
    }();
    return path;
}

QString output(const char* name)
{
    return QDir(qEnvironmentVariable("ZM_TEST_SCRATCH")).filePath(QString::fromLatin1(name));
}

void BM_ExportBoard1000(benchmark::State& state)
{
    const QString env = board();
    QDir().mkpath(output(""));
    const QString archive = output("board.enz");
    for (auto _ : state) {
        const ZEnvArchive::ExportResult result = ZEnvArchive::exportEnvironment(env, archive, {});
        if (!result.ok)
            state.SkipWithError("export failed");
    }
    state.counters["MB"] = double(QFileInfo(archive).size()) / 1e6;
}
BENCHMARK(BM_ExportBoard1000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ZipFloor1000(benchmark::State& state)
{
    board();
    QDir().mkpath(output(""));
    const QString archive = output("floor.zip");
    for (auto _ : state) {
        QFile::remove(archive);
        QProcess zip;
        zip.setWorkingDirectory(ZM::dataRoot());
        zip.start(QStringLiteral("zip"),
            {QStringLiteral("-r"), QStringLiteral("-q"), archive, QStringLiteral("env"), QStringLiteral("itm")});
        if (!zip.waitForFinished(-1) || zip.exitCode() != 0)
            state.SkipWithError("zip failed");
    }
    state.counters["MB"] = double(QFileInfo(archive).size()) / 1e6;
}
BENCHMARK(BM_ZipFloor1000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
