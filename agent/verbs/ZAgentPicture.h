#pragma once

// Pictures the agent takes from outside (paths, downloads, Base64 text) are
// checked here before any file is written: the decoded picture must fit the
// pixel cap, and a local path must be an absolute regular file, so a FIFO or
// a device never blocks the worker. Widget-free; any thread.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace ZAgentPicture {

// The largest picture decoded, in pixels (the item writer's own cap).
constexpr qint64 MaxPixels = 64LL * 1024 * 1024;
// The largest download taken for a picture.
constexpr qint64 MaxDownloadBytes = 64LL * 1024 * 1024;

// True for an absolute path naming an existing regular file.
bool isRegularLocalFile(const QString& path);
// The decoded picture, oriented as its EXIF data says; null when the bytes
// are not a picture, their header announces more than MaxPixels, or they are
// larger than MaxDownloadBytes.
QImage decodeBytes(const QByteArray& bytes);
// The same for a local file; null unless isRegularLocalFile. `why`, when
// given, gets the picture reader's reason for a file that does not read.
QImage decodeFile(const QString& path, QString* why = nullptr);
// The size of the picture once oriented, read from the header only; invalid
// when the file is not a readable picture.
QSize orientedHeaderSize(const QString& path);
// Downloads (http and https only, capped, 15 s without data) and decodes.
bool download(const QString& url, QByteArray* bytes, QImage* image);

} // namespace ZAgentPicture
