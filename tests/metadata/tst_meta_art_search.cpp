#include "ZMetaFetcher.h"
#include "ZServiceHosts.h"
#include "ZTestHooks.h"
#include "tst_meta_http.h"

#include <QMutex>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>

namespace {

using MetaTest::LoopbackHttp;
using MetaTest::reply;

// A Wikipedia look-up that finds `title` with a lead picture; every other
// action-API request (categories) gets the same harmless search answer.
void serveArticle(LoopbackHttp& server, const QString& title, const QString& image)
{
    server.setRoute(QStringLiteral("/w/api.php"),
        {reply(200, QStringLiteral(R"J({"query":{"search":[{"title":"%1"}]}})J").arg(title).toUtf8())});
    QString path = title;
    path.replace(QLatin1Char(' '), QLatin1Char('_'));
    server.setRoute(QStringLiteral("/api/rest_v1/page/summary/") + QString::fromLatin1(QUrl::toPercentEncoding(path)),
        {reply(200,
            QStringLiteral(R"J({"type":"standard","title":"%1","extract":"About it.",
              "originalimage":{"source":"%2","width":800,"height":600}})J")
                .arg(title, image)
                .toUtf8())});
}

QByteArray itunes(const QStringList& entries)
{
    return "{\"results\":[" + entries.join(QLatin1Char(',')).toUtf8() + "]}";
}

QString itunesEntry(const QString& name, const QString& artist, const QString& art)
{
    return QStringLiteral(R"J({"collectionName":"%1","artistName":"%2","artworkUrl100":"%3"})J").arg(name, artist, art);
}

QStringList paths(const LoopbackHttp& server)
{
    QStringList list;
    for (const MetaTest::Request& r : server.requests())
        list.append(r.method + QLatin1Char(' ') + r.target.section(QLatin1Char('?'), 0, 0));
    return list;
}

QStringList sources(const QList<ZMetaFetcher::ArtCandidate>& list)
{
    QStringList out;
    for (const ZMetaFetcher::ArtCandidate& c : list)
        out.append(c.source + QLatin1Char(':') + c.imageUrl);
    return out;
}

class MetaArtSearch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* key : {ZServiceHosts::Wikipedia, ZServiceHosts::WikipediaRest, ZServiceHosts::OpenLibrary,
                 ZServiceHosts::OpenLibraryCovers, ZServiceHosts::TmdbApi, ZServiceHosts::TmdbWeb,
                 ZServiceHosts::TmdbImages, ZServiceHosts::Itunes, ZServiceHosts::Deezer, ZServiceHosts::Tvmaze,
                 ZServiceHosts::MusicBrainz, ZServiceHosts::CoverArtArchive, ZServiceHosts::Steam,
                 ZServiceHosts::SteamImages})
            ZTestHooks::setServiceHost(QString::fromLatin1(key), server.origin());
        ZTestHooks::setTimeScale(0.0);
        ZTestHooks::setMetaFetchWaitObserver([this](int ms) {
            QMutexLocker lock(&waitsMutex);
            waits.append(ms);
        });
    }
    void TearDown() override
    {
        ZTestHooks::setMetaFetchWaitObserver(nullptr);
        ZMetaFetcher::setTmdbKeySource(nullptr);
        ZTestHooks::setTimeScale(1.0);
        ZTestHooks::resetServiceHosts();
    }
    QString art(const QString& name) const { return server.url(QStringLiteral("/img/") + name); }

    LoopbackHttp server;
    QMutex waitsMutex;
    QList<int> waits;
};

TEST_F(MetaArtSearch, NothingToSearchSendsNothing)
{
    const struct
    {
        const char* query;
        int limit;
    } cases[] = {{"Dune", 0}, {"Dune", -3}, {"   ", 5}, {"", 5}};
    for (const auto& c : cases) {
        for (const char* type : {"tv", "game", "book", "music", "movie", "auto"})
            EXPECT_TRUE(ZMetaFetcher::searchArt(QLatin1String(c.query), QLatin1String(type), c.limit).isEmpty());
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(MetaArtSearch, MusicChainOrderRetryDedupeAndLateCut)
{
    // The song and the album search offer the same cover: listed once.
    server.setRoute(QStringLiteral("/search"),
        {reply(200, itunes({itunesEntry("Discovery", "Daft Punk", art("a/100x100bb.jpg"))})),
            reply(200,
                itunes({itunesEntry("Discovery", "Daft Punk", art("a/100x100bb.jpg")),
                    itunesEntry("Alive", "Daft Punk", art("b/100x100bb.jpg"))}))});
    server.setRoute(QStringLiteral("/search/album"),
        {reply(200,
            QStringLiteral(R"J({"data":[{"title":"Discovery","artist":{"name":"Daft Punk"},"cover_xl":"%1"}]})J")
                .arg(art("deezer.jpg"))
                .toUtf8())});
    // First answer is not JSON (the rate limit page): one retry.
    server.setRoute(QStringLiteral("/ws/2/release-group"),
        {reply(503, "<html>slow down</html>", "text/html"), reply(200, R"J({"release-groups":[
              {"id":"g-missing","title":"Discovery","artist-credit":[{"name":"Daft Punk"}]},
              {"id":"","title":"Discovery"},
              {"id":"g-other","title":"Random Access Memories"},
              {"id":"g/one","title":"Discovery","first-release-date":"2001-03-12","artist-credit":[{"name":"Daft Punk"}]}]})J")});
    server.setRoute(QStringLiteral("/release-group/g-missing"), {reply(404, R"J({"error":"none"})J")});
    server.setRoute(QStringLiteral("/release-group/g%2Fone"),
        {reply(200,
            QStringLiteral(R"J({"images":[{"image":"%1","thumbnails":{"large":"%2"}}]})J")
                .arg(art("caa.jpg"), art("caa-large.jpg"))
                .toUtf8())});

    const QList<ZMetaFetcher::ArtCandidate> all
        = ZMetaFetcher::searchArt(QStringLiteral("  Discovery "), QStringLiteral("music"), 10);
    const QStringList sent = server.targets();
    ASSERT_EQ(sent.size(), 7) << sent.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(sent.at(0), QStringLiteral("GET /search?term=Discovery&media=music&entity=song&limit=6"));
    EXPECT_EQ(sent.at(1), QStringLiteral("GET /search?term=Discovery&media=music&entity=album&limit=6"));
    EXPECT_EQ(sent.at(2), QStringLiteral("GET /search/album?q=Discovery&limit=6"));
    EXPECT_EQ(sent.at(3), QStringLiteral("GET /ws/2/release-group?query=Discovery&fmt=json&limit=3"));
    EXPECT_EQ(sent.at(4), sent.at(3));
    // The id is one encoded path segment; the group that does not match
    // the query and the one without an id are never asked for.
    EXPECT_EQ(sent.at(5), QStringLiteral("GET /release-group/g-missing"));
    EXPECT_EQ(sent.at(6), QStringLiteral("GET /release-group/g%2Fone"));
    EXPECT_EQ(waits, QList<int>{1100});
    EXPECT_EQ(server.requests().at(0).headers.value(QStringLiteral("user-agent")),
        QString::fromLatin1(ZMetaFetcher::userAgent()));

    EXPECT_EQ(sources(all),
        (QStringList{QStringLiteral("itunes:") + art("a/1200x1200bb.jpg"),
            QStringLiteral("itunes:") + art("b/1200x1200bb.jpg"), QStringLiteral("deezer:") + art("deezer.jpg"),
            QStringLiteral("musicbrainz:") + art("caa.jpg")}));
    const ZMetaFetcher::ArtCandidate& caa = all.last();
    EXPECT_EQ(caa.thumbnailUrl, art("caa-large.jpg"));
    EXPECT_EQ(caa.title, QStringLiteral("Discovery \u2014 Daft Punk (2001)"));
    EXPECT_EQ(caa.width, 1500);
    EXPECT_EQ(caa.height, 1500);

    // A small limit still runs the whole chain and cuts at the end.
    const qsizetype before = server.requests().size();
    const QList<ZMetaFetcher::ArtCandidate> one
        = ZMetaFetcher::searchArt(QStringLiteral("Discovery"), QStringLiteral("music"), 1);
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one.at(0).imageUrl, art("a/1200x1200bb.jpg"));
    EXPECT_LE(server.requests().size() - before, 8);
    EXPECT_TRUE(paths(server).mid(before).contains(QStringLiteral("GET /release-group/g%2Fone")));
}

TEST_F(MetaArtSearch, TvFallsBackToWikipediaOnlyWhenNothingElseFound)
{
    serveArticle(server, QStringLiteral("Severance (TV series)"), art("wiki.jpg"));
    server.setRoute(QStringLiteral("/search/shows"),
        {reply(200,
            QStringLiteral(R"J([{"show":{"name":"Severance","premiered":"2022-02-18","image":{"original":"%1"}}},
                                {"show":{"name":"Unrelated Show","image":{"original":"%2"}}},
                                {"show":{"name":"Severance","image":null}}])J")
                .arg(art("tvmaze.jpg"), art("other.jpg"))
                .toUtf8())});
    server.setRoute(QStringLiteral("/search"), {reply(200, itunes({itunesEntry("Anything", "", art("it.jpg"))}))});
    QList<ZMetaFetcher::ArtCandidate> got
        = ZMetaFetcher::searchArt(QStringLiteral("Severance"), QStringLiteral("tv"), 12);
    EXPECT_EQ(sources(got),
        (QStringList{QStringLiteral("tvmaze:") + art("tvmaze.jpg"), QStringLiteral("itunes:") + art("it.jpg")}));
    EXPECT_EQ(got.at(0).title, QStringLiteral("Severance (2022)"));
    EXPECT_EQ(
        server.targets().at(1), QStringLiteral("GET /search?term=Severance&media=tvShow&entity=tvSeason&limit=6"));
    EXPECT_FALSE(paths(server).contains(QStringLiteral("GET /w/api.php")));

    // Nothing from TVmaze (after the match test) nor iTunes: Wikipedia.
    server.setRoute(QStringLiteral("/search/shows"),
        {reply(200,
            QStringLiteral(R"J([{"show":{"name":"Unrelated","image":{"medium":"%1"}}}])J")
                .arg(art("x.jpg"))
                .toUtf8())});
    server.setRoute(QStringLiteral("/search"), {reply(500, "")});
    got = ZMetaFetcher::searchArt(QStringLiteral("Severance"), QStringLiteral("tv"), 12);
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got.at(0).source, QStringLiteral("wikipedia"));
    EXPECT_EQ(got.at(0).imageUrl, art("wiki.jpg"));
    EXPECT_EQ(got.at(0).width, 800);
}

TEST_F(MetaArtSearch, GameProbesImagesAndLooksForVideoGameLast)
{
    server.setRoute(QStringLiteral("/api/storesearch/"), {reply(200, R"J({"items":[
        {"id":0,"name":"No id"},{"id":10,"name":""},{"id":11,"name":"Portal"},
        {"id":12,"name":"Portal 2"},{"id":13,"name":"Portal Stories"},{"id":14,"name":"Portal 3"}]})J")});
    // Game 11 has none of the pictures and is dropped; 12 has the third and
    // the fourth; once two games gave one, 14 is not looked at.
    for (const char* path : {"/steam/apps/12/capsule_616x353.jpg", "/steam/apps/12/header.jpg",
             "/steam/apps/13/header.jpg", "/steam/apps/14/header.jpg"})
        server.setRoute(QLatin1String(path), {reply(200, "", "image/jpeg")});
    server.setRoute(QStringLiteral("/w/api.php"), {reply(200, R"J({"query":{"search":[]}})J")});

    const QList<ZMetaFetcher::ArtCandidate> got
        = ZMetaFetcher::searchArt(QStringLiteral("Portal"), QStringLiteral("game"), 12);
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got.at(0).imageUrl, server.url(QStringLiteral("/steam/apps/12/capsule_616x353.jpg")));
    EXPECT_EQ(got.at(0).thumbnailUrl, got.at(0).imageUrl);
    EXPECT_EQ(got.at(0).title, QStringLiteral("Portal 2"));
    EXPECT_EQ(got.at(0).width, 616);
    EXPECT_EQ(got.at(0).height, 353);
    EXPECT_EQ(got.at(1).imageUrl, server.url(QStringLiteral("/steam/apps/13/header.jpg")));
    EXPECT_EQ(got.at(1).width, 460);
    EXPECT_EQ(got.at(1).height, 215);
    const QStringList sent = paths(server);
    const QStringList probes{QStringLiteral("HEAD /steam/apps/11/library_600x900_2x.jpg"),
        QStringLiteral("HEAD /steam/apps/11/library_600x900.jpg"),
        QStringLiteral("HEAD /steam/apps/11/capsule_616x353.jpg"), QStringLiteral("HEAD /steam/apps/11/header.jpg"),
        QStringLiteral("HEAD /steam/apps/12/library_600x900_2x.jpg"),
        QStringLiteral("HEAD /steam/apps/12/library_600x900.jpg"),
        QStringLiteral("HEAD /steam/apps/12/capsule_616x353.jpg"),
        QStringLiteral("HEAD /steam/apps/13/library_600x900_2x.jpg"),
        QStringLiteral("HEAD /steam/apps/13/library_600x900.jpg"),
        QStringLiteral("HEAD /steam/apps/13/capsule_616x353.jpg"), QStringLiteral("HEAD /steam/apps/13/header.jpg"),
        QStringLiteral("GET /w/api.php")};
    EXPECT_EQ(sent.mid(1, probes.size()), probes);
    EXPECT_EQ(server.targets().at(0), QStringLiteral("GET /api/storesearch/?term=Portal&l=en&cc=us"));
    // Steam gave a picture, so no " video game" search.
    for (const QString& t : server.targets())
        EXPECT_FALSE(t.contains(QLatin1String("video%20game"))) << t.toStdString();

    // No Steam answer and no plain article: the " video game" article.
    server.setRoute(QStringLiteral("/api/storesearch/"), {reply(200, "not json", "text/html")});
    serveArticle(server, QStringLiteral("Portal (video game)"), art("portal.jpg"));
    server.setRoute(QStringLiteral("/w/api.php"), {reply(200, R"J({"query":{"search":[]}})J")});
    server.setRoute(
        QStringLiteral("/w/api.php?action=query&list=search&srsearch=Portal%20video%20game&srlimit=6&format=json"),
        {reply(200, R"J({"query":{"search":[{"title":"Portal (video game)"}]}})J")});
    const QList<ZMetaFetcher::ArtCandidate> fallback
        = ZMetaFetcher::searchArt(QStringLiteral("Portal"), QStringLiteral("game"), 12);
    ASSERT_EQ(fallback.size(), 1);
    EXPECT_EQ(fallback.at(0).imageUrl, art("portal.jpg"));
}

TEST_F(MetaArtSearch, BookAndMovieChains)
{
    server.setRoute(QStringLiteral("/search.json"),
        {reply(200, R"J({"docs":[{"title":"Dune","author_name":["Frank Herbert"],"first_publish_year":1965,"cover_i":7},
                                 {"title":"No cover"}]})J")});
    serveArticle(server, QStringLiteral("Dune (novel)"), art("dune.jpg"));
    QList<ZMetaFetcher::ArtCandidate> got
        = ZMetaFetcher::searchArt(QStringLiteral("Dune & Co"), QStringLiteral("book"), 12);
    EXPECT_EQ(server.targets().at(0),
        QStringLiteral(
            "GET /search.json?q=Dune%20%26%20Co&limit=6&fields=title,author_name,first_publish_year,cover_i"));
    EXPECT_EQ(sources(got),
        (QStringList{QStringLiteral("openlibrary:") + server.url(QStringLiteral("/b/id/7-L.jpg")),
            QStringLiteral("wikipedia:") + art("dune.jpg")}));
    EXPECT_EQ(got.at(0).title, QStringLiteral("Dune \u2014 Frank Herbert (1965)"));

    // Movie: the film database first (with a key), iTunes only where the
    // title matches, then Wikipedia; the same picture only once.
    ZMetaFetcher::setTmdbKeySource([] { return QStringLiteral("ZMTESTKEY-art"); });
    server.setRoute(QStringLiteral("/3/search/multi"),
        {reply(200, R"J({"results":[{"media_type":"movie","id":438631,"title":"Dune","poster_path":"/p.jpg"}]})J")});
    server.setRoute(QStringLiteral("/search"),
        {reply(200,
            itunes({itunesEntry("Dune", "Denis Villeneuve", art("m.jpg")),
                itunesEntry("Arrival", "Denis Villeneuve", art("arrival.jpg")),
                itunesEntry("Dune", "", art("dune.jpg"))}))});
    got = ZMetaFetcher::searchArt(QStringLiteral("Dune"), QStringLiteral("movie"), 12);
    EXPECT_EQ(sources(got),
        (QStringList{QStringLiteral("tmdb:") + server.url(QStringLiteral("/t/p/original/p.jpg")),
            QStringLiteral("itunes:") + art("m.jpg"), QStringLiteral("itunes:") + art("dune.jpg")}));
    EXPECT_EQ(got.at(0).thumbnailUrl, server.url(QStringLiteral("/t/p/w342/p.jpg")));
    const QStringList sent = server.targets();
    EXPECT_TRUE(sent.contains(QStringLiteral("GET /search?term=Dune&media=all&limit=6")));

    // Without a key the chain goes on without the film database.
    ZMetaFetcher::setTmdbKeySource(nullptr);
    got = ZMetaFetcher::searchArt(QStringLiteral("Dune"), QStringLiteral("movie"), 12);
    EXPECT_EQ(got.value(0).source, QStringLiteral("itunes"));
}

TEST_F(MetaArtSearch, GeneralChain)
{
    serveArticle(server, QStringLiteral("One More Time"), art("wiki.jpg"));
    server.setRoute(QStringLiteral("/search"),
        {reply(200,
            itunes({itunesEntry("One More Time", "Daft Punk", art("song.jpg")),
                itunesEntry("Elsewhere", "", art("else.jpg"))}))});
    server.setRoute(QStringLiteral("/search/album"), {reply(200, R"J({"data":[]})J")});
    server.setRoute(QStringLiteral("/api/storesearch/"), {reply(200, R"J({"items":[]})J")});

    const struct
    {
        const char* query;
        const char* type;
        bool musicFirst;
    } cases[] = {
        {"Daft Punk - One More Time", "auto", true},
        {"Daft Punk \u2014 One More Time", "Movie", true},
        {"Daft-Punk One More Time", "", false},
        {"Daft Punk -One More Time", "TV", false},
    };
    for (const auto& c : cases) {
        const qsizetype before = server.requests().size();
        const QList<ZMetaFetcher::ArtCandidate> got
            = ZMetaFetcher::searchArt(QString::fromUtf8(c.query), QLatin1String(c.type), 12);
        const QStringList sent = server.targets().mid(before);
        ASSERT_FALSE(sent.isEmpty());
        EXPECT_EQ(sent.at(0).contains(QLatin1String("entity=song")), c.musicFirst) << c.query;
        EXPECT_EQ(sent.value(1).startsWith(QLatin1String("GET /search/album?")), c.musicFirst) << c.query;
        if (c.musicFirst) {
            EXPECT_TRUE(sent.at(1).endsWith(QLatin1String("&limit=4"))) << c.query;
        }
        EXPECT_TRUE(sent.contains(QStringLiteral("GET /search?term=")
            + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(c.query)))
            + QStringLiteral("&media=all&limit=6")))
            << c.query;
        // "Elsewhere" matches none of the words: only matching candidates stay.
        for (const ZMetaFetcher::ArtCandidate& candidate : got)
            EXPECT_NE(candidate.imageUrl, art("else.jpg")) << c.query;
        EXPECT_FALSE(got.isEmpty()) << c.query;
    }

    // Where nothing matches, everything collected stays, in order.
    server.setRoute(QStringLiteral("/w/api.php"), {reply(200, R"J({"query":{"search":[]}})J")});
    server.setRoute(QStringLiteral("/search"),
        {reply(
            200, itunes({itunesEntry("Elsewhere", "", art("else.jpg")), itunesEntry("Nowhere", "", art("no.jpg"))}))});
    const QList<ZMetaFetcher::ArtCandidate> kept
        = ZMetaFetcher::searchArt(QStringLiteral("Zyzzyva"), QStringLiteral("auto"), 12);
    EXPECT_EQ(sources(kept),
        (QStringList{QStringLiteral("itunes:") + art("else.jpg"), QStringLiteral("itunes:") + art("no.jpg")}));
}

TEST_F(MetaArtSearch, SearchesFromSeveralThreadsAtOnce)
{
    server.setRoute(QStringLiteral("/search.json"), {reply(200, R"J({"docs":[{"title":"Dune","cover_i":7}]})J")});
    server.setRoute(QStringLiteral("/w/api.php"), {reply(200, R"J({"query":{"search":[]}})J")});
    std::atomic<int> found{0};
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    for (int i = 0; i < 8; ++i) {
        pool.start([&found] {
            const QList<ZMetaFetcher::ArtCandidate> got
                = ZMetaFetcher::searchArt(QStringLiteral("Dune"), QStringLiteral("book"), 5);
            if (got.size() == 1 && got.at(0).source == QLatin1String("openlibrary"))
                ++found;
        });
    }
    pool.waitForDone();
    EXPECT_EQ(found.load(), 8);
}

} // namespace
