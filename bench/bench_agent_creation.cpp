// The agent's picture and creation verbs at library scale: the batch image
// search over 200 items beside the same art search and picture store calls
// in a plain loop (the floor it is held against), renaming an item placed on 200 boards, and creating an
// item from a 24-megapixel picture.
#include "../tests/metadata/tst_meta_http.h"
#include "ZAgentDispatcher.h"
#include "ZAgentVerbHandlers.h"
#include "ZDataRoot.h"
#include "ZEnvironmentFile.h"
#include "ZItem.h"
#include "ZItemJsonApi.h"
#include "ZMetaFetcher.h"
#include "ZServiceHosts.h"
#include "ZTestHooks.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>

namespace {

const QString TitleUuid = QString::fromLatin1(ZItemJsonApi::TitleFieldUuid);

QByteArray pngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 80, 120));
    QPainter painter(&image);
    painter.setBrush(QColor(220, 140, 30));
    painter.drawEllipse(width / 5, height / 5, width / 2, height / 2);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void clearFolder(const QString& name)
{
    QDir dir(libraryFolder(name));
    for (const QString& f : dir.entryList(QDir::Files))
        dir.remove(f);
}

// 200 song items without pictures, and a server that finds one cover for
// each at once.
struct ArtLibrary
{
    MetaTest::LoopbackHttp server;
    QStringList names;

    ArtLibrary()
    {
        ZTestHooks::setTimeScale(0.0);
        for (const char* key : {ZServiceHosts::Itunes, ZServiceHosts::Deezer, ZServiceHosts::MusicBrainz,
                 ZServiceHosts::CoverArtArchive, ZServiceHosts::Wikipedia, ZServiceHosts::WikipediaRest})
            ZTestHooks::setServiceHost(QString::fromLatin1(key), server.origin());
        server.setRoute(QStringLiteral("/cover.png"), {MetaTest::reply(200, pngBytes(300, 300), "image/png")});
        server.setRoute(QStringLiteral("/search"),
            {MetaTest::reply(200,
                QStringLiteral(R"J({"results":[{"collectionName":"Song","artistName":"X","artworkUrl100":"%1"}]})J")
                    .arg(server.url(QStringLiteral("/cover.png")))
                    .toUtf8())});
        server.setRoute(QStringLiteral("/search/album"), {MetaTest::reply(200, R"J({"data":[]})J")});
        server.setRoute(QStringLiteral("/ws/2/release-group"), {MetaTest::reply(200, R"J({"release-groups":[]})J")});
        for (int i = 0; i < 200; ++i)
            names << QStringLiteral("song%1").arg(i);
    }
    void resetItems() const
    {
        clearFolder(QStringLiteral("itm"));
        for (const QString& name : names) {
            ZItem item;
            item.filename = name;
            item.targetType = QStringLiteral("file");
            item.target = QStringLiteral("/music/") + name + QStringLiteral(".mp3");
            item.datatagValues.insert(TitleUuid, QVariantList{QStringLiteral("Song")});
            item.saveToFile();
        }
    }
};

void BM_ArtAndStoreLoop(benchmark::State& state)
{
    static ArtLibrary library;
    for (auto _ : state) {
        state.PauseTiming();
        library.resetItems();
        state.ResumeTiming();
        int stored = 0;
        for (const QString& name : library.names) {
            const QList<ZMetaFetcher::ArtCandidate> found
                = ZMetaFetcher::searchArt(QStringLiteral("Song"), QStringLiteral("music"), 3);
            if (found.isEmpty())
                continue;
            if (ZItemJsonApi::setItemImageFromUrl(name, found.first().imageUrl)) {
                ZItemJsonApi::setTitleDecorationFromUrl(name, found.first().imageUrl);
                ++stored;
            }
        }
        if (stored != library.names.size())
            state.SkipWithError("not every item got its picture");
    }
    state.SetItemsProcessed(state.iterations() * library.names.size());
}
BENCHMARK(BM_ArtAndStoreLoop)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AgentBatchSearchImage(benchmark::State& state)
{
    static ArtLibrary library;
    const QJsonObject command{{QStringLiteral("verb"), QStringLiteral("batchSearchImage")},
        {QStringLiteral("filter"), QJsonObject{{QStringLiteral("isGlobal"), true}}}};
    for (auto _ : state) {
        state.PauseTiming();
        library.resetItems();
        state.ResumeTiming();
        const QJsonObject r = ZAgentVerbs::batchSearchImage(command, nullptr);
        if (r.value(QStringLiteral("fetched")).toInt() != library.names.size())
            state.SkipWithError("not every item got its picture");
    }
    state.SetItemsProcessed(state.iterations() * library.names.size());
}
BENCHMARK(BM_AgentBatchSearchImage)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SearchImageVerbLoop(benchmark::State& state)
{
    static ArtLibrary library;
    for (auto _ : state) {
        state.PauseTiming();
        library.resetItems();
        state.ResumeTiming();
        for (const QString& name : library.names) {
            const QJsonObject r = ZAgentVerbs::searchImage(
                QJsonObject{{QStringLiteral("verb"), QStringLiteral("searchImage")}, {QStringLiteral("target"), name}});
            if (r.value(QStringLiteral("status")).toString() != QLatin1String("ok"))
                state.SkipWithError("searchImage failed");
        }
    }
    state.SetItemsProcessed(state.iterations() * library.names.size());
}
BENCHMARK(BM_SearchImageVerbLoop)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RenameItemOn200Boards(benchmark::State& state)
{
    clearFolder(QStringLiteral("itm"));
    clearFolder(QStringLiteral("env"));
    ZItem item;
    item.filename = QStringLiteral("placed");
    item.saveToFile();
    ZItem other;
    other.filename = QStringLiteral("other");
    other.saveToFile();
    for (int b = 0; b < 200; ++b) {
        QList<ZItemPlacement> placements;
        for (const char* name : {"placed", "other"}) {
            ZItemPlacement p;
            p.filename = QLatin1String(name);
            p.size = QSize(100, 80);
            placements.append(p);
        }
        ZEnvironmentFile::write(
            libraryFolder(QStringLiteral("env")).filePath(QStringLiteral("board%1.env").arg(b)), {}, placements);
    }
    QString from = QStringLiteral("placed");
    QString to = QStringLiteral("renamed");
    for (auto _ : state) {
        const QJsonObject r
            = ZAgentVerbs::renameItem(QJsonObject{{QStringLiteral("verb"), QStringLiteral("renameItem")},
                {QStringLiteral("target"), from}, {QStringLiteral("newName"), to}});
        if (r.value(QStringLiteral("envsRewritten")).toArray().size() != 200)
            state.SkipWithError("not every board followed the rename");
        std::swap(from, to);
    }
}
BENCHMARK(BM_RenameItemOn200Boards)->Unit(benchmark::kMillisecond);

void BM_CreateItem24Megapixel(benchmark::State& state)
{
    clearFolder(QStringLiteral("itm"));
    const QString path = QDir(qEnvironmentVariable("ZM_TEST_SCRATCH")).filePath(QStringLiteral("24mp.png"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(pngBytes(6000, 4000));
    }
    int n = 0;
    for (auto _ : state) {
        const QString name = QStringLiteral("big%1").arg(n++);
        const QJsonObject r
            = ZAgentVerbs::createItem(QJsonObject{{QStringLiteral("verb"), QStringLiteral("createItem")},
                                          {QStringLiteral("filename"), name}, {QStringLiteral("imagePath"), path}},
                {});
        if (r.value(QStringLiteral("status")).toString() != QLatin1String("ok"))
            state.SkipWithError("createItem failed");
        state.PauseTiming();
        QFile::remove(libraryFolder(QStringLiteral("itm")).filePath(name + QStringLiteral(".itm")));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CreateItem24Megapixel)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
