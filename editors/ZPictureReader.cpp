/*
 * Reads a picture from a path or a device through one shared helper, which returns either the
 * image or a non-empty error text.
 */
#include "ZPictureReader.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>

namespace {

ZPictureReader::Result readWith(QImageReader& reader)
{
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    ZPictureReader::Result result;
    result.image = reader.read();
    if (result.image.isNull()) {
        result.error = reader.errorString();
        if (result.error.isEmpty())
            result.error = QCoreApplication::translate("ZPictureReader", "Unknown error");
    }
    return result;
}

} // namespace

ZPictureReader::Result ZPictureReader::readFile(const QString& path)
{
    // A device or pipe named like a picture could block the reader.
    const QFileInfo info(path);
    // A missing path passes this test and gets its error from the reader instead; an existing
    // folder stops here.
    if (info.exists() && !info.isFile())
        return {QImage(), QCoreApplication::translate("ZPictureReader", "Not a regular file")};
    QImageReader reader(path);
    return readWith(reader);
}

ZPictureReader::Result ZPictureReader::readDevice(QIODevice* device)
{
    QImageReader reader(device);
    return readWith(reader);
}
