// An approved agent run against its floor: 1,000 patchItem commands over
// 1,000 items with pictures, run whole (before-state capture, icon
// snapshot, execution at the local-model tier, deltas), beside writing the
// same patches straight through the item JSON layer; and the undo of such a
// run.
#include "ZAgentDispatcher.h"
#include "ZAgentRunner.h"
#include "ZBenchFixtures.h"
#include "ZItem.h"
#include "ZItemJsonApi.h"

#include <benchmark/benchmark.h>

#include <QLoggingCategory>
#include <QPainter>

namespace {

constexpr int Items = 1000;
const QString Title = QLatin1String(ZStandardFields::Title);

struct Library
{
    QStringList names;

    Library()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("zm.*=false"));
        names = ZBench::writeFilmItems(QStringLiteral("run_item_"), Items, [](int i) {
            QImage image(400, 300, QImage::Format_RGB32);
            image.fill(QColor::fromHsv((i * 37) % 360, 120, 200));
            QPainter(&image).drawEllipse(40 + i % 50, 30, 220, 180);
            return image;
        });
    }
};

const Library& library()
{
    static Library lib;
    return lib;
}

// A new title and label per item; `round` makes every pass write.
QJsonArray patches(int round)
{
    QJsonArray commands;
    for (const QString& name : library().names) {
        commands.append(QJsonObject{{QStringLiteral("verb"), QStringLiteral("patchItem")},
            {QStringLiteral("target"), name},
            {QStringLiteral("patch"),
                QJsonObject{{QStringLiteral("label"), QStringLiteral("%1 r%2").arg(name).arg(round)},
                    {QStringLiteral("datatagValues"), QJsonObject{{Title, QStringLiteral("Title r%1").arg(round)}}}}}});
    }
    return commands;
}

void AgentRunPatchItems_1000(benchmark::State& state)
{
    library();
    ZAgentRunner runner;
    int round = 0;
    for (auto _ : state) {
        const QJsonArray batch = patches(++round);
        const QJsonObject before = ZAgentDispatcher::captureBeforeState(batch, {});
        const QJsonArray icons = ZAgentDispatcher::snapshotIconRestore(batch);
        const QJsonArray results = runner.executeCommandsAtTier(batch, {}, 2, nullptr);
        const QJsonArray deltas = ZAgentDispatcher::computeDeltas(before);
        benchmark::DoNotOptimize(icons);
        if (results.size() != Items || deltas.size() != 2 * Items)
            state.SkipWithError("the run did not write every item");
    }
}
BENCHMARK(AgentRunPatchItems_1000)->Unit(benchmark::kMillisecond)->Iterations(3);

void AgentBarePatchItems_1000(benchmark::State& state)
{
    library();
    int round = 100;
    for (auto _ : state) {
        const QJsonArray batch = patches(++round);
        for (const QJsonValue& command : batch) {
            if (!ZItemJsonApi::patchItem(
                    command[QStringLiteral("target")].toString(), command[QStringLiteral("patch")].toObject()))
                state.SkipWithError("a patch failed");
        }
    }
}
BENCHMARK(AgentBarePatchItems_1000)->Unit(benchmark::kMillisecond)->Iterations(3);

void AgentUndoRun_1000(benchmark::State& state)
{
    library();
    ZAgentRunner runner;
    int round = 200;
    for (auto _ : state) {
        state.PauseTiming();
        const QJsonArray batch = patches(++round);
        const QJsonObject before = ZAgentDispatcher::captureBeforeState(batch, {});
        runner.executeCommandsAtTier(batch, {}, 2, nullptr);
        const QJsonArray deltas = ZAgentDispatcher::computeDeltas(before);
        state.ResumeTiming();
        const QJsonArray results = ZAgentDispatcher::applyDeltas(deltas, false);
        if (results.size() != Items)
            state.SkipWithError("undo did not write every item");
    }
}
BENCHMARK(AgentUndoRun_1000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
