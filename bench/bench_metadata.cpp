// Metadata look-ups: a music art answer of about 1 MB parsed into candidates
// against parsing the same bytes alone, and a series of look-up GETs against
// the same number of plain GETs to the same loopback server.
#include "ZMetaFetcher.h"
#include "ZServiceHosts.h"
#include "ZTestHooks.h"
#include "tst_meta_http.h"

#include <QEventLoop>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <benchmark/benchmark.h>

namespace {

QByteArray itunesAnswer()
{
    QJsonArray results;
    QByteArray size;
    for (int i = 0; results.size() == 0 || size.size() < 1024 * 1024; ++i) {
        results.append(QJsonObject{{QStringLiteral("kind"), QStringLiteral("song")},
            {QStringLiteral("collectionName"), QStringLiteral("Album %1").arg(i)},
            {QStringLiteral("trackName"), QStringLiteral("Track %1").arg(i)},
            {QStringLiteral("artistName"), QStringLiteral("Artist %1").arg(i % 50)},
            {QStringLiteral("releaseDate"), QStringLiteral("2001-03-12T08:00:00Z")},
            {QStringLiteral("artworkUrl100"),
                QStringLiteral("https://is1.example/image/thumb/%1/100x100bb.jpg").arg(i)}});
        if (i % 500 == 0)
            size = QJsonDocument(QJsonObject{{QStringLiteral("results"), results}}).toJson(QJsonDocument::Compact);
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("results"), results}}).toJson(QJsonDocument::Compact);
}

const QByteArray& answer()
{
    static const QByteArray bytes = itunesAnswer();
    return bytes;
}

void MetaParse_Itunes(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ZMetaFetcher::parseItunesResults(QJsonDocument::fromJson(answer())));
    state.SetBytesProcessed(int64_t(state.iterations()) * answer().size());
}
BENCHMARK(MetaParse_Itunes)->Unit(benchmark::kMillisecond);

void MetaParse_BareJson(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(answer()));
    state.SetBytesProcessed(int64_t(state.iterations()) * answer().size());
}
BENCHMARK(MetaParse_BareJson)->Unit(benchmark::kMillisecond);

// As many as the music art search below sends.
const int RequestsPerRun = 7;

MetaTest::LoopbackHttp& server()
{
    static MetaTest::LoopbackHttp s({{QStringLiteral("/search"),
        {MetaTest::reply(
            200, R"J({"results":[{"collectionName":"A","artworkUrl100":"https://x/100x100bb.jpg"}]})J")}}});
    return s;
}

void MetaGets_Lookup(benchmark::State& state)
{
    QNetworkAccessManager manager;
    const QUrl url(server().url(QStringLiteral("/search?term=x")));
    for (auto _ : state)
        for (int i = 0; i < RequestsPerRun; ++i)
            benchmark::DoNotOptimize(ZMetaFetcher::getJson(manager, url, nullptr, nullptr));
}
BENCHMARK(MetaGets_Lookup)->Unit(benchmark::kMillisecond);

// The music chain's services, all answering at once: two iTunes searches,
// Deezer, MusicBrainz with three matching release groups and the Cover Art
// Archive for each: seven requests (no MusicBrainz retry).
MetaTest::LoopbackHttp& musicServer()
{
    static MetaTest::LoopbackHttp s({
        {QStringLiteral("/search"),
            {MetaTest::reply(200,
                R"J({"results":[{"collectionName":"Discovery","artistName":"Daft Punk","artworkUrl100":"https://x/a/100x100bb.jpg"}]})J")}},
        {QStringLiteral("/search/album"),
            {MetaTest::reply(200, R"J({"data":[{"title":"Discovery","cover_xl":"https://x/deezer.jpg"}]})J")}},
        {QStringLiteral("/ws/2/release-group"), {MetaTest::reply(200, R"J({"release-groups":[
            {"id":"g1","title":"Discovery"},{"id":"g2","title":"Discovery"},{"id":"g3","title":"Discovery"}]})J")}},
        {QStringLiteral("/release-group/g1"), {MetaTest::reply(200, R"J({"images":[{"image":"https://x/1.jpg"}]})J")}},
        {QStringLiteral("/release-group/g2"), {MetaTest::reply(200, R"J({"images":[{"image":"https://x/2.jpg"}]})J")}},
        {QStringLiteral("/release-group/g3"), {MetaTest::reply(200, R"J({"images":[{"image":"https://x/3.jpg"}]})J")}},
    });
    return s;
}

void MetaSearchArt_Music(benchmark::State& state)
{
    for (const char* key :
        {ZServiceHosts::Itunes, ZServiceHosts::Deezer, ZServiceHosts::MusicBrainz, ZServiceHosts::CoverArtArchive})
        ZTestHooks::setServiceHost(QString::fromLatin1(key), musicServer().origin());
    for (auto _ : state) {
        const QList<ZMetaFetcher::ArtCandidate> found
            = ZMetaFetcher::searchArt(QStringLiteral("Discovery"), QStringLiteral("music"), 12);
        if (found.size() != 5)
            state.SkipWithError("the music chain did not find its five pictures");
        benchmark::DoNotOptimize(found);
    }
    ZTestHooks::resetServiceHosts();
}
BENCHMARK(MetaSearchArt_Music)->Unit(benchmark::kMillisecond);

// As many plain GETs as the music search sends, to the same server.
void MetaBareGets(benchmark::State& state)
{
    QNetworkAccessManager manager;
    const QUrl url(musicServer().url(QStringLiteral("/search?term=x")));
    for (auto _ : state)
        for (int i = 0; i < RequestsPerRun; ++i) {
            QNetworkReply* reply = manager.get(QNetworkRequest(url));
            QEventLoop loop;
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            if (!reply->isFinished())
                loop.exec();
            benchmark::DoNotOptimize(reply->readAll());
            delete reply;
        }
}
BENCHMARK(MetaBareGets)->Unit(benchmark::kMillisecond);

} // namespace
