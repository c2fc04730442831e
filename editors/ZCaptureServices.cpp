#include "ZCaptureServices.h"

#include <QTimer>

ZFaviconFetcher::ZFaviconFetcher(QObject* parent)
    : QObject(parent)
{ }

void ZFaviconFetcher::fetch(const QUrl& url)
{
    const QString message
        = QStringLiteral("No favicon found at %1 (icon fetching is not available)").arg(url.toDisplayString());
    QTimer::singleShot(0, this, [this, message] { emit failed(message); });
}

ZThumbnailGenerator::ZThumbnailGenerator(QObject* parent)
    : QObject(parent)
{ }

void ZThumbnailGenerator::answerEmpty()
{
    QTimer::singleShot(0, this, [this] { emit captured(QPixmap(), {}); });
}

void ZThumbnailGenerator::captureWebsite(const QUrl&, bool, const QRect&)
{
    answerEmpty();
}

void ZThumbnailGenerator::fetchYouTubeThumbnail(const QString&)
{
    answerEmpty();
}

void ZThumbnailGenerator::capturePdfPage(const QString&, int, const QRect&)
{
    answerEmpty();
}

void ZThumbnailGenerator::extractEpubCover(const QString&)
{
    answerEmpty();
}

void ZThumbnailGenerator::extractMobiCover(const QString&)
{
    answerEmpty();
}

ZMediaFrameGrabber::ZMediaFrameGrabber(QObject* parent)
    : QObject(parent)
{ }

void ZMediaFrameGrabber::grabCoverArtOnly(const QString&)
{
    QTimer::singleShot(0, this, [this] { emit grabbed(QPixmap(), -1); });
}
