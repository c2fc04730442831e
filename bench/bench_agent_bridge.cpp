// The snapshot a main window hands its agent dock for every request: the
// board's environment, waypoints and playlists, and per placement what the
// item store holds of the item, its DataTag values laid over those of a
// three-level template chain. A board of 5,000 distinct items, opened once;
// beside it the floor, the board's own environment JSON without the items'
// fields.
#include "ZDataRoot.h"
#include "ZEnvironmentFile.h"
#include "ZEnvironmentView.h"
#include "ZItem.h"
#include "ZWindowAgentBridge.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QUndoStack>

namespace {

constexpr int Items = 5000;
const QString Title = QStringLiteral("cd76c8f0-7c32-45cd-b325-9b26e57f08be");
const QString Year = QStringLiteral("5b0d6a3e-2f4c-4d7e-9a61-1c2b3d4e5f60");
const QString Genre = QStringLiteral("8e1f2a3b-4c5d-4e6f-8a7b-9c0d1e2f3a4b");
const QString Studio = QStringLiteral("0a9b8c7d-6e5f-4a3b-8c2d-1e0f9a8b7c6d");

QString itemName(int i)
{
    return QStringLiteral("bridge-item-%1").arg(i, 4, 10, QLatin1Char('0'));
}

// Three templates, each inheriting from the one before; every item uses the
// last. Each level sets one field of its own and overrides one of its base.
void writeTemplates()
{
    const QString names[]
        = {QStringLiteral("bridge-base"), QStringLiteral("bridge-film"), QStringLiteral("bridge-feature")};
    for (int level = 0; level < 3; ++level) {
        ZItem entry;
        entry.filename = names[level];
        entry.templateRef = level > 0 ? names[level - 1] : QString();
        entry.datatagFilename = QStringLiteral("standard");
        entry.datatagValues.insert(Genre, QVariantList{QStringLiteral("Genre %1").arg(level)});
        entry.datatagValues.insert(level == 0 ? Studio
                : level == 1                  ? Year
                                              : Title,
            QVariantList{QStringLiteral("Level %1").arg(level)});
        entry.saveToDir(ZItem::templateDir());
    }
}

const QString& benchEnvironment()
{
    static const QString path = [] {
        writeTemplates();
        QList<ZItemPlacement> placements;
        for (int i = 0; i < Items; ++i) {
            ZItem item;
            item.filename = itemName(i);
            item.templateRef = QStringLiteral("bridge-feature");
            item.label = QStringLiteral("Film %1").arg(i);
            item.hasLabel = true;
            item.targetType = QStringLiteral("file");
            item.target = QStringLiteral("/media/film_%1.mkv").arg(i);
            item.datatagFilename = QStringLiteral("standard");
            item.datatagValues.insert(Title, QVariantList{QStringLiteral("Film %1").arg(i)});
            item.saveToFile();
            placements.append({item.filename, 1.0, QSize(-1, -1), QPointF((i % 100) * 220.0, (i / 100) * 160.0)});
        }
        ZEnvironmentData header;
        const QString file = libraryFolder(QStringLiteral("env")).filePath(QStringLiteral("bridge.env"));
        ZEnvironmentFile::write(file, header, placements);
        return file;
    }();
    return path;
}

struct Board
{
    Board()
        : stack(new QUndoStack(&window))
        , view(new ZEnvironmentView(stack, &window))
    {
        QLoggingCategory::setFilterRules(QStringLiteral("zm.*=false"));
        opened = view->open(benchEnvironment());
        QCoreApplication::processEvents();
    }
    QMainWindow window;
    QUndoStack* stack;
    ZEnvironmentView* view;
    bool opened = false;
};

Board& board()
{
    static Board shared;
    return shared;
}

void BM_BridgeSnapshot(benchmark::State& state)
{
    Board& b = board();
    if (!b.opened) {
        state.SkipWithError("the board did not open");
        return;
    }
    for (auto _ : state) {
        const QJsonObject snapshot = ZWindowAgentBridge::boardSnapshot(b.view);
        benchmark::DoNotOptimize(snapshot);
    }
    // Every placement with its own value and the three inherited ones.
    int withValues = 0;
    for (const QJsonValue& entry : ZWindowAgentBridge::boardSnapshot(b.view).value(QStringLiteral("items")).toArray())
        withValues += entry.toObject().value(QStringLiteral("datatagValues")).toObject().size() == 4;
    state.counters["items"] = double(withValues);
}
BENCHMARK(BM_BridgeSnapshot)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_BoardEnvJsonFloor(benchmark::State& state)
{
    Board& b = board();
    for (auto _ : state) {
        const QJsonObject env = b.view->currentEnvJson();
        benchmark::DoNotOptimize(env);
    }
}
BENCHMARK(BM_BoardEnvJsonFloor)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
