#pragma once

#include <QImage>
#include <QString>

class QByteArray;
class QIODevice;
class QMimeData;

// The one reader of pictures from outside (files, the clipboard, drops,
// downloads, documents, media and model files): QImageReader with the format
// taken from the content and, unless asked otherwise, EXIF orientation
// applied. Each read has its own cap on the decoded picture, checked from the
// size and format the reader announces before anything is decoded and again
// on what came out; the process-wide limit Qt applies to every decode is set
// once, by each program's main, through setProcessLimit. Payloads handed over
// in memory larger than MaxPayloadBytes are refused without being decoded.
// Any thread (QImage only).
namespace ZPictureReader {

constexpr int AllocationLimitMb = 400;
// The cap on a picture found inside something else: a document's cover, a
// media file's art or frame, a model's texture, a downloaded thumbnail.
constexpr int EmbeddedPictureCapMb = 256;
constexpr qint64 MaxPayloadBytes = qint64(256) * 1024 * 1024;

struct Options
{
    // The most the decoded picture may take, in MiB. A cap above the
    // process-wide limit is bounded by that limit.
    int capMb = AllocationLimitMb;
    // Turn the picture as its EXIF orientation says; off for pictures used
    // as stored (textures, board backgrounds).
    bool upright = true;
};

struct Result
{
    QImage image;
    QString error; // the reader's reason when image is null
};

// Sets Qt's process-wide decode limit. Called once by a program's main
// before any picture is read, never per decode: the value is shared by every
// thread.
void setProcessLimit(int mb = AllocationLimitMb);

Result readFile(const QString& path, const Options& options = {});
Result readDevice(QIODevice* device, const Options& options = {});
Result readBytes(const QByteArray& bytes, const Options& options = {});

// Whether the data offers a picture: an image/* format or an in-process image.
bool hasPicture(const QMimeData* data);
// The picture of clipboard or drag data: the bytes of its first image/*
// format that decodes (PNG first), else an image put there by this process.
Result readMimeData(const QMimeData* data, const Options& options = {});

} // namespace ZPictureReader
