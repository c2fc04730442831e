/*
 * Runs the fetchMeta verb through the dispatcher against two loopback servers and compares its
 * report with what the item holds afterwards. The fixture points the service hosts at these
 * servers and gives them one article, its picture and one date record; a test writes the item dune
 * and then calls run(). Hosts and time scale are set through global hooks, so they are put back
 * after each test. Smaller tests check which links count as the article site and which keywords
 * count as a placeholder.
 */
#include "ZAgentDispatcher.h"
#include "ZAgentVerbHandlers.h"
#include "ZItemJsonApi.h"
#include "ZMetaFetcher.h"
#include "ZServiceHosts.h"
#include "ZTestHooks.h"
#include "ZTestSupport.h"
#include "tst_agent_fixtures.h"
#include "tst_meta_http.h"

#include <QBuffer>

#include <gtest/gtest.h>

using namespace AgentTest;
using MetaTest::LoopbackHttp;
using MetaTest::reply;

namespace {

// Used for reply bodies and for comparing values byte for byte. Keys come out sorted, so equal
// objects give equal bytes.
QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The size matches the width 40 and height 60 that the article summary states for its picture.
QByteArray png()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture(40, 60).save(&buffer, "PNG");
    return bytes;
}

const QString Fetched = QStringLiteral("Dune is a 1965 epic science fiction novel by Frank Herbert.");
// One body serves a search, with no hits, and a page query. Its wikibase_item Q1 leads on to the
// entity on the second server that holds the date, and its two categories are the source of the
// keywords.
const QJsonObject WikiPages{{"query",
    QJsonObject{{"search", QJsonArray{}},
        {"pages",
            QJsonObject{{"1",
                QJsonObject{{"title", "Dune"}, {"pageprops", QJsonObject{{"wikibase_item", "Q1"}}},
                    {"categories",
                        QJsonArray{QJsonObject{{"title", "Category:Space opera"}},
                            QJsonObject{{"title", "Category:Ecology"}}}}}}}}}}};

// GoogleTest builds a new fixture object for each test, so the servers and their request logs
// start empty every time.
class FetchMeta : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // These services all lead to the first server, so a look-up that tries one of them stays
        // on this machine. A service the verb newly uses has to be added here.
        for (const char* key : {ZServiceHosts::Wikipedia, ZServiceHosts::WikipediaRest, ZServiceHosts::OpenLibrary,
                 ZServiceHosts::OpenLibraryCovers, ZServiceHosts::TmdbApi, ZServiceHosts::TmdbWeb,
                 ZServiceHosts::TmdbImages, ZServiceHosts::Itunes, ZServiceHosts::Deezer, ZServiceHosts::Tvmaze,
                 ZServiceHosts::MusicBrainz, ZServiceHosts::CoverArtArchive, ZServiceHosts::Steam,
                 ZServiceHosts::SteamImages})
            ZTestHooks::setServiceHost(QString::fromLatin1(key), wiki.origin());
        // Wikidata gets its own server because its API has the same path as Wikipedia's,
        // /w/api.php, and routes are set by path. It also lets date look-ups be counted apart.
        ZTestHooks::setServiceHost(QString::fromLatin1(ZServiceHosts::Wikidata), data.origin());
        ZTestHooks::setTimeScale(0.0);
        wiki.setRoute("/w/api.php", {reply(200, json(WikiPages))});
        wiki.setRoute("/api/rest_v1/page/summary/Dune",
            {reply(200,
                json(QJsonObject{{"type", "standard"}, {"title", "Dune"}, {"extract", Fetched},
                    {"content_urls",
                        QJsonObject{{"desktop", QJsonObject{{"page", "https://en.wikipedia.org/wiki/Dune"}}}}},
                    {"originalimage",
                        QJsonObject{{"source", wiki.url("/img/dune.png")}, {"width", 40}, {"height", 60}}}}))});
        wiki.setRoute("/img/dune.png", {reply(200, png(), "image/png")});
        // The entity's id has to equal the article's wikibase_item. Its time +1965-08-01T00:00:00Z
        // is what the item later holds as 1965-08-01.
        data.setRoute("/w/api.php",
            {reply(200,
                json(QJsonObject{{"entities",
                    QJsonObject{{"Q1",
                        QJsonObject{{"claims",
                            QJsonObject{{"P577",
                                QJsonArray{QJsonObject{{"mainsnak",
                                    QJsonObject{{"datavalue",
                                        QJsonObject{{"type", "time"},
                                            {"value",
                                                QJsonObject{{"time", "+1965-08-01T00:00:00Z"},
                                                    {"precision", 11}}}}}}}}}}}}}}}}}))});
    }
    void TearDown() override
    {
        // TearDown also runs after a failed assertion, so the hooks do not carry over into tests
        // without this fixture.
        ZTestHooks::setTimeScale(1.0);
        ZTestHooks::resetServiceHosts();
    }

    // Keys in extra are written over the defaults, so an entry named target would replace dune.
    static QJsonObject run(const QJsonObject& extra)
    {
        QJsonObject command{{"verb", "fetchMeta"}, {"target", "dune"}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            command.insert(it.key(), it.value());
        return ZAgentDispatcher::executeOne(command, {}, nullptr);
    }
    static QJsonObject fields(const QJsonArray& names) { return QJsonObject{{"fields", names}}; }
    static QJsonObject values() { return ZItemJsonApi::loadItem("dune", false).value("datatagValues").toObject(); }
    // Counts over the server's whole life. To measure a single run, take the count before it and
    // compare.
    int count(const LoopbackHttp& server, const char* part) const
    {
        int n = 0;
        for (const QString& t : server.targets())
            n += t.contains(QLatin1String(part));
        return n;
    }

    LoopbackHttp wiki;
    LoopbackHttp data;
};

// The expected value comes from the fetcher's own category filter, so the tests check whether
// keywords are stored and not how categories are filtered.
QString keywordsFetched()
{
    return ZMetaFetcher::cleanWikipediaCategories(QJsonDocument(WikiPages)).join(';');
}

// Name and title are fixed, and the other fields come from base. A failed ASSERT in here returns
// to the caller, which then goes on.
void writeDune(const ItemFields& base)
{
    ItemFields f = base;
    f.name = "dune";
    f.title = "Dune";
    ASSERT_TRUE(writeItem(f));
    // A plain document, so the look-up goes to the article service alone.
    ASSERT_TRUE(
        ZItemJsonApi::patchItem("dune", QJsonObject{{"target", "/docs/dune"}, {"targetType", "document/e-book"}}));
}

} // namespace

// Each field with an empty, a placeholder and a user value, with "fields"
// empty and with the field named: user values stay byte for byte unless the
// field is named (and, for a description, short).
TEST_F(FetchMeta, LookUpNeverOverwritesWhatTheUserTyped)
{
    // If the filter dropped both categories, the fetched keywords would look like an empty field
    // and the keyword cases would prove nothing.
    ASSERT_FALSE(keywordsFetched().isEmpty());
    const QString six = QString::fromLatin1(SixWords);
    const struct
    {
        const char* name;
        QString field;
        QJsonValue stored; // null: leave the field empty
        // Naming a field works differently for each. Date and link are overwritten, but the link
        // is kept when the description is named with it. Keywords stay even when named. A
        // description is replaced when it has fewer than six words, not counting tags: the
        // five-word html text goes, the six-word text stays.
        QJsonArray named; // empty: "fields" empty
        QJsonValue after; // the value the file holds afterwards
        // For a kept value the report gives the reason in its place. For a new link it shows the
        // address without the title.
        QString reported;
    } cases[] = {
        {"description empty", Description, QJsonValue::Null, {}, Fetched, Fetched},
        {"description placeholder", Description, "Enter description here", {}, Fetched, Fetched},
        {"description short user text kept", Description, "My own words.", {}, "My own words.",
            "kept existing (already set)"},
        {"description html user text kept", Description, "<p>Mine <b>here</b></p>", {}, "<p>Mine <b>here</b></p>",
            "kept existing (already set)"},
        {"description named, short replaced", Description, "My own words.", {"description"}, Fetched, Fetched},
        {"description named, five html words replaced", Description, "<p>one two <i>three</i> four five</p>",
            {"description"}, Fetched, Fetched},
        {"description named, six words kept", Description, six, {"description"}, six,
            "kept existing (already detailed)"},
        {"keywords empty", Keywords, QJsonValue::Null, {}, keywordsFetched(), keywordsFetched()},
        {"keywords placeholder", Keywords, " keywords SEPARATED by semicolons", {}, keywordsFetched(),
            keywordsFetched()},
        {"keywords user kept", Keywords, "mine;tags", {}, "mine;tags", "kept existing (already set)"},
        {"keywords named, user kept", Keywords, "mine;tags", {"keywords"}, "mine;tags", "kept existing (already set)"},
        {"date empty", Date, QJsonValue::Null, {}, "1965-08-01", "1965-08-01"},
        {"date user kept", Date, "2001-01-01", {}, "2001-01-01", "kept existing (already set)"},
        {"date named overwritten", Date, "2001-01-01", {"date"}, "1965-08-01", "1965-08-01"},
        {"link empty", Link, QJsonValue::Null, {}, QJsonArray{"Dune", "https://en.wikipedia.org/wiki/Dune"},
            "https://en.wikipedia.org/wiki/Dune"},
        {"link user kept", Link, QJsonArray{"Mine", "https://mine.example/"}, {},
            QJsonArray{"Mine", "https://mine.example/"}, "kept existing (already set)"},
        {"link named overwritten", Link, QJsonArray{"Mine", "https://mine.example/"}, {"link"},
            QJsonArray{"Dune", "https://en.wikipedia.org/wiki/Dune"}, "https://en.wikipedia.org/wiki/Dune"},
        {"link named with description kept", Link, QJsonArray{"Mine", "https://mine.example/"}, {"link", "description"},
            QJsonArray{"Mine", "https://mine.example/"}, "kept existing (already set)"},
    };
    const QHash<QString, QString> reportKey{
        {Description, "description"}, {Keywords, "keywords"}, {Date, "date"}, {Link, "link"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeDune(ItemFields{});
        // Every field starts empty except the one under test.
        QJsonObject clear;
        // A null in the patch clears its field. The value under test is inserted afterwards and
        // replaces that null, so the two steps cannot change places.
        for (const QString& field : {Description, Keywords, Date, Link})
            clear.insert(field, QJsonValue::Null);
        if (!c.stored.isNull())
            clear.insert(c.field, c.stored);
        ASSERT_TRUE(ZItemJsonApi::patchItem("dune", QJsonObject{{"datatagValues", clear}}));
        const QJsonObject before = values();
        const QJsonObject result = run(c.named.isEmpty() ? QJsonObject{} : fields(c.named));
        // Keeping a value is a success too: the status is ok whether or not the field changed.
        ASSERT_EQ(result.value("status").toString(), "ok") << result.value("reason").toString().toStdString();
        EXPECT_EQ(values().value(c.field), c.after);
        // Kept values are compared again as serialised text with what was read before the run. The
        // object around the value is there because a JSON document needs an object or an array at
        // its top.
        if (c.after == c.stored) {
            EXPECT_EQ(
                json(QJsonObject{{"v", values().value(c.field)}}), json(QJsonObject{{"v", before.value(c.field)}}));
        }
        EXPECT_EQ(result.value("patchedValues").toObject().value(reportKey.value(c.field)).toString(), c.reported);
        // A request for the date alone does not use the article and reports auto.
        EXPECT_EQ(result.value("fetchSource").toString(), c.named == QJsonArray{"date"} ? "auto" : "wikipedia");
    }
}

// An article whose title does not match the item's is kept only when the
// item already links to the article site itself: its host, not the site's
// name somewhere in the address.
TEST(FetchMetaLinks, OnlyALinkOnTheArticleSiteItselfCounts)
{
    // The host must be the domain itself or end in a dot and the domain, in any letter case. So
    // en.wikipedia.org counts, while notwikipedia.org lacks the dot and wikipedia.org.example.net
    // has the domain at the wrong end. A file path or an empty target has no host to match.
    const struct
    {
        const char* target;
        bool onSite;
    } cases[] = {
        {"https://en.wikipedia.org/wiki/Dune", true},
        {"https://wikipedia.org/wiki/Dune", true},
        {"http://DE.Wikipedia.org/wiki/Dune", true},
        {"https://example.org/lists/wikipedia.org/dune", false},
        {"https://example.org/?ref=wikipedia.org", false},
        {"https://wikipedia.org.example.net/wiki/Dune", false},
        {"https://notwikipedia.org/wiki/Dune", false},
        {"/docs/wikipedia.org/dune.pdf", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZAgentVerbs::linksToArticleSite(QString::fromLatin1(c.target)), c.onSite) << c.target;
    // The site comes from the host table, so a test server can stand in.
    ZTestHooks::setServiceHost(QString::fromLatin1(ZServiceHosts::WikipediaDomain), QStringLiteral("wiki.test"));
    EXPECT_TRUE(ZAgentVerbs::linksToArticleSite(QStringLiteral("https://en.wiki.test/wiki/Dune")));
    // The override replaces the domain and does not add to it.
    EXPECT_FALSE(ZAgentVerbs::linksToArticleSite(QStringLiteral("https://en.wikipedia.org/wiki/Dune")));
    // No fixture restores the table for this test. The checks above are EXPECT, so a failing one
    // still lets this line run.
    ZTestHooks::resetServiceHosts();
}

TEST_F(FetchMeta, PictureAndDecorationOnlyWhenMissingOrNamed)
{
    ItemFields f;
    writeDune(f);
    // The item starts without decoration and picture, and one run sets both from the article's
    // image.
    const QJsonObject first = run({});
    const QJsonObject reported = first.value("patchedValues").toObject();
    EXPECT_EQ(reported.value("poster/icon").toString(), "set");
    EXPECT_EQ(reported.value("item image").toString(), "set");
    EXPECT_EQ(reported.value("matched source").toString(), "Dune");
    EXPECT_TRUE(ZItemJsonApi::hasFieldDecoration("dune", Title));
    EXPECT_TRUE(ZItemJsonApi::loadItem("dune", false).value("hasImage").toBool());

    // Asked again with nothing named: both stay.
    const QJsonObject again = run({}).value("patchedValues").toObject();
    EXPECT_EQ(again.value("poster/icon").toString(), "kept existing (already set)");
    // A kept picture is left out of the report, unlike a kept decoration, which is listed with its
    // reason.
    EXPECT_FALSE(again.contains("item image"));

    // Named with the description: the decoration is replaced, the picture
    // the item has stays.
    const QJsonObject named = run(fields({"decoration", "description"})).value("patchedValues").toObject();
    EXPECT_EQ(named.value("poster/icon").toString(), "set");
    EXPECT_FALSE(named.contains("item image"));

    // Only the description: no image work at all.
    ItemFields bare;
    // Writing the item again removes the picture set above; the last check needs that start.
    writeDune(bare);
    // The downloads of the earlier runs are still in the log, so the check below compares with
    // this number and not with zero.
    const int images = count(wiki, "/img/");
    const QJsonObject description = run(fields({"description"})).value("patchedValues").toObject();
    EXPECT_FALSE(description.contains("poster/icon"));
    EXPECT_EQ(count(wiki, "/img/"), images);
    EXPECT_FALSE(ZItemJsonApi::loadItem("dune", false).value("hasImage").toBool());
}

TEST_F(FetchMeta, RoutesAndRequestCounts)
{
    ItemFields f;
    // The date is emptied so that the full request has one to fill.
    f.date.clear();
    writeDune(f);
    // A full request: one article fetch, one date look-up, no art search
    // because the article has a picture.
    ASSERT_EQ(run({}).value("status").toString(), "ok");
    EXPECT_EQ(count(data, "wbgetentities"), 1);
    EXPECT_EQ(count(wiki, "prop=categories"), 1);

    // Date and link, no description or keywords: the date alone.
    const QJsonObject date = run(fields({"date", "link"}));
    // The link is named but not reported: this combination takes the date route, whose source is
    // auto, and not the article route that would supply a link. The dateOnly flag gives the same
    // single key.
    EXPECT_EQ(date.value("patchedValues").toObject(), (QJsonObject{{"date", "1965-08-01"}}));
    EXPECT_EQ(date.value("fetchSource").toString(), "auto");
    EXPECT_EQ(run(QJsonObject{{"dateOnly", true}}).value("patchedValues").toObject().keys(), QStringList{"date"});

    // An explicit query looks up an untitled item; without one it refuses.
    ItemFields untitled;
    untitled.name = "dune";
    untitled.title = "Untitled";
    ASSERT_TRUE(writeItem(untitled));
    // The title Untitled counts as no title, so there is nothing to search for.
    EXPECT_EQ(
        run({}).value("reason").toString(), "Item has no title — set a title first, then ask me to fetch metadata.");
    // The spaces around the query must not matter: " Dune " still finds the article Dune.
    EXPECT_EQ(
        run(QJsonObject{{"query", " Dune "}, {"fields", QJsonArray{"keywords"}}}).value("status").toString(), "ok");

    // An article whose title does not fit the query is refused.
    EXPECT_EQ(run(QJsonObject{{"query", "Solaris"}, {"fields", QJsonArray{"description"}}}).value("status").toString(),
        "error");
    // Until this route is set the server has no Solaris article at all. With it there is one, but
    // its title Cooking does not fit the query. Both ways must end in an error.
    wiki.setRoute("/api/rest_v1/page/summary/Solaris",
        {reply(200, json(QJsonObject{{"type", "standard"}, {"title", "Cooking"}}))});
    const QJsonObject unrelated = run(QJsonObject{{"query", "Solaris"}, {"fields", QJsonArray{"description"}}});
    EXPECT_EQ(unrelated.value("status").toString(), "error");
}

TEST_F(FetchMeta, KeywordsReplaceable)
{
    const struct
    {
        const char* text;
        // Outer spaces and letter case do not matter, but the placeholder phrase has to stand at
        // the start, so "my keywords separated by" is kept as the user's text. What follows the
        // phrase may vary: semicolons and commas both count.
        bool replaceable;
    } cases[] = {{"", true}, {"   ", true}, {"Keywords separated by semicolons", true},
        {"  KEYWORDS SEPARATED BY commas", true}, {"my keywords separated by", false}, {"sea;film", false}};
    for (const auto& c : cases)
        EXPECT_EQ(ZAgentVerbs::keywordsReplaceable(QString::fromLatin1(c.text)), c.replaceable) << c.text;
}

// Asking for the poster alone: the first art candidate that fits the title
// becomes the title decoration (and the picture of an item without one);
// a failed download and a search that finds nothing fitting are errors that
// write nothing.
TEST_F(FetchMeta, TheArtworkRouteSetsThePosterFromTheFirstFittingCandidate)
{
    ItemFields f;
    f.withPicture = false;
    writeDune(f);
    const QJsonObject done = run(fields({"decoration"}));
    ASSERT_EQ(done.value("status").toString(), "ok") << done.value("reason").toString().toStdString();
    EXPECT_EQ(done.value("fetchSource").toString(), "wikipedia");
    const QJsonObject shown = done.value("patchedValues").toObject();
    // The report goes on after the dash with the artwork that was taken, so only its start is
    // compared.
    EXPECT_TRUE(shown.value("poster/icon").toString().startsWith(QStringLiteral("set \u2014 Dune")))
        << shown.value("poster/icon").toString().toStdString();
    EXPECT_EQ(shown.value("item image").toString(), "set") << "an item without a picture gets the poster too";
    EXPECT_TRUE(ZItemJsonApi::loadItem("dune", false).value("hasImage").toBool());
    EXPECT_GE(count(wiki, "/img/dune.png"), 1);

    // The file is held as raw bytes, which shows that the two failures below do not rewrite it,
    // not even with equal values.
    const QByteArray before = ZTest::readAll(ZTest::dataRoot() + QStringLiteral("/itm/dune.itm"));
    // The article still names this picture, so a candidate is found and only its download fails.
    // That is why the reason starts with "Found artwork" and not with "No artwork found".
    wiki.setRoute("/img/dune.png", {reply(404, "gone")});
    const QJsonObject failed = run(fields({"decoration"}));
    EXPECT_EQ(failed.value("status").toString(), "error");
    EXPECT_TRUE(failed.value("reason").toString().startsWith(QStringLiteral("Found artwork for 'Dune")))
        << failed.value("reason").toString().toStdString();
    EXPECT_EQ(ZTest::readAll(ZTest::dataRoot() + QStringLiteral("/itm/dune.itm")), before);

    // The explicit query takes the place of the item's title: although Dune has artwork, the
    // search is for "Nothing here" and the reason names that text.
    const QJsonObject none = run(QJsonObject{{"query", "Nothing here"}, {"fields", QJsonArray{"decoration"}}});
    EXPECT_EQ(none.value("status").toString(), "error");
    EXPECT_TRUE(none.value("reason").toString().startsWith(QStringLiteral("No artwork found for 'Nothing here'")))
        << none.value("reason").toString().toStdString();
    EXPECT_EQ(ZTest::readAll(ZTest::dataRoot() + QStringLiteral("/itm/dune.itm")), before);
}
