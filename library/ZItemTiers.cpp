// The four picture tiers of an item file: their sizes and encodings, and the
// readers that take one tier out of a file without touching the others.
#include "ZItem.h"

#include "ZFileHeader.h"
#include "ZPictureCache.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QImageWriter>

#include <algorithm>

namespace {

constexpr int ThumbnailEdge = 256;
constexpr qint64 HeaderAndTableBytes = 76;

// The display tier: the long edge `longEdge`, the short edge in proportion
// (integer division, at least 1), neither larger than the picture.
QSize displayTierSize(const QSize& picture, int longEdge)
{
    const quint64 l = quint64(std::max(1, longEdge));
    const quint64 w = quint64(picture.width());
    const quint64 h = quint64(picture.height());
    quint64 tw = l;
    quint64 th = l;
    if (w >= h)
        th = std::max<quint64>(1, l * h / w);
    else
        tw = std::max<quint64>(1, l * w / h);
    return QSize(int(std::min(tw, w)), int(std::min(th, h)));
}

QByteArray encode(const QImage& picture, const char* format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(picture))
        return QByteArray();
    return bytes;
}

} // namespace

std::array<QByteArray, ZItem::TierCount> ZItem::encodeTiers(const QImage& picture, int longEdge)
{
    std::array<QByteArray, TierCount> tiers;
    if (picture.isNull())
        return tiers;
    const bool alpha = picture.hasAlphaChannel();
    const QImage base = alpha ? picture : picture.convertToFormat(QImage::Format_RGB32);
    const QSize full = picture.size();

    const QImage thumbnail = full.width() > ThumbnailEdge || full.height() > ThumbnailEdge
        ? base.scaled(ThumbnailEdge, ThumbnailEdge, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        : base;
    const QSize displaySize = displayTierSize(full, longEdge);
    const QImage display
        = displaySize == full ? base : base.scaled(displaySize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QSize doubleSize(
        std::min(2 * displaySize.width(), full.width()), std::min(2 * displaySize.height(), full.height()));
    const QImage doubleDisplay = doubleSize.width() < full.width() || doubleSize.height() < full.height()
        ? base.scaled(doubleSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        : base;

    if (alpha) {
        tiers[0] = encode(thumbnail, "PNG", -1);
        tiers[1] = encode(display, "PNG", -1);
        tiers[2] = encode(doubleDisplay, "PNG", -1);
        tiers[3] = encode(picture, "PNG", -1);
    } else {
        tiers[0] = encode(thumbnail, "JPEG", 85);
        tiers[1] = encode(display, "JPEG", 90);
        tiers[2] = encode(doubleDisplay, "JPEG", 90);
        tiers[3] = encode(picture, "JPEG", 95);
    }
    return tiers;
}

QImage ZItem::decodeTier(QIODevice* device, qint64 offset, qint64 length)
{
    if (!device || offset <= 0 || length <= 0)
        return QImage();
    // The table comes from the file: check it against the file before
    // reading, so a damaged table never asks for more than is there.
    const qint64 size = device->size();
    if (offset > size || length > size - offset || !device->seek(offset))
        return QImage();
    const QByteArray bytes = device->read(length);
    if (bytes.size() != length)
        return QImage();
    QImage picture;
    picture.loadFromData(bytes);
    return picture;
}

QImage ZItem::loadTierFromStream(QDataStream& stream, int tier)
{
    if (tier < 0 || tier >= TierCount)
        return QImage();
    qint64 offsets[TierCount] = {};
    qint64 lengths[TierCount] = {};
    for (int i = 0; i < TierCount; ++i)
        stream >> offsets[i] >> lengths[i];
    if (stream.status() != QDataStream::Ok)
        return QImage();
    return decodeTier(stream.device(), offsets[tier], lengths[tier]);
}

QImage ZItem::loadTier(int tier, const QDir& dir) const
{
    if (filename.isEmpty() || tier < 0 || tier >= TierCount)
        return QImage();
    const QString path = filePathIn(dir.path(), filename);
    if (path.isEmpty())
        return QImage();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QImage();
    QDataStream stream(&file);
    if (!ZFileHeader::read(stream, ZFileHeader::MagicItem))
        return QImage();
    return loadTierFromStream(stream, tier);
}

QImage ZItem::loadTier(int tier) const
{
    return loadTier(tier, QDir(itemFolderPath()));
}

QImage ZItem::fullImage() const
{
    return fullImage(QDir(itemFolderPath()));
}

QImage ZItem::fullImage(const QDir& dir) const
{
    const QImage full = loadTier(3, dir);
    return full.isNull() ? picture() : full;
}

bool ZItem::hasPicture() const
{
    return !image.isNull() || (m_pictureInFile && !imageChanged);
}

QImage ZItem::picture() const
{
    if (!image.isNull() || imageChanged || !m_pictureInFile || m_sourcePath.isEmpty())
        return image;
    return ZPictureCache::instance().picture(m_sourcePath, 1, [this] {
        // Followed through a rename in its folder since it was read.
        const QString path = ownFilePath();
        QFile file(path);
        if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
            return QImage();
        QDataStream stream(&file);
        if (!ZFileHeader::read(stream, ZFileHeader::MagicItem))
            return QImage();
        qint64 offsets[TierCount] = {};
        qint64 lengths[TierCount] = {};
        for (int i = 0; i < TierCount; ++i)
            stream >> offsets[i] >> lengths[i];
        if (stream.status() != QDataStream::Ok)
            return QImage();
        const QImage display = decodeTier(&file, offsets[1], lengths[1]);
        return display.isNull() ? decodeTier(&file, offsets[3], lengths[3]) : display;
    });
}

QImage ZItem::cachedTier(int tier) const
{
    if (tier == 1)
        return picture();
    const QString path = filePathIn(itemFolderPath(), filename);
    if (path.isEmpty() || tier < 0 || tier >= TierCount)
        return QImage();
    return ZPictureCache::instance().picture(path, tier, [this, tier] { return loadTier(tier); });
}

bool ZItem::readRawTiers(const QString& path, QByteArray* out)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < HeaderAndTableBytes)
        return false;
    QDataStream stream(&file);
    quint32 magic = 0;
    quint32 formatVersion = 0;
    quint32 streamVersion = 0;
    stream >> magic >> formatVersion >> streamVersion;
    if (magic != ZFileHeader::MagicItem)
        return false;
    stream.setVersion(int(std::min<quint32>(streamVersion, quint32(QDataStream::Qt_DefaultCompiledVersion))));
    qint64 offsets[TierCount] = {};
    qint64 lengths[TierCount] = {};
    for (int i = 0; i < TierCount; ++i)
        stream >> offsets[i] >> lengths[i];
    if (stream.status() != QDataStream::Ok)
        return false;
    const qint64 size = file.size();
    for (int i = 0; i < TierCount; ++i) {
        out[i].clear();
        if (offsets[i] <= 0 || lengths[i] <= 0)
            continue;
        if (offsets[i] > size || lengths[i] > size - offsets[i] || !file.seek(offsets[i]))
            return false;
        out[i] = file.read(lengths[i]);
        if (out[i].size() != lengths[i])
            return false;
    }
    return true;
}

bool ZItem::loadRawTierBytes(QByteArray* out, const QDir& dir) const
{
    if (filename.isEmpty())
        return false;
    const QString path = filePathIn(dir.path(), filename);
    return !path.isEmpty() && readRawTiers(path, out);
}

bool ZItem::loadRawTierBytes(QByteArray* out) const
{
    return loadRawTierBytes(out, QDir(itemFolderPath()));
}
