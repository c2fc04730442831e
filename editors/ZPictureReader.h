#pragma once

#include <QImage>
#include <QString>

class QIODevice;

// The one reader of pictures the editors load from outside (files, and
// later clipboard and drops): QImageReader with the format taken from the
// content, EXIF orientation applied, and the process-wide allocation limit
// that start-up sets. Any thread (QImage only).
namespace ZPictureReader {

struct Result
{
    QImage image;
    QString error; // the reader's reason when image is null
};

Result readFile(const QString& path);
Result readDevice(QIODevice* device);

} // namespace ZPictureReader
