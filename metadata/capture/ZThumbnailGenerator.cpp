// The thumbnail generator of the item editor: page, embedded-video and PDF
// captures in one reusable off-screen web view, still images of web videos,
// and book covers.
#include "ZCaptureServices.h"
#include "ZDocumentCover.h"
#include "ZNetworkAccess.h"
#include "ZPictureReader.h"
#include "ZServiceHosts.h"
#include "ZTestHooks.h"
#include "ZWebEnginePage.h"
#include "ZWebProfile.h"
#include "ZWebVideo.h"

#include <QApplication>
#include <QCloseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QWebEngineFindTextResult>
#include <QWebEngineView>

namespace {

// The delay gives a loaded page time to bring up its player, or the player's error text, before
// that text is searched for.
constexpr int FindDelayMs = 2000;
// A still image is a few hundred kilobytes; a longer body is not one.
constexpr qint64 MaxStillImageBytes = qint64(16) << 20;

// View data sent with a picture taken without the user touching the page: scrolled to the top
// left, at zoom 100.
QVariantMap untouchedView()
{
    return {{QStringLiteral("scrollX"), 0}, {QStringLiteral("scrollY"), 0}, {QStringLiteral("zoom"), 100}};
}

QUrl stillImageUrl(const QString& videoId, const QString& file)
{
    // The configured host may carry its own scheme, which is kept; a bare host name gets https.
    // setPath then replaces whatever path the origin had, so id "abc" with "hqdefault.jpg" asks
    // for /vi/abc/hqdefault.jpg.
    QString origin = ZServiceHosts::host(QString::fromLatin1(ZServiceHosts::VideoSiteImages));
    if (!origin.contains(QLatin1String("://")))
        origin = QStringLiteral("https://") + origin;
    QUrl url(origin);
    url.setPath(QStringLiteral("/vi/%1/%2").arg(videoId, file));
    return url;
}

QImage decodeImage(const QByteArray& bytes)
{
    return ZPictureReader::readBytes(bytes, {.capMb = ZPictureReader::EmbeddedPictureCapMb, .upright = false}).image;
}

} // namespace

ZThumbnailGenerator::ZThumbnailGenerator(QObject* parent)
    : ZThumbnailSource(parent)
{ }

ZThumbnailGenerator::~ZThumbnailGenerator()
{
    // Override cursors are stacked for the whole application, so each one still pushed here must
    // be popped or the busy cursor would outlive the generator. The view has no parent and is
    // deleted by hand; its page is its child and goes with it.
    while (m_busy > 0)
        restoreCursor();
    delete m_view;
}

void ZThumbnailGenerator::setBusy()
{
    QApplication::setOverrideCursor(Qt::BusyCursor);
    ++m_busy;
}

void ZThumbnailGenerator::restoreCursor()
{
    // The count pairs pops with this object's own pushes. A surplus call does nothing instead of
    // popping an override cursor that other code has set, so end and cancel paths may call this
    // freely.
    if (m_busy <= 0)
        return;
    QApplication::restoreOverrideCursor();
    --m_busy;
}

// Creates the view on first use; later captures share it, so each one has to clear the state of
// the one before. The event filter is what turns closing the view into taking the picture.
void ZThumbnailGenerator::ensureCaptureView()
{
    if (m_view)
        return;
    m_view = new QWebEngineView;
    m_view->setPage(new ZWebEnginePage(ZWebProfile::instance(), m_view));
    m_view->hide();
    m_view->installEventFilter(this);
}

void ZThumbnailGenerator::placeOutsideScreens(const QSize& size)
{
    int right = 0;
    int bottom = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        // QRect::right() is the last column inside the rectangle, hence the + 1. With a single
        // 1920 x 1080 screen at the origin the view lands at 1930, 1090. The view has to be shown,
        // not hidden, for the page to be drawn, so it is put beyond every screen instead.
        right = qMax(right, screen->geometry().right() + 1);
        bottom = qMax(bottom, screen->geometry().bottom() + 1);
    }
    m_view->setGeometry(right + 10, bottom + 10, size.width(), size.height());
    m_view->show();
}

void ZThumbnailGenerator::moveIntoArea(const QSize& size)
{
    // Without an area the view would stay off screen where no one could
    // close it, so the primary screen's free area stands in.
    QRect area = m_area;
    if (area.isEmpty() && QGuiApplication::primaryScreen())
        area = QGuiApplication::primaryScreen()->availableGeometry();
    if (area.isEmpty())
        return;
    // Centres the view across the area, or aligns it left when the area is narrower: 800 in an
    // area 1000 wide starts 100 in, in one 600 wide it starts at 0. The top offset is at least 20:
    // an area 900 high gives 160, one 600 high would give 10 and gets 20.
    const int left = area.left() + (qMax(area.width(), size.width()) - size.width()) / 2;
    const int top = area.top() + qMax(20, (area.height() - 580) / 2);
    m_view->setGeometry(left, top, size.width(), size.height());
}

void ZThumbnailGenerator::resetView()
{
    if (!m_view)
        return;
    // Disconnecting comes first so that the load of the empty page cannot reach the load handlers
    // and be taken for a capture's result. m_mode and m_awaitingClose are left to the callers.
    m_view->disconnect(this);
    m_view->load(QUrl());
    m_watchUrl.clear();
    m_view->hide();
}

// Starts a page capture (m_mode 1; 2 is a PDF page, 0 is idle). The answer arrives later through
// captured(): directly for an embedded video, after the user closes the view for an ordinary page.
void ZThumbnailGenerator::captureWebsite(const QUrl& url, bool singleVideo, const QRect& area)
{
    ensureCaptureView();
    // Delayed steps of an earlier capture compare their stored number with this one and drop out.
    ++m_generation;
    m_mode = 1;
    m_embedVideo = singleVideo;
    m_area = area;
    m_awaitingClose = false;

    m_view->load(QUrl());
    // Removes the load handler of the previous capture; otherwise a PDF handler could answer a
    // website load, or the same handler would run twice.
    m_view->disconnect(this);
    connect(m_view, &QWebEngineView::loadFinished, this, &ZThumbnailGenerator::onWebsiteLoaded);
    placeOutsideScreens(QSize(640, 360));
    if (singleVideo) {
        m_watchUrl = url.toString();
        m_view->setHtml(ZWebVideo::embedHtml(m_watchUrl), QUrl(ZWebVideo::embedBaseUrl()));
    } else {
        // Left empty for an ordinary page, so onFindTextResult finds no video id there and grabs
        // the page itself.
        m_watchUrl.clear();
        m_view->load(url);
    }
    setBusy();
}

void ZThumbnailGenerator::onWebsiteLoaded(bool ok)
{
    restoreCursor();
    if (!ok) {
        // A page that does not load ends the capture with nothing, so the
        // editor is not left waiting.
        resetView();
        m_mode = 0;
        emit captured(QPixmap(), {});
        return;
    }
    const quint64 generation = m_generation;
    // By the time the timer fires the capture may have been cancelled or replaced, so both the
    // generation and the mode must still match. Passing this as context drops the timer if the
    // generator is destroyed.
    QTimer::singleShot(ZTestHooks::scaledMs(FindDelayMs), this, [this, generation] {
        if (generation == m_generation && m_mode == 1)
            findVideoUnavailable();
    });
}

void ZThumbnailGenerator::findVideoUnavailable()
{
    // The text search answers asynchronously too, so its result gets the same check as the timer.
    const quint64 generation = m_generation;
    m_view->page()->findText(
        QStringLiteral("video unavailable"), {}, [this, generation](const QWebEngineFindTextResult& result) {
            if (generation == m_generation && m_mode == 1)
                onFindTextResult(result);
        });
}

void ZThumbnailGenerator::onFindTextResult(const QWebEngineFindTextResult& result)
{
    if (result.numberOfMatches() > 0) {
        // Takes the id up to the next parameter: "watch?v=abc&t=5" gives "abc". The match is made
        // before resetView, which clears m_watchUrl.
        static const QRegularExpression watch(QStringLiteral("watch\\?v=([^&]*)"));
        const QRegularExpressionMatch match = watch.match(m_watchUrl);
        if (match.hasMatch()) {
            const QString id = match.captured(1);
            resetView();
            fetchYouTubeThumbnail(id);
        } else {
            grabAndFinish();
        }
        return;
    }
    if (m_embedVideo) {
        grabAndFinish();
        return;
    }
    // An ordinary page is moved onto the screen for the user to scroll and arrange. Nothing is
    // emitted yet; eventFilter finishes the capture on close.
    moveIntoArea(QSize(800, 600));
    m_awaitingClose = true;
}

void ZThumbnailGenerator::grabAndFinish()
{
    // The grab must come before resetView, which unloads the page and hides the view. With the
    // ratio set to 1, a 640 x 360 view grabbed on a screen of ratio 2 counts as a 1280 x 720
    // picture, its real pixel size.
    QPixmap picture = m_view->grab();
    picture.setDevicePixelRatio(1.0);
    resetView();
    m_mode = 0;
    emit captured(picture, untouchedView());
}

void ZThumbnailGenerator::fetchYouTubeThumbnail(const QString& videoId)
{
    // An address ending in "watch?v=" still matches, with an empty id; it is answered with an
    // empty picture and no request.
    if (videoId.isEmpty()) {
        emit captured(QPixmap(), {});
        return;
    }
    if (!m_network) {
        // The manager is created once and owned by the generator through its parent. Its finished
        // signal is connected here only, so each reply reaches onNetworkReply once.
        m_network = ZNetworkAccess::createManager().release();
        m_network->setParent(this);
        connect(m_network, &QNetworkAccessManager::finished, this, &ZThumbnailGenerator::onNetworkReply);
    }
    m_videoId = videoId;
    m_secondImageTried = false;
    requestStillImage(QStringLiteral("maxresdefault.jpg"));
}

void ZThumbnailGenerator::requestStillImage(const QString& file)
{
    setBusy();
    QNetworkReply* reply = m_network->get(ZNetworkAccess::request(stillImageUrl(m_videoId, file)));
    // Aborting ends the reply with an error, so onNetworkReply treats an oversized body like a
    // missing picture. The reply is also the connection's context, so the lambda cannot outlive
    // it.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > MaxStillImageBytes)
            reply->abort();
    });
}

// At most two requests are made for one id: a missing maxresdefault.jpg leads to hqdefault.jpg,
// and if that is missing too, an empty pixmap is emitted.
void ZThumbnailGenerator::onNetworkReply(QNetworkReply* reply)
{
    restoreCursor();
    reply->deleteLater();
    QImage image;
    if (reply->error() == QNetworkReply::NoError)
        image = decodeImage(reply->read(MaxStillImageBytes));

    // The image host answers a missing picture with a placeholder.
    static const QImage placeholder(QStringLiteral(":/img/thumbnail_blank.png"));
    // QImage comparison also takes the format into account, so the download is converted to the
    // placeholder's format first. If the placeholder could not be loaded, only an undecodable
    // picture or a failed reply counts as missing.
    const bool missing
        = image.isNull() || (!placeholder.isNull() && image.convertToFormat(placeholder.format()) == placeholder);
    if (missing && !m_secondImageTried && !m_videoId.isEmpty()) {
        // Set before the second request, since this flag is what ends the retries.
        m_secondImageTried = true;
        requestStillImage(QStringLiteral("hqdefault.jpg"));
        return;
    }
    m_videoId.clear();
    emit captured(missing ? QPixmap() : QPixmap::fromImage(image), {});
}

void ZThumbnailGenerator::capturePdfPage(const QString& path, int page, const QRect& area)
{
    ensureCaptureView();
    ++m_generation;
    m_mode = 2;
    m_area = area;
    m_awaitingClose = false;

    m_view->load(QUrl());
    m_view->disconnect(this);
    connect(m_view, &QWebEngineView::loadFinished, this, &ZThumbnailGenerator::onPdfLoaded);
    placeOutsideScreens(QSize(848, 1200));
    // Kept for the answer, which reports the page number along with the picture. The fragment
    // tells the PDF viewer which page to open, without its toolbar and fitted to the window.
    m_page = page;
    QUrl url = QUrl::fromLocalFile(path);
    url.setFragment(QStringLiteral("page=%1&toolbar=0&view=Fit").arg(page));
    m_view->load(url);
    setBusy();
}

void ZThumbnailGenerator::onPdfLoaded(bool ok)
{
    restoreCursor();
    if (!ok) {
        resetView();
        m_mode = 0;
        emit captured(QPixmap(), {});
        return;
    }
    // The page is shown at half the size it was loaded with, and waits for the user to close it.
    moveIntoArea(QSize(424, 600));
    m_awaitingClose = true;
}

bool ZThumbnailGenerator::eventFilter(QObject* watched, QEvent* event)
{
    // A close counts as "take the picture" only while a capture waits for it; other events go on
    // to the base class.
    if (watched != m_view || !m_awaitingClose || event->type() != QEvent::Close)
        return QObject::eventFilter(watched, event);

    // The PDF viewer's frame and scroll bar are left out of a page capture.
    QPixmap picture = m_mode == 2
        ? m_view->grab(QRect(QPoint(7, 2), QPoint(m_view->width() - 26, m_view->height() - 6)))
        : m_view->grab();
    // Whatever of the viewer's backdrop the page leaves free is cut off.
    if (m_mode == 2)
        picture = QPixmap::fromImage(ZDocumentCover::pageAlone(picture.toImage()));
    picture.setDevicePixelRatio(1.0);
    // Copied because m_mode is cleared before the signal. The state is reset first so that a slot
    // starting a new capture from captured() does not have it overwritten afterwards.
    const int mode = m_mode;
    resetView();
    m_awaitingClose = false;
    m_mode = 0;
    // An ignored close leaves the view alive for the next capture; resetView has already hidden
    // it.
    event->ignore();
    emit captured(picture, mode == 2 ? QVariantMap{{QStringLiteral("page"), m_page}} : QVariantMap());
    return true;
}

// Covers answer on the next turn of the event loop, as every other capture
// does, so the editor has settled into waiting before the answer comes.
void ZThumbnailGenerator::extractEpubCover(const QString& path)
{
    // The path is captured by value, since the caller's string may be gone when the timer fires.
    QTimer::singleShot(0, this, [this, path] { emitCover(QPixmap::fromImage(ZDocumentCover::epub(path))); });
}

void ZThumbnailGenerator::extractMobiCover(const QString& path)
{
    QTimer::singleShot(0, this, [this, path] { emitCover(QPixmap::fromImage(ZDocumentCover::mobi(path))); });
}

void ZThumbnailGenerator::emitCover(const QPixmap& cover)
{
    // A null cover goes out with an empty map, so a receiver sees failure in both arguments.
    emit captured(cover, cover.isNull() ? QVariantMap() : QVariantMap{{QStringLiteral("spineIndex"), 0}});
}

// Abandons a running page or PDF capture without emitting captured(). The new generation makes a
// pending timer or text search drop its result, and the view is kept for reuse.
void ZThumbnailGenerator::cancel()
{
    m_awaitingClose = false;
    ++m_generation;
    resetView();
    m_mode = 0;
    restoreCursor();
}
