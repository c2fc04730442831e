// The agent's view of a board and its memory, each beside its floor: the
// snapshot of a 500-placement board of 250 items with pictures beside the
// same work done bare (the board file read as JSON, each distinct item file
// read once, one entry per placement), and beside reading an item file for
// every placement; the cloud system prompt beside writing the same
// snapshot as compact JSON; a 1000-turn session with 100 undo entries to JSON
// text and back beside parsing and writing that text.
#include "ZAgentContext.h"
#include "ZAgentSession.h"
#include "ZDataRoot.h"
#include "ZEnvJsonApi.h"
#include "ZEnvironmentFile.h"
#include "ZItem.h"
#include "ZItemJsonApi.h"

#include <benchmark/benchmark.h>

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPainter>
#include <QSettings>

namespace {

constexpr int Placements = 500;

QImage picture(int i)
{
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((i * 37) % 360, 120, 200));
    QPainter painter(&image);
    painter.setBrush(QColor::fromHsv((i * 91) % 360, 200, 120));
    painter.drawEllipse(40 + i % 50, 30, 220, 180);
    return image;
}

// 250 items with pictures and metadata, each placed twice on one board.
struct Board
{
    QStringList names;

    Board()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("zm.*=false"));
        QList<ZItemPlacement> placements;
        for (int i = 0; i < Placements / 2; ++i) {
            ZItem item;
            item.filename = QStringLiteral("bench_item_%1").arg(i);
            item.label = QStringLiteral("Item %1").arg(i);
            item.hasLabel = true;
            item.targetType = QStringLiteral("file");
            item.target = QStringLiteral("/media/film_%1.mkv").arg(i);
            item.datatagValues.insert(QStringLiteral("cd76c8f0-7c32-45cd-b325-9b26e57f08be"),
                QVariantList{QStringLiteral("Film number %1").arg(i)});
            item.datatagValues.insert(QStringLiteral("9a2490d8-09ad-4708-8a88-5e878dc02ef8"),
                QVariantList{QStringLiteral("<p>A film about the number %1 and its friends.</p>").arg(i)});
            item.datatagValues.insert(QStringLiteral("74804bfd-0a72-448b-9bd5-446179cf4ec3"),
                QVariantList{QStringLiteral("movie;drama;1990s")});
            item.image = picture(i);
            item.hasImage = true;
            item.imageChanged = true;
            item.saveToFile();
            for (int copy = 0; copy < 2; ++copy) {
                ZItemPlacement p;
                p.filename = item.filename;
                p.pos = QPointF(500 * i, 400 * copy);
                p.size = QSize(400, 300);
                placements << p;
                names << item.filename;
            }
        }
        ZEnvironmentFile::write(
            libraryFolder(QStringLiteral("env")).filePath(QStringLiteral("bench.env")), {}, placements);
    }
};

const Board& board()
{
    static const Board b;
    return b;
}

ZAgentSession longSession()
{
    ZAgentSession s;
    s.setActiveEnv(QStringLiteral("bench"));
    for (int i = 0; i < 1000; ++i)
        s.addTurn(i % 2 ? QStringLiteral("agent") : QStringLiteral("user"),
            QStringLiteral("Turn %1: fill in the descriptions of the films on this board, please.").arg(i));
    for (int i = 0; i < 100; ++i) {
        AgentUndoEntry e;
        e.id = QStringLiteral("run-%1").arg(i);
        e.timestamp = QDateTime(QDate(2026, 1, 1), QTime(12, 0)).addSecs(i);
        e.promptSummary = QStringLiteral("describe the films");
        for (int d = 0; d < 5; ++d) {
            const QString target = QStringLiteral("bench_item_%1").arg(d);
            e.executedCommands.append(QJsonObject{{"verb", "patchItem"}, {"target", target}});
            e.results.append(QJsonObject{{"verb", "patchItem"}, {"status", "ok"}, {"target", target}});
            e.deltas.append(
                QJsonObject{{"target", target}, {"fieldKey", "label"}, {"before", "old"}, {"after", "new"}});
        }
        e.canRestore = true;
        s.restackUndoEntry(e);
    }
    return s;
}

void AgentSnapshot_500(benchmark::State& state)
{
    board();
    for (auto _ : state)
        benchmark::DoNotOptimize(ZAgentContext::loadEnvSnapshot(QStringLiteral("bench"), false));
}
BENCHMARK(AgentSnapshot_500)->Unit(benchmark::kMillisecond);

// What the snapshot cannot do without, in the plainest code: the board as
// JSON, each distinct item read once, and the items in placement order.
void AgentBareSnapshot_500(benchmark::State& state)
{
    board();
    for (auto _ : state) {
        const QJsonObject env = ZEnvJsonApi::loadEnv(QStringLiteral("bench"));
        QHash<QString, QJsonObject> read;
        QJsonArray items;
        for (const QJsonValue& placement : env.value(QLatin1String("items")).toArray()) {
            const QString name = placement.toObject().value(QLatin1String("filename")).toString();
            auto item = read.find(name);
            if (item == read.end())
                item = read.insert(name, ZItemJsonApi::loadItem(name, false));
            items.append(*item);
        }
        benchmark::DoNotOptimize(QJsonObject{{QStringLiteral("env"), env}, {QStringLiteral("items"), items}});
    }
}
BENCHMARK(AgentBareSnapshot_500)->Unit(benchmark::kMillisecond);

// An item file read for every placement, twice the files the snapshot reads.
void AgentBareLoadItems_500(benchmark::State& state)
{
    const QStringList& names = board().names;
    for (auto _ : state)
        for (const QString& name : names)
            benchmark::DoNotOptimize(ZItemJsonApi::loadItem(name, false));
}
BENCHMARK(AgentBareLoadItems_500)->Unit(benchmark::kMillisecond);

void AgentCloudPrompt_500(benchmark::State& state)
{
    board();
    QSettings().setValue(QStringLiteral("agent/provider"), QStringLiteral("anthropic"));
    const QJsonObject snapshot = ZAgentContext::loadEnvSnapshot(QStringLiteral("bench"), false);
    ZAgentSession session;
    session.setActiveEnv(QStringLiteral("bench"));
    for (auto _ : state)
        benchmark::DoNotOptimize(session.buildSystemPrompt(AgentTaskCategory::General, snapshot, ZAgentScope()));
    state.counters["promptBytes"]
        = double(session.buildSystemPrompt(AgentTaskCategory::General, snapshot, ZAgentScope()).toUtf8().size());
}
BENCHMARK(AgentCloudPrompt_500)->Unit(benchmark::kMillisecond);

void AgentBareCompactJson_500(benchmark::State& state)
{
    board();
    const QJsonObject snapshot = ZAgentContext::loadEnvSnapshot(QStringLiteral("bench"), false);
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument(snapshot).toJson(QJsonDocument::Compact));
}
BENCHMARK(AgentBareCompactJson_500)->Unit(benchmark::kMillisecond);

void AgentSessionRoundTrip_1000(benchmark::State& state)
{
    const ZAgentSession session = longSession();
    for (auto _ : state) {
        const QByteArray text = QJsonDocument(session.toJson()).toJson(QJsonDocument::Compact);
        benchmark::DoNotOptimize(ZAgentSession::fromJson(QJsonDocument::fromJson(text).object()));
    }
}
BENCHMARK(AgentSessionRoundTrip_1000)->Unit(benchmark::kMillisecond);

void AgentBareSessionJson_1000(benchmark::State& state)
{
    const QByteArray text = QJsonDocument(longSession().toJson()).toJson(QJsonDocument::Compact);
    state.counters["textBytes"] = double(text.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument(QJsonDocument::fromJson(text).object()).toJson(QJsonDocument::Compact));
}
BENCHMARK(AgentBareSessionJson_1000)->Unit(benchmark::kMillisecond);

} // namespace
