#pragma once

#include <QMap>
#include <QObject>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QUrl>
#include <QVariant>

// What the item editor asks of the services that make icons, thumbnails and
// frames. Their bodies need the web engine, the PDF module and FFmpeg, so
// they live in the capture library above the editor; the editor gets its
// objects from the picture source table (ZPictureSources.h) and sees only
// these declarations. Each request answers once through the signals. GUI
// thread only.

// The icon of a target: the application registered for a custom scheme,
// else the favicon of its web page.
class ZFaviconSource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    // Ends with fetched or failed, never both; ignored while a web fetch runs.
    virtual void fetch(const QUrl& url) = 0;
    // Abandons the fetch under way without a signal.
    virtual void cancel() = 0;

signals:
    void fetched(QPixmap icon);
    void failed(QString message);
};

// An item picture from its target: a web page, an embedded video or a PDF
// page, a video's still image, or a book's cover.
class ZThumbnailSource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    // `area` is where an interactive capture shows its view (the editor's window).
    virtual void captureWebsite(const QUrl& url, bool singleVideo, const QRect& area) = 0;
    virtual void fetchYouTubeThumbnail(const QString& videoId) = 0;
    virtual void capturePdfPage(const QString& path, int page, const QRect& area) = 0;
    virtual void extractEpubCover(const QString& path) = 0;
    virtual void extractMobiCover(const QString& path) = 0;
    // Abandons the capture under way; a still image already asked for still answers.
    virtual void cancel() = 0;

signals:
    // The pixmap may be null: nothing could be had.
    void captured(const QPixmap& picture, const QMap<QString, QVariant>& info);
};

// A picture for a local media file: its embedded cover art, or a video frame.
class ZMediaFrameSource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    // The embedded art at position 0, else a frame of [fromMs, toMs]
    // (toMs <= 0: to the end); a null picture at -1 when there is neither.
    virtual void grab(const QString& path, qint64 fromMs, qint64 toMs) = 0;
    // The embedded cover at position 0, or a null picture at -1.
    virtual void grabCoverArtOnly(const QString& path) = 0;

signals:
    void grabbed(const QPixmap& frame, qint64 positionMs);
};
