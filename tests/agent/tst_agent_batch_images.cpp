// Pictures and link icons for every item a batch filter selects: counters,
// statuses and reasons, the run's stop and limit, over real files and a
// loopback web server.
#include "ZAgentDispatcher.h"
#include "ZAgentVerbHandlers.h"
#include "ZServiceHosts.h"
#include "ZTestHooks.h"
#include "tst_agent_pictures_fixture.h"

#include <QtConcurrent>

#include <gtest/gtest.h>

#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

using AgentPictureTest::png;
using AgentUndoTest::cmd;
using MetaTest::reply;

struct Counts
{
    int matched;
    int fetched;
    int failed;
    int skipped; // -1: no "skipped" member
    const char* status;
    QString reason;
};

void expectCounts(const QJsonObject& r, const Counts& c, const char* what)
{
    EXPECT_EQ(r.value("matched").toInt(), c.matched) << what;
    EXPECT_EQ(r.value("fetched").toInt(), c.fetched) << what;
    EXPECT_EQ(r.value("failed").toInt(), c.failed) << what;
    if (c.skipped < 0)
        EXPECT_FALSE(r.contains("skipped")) << what;
    else
        EXPECT_EQ(r.value("skipped").toInt(), c.skipped) << what;
    EXPECT_EQ(r.value("status").toString(), QLatin1String(c.status)) << what;
    EXPECT_EQ(r.value("reason").toString(), c.reason) << what;
}

class AgentBatchImages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AgentUndoTest::clearLibrary();
        for (const char* key :
            {ZServiceHosts::Wikipedia, ZServiceHosts::WikipediaRest, ZServiceHosts::Itunes, ZServiceHosts::Deezer,
                ZServiceHosts::MusicBrainz, ZServiceHosts::CoverArtArchive, ZServiceHosts::FaviconService})
            ZTestHooks::setServiceHost(QString::fromLatin1(key), server.origin());
        ZTestHooks::setTimeScale(0.0);
        server.setRoute(QStringLiteral("/img/cover.png"), {reply(200, png(600, 900), "image/png")});
        server.setRoute(QStringLiteral("/search"),
            {reply(200,
                QStringLiteral(R"J({"results":[{"collectionName":"Song","artistName":"X","artworkUrl100":"%1"}]})J")
                    .arg(server.url(QStringLiteral("/img/cover.png")))
                    .toUtf8())});
        server.setRoute(QStringLiteral("/s2/favicons"), {reply(200, png(64, 64), "image/png")});
    }
    void TearDown() override { ZAgentDispatcher::setProtocolIconResolver(nullptr); }

    // A song titled "Song" (the art search finds a cover for it), or with
    // an empty title (nothing to search for).
    static void song(const QString& name, bool titled, bool withPicture)
    {
        ZItem item;
        item.filename = name;
        item.targetType = QStringLiteral("file");
        item.target = QStringLiteral("/music/") + name + QStringLiteral(".mp3");
        if (titled)
            item.datatagValues.insert(AgentTest::Title, QVariantList{QStringLiteral("Song")});
        if (withPicture) {
            item.image = AgentTest::picture(600, 900);
            item.hasImage = true;
            item.imageChanged = true;
        }
        ASSERT_TRUE(item.saveToFile());
    }
    static void web(const QString& name, const QString& link, const QString& type = QStringLiteral("website/webvideo"))
    {
        ZItem item;
        item.filename = name;
        item.targetType = type;
        item.target = link;
        ASSERT_TRUE(item.saveToFile());
    }
    MetaTest::LoopbackHttp server;
};

TEST_F(AgentBatchImages, SearchImageCountsAndReasons)
{
    const QString noScope = QStringLiteral(
        "batchSearchImage has no scope: set activeItems, filename, envFilename, or isGlobal. Refusing to touch "
        "every item on disk by default.");
    EXPECT_EQ(ZAgentVerbs::batchSearchImage(cmd(R"({"verb":"batchSearchImage","filter":{}})"), nullptr)
                  .value("reason")
                  .toString(),
        noScope);

    song(QStringLiteral("a"), true, false);
    song(QStringLiteral("b"), true, true);
    song(QStringLiteral("c"), false, false);
    QJsonObject r
        = ZAgentVerbs::batchSearchImage(cmd(R"({"verb":"batchSearchImage","filter":{"isGlobal":true}})"), nullptr);
    expectCounts(r,
        {3, 1, 1, 1, "partial",
            "1 fetched, 1 failed of 3 matched — 1 already had an image (ask to replace it if you want it changed)"},
        "mixed");
    EXPECT_TRUE(ZItemJsonApi::hasFieldDecoration(QStringLiteral("a"), AgentTest::Title));

    // Now a and b have pictures; replacing by an equal one keeps both.
    r = ZAgentVerbs::batchSearchImage(
        cmd(R"({"verb":"batchSearchImage","replaceExisting":true,"filter":{"activeItems":["a","b"]}})"), nullptr);
    expectCounts(r,
        {2, 0, 0, 2, "partial",
            "0 fetched, 0 failed of 2 matched — 2 already had an image at least as large as anything found"},
        "equal");
    r = ZAgentVerbs::batchSearchImage(
        cmd(R"({"verb":"batchSearchImage","filter":{"activeItems":["a","b"]}})"), nullptr);
    expectCounts(r,
        {2, 0, 0, 2, "partial",
            "0 fetched, 0 failed of 2 matched — 2 already had an image (ask to replace it if you want it changed)"},
        "all have pictures");

    song(QStringLiteral("d"), true, false);
    r = ZAgentVerbs::batchSearchImage(cmd(R"({"verb":"batchSearchImage","filter":{"filename":"d"}})"), nullptr);
    expectCounts(r, {1, 1, 0, -1, "ok", QString()}, "every matched item fetched");
}

TEST_F(AgentBatchImages, SearchImageStopAndLimitOnAWorker)
{
    for (const char* name : {"a", "b", "c"})
        song(QLatin1String(name), true, false);
    song(QStringLiteral("untitled"), false, false);
    const QJsonObject command = cmd(R"({"verb":"batchSearchImage","filter":{"isGlobal":true}})");

    // Stop before the first entry: nothing matched, so that reason stands.
    ZAgentRunProgress stoppedFirst;
    stoppedFirst.stop = true;
    QJsonObject r
        = QtConcurrent::run([&] { return ZAgentDispatcher::executeOne(command, {}, &stoppedFirst); }).result();
    expectCounts(r, {0, 0, 0, -1, "partial", "No items matched the filter — nothing was changed."}, "stop first");
    EXPECT_FALSE(ZItemJsonApi::loadItem(QStringLiteral("a"), false).value("hasImage").toBool());

    // A limit of one stops after the first stored picture.
    ZAgentRunProgress limited;
    limited.limit = 1;
    r = QtConcurrent::run([&] { return ZAgentDispatcher::executeOne(command, {}, &limited); }).result();
    expectCounts(r, {1, 1, 0, -1, "partial", "Stopped by user after 1 item."}, "limit 1");
    EXPECT_EQ(limited.done.load(), 1);
    EXPECT_FALSE(ZItemJsonApi::loadItem(QStringLiteral("b"), false).value("hasImage").toBool());

    // An item without an acceptable picture counts as failed but not as done.
    ZAgentRunProgress counted;
    r = ZAgentVerbs::batchSearchImage(cmd(R"({"verb":"batchSearchImage","filter":{"filename":"untitled"}})"), &counted);
    expectCounts(r, {1, 0, 1, -1, "partial", "0 fetched, 1 failed of 1 matched"}, "not found");
    EXPECT_EQ(counted.done.load(), 0);
}

TEST_F(AgentBatchImages, FaviconSingleForm)
{
    web(QStringLiteral("site"), QStringLiteral("https://example.org/page"));
    web(QStringLiteral("doc"), QStringLiteral("/x.pdf"), QStringLiteral("file"));
    web(QStringLiteral("app"), QStringLiteral("unknownapp://open"));
    web(QStringLiteral("iconic"), QStringLiteral("https://example.org"));
    ASSERT_TRUE(ZItemJsonApi::setItemIconFromImage(QStringLiteral("iconic"), AgentTest::picture(16, 16)));
    const struct
    {
        const char* filter;
        const char* status;
        const char* reason;
        int fetched;
    } cases[] = {
        {R"({})", "error",
            "batchFetchFavicon has no scope: set activeItems, filename, envFilename, or isGlobal. Refusing to touch "
            "every item on disk by default.",
            0},
        {R"({"filename":"missing"})", "error", "item file not found", 0},
        {R"({"filename":"doc"})", "error", "item is not a web item", 0},
        {R"({"filename":"app"})", "partial", "no icon is registered for this protocol on this machine", 0},
        {R"({"filename":"site"})", "ok", "", 1},
        {R"({"filename":"doc","targetType":"file"})", "partial", "no favicon found for this URL", 0},
    };
    for (const auto& c : cases) {
        QJsonObject command = cmd(R"({"verb":"batchFetchFavicon"})");
        command.insert("filter", cmd(QString::fromLatin1(c.filter)));
        const QJsonObject r = ZAgentVerbs::batchFetchFavicon(command, nullptr);
        EXPECT_EQ(r.value("status").toString(), QLatin1String(c.status)) << c.filter;
        EXPECT_EQ(r.value("reason").toString(), QString::fromUtf8(c.reason)) << c.filter;
        if (r.value("status").toString() != QLatin1String("error")) {
            EXPECT_EQ(r.value("fetched").toInt(), c.fetched) << c.filter;
        }
    }
    EXPECT_EQ(ZItemJsonApi::itemIcon(QStringLiteral("site")).size(), QSize(64, 64));
    const QJsonObject kept = ZAgentVerbs::batchFetchFavicon(
        cmd(R"({"verb":"batchFetchFavicon","filter":{"filename":"iconic"}})"), nullptr);
    EXPECT_EQ(kept.value("skipped").toInt(), 1);
    EXPECT_EQ(kept.value("patchedValues").toObject().value("icon").toString(),
        QStringLiteral("kept existing (already set) — clear it first if you want a new one"));
    EXPECT_EQ(ZItemJsonApi::itemIcon(QStringLiteral("iconic")).size(), QSize(16, 16));
}

TEST_F(AgentBatchImages, FaviconManyFormCountsStopsAndLimits)
{
    web(QStringLiteral("a1"), QStringLiteral("myapp://one"));
    web(QStringLiteral("a2"), QStringLiteral("https://example.org"));
    web(QStringLiteral("a3"), QStringLiteral("otherapp://x"));
    web(QStringLiteral("z_file"), QStringLiteral("/x.pdf"), QStringLiteral("file"));
    ZAgentDispatcher::setProtocolIconResolver([](const QString& scheme) {
        return scheme == QLatin1String("myapp") ? AgentTest::picture(300, 300) : QImage();
    });
    const QJsonObject global = cmd(R"({"verb":"batchFetchFavicon","filter":{"isGlobal":true}})");

    ZAgentRunProgress stopped;
    stopped.stop = true;
    expectCounts(ZAgentVerbs::batchFetchFavicon(global, &stopped),
        {0, 0, 0, -1, "partial", "Stopped by user after 0 items."}, "stop first");

    // Limit 1: the stop is noticed at the next entry.
    ZAgentRunProgress limited;
    limited.limit = 1;
    QJsonObject r = QtConcurrent::run([&] { return ZAgentDispatcher::executeOne(global, {}, &limited); }).result();
    expectCounts(r, {1, 1, 0, -1, "partial", "Stopped by user after 1 item."}, "limit 1");
    EXPECT_EQ(ZItemJsonApi::itemIcon(QStringLiteral("a1")).size(), QSize(192, 192));

    // a1 has its icon now and is neither fetched nor counted; a3's scheme
    // has no program.
    r = ZAgentVerbs::batchFetchFavicon(global, nullptr);
    expectCounts(r, {2, 1, 1, -1, "partial", "1 fetched, 1 failed of 2 matched"}, "one unknown scheme");

    // The limit reached on the last matching entry: a following entry that
    // does not match still shows the stop.
    ZItemJsonApi::clearItemIcon(QStringLiteral("a2"));
    ZAgentRunProgress last;
    last.limit = 2;
    r = ZAgentVerbs::batchFetchFavicon(global, &last);
    expectCounts(r, {2, 1, 1, -1, "partial", "Stopped by user after 2 items."}, "limit on last match");

    // The limit reached on an entry that others follow, matching or not,
    // shows the stop; reached on the library's last entry it does not.
    ZAgentRunProgress early;
    early.limit = 1;
    r = ZAgentVerbs::batchFetchFavicon(cmd(R"({"verb":"batchFetchFavicon","filter":{"activeItems":["a3"]}})"), &early);
    EXPECT_EQ(r.value("reason").toString(), QStringLiteral("Stopped by user after 1 item."));
    ZAgentRunProgress end;
    end.limit = 1;
    r = ZAgentVerbs::batchFetchFavicon(
        cmd(R"({"verb":"batchFetchFavicon","filter":{"activeItems":["z_file"],"targetType":"file"}})"), &end);
    EXPECT_EQ(r.value("reason").toString(), QStringLiteral("0 fetched, 1 failed of 1 matched"));

    // Every selected item has an icon: nothing matched.
    r = ZAgentVerbs::batchFetchFavicon(
        cmd(R"({"verb":"batchFetchFavicon","filter":{"activeItems":["a1","a2"]}})"), nullptr);
    expectCounts(r, {0, 0, 0, -1, "ok", "No items matched the filter — nothing was changed."}, "all have icons");
}

} // namespace
