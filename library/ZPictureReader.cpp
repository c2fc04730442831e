#include "ZPictureReader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>
#include <QStringList>

#include <algorithm>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("ZPictureReader", text);
}

constexpr qint64 Mebibyte = 1024 * 1024;

QString tooLarge(qint64 bytes, int capMb)
{
    return tr("The picture needs %1 MiB once decoded, more than the %2 MiB allowed")
        .arg((bytes + Mebibyte - 1) / Mebibyte)
        .arg(capMb);
}

// The bytes a picture of `size` takes in `format`, rows padded to 32 bits as
// QImage lays them out; an unknown format counts as 32 bits a pixel.
qint64 decodedBytes(const QSize& size, QImage::Format format)
{
    const int bits = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    const qint64 bytesPerLine = ((qint64(size.width()) * std::max(bits, 1) + 31) >> 5) << 2;
    return bytesPerLine * size.height();
}

ZPictureReader::Result readWith(QImageReader& reader, const ZPictureReader::Options& options)
{
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(options.upright);
    const qint64 cap = qint64(std::max(options.capMb, 0)) * Mebibyte;
    // What the reader announces is checked before anything is decoded; a
    // reader that cannot tell is checked on what it gave back.
    const QSize announced = reader.size();
    if (announced.isValid()) {
        const qint64 bytes = decodedBytes(announced, reader.imageFormat());
        if (bytes > cap)
            return {QImage(), tooLarge(bytes, options.capMb)};
    }
    ZPictureReader::Result result;
    result.image = reader.read();
    if (result.image.isNull()) {
        result.error = reader.errorString();
        if (result.error.isEmpty())
            result.error = tr("Unknown error");
    } else if (result.image.sizeInBytes() > cap) {
        result = {QImage(), tooLarge(result.image.sizeInBytes(), options.capMb)};
    }
    return result;
}

// The image formats of the data, PNG first (lossless and always decodable
// here), the others in the order offered.
QStringList pictureFormats(const QMimeData* data)
{
    QStringList formats;
    for (const QString& format : data->formats()) {
        if (format.startsWith(QLatin1String("image/"), Qt::CaseInsensitive))
            formats.append(format);
    }
    std::stable_sort(formats.begin(), formats.end(), [](const QString& a, const QString& b) {
        const bool aPng = a.compare(QLatin1String("image/png"), Qt::CaseInsensitive) == 0;
        const bool bPng = b.compare(QLatin1String("image/png"), Qt::CaseInsensitive) == 0;
        return aPng && !bPng;
    });
    return formats;
}

} // namespace

void ZPictureReader::setProcessLimit(int mb)
{
    QImageReader::setAllocationLimit(mb);
}

ZPictureReader::Result ZPictureReader::readFile(const QString& path, const Options& options)
{
    // A device or pipe named like a picture could block the reader.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return {QImage(), tr("Not a regular file")};
    QImageReader reader(path);
    return readWith(reader, options);
}

ZPictureReader::Result ZPictureReader::readDevice(QIODevice* device, const Options& options)
{
    QImageReader reader(device);
    return readWith(reader, options);
}

ZPictureReader::Result ZPictureReader::readBytes(const QByteArray& bytes, const Options& options)
{
    if (bytes.size() > MaxPayloadBytes)
        return {QImage(), tr("The picture data is larger than 256 MiB")};
    if (bytes.isEmpty())
        return {QImage(), tr("The picture data is empty")};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return readDevice(&buffer, options);
}

bool ZPictureReader::hasPicture(const QMimeData* data)
{
    return data && (data->hasImage() || !pictureFormats(data).isEmpty());
}

ZPictureReader::Result ZPictureReader::readMimeData(const QMimeData* data, const Options& options)
{
    if (!data)
        return {QImage(), tr("No picture data")};
    Result last{QImage(), tr("No picture data")};
    const QStringList formats = pictureFormats(data);
    for (const QString& format : formats) {
        last = readBytes(data->data(format), options);
        if (!last.image.isNull())
            return last;
    }
    // An image this process put there travels as a decoded QImage; bytes
    // from elsewhere always come with an image/* format and are read above.
    if (formats.isEmpty() && data->hasImage()) {
        const QVariant value = data->imageData();
        if (value.typeId() == QMetaType::QImage || value.typeId() == QMetaType::QPixmap) {
            const QImage image = value.value<QImage>();
            if (image.sizeInBytes() > qint64(std::max(options.capMb, 0)) * Mebibyte)
                return {QImage(), tooLarge(image.sizeInBytes(), options.capMb)};
            if (!image.isNull())
                return {image, QString()};
        }
    }
    return last;
}
