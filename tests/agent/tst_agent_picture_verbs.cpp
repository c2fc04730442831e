// The art search for one item, the picture, background and decoration
// verbs and the icon verbs, over real files and a loopback web server.
#include "ZAgentDispatcher.h"
#include "ZAgentPicture.h"
#include "ZAgentVerbHandlers.h"
#include "ZServiceHosts.h"
#include "ZTestHooks.h"
#include "tst_agent_pictures_fixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

// GoogleTest finds PrintTo through argument-dependent lookup, so the overload has to sit in the
// namespace of QString itself. The Qt macros open that namespace when Qt was built with one and
// expand to nothing otherwise. With the overload in place, a failed comparison of two strings
// shows readable quoted text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

#include <sys/stat.h>

namespace {

using AgentPictureTest::png;
using AgentUndoTest::cmd;
using MetaTest::reply;

// Builds a search answer of the shape the iTunes service gives, one result object per pair of
// album name and art URL, in the order given. Names go into the JSON unescaped, so callers must
// pass text without quotes or backslashes. An empty list still gives a valid body, {"results":[]}.
QByteArray itunes(const QList<std::pair<QString, QString>>& entries)
{
    QStringList parts;
    // The two-argument form of arg fills %1 and %2 in a single pass, so a percent sign inside a
    // name or URL is not taken for another placeholder.
    for (const auto& [name, art] : entries)
        parts << QStringLiteral(R"J({"collectionName":"%1","artistName":"X","artworkUrl100":"%2"})J").arg(name, art);
    return "{\"results\":[" + parts.join(QLatin1Char(',')).toUtf8() + "]}";
}

// Fixture in which the picture services are served by one loopback server. Because the services
// share a single origin, a test tells them apart by path alone: /search stands for the music
// search, /w/api.php and /api/rest_v1 for Wikipedia. Library content, host overrides and time
// scale live outside the fixture object, so SetUp sets them again before each test.
class AgentPictureVerbs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AgentUndoTest::clearLibrary();
        // The overrides must be renewed per test, since each test has its own server object and
        // its own origin. A service left out of this list would not be redirected here, so a test
        // that starts using another one has to add its key.
        for (const char* key : {ZServiceHosts::Wikipedia, ZServiceHosts::WikipediaRest, ZServiceHosts::OpenLibrary,
                 ZServiceHosts::OpenLibraryCovers, ZServiceHosts::TmdbApi, ZServiceHosts::TmdbWeb,
                 ZServiceHosts::TmdbImages, ZServiceHosts::Itunes, ZServiceHosts::Deezer, ZServiceHosts::Tvmaze,
                 ZServiceHosts::MusicBrainz, ZServiceHosts::CoverArtArchive, ZServiceHosts::Steam,
                 ZServiceHosts::SteamImages})
            ZTestHooks::setServiceHost(QString::fromLatin1(key), server.origin());
        // Also undoes a scale that an earlier test of this fixture left behind.
        ZTestHooks::setTimeScale(0.0);
        // The two sizes are chosen for the pixel-count comparison in searchImage: 600 x 900 is
        // 540,000 pixels, the same as the picture writeSong can store, while 1000 x 800 is 800,000
        // and therefore larger.
        server.setRoute(QStringLiteral("/img/tall.png"), {reply(200, png(600, 900), "image/png")});
        server.setRoute(QStringLiteral("/img/wide.png"), {reply(200, png(1000, 800), "image/png")});
    }
    // The resolver is set through a static call and outlives the fixture object, so it is removed
    // here. Otherwise the one installed by the link icon test would still answer in later tests,
    // which may count on there being none.
    void TearDown() override { ZAgentDispatcher::setProtocolIconResolver(nullptr); }

    // A song item: its art search is the music chain, whose first service
    // answers /search.
    void writeSong(const QString& name, const QString& title, bool withPicture = false)
    {
        // The title is what the art search works from, while the file name only identifies the
        // item, so two items can share a title and get the same search answer.
        ZItem item;
        item.filename = name;
        item.targetType = QStringLiteral("file");
        item.target = QStringLiteral("/music/") + name + QStringLiteral(".mp3");
        item.datatagValues.insert(AgentTest::Title, QVariantList{title});
        if (withPicture) {
            item.image = AgentTest::picture(600, 900);
            item.hasImage = true;
            item.imageChanged = true;
        }
        // A fatal assertion inside a helper returns from the helper only. The calling test is
        // marked as failed but runs on with the item not saved.
        ASSERT_TRUE(item.saveToFile());
    }
    // Writes an item without title or picture. The caller picks the type, so despite the name it
    // also makes the plain file item that the icon verbs must turn away.
    void writeWebItem(const QString& name, const QString& type, const QString& target)
    {
        ZItem item;
        item.filename = name;
        item.targetType = type;
        item.target = target;
        ASSERT_TRUE(item.saveToFile());
    }
    // Gives an address under /img/ on the loopback server. SetUp has routes for tall.png and
    // wide.png only; other names, such as e.png, serve as recognisable markers in candidate lists
    // or as pictures that cannot be fetched.
    QString img(const char* name) const { return server.url(QStringLiteral("/img/") + QLatin1String(name)); }

    // GoogleTest builds a new fixture object for each test, so routes and the request log start
    // fresh and request counts can be compared within a test.
    MetaTest::LoopbackHttp server;
};

QStringList urls(const QList<ZMetaFetcher::ArtCandidate>& list)
{
    QStringList out;
    for (const ZMetaFetcher::ArtCandidate& c : list)
        out << c.source + QLatin1Char(':') + c.imageUrl.section(QLatin1Char('/'), -1);
    return out;
}

TEST_F(AgentPictureVerbs, ArtCandidatesWalkSourcesUntilEnough)
{
    // The title matches the second search result, not the first. That difference is what shows
    // below that a music item keeps the service's order instead of moving the fitting title to the
    // front.
    writeSong(QStringLiteral("disc"), QStringLiteral("Discovery"));
    server.setRoute(QStringLiteral("/search"),
        {reply(200,
            itunes({{QStringLiteral("Elsewhere"), img("e.png")}, {QStringLiteral("Discovery"), img("d.png")},
                {QStringLiteral("Discovery Live"), img("l.png")}}))});

    // Missing item, or one without a title, finds nothing and asks nothing.
    EXPECT_TRUE(ZAgentDispatcher::artCandidatesFor(QStringLiteral("nothing"), {}, 3).isEmpty());
    EXPECT_TRUE(ZAgentVerbs::bestArtUrlFor(QStringLiteral("nothing"), {}).isEmpty());
    // The log must still be empty after both lookups: without a title to search for, no service
    // may be contacted.
    EXPECT_TRUE(server.requests().isEmpty());

    // "sources" missing, not an array and empty all mean "auto"; a music
    // item keeps the services' order.
    for (const char* options : {"{}", R"({"sources":"wikipedia"})", R"({"sources":[]})"}) {
        // The list is read with value(0) further down, which yields an empty string when nothing
        // was found, so an empty result is reported as a failed comparison instead of an
        // out-of-range access.
        const auto got = ZAgentDispatcher::artCandidatesFor(QStringLiteral("disc"), cmd(options), 3);
        EXPECT_EQ(urls(got).value(0), QStringLiteral("itunes:e.png")) << options;
    }
    // Music takes the first candidate even when its title does not fit.
    EXPECT_EQ(ZAgentVerbs::bestArtUrlFor(QStringLiteral("disc"), {}), img("e.png"));

    // n <= 0: only the first source is tried, and "auto" then adds nothing.
    const qsizetype before = server.requests().size();
    // With a limit of 0 the walk ends after "auto", so "wikipedia" is never reached. The log is
    // cut at the size noted before the call, and a request to /w/api.php in the remainder would
    // mean that the second source was tried.
    EXPECT_TRUE(
        ZAgentDispatcher::artCandidatesFor(QStringLiteral("disc"), cmd(R"({"sources":["auto","wikipedia"]})"), 0)
            .isEmpty());
    for (const MetaTest::Request& r : server.requests().mid(before))
        EXPECT_FALSE(r.target.startsWith(QLatin1String("/w/api.php"))) << r.target.toStdString();
}

TEST_F(AgentPictureVerbs, ArtCandidatesNamedSourcesAndOrder)
{
    // A film item: not music, so fitting titles come first.
    ZItem film;
    // The item is built by hand because writeSong would give it an .mp3 target, and the order of
    // candidates depends on whether the item counts as music.
    film.filename = QStringLiteral("film");
    film.targetType = QStringLiteral("file");
    film.target = QStringLiteral("/films/film.mkv");
    film.datatagValues.insert(AgentTest::Title, QVariantList{QStringLiteral("Alien")});
    ASSERT_TRUE(film.saveToFile());
    // A Wikipedia lookup takes two requests: the search names a page, and the summary of that page
    // carries the picture. Both routes are needed for one candidate to come out.
    server.setRoute(QStringLiteral("/w/api.php"), {reply(200, R"J({"query":{"search":[{"title":"Alien"}]}})J")});
    server.setRoute(QStringLiteral("/api/rest_v1/page/summary/Alien"),
        {reply(200,
            QStringLiteral(R"J({"type":"standard","title":"Alien","extract":"A film.",
              "originalimage":{"source":"%1","width":800,"height":600}})J")
                .arg(img("wiki.png"))
                .toUtf8())});
    server.setRoute(QStringLiteral("/api/rest_v1/page/summary/Prometheus_Alien"),
        {reply(200,
            QStringLiteral(R"J({"type":"standard","title":"Alien","extract":"A film.",
              "originalimage":{"source":"%1","width":800,"height":600}})J")
                .arg(img("wiki.png"))
                .toUtf8())});

    // "fandom" without a wiki name adds nothing and the walk goes on.
    const auto named
        = ZAgentDispatcher::artCandidatesFor(QStringLiteral("film"), cmd(R"({"sources":["fandom","wikipedia"]})"), 3);
    // Fatal on purpose, as the lines below index the first candidate and would read past the end
    // of an empty list.
    ASSERT_EQ(urls(named), QStringList{QStringLiteral("wikipedia:wiki.png")});
    EXPECT_EQ(named.at(0).title, QStringLiteral("Alien"));
    // The summary offers just an original image, so the same address serves as thumbnail and as
    // full picture.
    EXPECT_EQ(named.at(0).thumbnailUrl, img("wiki.png"));
    // The answer states 800 x 600, yet the candidate reports -1: a width of -1 means not known
    // here, and code that uses candidates must not treat it as a size.
    EXPECT_EQ(named.at(0).width, -1);

    // A named source's candidate carries the bare title, not the prefix.
    const auto prefixed = ZAgentDispatcher::artCandidatesFor(
        QStringLiteral("film"), cmd(R"({"sources":["wikipedia"],"queryPrefix":"  Prometheus "})"), 3);
    for (const ZMetaFetcher::ArtCandidate& c : prefixed)
        EXPECT_EQ(c.title, QStringLiteral("Alien"));
}

TEST_F(AgentPictureVerbs, ArtCandidatesNamedHitThenAutoAddsAllItReturns)
{
    writeSong(QStringLiteral("disc"), QStringLiteral("Discovery"));
    server.setRoute(QStringLiteral("/w/api.php"), {reply(200, R"J({"query":{"search":[{"title":"Discovery"}]}})J")});
    server.setRoute(QStringLiteral("/api/rest_v1/page/summary/Discovery"),
        {reply(200,
            QStringLiteral(R"J({"type":"standard","title":"Discovery","extract":"An album.",
              "originalimage":{"source":"%1","width":800,"height":600}})J")
                .arg(img("wiki.png"))
                .toUtf8())});
    server.setRoute(QStringLiteral("/search"),
        {reply(200,
            itunes({{QStringLiteral("Discovery"), img("a.png")}, {QStringLiteral("Discovery 2"), img("b.png")},
                {QStringLiteral("Discovery 3"), img("c.png")}}))});
    // The limit decides whether another source is asked; it does not cut the list. Wikipedia gives
    // 1 candidate, which is below 3, so "auto" runs and its 3 are added whole, making 4. The limit
    // is then met and "deezer" adds nothing.
    const auto got = ZAgentDispatcher::artCandidatesFor(
        QStringLiteral("disc"), cmd(R"({"sources":["wikipedia","auto","deezer"]})"), 3);
    EXPECT_EQ(urls(got),
        (QStringList{QStringLiteral("wikipedia:wiki.png"), QStringLiteral("itunes:a.png"),
            QStringLiteral("itunes:b.png"), QStringLiteral("itunes:c.png")}));
}

TEST_F(AgentPictureVerbs, SearchImageStoresKeepsAndDecoratesOnce)
{
    writeSong(QStringLiteral("disc"), QStringLiteral("Discovery"), true); // 600x900
    writeSong(QStringLiteral("bare"), QStringLiteral("Discovery"));
    // The offered picture has exactly the size of the stored one, the boundary case: replacing
    // needs strictly more pixels, so 540,000 against 540,000 keeps the old picture even though
    // replaceExisting is set.
    server.setRoute(QStringLiteral("/search"), {reply(200, itunes({{QStringLiteral("Discovery"), img("tall.png")}}))});

    // Same pixel count keeps, and says so with both sizes.
    const QMap<QString, QByteArray> before = AgentPictureTest::rootBytes();
    QJsonObject r = ZAgentVerbs::searchImage(cmd(R"({"verb":"searchImage","target":"disc","replaceExisting":true})"));
    EXPECT_EQ(r.value("status").toString(), QStringLiteral("ok"));
    EXPECT_EQ(r.value("patchedValues").toObject().value("item image").toString(),
        QStringLiteral("no change — the best match found is 600x900, not larger than the current 600x900"));
    // Without replace, an item with a picture is kept without a download.
    r = ZAgentVerbs::searchImage(cmd(R"({"verb":"searchImage","target":"disc"})"));
    // Only the start of the message is compared here;
    // SetItemImageKeepsUnlessAskedAndPrefersThePath checks the full wording for the sibling verb.
    EXPECT_TRUE(r.value("patchedValues").toObject().value("item image").toString().startsWith("kept existing"));
    // One comparison covers both calls above: neither keeping path may rewrite a file.
    EXPECT_EQ(AgentPictureTest::rootBytes(), before);

    // A larger picture replaces and reports both sizes.
    server.setRoute(QStringLiteral("/search"), {reply(200, itunes({{QStringLiteral("Discovery"), img("wide.png")}}))});
    // A 10 x 10 decoration cannot be confused with the 1000 x 800 art, so its size afterwards
    // tells whether the verb overwrote it.
    ZItemJsonApi::setTitleDecorationFromBytes(QStringLiteral("disc"), png(10, 10));
    r = ZAgentVerbs::searchImage(cmd(R"({"verb":"searchImage","target":"disc","replaceExisting":true})"));
    EXPECT_EQ(r.value("patchedValues").toObject().value("item image").toString(),
        QStringLiteral("replaced — 1000x800 (was 600x900)"));
    // Its own decoration stays.
    const QImage kept = QImage::fromData(ZItemJsonApi::getTitleDecorationBytes(QStringLiteral("disc")));
    EXPECT_EQ(kept.size(), QSize(10, 10));

    // An item without a picture gets it, and it becomes the title decoration.
    r = ZAgentVerbs::searchImage(cmd(R"({"verb":"searchImage","target":"bare","replaceExisting":true})"));
    // The route still offers wide.png. With no earlier picture there is nothing to compare or
    // replace, so the report is a plain "set" without sizes, even with replaceExisting.
    EXPECT_EQ(r.value("patchedValues").toObject().value("item image").toString(), QStringLiteral("set"));
    EXPECT_TRUE(ZItemJsonApi::loadItem(QStringLiteral("bare"), false).value("hasImage").toBool());
    EXPECT_TRUE(ZItemJsonApi::hasFieldDecoration(QStringLiteral("bare"), AgentTest::Title));

    // Nothing found, and a found picture that does not download.
    r = ZAgentVerbs::searchImage(cmd(R"({"verb":"searchImage","target":"missing"})"));
    EXPECT_EQ(r.value("reason").toString(), QStringLiteral("searchImage: no image found from the specified sources"));
    // The search succeeds but /img/gone.png has no route, so the failure falls in the download
    // step and has to give a different reason from an empty search.
    server.setRoute(QStringLiteral("/search"), {reply(200, itunes({{QStringLiteral("Discovery"), img("gone.png")}}))});
    r = ZAgentVerbs::searchImage(cmd(R"({"verb":"searchImage","target":"disc","replaceExisting":true})"));
    EXPECT_EQ(r.value("reason").toString(), QStringLiteral("searchImage: the image could not be downloaded"));
}

// Every hostile picture fails the verb with its own reason and writes
// nothing anywhere.
TEST_F(AgentPictureVerbs, HostilePicturesAreRefusedAndWriteNothing)
{
    writeSong(QStringLiteral("song"), QStringLiteral("Song"));
    // The board exists so that the setEnvBg rows have a valid target and fail because of the
    // picture, not because of a missing board.
    ASSERT_TRUE(AgentTest::writeBoard(QStringLiteral("shelf"), {QStringLiteral("song")}));
    // The header announces 20000 x 20000, which is 400 million pixels. The refusal has to come
    // from the announced dimensions, as a header alone stays far below the download limit.
    server.setRoute(
        QStringLiteral("/huge.png"), {reply(200, AgentPictureTest::pngHeaderOnly(20000, 20000), "image/png")});
    // The answer is labelled image/png, so a check of the content type alone would let these bytes
    // through.
    server.setRoute(QStringLiteral("/garbage.png"), {reply(200, QByteArray(4096, 'g'), "image/png")});
    server.setRoute(QStringLiteral("/missing.png"), {reply(404, "no", "text/plain")});
    // Starts with a valid 4 x 4 PNG, and decoders commonly ignore what follows the image. The
    // filler alone fills the download limit, so the total exceeds it by the size of the PNG and
    // only the byte count can refuse it.
    server.setRoute(QStringLiteral("/over.png"),
        {reply(200, png(4, 4) + QByteArray(ZAgentPicture::MaxDownloadBytes, 'x'), "image/png")});

    QTemporaryDir scratch;
    // Opening a named pipe for reading blocks until a writer appears, and none ever does here. The
    // verbs must therefore recognise that it is not a regular file before opening it, or this test
    // would hang.
    const QString fifo = scratch.filePath(QStringLiteral("pipe.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString huge = AgentPictureTest::writeFile(
        scratch.filePath(QStringLiteral("huge.png")), AgentPictureTest::pngHeaderOnly(20000, 20000));
    const QString garbage
        = AgentPictureTest::writeFile(scratch.filePath(QStringLiteral("garbage.png")), QByteArray(100, 'g'));
    // A perfectly good picture, so the rows using it test the address and not the content: a file
    // URL is refused in the url argument, and the bare name "ok.png" is refused as a path.
    const QString localFile = AgentPictureTest::writeFile(scratch.filePath(QStringLiteral("ok.png")), png(8, 8));

    const QString itemUrl = QStringLiteral("setItemImage failed — check URL or item file");
    const QString envUrl = QStringLiteral("setEnvBg failed — check URL or env file");
    const QString envFile = QStringLiteral("setEnvBg failed — could not copy the image into the environment folder");
    const QString decoration = QStringLiteral("setFieldDecoration failed — check URL/path or item file");
    // One row per refusal. The key names the argument that carries the value, "url" or "path". For
    // setItemImage the reason differs between the two, and the path form quotes the file name
    // without its folder.
    const struct
    {
        QString verb;
        QString key;
        QString value;
        QString reason;
    } cases[] = {
        {"setItemImage", "url", server.url("/huge.png"), itemUrl},
        {"setItemImage", "url", server.url("/over.png"), itemUrl},
        {"setItemImage", "url", server.url("/garbage.png"), itemUrl},
        {"setItemImage", "url", server.url("/missing.png"), itemUrl},
        {"setItemImage", "url", QUrl::fromLocalFile(localFile).toString(), itemUrl},
        {"setItemImage", "path", fifo, "setItemImage failed — could not read 'pipe.png'"},
        {"setItemImage", "path", huge, "setItemImage failed — could not read 'huge.png'"},
        {"setItemImage", "path", garbage, "setItemImage failed — could not read 'garbage.png'"},
        {"setItemImage", "path", "ok.png", "setItemImage failed — could not read 'ok.png'"},
        {"setEnvBg", "url", server.url("/huge.png"), envUrl},
        {"setEnvBg", "url", server.url("/over.png"), envUrl},
        {"setEnvBg", "url", server.url("/garbage.png"), envUrl},
        {"setEnvBg", "url", QUrl::fromLocalFile(localFile).toString(), envUrl},
        {"setEnvBg", "path", fifo, envFile},
        {"setEnvBg", "path", huge, envFile},
        {"setEnvBg", "path", garbage, envFile},
        {"setEnvBg", "path", "../outside.png", envFile},
        {"setFieldDecoration", "path", fifo, decoration},
        {"setFieldDecoration", "url", server.url("/huge.png"), decoration},
        {"setFieldDecoration", "url", QUrl::fromLocalFile(localFile).toString(), decoration},
    };
    // Taken once before the loop, so each row is held against the untouched library. A row that
    // writes something also makes the rows after it fail; the first one reported is the one to
    // look at.
    const QMap<QString, QByteArray> before = AgentPictureTest::rootBytes();
    for (const auto& c : cases) {
        QJsonObject command{{"verb", c.verb}, {c.key, c.value}, {"fieldUuid", AgentTest::Title}};
        command.insert("target", c.verb == QLatin1String("setEnvBg") ? "shelf" : "song");
        // Goes through the dispatcher, which picks the handler from the "verb" field, whereas most
        // tests here call the handlers directly. The empty context means that setEnvBg gets no
        // board snapshot to work from.
        const QJsonObject r = ZAgentDispatcher::executeOne(command, {}, nullptr);
        EXPECT_EQ(r.value("status").toString(), QStringLiteral("error"))
            << c.verb.toStdString() << " " << c.value.toStdString();
        EXPECT_EQ(r.value("reason").toString(), c.reason) << c.value.toStdString();
        EXPECT_EQ(AgentPictureTest::rootBytes(), before) << c.verb.toStdString() << " " << c.value.toStdString();
    }
}

TEST_F(AgentPictureVerbs, StalledDownloadFailsWithinTheTransferLimit)
{
    writeSong(QStringLiteral("song"), QStringLiteral("Song"));
    server.setRoute(QStringLiteral("/stall.png"), {MetaTest::stalled()});
    // The other tests run at scale 0, but this one needs a real though short wait, so the scale is
    // raised just around the call and put back before the checks.
    ZTestHooks::setTimeScale(0.02);
    const QMap<QString, QByteArray> before = AgentPictureTest::rootBytes();
    const QJsonObject r = ZAgentVerbs::setItemImage(
        QJsonObject{{"verb", "setItemImage"}, {"target", "song"}, {"url", server.url("/stall.png")}});
    ZTestHooks::setTimeScale(0.0);
    // A stalled transfer ends in the same reason as a refused or missing picture, and the snapshot
    // below shows that no partial data was kept.
    EXPECT_EQ(r.value("reason").toString(), QStringLiteral("setItemImage failed — check URL or item file"));
    EXPECT_EQ(AgentPictureTest::rootBytes(), before);
}

TEST_F(AgentPictureVerbs, SetItemImageKeepsUnlessAskedAndPrefersThePath)
{
    writeSong(QStringLiteral("has"), QStringLiteral("Has"), true);
    writeSong(QStringLiteral("none"), QStringLiteral("None"));
    QTemporaryDir scratch;
    // At 30 x 20 the local picture differs clearly from the 1000 x 800 one behind the URL, so the
    // stored size proves which source was used.
    const QString local = AgentPictureTest::writeFile(scratch.filePath("cover.png"), png(30, 20));
    QJsonObject r = ZAgentVerbs::setItemImage(
        QJsonObject{{"verb", "setItemImage"}, {"target", "has"}, {"path", local}, {"url", img("wide.png")}});
    EXPECT_EQ(r.value("patchedValues").toObject().value("item image").toString(),
        QStringLiteral("kept existing (already set) — ask to \"replace the image\" to change it"));
    // Path and URL: the path wins and the URL is never fetched.
    const qsizetype asked = server.requests().size();
    r = ZAgentVerbs::setItemImage(
        QJsonObject{{"verb", "setItemImage"}, {"target", "none"}, {"path", local}, {"url", img("wide.png")}});
    EXPECT_EQ(r.value("status").toString(), QStringLiteral("ok"));
    // An unchanged request count is the stricter check: the right size alone would not rule out
    // that the URL was fetched and then dropped.
    EXPECT_EQ(server.requests().size(), asked);
    EXPECT_EQ(QImage::fromData(ZItemJsonApi::getFullImageBytes(QStringLiteral("none"), false)).size(), QSize(30, 20));
    // The title decoration is never touched by this verb.
    EXPECT_FALSE(ZItemJsonApi::hasFieldDecoration(QStringLiteral("none"), AgentTest::Title));
}

TEST_F(AgentPictureVerbs, BackgroundsCopyIntoTheBoardFolderAndKeepNewerPlacements)
{
    ASSERT_TRUE(AgentTest::writeBoard(QStringLiteral("shelf"), {QStringLiteral("a")}));
    // The context holds the board with one placement, while the file gets a second one right
    // after. If the verb wrote the snapshot back with the new background, item b would vanish; the
    // count of 2 below guards against that.
    QJsonObject context{{"env", ZEnvJsonApi::loadEnv(QStringLiteral("shelf"))}};
    // The board is saved with one more placement after the run's snapshot.
    ASSERT_TRUE(AgentTest::writeBoard(QStringLiteral("shelf"), {QStringLiteral("a"), QStringLiteral("b")}));

    QTemporaryDir scratch;
    const QString nebula = AgentPictureTest::writeFile(scratch.filePath("nebula.png"), png(64, 32));
    // The .invalid domain is reserved and never resolves, so success here also shows that the path
    // takes precedence over the URL.
    QJsonObject r = ZAgentVerbs::setEnvBg(QJsonObject{{"verb", "setEnvBg"}, {"target", "shelf"}, {"path", nebula},
                                              {"url", "https://never.invalid/x.png"}},
        context);
    ASSERT_EQ(r.value("status").toString(), QStringLiteral("ok")) << r.value("reason").toString().toStdString();
    EXPECT_EQ(r.value("env").toString(), QStringLiteral("shelf"));
    EXPECT_EQ(r.value("bgFilename").toString(), QStringLiteral("nebula.png"));
    EXPECT_EQ(r.value("patchedValues").toObject().value("background").toString(), QStringLiteral("nebula.png"));
    EXPECT_TRUE(QFileInfo::exists(libraryFolder("env").filePath("nebula.png")));
    EXPECT_EQ(ZEnvJsonApi::loadEnv(QStringLiteral("shelf")).value("items").toArray().size(), 2);

    // The URL form, on a context that is current: its placements are used.
    context = QJsonObject{{"env", ZEnvJsonApi::loadEnv(QStringLiteral("shelf"))}};
    r = ZAgentVerbs::setEnvBg(
        QJsonObject{{"verb", "setEnvBg"}, {"target", "shelf"}, {"url", img("wide.png")}}, context);
    // A downloaded background is stored under a name made from the board, shelf giving
    // shelf_bg.png, while the copied file above kept its own name. The patched value reports the
    // URL that was asked for, not the stored name.
    EXPECT_EQ(r.value("bgFilename").toString(), QStringLiteral("shelf_bg.png"));
    EXPECT_EQ(r.value("patchedValues").toObject().value("background").toString(), img("wide.png"));
    EXPECT_EQ(ZEnvJsonApi::loadEnv(QStringLiteral("shelf")).value("items").toArray().size(), 2);

    // A board named like the context's but longer is another board.
    ASSERT_TRUE(AgentTest::writeBoard(QStringLiteral("shelf.2024"), {QStringLiteral("c")}));
    // The context still describes shelf with items a and b. Matching by prefix, or cutting the
    // name at the dot, would take shelf.2024 for that board and write two foreign placements into
    // it; a single item c shows that the names were compared whole.
    r = ZAgentVerbs::setEnvBg(QJsonObject{{"verb", "setEnvBg"}, {"target", "shelf.2024"}, {"path", nebula}}, context);
    EXPECT_EQ(r.value("status").toString(), QStringLiteral("ok"));
    const QJsonArray other = ZEnvJsonApi::loadEnv(QStringLiteral("shelf.2024")).value("items").toArray();
    ASSERT_EQ(other.size(), 1);
    EXPECT_EQ(other.at(0).toObject().value("filename").toString(), QStringLiteral("c"));

    // searchEnvBg: nothing found names the trimmed (empty) query.
    r = ZAgentVerbs::searchEnvBg(QJsonObject{{"verb", "searchEnvBg"}, {"target", "shelf"}, {"query", "   "}}, context);
    EXPECT_EQ(r.value("reason").toString(), QStringLiteral("searchEnvBg: no image found for ''"));
}

TEST_F(AgentPictureVerbs, DecorationsClearAndRestore)
{
    writeSong(QStringLiteral("song"), QStringLiteral("Song"));
    const QString b64 = QString::fromLatin1(png(12, 12).toBase64());
    // The command names no field; the check below shows that the decoration lands on the title.
    QJsonObject r = ZAgentVerbs::restoreDecoration(
        QJsonObject{{"verb", "restoreDecoration"}, {"target", "song"}, {"pngBase64", b64}});
    EXPECT_EQ(r.value("status").toString(), QStringLiteral("ok"));
    EXPECT_TRUE(ZItemJsonApi::hasFieldDecoration(QStringLiteral("song"), AgentTest::Title));
    // Clearing ignores path and URL.
    r = ZAgentVerbs::setFieldDecoration(QJsonObject{{"verb", "setFieldDecoration"}, {"target", "song"},
        {"fieldUuid", AgentTest::Title}, {"clear", true}, {"path", "/dev/zero"}, {"url", img("x.png")}});
    EXPECT_EQ(r.value("status").toString(), QStringLiteral("ok"));
    EXPECT_FALSE(ZItemJsonApi::hasFieldDecoration(QStringLiteral("song"), AgentTest::Title));

    // Taken after the clearing, so the state that has to survive the rest of the test is a song
    // without a decoration.
    const QMap<QString, QByteArray> before = AgentPictureTest::rootBytes();
    // Both texts are reported as ok and yet leave the files as they were, unlike the valid base64
    // of a non-picture further down, which is an error.
    for (const char* text : {"", "***not base64***"}) {
        r = ZAgentVerbs::restoreDecoration(
            QJsonObject{{"verb", "restoreDecoration"}, {"target", "song"}, {"pngBase64", text}});
        EXPECT_EQ(r.value("status").toString(), QStringLiteral("ok")) << text;
    }
    // The payload is valid, so the missing target is the sole cause of the failure.
    r = ZAgentVerbs::restoreDecoration(QJsonObject{{"verb", "restoreDecoration"}, {"pngBase64", b64}});
    EXPECT_EQ(r.value("reason").toString(), QStringLiteral("restoreDecoration: missing target"));
    // Bytes that are no picture are refused rather than stored.
    r = ZAgentVerbs::restoreDecoration(QJsonObject{{"verb", "restoreDecoration"}, {"target", "song"},
        {"pngBase64", QString::fromLatin1(QByteArray("hello").toBase64())}});
    EXPECT_EQ(r.value("reason").toString(), QStringLiteral("restoreDecoration: failed to write decoration bytes"));
    EXPECT_EQ(AgentPictureTest::rootBytes(), before);
}

TEST_F(AgentPictureVerbs, IconVerbs)
{
    writeWebItem(QStringLiteral("doc"), QStringLiteral("file"), QStringLiteral("/x.pdf"));
    writeWebItem(QStringLiteral("site"), QStringLiteral("website/webvideo"), QStringLiteral("https://example.org"));
    server.setRoute(QStringLiteral("/icon.png"), {reply(200, png(400, 200), "image/png")});

    QJsonObject r = ZAgentVerbs::setItemIcon(
        QJsonObject{{"verb", "setItemIcon"}, {"target", "doc"}, {"url", server.url("/icon.png")}});
    // The refusal depends on the item's type and names both item and type. A missing item has no
    // type to report and falls through to the general failure checked next.
    EXPECT_EQ(
        r.value("reason").toString(), QStringLiteral("icons are only shown on website items — 'doc' is a file item"));
    r = ZAgentVerbs::setItemIcon(
        QJsonObject{{"verb", "setItemIcon"}, {"target", "missing"}, {"url", server.url("/icon.png")}});
    EXPECT_EQ(r.value("reason").toString(), QStringLiteral("setItemIcon failed — check URL or item file"));
    r = ZAgentVerbs::setItemIcon(
        QJsonObject{{"verb", "setItemIcon"}, {"target", "site"}, {"url", server.url("/icon.png")}});
    EXPECT_EQ(r.value("patchedValues").toObject().value("icon").toString(), QStringLiteral("set"));
    // The icon is scaled to fit a 192 pixel box with its proportions kept: 400 x 200 has its
    // longer side brought to 192, which makes the other 96.
    EXPECT_EQ(ZItemJsonApi::itemIcon(QStringLiteral("site")).size(), QSize(192, 96));

    r = ZAgentVerbs::clearItemIcon(QJsonObject{{"verb", "clearItemIcon"}, {"target", "site"}});
    EXPECT_EQ(r.value("patchedValues").toObject().value("icon").toString(), QStringLiteral("cleared (not undoable)"));
    // Clearing an icon that is already gone still counts as success, so the verb can be repeated
    // without harm.
    r = ZAgentVerbs::clearItemIcon(QJsonObject{{"verb", "clearItemIcon"}, {"target", "site"}});
    EXPECT_EQ(r.value("status").toString(), QStringLiteral("ok"));
    // A target that would step out of the item folder is an error, in contrast to the repeated
    // clearing above.
    r = ZAgentVerbs::clearItemIcon(QJsonObject{{"verb", "clearItemIcon"}, {"target", "../x"}});
    EXPECT_EQ(r.value("reason").toString(), QStringLiteral("clearItemIcon failed — check item file"));
}

TEST_F(AgentPictureVerbs, LinkIconsFromTheSchemeResolver)
{
    writeWebItem(QStringLiteral("app"), QStringLiteral("website/webvideo"), QStringLiteral("zoommtg://join?id=1"));
    // Only an application's own scheme is returned. Web and file links give an empty text, and so
    // do plain paths; "C:" in front of a path must be read as a drive letter and not as a
    // one-letter scheme.
    const struct
    {
        const char* link;
        const char* scheme;
    } schemes[] = {{"zoommtg://join", "zoommtg"}, {"https://a.org", ""}, {"http://a.org", ""}, {"file:///tmp/x", ""},
        {"C:/films/x.mkv", ""}, {"/plain/path", ""}};
    for (const auto& s : schemes)
        EXPECT_EQ(ZAgentVerbs::linkScheme(QLatin1String(s.link)), QLatin1String(s.scheme)) << s.link;

    // No resolver, and a resolver that knows nothing: the same failure.
    ZAgentVerbs::IconOutcome outcome
        = ZAgentVerbs::fetchLinkIcon(QStringLiteral("app"), QStringLiteral("zoommtg://join"));
    EXPECT_EQ(outcome.error, QStringLiteral("no icon is registered for this protocol on this machine"));
    // The resolver receives the bare scheme, without "://" or what follows, and answers with a
    // null image for one it does not know.
    ZAgentDispatcher::setProtocolIconResolver([](const QString& scheme) {
        return scheme == QLatin1String("zoommtg") ? AgentTest::picture(512, 256) : QImage();
    });
    outcome = ZAgentVerbs::fetchLinkIcon(QStringLiteral("app"), QStringLiteral("unknownapp://x"));
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, QStringLiteral("no icon is registered for this protocol on this machine"));
    outcome = ZAgentVerbs::fetchLinkIcon(QStringLiteral("app"), QStringLiteral("zoommtg://join"));
    EXPECT_TRUE(outcome.ok) << outcome.error.toStdString();
    // The same box applies to resolver icons: 512 x 256 is reduced to 192 x 96.
    EXPECT_EQ(ZItemJsonApi::itemIcon(QStringLiteral("app")).size(), QSize(192, 96));
    // The scheme resolves this time, but there is no item to hold the icon, so the error comes
    // from the storing step.
    outcome = ZAgentVerbs::fetchLinkIcon(QStringLiteral("gone"), QStringLiteral("zoommtg://join"));
    EXPECT_EQ(outcome.error, QStringLiteral("could not store the protocol icon"));
    outcome = ZAgentVerbs::fetchLinkIcon(QStringLiteral("app"), QStringLiteral("not a link"));
    // Text without a scheme never gets to the resolver; it is treated like a web address, which is
    // why the message speaks of a favicon instead of a protocol.
    EXPECT_EQ(outcome.error, QStringLiteral("no favicon found for this URL"));
}

} // namespace
