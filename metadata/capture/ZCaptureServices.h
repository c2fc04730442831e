#pragma once

#include "ZCaptureSources.h"

#include <QPointer>

class QFutureWatcherBase;
class QIcon;
class QImage;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class QWebEngineFindTextResult;
class QWebEngineView;

// The picture services behind the item editor's icons, thumbnails and
// frames (ZCaptureSources.h). The program gives the editor one of each
// through its picture source table. Each request answers once through the
// signals of its source. GUI thread only.

// The icon of a target: the application registered for a custom scheme,
// else the favicon of the page loaded in a hidden web view.
class ZFaviconFetcher : public ZFaviconSource
{
    Q_OBJECT

public:
    explicit ZFaviconFetcher(QObject* parent = nullptr);
    ~ZFaviconFetcher() override;
    void fetch(const QUrl& url) override;
    void cancel() override;

private:
    void ensureWebView();
    void deliver(const QIcon& icon);
    void fail(const QString& message);
    void cleanup();
    void onLoadFinished(bool ok);
    void onTimeout();

    QWebEngineView* m_view = nullptr;
    QTimer* m_timer = nullptr;
    bool m_done = false;
    bool m_cursorSet = false;
    QString m_urlText;
};

// An item picture from its target: a web page, an embedded video or a PDF
// page shown in a web view, a video's still image, or a book's cover.
// Interactive captures show the view over the editor until the user closes it.
class ZThumbnailGenerator : public ZThumbnailSource
{
    Q_OBJECT

public:
    explicit ZThumbnailGenerator(QObject* parent = nullptr);
    ~ZThumbnailGenerator() override;
    void captureWebsite(const QUrl& url, bool singleVideo, const QRect& area) override;
    void fetchYouTubeThumbnail(const QString& videoId) override;
    void capturePdfPage(const QString& path, int page, const QRect& area) override;
    void extractEpubCover(const QString& path) override;
    void extractMobiCover(const QString& path) override;
    void cancel() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ensureCaptureView();
    void placeOutsideScreens(const QSize& size);
    void moveIntoArea(const QSize& size);
    void onWebsiteLoaded(bool ok);
    void findVideoUnavailable();
    void onFindTextResult(const QWebEngineFindTextResult& result);
    void grabAndFinish();
    void onNetworkReply(QNetworkReply* reply);
    void onPdfLoaded(bool ok);
    void requestStillImage(const QString& file);
    void emitCover(const QPixmap& cover);
    void resetView();
    void setBusy();
    void restoreCursor();

    QWebEngineView* m_view = nullptr;
    QNetworkAccessManager* m_network = nullptr;
    bool m_awaitingClose = false;
    bool m_embedVideo = false;
    QString m_watchUrl;
    QString m_videoId;
    bool m_secondImageTried = false;
    int m_page = 1;
    QRect m_area;
    int m_mode = 0;
    int m_busy = 0;
    quint64 m_generation = 0;
};

// A picture for a local media file: its embedded cover art, or a video
// frame from near the start of a time range. The file is read on a worker
// thread; the answer arrives on the GUI thread.
class ZMediaFrameGrabber : public ZMediaFrameSource
{
    Q_OBJECT

public:
    explicit ZMediaFrameGrabber(QObject* parent = nullptr);
    ~ZMediaFrameGrabber() override;
    void grab(const QString& path, qint64 fromMs, qint64 toMs) override;
    void grabCoverArtOnly(const QString& path) override;

private:
    void start(const QString& path, qint64 fromMs, qint64 toMs, bool coverArtOnly);
    void finish(const QImage& image, qint64 seekMs);

    QPointer<QFutureWatcherBase> m_watcher;
    quint64 m_request = 0;
    bool m_busy = false;
};
