/*
 * Runs the Open Library, TMDB, iTunes and Fandom look-ups against canned JSON and checks the
 * titles, links, texts and errors made from it. The fixture moves the service hosts to one
 * loopback server and the Fandom hub to a second, and lends its network manager to the calls.
 * Within a test the same route is often set again to change the answer, so the order of the steps
 * matters. Request logs show what was asked, and in places that nothing was.
 */
#include "ZMetaFetcher.h"
#include "ZServiceHosts.h"
#include "ZTestHooks.h"
#include "tst_meta_http.h"

#include <QNetworkAccessManager>

#include <gtest/gtest.h>

namespace {

using MetaTest::LoopbackHttp;
using MetaTest::reply;

class MetaServices : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // These hosts share one origin, so in the expected links the web, image and cover
        // addresses differ by their paths alone.
        for (const char* key : {ZServiceHosts::OpenLibrary, ZServiceHosts::OpenLibraryCovers, ZServiceHosts::TmdbApi,
                 ZServiceHosts::TmdbWeb, ZServiceHosts::TmdbImages, ZServiceHosts::Itunes, ZServiceHosts::FandomWiki})
            ZTestHooks::setServiceHost(QString::fromLatin1(key), server.origin());
        // The hub needs an origin of its own, or a redirect to it could not be told from an answer
        // of the wiki.
        ZTestHooks::setServiceHost(QString::fromLatin1(ZServiceHosts::FandomHub), hubServer.origin());
    }
    void TearDown() override
    {
        // The key source is process-wide. Left in place, it would make the "no API key" check
        // depend on the order of the tests.
        ZMetaFetcher::setTmdbKeySource(nullptr);
        ZTestHooks::resetServiceHosts();
    }
    LoopbackHttp server;
    // The fan-wiki service's hub, where it sends names of wikis it lacks.
    LoopbackHttp hubServer;
    QNetworkAccessManager manager;
};

// Written out in full, so that a change to the limit or the requested fields makes the routes or
// the target check fail.
const char* OpenLibraryTail = "&limit=3&fields=title,author_name,first_publish_year,cover_i,key";

// Two of the three are near misses for "Herbert Dune": the first has the author but a longer
// title, the third has the title but another author. The second alone fits in both.
const QByteArray DuneDocs = R"J({"docs":[
  {"title":"Dune Messiah","author_name":["Frank Herbert"],"first_publish_year":1969,"cover_i":5,"key":"/works/OL2W"},
  {"title":"Dune","author_name":["Frank Herbert"],"first_publish_year":1965,"cover_i":12345,"key":"/works/OL1W"},
  {"title":"Dune","author_name":["Someone Else"],"key":"/works/OL9W"}]})J";

TEST_F(MetaServices, OpenLibraryChoosesTheBookAndReadsTheWork)
{
    server.setRoute(
        QStringLiteral("/search.json?q=Herbert%20Dune") + QLatin1String(OpenLibraryTail), {reply(200, DuneDocs)});
    // The path is the key of the chosen book with ".json" added, so this text can reach the result
    // only if the right book was picked.
    server.setRoute(QStringLiteral("/works/OL1W.json"),
        {reply(200, R"J({"description":{"type":"/type/text","value":"A desert planet. Spice and worms."}})J")});
    const ZMetaFetcher::FetchResult r = ZMetaFetcher::fetchOpenLibrary(QStringLiteral("Herbert Dune"), manager);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.source, QStringLiteral("openlibrary"));
    EXPECT_EQ(r.title, QStringLiteral("Dune"));
    EXPECT_EQ(r.link, server.origin() + QStringLiteral("/works/OL1W"));
    EXPECT_EQ(r.description, QStringLiteral("A desert planet. Spice and worms."));
    // The date is the bare year, since the search reply holds no more than that.
    EXPECT_EQ(r.date, QStringLiteral("1965"));
    EXPECT_EQ(r.imageUrl, server.origin() + QStringLiteral("/b/id/12345-L.jpg"));
    EXPECT_TRUE(r.thumbnailUrl.isEmpty());
    // No picture size is known here, so the width stays -1, while the TMDB look-up fills in
    // numbers.
    EXPECT_EQ(r.width, -1);
    const QStringList targets = server.targets();
    ASSERT_EQ(targets.size(), 2);
    EXPECT_EQ(targets.at(0), QStringLiteral("GET /search.json?q=Herbert%20Dune") + QLatin1String(OpenLibraryTail));
}

TEST_F(MetaServices, OpenLibraryExactTitleWinsAndFallbackTexts)
{
    // "Dune" exactly: the third doc's title equals, but the second comes first.
    server.setRoute(QStringLiteral("/search.json"), {reply(200, R"J({"docs":[
      {"title":"Dune Messiah","author_name":["Frank Herbert"]},
      {"title":"Dune","cover_i":0,"key":"/works/OL1W"}]})J")});
    // A search for the title alone takes the exact match over "Dune Messiah", which stands first.
    // A cover_i of 0 counts as no picture, and no route is set for the work, so its text is
    // missing too.
    ZMetaFetcher::FetchResult r = ZMetaFetcher::fetchOpenLibrary(QStringLiteral("Dune"), manager);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.link, server.origin() + QStringLiteral("/works/OL1W"));
    // Neither author nor year nor work description: no description.
    EXPECT_TRUE(r.description.isEmpty());
    EXPECT_TRUE(r.imageUrl.isEmpty());

    // The same two books come back, but neither title fits. That has an error of its own, apart
    // from the empty list tested next.
    r = ZMetaFetcher::fetchOpenLibrary(QStringLiteral("Something Else"), manager);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error,
        QStringLiteral("OpenLibrary: found books for 'Something Else' but none matching that name — "
                       "add the author or the year to the title, or a keyword naming the work."));

    server.setRoute(QStringLiteral("/search.json"), {reply(200, R"J({"docs":[]})J")});
    EXPECT_EQ(ZMetaFetcher::fetchOpenLibrary(QStringLiteral("Dune"), manager).error,
        QStringLiteral("OpenLibrary: no results for 'Dune'"));
    server.setRoute(QStringLiteral("/search.json"), {reply(503, "{}")});
    // The status is part of this text; the search errors of TMDB and Fandom leave it out.
    EXPECT_EQ(ZMetaFetcher::fetchOpenLibrary(QStringLiteral("Dune"), manager).error,
        QStringLiteral("OpenLibrary: search request failed (HTTP 503)"));
}

TEST_F(MetaServices, OpenLibraryKeyThatIsNoPathIsNotFollowed)
{
    // The key lacks the leading slash of a path. Put straight after an origin,
    // "@example.invalid/x" would turn the server's address into user information and
    // example.invalid into the host.
    server.setRoute(QStringLiteral("/search.json"),
        {reply(200, R"J({"docs":[{"title":"Dune","author_name":["Frank Herbert"],"key":"@example.invalid/x"}]})J")});
    const ZMetaFetcher::FetchResult r = ZMetaFetcher::fetchOpenLibrary(QStringLiteral("Dune"), manager);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.link.isEmpty());
    // With neither a year nor a work text, the description is made from the author alone.
    EXPECT_EQ(r.description, QStringLiteral("A book by Frank Herbert."));
    // The search is the one request; the work was not asked for.
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(MetaServices, TmdbNeedsAKeyAndReadsTheFirstFilmOrSeries)
{
    // No key source is set yet at this point, so this call has to come before the ones below.
    EXPECT_EQ(ZMetaFetcher::fetchTmdb(QStringLiteral("Lost"), manager).error,
        QStringLiteral("TMDB: no API key — set agent/tmdbApiKey in Preferences"));
    // A key of blanks counts as no key.
    ZMetaFetcher::setTmdbKeySource([] { return QStringLiteral("   "); });
    EXPECT_FALSE(ZMetaFetcher::fetchTmdb(QStringLiteral("Lost"), manager).ok);
    // Both calls gave up before sending anything.
    EXPECT_TRUE(server.requests().isEmpty());

    // The blanks around the key are cut off before it is sent, as the target checked below shows.
    ZMetaFetcher::setTmdbKeySource([] { return QStringLiteral(" ZMTESTKEY1 "); });
    // The person is passed over although it comes first. For a series the title is read from
    // "name", so the "title" of that entry must not show up.
    server.setRoute(QStringLiteral("/3/search/multi"), {reply(200, R"J({"results":[
      {"media_type":"person","name":"Lost Person"},
      {"media_type":"tv","id":4607,"name":"Lost","title":"no","overview":"Survivors of a crash on an island. More.","poster_path":"/lost.jpg"}]})J")});
    const ZMetaFetcher::FetchResult r = ZMetaFetcher::fetchTmdb(QStringLiteral("Lost & Found"), manager);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.title, QStringLiteral("Lost"));
    EXPECT_EQ(r.source, QStringLiteral("tmdb"));
    // The overview is cut after its first sentence, so "More." is gone.
    EXPECT_EQ(r.description, QStringLiteral("Survivors of a crash on an island."));
    EXPECT_EQ(r.link, server.origin() + QStringLiteral("/tv/4607"));
    // The poster path of the reply is used twice, behind "original" for the picture and behind
    // "w342" for the thumbnail.
    EXPECT_EQ(r.imageUrl, server.origin() + QStringLiteral("/t/p/original/lost.jpg"));
    EXPECT_EQ(r.thumbnailUrl, server.origin() + QStringLiteral("/t/p/w342/lost.jpg"));
    // The reply says nothing about the picture's size, so these numbers come from the look-up
    // itself.
    EXPECT_EQ(r.width, 2000);
    EXPECT_EQ(r.height, 3000);
    // The "&" of the name has to travel as %26; left bare, it would end the query value and begin
    // another parameter.
    EXPECT_EQ(server.targets().value(0),
        QStringLiteral("GET /3/search/multi?query=Lost%20%26%20Found&language=en-US&page=1&api_key=ZMTESTKEY1"));

    server.setRoute(QStringLiteral("/3/search/multi"), {reply(200, R"J({"results":[{"media_type":"person"}]})J")});
    EXPECT_EQ(ZMetaFetcher::fetchTmdb(QStringLiteral("Lost"), manager).error,
        QStringLiteral("TMDB: no movie/TV results for 'Lost'"));
    server.setRoute(QStringLiteral("/3/search/multi"), {reply(401, R"J({"status_message":"Invalid API key"})J")});
    const ZMetaFetcher::FetchResult refused = ZMetaFetcher::fetchTmdb(QStringLiteral("Lost"), manager);
    // The service's own message is not passed on.
    EXPECT_EQ(refused.error, QStringLiteral("TMDB: search request failed"));
    EXPECT_FALSE(refused.error.contains(QLatin1String("ZMTESTKEY")));
}

TEST_F(MetaServices, ItunesSongThenAlbum)
{
    const QString song = QStringLiteral("/search?term=Around&media=music&entity=song&limit=3");
    // The two searches differ in "entity" alone, so each can be answered separately.
    const QString album = QStringLiteral("/search?term=Around&media=music&entity=album&limit=3");
    server.setRoute(song, {reply(200, R"J({"results":[{"trackName":"Around the World","collectionName":"Homework",
      "artistName":"Daft Punk","primaryGenreName":"Daft Punk","releaseDate":"1997-01-20T08:00:00Z",
      "trackViewUrl":"https://music.example/t","artworkUrl100":"https://a.example/x/100x100bb.jpg"}]})J")});
    // The album route has no answer yet: a song that is found is enough.
    ZMetaFetcher::FetchResult r = ZMetaFetcher::fetchItunesMusic(QStringLiteral("Around"), manager);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.title, QStringLiteral("Around the World"));
    EXPECT_EQ(r.link, QStringLiteral("https://music.example/t"));
    // The time of day is cut from the release date, and the year in the description comes from the
    // same value.
    EXPECT_EQ(r.date, QStringLiteral("1997-01-20"));
    EXPECT_EQ(r.description, QStringLiteral("Track by Daft Punk from the album Homework (1997)."));
    // The artwork address of the reply is kept except for its size, where 100x100 becomes
    // 1200x1200.
    EXPECT_EQ(r.imageUrl, QStringLiteral("https://a.example/x/1200x1200bb.jpg"));
    // The genre equals the artist: once; "music" last.
    EXPECT_EQ(r.keywords, (QStringList{QStringLiteral("daft punk"), QStringLiteral("music")}));

    // An empty song list makes the look-up go on to the album search.
    server.setRoute(song, {reply(200, R"J({"results":[]})J")});
    server.setRoute(album, {reply(200, R"J({"results":[{"collectionName":"Homework","artistName":"Daft Punk",
      "primaryGenreName":"Music","collectionViewUrl":"https://music.example/a"}]})J")});
    r = ZMetaFetcher::fetchItunesMusic(QStringLiteral("Around"), manager);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.title, QStringLiteral("Homework"));
    EXPECT_EQ(r.link, QStringLiteral("https://music.example/a"));
    // Without a release date the year in brackets is left out as well.
    EXPECT_EQ(r.description, QStringLiteral("Album by Daft Punk."));
    EXPECT_TRUE(r.date.isEmpty());
    // Here the genre itself gives "music" in lower case at the front, so it is not added again at
    // the end.
    EXPECT_EQ(r.keywords, (QStringList{QStringLiteral("music"), QStringLiteral("daft punk")}));

    server.setRoute(album, {reply(200, R"J({"results":[]})J")});
    EXPECT_EQ(ZMetaFetcher::fetchItunesMusic(QStringLiteral("Around"), manager).error,
        QStringLiteral("iTunes: no music results for 'Around'"));
}

TEST_F(MetaServices, FandomLookUp)
{
    const QString search = QStringLiteral("/api.php?action=query&list=search&srsearch=Link&srlimit=5&format=json");
    // The title in this query is the one chosen from the search. %7C is the "|" between the two
    // properties asked for, and %20 the blank in the title.
    const QString details = QStringLiteral("/api.php?action=query&prop=pageimages%7Cextracts&piprop=original"
                                           "&explaintext=1&exchars=600&exlimit=1&titles=Link%20Hero&format=json");
    // The disambiguation page stands first but is passed over in favour of "Link Hero".
    server.setRoute(
        search, {reply(200, R"J({"query":{"search":[{"title":"Link (disambiguation)"},{"title":"Link Hero"}]}})J")});
    server.setRoute(details, {reply(200, R"J({"query":{"pages":{"7":{"original":{"source":"https://img.example/l.png"},
      "extract":"<p>Link is the hero of the series.</p> He wields a sword. He rides a horse."}}}})J")});
    ZMetaFetcher::FetchResult r = ZMetaFetcher::fetchFandom(QStringLiteral("Link"), QStringLiteral("zelda"), manager);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.title, QStringLiteral("Link Hero"));
    // The blank of the title becomes an underscore in the link, whereas the details request sends
    // it as %20.
    EXPECT_EQ(r.link, server.origin() + QStringLiteral("/wiki/Link_Hero"));
    EXPECT_EQ(r.imageUrl, QStringLiteral("https://img.example/l.png"));
    // The tags are removed and the text ends after the second sentence, so the horse is left out.
    EXPECT_EQ(r.description, QStringLiteral("Link is the hero of the series. He wields a sword."));
    EXPECT_EQ(server.targets(), (QStringList{QStringLiteral("GET ") + search, QStringLiteral("GET ") + details}));

    // An image without text is enough; neither is a failure that keeps the names.
    server.setRoute(
        details, {reply(200, R"J({"query":{"pages":{"7":{"original":{"source":"https://img.example/l.png"}}}}})J")});
    EXPECT_TRUE(ZMetaFetcher::fetchFandom(QStringLiteral("Link"), QStringLiteral("zelda"), manager).ok);
    // An extract of blanks counts as no text, and with no picture either the look-up fails.
    server.setRoute(details, {reply(200, R"J({"query":{"pages":{"7":{"extract":"  "}}}})J")});
    r = ZMetaFetcher::fetchFandom(QStringLiteral("Link"), QStringLiteral("zelda"), manager);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, QStringLiteral("Fandom: 'Link Hero' has no summary or image"));
    EXPECT_EQ(r.source, QStringLiteral("fandom"));
}

TEST_F(MetaServices, FandomWikiNamesAndFailures)
{
    const QString notFound = QStringLiteral("Fandom: wiki '%1' not found — verify the name at fandom.com");
    // These names are refused before any request, as the empty log below shows. The error still
    // quotes the name exactly as given, even when it is empty.
    for (const char* name : {"zel.da", "zel/da", "zel da", "a:b", ""}) {
        const QString wiki = QString::fromLatin1(name);
        EXPECT_EQ(ZMetaFetcher::fetchFandom(QStringLiteral("Link"), wiki, manager).error, notFound.arg(wiki)) << name;
    }
    EXPECT_TRUE(server.requests().isEmpty());

    const QString hub = hubServer.url(QStringLiteral("/hub"));
    struct Case
    {
        MetaTest::Answer answer;
        QString error;
    };
    // A missing wiki can show as a 404 or as a redirect to the hub, and both must read as "not
    // found". A 500 is a failed request, and an empty list means that the wiki exists but has no
    // match.
    const Case cases[] = {
        {reply(404, "{}"), notFound.arg(QStringLiteral("nowiki"))},
        {MetaTest::redirect(302, hub), notFound.arg(QStringLiteral("nowiki"))},
        {reply(500, "{}"), QStringLiteral("Fandom: search request failed")},
        {reply(200, R"J({"query":{"search":[]}})J"), QStringLiteral("Fandom: no results for 'Link'")},
    };
    // The hub answers 200, so the status alone cannot tell that the wiki is missing.
    hubServer.setRoute(QStringLiteral("/hub"), {reply(200, "<html>hub</html>", "text/html")});
    for (const Case& c : cases) {
        // The route is given without a query, so it answers the search whatever its parameters
        // are.
        server.setRoute(QStringLiteral("/api.php"), {c.answer});
        EXPECT_EQ(ZMetaFetcher::fetchFandom(QStringLiteral("Link"), QStringLiteral("nowiki"), manager).error, c.error)
            << server.targets().join(QLatin1Char(' ')).toStdString();
    }
}

} // namespace
