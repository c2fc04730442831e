#include "ZMetaFetcher.h"
#include "ZMetaReplies.h"
#include "ZServiceHosts.h"
#include "ZTestHooks.h"
#include "tst_meta_http.h"

#include <gtest/gtest.h>

namespace {

using MetaTest::LoopbackHttp;
using MetaTest::reply;

const char* Key = "ZMTESTKEY-dates";

QJsonDocument json(const char* text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text));
    EXPECT_FALSE(doc.isNull()) << text;
    return doc;
}

TEST(MetaDateReplies, WikidataClaims)
{
    const struct
    {
        const char* name;
        const char* claims;
        const char* date;
    } cases[] = {
        {"preferred wins over an earlier normal claim",
            R"J({"P577":[{"rank":"normal","mainsnak":{"datavalue":{"type":"time","value":{"time":"+1966-01-15T00:00:00Z","precision":11}}}},
                         {"rank":"preferred","mainsnak":{"datavalue":{"type":"time","value":{"time":"+1965-08-01T00:00:00Z","precision":11}}}}]})J",
            "1965-08-01"},
        {"a year alone is passed over for the inception",
            R"J({"P577":[{"rank":"preferred","mainsnak":{"datavalue":{"type":"time","value":{"time":"+1965-00-00T00:00:00Z","precision":9}}}}],
                 "P571":[{"rank":"normal","mainsnak":{"datavalue":{"type":"time","value":{"time":"+1963-11-23T00:00:00Z","precision":11}}}}]})J",
            "1963-11-23"},
        {"1 January is passed over; a month is cut",
            R"J({"P577":[{"rank":"normal","mainsnak":{"datavalue":{"type":"time","value":{"time":"+1965-01-01T00:00:00Z","precision":11}}}},
                         {"rank":"normal","mainsnak":{"datavalue":{"type":"time","value":{"time":"+1965-03-00T00:00:00Z","precision":10}}}}]})J",
            "1965-03"},
        {"before the common era loses its sign",
            R"J({"P571":[{"rank":"normal","mainsnak":{"datavalue":{"type":"time","value":{"time":"-0044-03-15T00:00:00Z","precision":11}}}}]})J",
            "0044-03-15"},
        {"other value types and snaks without a value",
            R"J({"P577":[{"rank":"preferred","mainsnak":{"datavalue":{"type":"string","value":"1999-05-05"}}},
                         {"rank":"preferred","mainsnak":{"snaktype":"novalue"}},
                         {"rank":"normal","mainsnak":{"datavalue":{"type":"time","value":{"time":"1999-05-05","precision":11}}}}]})J",
            "1999-05-05"},
        {"only coarse dates",
            R"J({"P577":[{"mainsnak":{"datavalue":{"type":"time","value":{"time":"+1900-00-00T00:00:00Z","precision":7}}}}]})J",
            ""},
        {"no claims", R"J({})J", ""},
    };
    for (const auto& c : cases) {
        const QByteArray entities = QByteArray(R"J({"entities":{"Q42":{"claims":)J") + c.claims + "}}}";
        EXPECT_EQ(ZMetaReplies::wikidataClaimDate(QJsonDocument::fromJson(entities), QStringLiteral("Q42")),
            QLatin1String(c.date))
            << c.name;
        EXPECT_TRUE(ZMetaReplies::wikidataClaimDate(QJsonDocument::fromJson(entities), QStringLiteral("Q7")).isEmpty());
    }
    EXPECT_EQ(
        ZMetaReplies::wikibaseItem(json(R"J({"query":{"pages":{"736":{"pageprops":{"wikibase_item":"Q42"}}}}})J")),
        QStringLiteral("Q42"));
    EXPECT_TRUE(ZMetaReplies::wikibaseItem(json(R"J({"query":{"pages":{"-1":{"missing":""}}}})J")).isEmpty());
}

TEST(MetaDateReplies, MovieDatabaseAndOpenLibrary)
{
    const struct
    {
        const char* answer;
        const char* date;
    } cases[] = {
        // People and other media types are never used; empty dates are passed over.
        {R"J({"results":[{"media_type":"person","name":"Alien","release_date":"1900-01-02"},
                         {"media_type":"movie","title":"Alien","release_date":""},
                         {"media_type":"tv","name":"Alien","first_air_date":"2025-08-12"}]})J",
            "2025-08-12"},
        {R"J({"results":[{"media_type":"movie","title":"Alien","release_date":"1979-05-25T12:00:00"}]})J",
            "1979-05-25"},
        {R"J({"results":[{"media_type":"movie","title":"Completely Different","release_date":"1979-05-25"}]})J", ""},
        {R"J({"results":{}})J", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZMetaReplies::tmdbDate(json(c.answer), QStringLiteral("Alien")), QLatin1String(c.date)) << c.answer;

    EXPECT_EQ(
        ZMetaReplies::openLibraryYear(json(R"J({"docs":[{"first_publish_year":1965}]})J")), QStringLiteral("1965"));
    for (const char* answer : {R"J({"docs":[{"first_publish_year":0}]})J", R"J({"docs":[]})J", R"J({})J",
             R"J({"docs":[{"first_publish_year":"1965"}]})J"})
        EXPECT_TRUE(ZMetaReplies::openLibraryYear(json(answer)).isEmpty()) << answer;
}

class MetaDates : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* key : {ZServiceHosts::Wikipedia, ZServiceHosts::WikipediaRest, ZServiceHosts::Wikidata,
                 ZServiceHosts::OpenLibrary, ZServiceHosts::TmdbApi, ZServiceHosts::Itunes})
            ZTestHooks::setServiceHost(QString::fromLatin1(key), server.origin());
        ZTestHooks::setTimeScale(0.0);
        ZTestHooks::setMetaFetchWaitObserver([this](int ms) { waits.append(ms); });
    }
    void TearDown() override
    {
        ZTestHooks::setMetaFetchWaitObserver(nullptr);
        ZMetaFetcher::setTmdbKeySource(nullptr);
        ZTestHooks::setTimeScale(1.0);
        ZTestHooks::resetServiceHosts();
    }
    void withKey()
    {
        ZMetaFetcher::setTmdbKeySource([] { return QStringLiteral(" %1 ").arg(QLatin1String(Key)); });
    }
    // "Dune" is found by its summary (the search finds only the author),
    // and its Wikidata item dates it.
    void serveDuneByWikidata()
    {
        server.setRoute(QStringLiteral("/w/api.php?action=query&list=search&srsearch=Dune&srlimit=6&format=json"),
            {reply(500, "busy"), reply(200, R"J({"query":{"search":[{"title":"Frank Herbert"}]}})J")});
        server.setRoute(
            QStringLiteral("/api/rest_v1/page/summary/Dune"), {reply(200, R"J({"type":"standard","title":"Dune"})J")});
        server.setRoute(
            QStringLiteral("/w/api.php?action=query&prop=pageprops&ppprop=wikibase_item&titles=Dune&format=json"),
            {reply(200, R"J({"query":{"pages":{"8":{"pageprops":{"wikibase_item":"Q190192"}}}}})J")});
        server.setRoute(
            QStringLiteral("/w/api.php?action=wbgetentities&ids=Q190192&props=claims&languages=en&format=json"),
            {reply(200, R"J({"entities":{"Q190192":{"claims":{"P577":[
                {"rank":"normal","mainsnak":{"datavalue":{"type":"time","value":{"time":"+1965-08-01T00:00:00Z","precision":11}}}}]}}}})J")});
    }
    LoopbackHttp server;
    QList<int> waits;
};

TEST_F(MetaDates, BlankQueryAndMissingKeySendNothing)
{
    EXPECT_TRUE(
        ZMetaFetcher::fetchDate(QStringLiteral("  "), QStringLiteral("auto"), QStringLiteral("movie")).isEmpty());
    EXPECT_TRUE(
        ZMetaFetcher::fetchDate(QStringLiteral("Alien"), QStringLiteral("tmdb"), QStringLiteral("movie")).isEmpty());
    EXPECT_TRUE(server.requests().isEmpty());
    // "auto" without a key goes on to Wikipedia.
    EXPECT_TRUE(
        ZMetaFetcher::fetchDate(QStringLiteral("Alien"), QStringLiteral("auto"), QStringLiteral("movie")).isEmpty());
    ASSERT_FALSE(server.targets().isEmpty());
    EXPECT_TRUE(server.targets().at(0).startsWith(QLatin1String("GET /w/api.php?action=query&list=search")));
}

TEST_F(MetaDates, MovieDatabaseTriesTheWholeTitleThenThePartBeforeTheDash)
{
    withKey();
    const QString base = QStringLiteral("/3/search/multi?query=%1&language=en-US&page=1&api_key=") + QLatin1String(Key);
    server.setRoute(base.arg(QStringLiteral("Alien%20%E2%80%93%20Director%27s%20Cut")),
        {reply(200, R"J({"results":[{"media_type":"movie","title":"Prometheus","release_date":"2012-06-01"}]})J")});
    server.setRoute(base.arg(QStringLiteral("Alien")),
        {reply(200, R"J({"results":[{"media_type":"movie","title":"Alien","release_date":"1979-05-25"}]})J")});
    EXPECT_EQ(ZMetaFetcher::fetchDate(
                  QStringLiteral(" Alien \u2013 Director's Cut "), QStringLiteral("auto"), QStringLiteral("movie")),
        QStringLiteral("1979-05-25"));
    const QStringList sent = server.targets();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent.at(1), QStringLiteral("GET ") + base.arg(QStringLiteral("Alien")));

    // Explicit "tmdb" that finds nothing does not go on to Wikipedia.
    EXPECT_TRUE(ZMetaFetcher::fetchDate(QStringLiteral("Nothing"), QStringLiteral("tmdb"), QString()).isEmpty());
    EXPECT_EQ(server.targets().size(), 3);
}

TEST_F(MetaDates, BooksAndMusic)
{
    const QString books = QStringLiteral("/search.json?q=%1&limit=1&fields=first_publish_year");
    server.setRoute(books.arg(QStringLiteral("Emma")), {reply(200, R"J({"docs":[{"first_publish_year":1815}]})J")});
    server.setRoute(books.arg(QStringLiteral("Dune")), {reply(200, R"J({"docs":[{"first_publish_year":0}]})J")});
    EXPECT_EQ(ZMetaFetcher::fetchDate(QStringLiteral("Emma"), QStringLiteral("auto"), QStringLiteral("book")),
        QStringLiteral("1815"));
    EXPECT_EQ(server.targets().value(0), QStringLiteral("GET ") + books.arg(QStringLiteral("Emma")));
    // Named service: no fall-back.
    EXPECT_TRUE(ZMetaFetcher::fetchDate(QStringLiteral("Dune"), QStringLiteral("openlibrary"), QStringLiteral("book"))
                    .isEmpty());
    EXPECT_EQ(server.targets().size(), 2);
    // "auto": Wikipedia and Wikidata take over.
    serveDuneByWikidata();
    EXPECT_EQ(ZMetaFetcher::fetchDate(QStringLiteral("Dune"), QStringLiteral("auto"), QStringLiteral("book")),
        QStringLiteral("1965-08-01"));

    server.setRoute(QStringLiteral("/search?term=Around%20the%20World&media=music&entity=song&limit=3"),
        {reply(200, R"J({"results":[{"trackName":"Around the World","releaseDate":"1997-03-17T08:00:00Z"}]})J")});
    EXPECT_EQ(
        ZMetaFetcher::fetchDate(QStringLiteral("Around the World"), QStringLiteral("auto"), QStringLiteral("music")),
        QStringLiteral("1997-03-17"));
}

TEST_F(MetaDates, WikipediaSearchThenSummaryThenWikidata)
{
    serveDuneByWikidata();
    EXPECT_EQ(ZMetaFetcher::fetchDate(QStringLiteral("Dune"), QStringLiteral("fandom"), QStringLiteral("movie")),
        QStringLiteral("1965-08-01"));
    const QStringList sent = server.targets();
    // The search was retried once after a second; the author it found does
    // not match "Dune" and is never dated.
    EXPECT_EQ(
        sent.count(QStringLiteral("GET /w/api.php?action=query&list=search&srsearch=Dune&srlimit=6&format=json")), 2);
    EXPECT_TRUE(waits.contains(1000));
    for (const QString& t : sent)
        EXPECT_FALSE(t.contains(QLatin1String("Frank%20Herbert"))) << t.toStdString();
    EXPECT_EQ(sent.last(),
        QStringLiteral("GET /w/api.php?action=wbgetentities&ids=Q190192&props=claims&languages=en&format=json"));

    // A disambiguation summary is skipped.
    server.setRoute(QStringLiteral("/api/rest_v1/page/summary/Dune"),
        {reply(200, R"J({"type":"disambiguation","title":"Dune"})J")});
    const qsizetype before = server.requests().size();
    EXPECT_TRUE(ZMetaFetcher::fetchDate(QStringLiteral("Dune"), QString(), QString()).isEmpty());
    for (const QString& t : server.targets().mid(before))
        EXPECT_FALSE(t.contains(QLatin1String("pageprops"))) << t.toStdString();
}

} // namespace
