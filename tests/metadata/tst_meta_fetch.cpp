#include "ZMetaFetcher.h"
#include "ZServiceHosts.h"
#include "ZTestHooks.h"
#include "tst_meta_http.h"

#include <QNetworkAccessManager>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>

namespace {

using MetaTest::LoopbackHttp;
using MetaTest::reply;

class MetaFetch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* key : {ZServiceHosts::Wikipedia, ZServiceHosts::WikipediaRest, ZServiceHosts::OpenLibrary,
                 ZServiceHosts::TmdbApi, ZServiceHosts::Itunes, ZServiceHosts::Oembed, ZServiceHosts::FandomWiki})
            ZTestHooks::setServiceHost(QString::fromLatin1(key), server.origin());
        ZTestHooks::setServiceHost(QString::fromLatin1(ZServiceHosts::WikipediaDomain), QStringLiteral("127.0.0.1"));
        ZTestHooks::setServiceHost(
            QString::fromLatin1(ZServiceHosts::VideoSiteImages), QUrl(server.origin()).authority());
        ZTestHooks::setTimeScale(0.0);
        ZTestHooks::setMetaFetchWaitObserver([](int) {});
    }
    void TearDown() override
    {
        ZTestHooks::setMetaFetchWaitObserver(nullptr);
        ZTestHooks::setTimeScale(1.0);
        ZTestHooks::resetServiceHosts();
    }
    void serveDune()
    {
        server.setRoute(QStringLiteral("/w/api.php?action=query&list=search&srsearch=Dune&srlimit=6&format=json"),
            {reply(200, R"J({"query":{"search":[{"title":"Dune"}]}})J")});
        server.setRoute(QStringLiteral("/api/rest_v1/page/summary/Dune"),
            {reply(200, R"J({"type":"standard","title":"Dune","extract":"Dune is a novel by Frank Herbert."})J")});
    }
    LoopbackHttp server;
};

TEST_F(MetaFetch, EmptyQueryAndMissingWikiSendNothing)
{
    for (const char* source : {"auto", "fandom", "tmdb", "openlibrary", ""})
        EXPECT_EQ(
            ZMetaFetcher::fetch(QStringLiteral("   "), QLatin1String(source), QStringLiteral("w"), QString(), QString())
                .error,
            QStringLiteral("query is empty"));
    EXPECT_EQ(ZMetaFetcher::fetch(
                  QStringLiteral("Link"), QStringLiteral("fandom"), QStringLiteral("  "), QString(), QString())
                  .error,
        QStringLiteral("fandomWiki is required when source is 'fandom'"));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(MetaFetch, SourceNamesAreExactAndAutoFallsBackToWikipedia)
{
    serveDune();
    // Other spellings go straight to Wikipedia.
    for (const char* source : {"Auto", "TMDB", "wikipedia", ""}) {
        const ZMetaFetcher::FetchResult r = ZMetaFetcher::fetch(
            QStringLiteral("Dune"), QLatin1String(source), QString(), QStringLiteral("movie"), QString());
        EXPECT_EQ(r.source, QStringLiteral("wikipedia")) << source;
        EXPECT_TRUE(server.targets().value(0).contains(QLatin1String("/w/api.php"))) << source;
    }
    // A book that Open Library does not know: the Wikipedia result.
    server.setRoute(QStringLiteral("/search.json"), {reply(200, R"J({"docs":[]})J")});
    const ZMetaFetcher::FetchResult r = ZMetaFetcher::fetch(
        QStringLiteral("Dune"), QStringLiteral("auto"), QString(), QStringLiteral("book"), QString());
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.source, QStringLiteral("wikipedia"));
    // A named service never falls back.
    EXPECT_EQ(
        ZMetaFetcher::fetch(QStringLiteral("Dune"), QStringLiteral("openlibrary"), QString(), QString(), QString())
            .error,
        QStringLiteral("OpenLibrary: no results for 'Dune'"));
}

TEST_F(MetaFetch, ArticleLinkNeedsNoSearch)
{
    server.setRoute(QStringLiteral("/api/rest_v1/page/summary/AC/DC"),
        {reply(200,
            R"J({"type":"standard","title":"AC/DC","extract":"AC/DC are an Australian rock band. They formed in 1973.",
          "thumbnail":{"source":"https://img.example/acdc.jpg"}})J")});
    const QString link = server.url(QStringLiteral("/wiki/AC/DC"));
    const ZMetaFetcher::FetchResult r = ZMetaFetcher::fetch(
        QStringLiteral("whatever"), QStringLiteral("auto"), QString(), QStringLiteral("game"), link);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.title, QStringLiteral("AC/DC"));
    EXPECT_EQ(r.description, QStringLiteral("AC/DC are an Australian rock band."));
    EXPECT_EQ(r.link, link);
    EXPECT_EQ(r.imageUrl, QStringLiteral("https://img.example/acdc.jpg"));
    EXPECT_EQ(r.thumbnailUrl, r.imageUrl);
    EXPECT_EQ(server.targets(), QStringList{QStringLiteral("GET /api/rest_v1/page/summary/AC/DC")});
}

TEST_F(MetaFetch, UnusableLinksMoveTheChainOn)
{
    serveDune();
    server.setRoute(QStringLiteral("/api/rest_v1/page/summary/Dunes"),
        {reply(200, R"J({"type":"disambiguation","title":"Dunes"})J")});
    const char* links[] = {"/wiki/Dunes", "/w/index.php", "/wiki/"};
    for (const char* path : links) {
        const ZMetaFetcher::FetchResult r = ZMetaFetcher::fetch(QStringLiteral("Dune"), QStringLiteral("auto"),
            QString(), QStringLiteral("game"), server.url(QLatin1String(path)));
        EXPECT_TRUE(r.ok) << path;
        EXPECT_EQ(r.description, QStringLiteral("Dune is a novel by Frank Herbert.")) << path;
    }
    // A look-alike host is no link of the service.
    QNetworkAccessManager manager;
    EXPECT_FALSE(ZMetaFetcher::fetchFromPageUrl(QStringLiteral("https://notwikipedia.org/wiki/Dune"), manager).ok);
    EXPECT_TRUE(ZMetaFetcher::hostMatches(QStringLiteral("fr.m.wikipedia.org"), QStringLiteral("wikipedia.org")));
    EXPECT_FALSE(ZMetaFetcher::hostMatches(QStringLiteral("notwikipedia.org"), QStringLiteral("wikipedia.org")));
}

TEST_F(MetaFetch, VideoLinkTakesTheBestStill)
{
    ZTestHooks::setServiceHost(QString::fromLatin1(ZServiceHosts::VideoSite), QStringLiteral("www.youtube.com"));
    const QString still = server.url(QStringLiteral("/vi/abc123/hqdefault.jpg"));
    server.setRoute(QStringLiteral("/oembed"),
        {reply(200,
            QStringLiteral(R"J({"title":"A video","author_name":"Someone","thumbnail_url":"%1"})J")
                .arg(still)
                .toUtf8())});
    server.setRoute(QStringLiteral("/vi/abc123/maxresdefault.jpg"), {reply(200, "jpg", "image/jpeg")});
    QNetworkAccessManager manager;
    const QString link = QStringLiteral("https://youtu.be/abc123");
    ZMetaFetcher::FetchResult r = ZMetaFetcher::fetchFromPageUrl(link, manager);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.source, QStringLiteral("youtube"));
    EXPECT_EQ(r.description, QStringLiteral("Video by Someone."));
    EXPECT_EQ(r.imageUrl, server.url(QStringLiteral("/vi/abc123/maxresdefault.jpg")));
    EXPECT_EQ(r.thumbnailUrl, still);
    EXPECT_EQ(r.link, link);
    EXPECT_EQ(server.targets().value(0), QStringLiteral("GET /oembed?url=https%3A%2F%2Fyoutu.be%2Fabc123&format=json"));
    EXPECT_EQ(server.targets().value(1), QStringLiteral("HEAD /vi/abc123/maxresdefault.jpg"));

    // No full-size still: the thumbnail stays; no author: no description.
    server.setRoute(QStringLiteral("/vi/abc123/maxresdefault.jpg"), {reply(404, "")});
    server.setRoute(QStringLiteral("/oembed"),
        {reply(200,
            QStringLiteral(R"J({"title":"A video","author_name":"","thumbnail_url":"%1"})J").arg(still).toUtf8())});
    r = ZMetaFetcher::fetchFromPageUrl(QStringLiteral("https://www.youtube.com/watch?v=abc123"), manager);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.imageUrl, still);
    EXPECT_TRUE(r.description.isEmpty());

    // A thumbnail of another shape sends no HEAD.
    const qsizetype before = server.requests().size();
    server.setRoute(QStringLiteral("/oembed"),
        {reply(200, R"J({"title":"A video","thumbnail_url":"https://elsewhere.example/t.png"})J")});
    r = ZMetaFetcher::fetchFromPageUrl(link, manager);
    EXPECT_EQ(r.imageUrl, QStringLiteral("https://elsewhere.example/t.png"));
    EXPECT_EQ(server.requests().size(), before + 1);
}

TEST_F(MetaFetch, CallsFromSeveralThreadsAtOnce)
{
    serveDune();
    std::atomic<int> good{0};
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    for (int i = 0; i < 8; ++i)
        pool.start([&good] {
            const ZMetaFetcher::FetchResult r
                = ZMetaFetcher::fetch(QStringLiteral("Dune"), QString(), QString(), QString(), QString());
            if (r.ok && r.title == QLatin1String("Dune"))
                ++good;
        });
    pool.waitForDone();
    EXPECT_EQ(good.load(), 8);
}

} // namespace
