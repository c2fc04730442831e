// The run journal's costs. Start-up recovery of 100 journals left by
// crashed runs, each holding the before-state of 200 commands over 200
// items that have changed since, beside its floor: loading those items once
// for each journal. And a 50-command batch run as the panel's worker runs it,
// with its journal written first and removed after the entry is stored,
// beside the same batch without a journal.
#include "ZAgentDispatcher.h"
#include "ZAgentJournal.h"
#include "ZAgentRunner.h"
#include "ZBenchFixtures.h"
#include "ZItem.h"
#include "ZItemJsonApi.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSettings>
#include <QUuid>

namespace {

constexpr int Items = 200;
constexpr int Journals = 100;
const QString Title = QLatin1String(ZStandardFields::Title);

struct Library
{
    QStringList names;

    Library()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("zm.*=false"));
        names = ZBench::writeFilmItems(QStringLiteral("journal_item_"), Items);
    }
};

const Library& library()
{
    static Library lib;
    return lib;
}

QJsonArray patches(int round, int count)
{
    QJsonArray commands;
    for (int i = 0; i < count; ++i) {
        commands.append(QJsonObject{{QStringLiteral("verb"), QStringLiteral("patchItem")},
            {QStringLiteral("target"), library().names.at(i % Items)},
            {QStringLiteral("patch"),
                QJsonObject{{QStringLiteral("label"), QStringLiteral("Label %1 %2").arg(round).arg(i)},
                    {QStringLiteral("datatagValues"),
                        QJsonObject{{Title, QStringLiteral("Title %1 %2").arg(round).arg(i)}}}}}});
    }
    return commands;
}

// The before-state of the 200-command batch, taken before the library
// changed under it: every journal's deltas then hold 400 values.
const QJsonObject& staleBeforeState()
{
    static const QJsonObject state = [] {
        const QJsonArray batch = patches(0, Items);
        const QJsonObject before = ZAgentDispatcher::captureBeforeState(batch, {});
        ZAgentDispatcher::execute(batch, {}, nullptr, ZAgentValidator::Origin::UserTyped);
        return before;
    }();
    return state;
}

void writeForeignJournals()
{
    const QJsonArray batch = patches(0, Items);
    for (int j = 0; j < Journals; ++j) {
        QJsonObject journal = ZAgentJournal::makeJournal(QUuid::createUuid().toString(QUuid::WithoutBraces),
            QStringLiteral("Board"), QStringLiteral("Retitle"), batch, staleBeforeState(), {}, {});
        journal.insert(QStringLiteral("pid"), QCoreApplication::applicationPid() + 1);
        ZAgentJournal::writeJournal(journal);
    }
}

void BM_RecoverHundredJournals(benchmark::State& state)
{
    library();
    staleBeforeState();
    for (auto _ : state) {
        state.PauseTiming();
        QSettings().remove(QStringLiteral("agent"));
        writeForeignJournals();
        state.ResumeTiming();
        const int count = ZAgentJournal::recoverInterruptedRuns();
        if (count != Journals)
            state.SkipWithError("not every journal was recovered");
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_RecoverHundredJournals)->Unit(benchmark::kMillisecond)->Iterations(5);

// The floor: every item of every journal read once.
void BM_LoadJournalItemsOnce(benchmark::State& state)
{
    library();
    for (auto _ : state) {
        for (int j = 0; j < Journals; ++j) {
            for (const QString& name : library().names)
                benchmark::DoNotOptimize(ZItemJsonApi::loadItem(name, false));
        }
    }
}
BENCHMARK(BM_LoadJournalItemsOnce)->Unit(benchmark::kMillisecond)->Iterations(5);

// A 50-command run as the panel's worker runs it; argument 1 journals it.
void BM_BatchOfFifty(benchmark::State& state)
{
    library();
    const bool journal = state.range(0) != 0;
    ZAgentRunner runner;
    ZAgentSession session;
    session.setActiveEnv(QStringLiteral("Board"));
    int round = 1000;
    for (auto _ : state) {
        const QJsonArray batch = patches(++round, 50);
        const QString runId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QJsonObject before = ZAgentDispatcher::captureBeforeState(batch, {});
        const QJsonArray icons = ZAgentDispatcher::snapshotIconRestore(batch);
        if (journal) {
            const QJsonObject j = ZAgentJournal::makeJournal(
                runId, session.activeEnv(), QStringLiteral("Fifty"), batch, before, icons, {});
            state.counters["journalBytes"] = double(QJsonDocument(j).toJson(QJsonDocument::Compact).size());
            ZAgentJournal::writeJournal(j);
        }
        const QJsonArray results
            = runner.executeCommandsAtTier(batch, {}, 3, nullptr, ZAgentValidator::Origin::UserTyped);
        AgentUndoEntry entry;
        entry.id = runId;
        entry.deltas = ZAgentDispatcher::computeDeltas(before);
        entry.results = results;
        entry.canRestore = true;
        session.addUndoEntry(entry);
        if (journal)
            ZAgentJournal::finishJournal(runId, session.activeEnv(), session);
        else
            ZAgentJournal::storeSession(session.activeEnv(), session);
        benchmark::DoNotOptimize(results);
    }
}
BENCHMARK(BM_BatchOfFifty)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
