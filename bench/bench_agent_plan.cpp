// Validating a plan of 200 commands against a library of 20 items and one
// board, beside the floor no validator can go below: the existence tests of
// the same names. Planning one typed request without a model, from the
// parse to the confirmation text, row by row, on a library of 22 items (goal
// for the library-wide "get favicons everywhere": under 1 ms); the same
// request on a library of 10,000 web items until its card's text is made
// (goal 100 ms), beside its floor (see BM_AgentPlanLargeLibraryFloor) and
// beside reading each item file once, which the card no longer waits for;
// guide questions beside. As in the program, the library has an item index
// made before the request.
#include "../tests/agent/tst_agent_plan_pipeline.h"
#include "ZAgentBatchFilter.h"
#include "ZAgentValidator.h"
#include "ZBenchFixtures.h"
#include "ZDataRoot.h"
#include "ZEnvironmentFile.h"
#include "ZIndexFileTimes.h"
#include "ZItem.h"
#include "ZItemJsonApi.h"
#include "ZItemRepository.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

namespace {

const QString Title = QStringLiteral("cd76c8f0-7c32-45cd-b325-9b26e57f08be");
const QString Flagged = QStringLiteral("f1a2b3c4-d5e6-4f78-9012-a3b4c5d6e7f8");

const QJsonArray& plan()
{
    static const QJsonArray commands = [] {
        QList<ZItemPlacement> placements;
        for (int i = 0; i < 20; ++i) {
            ZItem item;
            item.filename = QStringLiteral("item%1").arg(i);
            item.label = item.filename;
            item.saveToFile();
            ZItemPlacement placement;
            placement.filename = item.filename;
            placement.size = QSize(100, 60);
            placements.append(placement);
        }
        ZEnvironmentFile::write(
            libraryFolder(QStringLiteral("env")).filePath("board.env"), ZEnvironmentData(), placements);
        QJsonArray out;
        for (int i = 0; i < 200; ++i) {
            const QString item = QStringLiteral("item%1").arg(i % 20);
            switch (i % 5) {
            case 0:
                out.append(QJsonObject{{"verb", "patchItem"}, {"target", item},
                    {"patch",
                        QJsonObject{{"datatagValues", QJsonObject{{Title, "A title"}}},
                            {"settings", QJsonObject{{"mediaStart", "00:01:02"}}}}}});
                break;
            case 1:
                out.append(QJsonObject{{"verb", "fetchMeta"}, {"target", item}, {"query", "Moon"}, {"source", "auto"}});
                break;
            case 2:
                out.append(
                    QJsonObject{{"verb", "setItemIcon"}, {"target", item}, {"url", "https://example.org/icon.png"}});
                break;
            case 3:
                out.append(QJsonObject{{"verb", "patchEnv"}, {"target", "board"},
                    {"patch", QJsonObject{{"items", QJsonArray{QJsonObject{{"filename", item}, {"instance", 0}}}}}}});
                break;
            default:
                out.append(QJsonObject{{"verb", "batchPatch"}, {"filter", QJsonObject{{"envFilename", "board"}}},
                    {"patch", QJsonObject{{"label", "x"}}}});
                break;
            }
        }
        return out;
    }();
    return commands;
}

void BM_AgentValidate200(benchmark::State& state)
{
    const QJsonArray& commands = plan();
    for (auto _ : state) {
        int accepted = 0;
        for (const QJsonValue& command : commands)
            accepted += ZAgentValidator::validate(command.toObject(), 1).ok ? 1 : 0;
        if (accepted != 200)
            state.SkipWithError("a command was refused");
        benchmark::DoNotOptimize(accepted);
    }
}
BENCHMARK(BM_AgentValidate200)->Unit(benchmark::kMicrosecond);

void BM_AgentValidateFloor200(benchmark::State& state)
{
    const QJsonArray& commands = plan();
    const QString items = libraryFolder(QStringLiteral("itm")).path();
    const QString envs = libraryFolder(QStringLiteral("env")).path();
    for (auto _ : state) {
        int found = 0;
        for (const QJsonValue& value : commands) {
            const QJsonObject command = value.toObject();
            const QString target = command.value(QLatin1String("target")).toString();
            if (command.value(QLatin1String("verb")).toString() == QLatin1String("patchEnv"))
                found += QFileInfo::exists(envs + QLatin1Char('/') + target + QStringLiteral(".env")) ? 1 : 0;
            else if (!target.isEmpty())
                found += QFileInfo::exists(items + QLatin1Char('/') + target + QStringLiteral(".itm")) ? 1 : 0;
            else
                found += 1;
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_AgentValidateFloor200)->Unit(benchmark::kMicrosecond);

// The typed requests of the planning table: {prompt, context, answers}.
struct PlanRow
{
    const char* prompt;
    const char* context;
    QStringList answers;
};

const char* const Item = R"({"activeItem":"Apollo","activeEnv":"Space"})";
const char* const Selection = R"({"activeItems":["Apollo","Moon Landing"],"activeEnv":"Space"})";
const char* const Board = R"({"activeEnv":"Space","availableEnvs":["Space","Bare"]})";

const PlanRow PlanRows[] = {
    {"set title to Moon Landing and date to 1969-07-20", Item, {}},
    {"set batch size to 25", Board, {}},
    {"set confirm threshold to 5", Board, {}},
    {"use claude", Board, {}},
    {"set the undo history size", Board, {QStringLiteral("about 40 please")}},
    {"use tmdb images", Board, {}},
    {"check the links", Board, {}},
    {"update metadata for these", Selection, {}},
    {"fill missing metadata", Selection, {}},
    {"suggest tags", Board, {}},
    {"set the poster", Item, {}},
    {"set the title image to https://example.org/a.png", Item, {}},
    {"fetch posters for all items", Item, {}},
    {"find images on fandom", Item, {QStringLiteral("wikipedia")}},
    {"replace the image with a better one", Selection, {}},
    {"get favicons everywhere", Board, {}},
    {"rewrite my notes", Item, {}},
    {"rename to Apollo 11", Item, {}},
    {"clear the description", Board, {}},
    {"set the date to last summer", Item, {}},
    {"set title to X for all environments", Item, {}},
    {"set the description to Found everywhere in Europe", Item, {}},
    {"update the description", Selection, {}},
    {"open these with the default app", Selection, {}},
    {"set fullscreen to false", Board, {}},
    {"find the Apollo missions in this environment?", Board, {}},
    {"make it look cinematic", Board, {}},
    {"propose names", Board, {}},
};

const char* const GuideRows[] = {
    "How do I add a background?",
    "What does the confirm threshold do?",
    "which of my items are missing a date?",
};

// One more item of the library: every other one a web page with its own
// title and notes.
void writeLibraryItem(int i)
{
    ZItem item;
    item.filename = QStringLiteral("library%1").arg(i, 5, 10, QLatin1Char('0'));
    item.label = QStringLiteral("Page %1").arg(i);
    item.hasLabel = true;
    item.targetType = i % 2 == 0 ? QStringLiteral("website/webvideo") : QStringLiteral("file");
    item.target = i % 2 == 0 ? QStringLiteral("https://site%1.example.org/").arg(i)
                             : QStringLiteral("/home/user/file%1.pdf").arg(i);
    item.datatagValues.insert(Title, QVariantList{QStringLiteral("The page of site %1").arg(i)});
    item.saveToFile();
}

// The library's item index, as the program keeps it, at the path the
// selection reads.
ZItemRepository& planIndex()
{
    static ZItemRepository* index = [] {
        auto* repository = new ZItemRepository(QStringLiteral("bench_plan_index"));
        const QString path = libraryFolder(QString()).filePath(QStringLiteral("zm_db"));
        repository->open(path);
        setBatchSelectionIndex(path);
        return repository;
    }();
    return *index;
}

// The item files as a library written before this session has them: each
// an hour old, so every index row is as new as its file.
void ageItemFiles()
{
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-3600);
    const QDir folder = libraryFolder(QStringLiteral("itm"));
    for (const QString& name : folder.entryList({QStringLiteral("*.itm")}, QDir::Files)) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadWrite))
            file.setFileTime(before, QFileDevice::FileModificationTime);
    }
}

void writePlanLibrary()
{
    static const bool written = [] {
        ZBench::productionLogging();
        QList<ZItemPlacement> placements;
        for (const char* name : {"Apollo", "Moon Landing"}) {
            ZItem item;
            item.filename = QString::fromLatin1(name);
            item.label = item.filename;
            item.hasLabel = true;
            item.datatagValues.insert(Title, QVariantList{item.filename + QStringLiteral(" 11")});
            item.saveToFile();
            ZItemPlacement placement;
            placement.filename = item.filename;
            placement.size = QSize(100, 60);
            placements.append(placement);
        }
        // The rest of a small library, on no board: web items, which a
        // favicon request selects, and files.
        for (int i = 0; i < 20; ++i)
            writeLibraryItem(i);
        const bool written = ZEnvironmentFile::write(
            libraryFolder(QStringLiteral("env")).filePath("Space.env"), ZEnvironmentData(), placements);
        ageItemFiles();
        planIndex().reconcile();
        return written;
    }();
    benchmark::DoNotOptimize(written);
}

QString slug(const char* prompt)
{
    QString out;
    for (const QChar c : QString::fromUtf8(prompt).toLower()) {
        if (c.isLetterOrNumber())
            out.append(c);
        else if (!out.endsWith(QLatin1Char('_')))
            out.append(QLatin1Char('_'));
    }
    while (out.endsWith(QLatin1Char('_')))
        out.chop(1);
    return out.left(40);
}

void planRow(benchmark::State& state, const PlanRow* row)
{
    writePlanLibrary();
    const QString prompt = QString::fromUtf8(row->prompt);
    const QJsonObject context = QJsonDocument::fromJson(QByteArray(row->context)).object();
    for (auto _ : state) {
        const QJsonObject planned
            = PlanPipeline::plan(prompt, context, row->answers, ZAgentValidator::Origin::UserTyped);
        benchmark::DoNotOptimize(planned);
    }
}

constexpr int LargeLibrary = 10000;

void writeLargeLibrary()
{
    writePlanLibrary();
    static const bool written = [] {
        for (int i = 20; i < LargeLibrary; ++i)
            writeLibraryItem(i);
        ageItemFiles();
        planIndex().reconcile();
        return true;
    }();
    benchmark::DoNotOptimize(written);
}

// The library-wide request on 10,000 items, from the parse to its card.
void BM_AgentPlanLargeLibrary(benchmark::State& state)
{
    writeLargeLibrary();
    const QJsonObject context = QJsonDocument::fromJson(QByteArray(Board)).object();
    qint64 count = 0;
    for (auto _ : state) {
        const QJsonObject planned = PlanPipeline::plan(
            QStringLiteral("get favicons everywhere"), context, {}, ZAgentValidator::Origin::UserTyped);
        count = planned.value(QStringLiteral("text")).toString().size();
        benchmark::DoNotOptimize(planned);
    }
    state.counters["items"] = LargeLibrary + 2;
    state.counters["card_chars"] = double(count);
}

// Its floor: what the card needs of each item and no more. The folder
// listed with each item file's time (the selection must know which items
// there are, and that each index row is still true of its file), and each
// item's row of the index read once (kind, template, whether it has an icon
// of its own: what decides whether the request selects it). The card does
// this and then reads the five items it names.
void BM_AgentPlanLargeLibraryFloor(benchmark::State& state)
{
    writeLargeLibrary();
    const QDir folder(libraryFolder(QStringLiteral("itm")).absolutePath());
    for (auto _ : state) {
        QHash<QString, qint64> times;
        const QString prefix = folder.path() + QLatin1Char('/');
        for (const QString& file : folder.entryList(
                 {QStringLiteral("*.itm")}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase))
            times.insert(QFileInfo(file).completeBaseName(), ZIndexFileTimes::seconds(prefix + file));
        int current = 0;
        QSqlQuery query(planIndex().database());
        query.setForwardOnly(true);
        query.exec(QStringLiteral("SELECT i.filename, i.last_modified, g.settled_time, i.target_type, i.template_ref, "
                                  "g.custom_icon FROM items i LEFT JOIN item_glance g USING(item_key)"));
        while (query.next()) {
            const qint64 time = query.value(1).toLongLong();
            const bool settled = !query.value(2).isNull() && query.value(2).toLongLong() == time
                && times.value(query.value(0).toString()) == time;
            const bool selected = query.value(3).toString() == QLatin1String("website/webvideo")
                && query.value(4).toString().isEmpty() && query.value(5).toInt() == 0;
            current += settled && selected ? 1 : 0;
        }
        if (current < LargeLibrary / 2)
            state.SkipWithError("the index rows are not those of the files");
        benchmark::DoNotOptimize(current);
    }
}

// Reading each item file once, its values without its picture, as the
// selection read them before it took the index rows.
void BM_AgentPlanLargeLibraryReadEachFile(benchmark::State& state)
{
    writeLargeLibrary();
    for (auto _ : state) {
        int read = 0;
        for (const QString& name : ZItemJsonApi::listItemNames())
            read += ZItemJsonApi::loadItem(name, false).isEmpty() ? 0 : 1;
        benchmark::DoNotOptimize(read);
    }
}

void parseGuideQuestion(benchmark::State& state, const char* prompt)
{
    ZBench::productionLogging();
    const QString question = QString::fromUtf8(prompt);
    const QJsonObject context{{QStringLiteral("activeEnv"), QStringLiteral("Space")}};
    for (auto _ : state) {
        const AgentParseResult parsed = ZAgentParser::parse(question, context);
        benchmark::DoNotOptimize(parsed.answer);
    }
}

const bool Registered = [] {
    for (const PlanRow& row : PlanRows) {
        benchmark::RegisterBenchmark(("BM_AgentPlan/" + slug(row.prompt)).toStdString().c_str(), planRow, &row)
            ->Unit(benchmark::kMicrosecond);
    }
    // After the rows above, which plan on the small library.
    benchmark::RegisterBenchmark("BM_AgentPlanLargeLibrary/get_favicons_everywhere", BM_AgentPlanLargeLibrary)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_AgentPlanLargeLibraryFloor", BM_AgentPlanLargeLibraryFloor)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_AgentPlanLargeLibraryReadEachFile", BM_AgentPlanLargeLibraryReadEachFile)
        ->Unit(benchmark::kMillisecond);
    for (const char* question : GuideRows) {
        benchmark::RegisterBenchmark(
            ("BM_AgentPlanGuide/" + slug(question)).toStdString().c_str(), parseGuideQuestion, question)
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

} // namespace
