// The favicon fetcher and the thumbnail generator on loopback pages: icons
// and their failures, embedded videos that are unavailable, grabbed and
// interactive page captures, the placement of the capture view and the crop
// of PDF captures.
#include "ZCaptureServices.h"
#include "ZServiceHosts.h"
#include "ZTestHooks.h"
#include "ZTestPorts.h"
#include "tst_capture_tools.h"
#include "tst_web_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEngineView>

namespace {

const bool webEngineReady = WebTest::prepareWebEngineProcess();

QByteArray pngBytes(const QColor& colour, QSize size, const char* format = "PNG")
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QWebEngineView* shownCaptureView()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* view = qobject_cast<QWebEngineView*>(w); view && view->isVisible())
            return view;
    return nullptr;
}

int requestsFor(const WebTest::LoopbackServer& server, const QByteArray& path)
{
    int n = 0;
    for (const WebTest::Request& r : server.requests())
        n += r.path.split('?').value(0) == path;
    return n;
}

class CaptureWeb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(webEngineReady);
        // The 2000 ms wait before the text search and the 5000 ms icon
        // time-out run at a hundredth.
        ZTestHooks::setTimeScale(0.01);
        ZTestHooks::setServiceHost(QString::fromLatin1(ZServiceHosts::VideoSiteEmbed), server.origin());
        ZTestHooks::setServiceHost(QString::fromLatin1(ZServiceHosts::VideoSiteImages), server.origin());
    }
    void TearDown() override
    {
        ZTestHooks::setTimeScale(1.0);
        ZTestHooks::resetServiceHosts();
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "every capture restores the busy cursor";
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }
    WebTest::LoopbackServer server;
};

// ------------------------------------------------------------------ favicon

TEST_F(CaptureWeb, APagesIconLinkIsDeliveredOnceAt192)
{
    server.page("/", "<html><head><title>t</title><link rel=\"icon\" href=\"/icon.png\"></head><body>x</body></html>");
    server.route("/icon.png", {"image/png", pngBytes(QColor(10, 200, 40), QSize(256, 256)), {}});
    ZTestHooks::setTimeScale(20.0); // the time-out must not race the icon
    ZFaviconFetcher fetcher;
    QSignalSpy fetched(&fetcher, &ZFaviconFetcher::fetched);
    QSignalSpy failed(&fetcher, &ZFaviconFetcher::failed);
    fetcher.fetch(server.url("/"));
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    fetcher.fetch(server.url("/other")); // ignored while the first runs
    ASSERT_TRUE(fetched.wait(60000));
    // A few more turns of the loop, for a late load end or icon to show
    // it emits nothing more.
    WebTest::waitUntil([] { return false; }, 6);
    EXPECT_EQ(fetched.count(), 1);
    EXPECT_TRUE(failed.isEmpty());
    const QPixmap icon = fetched.at(0).at(0).value<QPixmap>();
    EXPECT_EQ(icon.size(), QSize(192, 192));
    EXPECT_EQ(icon.toImage().pixelColor(96, 96), QColor(10, 200, 40));
    EXPECT_EQ(requestsFor(server, "/other"), 0);
}

TEST_F(CaptureWeb, IconFailuresCarryTheirMessages)
{
    server.page("/plain", "<html><body>no icon here</body></html>");
    ZFaviconFetcher fetcher;
    QSignalSpy failed(&fetcher, &ZFaviconFetcher::failed);
    QSignalSpy fetched(&fetcher, &ZFaviconFetcher::fetched);

    fetcher.fetch(QUrl());
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.takeFirst().at(0).toString(), " has no favicon");

    fetcher.fetch(QUrl(QStringLiteral("zmnohandler://open/this")));
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.takeFirst().at(0).toString(), "No icon is registered for zmnohandler:// on this machine");

    const QUrl plain = server.url("/plain");
    fetcher.fetch(plain);
    ASSERT_TRUE(failed.wait(60000));
    EXPECT_EQ(failed.takeFirst().at(0).toString(), "No favicon found at " + plain.toString() + " (timed out)");

    const ZTest::RefusingPort port;
    ASSERT_TRUE(port.held());
    const QUrl refused = port.url();
    // The refusal, not the time-out, ends this one: the time-out is put far
    // off, and the wait outlasts it, so that on a busy machine the message
    // tells which came first.
    ZTestHooks::setTimeScale(40.0);
    fetcher.fetch(refused);
    ASSERT_TRUE(failed.wait(240000));
    EXPECT_EQ(failed.takeFirst().at(0).toString(), "Could not load " + refused.toString());
    EXPECT_TRUE(fetched.isEmpty());
}

// ------------------------------------------------------------------ generator: no user

TEST_F(CaptureWeb, AnUnavailableEmbeddedVideoFallsBackToTheStillImageOnce)
{
    const QString id = QStringLiteral("abcdefghijk");
    server.page("/embed/" + id.toLatin1(), "<html><body><h1>Video unavailable</h1></body></html>");
    server.route(
        "/vi/" + id.toLatin1() + "/hqdefault.jpg", {"image/jpeg", pngBytes(Qt::blue, QSize(480, 360), "JPEG"), {}});
    ZThumbnailGenerator generator;
    QSignalSpy captured(&generator, &ZThumbnailGenerator::captured);
    generator.captureWebsite(QUrl("https://www.youtube.com/watch?v=" + id), true, QRect());
    ASSERT_TRUE(captured.wait(60000));
    EXPECT_EQ(captured.count(), 1);
    EXPECT_EQ(captured.at(0).at(0).value<QPixmap>().size(), QSize(480, 360));
    EXPECT_TRUE(captured.at(0).at(1).toMap().isEmpty());
    EXPECT_EQ(requestsFor(server, "/vi/" + id.toLatin1() + "/maxresdefault.jpg"), 1);
    EXPECT_EQ(requestsFor(server, "/vi/" + id.toLatin1() + "/hqdefault.jpg"), 1);
    EXPECT_EQ(shownCaptureView(), nullptr);
}

TEST_F(CaptureWeb, AShortLinkWithoutAWatchPartGrabsTheUnavailablePage)
{
    const QString id = QStringLiteral("shortlinkid");
    server.page("/embed/" + id.toLatin1(), "<html><body><h1>VIDEO UNAVAILABLE</h1></body></html>");
    ZThumbnailGenerator generator;
    QSignalSpy captured(&generator, &ZThumbnailGenerator::captured);
    generator.captureWebsite(QUrl("https://youtu.be/" + id), true, QRect());
    ASSERT_TRUE(captured.wait(60000));
    EXPECT_EQ(captured.at(0).at(0).value<QPixmap>().size(), QSize(640, 360));
    EXPECT_EQ(captured.at(0).at(1).toMap(), (QVariantMap{{"scrollX", 0}, {"scrollY", 0}, {"zoom", 100}}));
    EXPECT_EQ(requestsFor(server, "/vi/" + id.toLatin1() + "/maxresdefault.jpg"), 0);
}

TEST_F(CaptureWeb, StillImagesThatBothFailGiveANullPicture)
{
    ZThumbnailGenerator generator;
    QSignalSpy captured(&generator, &ZThumbnailGenerator::captured);
    generator.fetchYouTubeThumbnail(QString());
    ASSERT_EQ(captured.count(), 1) << "an empty id answers at once";
    EXPECT_TRUE(captured.takeFirst().at(0).value<QPixmap>().isNull());

    server.route("/vi/zzzzzzzzzzz/maxresdefault.jpg", {"image/jpeg", "not an image", {}});
    generator.fetchYouTubeThumbnail(QStringLiteral("zzzzzzzzzzz"));
    ASSERT_TRUE(captured.wait(60000));
    EXPECT_TRUE(captured.at(0).at(0).value<QPixmap>().isNull());
    EXPECT_TRUE(captured.at(0).at(1).toMap().isEmpty());
    EXPECT_EQ(requestsFor(server, "/vi/zzzzzzzzzzz/hqdefault.jpg"), 1);
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(CaptureWeb, APageMentioningAnUnavailableVideoIsGrabbedAt640By360)
{
    server.page("/news", "<html><body style='background:#c03030'><p>That video unavailable now.</p></body></html>");
    ZThumbnailGenerator generator;
    QSignalSpy captured(&generator, &ZThumbnailGenerator::captured);
    generator.captureWebsite(server.url("/news"), false, QRect(100, 50, 1000, 800));
    ASSERT_TRUE(captured.wait(60000));
    const QPixmap picture = captured.at(0).at(0).value<QPixmap>();
    EXPECT_EQ(picture.size(), QSize(640, 360));
    EXPECT_EQ(picture.devicePixelRatio(), 1.0);
    EXPECT_EQ(captured.at(0).at(1).toMap(), (QVariantMap{{"scrollX", 0}, {"scrollY", 0}, {"zoom", 100}}));
    EXPECT_EQ(shownCaptureView(), nullptr) << "grabbed without being shown";
}

TEST_F(CaptureWeb, AFailedPageLoadEndsTheCaptureWithNothing)
{
    const ZTest::RefusingPort port;
    ASSERT_TRUE(port.held());
    const QUrl refused = port.url();
    ZThumbnailGenerator generator;
    QSignalSpy captured(&generator, &ZThumbnailGenerator::captured);
    generator.captureWebsite(refused, false, QRect());
    ASSERT_TRUE(captured.wait(60000));
    EXPECT_TRUE(captured.at(0).at(0).value<QPixmap>().isNull());
    EXPECT_TRUE(captured.at(0).at(1).toMap().isEmpty());
}

// ------------------------------------------------------------------ generator: with the user

TEST_F(CaptureWeb, InteractivePageCapturesAreShownCentredInTheEditorsArea)
{
    server.page("/page", "<html><body style='background:#3060c0'>pick a view</body></html>");
    ZThumbnailGenerator generator;
    QSignalSpy captured(&generator, &ZThumbnailGenerator::captured);
    generator.captureWebsite(server.url("/page"), false, QRect(100, 50, 1000, 800));
    ASSERT_TRUE(WebTest::waitUntil(
        [] {
            QWebEngineView* v = shownCaptureView();
            return v && v->geometry() == QRect(200, 160, 800, 600);
        },
        1200));
    EXPECT_TRUE(captured.isEmpty());
    shownCaptureView()->close();
    ASSERT_EQ(captured.count(), 1);
    EXPECT_EQ(captured.at(0).at(0).value<QPixmap>().size(), QSize(800, 600));
    EXPECT_TRUE(captured.at(0).at(1).toMap().isEmpty());
    EXPECT_EQ(shownCaptureView(), nullptr) << "the close only hides the view";

    // Without an area the primary screen's free area stands in, so the
    // user can reach the view and close it.
    generator.captureWebsite(server.url("/page"), false, QRect());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_TRUE(WebTest::waitUntil(
        [&] {
            QWebEngineView* v = shownCaptureView();
            return v && screen.contains(v->geometry());
        },
        1200));
    generator.cancel();
    EXPECT_EQ(shownCaptureView(), nullptr);
    EXPECT_EQ(captured.count(), 1);
}

TEST_F(CaptureWeb, APdfPageCaptureIsCroppedToItsPageAlone)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("a4.pdf");
    ASSERT_TRUE(CaptureTest::writeA4Pdf(pdf, 3));
    ZThumbnailGenerator generator;
    QSignalSpy captured(&generator, &ZThumbnailGenerator::captured);
    generator.capturePdfPage(pdf, 1, QRect(100, 50, 1000, 800));
    ASSERT_TRUE(WebTest::waitUntil(
        [] {
            QWebEngineView* v = shownCaptureView();
            return v && v->geometry() == QRect(388, 160, 424, 600);
        },
        1200));
    // Give the viewer time to paint the page before the close takes it.
    QWebEngineView* view = shownCaptureView();
    WebTest::waitUntil(
        [view] {
            const QImage shot = view->grab().toImage();
            return shot.pixelColor(200, 300) != shot.pixelColor(2, 2);
        },
        400);
    const QPixmap whole = view->grab();
    view->close();
    ASSERT_EQ(captured.count(), 1);
    const QPixmap picture = captured.at(0).at(0).value<QPixmap>();
    // At most the view less its frame and scroll bar, and most of it.
    EXPECT_LE(picture.width(), 392);
    EXPECT_LE(picture.height(), 593);
    EXPECT_GE(picture.width(), 300);
    EXPECT_GE(picture.height(), 420);
    EXPECT_EQ(captured.at(0).at(1).toMap(), (QVariantMap{{"page", 1}}));
    // The viewer's dark frame (left and top), its scroll bar (right) and the
    // backdrop the page leaves free (below it) are outside the crop: each
    // edge is the page's white.
    const QImage crop = picture.toImage();
    EXPECT_EQ(whole.toImage().pixelColor(1, 300).lightness() < 128, true) << "the view has its frame";
    const int w = crop.width();
    const int h = crop.height();
    for (const QPoint& edge : {QPoint(0, h / 2), QPoint(w - 1, h / 2), QPoint(w / 2, 0), QPoint(w / 2, h - 1)})
        EXPECT_EQ(crop.pixelColor(edge), QColor(Qt::white)) << edge.x() << "," << edge.y();
    // Nor is there a dark strip near the foot (the gap before the next page).
    int darkFootRows = 0;
    for (int y = h - h / 10; y < h; ++y)
        darkFootRows += crop.pixelColor(w / 2, y).lightness() < 128 ? 1 : 0;
    EXPECT_EQ(darkFootRows, 0) << "a dark strip at the bottom of the capture";
    WebTest::keepScreenshot(whole, QStringLiteral("pdf_capture_view"));
    WebTest::keepScreenshot(picture, QStringLiteral("pdf_capture_crop"));
}

} // namespace
