#pragma once

#include <QDataStream>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <utility>

class QColor;
class QFont;
class QPointF;
class QSize;
class QVariant;

// Reads Qt data-stream values from outside bytes (files, clipboard payloads)
// with every length and count checked against the bytes left on the stream's
// device before anything is allocated, so a damaged or crafted count is
// refused instead of reserving gigabytes. A length that runs past the end
// marks the stream ReadPastEnd, a value that cannot be right ReadCorruptData;
// the target is then left unchanged, and once the stream is not Ok every
// further read fails at once without consuming bytes. Meant for devices that
// hold their whole content (files, buffers). Not thread-safe: one reader per
// stream, on the thread that owns it.
class ZBoundedStream
{
public:
    explicit ZBoundedStream(QDataStream& stream)
        : m_stream(stream)
    { }

    QDataStream& stream() { return m_stream; }
    bool ok() const { return m_stream.status() == QDataStream::Ok; }
    // The bytes still to come on the device; 0 without a device.
    qint64 bytesLeft() const;

    // A container count (a quint32, or 0xFFFFFFFE followed by a qint64 for
    // huge ones), refused when that many elements of at least
    // `minElementBytes` bytes each cannot follow.
    bool readCount(qint64& count, qint64 minElementBytes);

    bool read(QString& value);
    bool read(QByteArray& value);
    bool read(QList<QString>& value);
    bool read(QSet<QString>& value);
    bool read(double& value);
    bool read(QPointF& value);
    bool read(QSize& value);
    bool read(std::pair<double, QPointF>& value);
    bool read(QColor& value);
    // A font whose family list is checked before Qt decodes it; a font stored
    // without families gets one empty family
    // (see ZStoredValueWriter::streamableFont).
    bool read(QFont& value);
    // Plain values only (see isPlainVariantType); anything else is refused.
    bool read(QVariant& value);
    bool read(QList<QVariant>& value);

    // A QHash as Qt writes it: a count, then key and value per entry. Later
    // duplicates of a key replace earlier ones, as with Qt's operator.
    template <typename V> bool read(QHash<QString, V>& value, qint64 minValueBytes);

    // Marks the stream damaged (the first error sticks).
    void refuse(QDataStream::Status status = QDataStream::ReadCorruptData);
    // Skips what is left of the device, so a caller that reads records until
    // the device is at its end stops after a damaged record.
    void skipRest();

    // The variant types a reader accepts from outside bytes: the invalid
    // variant and the library's plain stored types (fixed-size values and
    // short texts), whose decoding by Qt is bounded. Writers of these files
    // write nothing else, so what they write always reads back.
    static bool isPlainVariantType(int typeId);

private:
    QDataStream& m_stream;
};

template <typename V> bool ZBoundedStream::read(QHash<QString, V>& value, qint64 minValueBytes)
{
    qint64 count = 0;
    // A key takes at least its length word.
    if (!readCount(count, 4 + minValueBytes))
        return false;
    QHash<QString, V> result;
    for (qint64 i = 0; i < count; ++i) {
        QString key;
        V entry{};
        if (!read(key) || !read(entry))
            return false;
        result.insert(key, std::move(entry));
    }
    value = std::move(result);
    return true;
}
