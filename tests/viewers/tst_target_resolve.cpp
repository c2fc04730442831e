// Target resolution and viewer routing: every item type to its URL or path,
// the clip and captured-position rules of web addresses, the data-file and
// scheme questions, and the viewer each target routes to.
#include "ZDataRoot.h"
#include "ZPathVariables.h"
#include "ZServiceHosts.h"
#include "ZTargetResolve.h"
#include "ZTestHooks.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTime>
#include <QUrlQuery>

namespace {

using Settings = QHash<QString, QVariant>;

QString inRoot(const QString& relative)
{
    return QDir(ZM::dataRoot()).absoluteFilePath(relative);
}

Settings clip(const QString& start, const QString& stop = QString())
{
    Settings s;
    if (!start.isEmpty())
        s.insert(QStringLiteral("mediaStart"), QTime::fromString(start, QStringLiteral("hh:mm:ss.zzz")));
    if (!stop.isEmpty())
        s.insert(QStringLiteral("mediaStop"), QTime::fromString(stop, QStringLiteral("hh:mm:ss.zzz")));
    return s;
}

const QString watch = QStringLiteral("https://www.youtube.com/watch?v=abc");

} // namespace

TEST(TargetResolve, FileLikeTargetsLandInTheirLibraryFolder)
{
    struct Case
    {
        QString target;
        QString type;
        QString expected;
    };
    const QList<Case> cases = {
        {QStringLiteral("Trip.env"), QStringLiteral("file"), inRoot(QStringLiteral("env/Trip.env"))},
        {QStringLiteral("myenv"), QStringLiteral("file"), inRoot(QStringLiteral("env/myenv"))},
        {QStringLiteral("TRIP.ENV"), QStringLiteral("document/e-book"), inRoot(QStringLiteral("env/TRIP.ENV"))},
        {QStringLiteral("clip.mp4"), QStringLiteral("media (audio/video)"),
            inRoot(QStringLiteral("itm/data/clip.mp4"))},
        {QStringLiteral("environment"), QStringLiteral("3d model"), inRoot(QStringLiteral("itm/data/environment"))},
        {QStringLiteral("/opt/books/a.pdf"), QStringLiteral("document/e-book"), QStringLiteral("/opt/books/a.pdf")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        const QUrl url = ZTargetResolve::url(c.target, c.type, {});
        EXPECT_TRUE(url.isLocalFile());
        EXPECT_EQ(url.toLocalFile(), c.expected);
    }
    EXPECT_TRUE(QDir(inRoot(QStringLiteral("itm/data"))).exists());
    EXPECT_TRUE(QDir(inRoot(QStringLiteral("env"))).exists());
}

TEST(TargetResolve, NonFileTypesGiveNoUrl)
{
    for (const char* type : {"env", "item search", "none", "", "File", "-1"})
        EXPECT_TRUE(ZTargetResolve::url(QStringLiteral("x.pdf"), QString::fromLatin1(type), {}).isEmpty()) << type;
}

TEST(TargetResolve, PathVariablesAreSubstitutedBeforeResolving)
{
    ZPathVariables::instance()->setVariable(QStringLiteral("ZMBOOKS"), QStringLiteral("sub/books"));
    const QUrl url = ZTargetResolve::url(QStringLiteral("${ZMBOOKS}/a.epub"), QStringLiteral("document/e-book"), {});
    EXPECT_EQ(url.toLocalFile(), inRoot(QStringLiteral("itm/data/sub/books/a.epub")));
    EXPECT_TRUE(ZTargetResolve::dataFileName(QStringLiteral("${ZMBOOKS}/a.epub"), QStringLiteral("document/e-book"), {})
                    .isEmpty());
    ZPathVariables::instance()->removeVariable(QStringLiteral("ZMBOOKS"));
}

TEST(TargetResolve, LinkedTargetsUseTheStoredPathNotTheFolder)
{
    Settings linked{{QStringLiteral("isLink"), true}};
    EXPECT_EQ(
        ZTargetResolve::url(QStringLiteral("/home/u/a.pdf"), QStringLiteral("document/e-book"), linked).toLocalFile(),
        QStringLiteral("/home/u/a.pdf"));
    linked.insert(QStringLiteral("isMount"), true);
    EXPECT_TRUE(ZTargetResolve::url(QStringLiteral("/Volumes/Disk/a.pdf"), QStringLiteral("document/e-book"), linked)
                    .toLocalFile()
                    .startsWith(QStringLiteral("/Volumes")));
}

// A remote stream stored as a media item works only as a link: the local-file
// URL of the address gives the address back, which the player recognises.
TEST(TargetResolve, MediaStreamSurvivesOnlyAsALink)
{
    const QString stream = QStringLiteral("https://streams.example.org/live.mp4");
    const QUrl linked
        = ZTargetResolve::url(stream, QStringLiteral("media (audio/video)"), {{QStringLiteral("isLink"), true}});
    EXPECT_TRUE(linked.isLocalFile());
    EXPECT_TRUE(linked.toLocalFile().startsWith(QStringLiteral("https:/")));
    EXPECT_TRUE(linked.toLocalFile().endsWith(QStringLiteral("streams.example.org/live.mp4")));
    const QUrl stored = ZTargetResolve::url(stream, QStringLiteral("media (audio/video)"), {});
    EXPECT_TRUE(stored.toLocalFile().startsWith(inRoot(QStringLiteral("itm/data/"))));
}

TEST(TargetResolve, VideoSiteClipBecomesStartAndEndSeconds)
{
    struct Case
    {
        Settings settings;
        QString t;
        QString end;
    };
    const QList<Case> cases = {
        {clip(QStringLiteral("00:01:30.000"), QStringLiteral("00:02:00.500")), QStringLiteral("90"),
            QStringLiteral("121")},
        {clip(QStringLiteral("00:00:01.500")), QStringLiteral("1"), QString()},
        {clip(QStringLiteral("00:01:30.000"), QStringLiteral("00:01:00.000")), QStringLiteral("90"), QString()},
        {clip(QStringLiteral("00:01:30.000"), QStringLiteral("00:01:30.000")), QStringLiteral("90"), QString()},
    };
    for (const Case& c : cases) {
        const QUrlQuery query(ZTargetResolve::url(watch, QStringLiteral("website/webvideo"), c.settings));
        EXPECT_EQ(query.queryItemValue(QStringLiteral("t")), c.t);
        EXPECT_EQ(query.hasQueryItem(QStringLiteral("end")), !c.end.isEmpty());
        EXPECT_EQ(query.queryItemValue(QStringLiteral("end")), c.end);
    }
    // The short-link host takes the clip too.
    const QUrlQuery shortLink(ZTargetResolve::url(QStringLiteral("https://youtu.be/abc"),
        QStringLiteral("website/webvideo"), clip(QStringLiteral("00:00:10.000"))));
    EXPECT_EQ(shortLink.queryItemValue(QStringLiteral("t")), QStringLiteral("10"));
}

TEST(TargetResolve, AnExistingStartIsReplacedAndComesLast)
{
    const QUrl url = ZTargetResolve::url(QStringLiteral("https://www.youtube.com/watch?t=5&v=abc"),
        QStringLiteral("website/webvideo"), clip(QStringLiteral("00:00:42.000")));
    const QList<std::pair<QString, QString>> items = QUrlQuery(url).queryItems();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items.at(0), std::make_pair(QStringLiteral("v"), QStringLiteral("abc")));
    EXPECT_EQ(items.at(1), std::make_pair(QStringLiteral("t"), QStringLiteral("42")));
}

TEST(TargetResolve, CapturedPositionAppliesWhenNoClipRuleDoes)
{
    Settings captured = clip(QStringLiteral("00:00:10.000"));
    captured.insert(QStringLiteral("useThumbPosition"), true);
    captured.insert(QStringLiteral("thumbState"), QVariantMap{{QStringLiteral("youtubeStartSec"), 42}});

    // Another site gets no clip items, but the captured position.
    const QUrlQuery other(ZTargetResolve::url(
        QStringLiteral("https://video.example.org/v/1"), QStringLiteral("website/webvideo"), captured));
    EXPECT_EQ(other.queryItemValue(QStringLiteral("t")), QStringLiteral("42"));
    EXPECT_FALSE(other.hasQueryItem(QStringLiteral("end")));

    // A playlist of the video site likewise.
    const QUrlQuery playlist(ZTargetResolve::url(QStringLiteral("https://www.youtube.com/watch?v=a&playlist?list=x"),
        QStringLiteral("website/webvideo"), captured));
    EXPECT_EQ(playlist.queryItemValue(QStringLiteral("t")), QStringLiteral("42"));

    // A single video with a clip ignores the captured position.
    const QUrlQuery single(ZTargetResolve::url(watch, QStringLiteral("website/webvideo"), captured));
    EXPECT_EQ(single.queryItemValue(QStringLiteral("t")), QStringLiteral("10"));
}

TEST(TargetResolve, VideoSiteHostsComeFromTheServiceHostTable)
{
    ZTestHooks::setServiceHost(QString::fromLatin1(ZServiceHosts::VideoSite), QStringLiteral("127.0.0.1:8080"));
    EXPECT_TRUE(ZTargetResolve::isSingleVideoSiteAddress(QStringLiteral("https://127.0.0.1:8080/watch?v=x")));
    EXPECT_FALSE(ZTargetResolve::isSingleVideoSiteAddress(watch));
    ZTestHooks::resetServiceHosts();
    EXPECT_TRUE(ZTargetResolve::isSingleVideoSiteAddress(watch));
    EXPECT_FALSE(ZTargetResolve::isSingleVideoSiteAddress(QStringLiteral("HTTPS://www.youtube.com/watch?v=x")));
}

TEST(TargetResolve, DataFileNameOnlyForPlainStoredNames)
{
    struct Case
    {
        QString target;
        QString type;
        bool isLink;
        QString expected;
    };
    const QList<Case> cases = {
        {QStringLiteral("book.epub"), QStringLiteral("document/e-book"), false, QStringLiteral("book.epub")},
        {QStringLiteral("book.epub"), QStringLiteral("document/e-book"), true, QString()},
        {QStringLiteral("/abs/book.epub"), QStringLiteral("document/e-book"), false, QString()},
        {QStringLiteral("Trip.env"), QStringLiteral("file"), false, QString()},
        {QStringLiteral("${X}/a"), QStringLiteral("file"), false, QString()},
        {QStringLiteral("a.pdf"), QStringLiteral("website/webvideo"), false, QString()},
        {QString(), QStringLiteral("file"), false, QString()},
    };
    for (const Case& c : cases) {
        const Settings s{{QStringLiteral("isLink"), c.isLink}};
        EXPECT_EQ(ZTargetResolve::dataFileName(c.target, c.type, s), c.expected) << c.target.toStdString();
    }
}

TEST(TargetResolve, SchemesIconsAndArguments)
{
    EXPECT_TRUE(ZTargetResolve::isRemoteUrl(QStringLiteral("rtsp://cam/1")));
    EXPECT_FALSE(ZTargetResolve::isRemoteUrl(QStringLiteral("HTTP://x")));

    EXPECT_EQ(ZTargetResolve::customScheme(QStringLiteral("C:/music/a.mp3")), QString());
    EXPECT_EQ(ZTargetResolve::customScheme(QStringLiteral("https://x.org")), QString());
    EXPECT_EQ(ZTargetResolve::customScheme(QStringLiteral("file:///tmp/a")), QString());
    EXPECT_EQ(ZTargetResolve::customScheme(QStringLiteral("obsidian://open?vault=x")), QStringLiteral("obsidian"));
    EXPECT_EQ(ZTargetResolve::customScheme(QStringLiteral("plain name")), QString());

    EXPECT_EQ(ZTargetResolve::faviconUrl(QStringLiteral("http://user:pw@site.org:81/a?b#c")),
        QStringLiteral("http://site.org/favicon.ico"));
    // A scheme-relative address takes https; ftp counts as a custom scheme.
    EXPECT_EQ(
        ZTargetResolve::faviconUrl(QStringLiteral("//files.org/x")), QStringLiteral("https://files.org/favicon.ico"));
    EXPECT_EQ(ZTargetResolve::faviconUrl(QStringLiteral("ftp://files.org/x")), QString());
    EXPECT_EQ(ZTargetResolve::faviconUrl(QStringLiteral("zoommtg://join")), QString());
    EXPECT_EQ(ZTargetResolve::faviconUrl(QStringLiteral("/local/file")), QString());

    EXPECT_TRUE(ZTargetResolve::arguments({}).isEmpty());
    EXPECT_EQ(ZTargetResolve::arguments({{QStringLiteral("inputParameters"), QStringLiteral("-a \"two words\" ;rm")}}),
        (QStringList{QStringLiteral("-a"), QStringLiteral("two words"), QStringLiteral(";rm")}));
}

TEST(TargetRoute, EachTypeAndSuffixGoesToItsViewer)
{
    struct Case
    {
        QString type;
        QUrl url;
        ZTargetRoute::Viewer expected;
    };
    const auto local = [](const char* path) { return QUrl::fromLocalFile(QString::fromLatin1(path)); };
    const QList<Case> cases = {
        {QStringLiteral("document/e-book"), local("/b/Book.EPUB"), ZTargetRoute::Reader},
        {QStringLiteral("document/e-book"), local("/b/notes.markdown"), ZTargetRoute::Reader},
        {QStringLiteral("document/e-book"), local("/b/readme.md"), ZTargetRoute::Reader},
        {QStringLiteral("document/e-book"), local("/b/paper.PDF"), ZTargetRoute::Pdf},
        {QStringLiteral("document/e-book"), local("/b/story.mobi"), ZTargetRoute::External},
        {QStringLiteral("document/e-book"), local("/b/paper.pdf.bak"), ZTargetRoute::External},
        {QStringLiteral("website/webvideo"), QUrl(QStringLiteral("https://x.org/v/clip.MP4?x=1")), ZTargetRoute::Media},
        {QStringLiteral("website/webvideo"), QUrl(QStringLiteral("https://x.org/watch?f=clip.mp4")), ZTargetRoute::Web},
        {QStringLiteral("website/webvideo"), QUrl(QStringLiteral("https://x.org/")), ZTargetRoute::Web},
        {QStringLiteral("media (audio/video)"), local("/m/a.xyz"), ZTargetRoute::Media},
        {QStringLiteral("3d model"), local("/m/a.txt"), ZTargetRoute::Model3d},
        {QStringLiteral("file"), local("/m/a.pdf"), ZTargetRoute::External},
        {QStringLiteral("env"), local("/m/a.env"), ZTargetRoute::External},
        {QStringLiteral("item search"), QUrl(), ZTargetRoute::External},
        {QStringLiteral("unknown"), local("/m/a.pdf"), ZTargetRoute::External},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZTargetRoute::viewerFor(c.type, c.url), c.expected) << c.url.toString().toStdString();
}
