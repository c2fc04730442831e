#include "ZMetaFetcher.h"
#include "ZMetaReplies.h"
#include "ZServiceHosts.h"
#include "ZTestHooks.h"

#include <QFile>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

QJsonDocument recorded(const char* name)
{
    QFile file(QStringLiteral(ZM_META_REPLIES "/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    EXPECT_FALSE(doc.isNull()) << name;
    return doc;
}

struct Expected
{
    const char* imageUrl;
    const char* thumbnailUrl;
    const char* title;
    int width;
    int height;
};

void expectCandidates(
    const QList<ZMetaFetcher::ArtCandidate>& got, std::initializer_list<Expected> want, const char* source)
{
    ASSERT_EQ(got.size(), qsizetype(want.size())) << source;
    qsizetype i = 0;
    for (const Expected& e : want) {
        const ZMetaFetcher::ArtCandidate& c = got.at(i++);
        EXPECT_EQ(c.imageUrl, QString::fromUtf8(e.imageUrl)) << source << i;
        EXPECT_EQ(c.thumbnailUrl, QString::fromUtf8(e.thumbnailUrl)) << source << i;
        EXPECT_EQ(c.title, QString::fromUtf8(e.title)) << source << i;
        EXPECT_EQ(c.width, e.width) << source << i;
        EXPECT_EQ(c.height, e.height) << source << i;
        EXPECT_EQ(c.source, QLatin1String(source));
    }
}

TEST(MetaArt, Itunes)
{
    expectCandidates(ZMetaFetcher::parseItunesResults(recorded("itunes.json")),
        {
            // A song shows its album; the year comes from a date with a time.
            {"https://is1.mzstatic.com/image/thumb/Music/v4/ab/cd/1200x1200bb.jpg",
                "https://is1.mzstatic.com/image/thumb/Music/v4/ab/cd/100x100bb.jpg", "Discovery — Daft Punk (2001)",
                1200, 1200},
            // No size segment: unchanged and 100 by 100; a short date gives no year.
            {"https://example.invalid/art.jpg", "https://example.invalid/art.jpg", "Plain Art", 100, 100},
            // Films and series keep no size.
            {"https://is1.mzstatic.com/m/1200x1200bb.jpg", "https://is1.mzstatic.com/m/100x100bb.jpg",
                "Alien — Ridley Scott (1979)", -1, -1},
            {"https://is1.mzstatic.com/t/1200x1200bb.jpg", "https://is1.mzstatic.com/t/60x60.jpg", "Pilot", -1, -1},
        },
        "itunes");
}

TEST(MetaArt, UpscaleArtwork)
{
    EXPECT_EQ(ZMetaFetcher::itunesUpscaleArtwork(QString(), 600), QString());
    EXPECT_EQ(ZMetaFetcher::itunesUpscaleArtwork(QStringLiteral("https://a/b/100x100bb.jpg"), 600),
        QStringLiteral("https://a/b/600x600bb.jpg"));
    EXPECT_EQ(ZMetaFetcher::itunesUpscaleArtwork(QStringLiteral("https://a/b/art.png"), 600),
        QStringLiteral("https://a/b/art.png"));

    // The hand-written matcher agrees with the documented pattern on the
    // awkward cases: digit runs too short or too long, "b" without a second
    // one, several segments, a segment at the very end, non-ASCII digits.
    static const QRegularExpression pattern(QStringLiteral("/\\d{2,4}x\\d{2,4}(bb)?\\."));
    for (const char* url : {"https://a/100x100bb.jpg", "https://a/60x60.jpg", "https://a/1x100.jpg",
             "https://a/12345x100.jpg", "https://a/100x12345.jpg", "https://a/100x100b.jpg", "https://a/100x100bbb.jpg",
             "https://a/100x100bb", "https://a/100x100bb.", "/10x10./20x20bb.x/30x30.", "//100x100.jpg",
             "https://a/100X100.jpg", "https://a/100x100bb.jpg/200x200.png", "/\u0661\u0662x10.jpg", "/99x99", ""}) {
        const QString text = QString::fromUtf8(url);
        QString expected = text;
        expected.replace(pattern, QStringLiteral("/1200x1200bb."));
        EXPECT_EQ(ZMetaFetcher::itunesUpscaleArtwork(text, 1200), text.isEmpty() ? QString() : expected) << url;
    }
}

TEST(MetaArt, Deezer)
{
    expectCandidates(ZMetaFetcher::parseDeezerAlbums(recorded("deezer.json")),
        {
            {"https://e-cdns.example/1000.jpg", "https://e-cdns.example/250.jpg", "Discovery — Daft Punk", 1000, 1000},
            {"https://e-cdns.example/h250.jpg", "https://e-cdns.example/h250.jpg", "Homework — Daft Punk", 250, 250},
        },
        "deezer");
}

TEST(MetaArt, Tvmaze)
{
    expectCandidates(ZMetaFetcher::parseTvmazeShows(recorded("tvmaze.json")),
        {
            {"https://static.tvmaze.example/o.jpg", "https://static.tvmaze.example/m.jpg", "Lost (2004)", 1250, 1800},
            {"https://static.tvmaze.example/m3.jpg", "https://static.tvmaze.example/m3.jpg", "Lost Tapes", 210, 295},
        },
        "tvmaze");
}

TEST(MetaArt, OpenLibrary)
{
    ZTestHooks::setServiceHost(
        QString::fromLatin1(ZServiceHosts::OpenLibraryCovers), QStringLiteral("http://127.0.0.1:9"));
    expectCandidates(ZMetaFetcher::parseOpenLibraryCovers(recorded("openlibrary_search.json")),
        {
            {"http://127.0.0.1:9/b/id/12345-L.jpg", "http://127.0.0.1:9/b/id/12345-M.jpg",
                "Dune — Frank Herbert (1965)", -1, -1},
            {"http://127.0.0.1:9/b/id/777-L.jpg", "http://127.0.0.1:9/b/id/777-M.jpg", "Untitled Notes", -1, -1},
        },
        "openlibrary");
    ZTestHooks::resetServiceHosts();
}

TEST(MetaArt, OtherShapesGiveNothing)
{
    const QJsonDocument shapes[] = {
        QJsonDocument(), QJsonDocument(QJsonArray{1, 2}),
        QJsonDocument(QJsonObject{{QStringLiteral("results"), 3}, {QStringLiteral("data"), QStringLiteral("x")},
            {QStringLiteral("docs"), QJsonObject()}}),
        recorded("tvmaze.json"), // an array where the others want an object
    };
    for (const QJsonDocument& doc : shapes) {
        EXPECT_TRUE(ZMetaFetcher::parseItunesResults(doc).isEmpty());
        EXPECT_TRUE(ZMetaFetcher::parseDeezerAlbums(doc).isEmpty());
        EXPECT_TRUE(ZMetaFetcher::parseOpenLibraryCovers(doc).isEmpty());
    }
    EXPECT_TRUE(ZMetaFetcher::parseTvmazeShows(recorded("itunes.json")).isEmpty());
    EXPECT_TRUE(ZMetaFetcher::parseTvmazeShows(QJsonDocument(QJsonArray{QJsonValue(), 4})).isEmpty());
}

} // namespace

namespace {

TEST(MetaArt, MusicBrainzGroupsAndCoverArt)
{
    const QList<ZMetaReplies::ReleaseGroup> groups = ZMetaReplies::musicBrainzGroups(recorded("musicbrainz.json"));
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups.at(0).title, QStringLiteral("Discovery"));
    EXPECT_EQ(groups.at(0).artist, QStringLiteral("Daft Punk"));
    EXPECT_EQ(groups.at(0).year, QStringLiteral("2001"));
    // A date of fewer than four characters gives no year.
    EXPECT_TRUE(groups.at(1).year.isEmpty());
    EXPECT_TRUE(groups.at(1).artist.isEmpty());

    const ZMetaFetcher::ArtCandidate cover = ZMetaReplies::coverArtCandidate(recorded("coverart.json"), groups.at(0));
    EXPECT_EQ(cover.imageUrl, QStringLiteral("https://coverartarchive.org/release/abc/1234567890.jpg"));
    EXPECT_EQ(cover.thumbnailUrl, QStringLiteral("https://coverartarchive.org/release/abc/1234567890-500.jpg"));
    EXPECT_EQ(cover.title, QStringLiteral("Discovery \u2014 Daft Punk (2001)"));
    EXPECT_EQ(cover.source, QStringLiteral("musicbrainz"));
    EXPECT_EQ(cover.width, 1500);
    // No thumbnails: the image itself; no images: nothing.
    const ZMetaFetcher::ArtCandidate bare
        = ZMetaReplies::coverArtCandidate(QJsonDocument::fromJson(R"J({"images":[{"image":"https://x/a.jpg"}]})J"), {});
    EXPECT_EQ(bare.thumbnailUrl, QStringLiteral("https://x/a.jpg"));
    EXPECT_TRUE(ZMetaReplies::coverArtCandidate(QJsonDocument::fromJson(R"J({"images":[]})J"), {}).imageUrl.isEmpty());

    // Steam: only games with a positive id and a name.
    const QList<ZMetaReplies::SteamGame> games = ZMetaReplies::steamGames(recorded("steam.json"));
    ASSERT_EQ(games.size(), 1);
    EXPECT_EQ(games.at(0).id, 620);
    EXPECT_EQ(games.at(0).name, QStringLiteral("Portal 2"));
}

} // namespace

namespace {

TEST(MetaArt, SummaryPictureWhoseSizeOverflows)
{
    // 3037000500 squared does not fit in 64 bits: the thumbnail is used.
    const ZMetaReplies::SummaryPicture picture
        = ZMetaReplies::summaryPicture(recorded("wikipedia_summary.json").object());
    EXPECT_TRUE(picture.imageUrl.endsWith(QLatin1String("/320px-Dune.jpg")));
    EXPECT_EQ(picture.thumbnailUrl, picture.imageUrl);
    EXPECT_EQ(picture.width, 320);
    EXPECT_EQ(picture.height, 497);
}

} // namespace
