// Web video addresses: video ids, player addresses, the embedding page and
// the player scripts. Pure logic, headless.
#include "ZServiceHosts.h"
#include "ZTestHooks.h"
#include "ZWebVideo.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace {

struct IdCase
{
    const char* url;
    const char* id;
};

TEST(WebVideoId, KnownHostsAndPaths)
{
    const IdCase cases[] = {
        {"https://www.youtube.com/watch?v=dQw4w9WgXcQ", "dQw4w9WgXcQ"},
        {"https://youtube.com/watch?v=dQw4w9WgXcQ&t=90s", "dQw4w9WgXcQ"},
        {"https://m.youtube.com/watch?v=dQw4w9WgXcQ", "dQw4w9WgXcQ"},
        {"https://music.youtube.com/watch?v=dQw4w9WgXcQ", "dQw4w9WgXcQ"},
        {"https://WWW.YouTube.com/watch?v=dQw4w9WgXcQ", "dQw4w9WgXcQ"},
        {"https://www.youtube.com/shorts/abcdefghijk", "abcdefghijk"},
        {"https://www.youtube.com/embed/abc_efg-ijk?autoplay=1", "abc_efg-ijk"},
        {"https://www.youtube.com/live/abcdefghijk/extra", "abcdefghijk"},
        {"https://youtu.be/abcdefghijk", "abcdefghijk"},
        {"https://www.youtu.be/abcdefghijk?t=5", "abcdefghijk"},
        // A further segment after the id of a short link is not part of it.
        {"https://youtu.be/abcdefghijk/more", "abcdefghijk"},
        // Wrong lengths, the playlist player and other paths.
        {"https://www.youtube.com/watch?v=abcdefghij", ""},
        {"https://www.youtube.com/watch?v=abcdefghijkl", ""},
        {"https://www.youtube.com/watch?v=videoseries", ""},
        {"https://www.youtube.com/embed/videoseries?list=PL1", ""},
        {"https://www.youtube.com/watch/?v=abcdefghijk", ""},
        {"https://www.youtube.com/SHORTS/abcdefghijk", ""},
        {"https://www.youtube.com/playlist?list=PLabc", ""},
        {"https://www.youtube.com/watch?v=abc%20efghijk", ""},
        // A line break after eleven good characters is not part of an id.
        {"https://www.youtube.com/watch?v=abcdefghijk%0A", ""},
        {"t://www.youtube.com/watch?v=abcdefghijk\n&t=4s&list", ""},
        // Hosts outside the six known ones, even with a valid "v".
        {"https://evil.example/watch?v=abcdefghijk", ""},
        {"https://youtube.com.evil.example/watch?v=abcdefghijk", ""},
        {"https://gaming.youtube.com/watch?v=abcdefghijk", ""},
        // What does not parse or has no host.
        {"", ""},
        {"not a url", ""},
        {"/watch?v=abcdefghijk", ""},
        {"https://[::1/watch?v=abcdefghijk", ""},
    };
    for (const IdCase& c : cases)
        EXPECT_EQ(ZWebVideo::youtubeVideoId(QString::fromUtf8(c.url)).toStdString(), c.id) << c.url;
}

struct EmbedCase
{
    const char* url;
    const char* expected;
};

TEST(WebVideoEmbed, PlayerAddresses)
{
    const EmbedCase cases[] = {
        {"https://www.youtube.com/watch?v=abcdefghijk",
            "https://www.youtube.com/embed/abcdefghijk?autoplay=1&enablejsapi=1&origin=http://localhost"},
        // "t" becomes "start" with one trailing "s" removed, nothing converted.
        {"https://www.youtube.com/watch?v=abcdefghijk&t=90s",
            "https://www.youtube.com/embed/abcdefghijk?start=90&autoplay=1&enablejsapi=1&origin=http://localhost"},
        {"https://youtu.be/abcdefghijk?t=1m30s",
            "https://www.youtube.com/embed/abcdefghijk?start=1m30&autoplay=1&enablejsapi=1&origin=http://localhost"},
        {"https://www.youtube.com/watch?v=abcdefghijk&t=5&end=20",
            "https://www.youtube.com/embed/abcdefghijk?start=5&end=20&autoplay=1&enablejsapi=1&origin=http://"
            "localhost"},
        // Every "/" of a short link's path goes: the id and a further segment join.
        {"https://youtu.be/abcdefghijk/more",
            "https://www.youtube.com/embed/abcdefghijkmore?autoplay=1&enablejsapi=1&origin=http://localhost"},
        {"https://www.youtube.com/shorts/abcdefghijk",
            "https://www.youtube.com/embed/abcdefghijk?autoplay=1&enablejsapi=1&origin=http://localhost"},
        {"https://www.youtube.com/live/abcdefghijk",
            "https://www.youtube.com/embed/abcdefghijk?autoplay=1&enablejsapi=1&origin=http://localhost"},
        {"https://www.youtube.com/playlist?list=PLx1",
            "https://www.youtube.com/embed/videoseries?list=PLx1&autoplay=1&enablejsapi=1&origin=http://localhost"},
        // "list" without "index" embeds the playlist, with both the single video.
        {"https://www.youtube.com/watch?v=abcdefghijk&list=PLx1",
            "https://www.youtube.com/embed/videoseries?list=PLx1&autoplay=1&enablejsapi=1&origin=http://localhost"},
        {"https://www.youtube.com/watch?v=abcdefghijk&list=PLx1&index=3",
            "https://www.youtube.com/embed/abcdefghijk?autoplay=1&enablejsapi=1&origin=http://localhost"},
        // Already a player address: own path and parameters kept, autoplay
        // forced, mute gone, no second enablejsapi or origin.
        {"https://www.youtube.com/embed/abcdefghijk?autoplay=0&mute=1&enablejsapi=0&origin=http://x.test&rel=0",
            "https://www.youtube.com/embed/abcdefghijk?enablejsapi=0&origin=http://x.test&rel=0&autoplay=1"},
        {"https://www.youtube.com/embed/abcdefghijk?t=42s",
            "https://www.youtube.com/embed/abcdefghijk?start=42&autoplay=1&enablejsapi=1&origin=http://localhost"},
        // Anything else keeps its address with the player parameters added.
        {"https://example.com/page?x=1",
            "https://example.com/page?x=1&autoplay=1&enablejsapi=1&origin=http://localhost"},
    };
    for (const EmbedCase& c : cases)
        EXPECT_EQ(ZWebVideo::embedUrl(QString::fromUtf8(c.url)).toStdString(), c.expected) << c.url;
}

TEST(WebVideoEmbed, ValuesStayInsideTheirPlace)
{
    // An encoded '&' or '#' in "v" or "list" stays in the id or the list and
    // never adds a parameter or a fragment of its own.
    const QUrl single(ZWebVideo::embedUrl(QStringLiteral("https://www.youtube.com/watch?v=abc%26origin%3Devil%23x")));
    EXPECT_EQ(single.path(QUrl::FullyDecoded), QStringLiteral("/embed/abc&origin=evil#x"));
    EXPECT_FALSE(single.hasFragment());
    EXPECT_EQ(QUrlQuery(single).allQueryItemValues(QStringLiteral("origin")), QStringList{"http://localhost"});

    const QUrl list(ZWebVideo::embedUrl(QStringLiteral("https://www.youtube.com/playlist?list=PL%26origin%3Devil")));
    const QUrlQuery query(list);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("list"), QUrl::FullyDecoded), QStringLiteral("PL&origin=evil"));
    EXPECT_EQ(query.allQueryItemValues(QStringLiteral("origin")), QStringList{"http://localhost"});

    // The result is always fully encoded, on the player-address branch too.
    const QString raw
        = ZWebVideo::embedUrl(QStringLiteral("https://www.youtube.com/embed/x\"><script>alert(1)</script>"));
    EXPECT_FALSE(raw.contains(QLatin1Char('"')));
    EXPECT_FALSE(raw.contains(QLatin1Char('<')));
    EXPECT_FALSE(raw.contains(QLatin1Char(' ')));
}

TEST(WebVideoEmbed, HostsComeFromTheTable)
{
    ZTestHooks::setServiceHost(
        QString::fromLatin1(ZServiceHosts::VideoSiteEmbed), QStringLiteral("http://127.0.0.1:4567"));
    ZTestHooks::setServiceHost(QString::fromLatin1(ZServiceHosts::LoopbackOrigin), QStringLiteral("http://loop.test"));
    EXPECT_EQ(ZWebVideo::embedUrl(QStringLiteral("https://youtu.be/abcdefghijk")),
        QStringLiteral("http://127.0.0.1:4567/embed/abcdefghijk?autoplay=1&enablejsapi=1&origin=http://loop.test"));
    EXPECT_EQ(ZWebVideo::embedBaseUrl(), QStringLiteral("http://loop.test/"));
    EXPECT_TRUE(ZWebVideo::embedHtml(QStringLiteral("https://youtu.be/abcdefghijk"))
                    .contains(QStringLiteral("\"http://127.0.0.1:4567/iframe_api\"")));
    ZTestHooks::resetServiceHosts();
    EXPECT_EQ(ZWebVideo::embedBaseUrl(), QStringLiteral("http://localhost/"));
}

TEST(WebVideoPage, OneIframeAndNoInjectedMarkup)
{
    const char* hostile[] = {
        "https://www.youtube.com/watch?v=\"><script>alert(1)</script>",
        "https://www.youtube.com/embed/\"><script>alert(1)</script>",
        "https://www.youtube.com/embed/x?a=\"><iframe src=//evil>",
        "javascript:\"><script>alert(1)</script>",
        "\"'><script>&amp;",
    };
    for (const char* url : hostile) {
        const QString html = ZWebVideo::embedHtml(QString::fromUtf8(url));
        EXPECT_EQ(html.count(QStringLiteral("<iframe")), 1) << url;
        EXPECT_EQ(html.count(QStringLiteral("<script")), 1) << url;
        const QRegularExpression dataSrc(QStringLiteral("data-src=\"([^\"<>]*)\""));
        EXPECT_TRUE(dataSrc.match(html).hasMatch()) << url;
    }
    // '&' between parameters is written as an entity, so the attribute
    // decodes back to the exact player address.
    const QString html = ZWebVideo::embedHtml(QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk"));
    EXPECT_TRUE(
        html.contains(QStringLiteral("data-src=\"https://www.youtube.com/embed/"
                                     "abcdefghijk?autoplay=1&amp;enablejsapi=1&amp;origin=http://localhost\"")));
    EXPECT_TRUE(html.contains(QStringLiteral("zelmor.ytVolume")));
}

TEST(WebVideoScripts, GuardAndVolumeSteps)
{
    EXPECT_EQ(ZWebVideo::ytpCall(QStringLiteral("ytp.mute();")),
        QStringLiteral("if(window.ytp&&ytp.getPlayerState){ytp.mute();}"));
    const struct
    {
        int step;
        const char* script;
    } cases[] = {
        {10, "if(window.ytp&&ytp.getPlayerState){ytp.unMute();ytp.setVolume(Math.min(100,ytp.getVolume()+10));}"},
        {1, "if(window.ytp&&ytp.getPlayerState){ytp.unMute();ytp.setVolume(Math.min(100,ytp.getVolume()+1));}"},
        {0, "if(window.ytp&&ytp.getPlayerState){ytp.setVolume(Math.max(0,ytp.getVolume()-0));}"},
        {-5, "if(window.ytp&&ytp.getPlayerState){ytp.setVolume(Math.max(0,ytp.getVolume()-5));}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZWebVideo::ytpVolumeStepJs(c.step), QString::fromUtf8(c.script)) << c.step;
    EXPECT_EQ(ZWebVideo::seekJs(-10), QStringLiteral("ytp.seekTo(Math.max(0,ytp.getCurrentTime()-10),true);"));
    EXPECT_EQ(ZWebVideo::seekJs(30), QStringLiteral("ytp.seekTo(ytp.getCurrentTime()+30,true);"));
}

TEST(WebVideoScripts, PlayerSurfaceBands)
{
    const struct
    {
        QSizeF size;
        QPointF pos;
        bool inside;
    } cases[] = {
        // 1000 x 600: top band up to max(60, 72), bottom from 600 - max(108, 140).
        {{1000, 600}, {500, 60}, false},
        {{1000, 600}, {500, 71.9}, false},
        {{1000, 600}, {500, 72}, true},
        {{1000, 600}, {500, 459}, true},
        {{1000, 600}, {500, 460}, false},
        {{1000, 600}, {0, 300}, true},
        {{1000, 600}, {999.5, 300}, true},
        {{1000, 600}, {1000, 300}, false},
        {{1000, 600}, {-1, 300}, false},
        // A tall view: the proportional bands win (200 and 2000 - 360).
        {{1000, 2000}, {10, 199}, false},
        {{1000, 2000}, {10, 200}, true},
        {{1000, 2000}, {10, 1639}, true},
        {{1000, 2000}, {10, 1640}, false},
        // Too small for a middle band at all.
        {{300, 200}, {150, 100}, false},
        {{0, 0}, {0, 0}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZWebVideo::isPlayerSurface(c.size, c.pos), c.inside)
            << c.size.width() << "x" << c.size.height() << " at " << c.pos.x() << "," << c.pos.y();
}

} // namespace
