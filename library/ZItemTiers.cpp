// The four picture tiers of an item file: their sizes and encodings, and the
// readers that take one tier out of a file without touching the others.
#include "ZItem.h"

#include "ZDisplayScale.h"
#include "ZFileHeader.h"
#include "ZPictureCache.h"
#include "ZPictureReader.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <optional>

namespace {

constexpr int ThumbnailEdge = 256;
constexpr int FullSizeJpegQuality = 95;
constexpr qint64 HeaderAndTableBytes = 76;

// Tiers with alpha: zlib level and row filter chosen for the time they take
// against the bytes they give, measured on photos, drawn cards and
// screenshots. Every PNG reader reads every level and filter.
constexpr int PngLevel = 1;
constexpr int PngFilters = PNG_FILTER_UP;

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

void appendPngBytes(png_structp png, png_bytep data, size_t length)
{
    static_cast<QByteArray*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), qsizetype(length));
}

void flushPngBytes(png_structp) { }

void ignorePngWarning(png_structp, png_const_charp) { }

// `rows` is Format_RGBA8888 or Format_RGB888. Nothing with a destructor
// lives in this frame: libpng leaves it by longjmp on an error.
bool writePngRows(const QImage* rows, QByteArray* out)
{
    const int colourType = rows->format() == QImage::Format_RGB888 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, ignorePngWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, appendPngBytes, flushPngBytes);
    png_set_compression_level(png, PngLevel);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PngFilters);
    png_set_compression_buffer_size(png, 256 * 1024);
    const int width = rows->width();
    const int height = rows->height();
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, colourType, PNG_INTERLACE_NONE,
        PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    if (rows->dotsPerMeterX() > 0 && rows->dotsPerMeterY() > 0) {
        png_set_pHYs(
            png, info, png_uint_32(rows->dotsPerMeterX()), png_uint_32(rows->dotsPerMeterY()), PNG_RESOLUTION_METER);
    }
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, rows->constScanLine(y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

QByteArray ZItem::encodePng(const QImage& picture)
{
    if (picture.isNull())
        return QByteArray();
    // Deeper than 8 bits a channel: Qt's writer keeps the depth.
    if (picture.depth() > 32) {
        constexpr int quality = 100 - (PngLevel * 91 + 8) / 9;
        return encode(picture, "PNG", quality);
    }
    const QImage rows
        = picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    QByteArray bytes;
    bytes.reserve(qsizetype(rows.width()) * rows.height());
    if (!writePngRows(&rows, &bytes))
        return QByteArray();
    bytes.squeeze();
    return bytes;
}

namespace {
thread_local int tierEncodesHere = 0;
} // namespace

int ZItem::tierEncodesOnThisThread()
{
    return tierEncodesHere;
}

std::array<QByteArray, ZItem::TierCount> ZItem::encodeTiers(const QImage& picture, int longEdge)
{
    std::array<QByteArray, TierCount> tiers;
    if (picture.isNull())
        return tiers;
    ++tierEncodesHere;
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
        tiers[0] = encodePng(thumbnail);
        tiers[1] = encodePng(display);
        tiers[2] = encodePng(doubleDisplay);
        tiers[3] = encodePng(picture);
    } else {
        tiers[0] = encode(thumbnail, "JPEG", 85);
        tiers[1] = encode(display, "JPEG", 90);
        tiers[2] = encode(doubleDisplay, "JPEG", 90);
        tiers[3] = encode(picture, "JPEG", FullSizeJpegQuality);
    }
    return tiers;
}

namespace {

// The quantisation tables of a JPEG stream (the bodies of its DQT segments,
// in order), which tell the quality it was written at; empty for bytes that
// are no JPEG or end before the first scan.
QByteArray jpegTables(const QByteArray& bytes)
{
    if (bytes.size() < 4 || uchar(bytes[0]) != 0xFF || uchar(bytes[1]) != 0xD8)
        return QByteArray();
    QByteArray tables;
    qsizetype at = 2;
    while (at + 4 <= bytes.size()) {
        if (uchar(bytes[at]) != 0xFF)
            return QByteArray();
        const uchar marker = uchar(bytes[at + 1]);
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0xDA)
            return tables;
        const qsizetype length = (qsizetype(uchar(bytes[at + 2])) << 8) | uchar(bytes[at + 3]);
        if (length < 2 || at + 2 + length > bytes.size())
            return QByteArray();
        if (marker == 0xDB)
            tables.append(bytes.mid(at + 4, length - 2));
        at += 2 + length;
    }
    return QByteArray();
}

// Whether `bytes` are a JPEG written at the full-size tier's quality: its
// tables are those our encoder writes at that quality for a colour picture.
bool isFullSizeTierJpeg(const QByteArray& bytes)
{
    static const QByteArray reference = [] {
        QImage sample(16, 16, QImage::Format_RGB32);
        sample.fill(QColor(90, 140, 200));
        return jpegTables(encode(sample, "JPEG", FullSizeJpegQuality));
    }();
    return !reference.isEmpty() && jpegTables(bytes) == reference;
}

} // namespace

ZItem::EncodedPicture ZItem::encodePicture(const QImage& picture, const QByteArray& source, int longEdge)
{
    EncodedPicture encoded = encodePicture(picture, longEdge);
    if (picture.isNull() || source.isEmpty())
        return encoded;
    QBuffer buffer;
    buffer.setData(source);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format();
    // Only these are asked their size: the SVG reader would load what a
    // drawing names to tell it.
    if (format != "png" && format != "jpeg")
        return encoded;
    if (reader.transformation() != QImageIOHandler::TransformationNone || reader.size() != picture.size())
        return encoded;
    const bool alpha = picture.hasAlphaChannel();
    if ((alpha && format == "png") || (!alpha && format == "jpeg" && isFullSizeTierJpeg(source)))
        encoded.tiers[TierCount - 1] = source;
    return encoded;
}

int ZItem::tierBound(int tier)
{
    const int edge = std::min(defaultItemLongEdge(), 1 << 14);
    switch (tier) {
    case 0:
        return 2 * ThumbnailEdge;
    case 1:
        return 2 * edge;
    case 2:
        return 4 * edge;
    default:
        return 0;
    }
}

QImage ZItem::decodeTier(QIODevice* device, qint64 offset, qint64 length, int fitEdge)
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
    ZPictureReader::Options options;
    options.upright = false;
    options.fitEdge = fitEdge;
    return ZPictureReader::readBytes(bytes, options).image;
}

namespace {

// Where each stored tier lies in an item file, from the table after its
// header.
struct TierTable
{
    qint64 offsets[ZItem::TierCount] = {};
    qint64 lengths[ZItem::TierCount] = {};
};

std::optional<TierTable> readTierTable(QDataStream& stream)
{
    TierTable table;
    for (int i = 0; i < ZItem::TierCount; ++i)
        stream >> table.offsets[i] >> table.lengths[i];
    if (stream.status() != QDataStream::Ok)
        return std::nullopt;
    return table;
}

// The tier table of the item file at `path`, opened in `file`; nothing for
// a file that does not open or is no item file.
std::optional<TierTable> openTierTable(QFile& file, const QString& path)
{
    file.setFileName(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QDataStream stream(&file);
    if (!ZFileHeader::read(stream, ZFileHeader::MagicItem))
        return std::nullopt;
    return readTierTable(stream);
}

// What tells the stored pictures of an item file apart: every tier's length
// and the bytes of the tiers the board decodes most (the smallest and the
// display tier, or the full size where the display tier is missing). The
// other tiers are made from the same picture, so with these unchanged they
// are too. A save that keeps the pictures copies their bytes as they are,
// so it keeps the stamp; 0 when the file cannot tell.
quint64 storedPicturesStamp(QIODevice* device, const TierTable& table)
{
    const qint64 size = device->size();
    size_t stamp = qHashBits(table.lengths, sizeof(table.lengths), 0x5a17);
    for (const int tier : {0, 1, 3}) {
        if (tier == 3 && table.lengths[1] > 0)
            break;
        const qint64 offset = table.offsets[tier];
        const qint64 length = table.lengths[tier];
        if (length <= 0)
            continue;
        if (offset <= 0 || offset > size || length > size - offset || !device->seek(offset))
            return 0;
        const QByteArray bytes = device->read(length);
        if (bytes.size() != length)
            return 0;
        stamp = qHashBits(bytes.constData(), size_t(bytes.size()), stamp);
    }
    return quint64(stamp) | 1;
}

} // namespace

void ZItem::keepCachedPicturesIfUnchanged(const QString& path)
{
    ZPictureCache& cache = ZPictureCache::instance();
    // Nothing held, nothing to compare: the usual case, which reads no
    // picture bytes.
    if (path.isEmpty() || !cache.holds(path))
        return;
    QFile file;
    const std::optional<TierTable> table = openTierTable(file, path);
    cache.keepStamped(path, table ? storedPicturesStamp(&file, *table) : 0);
}

QImage ZItem::loadTierFromStream(QDataStream& stream, int tier)
{
    if (tier < 0 || tier >= TierCount)
        return QImage();
    const std::optional<TierTable> table = readTierTable(stream);
    if (!table)
        return QImage();
    return decodeTier(stream.device(), table->offsets[tier], table->lengths[tier], tierBound(tier));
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

bool ZItem::holdsCustomIcon() const
{
    const QVariant icon = settings.value(QStringLiteral("customIcon"));
    if (!icon.isValid())
        return false;
    if (icon.typeId() == QMetaType::QImage)
        return !icon.value<QImage>().isNull();
    return true;
}

QImage ZItem::picture() const
{
    if (!image.isNull() || imageChanged || !m_pictureInFile || m_sourcePath.isEmpty())
        return image;
    return ZPictureCache::instance().stampedPicture(m_sourcePath, 1, [this](quint64* stamp) {
        // Followed through a rename in its folder since it was read.
        QFile file;
        const std::optional<TierTable> table = openTierTable(file, ownFilePath());
        if (!table)
            return QImage();
        *stamp = storedPicturesStamp(&file, *table);
        const QImage display = decodeTier(&file, table->offsets[1], table->lengths[1], tierBound(1));
        return display.isNull() ? decodeTier(&file, table->offsets[3], table->lengths[3], tierBound(1)) : display;
    });
}

namespace {

// The size of the picture stored at `offset` (`length` bytes), read from its
// header; invalid when there is none.
QSize storedTierSize(QIODevice* device, qint64 offset, qint64 length)
{
    const qint64 size = device->size();
    if (offset <= 0 || length <= 0 || offset > size || length > size - offset || !device->seek(offset))
        return QSize();
    QByteArray bytes = device->read(length);
    if (bytes.size() != length)
        return QSize();
    return ZPictureReader::declaredSize(bytes);
}

} // namespace

ZItem::PictureGlance ZItem::glancePicture() const
{
    if (!image.isNull() || imageChanged || !m_pictureInFile || m_sourcePath.isEmpty())
        return {image.size(), QImage()};
    return glanceFile(ownFilePath());
}

ZItem::PictureGlance ZItem::glanceFile(const QString& path)
{
    QFile file;
    const std::optional<TierTable> table = openTierTable(file, path);
    if (!table)
        return {};
    const qint64* offsets = table->offsets;
    const qint64* lengths = table->lengths;
    // As picture() reads it: the display tier, else the full picture.
    QSize size = ZPictureCache::instance().find(path, 1).size();
    if (size.isEmpty())
        size = storedTierSize(&file, offsets[1], lengths[1]);
    if (size.isEmpty())
        size = storedTierSize(&file, offsets[3], lengths[3]);
    if (size.isEmpty())
        return {};
    QImage smallest = decodeTier(&file, offsets[0], lengths[0], tierBound(0));
    // A file written without its smallest tier: the display picture (else
    // the full one) brought down to that tier's bound, on the glancing thread.
    if (smallest.isNull())
        smallest = decodeTier(&file, offsets[1], lengths[1], tierBound(0));
    if (smallest.isNull())
        smallest = decodeTier(&file, offsets[3], lengths[3], tierBound(0));
    return {ZPictureReader::fitted(size, QSize(tierBound(1), tierBound(1))), smallest};
}

QSize ZItem::ownPictureSize() const
{
    if (!image.isNull() || imageChanged || !m_pictureInFile || m_sourcePath.isEmpty())
        return image.size();
    if (const QImage cached = ZPictureCache::instance().find(m_sourcePath, 1); !cached.isNull())
        return cached.size();
    QFile file;
    const std::optional<TierTable> table = openTierTable(file, ownFilePath());
    if (!table)
        return QSize();
    // As picture() decodes it: the display tier, else the full picture,
    // brought within the display tier's bound.
    QSize size = storedTierSize(&file, table->offsets[1], table->lengths[1]);
    if (size.isEmpty())
        size = storedTierSize(&file, table->offsets[3], table->lengths[3]);
    return size.isEmpty() ? QSize() : ZPictureReader::fitted(size, QSize(tierBound(1), tierBound(1)));
}

QImage ZItem::fileTierToShow(const QString& path, const QSize& shown)
{
    if (shown.isEmpty())
        return QImage();
    QFile file;
    const std::optional<TierTable> table = openTierTable(file, path);
    if (!table)
        return QImage();
    const qint64* offsets = table->offsets;
    const qint64* lengths = table->lengths;
    const qint64 size = file.size();
    const int fitEdge = std::max(shown.width(), shown.height());
    // The tiers grow in size: each is looked at (its header, from bytes read
    // once) only while the smaller ones fall short of the size shown.
    QByteArray largest;
    for (int tier = 0; tier < TierCount; ++tier) {
        const qint64 offset = offsets[tier];
        const qint64 length = lengths[tier];
        if (offset <= 0 || length <= 0 || offset > size || length > size - offset || !file.seek(offset))
            continue;
        QByteArray bytes = file.read(length);
        if (bytes.size() != length)
            continue;
        const QSize stored = ZPictureReader::declaredSize(bytes);
        if (stored.isEmpty())
            continue;
        largest = std::move(bytes);
        if (stored.width() >= shown.width() && stored.height() >= shown.height())
            break;
    }
    if (largest.isEmpty())
        return QImage();
    ZPictureReader::Options options;
    options.upright = false;
    options.fitEdge = fitEdge;
    return ZPictureReader::readBytes(largest, options).image;
}

QString ZItem::libraryFilePath(const QString& name)
{
    // As the store names items: a placement may carry the suffix.
    const QString key = name.endsWith(QLatin1String(".itm")) ? name.chopped(4) : name;
    return filePathIn(itemFolderPath(), key);
}

QImage ZItem::cachedTier(int tier) const
{
    if (tier == 1)
        return picture();
    const QString path = filePathIn(itemFolderPath(), filename);
    if (path.isEmpty() || tier < 0 || tier >= TierCount)
        return QImage();
    return ZPictureCache::instance().stampedPicture(path, tier, [path, tier](quint64* stamp) {
        QFile file;
        const std::optional<TierTable> table = openTierTable(file, path);
        if (!table)
            return QImage();
        *stamp = storedPicturesStamp(&file, *table);
        return decodeTier(&file, table->offsets[tier], table->lengths[tier], tierBound(tier));
    });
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
    const std::optional<TierTable> table = readTierTable(stream);
    if (!table)
        return false;
    const qint64* offsets = table->offsets;
    const qint64* lengths = table->lengths;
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
