/*
 * Decodes strings, byte arrays, containers, fonts and variants from a data stream, holding each
 * length word against the bytes the device still has before memory is taken for it. Containers get
 * their count from readCount() and then read element by element, so every element's own length is
 * checked again. Results are built in a local and moved to the target as the last step. The
 * stream's status is the error state shared by all reads, which is why it is tested after each raw
 * extraction as well as on entry.
 */
#include "ZBoundedStream.h"

#include "ZStoredValueReader.h"
#include "ZStoredValueWriter.h"

#include <QColor>
#include <QFont>
#include <QIODevice>
#include <QPointF>
#include <QSize>
#include <QSysInfo>
#include <QVariant>
#include <QtEndian>

#include <algorithm>
#include <limits>

namespace {

// The count word that announces a 64-bit count after it, and the word Qt
// writes for a null string or byte array (never a container count).
constexpr quint32 ExtendedCount = 0xFFFFFFFEu;
constexpr quint32 NullMarker = 0xFFFFFFFFu;

// read(QString&) copies the 16-bit units raw, so they need swapping when the stream's byte order
// is not the machine's: a big-endian stream on a little-endian machine gives true, two equal
// orders give false.
bool swapsUtf16(const QDataStream& stream)
{
    return (stream.byteOrder() == QDataStream::BigEndian) != (QSysInfo::ByteOrder == QSysInfo::BigEndian);
}

} // namespace

qint64 ZBoundedStream::bytesLeft() const
{
    const QIODevice* device = m_stream.device();
    return device ? std::max<qint64>(0, device->bytesAvailable()) : 0;
}

void ZBoundedStream::refuse(QDataStream::Status status)
{
    m_stream.setStatus(status); // keeps an earlier error
}

void ZBoundedStream::skipRest()
{
    QIODevice* device = m_stream.device();
    if (!device)
        return;
    // A random-access device can jump to its end; a sequential one cannot seek, so its bytes are
    // discarded by the loop below.
    if (!device->isSequential()) {
        device->seek(device->size());
        return;
    }
    // Asks for at least one byte even when none is reported as available, so the loop ends on a
    // skip that returns 0 or an error rather than on a request for nothing.
    while (device->skip(std::max<qint64>(device->bytesAvailable(), 1)) > 0) { }
}

bool ZBoundedStream::readCount(qint64& count, qint64 minElementBytes)
{
    if (!ok())
        return false;
    quint32 word = 0;
    m_stream >> word;
    if (!ok())
        return false;
    qint64 n = word;
    if (word == ExtendedCount) {
        qint64 wide = 0;
        m_stream >> wide;
        if (!ok())
            return false;
        if (wide < 0) {
            refuse();
            return false;
        }
        n = wide;
    } else if (word == NullMarker) {
        refuse();
        return false;
    }
    // Dividing the bytes left, instead of multiplying the count, cannot overflow for a huge 64-bit
    // count. With 100 bytes left and 8 per element, 12 elements pass and 13 are refused. The lower
    // limit of 1 keeps the divisor from being zero.
    if (n > bytesLeft() / std::max<qint64>(minElementBytes, 1)) {
        refuse(QDataStream::ReadPastEnd);
        return false;
    }
    count = n;
    return true;
}

bool ZBoundedStream::read(QByteArray& value)
{
    if (!ok())
        return false;
    quint32 length = 0;
    m_stream >> length;
    if (!ok())
        return false;
    // Has to come before the length limit, which would refuse the marker as a length far too
    // large.
    if (length == NullMarker) {
        value = QByteArray();
        return true;
    }
    // The first test keeps the casts to int below in range; the second stops a length the device
    // cannot fill before the buffer is allocated.
    if (length > quint32(std::numeric_limits<int>::max()) || qint64(length) > bytesLeft()) {
        refuse(QDataStream::ReadPastEnd);
        return false;
    }
    QByteArray bytes(qsizetype(length), Qt::Uninitialized);
    if (m_stream.readRawData(bytes.data(), int(length)) != int(length)) {
        refuse(QDataStream::ReadPastEnd);
        return false;
    }
    value = std::move(bytes);
    return true;
}

bool ZBoundedStream::read(QString& value)
{
    if (!ok())
        return false;
    if (m_stream.version() == 1) {
        // The very first stream version stored strings as Latin-1 bytes.
        QByteArray latin1;
        if (!read(latin1))
            return false;
        value = QString::fromLatin1(latin1);
        return true;
    }
    quint32 bytes = 0;
    m_stream >> bytes;
    if (!ok())
        return false;
    if (bytes == NullMarker) {
        value = QString();
        return true;
    }
    // The length counts bytes and a UTF-16 unit takes two: 6 bytes hold three units, while 7 would
    // split one.
    if (bytes & 1u) {
        refuse();
        return false;
    }
    if (bytes > quint32(std::numeric_limits<int>::max()) || qint64(bytes) > bytesLeft()) {
        refuse(QDataStream::ReadPastEnd);
        return false;
    }
    QString text(qsizetype(bytes / 2), Qt::Uninitialized);
    if (m_stream.readRawData(reinterpret_cast<char*>(text.data()), int(bytes)) != int(bytes)) {
        refuse(QDataStream::ReadPastEnd);
        return false;
    }
    if (swapsUtf16(m_stream)) {
        char16_t* units = reinterpret_cast<char16_t*>(text.data());
        for (qsizetype i = 0; i < text.size(); ++i)
            units[i] = qbswap(units[i]);
    }
    value = std::move(text);
    return true;
}

bool ZBoundedStream::read(QList<QString>& value)
{
    qint64 count = 0;
    // A string takes at least its four-byte length word, so with 40 bytes left a count of 11 is
    // refused before the reserve below.
    if (!readCount(count, 4))
        return false;
    QList<QString> list;
    list.reserve(qsizetype(count));
    for (qint64 i = 0; i < count; ++i) {
        QString text;
        if (!read(text))
            return false;
        list.append(std::move(text));
    }
    value = std::move(list);
    return true;
}

bool ZBoundedStream::read(QSet<QString>& value)
{
    qint64 count = 0;
    if (!readCount(count, 4))
        return false;
    QSet<QString> set;
    for (qint64 i = 0; i < count; ++i) {
        QString text;
        if (!read(text))
            return false;
        // A text stored twice is kept once, so the set can end up smaller than the count.
        set.insert(std::move(text));
    }
    value = std::move(set);
    return true;
}

namespace {

// Types of a fixed, small stream form: Qt's operator reads them as they are.
template <typename T> bool readFixed(QDataStream& stream, T& value)
{
    if (stream.status() != QDataStream::Ok)
        return false;
    // Loaded into a local because the operator can fail midway, for instance after a point's x
    // with no y behind it; `value` then keeps its old content.
    T loaded{};
    stream >> loaded;
    if (stream.status() != QDataStream::Ok)
        return false;
    value = loaded;
    return true;
}

} // namespace

bool ZBoundedStream::read(double& value)
{
    return readFixed(m_stream, value);
}

bool ZBoundedStream::read(QPointF& value)
{
    return readFixed(m_stream, value);
}

bool ZBoundedStream::read(QSize& value)
{
    return readFixed(m_stream, value);
}

bool ZBoundedStream::read(QColor& value)
{
    return readFixed(m_stream, value);
}

bool ZBoundedStream::read(std::pair<double, QPointF>& value)
{
    std::pair<double, QPointF> pair;
    if (!read(pair.first) || !read(pair.second))
        return false;
    value = pair;
    return true;
}

bool ZBoundedStream::read(QFont& value)
{
    if (!ok())
        return false;
    const QFont font = ZStoredValueReader::readFont(m_stream);
    // The font comes back by value, so the stream's status is what tells a failed read from a good
    // one.
    if (!ok())
        return false;
    value = ZStoredValueWriter::streamableFont(font);
    return true;
}

bool ZBoundedStream::isPlainVariantType(int typeId)
{
    return typeId == QMetaType::UnknownType || ZStoredValueReader::isPlainType(typeId);
}

bool ZBoundedStream::read(QVariant& value)
{
    if (!ok())
        return false;
    // Streams older than Qt 5 number the types differently.
    if (m_stream.version() < QDataStream::Qt_5_0) {
        refuse();
        return false;
    }
    QIODevice* device = m_stream.device();
    char head[4];
    // Peeking leaves the type word on the device, because the variant operator further down reads
    // it again from the start. The bytes arrive raw, so the word is converted by the stream's own
    // byte order.
    if (!device || device->peek(head, 4) != 4) {
        refuse(QDataStream::ReadPastEnd);
        return false;
    }
    const quint32 typeId = m_stream.byteOrder() == QDataStream::BigEndian ? qFromBigEndian<quint32>(head)
                                                                          : qFromLittleEndian<quint32>(head);
    // The value follows the type word and the null flag.
    constexpr qint64 VariantHeaderBytes = 5;
    // The order matters: the first test makes the cast to int valid, the second lets only plain
    // types through, and only for those is the value behind the header examined. All of it happens
    // before Qt decodes anything.
    if (typeId > quint32(std::numeric_limits<int>::max()) || !isPlainVariantType(int(typeId))
        || !ZStoredValueReader::canLoadPlainValue(m_stream, int(typeId), VariantHeaderBytes)) {
        refuse();
        return false;
    }
    QVariant loaded;
    m_stream >> loaded;
    if (!ok())
        return false;
    value = std::move(loaded);
    return true;
}

bool ZBoundedStream::read(QList<QVariant>& value)
{
    qint64 count = 0;
    // A stored variant takes at least its type word and null flag.
    if (!readCount(count, 5))
        return false;
    QList<QVariant> list;
    list.reserve(qsizetype(count));
    for (qint64 i = 0; i < count; ++i) {
        QVariant element;
        // Each element passes the same type check as a single variant, and one refused element
        // drops the whole list.
        if (!read(element))
            return false;
        list.append(std::move(element));
    }
    value = std::move(list);
    return true;
}
