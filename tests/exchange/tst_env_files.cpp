// Backgrounds copied into the library (numbered names, reuse of identical
// content), backgrounds downloaded from a loopback server, and the opaque
// round-trip data kept inside an environment file.
#include "tst_env_fixtures.h"
#include "tst_exchange_fixtures.h"
#include "tst_exchange_http.h"

#include <gtest/gtest.h>

using namespace ExchangeTest;

namespace {

// One solid colour fills the image, so the same colour gives the same content and another colour
// gives different content under the same file name. The import test depends on that difference.
QString imageFile(const QString& folder, const QString& name, const QColor& colour)
{
    QDir().mkpath(folder);
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = folder + QLatin1Char('/') + name;
    image.save(path, "PNG");
    return path;
}

QString envFolder()
{
    return libraryFolder("env").path();
}

TEST(EnvBackgrounds, ImportNumbersNamesAndReusesIdenticalContent)
{
    // This picture already lies in the env folder, so its full path and its bare name must both
    // come back as here.png. A path with no file behind it gives an empty name.
    const QString inPlace = imageFile(envFolder(), "here.png", Qt::red);
    EXPECT_EQ(ZEnvJsonApi::importBackground(inPlace), "here.png");
    EXPECT_EQ(ZEnvJsonApi::importBackground("here.png"), "here.png");
    EXPECT_EQ(ZEnvJsonApi::importBackground(ZTest::scratchDir() + "/none.png"), "");

    // Two pictures share the name x.png but differ in content. The blue one takes x.png, the green
    // one finds that name held by other bytes and becomes x_2.png, and importing either again must
    // return the name it already has. The absent x_3.png shows that the repeats made no further
    // copy.
    const QString one = imageFile(ZTest::scratchDir("one"), "x.png", Qt::blue);
    const QString other = imageFile(ZTest::scratchDir("two"), "x.png", Qt::green);
    EXPECT_EQ(ZEnvJsonApi::importBackground(one), "x.png");
    EXPECT_EQ(ZEnvJsonApi::importBackground(other), "x_2.png");
    EXPECT_EQ(ZEnvJsonApi::importBackground(other), "x_2.png");
    EXPECT_EQ(ZEnvJsonApi::importBackground(one), "x.png");
    EXPECT_EQ(ZTest::readAll(envFolder() + "/x_2.png"), ZTest::readAll(other));
    EXPECT_FALSE(QFile::exists(envFolder() + "/x_3.png"));
}

TEST(EnvBackgrounds, FromFileAndFromUrl)
{
    const QString picture = imageFile(ZTest::scratchDir("bg"), "sky.png", Qt::cyan);
    // No board is written first, so the call has to work for a name that has no environment file
    // yet.
    ASSERT_TRUE(ZEnvJsonApi::setEnvBgFromFile("withbg", picture, {}));
    EXPECT_EQ(readBoard("withbg").header.bgFilename, "sky.png");

    LoopbackHttp server({
        {"/images/photo", LoopbackHttp::Answer{200, ZTest::readAll(picture), false}},
        {"/images/night.png", LoopbackHttp::Answer{200, ZTest::readAll(picture), false}},
        {"/empty.png", LoopbackHttp::Answer{200, QByteArray(), false}},
        {"/page.png", LoopbackHttp::Answer{200, QByteArray("<html><body>Not found</body></html>"), false}},
    });
    ASSERT_TRUE(writeBoard("web", sampleBoard()));
    // The stored name comes from the board, not from the address: "web" gives web_bg plus a
    // suffix. /images/photo has no suffix and is expected as .jpg although the bytes are PNG,
    // while night.png keeps .png.
    ASSERT_TRUE(ZEnvJsonApi::setEnvBgFromUrl("web", server.url("/images/photo"), {}));
    EXPECT_EQ(readBoard("web").header.bgFilename, "web_bg.jpg");
    EXPECT_EQ(readBoard("web").placements, sampleBoard().placements);
    ASSERT_TRUE(ZEnvJsonApi::setEnvBgFromUrl("web", server.url("/images/night.png"), {}));
    EXPECT_EQ(readBoard("web").header.bgFilename, "web_bg.png");

    const QByteArray before = ZTest::readAll(envPath("web"));
    // An address that answers with anything but a picture leaves the board and its folder as they were.
    const QStringList folder = QDir(envFolder()).entryList(QDir::Files);
    // Five refusals: a path the server does not list, an empty body, a page of HTML sent with
    // status 200 under a .png name, a local file address that points to a real picture, and an ftp
    // address. Comparing the folder listing as well as the board's bytes would reveal a leftover
    // download.
    for (const QString& url : {server.url("/missing.png"), server.url("/empty.png"), server.url("/page.png"),
             QUrl::fromLocalFile(picture).toString(), QStringLiteral("ftp://127.0.0.1/x.png")})
        EXPECT_FALSE(ZEnvJsonApi::setEnvBgFromUrl("web", url, {})) << url.toStdString();
    EXPECT_EQ(ZTest::readAll(envPath("web")), before);
    EXPECT_EQ(QDir(envFolder()).entryList(QDir::Files), folder);
}

TEST(EnvRoundTrip, KeepsBytesUnderAKeyOfAnExistingFile)
{
    // Round-trip data needs an existing board; the refused call must not create one.
    EXPECT_FALSE(ZEnvJsonApi::saveRoundTrip("nothere", "jsoncanvas", "data"));
    EXPECT_FALSE(QFile::exists(envPath("nothere")));
    ASSERT_TRUE(writeBoard("rt", sampleBoard()));
    EXPECT_TRUE(ZEnvJsonApi::loadRoundTrip("rt", "jsoncanvas").isEmpty());
    // The explicit length 4 matters: without it the array would end at the leading zero byte and
    // be empty. Saving as "rt.env" and loading as "rt" also shows that both names mean the same
    // board.
    ASSERT_TRUE(ZEnvJsonApi::saveRoundTrip("rt.env", "jsoncanvas", QByteArray("\x00\x01{}", 4)));
    EXPECT_EQ(ZEnvJsonApi::loadRoundTrip("rt", "jsoncanvas"), QByteArray("\x00\x01{}", 4));
    EXPECT_TRUE(ZEnvJsonApi::loadRoundTrip("rt", "other").isEmpty());
    EXPECT_EQ(readBoard("rt").placements, sampleBoard().placements);
    EXPECT_EQ(readBoard("rt").header.playlists, sampleBoard().header.playlists);
}

} // namespace
