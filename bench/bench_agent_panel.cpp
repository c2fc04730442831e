// The agent dock's three costs beside their floors: the HTML summary of 200
// results beside the result rows it is made from; 1,000 transcript messages
// beside a bare rich-text view appending the same HTML; and storing a
// session of 20 undo entries with 200 deltas each (the stored size is the
// "bytes" counter), alone and as a run's end stores it, each beside the bare
// settings write of the same text timed between its rounds.
#include "ZAgentHtml.h"
#include "ZAgentJournal.h"
#include "ZAgentJson.h"
#include "ZAgentPanel.h"
#include "ZAgentResultModel.h"
#include "ZAgentSessionKey.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QScrollBar>
#include <QSettings>
#include <QTextEdit>

namespace {

const QString Title = QStringLiteral("cd76c8f0-7c32-45cd-b325-9b26e57f08be");
const QString Description = QStringLiteral("9a2490d8-09ad-4708-8a88-5e878dc02ef8");

ZAgentPanel& panel()
{
    static ZAgentPanel* instance = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("zm.*=false"));
        auto* p = new ZAgentPanel;
        p->resize(420, 800);
        return p;
    }();
    return *instance;
}

// 200 results as a batch of patches, failures and notices reports them.
QJsonArray results200()
{
    QJsonArray results;
    for (int i = 0; i < 200; ++i) {
        switch (i % 4) {
        case 0:
        case 1:
            results.append(QJsonObject{{"verb", "patchItem"}, {"status", "ok"}, {"target", QString("item_%1").arg(i)},
                {"itemLabel", QString("Item <%1> & co").arg(i)},
                {"patchedValues",
                    QJsonObject{{"title", QString("Title %1").arg(i)},
                        {"description", QString("A description of item %1.\nSecond line.").arg(i)}}}});
            break;
        case 2:
            results.append(QJsonObject{{"verb", "patchItem"}, {"status", "error"},
                {"target", QString("item_%1").arg(i)}, {"reason", "the item file is missing"}});
            break;
        default:
            results.append(QJsonObject{{"verb", "notice"}, {"status", "ok"}, {"message", QString("Note %1").arg(i)}});
        }
    }
    return results;
}

void BM_ResultHtml200(benchmark::State& state)
{
    const QJsonArray results = results200();
    ZAgentPanel& p = panel();
    for (auto _ : state)
        benchmark::DoNotOptimize(p.buildResultHtml(results));
}
BENCHMARK(BM_ResultHtml200);

void BM_ResultRows200(benchmark::State& state)
{
    const QJsonArray results = results200();
    for (auto _ : state)
        benchmark::DoNotOptimize(ZAgentResultModel::build(results));
}
BENCHMARK(BM_ResultRows200);

QString message(int i)
{
    return QStringLiteral("Set the title of item %1 to \"Film %1\" & keep its <notes>.").arg(i);
}

// 1,000 agent messages into an empty transcript, per iteration.
void BM_TranscriptAppend1000(benchmark::State& state)
{
    ZAgentPanel& p = panel();
    for (auto _ : state) {
        state.PauseTiming();
        p.transcript->clear();
        state.ResumeTiming();
        for (int i = 0; i < 1000; ++i)
            p.appendAgentMessage(message(i));
    }
    state.counters["per_message_us"] = benchmark::Counter(1000,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert, benchmark::Counter::OneK::kIs1000);
}
BENCHMARK(BM_TranscriptAppend1000)->Unit(benchmark::kMillisecond);

// The floor: the same HTML appended to a bare view with the same style
// sheet, scrolled to the end the same way.
void BM_BareTextEditAppend1000(benchmark::State& state)
{
    ZAgentPanel& p = panel();
    QTextEdit bare;
    bare.setReadOnly(true);
    bare.resize(p.transcript->size());
    bare.document()->setDefaultStyleSheet(p.transcript->document()->defaultStyleSheet());
    QStringList html;
    for (int i = 0; i < 1000; ++i)
        html.append(QStringLiteral("<div class='msg'><span class='bot'>Agent</span><br>") + htmlEscape(message(i))
            + QStringLiteral("</div>"));
    for (auto _ : state) {
        state.PauseTiming();
        bare.clear();
        state.ResumeTiming();
        for (const QString& h : std::as_const(html)) {
            bare.append(h);
            bare.verticalScrollBar()->setValue(bare.verticalScrollBar()->maximum());
        }
    }
}
BENCHMARK(BM_BareTextEditAppend1000)->Unit(benchmark::kMillisecond);

// An undo entry of 200 deltas, as a run over a batch of items leaves it.
AgentUndoEntry batchEntry(int e)
{
    AgentUndoEntry entry;
    entry.id = QStringLiteral("entry-%1").arg(e);
    entry.timestamp = QDateTime::currentDateTime();
    entry.promptSummary = QStringLiteral("fill in the descriptions of batch %1").arg(e);
    entry.canRestore = true;
    for (int d = 0; d < 200; ++d) {
        const QString target = QStringLiteral("item_%1_%2").arg(e).arg(d);
        entry.deltas.append(QJsonObject{{"target", target}, {"fieldKey", d % 2 ? Title : Description},
            {"before", QStringLiteral("The old value of %1, a sentence or so long.").arg(target)},
            {"after", QStringLiteral("The new value of %1, a sentence or so long too.").arg(target)}});
        entry.results.append(QJsonObject{{"verb", "patchItem"}, {"status", "ok"}, {"target", target}});
    }
    return entry;
}

// 20 such entries, as a long session holds them.
void fillSession(ZAgentPanel& p)
{
    QSettings().setValue(QStringLiteral("agent/undoDepth"), 20);
    p.session.clearUndoHistory();
    for (int e = 0; e < 20; ++e)
        p.session.addUndoEntry(batchEntry(e));
}

// One more run's entry for the session, outside the timing, so every store
// has something new to write.
struct NextRun
{
    AgentUndoEntry entry = batchEntry(20);
    int runs = 20;
    void addTo(ZAgentPanel& p)
    {
        entry.id = QStringLiteral("entry-%1").arg(runs++);
        p.session.addUndoEntry(entry);
    }
};

// The floor of a store, timed between rounds under the same load: the
// text just stored, set again on a fresh settings object and synced, which
// is Qt's settings writer and nothing of ours.
double bareStore(const ZAgentPanel& p)
{
    const QString key = sessionSettingsKey(p.session.activeEnv());
    const QString text = QSettings().value(key).toString();
    QElapsedTimer clock;
    clock.start();
    {
        QSettings settings;
        settings.setValue(key, text);
        settings.sync();
    }
    return double(clock.nsecsElapsed()) / 1e9;
}

// of_bare is the floor's time over the store's, both under the same load.
void reportFloor(benchmark::State& state, double storeSeconds, double bareSeconds)
{
    state.counters["bare_ms"] = 1000 * bareSeconds / double(state.iterations());
    state.counters["of_bare"] = storeSeconds > 0 ? bareSeconds / storeSeconds : 0;
}

// Storing that session, as the History list does after every change: each
// time one more run's entry came and the oldest went, so every store has
// something new to write.
void BM_SaveSessionState20x200(benchmark::State& state)
{
    ZAgentPanel& p = panel();
    fillSession(p);
    NextRun next;
    double storeSeconds = 0, bareSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        next.addTo(p);
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        p.saveSessionState();
        storeSeconds += double(clock.nsecsElapsed()) / 1e9;
        state.PauseTiming();
        bareSeconds += bareStore(p);
        state.ResumeTiming();
    }
    QSettings settings;
    state.counters["bytes"]
        = double(settings.value(sessionSettingsKey(p.session.activeEnv())).toString().toUtf8().size());
    state.counters["entries"] = double(p.session.undoHistory().size());
    reportFloor(state, storeSeconds, bareSeconds);
}
BENCHMARK(BM_SaveSessionState20x200)->Unit(benchmark::kMillisecond);

// A run's end: the History list stores the session with the run's entry,
// then the journal goes once that same session is stored and synced.
void BM_RunEndStore20x200(benchmark::State& state)
{
    ZAgentPanel& p = panel();
    fillSession(p);
    NextRun next;
    double storeSeconds = 0, bareSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        next.addTo(p);
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        p.saveSessionState();
        if (!ZAgentJournal::storeSession(p.session.activeEnv(), p.session))
            state.SkipWithError("the session was not stored");
        storeSeconds += double(clock.nsecsElapsed()) / 1e9;
        state.PauseTiming();
        bareSeconds += bareStore(p);
        state.ResumeTiming();
    }
    reportFloor(state, storeSeconds, bareSeconds);
}
BENCHMARK(BM_RunEndStore20x200)->Unit(benchmark::kMillisecond);

} // namespace

// The part of storing that session that is its JSON text alone; the rest
// is the settings file.
void BM_SessionJson20x200(benchmark::State& state)
{
    ZAgentPanel& p = panel();
    fillSession(p);
    for (auto _ : state)
        benchmark::DoNotOptimize(QString::fromUtf8(compactJson(p.session.toJson())));
}
BENCHMARK(BM_SessionJson20x200)->Unit(benchmark::kMillisecond);

// The text a store writes after a run: one new entry, the other nineteen
// written by the store before.
void BM_SessionText20x200(benchmark::State& state)
{
    ZAgentPanel& p = panel();
    fillSession(p);
    NextRun next;
    benchmark::DoNotOptimize(p.session.toJsonText());
    for (auto _ : state) {
        state.PauseTiming();
        next.addTo(p);
        state.ResumeTiming();
        benchmark::DoNotOptimize(QString::fromUtf8(p.session.toJsonText()));
    }
}
BENCHMARK(BM_SessionText20x200)->Unit(benchmark::kMillisecond);

// The same text through Qt's own writer.
void BM_SessionQtJson20x200(benchmark::State& state)
{
    ZAgentPanel& p = panel();
    fillSession(p);
    for (auto _ : state)
        benchmark::DoNotOptimize(QString::fromUtf8(QJsonDocument(p.session.toJson()).toJson(QJsonDocument::Compact)));
}
BENCHMARK(BM_SessionQtJson20x200)->Unit(benchmark::kMillisecond);
