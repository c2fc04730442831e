/*
 * Runs fetchWikipedia from query to result against one loopback server that takes the place of
 * both Wikipedia hosts. The usual path is a search, a summary of the chosen title and then its
 * categories; when no search gives a usable hit, the candidates are asked for directly as summary
 * titles. The tests check the result together with the requests sent and the pauses between
 * attempts. The hooks are global, so the fixture sets them before each test and restores them
 * after it.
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

// Also compared with the logged requests, so parameter order and the encoding of the space as %20
// are part of the expectation.
const char* SearchAlien = "/w/api.php?action=query&list=search&srsearch=Alien%20film&srlimit=6&format=json";
const char* CategoriesAlien
    = "/w/api.php?action=query&prop=categories&titles=Alien%20film&cllimit=20&clshow=%21hidden&format=json";

class MetaWikipedia : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both hosts lead to the same server, so its log shows searches and summaries in one
        // common order.
        ZTestHooks::setServiceHost(QString::fromLatin1(ZServiceHosts::Wikipedia), server.origin());
        ZTestHooks::setServiceHost(QString::fromLatin1(ZServiceHosts::WikipediaRest), server.origin());
        ZTestHooks::setTimeScale(0.0);
        // The observer is given the nominal pause: 1000 is recorded although the time scale is 0.
        // It captures this, so TearDown has to remove it before the fixture is destroyed.
        ZTestHooks::setMetaFetchWaitObserver([this](int ms) { waits.append(ms); });
    }
    void TearDown() override
    {
        ZTestHooks::setMetaFetchWaitObserver(nullptr);
        ZTestHooks::setTimeScale(1.0);
        ZTestHooks::resetServiceHosts();
    }
    static QString search(const QString& phrase)
    {
        // One arg() call only: the inserted phrase can contain "%20", which a second arg() would
        // read as a place marker.
        return QStringLiteral("/w/api.php?action=query&list=search&srsearch=%1&srlimit=6&format=json")
            .arg(QString::fromLatin1(QUrl::toPercentEncoding(phrase)));
    }

    LoopbackHttp server;
    QNetworkAccessManager manager;
    QList<int> waits;
};

// At 800 by 300 the original picture is small, so only its type rules it out, and the upper-case
// extension shows that case does not matter. The description lacks a full stop, which the joined
// text must supply.
const QByteArray AlienSummary = R"J({"type":"standard","title":"Alien (film)",
  "extract":"Alien is a 1979 science fiction horror film directed by Ridley Scott. The crew of a ship meets a creature. It was a hit.",
  "description":"1979 film by Ridley Scott",
  "content_urls":{"desktop":{"page":"https://en.wikipedia.org/wiki/Alien_(film)"}},
  "originalimage":{"source":"https://upload.example/Alien_logo.SVG","width":800,"height":300},
  "thumbnail":{"source":"https://upload.example/thumb/Alien_logo.png","width":320,"height":120}})J";

// The exact title comes last on purpose: skipping the disambiguation and list pages alone would
// settle on "Aliens".
const QByteArray AlienHits = R"J({"query":{"search":[{"title":"Alien (disambiguation)"},{"title":"Aliens"},
  {"title":"List of Alien films"},{"title":"Alien film"}]}})J";

const QByteArray AlienCategories = R"J({"query":{"pages":{"1":{"categories":[
  {"title":"Category:1979 films"},{"title":"Category:American horror films"}]}}}})J";

// Here the original is a JPEG, so its 7000 by 9000 pixels are the only reason to prefer the
// thumbnail. There is no short description, so the text comes from the extract alone.
const QByteArray MercurySummary = R"J({"type":"standard","title":"Mercury (planet)",
  "extract":"Mercury is the smallest planet in the Solar System. It is closest to the Sun.",
  "originalimage":{"source":"https://upload.example/Mercury.jpg","width":7000,"height":9000},
  "thumbnail":{"source":"https://upload.example/Mercury_small.jpg","width":200,"height":257}})J";

TEST_F(MetaWikipedia, SearchChoosesTheExactTitleThenReadsSummaryAndCategories)
{
    // A server error first: the one retry after a pause of 1000 ms.
    server.setRoute(QString::fromLatin1(SearchAlien), {reply(500, "{}"), reply(200, AlienHits)});
    // The space of the title becomes an underscore in the summary path, unlike the %20 in the
    // queries.
    server.setRoute(QStringLiteral("/api/rest_v1/page/summary/Alien_film"), {reply(200, AlienSummary)});
    server.setRoute(QString::fromLatin1(CategoriesAlien), {reply(200, AlienCategories)});

    const ZMetaFetcher::FetchResult r
        = ZMetaFetcher::fetchWikipedia(QStringLiteral("Alien film"), manager, QStringLiteral("movie"));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(r.error.isEmpty());
    EXPECT_EQ(r.source, QStringLiteral("wikipedia"));
    EXPECT_EQ(r.title, QStringLiteral("Alien (film)"));
    EXPECT_EQ(r.link, QStringLiteral("https://en.wikipedia.org/wiki/Alien_(film)"));
    // The lead picture is an SVG: the thumbnail and its size.
    EXPECT_EQ(r.imageUrl, QStringLiteral("https://upload.example/thumb/Alien_logo.png"));
    EXPECT_EQ(r.thumbnailUrl, r.imageUrl);
    EXPECT_EQ(r.width, 320);
    EXPECT_EQ(r.height, 120);
    EXPECT_EQ(r.description, QStringLiteral("1979 film by Ridley Scott. The crew of a ship meets a creature."));
    EXPECT_EQ(r.keywords, (QStringList{QStringLiteral("1970s"), QStringLiteral("movie"), QStringLiteral("horror")}));
    EXPECT_TRUE(r.date.isEmpty());
    EXPECT_EQ(waits, QList<int>{1000});
    // Equality of the whole list: the search appears twice because of the retry, and any further
    // request would fail the test.
    EXPECT_EQ(server.targets(),
        (QStringList{QStringLiteral("GET ") + QLatin1String(SearchAlien),
            QStringLiteral("GET ") + QLatin1String(SearchAlien),
            QStringLiteral("GET /api/rest_v1/page/summary/Alien_film"),
            QStringLiteral("GET ") + QLatin1String(CategoriesAlien)}));
}

TEST_F(MetaWikipedia, DirectPhaseSkipsDisambiguationAndMismatches)
{
    // The only usable hit is not the thing asked for; the other search is empty.
    server.setRoute(
        search(QStringLiteral("Mercury Planet")), {reply(200, R"J({"query":{"search":[{"title":"Freddie"}]}})J")});
    server.setRoute(search(QStringLiteral("Mercury")), {reply(200, R"J({"query":{"search":[]}})J")});
    // This page exists but its type is "disambiguation", so the next candidate has to be tried.
    server.setRoute(QStringLiteral("/api/rest_v1/page/summary/Mercury_Planet"),
        {reply(200, R"J({"type":"disambiguation","title":"Mercury Planet"})J")});
    server.setRoute(QStringLiteral("/api/rest_v1/page/summary/Mercury"), {reply(200, MercurySummary)});
    const ZMetaFetcher::FetchResult r
        = ZMetaFetcher::fetchWikipedia(QStringLiteral("Mercury - Planet"), manager, QStringLiteral("book"));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.title, QStringLiteral("Mercury (planet)"));
    // 63,000,000 pixels: the thumbnail.
    EXPECT_EQ(r.imageUrl, QStringLiteral("https://upload.example/Mercury_small.jpg"));
    EXPECT_EQ(r.width, 200);
    // Fewer than 12 words in the first sentence: two sentences.
    EXPECT_EQ(
        r.description, QStringLiteral("Mercury is the smallest planet in the Solar System. It is closest to the Sun."));
    const QStringList targets = server.targets();
    // Protects the at() calls below, which must not go past the end. More than four is allowed,
    // since a categories request can follow the summary.
    ASSERT_GE(targets.size(), 4);
    // Every candidate is searched before any summary is asked for.
    EXPECT_TRUE(targets.at(0).contains(QLatin1String("srsearch=Mercury%20Planet&")));
    // The closing "&" matters: without it the pattern would also fit the longer phrase
    // "Mercury%20Planet".
    EXPECT_TRUE(targets.at(1).contains(QLatin1String("srsearch=Mercury&")));
    EXPECT_TRUE(targets.at(2).endsWith(QLatin1String("/summary/Mercury_Planet")));
    EXPECT_TRUE(targets.at(3).endsWith(QLatin1String("/summary/Mercury")));
}

TEST_F(MetaWikipedia, NothingFoundNamesEveryCandidate)
{
    // No route answers: every request fails twice.
    const ZMetaFetcher::FetchResult r
        = ZMetaFetcher::fetchWikipedia(QStringLiteral("Lost - S01E02 - Pilot"), manager, QStringLiteral("tv"));
    EXPECT_FALSE(r.ok);
    const QStringList candidates{QStringLiteral("Lost S01E02 Pilot"), QStringLiteral("Lost Pilot"),
        QStringLiteral("Lost"), QStringLiteral("Lost S01E02 Pilot TV series")};
    EXPECT_EQ(r.triedQueries, candidates);
    // The message quotes the query as given and then the candidates in the order tried, the same
    // list as triedQueries.
    EXPECT_EQ(r.error,
        QStringLiteral("I couldn't work out what 'Lost - S01E02 - Pilot' is. I searched for: \"Lost S01E02 Pilot\", "
                       "\"Lost Pilot\", \"Lost\", \"Lost S01E02 Pilot TV series\". Add something to the title or the "
                       "keywords that identifies it — a year, a creator, or a tag naming what it is — and ask again."));
    // Four candidates, each asked for once as a search and once as a summary, with two attempts
    // each: 4 x 2 x 2 = 16.
    EXPECT_EQ(server.requests().size(), 16);
    // One pause before each second attempt: 16 requests make 8 pairs.
    EXPECT_EQ(waits.size(), 8);
}

TEST_F(MetaWikipedia, SummaryFailureAfterSearchAndPictureless)
{
    // The search finds a title but its summary has no route. That ends in an error of its own, not
    // in the message about an unidentified query.
    server.setRoute(search(QStringLiteral("Dune")), {reply(200, R"J({"query":{"search":[{"title":"Dune"}]}})J")});
    ZMetaFetcher::FetchResult r = ZMetaFetcher::fetchWikipedia(QStringLiteral("Dune"), manager, QString());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, QStringLiteral("Wikipedia: summary request failed"));

    // A summary without pictures; the categories request fails: still a success.
    server.setRoute(QStringLiteral("/api/rest_v1/page/summary/Dune"),
        {reply(200, R"J({"type":"standard","title":"Dune","extract":"Dune is a novel."})J")});
    // The search route set above serves this second fetch too; only the summary is new.
    r = ZMetaFetcher::fetchWikipedia(QStringLiteral("Dune"), manager, QString());
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.imageUrl.isEmpty());
    EXPECT_TRUE(r.thumbnailUrl.isEmpty());
    // Without a picture the size stays 0 by 0, so callers should look at imageUrl before using it.
    EXPECT_EQ(r.width, 0);
    EXPECT_EQ(r.height, 0);
    EXPECT_TRUE(r.keywords.isEmpty());
    EXPECT_EQ(r.description, QStringLiteral("Dune is a novel."));
}

} // namespace
