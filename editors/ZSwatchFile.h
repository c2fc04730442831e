#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

class QIODevice;

// The palette's swatch file ".c-c": magic "ZSWC", format version 2, then
// Qt's stream form of a QList<QColor> at stream version 19 (a count, then 11
// bytes a colour). Outside input: the count is checked against the bytes
// left before anything is read. Any thread.
namespace ZSwatchFile {

constexpr qint32 Magic = 0x5A535743; // "ZSWC"
constexpr qint32 Version = 2;
constexpr int ColourBytes = 11;

// The colours, or none for another magic or version, a count the bytes do
// not hold, or damaged colours (`error` then says why).
std::optional<QList<QColor>> read(QIODevice* device, QString* error = nullptr);
// Writes the file atomically; false with `error` set (the old file kept).
bool write(const QString& path, const QList<QColor>& colours, QString* error = nullptr);

} // namespace ZSwatchFile
