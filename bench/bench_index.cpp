// The item index on a synthetic library: n items with 20 DataTag values and
// a 1,600 x 1,200 picture each, and 100 environments of 100 placements (or
// n / 100 of them for small n). Run with --benchmark_filter=/1000 for a
// quick look; the figures that matter are the /10000 ones.
//
// BM_FirstIndex is the first start on such a library: the index pass the
// board runs, in slices from the event loop, on a new index file, reported
// per item (goal: at most twice its floor) with the index's size per item
// and what of it the pictures and the text indexes take. Its floor,
// BM_ReadEachItemFileOnce, reads each item file once as the pass must (its
// values and its picture, which the index keeps a small copy of), on as many
// threads as the pass reads them with: what the pass adds is the rows and
// the small pictures it writes.
#include "ZDataRoot.h"
#include "ZDtgRecords.h"
#include "ZEnvironmentFile.h"
#include "ZItem.h"
#include "ZItemRepository.h"
#include "ZTreeItem.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLoggingCategory>
#include <QPainter>
#include <QSqlQuery>
#include <QThread>
#include <QThreadPool>
#include <QUuid>

#include <atomic>
#include <memory>

namespace {

constexpr int FieldCount = 20;
constexpr int Variants = 50; // distinct item files copied around the library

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

QImage picture(int variant)
{
    QImage image(1600, 1200, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((variant * 37) % 360, 160, 200));
    QPainter painter(&image);
    painter.setPen(Qt::black);
    for (int y = 0; y < 1200; y += 12)
        painter.drawLine(0, y, 1600, (y * 7 + variant) % 1200);
    return image;
}

// A library of `n` items (and the environments) in the data root; made once
// per size.
void makeLibrary(int n)
{
    static int made = -1;
    if (made == n)
        return;
    for (const char* sub : {"itm", "env", "dtg"})
        QDir(QDir(ZM::dataRoot()).filePath(QString::fromLatin1(sub))).removeRecursively();
    writeDefinition();
    const QDir items = libraryFolder(QStringLiteral("itm"));
    QList<QByteArray> files;
    for (int v = 0; v < Variants; ++v) {
        ZItem item;
        item.filename = QStringLiteral("variant");
        item.label = QStringLiteral("Item variant %1").arg(v);
        item.targetType = QStringLiteral("file");
        item.target = QStringLiteral("/home/user/Documents/file%1.pdf").arg(v);
        item.datatagFilename = QStringLiteral("bench");
        item.image = picture(v);
        item.imageChanged = true;
        item.hasImage = true;
        for (int f = 0; f < FieldCount; ++f) {
            item.datatagValues.insert(fieldUuids().at(f),
                QVariantList{QStringLiteral("<p>Value <b>%1</b> of field %2 &amp; more</p>").arg(v).arg(f)});
        }
        item.saveToDir(items);
        QFile file(items.filePath(QStringLiteral("variant.itm")));
        file.open(QIODevice::ReadOnly);
        files.append(file.readAll());
    }
    QFile::remove(items.filePath(QStringLiteral("variant.itm")));
    for (int i = 0; i < n; ++i) {
        QFile file(items.filePath(itemName(i) + QStringLiteral(".itm")));
        file.open(QIODevice::WriteOnly);
        file.write(files.at(i % Variants));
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

void BM_FirstIndex(benchmark::State& state)
{
    const int n = int(state.range(0));
    makeLibrary(n);
    const QString path = QDir(ZM::dataRoot()).filePath(QStringLiteral("first_db"));
    qint64 bytes = 0;
    double pictures = 0;
    double texts = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(path);
        QLoggingCategory::setFilterRules(QStringLiteral("zm.*.debug=false\nzm.*.info=false"));
        auto repo = std::make_unique<ZItemRepository>(QStringLiteral("first"));
        repo->open(path);
        bool finished = false;
        QObject::connect(repo.get(), &ZItemRepository::passFinished, [&finished] { finished = true; });
        state.ResumeTiming();
        repo->startReconcile();
        while (!finished)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        state.PauseTiming();
        QSqlQuery query(repo->database());
        query.exec(QStringLiteral("SELECT (SELECT SUM(length(image)) FROM items), (SELECT SUM(length(block)) FROM "
                                  "item_value_grams_data) + (SELECT SUM(length(block)) FROM item_value_pairs_data)"));
        if (query.next()) {
            pictures = query.value(0).toDouble() / n;
            texts = query.value(1).toDouble() / n;
        }
        query = QSqlQuery();
        repo.reset();
        bytes = QFileInfo(path).size();
        state.ResumeTiming();
    }
    state.counters["ms_per_item"] = benchmark::Counter(
        double(n) / 1000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["index_bytes_per_item"] = double(bytes) / n;
    state.counters["picture_bytes_per_item"] = pictures;
    state.counters["text_index_bytes_per_item"] = texts;
}
BENCHMARK(BM_FirstIndex)->Arg(1000)->Arg(10000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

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

void BM_ItemPictureBlob(benchmark::State& state)
{
    makeLibrary(1000);
    auto repo = openIndex();
    ZItem item(itemName(0));
    for (auto _ : state) {
        const QImage image = item.effectiveImage();
        const QImage sized = image.scaled(150, 150, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(repo->pixmapToBlob({QVariant(image), QVariant(sized)}));
    }
}
BENCHMARK(BM_ItemPictureBlob)->Unit(benchmark::kMicrosecond);

} // namespace
