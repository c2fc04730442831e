// The thumbnails of the picture review: one plain GET per button, bounded
// in what it receives and what it decodes.

#include "ZAgentThumbnailLoader.h"

#include "ZNetworkAccess.h"
#include "ZPictureReader.h"
#include "ZTurns.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>

#include <memory>

QImage ZAgentThumbnailLoader::iconImage(const QByteArray& body, const QSize& iconSize)
{
    if (body.isEmpty() || body.size() > MaxBodyBytes || iconSize.isEmpty())
        return QImage();
    // Decoded no larger than the icon shows, within the cap of a picture
    // found elsewhere.
    ZPictureReader::Options options;
    options.capMb = ZPictureReader::EmbeddedPictureCapMb;
    options.fitEdge = std::max(iconSize.width(), iconSize.height());
    const QImage image = ZPictureReader::readBytes(body, options).image;
    if (image.isNull())
        return QImage();
    return image.scaled(iconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void ZAgentThumbnailLoader::load(QNetworkAccessManager* manager, QPushButton* button, const QString& url)
{
    const QUrl address(url);
    if (!manager || !button || !ZNetworkAccess::isFetchable(address))
        return;
    QNetworkRequest request = ZNetworkAccess::request(address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = manager->get(request);
    const QPointer<QPushButton> guard(button);
    auto tooLarge = std::make_shared<bool>(false);
    const auto watchSize = [reply, tooLarge](qint64 received, qint64 total) {
        if (*tooLarge)
            return;
        if (received > MaxBodyBytes || total > MaxBodyBytes) {
            *tooLarge = true;
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, watchSize);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, guard, tooLarge] {
        reply->deleteLater();
        if (!guard || *tooLarge || reply->error() != QNetworkReply::NoError)
            return;
        // A redirect may only have led to another web address.
        if (!ZNetworkAccess::isFetchable(reply->url()))
            return;
        const QByteArray body = reply->read(MaxBodyBytes + 1);
        // Decoded on the pool; a button gone by then takes nothing.
        auto* decoded = new QFutureWatcher<QImage>(guard.data());
        QObject::connect(decoded, &QFutureWatcherBase::finished, guard.data(), [decoded, guard] {
            decoded->deleteLater();
            const QImage icon = decoded->result();
            if (guard && !icon.isNull())
                guard->setIcon(QIcon(QPixmap::fromImage(icon)));
        });
        decoded->setFuture(ZTurns::onPool<QImage>([body, size = guard->iconSize()] { return iconImage(body, size); }));
    });
}
