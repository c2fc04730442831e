#pragma once

#include <QMap>
#include <QObject>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QUrl>
#include <QVariant>

// The picture services the item editor asks for icons, thumbnails and
// frames. Each request answers once through the class's signals; until the
// capture back ends exist every request answers with a clear failure (a
// failed message, or a null picture with empty info). GUI thread only.

class ZFaviconFetcher : public QObject
{
    Q_OBJECT

public:
    explicit ZFaviconFetcher(QObject* parent = nullptr);
    // Answers with fetched or failed, never both, on a later turn of the event loop.
    void fetch(const QUrl& url);

signals:
    void fetched(QPixmap icon);
    void failed(QString message);
};

class ZThumbnailGenerator : public QObject
{
    Q_OBJECT

public:
    explicit ZThumbnailGenerator(QObject* parent = nullptr);
    void captureWebsite(const QUrl& url, bool singleVideo, const QRect& area);
    void fetchYouTubeThumbnail(const QString& videoId);
    void capturePdfPage(const QString& path, int page, const QRect& area);
    void extractEpubCover(const QString& path);
    void extractMobiCover(const QString& path);

signals:
    void captured(const QPixmap& picture, const QMap<QString, QVariant>& info);

private:
    void answerEmpty();
};

class ZMediaFrameGrabber : public QObject
{
    Q_OBJECT

public:
    explicit ZMediaFrameGrabber(QObject* parent = nullptr);
    // Answers with the embedded cover at position 0, or a null picture at -1.
    void grabCoverArtOnly(const QString& path);

signals:
    void grabbed(const QPixmap& frame, qint64 positionMs);
};
