// The item index on a library shaped like a user's: n distinct items, each
// with its own label, target and text in every one of 20 DataTag fields (a
// few common words in most values, the rest drawn from a vocabulary with the
// skew of real text), and a picture of up to 1,600 pixels (50 different
// pictures of several sizes and shapes), and 100 environments of 100
// placements (or n / 100 of them for small n). Run with
// --benchmark_filter=/1000 for a quick look; the figures that matter are the
// /10000 ones.
//
// BM_FirstIndex is the first start on such a library: the index pass the
// board runs, in slices from the event loop, on a new index file, reported
// per item (goal: at most twice its floor; ms_per_item) with the index's size
// per item and what of it the pictures, the text indexes and the value rows
// take, and the largest its log grew during the pass (pass_most_log_bytes).
// The pass writes what a search needs to be right (the item rows, their value rows and
// small pictures); the text indexes are filled after it, in the background,
// and fill_ms_per_item is that fill alone (searches meanwhile scan the rows
// not yet in them). Its floor, BM_ReadEachItemFileOnce, reads each item file
// once as the pass must (the file, its values and its picture, which the
// index keeps a small copy of), on as many threads as the pass reads them
// with: the same reading, without anything written, so what the pass costs
// above it is the rows and the small pictures it writes. Run both in one
// run: BM_ReadEachItemFileOnce/BM_FirstIndex as the filter.
#include "ZDataRoot.h"
#include "ZDisplayScale.h"
#include "ZDtgRecords.h"
#include "ZEnvironmentFile.h"
#include "ZFileHeader.h"
#include "ZIndexItemRows.h"
#include "ZItem.h"
#include "ZItemRepository.h"
#include "ZTreeItem.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLoggingCategory>
#include <QPainter>
#include <QSqlQuery>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>

#include <array>
#include <atomic>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

namespace {

constexpr int FieldCount = 20;
constexpr int Variants = 50; // distinct pictures the items show in turn

QStringList& fieldUuids()
{
    static QStringList uuids = [] {
        QStringList list;
        for (int i = 0; i < FieldCount; ++i)
            list.append(QUuid::createUuid().toString(QUuid::WithoutBraces));
        return list;
    }();
    return uuids;
}

QString itemName(int i)
{
    return QStringLiteral("item%1").arg(i, 5, 10, QLatin1Char('0'));
}

void writeDefinition()
{
    QList<ZTreeItem*> rows;
    for (int i = 0; i < FieldCount; ++i) {
        auto* row = new ZTreeItem(nullptr);
        row->fieldUuid = fieldUuids().at(i);
        row->setData(QStringLiteral("Field %1").arg(i), 0, Qt::EditRole);
        rows.append(row);
    }
    ZDtgRecords::saveFile(libraryFolder(QStringLiteral("dtg")).filePath(QStringLiteral("bench.dtg")), rows, false);
    qDeleteAll(rows);
}

// Pictures of several shapes, the longest edge 1,600 pixels at most.
QImage picture(int variant)
{
    static const QSize sizes[] = {{1600, 1200}, {1200, 1600}, {1600, 900}, {1024, 768}, {800, 800}, {640, 480}};
    const QSize size = sizes[variant % std::size(sizes)];
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((variant * 37) % 360, 160, 200));
    QPainter painter(&image);
    painter.setPen(Qt::black);
    for (int y = 0; y < size.height(); y += 12)
        painter.drawLine(0, y, size.width(), (y * 7 + variant) % size.height());
    return image;
}

quint32 dice(int item, int field, int roll)
{
    quint32 x = quint32(item) * 2654435761u ^ quint32(field) * 40503u ^ quint32(roll) * 2246822519u;
    x ^= x >> 15;
    x *= 2246822519u;
    x ^= x >> 13;
    return x;
}

// A word of a 5,000-word vocabulary, drawn with the skew of real text.
QString word(quint32 roll)
{
    static const char* const onsets[] = {"b", "c", "d", "f", "g", "l", "m", "n", "p", "r", "s", "t"};
    static const char* const vowels[] = {"a", "e", "i", "o", "u"};
    const double u = double(roll % 100000) / 100000.0;
    quint32 rank = quint32(5000.0 * u * u * u);
    QString text;
    for (int i = 0; i < 3; ++i) {
        text += QLatin1String(onsets[rank % 12]);
        text += QLatin1String(vowels[(rank / 12) % 5]);
        rank /= 60;
    }
    return text;
}

// A value of a few words to a few dozen, as titles, names, notes and
// descriptions have them, most beginning with common words and some with
// markup, as the editor stores it.
QString valueText(int item, int field)
{
    const int words = 2 + int(dice(item, field, 0) % (field % 4 == 3 ? 40 : 8));
    QStringList out;
    out << (dice(item, field, 1) % 3 == 0 ? QStringLiteral("A") : QStringLiteral("The"));
    for (int w = 0; w < words; ++w) {
        out << word(dice(item, field, 2 + w));
        if (w % 4 == 1)
            out << (w % 8 == 1 ? QStringLiteral("of the") : QStringLiteral("and"));
    }
    const QString text = out.join(QLatin1Char(' '));
    return field % 5 == 0 ? QStringLiteral("<p>%1 <b>%2</b> &amp; more</p>").arg(text, word(dice(item, field, 99)))
                          : text;
}

// A library of `n` items (and the environments) in the data root; made once
// per size. The pictures' tiers are encoded once and written into every
// item file that shows that picture.
void makeLibrary(int n)
{
    static int made = -1;
    if (made == n)
        return;
    for (const char* sub : {"itm", "env", "dtg"})
        QDir(QDir(ZM::dataRoot()).filePath(QString::fromLatin1(sub))).removeRecursively();
    writeDefinition();
    const QDir items = libraryFolder(QStringLiteral("itm"));
    static std::vector<std::array<QByteArray, ZItem::TierCount>> tiers;
    if (tiers.empty()) {
        for (int v = 0; v < Variants; ++v)
            tiers.push_back(ZItem::encodeTiers(picture(v), defaultItemLongEdge()));
    }
    for (int i = 0; i < n; ++i) {
        ZItem item;
        item.filename = itemName(i);
        item.label = QStringLiteral("%1 %2").arg(word(dice(i, 100, 0)), word(dice(i, 100, 1)));
        item.targetType = QStringLiteral("file");
        item.target = QStringLiteral("/home/user/Documents/%1/%2.pdf").arg(word(dice(i, 101, 0))).arg(i);
        item.datatagFilename = QStringLiteral("bench");
        item.hasImage = true;
        for (int f = 0; f < FieldCount; ++f)
            item.datatagValues.insert(fieldUuids().at(f), QVariantList{valueText(i, f)});
        QFile file(items.filePath(item.filename + QStringLiteral(".itm")));
        file.open(QIODevice::WriteOnly);
        QDataStream stream(&file);
        ZFileHeader::write(stream, ZFileHeader::MagicItem, ZItem::FormatVersion);
        item.saveTiered(stream, tiers.at(size_t(i % Variants)).data());
    }
    const int envs = qMin(100, qMax(1, n / 100));
    for (int e = 0; e < envs; ++e) {
        QList<ZItemPlacement> placements;
        for (int p = 0; p < 100; ++p) {
            ZItemPlacement placement;
            placement.filename = itemName((e * 100 + p) % n);
            placement.pos = QPointF(p * 10.0, e * 10.0);
            placements.append(placement);
        }
        ZEnvironmentFile::write(libraryFolder(QStringLiteral("env")).filePath(QStringLiteral("env%1.env").arg(e)),
            ZEnvironmentData(), placements);
    }
    ZItem::clearTemplateStore();
    made = n;
}

std::unique_ptr<ZItemRepository> openIndex()
{
    // The figures are for the work, not for printing a debug line per
    // placement read.
    QLoggingCategory::setFilterRules(QStringLiteral("zm.*.debug=false\nzm.*.info=false"));
    auto repo = std::make_unique<ZItemRepository>(QStringLiteral("bench"));
    repo->open(QDir(ZM::dataRoot()).filePath(QStringLiteral("zm_db")));
    return repo;
}

void BM_FullRebuild(benchmark::State& state)
{
    makeLibrary(int(state.range(0)));
    auto repo = openIndex();
    for (auto _ : state)
        repo->fullRebuild();
    state.counters["items"] = double(state.range(0));
    state.counters["s_per_item"] = benchmark::Counter(
        double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FullRebuild)->Arg(1000)->Arg(10000)->Unit(benchmark::kSecond)->Iterations(1);

// The three steps alone, to show where a rebuild spends its time.
void BM_RebuildDataTags(benchmark::State& state)
{
    makeLibrary(int(state.range(0)));
    auto repo = openIndex();
    for (auto _ : state)
        repo->rebuildDataTags();
}
BENCHMARK(BM_RebuildDataTags)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RebuildItems(benchmark::State& state)
{
    makeLibrary(int(state.range(0)));
    auto repo = openIndex();
    repo->rebuildDataTags();
    for (auto _ : state)
        repo->rebuildItems();
}
BENCHMARK(BM_RebuildItems)->Arg(1000)->Arg(10000)->Unit(benchmark::kSecond)->Iterations(1);

void BM_RebuildEnvironments(benchmark::State& state)
{
    makeLibrary(int(state.range(0)));
    auto repo = openIndex();
    repo->fullRebuild();
    for (auto _ : state)
        repo->rebuildEnvironments();
}
BENCHMARK(BM_RebuildEnvironments)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReconcileUnchanged(benchmark::State& state)
{
    makeLibrary(int(state.range(0)));
    auto repo = openIndex();
    repo->fullRebuild();
    for (auto _ : state)
        repo->reconcile();
}
BENCHMARK(BM_ReconcileUnchanged)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A repository on a new index file at `path`, and the two moments the
// first-index benchmarks wait for: the pass's end and the text indexes'
// fill's end.
struct FirstIndexRun
{
    std::unique_ptr<ZItemRepository> repo;
    bool finished = false;
    bool filled = false;

    FirstIndexRun(const QString& path, const QString& connection)
    {
        for (const char* part : {"", "-wal", "-shm"})
            QFile::remove(path + QLatin1String(part));
        QLoggingCategory::setFilterRules(QStringLiteral("zm.*.debug=false\nzm.*.info=false"));
        repo = std::make_unique<ZItemRepository>(connection);
        repo->open(path);
        QObject::connect(repo.get(), &ZItemRepository::passFinished, [this] { finished = true; });
        QObject::connect(repo.get(), &ZItemRepository::valueTextFillProgress,
            [this](int done, int total) { filled = done == total; });
    }
    static void waitFor(const bool& flag)
    {
        while (!flag)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
};

// The longest the event loop waits between two turns while it runs: the
// window's worst stall, commits included. A timer of a few milliseconds,
// not of none, so the loop still sleeps while a pass waits for its reads;
// `turn` hears each wait (the timer's own interval taken off).
struct TurnWatch
{
    static constexpr int TurnMs = 10;
    QElapsedTimer since;
    QTimer timer;

    explicit TurnWatch(std::function<void(double)> turn)
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(TurnMs);
        QObject::connect(&timer, &QTimer::timeout, [this, turn = std::move(turn)] {
            if (since.isValid())
                turn(double(since.nsecsElapsed()) / 1e6 - TurnMs);
            since.start();
        });
    }
};

void BM_FirstIndex(benchmark::State& state)
{
    const int n = int(state.range(0));
    makeLibrary(n);
    const QString path = QDir(ZM::dataRoot()).filePath(QStringLiteral("first_db"));
    qint64 bytes = 0;
    qint64 passBytes = 0;
    double pictures = 0;
    double texts = 0;
    double values = 0;
    double fillSeconds = 0;
    double worstTurnMs = 0;
    qint64 mostLog = 0;
    for (auto _ : state) {
        state.PauseTiming();
        FirstIndexRun run(path, QStringLiteral("first"));
        auto& repo = run.repo;
        const QString log = path + QStringLiteral("-wal");
        TurnWatch turns([&worstTurnMs, &mostLog, &log](double ms) {
            worstTurnMs = qMax(worstTurnMs, ms);
            // The largest the log grew while the pass wrote, which its
            // bound is meant to keep near the limit.
            mostLog = qMax(mostLog, QFileInfo(log).size());
        });
        state.ResumeTiming();
        repo->startReconcile();
        turns.timer.start();
        FirstIndexRun::waitFor(run.finished);
        turns.timer.stop();
        state.PauseTiming();
        // The file and its log: what the pass wrote, checkpointed or not.
        passBytes = QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size();
        // The text indexes, filled in the background once the pass is done:
        // timed on their own, as the program is usable meanwhile.
        QElapsedTimer fill;
        fill.start();
        FirstIndexRun::waitFor(run.filled);
        fillSeconds = double(fill.nsecsElapsed()) / 1e9;
        QSqlQuery query(repo->database());
        query.exec(QStringLiteral("SELECT (SELECT SUM(length(image)) FROM items), (SELECT SUM(length(block)) FROM "
                                  "item_value_grams_data) + (SELECT SUM(length(block)) FROM item_value_pairs_data)"));
        if (query.next()) {
            pictures = query.value(0).toDouble() / n;
            texts = query.value(1).toDouble() / n;
        }
        // The value rows, in their table and in the index that searches by
        // field read alone (where SQLite tells the pages of each).
        if (query.exec(QStringLiteral("SELECT SUM(pgsize) FROM dbstat WHERE name IN ('item_datags', "
                                      "'item_datags_by_field')"))
            && query.next())
            values = query.value(0).toDouble() / n;
        query = QSqlQuery();
        repo.reset();
        bytes = QFileInfo(path).size();
        state.ResumeTiming();
    }
    state.counters["ms_per_item"] = benchmark::Counter(
        double(n) / 1000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["fill_ms_per_item"] = fillSeconds * 1000.0 / n;
    state.counters["worst_turn_ms"] = worstTurnMs;
    state.counters["pass_bytes_per_item"] = double(passBytes) / n;
    state.counters["pass_most_log_bytes"] = double(mostLog);
    state.counters["index_bytes_per_item"] = double(bytes) / n;
    state.counters["picture_bytes_per_item"] = pictures;
    state.counters["text_index_bytes_per_item"] = texts;
    state.counters["value_row_bytes_per_item"] = values;
}
BENCHMARK(BM_FirstIndex)->Arg(1000)->Arg(10000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The background fill of the text indexes on its own, after a first
// index's pass: its total time (the benchmark's time), the longest the event
// loop waited between two turns while it ran (worst_turn_ms), and the
// largest the index's write-ahead log grew meanwhile (most_log_bytes, from
// when the fill first started it over), which the checkpoints are meant to
// keep bounded, beside what the pass had left in it (pass_log_bytes). Run beside BM_FirstIndex, and
// with the machine loaded as well as quiet.
void BM_BackgroundFill(benchmark::State& state)
{
    const int n = int(state.range(0));
    makeLibrary(n);
    const QString path = QDir(ZM::dataRoot()).filePath(QStringLiteral("fill_db"));
    double worstTurnMs = 0;
    qint64 mostLog = 0;
    qint64 startLog = 0;
    bool startedOver = false;
    for (auto _ : state) {
        state.PauseTiming();
        FirstIndexRun run(path, QStringLiteral("fill"));
        auto& repo = run.repo;
        repo->startReconcile();
        FirstIndexRun::waitFor(run.finished);
        TurnWatch turns([&](double ms) {
            worstTurnMs = qMax(worstTurnMs, ms);
            // The pass's log stays until the fill's first window starts it
            // over: counted from then, or wholly when it never is.
            const qint64 log = QFileInfo(path + QStringLiteral("-wal")).size();
            if (log < startLog && !startedOver) {
                startedOver = true;
                mostLog = 0;
            }
            mostLog = qMax(mostLog, log);
        });
        // What the pass left in the log, before the fill wrote any.
        startLog = QFileInfo(path + QStringLiteral("-wal")).size();
        state.ResumeTiming();
        turns.timer.start();
        FirstIndexRun::waitFor(run.filled);
        turns.timer.stop();
        state.PauseTiming();
        repo.reset();
        state.ResumeTiming();
    }
    state.counters["worst_turn_ms"] = worstTurnMs;
    state.counters["most_log_bytes"] = double(mostLog);
    state.counters["pass_log_bytes"] = double(startLog);
}
BENCHMARK(BM_BackgroundFill)->Arg(1000)->Arg(10000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// A board of n placements, each a distinct item of an indexed library of n
// items, found by the pass of the next start (a board saved by another
// program, or the first index's last step): the longest the event loop
// waited between two turns while the pass wrote the board's rows
// (board_worst_turn_ms, from the environments step's first report to the
// pass's end), the same over the whole pass (worst_turn_ms), and the pass's
// time. Run with the machine loaded as well as quiet.
void BM_LargeBoardRows(benchmark::State& state)
{
    const int n = int(state.range(0));
    makeLibrary(n);
    // Made first: it leaves the debug lines of each placement written out.
    FirstIndexRun run(QDir(ZM::dataRoot()).filePath(QStringLiteral("board_db")), QStringLiteral("board"));
    const QString board = libraryFolder(QStringLiteral("env")).filePath(QStringLiteral("wide.env"));
    {
        QList<ZItemPlacement> placements;
        placements.reserve(n);
        for (int i = 0; i < n; ++i) {
            ZItemPlacement placement;
            placement.filename = itemName(i);
            placement.pos = QPointF((i % 200) * 10.0, (i / 200) * 10.0);
            placements.append(placement);
        }
        ZEnvironmentFile::write(board, ZEnvironmentData(), placements);
    }
    run.repo->fullRebuild();
    double worstTurnMs = 0;
    double boardWorstTurnMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            // The board unknown to the index again, every row of it to write.
            QSqlQuery forget(run.repo->database());
            forget.exec(QStringLiteral("DELETE FROM environment_items WHERE env_key IN (SELECT env_key FROM "
                                       "environment_names WHERE env_name='wide')"));
            forget.exec(QStringLiteral("DELETE FROM environment_names WHERE env_name='wide'"));
        }
        run.finished = false;
        bool boardStep = false;
        const QMetaObject::Connection step = QObject::connect(
            run.repo.get(), &ZItemRepository::progressUpdated, [&boardStep](int, int, const QString& label) {
                boardStep = boardStep || label.startsWith(QLatin1String("Updating environments"));
            });
        TurnWatch turns([&](double ms) {
            worstTurnMs = qMax(worstTurnMs, ms);
            if (boardStep)
                boardWorstTurnMs = qMax(boardWorstTurnMs, ms);
        });
        state.ResumeTiming();
        run.repo->startReconcile();
        turns.timer.start();
        FirstIndexRun::waitFor(run.finished);
        turns.timer.stop();
        QObject::disconnect(step);
    }
    {
        QSqlQuery rows(run.repo->database());
        rows.exec(QStringLiteral("SELECT count(*) FROM environment_items WHERE env_key IN (SELECT env_key FROM "
                                 "environment_names WHERE env_name='wide')"));
        state.counters["board_rows"] = rows.next() ? rows.value(0).toDouble() : -1;
    }
    state.counters["worst_turn_ms"] = worstTurnMs;
    state.counters["board_worst_turn_ms"] = boardWorstTurnMs;
}
BENCHMARK(BM_LargeBoardRows)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ReadEachItemFileOnce(benchmark::State& state)
{
    const int n = int(state.range(0));
    makeLibrary(n);
    QThreadPool pool;
    pool.setMaxThreadCount(qBound(1, QThread::idealThreadCount() - 1, 16));
    const QDir folder = libraryFolder(QStringLiteral("itm"));
    for (auto _ : state) {
        std::atomic<int> read{0};
        for (int i = 0; i < n; ++i) {
            pool.start([&read, &folder, name = itemName(i)] {
                if (const std::shared_ptr<ZItem> item = ZItem::loadFromDir(folder, name))
                    read += item->effectiveImage().isNull() ? 0 : 1;
            });
        }
        pool.waitForDone();
        benchmark::DoNotOptimize(read.load());
    }
    state.counters["ms_per_item"] = benchmark::Counter(
        double(n) / 1000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadEachItemFileOnce)->Arg(1000)->Arg(10000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// One item's share of rebuildItems: reading the file, and writing its row.
void BM_LoadItem(benchmark::State& state)
{
    makeLibrary(1000);
    int i = 0;
    for (auto _ : state) {
        ZItem item(itemName(i++ % 1000));
        benchmark::DoNotOptimize(item.label);
    }
}
BENCHMARK(BM_LoadItem)->Unit(benchmark::kMicrosecond);

void BM_UpsertLoadedItem(benchmark::State& state)
{
    makeLibrary(1000);
    auto repo = openIndex();
    repo->fullRebuild();
    ZItem item(itemName(0));
    for (auto _ : state) {
        WriteBatch batch(repo->database());
        repo->upsertItem(&item);
    }
}
BENCHMARK(BM_UpsertLoadedItem)->Unit(benchmark::kMicrosecond);

// The items row's picture of one item, from the smallest tier of its file
// as the pass reads it: as the row keeps it (/0: JPEG, the picture being
// opaque), and as a PNG (/1), what the row kept before, for comparison.
void BM_ItemPictureBlob(benchmark::State& state)
{
    makeLibrary(1000);
    ZItem item(itemName(0));
    const QImage thumbnail = item.glancePicture().thumbnail;
    const bool png = state.range(0) == 1;
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray blob = png
            ? ZIndexPictures::blobOf({QVariant(thumbnail),
                QVariant(thumbnail.scaled(150, 150, Qt::KeepAspectRatio, Qt::SmoothTransformation))})
            : ZIndexPictures::itemPictureOf(thumbnail);
        bytes = blob.size();
        benchmark::DoNotOptimize(blob.constData());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_ItemPictureBlob)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
