// Item search on an index of ZELMOR_BENCH_ITEMS items (100,000 unless set)
// with ten values each, every field of every item filled with text of real
// word frequencies: a few common words ("the", "of", "and") in most values
// of every field, words of a field's own in all its values ("Author",
// "Press"), a skewed vocabulary beside. The searches the board, the panel and
// the MCP host run, of every criteria kind, with words and two-letter terms
// that stand in most values of other fields, OR, NOT and scoped searches
// (the NOT of a common word also as the walk of every value it was before
// the index listed the items lacking such words), each reporting its 95th percentile as p95_ms (goal 20 ms at 100,000 items,
// and at most twice that at 1,000,000), each beside its floor (the same hits
// handed back, their names known beforehand), and one plain LIKE scan of
// every value row; then the grid of 200 hits (goal 1 s), the same grid until
// every hit's tree is made, a grid of 10,000 hits (goal 2 s, beside the list
// of its hits as the floor), and the table of 1,000 hits (goal 0.3 s). The
// hits of every search stay about the same at every library size, so a cost
// that grows with the size is the search's own.
//
// The index is written as a rebuild writes it, by the index's own row
// writer from items made in memory (no item files but those the grids
// open, no pictures: the searches read neither), with the lists of values
// lacking common texts made as a rebuild leaves them. ZELMOR_BENCH_ITEMS=1000000
// measures the million-item library; an index of more than 100,000 items is
// built once (some minutes) and kept in bench-data beside the benchmark, or
// in ZELMOR_BENCH_DATA, under a name of the generator's version, the size
// and the index's schema, and later runs take a copy of it. With
// ZELMOR_BENCH_PLANS set, each search's statement and query plan go to
// standard error before the first search runs.
//
// With ZELMOR_BENCH_INDEX naming an index file made by another writer, the
// searches run on a copy of it, looking for ZELMOR_BENCH_TERM in the field
// named "Title" of the definition "standard", and report the distinct hits.
#include "ZDataRoot.h"
#include "ZDtgRecords.h"
#include "ZEnvironmentData.h"
#include "ZEnvironmentSerializer.h"
#include "ZIndexItemRows.h"
#include "ZIndexRowWriter.h"
#include "ZItem.h"
#include "ZItemRepository.h"
#include "ZPrompt.h"
#include "ZSearchExecutor.h"
#include "ZTreeItem.h"
#include "ZTreeView.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLoggingCategory>
#include <QScrollArea>
#include <QSqlQuery>
#include <QAbstractTableModel>
#include <QTableView>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <climits>
#include <cstdio>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {

const int ItemCount = [] {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("ZELMOR_BENCH_ITEMS", &ok);
    return ok && n >= 1000 ? n : 100000;
}();
constexpr int GridHits = 200;
constexpr int TableHits = 1000;
// The items after the 200 grid hits whose titles also hold "Manyhit": the
// large grid's hits (fewer in a library too small for them).
const int ManyHits = std::clamp(ItemCount - GridHits - TableHits, 0, 10000);
// About 1,000 titles hold "needle", whatever the size.
const int NeedleEvery = std::max(2, ItemCount / 1000) | 1;

struct Bench
{
    std::unique_ptr<ZItemRepository> repo;
    std::unique_ptr<ZSearchExecutor> executor;
    QString titleUuid;
    QString authorUuid;
    QString keywordsUuid;
    QString seriesUuid;
    QString shelfPath;
    QString term;
    bool external = false;
    qint64 valueRows = 0;
};

const char* const Fields[]
    = {"Title", "Description", "Keywords", "Author", "Publisher", "Series", "Language", "Format", "Location", "Notes"};

QString uuidOf(int field)
{
    return QStringLiteral("e0000000-0000-4000-8000-%1").arg(field, 12, 10, QLatin1Char('0'));
}

void writeDefinition()
{
    QList<ZTreeItem*> rows;
    for (int f = 0; f < 10; ++f) {
        auto* row = new ZTreeItem(nullptr);
        row->fieldUuid = uuidOf(f);
        row->setData(QString::fromLatin1(Fields[f]), 0, Qt::EditRole);
        QVariantHash properties{{QStringLiteral("type"), QStringLiteral("text")},
            {QStringLiteral("numlines"), f == 2 ? QStringLiteral("delim") : QStringLiteral("single")}};
        row->setData(properties, 1, ZTreeItem::ValueTypeRole);
        rows.append(row);
    }
    ZDtgRecords::saveFile(libraryFolder(QStringLiteral("dtg")).filePath(QStringLiteral("standard.dtg")), rows, false);
    qDeleteAll(rows);
}

// A small deterministic hash of an item and a field: the dice of the
// generated texts.
quint32 dice(int item, int field, int roll)
{
    quint32 h = quint32(item) * 2654435761u ^ quint32(field + 1) * 40503u ^ quint32(roll + 7) * 2246822519u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    return h;
}

// A word of a 5,000-word vocabulary drawn with the skew of real text: the
// n-th commonest about n times rarer than the first. Built of syllables of
// the letters b d f k l m n p r s t v and vowels, so that "gr", "au", "qz"
// and the marker words below never come from it.
QString vocabularyWord(quint32 roll)
{
    static const char* const onsets[] = {"b", "d", "f", "k", "l", "m", "n", "p", "r", "s", "t", "v"};
    static const char* const vowels[] = {"a", "e", "i", "o", "u"};
    // Log-uniform rank in [0, 5000): rank r is drawn about 1/(r+1) as often.
    const double u = double(roll % 1000003) / 1000003.0;
    int rank = int(std::pow(5000.0, u)) - 1;
    QString word;
    for (int syllables = 2 + rank % 3; syllables > 0; --syllables) {
        word += QLatin1String(onsets[rank % 12]);
        word += QLatin1String(vowels[(rank / 12) % 5]);
        rank = rank / 7 + syllables;
    }
    return word;
}

// A text of a few vocabulary words, most values beginning with the common
// words "the" and "of" and holding "and", as titles, descriptions and notes
// do.
QString proseOf(int item, int field, int words)
{
    QStringList out;
    if (dice(item, field, 0) % 10 < 9)
        out << QStringLiteral("the");
    out << vocabularyWord(dice(item, field, 1));
    if (dice(item, field, 2) % 10 < 7)
        out << QStringLiteral("of");
    for (int w = 0; w < words; ++w) {
        out << vocabularyWord(dice(item, field, 3 + w));
        if (w == 0 && dice(item, field, 9) % 10 < 6)
            out << QStringLiteral("and");
    }
    return out.join(QLatin1Char(' '));
}

// Every field of every item is filled: the common words stand in most values
// of every field, and each field has words of its own in every value
// ("Author" in every author, "Press" in every publisher). The hits of the
// searches below stay about the same at every size: "needle" in about 1,000
// titles, which alone lack the "the" all other titles begin with; "Gridhit"
// in the first 200 titles; "Table Author" as the last 1,000 authors.
QString valueOf(int item, int field)
{
    const bool needle = item % NeedleEvery == 0;
    switch (field) {
    case 0:
        if (item < GridHits)
            return QStringLiteral("Gridhit %1 %2").arg(item).arg(proseOf(item, field, 1));
        return (needle ? QStringLiteral("A ") : QStringLiteral("The ")) + vocabularyWord(dice(item, field, 1))
            + (dice(item, field, 2) % 10 < 7 ? QStringLiteral(" of ") : QStringLiteral(" "))
            + vocabularyWord(dice(item, field, 3))
            + (dice(item, field, 4) % 10 < 6 ? QStringLiteral(" and ") : QStringLiteral(" "))
            + vocabularyWord(dice(item, field, 5)) + (needle ? QStringLiteral(" needle") : QString())
            + (item < GridHits + ManyHits ? QStringLiteral(" Manyhit") : QString()) + QStringLiteral(" %1").arg(item);
    case 2:
        // The needle items alone hold "needle" and "pin" as keywords.
        if (needle)
            return QStringLiteral("needle;pin;") + vocabularyWord(dice(item, field, 1));
        return QStringLiteral("the;") + vocabularyWord(dice(item, field, 1)) + QLatin1Char(';')
            + vocabularyWord(dice(item, field, 2));
    case 3:
        return item >= ItemCount - TableHits ? QStringLiteral("Table Author")
                                             : QStringLiteral("Author %1 %2")
                                                   .arg(item % 500)
                                                   .arg(vocabularyWord(dice(item, field, 1)));
    case 4:
        return QStringLiteral("%1 Press of the %2").arg(vocabularyWord(dice(item, field, 1)),
            vocabularyWord(dice(item, field, 2)));
    case 6:
        return QLatin1String(std::array{"English", "German", "French", "Spanish", "Italian"}[item % 5]);
    case 7:
        return QLatin1String(std::array{"Paperback", "Hardcover", "E-book", "Audio"}[item % 4]);
    case 1:
    case 9:
        return proseOf(item, field, 8) + QStringLiteral(" %1").arg(item % 997);
    default:
        return proseOf(item, field, 3) + QStringLiteral(" %1").arg(item % 997);
    }
}

QString itemName(int i)
{
    return QStringLiteral("item%1").arg(i, 6, 10, QLatin1Char('0'));
}

// The item as the program holds it after reading its file: no picture (the
// search reads none), its ten values.
ZItem itemOf(int i)
{
    ZItem item;
    item.filename = itemName(i);
    item.label = valueOf(i, 0);
    item.targetType = QStringLiteral("file");
    item.datatagFilename = QStringLiteral("standard");
    for (int f = 0; f < 10; ++f)
        item.datatagValues.insert(uuidOf(f), QVariantList{valueOf(i, f)});
    return item;
}

// Bumped whenever the generated library changes, as it names the cached
// index.
constexpr int GeneratorVersion = 1;
// Above this many items the index is built once and kept for later runs:
// a million items take minutes to write.
constexpr int CachedAbove = 100000;

// The statements of an empty index as this program makes it, as a short
// key: a cached index made with other tables, triggers or text indexes is
// not taken.
QString schemaKey()
{
    const QString path = QDir(ZM::dataRoot()).filePath(QStringLiteral("schema_probe"));
    QString text;
    {
        ZItemRepository probe(QStringLiteral("bench_search_schema"));
        probe.open(path);
        QSqlQuery query(probe.database());
        query.exec(QStringLiteral("SELECT group_concat(sql, ';') FROM (SELECT sql FROM sqlite_master WHERE sql IS "
                                  "NOT NULL ORDER BY name)"));
        if (query.next())
            text = query.value(0).toString();
        query.exec(QStringLiteral("PRAGMA user_version"));
        if (query.next())
            text += query.value(0).toString();
    }
    QFile::remove(path);
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
}

// Where the built index of this size is kept: ZELMOR_BENCH_DATA, else the
// folder bench-data beside the benchmark.
QString cachedIndexPath()
{
    QString folder = qEnvironmentVariable("ZELMOR_BENCH_DATA");
    if (folder.isEmpty())
        folder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bench-data"));
    return QDir(folder).filePath(
        QStringLiteral("search-v%1-%2-%3.db").arg(GeneratorVersion).arg(ItemCount).arg(schemaKey()));
}

// The index written as a rebuild writes it: the definitions read from their
// file, each item's row worked out from the item on worker threads (a
// batch ahead of the writer) and written by the index's own row writer, the
// board's placements read from its file.
void buildIndex(ZItemRepository& repo, const QString& shelfPath)
{
    repo.rebuildDataTags();
    QSqlDatabase db = repo.database();
    // Settings of this connection alone, which goes when the index is
    // built: the searches run on one made afresh, as the program makes it.
    // A cache that holds the value index spares a read for most rows
    // written, and a file rebuilt when lost need not wait for the disk.
    QSqlQuery(db).exec(QStringLiteral("PRAGMA cache_size = -1000000"));
    QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous = OFF"));
    // As a rebuild writes them: the value rows alone, which the text
    // indexes take afterwards in steps.
    repo.restartValueTextFill();
    ZIndexRowWriter writer(db);
    constexpr int Chunk = 8192;
    const int threads = std::clamp(QThread::idealThreadCount() - 1, 1, 4);
    const auto rowsOf = [threads](int begin, int end) {
        std::vector<ZIndexItemRow> rows(size_t(end - begin));
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&rows, begin, end, threads, t] {
                for (int i = begin + t; i < end; i += threads)
                    rows[size_t(i - begin)] = ZIndexItemRow::fromItem(itemOf(i));
            });
        }
        for (std::thread& worker : workers)
            worker.join();
        return rows;
    };
    QElapsedTimer timer;
    timer.start();
    auto next = std::async(std::launch::async, rowsOf, 0, std::min(Chunk, ItemCount));
    for (int begin = 0; begin < ItemCount; begin += Chunk) {
        const std::vector<ZIndexItemRow> rows = next.get();
        const int after = begin + Chunk;
        if (after < ItemCount)
            next = std::async(std::launch::async, rowsOf, after, std::min(after + Chunk, ItemCount));
        WriteBatch batch(db);
        for (const ZIndexItemRow& row : rows)
            writer.write(row, true);
        writer.flush();
        if (ItemCount > CachedAbove && (after / Chunk) % 16 == 0)
            fprintf(stderr, "bench_search: %d of %d items indexed, %.0f s\n", std::min(after, ItemCount), ItemCount,
                double(timer.elapsed()) / 1000.0);
    }
    while (repo.fillValueTextIndex(16384) > 0) { }
    QFile board(shelfPath);
    if (!board.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(shelfPath));
    QDataStream stream(&board);
    ZEnvironmentSerializer::writeHeader(stream, ZEnvironmentData{});
    for (int i = 0; i < ItemCount; i += 10) {
        ZItemPlacement placement;
        placement.filename = itemName(i);
        placement.pos = QPointF(i % 1000, i / 1000);
        ZEnvironmentSerializer::writeItem(stream, placement);
    }
    board.close();
    repo.registerEnvironmentFromFile(shelfPath);
}

void generate(Bench& bench)
{
    writeDefinition();
    bench.shelfPath = libraryFolder(QStringLiteral("env")).filePath(QStringLiteral("Shelf.env"));
    const QString dbPath = QDir(ZM::dataRoot()).filePath(QStringLiteral("zm_db"));
    const QString cache = ItemCount > CachedAbove ? cachedIndexPath() : QString();
    const bool reuse = !cache.isEmpty() && QFile::exists(cache);
    if (reuse && !QFile::copy(cache, dbPath))
        qFatal("cannot copy %s", qPrintable(cache));
    if (reuse)
        QFile(dbPath).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    bench.repo = std::make_unique<ZItemRepository>(QStringLiteral("bench_search"));
    bench.repo->open(dbPath);
    // A kept index is brought to the state a rebuild leaves, as a fresh one
    // is below: a list left unfinished would make its searches walk.
    if (reuse)
        bench.repo->finishValueLackLists();
    if (!reuse) {
        buildIndex(*bench.repo, bench.shelfPath);
        bench.repo.reset();
        bench.repo = std::make_unique<ZItemRepository>(QStringLiteral("bench_search"));
        bench.repo->open(dbPath);
        // As the program leaves it after a rebuild: the common texts of
        // each field chosen and their lists made.
        QElapsedTimer lists;
        lists.start();
        bench.repo->finishValueLackLists();
        if (ItemCount > CachedAbove)
            fprintf(stderr, "bench_search: lists of values lacking common texts made, %.1f s\n",
                double(lists.elapsed()) / 1000.0);
        if (!cache.isEmpty()) {
            // The index's last writes (the lists completed) sit in its log
            // until the last connection closes: a copy of the open file
            // alone would keep lists still being made.
            bench.repo.reset();
            QDir().mkpath(QFileInfo(cache).absolutePath());
            const QString part = cache + QStringLiteral(".part");
            QFile::remove(part);
            if (!QFile::copy(dbPath, part) || !QFile::rename(part, cache))
                fprintf(stderr, "bench_search: cannot keep the index in %s\n", qPrintable(cache));
            else
                fprintf(stderr, "bench_search: index kept in %s\n", qPrintable(cache));
            bench.repo = std::make_unique<ZItemRepository>(QStringLiteral("bench_search"));
            bench.repo->open(dbPath);
        }
    }
    // The grid opens each hit's item file.
    for (int i = 0; i < GridHits + ManyHits; ++i)
        itemOf(i).saveToDir(libraryFolder(QStringLiteral("itm")));
    bench.titleUuid = uuidOf(0);
    bench.keywordsUuid = uuidOf(2);
    bench.authorUuid = uuidOf(3);
    bench.seriesUuid = uuidOf(5);
    bench.term = QStringLiteral("needle");
}

void openExternal(Bench& bench, const QString& source)
{
    bench.external = true;
    QDir().mkpath(ZM::dataRoot());
    const QString copy = QDir(ZM::dataRoot()).filePath(QStringLiteral("zm_db"));
    QFile::remove(copy);
    if (!QFile::copy(source, copy))
        qFatal("cannot copy %s", qPrintable(source));
    QFile(copy).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    bench.repo = std::make_unique<ZItemRepository>(QStringLiteral("bench_search"));
    bench.repo->open(copy);
    QSqlQuery query(bench.repo->database());
    // The Title field that items of the "standard" definition use.
    query.exec(QStringLiteral("SELECT df.uid FROM datag_fields df WHERE df.field='Title' AND EXISTS (SELECT 1 FROM "
                              "item_datags id INNER JOIN items i ON i.item_key=id.item_key WHERE "
                              "id.datag_key=df.datag_key AND i.datag_filename='standard') LIMIT 1"));
    if (query.next())
        bench.titleUuid = query.value(0).toString();
    bench.term = qEnvironmentVariable("ZELMOR_BENCH_TERM");
}

Bench& bench()
{
    static Bench* b = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("zm.*=false"));
        auto* made = new Bench;
        const QString external = qEnvironmentVariable("ZELMOR_BENCH_INDEX");
        if (external.isEmpty())
            generate(*made);
        else
            openExternal(*made, external);
        made->executor = std::make_unique<ZSearchExecutor>(made->repo.get());
        QSqlQuery count(made->repo->database());
        count.exec(QStringLiteral("SELECT COUNT(*) FROM item_datags"));
        if (count.next())
            made->valueRows = count.value(0).toLongLong();
        return made;
    }();
    return *b;
}

QVariant single(const QString& text)
{
    return QVariantList{text, text, QStringLiteral("single")};
}

struct GroupSpec
{
    QString combiner;
    QString op;
    QHash<QString, QVariant> values;
};

QHash<QString, QVariant> settingsOf(const QList<GroupSpec>& groups)
{
    QVariantList criteria, data, filtered;
    for (const GroupSpec& g : groups) {
        criteria.append(QVariant(QVariantList{g.combiner, g.op, QStringLiteral("standard")}));
        QHash<QString, QVariant> ticks;
        for (auto it = g.values.cbegin(); it != g.values.cend(); ++it)
            ticks.insert(it.key(), true);
        data.append(QVariant(g.values));
        filtered.append(QVariant(ticks));
    }
    return {{QStringLiteral("searchCriteria"), criteria}, {QStringLiteral("searchData"), data},
        {QStringLiteral("searchDataFiltered"), filtered}};
}

double p95(std::vector<double> ms)
{
    if (ms.empty())
        return 0;
    std::sort(ms.begin(), ms.end());
    return ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.95))];
}

// Runs the headless search to its last hit each iteration.
void runSearch(benchmark::State& state, const QHash<QString, QVariant>& settings, const QString& environment)
{
    Bench& b = bench();
    std::vector<double> times;
    int hits = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QString error;
        const QJsonArray found = b.executor->findItems(settings, environment, INT_MAX, &error);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (!error.isEmpty()) {
            state.SkipWithError(error.toUtf8().constData());
            break;
        }
        hits = int(found.size());
        benchmark::DoNotOptimize(hits);
    }
    state.counters["p95_ms"] = p95(times);
    state.counters["hits"] = hits;
}

bool needsGenerated(benchmark::State& state)
{
    if (!bench().external)
        return true;
    state.SkipWithError("runs on the generated index only");
    return false;
}

void BM_SearchContains(benchmark::State& state)
{
    Bench& b = bench();
    runSearch(state, settingsOf({{{}, QStringLiteral("Contains"), {{b.titleUuid, single(b.term)}}}}), QString());
}

// The searches of every criteria kind, each with few hits beside words that
// stand in most values of other fields (or of its own), two-letter terms,
// OR, NOT and scoped searches.
struct Query
{
    const char* name;
    QList<GroupSpec> (*groups)(const Bench&);
    bool scoped = false;
    // Run as it ran before the index listed the items lacking common
    // texts: each of those lists set aside, so the field is walked.
    bool walked = false;
};

GroupSpec on(const QString& uuid, const char* op, const QVariant& value, const char* combiner = "")
{
    return GroupSpec{QString::fromLatin1(combiner), QString::fromLatin1(op), {{uuid, value}}};
}

QVariant words(const char* text)
{
    return single(QString::fromLatin1(text));
}

QVariant delimitedWords(const char* text)
{
    const QString value = QString::fromLatin1(text);
    return QVariantList{value, value, QStringLiteral("delim")};
}

const Query queries[] = {
    {"contains_rare_word", [](const Bench& b) { return QList{on(b.titleUuid, "Contains", words("needle"))}; }},
    {"contains_word_of_every_author",
        [](const Bench& b) { return QList{on(b.titleUuid, "Contains", words("Author"))}; }},
    {"contains_word_of_every_publisher",
        [](const Bench& b) { return QList{on(b.titleUuid, "Contains", words("Press"))}; }},
    {"two_letters", [](const Bench& b) { return QList{on(b.titleUuid, "Contains", words("gr"))}; }},
    {"two_letters_of_every_author", [](const Bench& b) { return QList{on(b.titleUuid, "Contains", words("au"))}; }},
    {"and_of_two_fields",
        [](const Bench& b) {
            return QList{GroupSpec{{}, QStringLiteral("Contains"),
                {{b.titleUuid, words("needle")}, {b.authorUuid, words("Author 2")}}}};
        }},
    {"or_of_two_fields",
        [](const Bench& b) {
            return QList{on(b.titleUuid, "Contains", words("needle")),
                on(b.authorUuid, "Equals", words("Table Author"), "OR")};
        }},
    {"or_two_letters",
        [](const Bench& b) {
            return QList{on(b.titleUuid, "Contains", words("gr")), on(b.authorUuid, "Contains", words("Table"), "OR")};
        }},
    {"not_common_word", [](const Bench& b) { return QList{on(b.titleUuid, "Does not contain", words("the"))}; }},
    {"not_common_word_walked",
        [](const Bench& b) { return QList{on(b.titleUuid, "Does not contain", words("the"))}; }, false, true},
    {"and_not",
        [](const Bench& b) {
            return QList{on(b.keywordsUuid, "Contains", delimitedWords("pin")),
                on(b.titleUuid, "Does not contain", words("the"), "AND")};
        }},
    {"and_not_walked",
        [](const Bench& b) {
            return QList{on(b.keywordsUuid, "Contains", delimitedWords("pin")),
                on(b.titleUuid, "Does not contain", words("the"), "AND")};
        },
        false, true},
    {"equals", [](const Bench& b) { return QList{on(b.authorUuid, "Equals", words("Table Author"))}; }},
    {"greater_than", [](const Bench& b) { return QList{on(b.authorUuid, "Greater than", words("Table"))}; }},
    {"less_than", [](const Bench& b) { return QList{on(b.titleUuid, "Less than", words("B"))}; }},
    {"any_and_rare_word",
        [](const Bench& b) {
            return QList{on(b.titleUuid, "Contains", words("needle")), on(b.seriesUuid, "Any", words(""), "AND")};
        }},
    {"delimited_equals",
        [](const Bench& b) { return QList{on(b.keywordsUuid, "Equals", delimitedWords("needle;pin"))}; }},
    {"delimited_contains", [](const Bench& b) { return QList{on(b.keywordsUuid, "Contains", delimitedWords("pin"))}; }},
    {"scoped_rare_word", [](const Bench& b) { return QList{on(b.titleUuid, "Contains", words("needle"))}; }, true},
    {"scoped_two_letters", [](const Bench& b) { return QList{on(b.titleUuid, "Contains", words("gr"))}; }, true},
    {"scoped_word_of_every_author",
        [](const Bench& b) { return QList{on(b.titleUuid, "Contains", words("Author"))}; }, true},
};

QHash<QString, QVariant> querySettings(const Query& query)
{
    QHash<QString, QVariant> settings = settingsOf(query.groups(bench()));
    if (query.scoped)
        settings.insert(QStringLiteral("searchLimitScope"), true);
    return settings;
}

// With ZELMOR_BENCH_PLANS set, each search's statement, its values and how
// SQLite means to run it, on standard error before the runs: where the
// time of a slow search goes.
bool showPlans()
{
    if (qEnvironmentVariableIsEmpty("ZELMOR_BENCH_PLANS"))
        return false;
    Bench& b = bench();
    for (const Query& query : queries) {
        const SearchStatement statement = ZSearchExecutorBase::listStatement(
            b.executor->prepareSearch(querySettings(query), query.scoped ? b.shelfPath : QString()));
        QStringList values;
        for (const QVariant& value : statement.values)
            values.append(value.toString());
        fprintf(stderr, "== %s\n%s\n-- values: %s\n", query.name, qPrintable(statement.text),
            qPrintable(values.join(QStringLiteral(" | "))));
        QSqlQuery plan(b.repo->database());
        plan.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + statement.text);
        for (int i = 0; i < statement.values.size(); ++i)
            plan.bindValue(i, statement.values.at(i));
        plan.exec();
        while (plan.next())
            fprintf(stderr, "   %d<-%d %s\n", plan.value(0).toInt(), plan.value(1).toInt(),
                qPrintable(plan.value(3).toString()));
    }
    return true;
}

void BM_Search(benchmark::State& state, const Query& query)
{
    if (!needsGenerated(state))
        return;
    static const bool planned = showPlans();
    benchmark::DoNotOptimize(planned);
    // A list set aside counts as one still being made, which no search
    // reads; it is taken back afterwards.
    QSqlDatabase db = bench().repo->database();
    if (query.walked)
        QSqlQuery(db).exec(QStringLiteral("UPDATE value_lack_texts SET upto = -1 WHERE upto IS NULL"));
    runSearch(state, querySettings(query), query.scoped ? bench().shelfPath : QString());
    if (query.walked)
        QSqlQuery(db).exec(QStringLiteral("UPDATE value_lack_texts SET upto = NULL WHERE upto = -1"));
}

// The floor of each search: its hits handed back as the search hands them
// back (each hit's row read from the items table, one JSON object made of
// it), their names known beforehand. No search can do less than that for
// the same hits; what it costs beyond it is finding them.
void BM_SearchFloor(benchmark::State& state, const Query& query)
{
    if (!needsGenerated(state))
        return;
    Bench& b = bench();
    QString error;
    const QJsonArray found = b.executor->findItems(
        querySettings(query), query.scoped ? b.shelfPath : QString(), INT_MAX, &error);
    QStringList names;
    for (const QJsonValue& hit : found)
        names.append(hit.toObject().value(QStringLiteral("filename")).toString());
    const QString list = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(names)).toJson());
    std::vector<double> times;
    int hits = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QSqlQuery rows(b.repo->database());
        rows.setForwardOnly(true);
        rows.prepare(QStringLiteral("SELECT i.filename, i.label, i.target_type, i.template_ref FROM items i WHERE "
                                    "i.filename IN (SELECT value FROM json_each(?))"));
        rows.addBindValue(list);
        rows.exec();
        QJsonArray out;
        while (rows.next())
            out.append(QJsonObject{{QStringLiteral("filename"), rows.value(0).toString()},
                {QStringLiteral("label"), rows.value(1).toString()},
                {QStringLiteral("targetType"), rows.value(2).toString()},
                {QStringLiteral("templateRef"), rows.value(3).toString()}});
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        hits = int(out.size());
        benchmark::DoNotOptimize(hits);
    }
    state.counters["p95_ms"] = p95(times);
    state.counters["hits"] = hits;
}

const bool queriesRegistered = [] {
    for (const Query& query : queries) {
        benchmark::RegisterBenchmark((std::string("BM_Search/") + query.name).c_str(), BM_Search, query)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(1.0);
        benchmark::RegisterBenchmark((std::string("BM_SearchFloor/") + query.name).c_str(), BM_SearchFloor, query)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.5);
    }
    return true;
}();

// The floor: one LIKE over every value row, with nothing else to do.
void BM_PlainLikeScan(benchmark::State& state)
{
    Bench& b = bench();
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QSqlQuery query(b.repo->database());
        query.prepare(QStringLiteral("SELECT COUNT(*) FROM item_datags WHERE value LIKE ? ESCAPE '\\'"));
        query.addBindValue(
            QStringLiteral("%") + (b.term.isEmpty() ? QStringLiteral("needle") : b.term) + QStringLiteral("%"));
        query.exec();
        query.next();
        benchmark::DoNotOptimize(query.value(0).toInt());
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    state.counters["p95_ms"] = p95(times);
    state.counters["rows_per_s"]
        = benchmark::Counter(double(b.valueRows), benchmark::Counter::kIsIterationInvariantRate);
}

// The hits a grid holds: a row each, between the titles and the stretch.
int gridHits(const QWidget* grid)
{
    const auto* area = qobject_cast<const QScrollArea*>(grid);
    const auto* layout = area && area->widget() ? qobject_cast<QGridLayout*>(area->widget()->layout()) : nullptr;
    return layout ? layout->rowCount() - 2 : 0;
}

// The rows a grid has made: each row's label carries its row number.
int gridRows(const QWidget* grid)
{
    int rows = 0;
    for (const QLabel* label : grid->findChildren<QLabel*>())
        rows = std::max(rows, label->property("row").toInt());
    return rows;
}

// The result windows as a user gets them, built and torn down each time:
// until the window is up (a grid's trees past its first screen are still to
// be made), or with `settled` until a grid has made every hit's tree.
void runWindow(benchmark::State& state, QHash<QString, QVariant> settings, bool grid, bool settled = false)
{
    Bench& b = bench();
    settings.insert(QStringLiteral("isSearchDisplayTree"), grid);
    settings.insert(QStringLiteral("searchDisplay"), QStringList{b.titleUuid, b.authorUuid});
    std::vector<double> times;
    int rows = 0;
    int trees = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        b.executor->executeSearch(settings, QString(), nullptr, nullptr, QString());
        QWidget* window = b.executor->resultsWindow();
        QCoreApplication::processEvents();
        const int shown = grid && window ? gridRows(window) : 0;
        while (settled && window && window->findChildren<ZTreeView*>().size() < shown)
            QCoreApplication::processEvents();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        rows = 0;
        if (auto* table = qobject_cast<QTableView*>(window))
            rows = table->model() ? table->model()->rowCount() : 0;
        else if (window)
            rows = gridHits(window);
        trees = window ? int(window->findChildren<ZTreeView*>().size()) : 0;
        delete window;
    }
    state.counters["p95_ms"] = p95(times);
    // The first window pays for what a process does once (fonts, styles).
    state.counters["first_ms"] = times.empty() ? 0 : times.front();
    state.counters["hits"] = rows;
    if (grid)
        state.counters["trees"] = trees;
}

void BM_GridOf200Hits(benchmark::State& state)
{
    if (!needsGenerated(state))
        return;
    runWindow(state,
        settingsOf({{{}, QStringLiteral("Contains"), {{bench().titleUuid, single(QStringLiteral("Gridhit"))}}}}), true);
}

// The same grid until every hit's tree is made, as after scrolling through it.
void BM_GridOf200HitsSettled(benchmark::State& state)
{
    if (!needsGenerated(state))
        return;
    runWindow(state,
        settingsOf({{{}, QStringLiteral("Contains"), {{bench().titleUuid, single(QStringLiteral("Gridhit"))}}}}), true,
        true);
}

// A grid of 10,000 hits until its window is up: beside listing its hits it
// may cost a stand-in per hit, never each hit's item file, picture and tree.
void BM_GridOf10000Hits(benchmark::State& state)
{
    if (!needsGenerated(state))
        return;
    runWindow(state,
        settingsOf({{{}, QStringLiteral("Contains"), {{bench().titleUuid, single(QStringLiteral("Manyhit"))}}}}), true);
}

// The floor of that grid: the headless search listing the same hits.
void BM_ListOf10000Hits(benchmark::State& state)
{
    if (!needsGenerated(state))
        return;
    runSearch(state,
        settingsOf({{{}, QStringLiteral("Contains"), {{bench().titleUuid, single(QStringLiteral("Manyhit"))}}}}),
        QString());
}

void BM_TableOf1000Hits(benchmark::State& state)
{
    Bench& b = bench();
    const QHash<QString, QVariant> settings = b.external
        ? settingsOf({{{}, QStringLiteral("Contains"), {{b.titleUuid, single(b.term)}}}})
        : settingsOf({{{}, QStringLiteral("Equals"), {{b.authorUuid, single(QStringLiteral("Table Author"))}}}});
    runWindow(state, settings, false);
}

} // namespace

BENCHMARK(BM_SearchContains)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PlainLikeScan)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_GridOf200Hits)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GridOf200HitsSettled)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GridOf10000Hits)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ListOf10000Hits)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TableOf1000Hits)->Unit(benchmark::kMillisecond)->Iterations(5);

namespace {

// A search with tens of thousands of table hits: "the" in Title (on
// another writer's index, ZELMOR_BENCH_TERM), shown with two fields.
QHash<QString, QVariant> manyTableHits()
{
    Bench& b = bench();
    const QString term = b.external && !b.term.isEmpty() ? b.term : QStringLiteral("the");
    QHash<QString, QVariant> settings = settingsOf({{{}, QStringLiteral("Contains"), {{b.titleUuid, single(term)}}}});
    settings.insert(QStringLiteral("isSearchDisplayTree"), false);
    settings.insert(QStringLiteral("searchDisplay"), QStringList{b.titleUuid, b.authorUuid});
    return settings;
}

// The window's own time for a search's table: the search runs on the
// worker, and what is timed is the window's turn that takes its hits and
// makes the table, and the next that shows it.
void BM_TableOfManyHitsAsTheyArrive(benchmark::State& state)
{
    Bench& b = bench();
    const QHash<QString, QVariant> settings = manyTableHits();
    b.executor->setRunsInBackground(true);
    int rows = 0;
    for (auto _ : state) {
        b.executor->executeSearch(settings, QString(), nullptr, nullptr, QString());
        double ms = 0;
        while (b.executor->isSearching()) {
            QElapsedTimer turn;
            turn.start();
            QCoreApplication::processEvents();
            if (b.executor->isSearching()) {
                QThread::usleep(200);
                continue;
            }
            QCoreApplication::processEvents();
            ms = double(turn.nsecsElapsed()) / 1e6;
        }
        state.SetIterationTime(ms / 1000);
        QWidget* window = b.executor->resultsWindow();
        auto* table = qobject_cast<QTableView*>(window);
        rows = table && table->model() ? table->model()->rowCount() : 0;
        delete window;
    }
    b.executor->setRunsInBackground(false);
    state.counters["hits"] = rows;
}

// The strings of a table, and nothing else.
class PlainTableModel : public QAbstractTableModel
{
public:
    explicit PlainTableModel(QList<QStringList> rows, int columns)
        : m_rows(std::move(rows))
        , m_columns(columns)
    { }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : m_columns; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return QVariant();
        return m_rows.at(index.row()).value(index.column());
    }

private:
    QList<QStringList> m_rows;
    int m_columns;
};

// Its floor: a bare table view over a model of the same strings, made and
// shown.
void BM_TableOfManyHitsFloor(benchmark::State& state)
{
    Bench& b = bench();
    b.executor->executeSearch(manyTableHits(), QString(), nullptr, nullptr, QString());
    QList<QStringList> rows;
    int columns = 0;
    if (auto* table = qobject_cast<QTableView*>(b.executor->resultsWindow()); table && table->model()) {
        const QAbstractItemModel* model = table->model();
        columns = model->columnCount();
        for (int r = 0; r < model->rowCount(); ++r) {
            QStringList row;
            for (int c = 0; c < columns; ++c)
                row.append(model->index(r, c).data().toString());
            rows.append(row);
        }
    }
    delete b.executor->resultsWindow();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto* view = new QTableView;
        auto* model = new PlainTableModel(rows, columns);
        model->setParent(view);
        view->setModel(model);
        view->show();
        QCoreApplication::processEvents();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        delete view;
    }
    state.counters["hits"] = int(rows.size());
}

} // namespace

BENCHMARK(BM_TableOfManyHitsAsTheyArrive)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_TableOfManyHitsFloor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
