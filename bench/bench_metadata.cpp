// Metadata look-ups: a music art answer of about 1 MB parsed into candidates
// against parsing the same bytes alone, and a series of look-up GETs against
// the same number of plain GETs to the same loopback server.
#include "ZMetaFetcher.h"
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

const int RequestsPerRun = 8;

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

void MetaBareGets(benchmark::State& state)
{
    QNetworkAccessManager manager;
    const QUrl url(server().url(QStringLiteral("/search?term=x")));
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
