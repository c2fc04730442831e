// The thumbnails of the picture review: one plain GET per button, bounded
// in what it receives and what it decodes.

#include "ZAgentThumbnailLoader.h"

#include "ZNetworkAccess.h"

#include <QBuffer>
#include <QImageReader>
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
    QByteArray bytes = body;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The reader refuses a picture whose size would need more memory than
    // its allocation limit before it allocates anything.
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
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
        const QImage icon = iconImage(body, guard->iconSize());
        if (!icon.isNull())
            guard->setIcon(QIcon(QPixmap::fromImage(icon)));
    });
}
