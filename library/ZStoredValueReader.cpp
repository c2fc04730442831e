#include "ZStoredValueReader.h"

#include "ZLogging.h"

#include <QByteArrayList>
#include <QColor>
#include <QDataStream>
#include <QDateTime>
#include <QFont>
#include <QIODevice>
#include <QImage>
#include <QLine>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <limits>

namespace {

// Lists inside lists are legal but never deep in real files; a bound keeps a
// crafted file from exhausting the stack.
constexpr int MaxNesting = 64;

// Qt 5 streams numbered the picture and font types from 64 and user types
// from 1024; Qt 6 moved them to 0x1000 and 65536.
constexpr quint32 Qt5FirstGuiType = 64;
constexpr quint32 Qt5LastGuiType = 87;
constexpr quint32 Qt5UserType = 1024;

qint64 bytesLeft(const QDataStream& stream)
{
    const QIODevice* device = stream.device();
    if (!device || device->isSequential())
        return std::numeric_limits<qint64>::max();
    return device->size() - device->pos();
}

bool refuse(QDataStream& stream)
{
    stream.setStatus(QDataStream::ReadCorruptData);
    return false;
}

bool ok(const QDataStream& stream)
{
    return stream.status() == QDataStream::Ok;
}

// Whether `count` entries of at least `minBytesEach` bytes can still follow.
bool countFits(QDataStream& stream, quint32 count, qint64 minBytesEach)
{
    if (qint64(count) > bytesLeft(stream) / minBytesEach)
        return refuse(stream);
    return true;
}

// Skips one QString without building it, checking its length first.
bool skipString(QDataStream& stream)
{
    quint32 bytes = 0;
    stream >> bytes;
    if (!ok(stream))
        return false;
    if (bytes == 0xffffffffu || bytes == 0)
        return true;
    if ((bytes & 1u) || bytes > quint32(std::numeric_limits<int>::max()) || qint64(bytes) > bytesLeft(stream))
        return refuse(stream);
    return stream.skipRawData(int(bytes)) == int(bytes) || refuse(stream);
}

template <typename T> void skipValue(QDataStream& stream)
{
    T value{};
    stream >> value;
}

} // namespace

// Qt's QFont reader reserves room for the family list from its stored count.
// Walk the encoding first with the same stream operators, so every length and
// count is checked, then let Qt read the checked bytes.
QFont ZStoredValueReader::readFont(QDataStream& stream)
{
    QIODevice* device = stream.device();
    const int version = stream.version();
    if (device && !device->isSequential() && version >= QDataStream::Qt_5_13) {
        const qint64 start = device->pos();
        bool valid = skipString(stream) && skipString(stream); // family, style name
        if (valid) {
            skipValue<double>(stream); // point size
            skipValue<qint32>(stream); // pixel size
            skipValue<quint8>(stream); // style hint
            skipValue<quint16>(stream); // style strategy
            if (version >= QDataStream::Qt_6_0) {
                skipValue<quint16>(stream); // weight
            } else {
                skipValue<quint8>(stream); // character set
                skipValue<quint8>(stream); // weight
            }
            skipValue<quint8>(stream); // style bits
            skipValue<quint16>(stream); // stretch
            skipValue<quint8>(stream); // extended bits
            skipValue<qint32>(stream); // letter spacing
            skipValue<qint32>(stream); // word spacing
            skipValue<quint8>(stream); // hinting preference
            skipValue<quint8>(stream); // capitalisation
            quint32 families = 0;
            stream >> families;
            valid = ok(stream) && countFits(stream, families, 4);
            for (quint32 i = 0; valid && i < families; ++i)
                valid = skipString(stream);
        }
        if (!valid || !ok(stream)) {
            refuse(stream);
            return QFont();
        }
        if (!device->seek(start)) {
            refuse(stream);
            return QFont();
        }
    }
    const qint64 start = device ? device->pos() : 0;
    QFont font;
    stream >> font;
    if (stream.status() == QDataStream::Ok && font.families().isEmpty()) {
        // Qt 6 takes the stored family list alone as the font's families, so
        // a list of none loses the family named first, and Qt's own writer
        // then fails on the font. The checked first text is that family.
        QString first;
        if (device && !device->isSequential()) {
            const qint64 end = device->pos();
            if (device->seek(start))
                stream >> first;
            if (!device->seek(end))
                refuse(stream);
        }
        font.setFamilies({first});
    }
    return font;
}

namespace {

// Where the value being read sits, for the record of picture types.
struct Place
{
    ZStoredValueReader::PictureTypes* types = nullptr;
    QString at;
};

QVariant readVariantAt(QDataStream& stream, int depth, const Place& place);

QStringList readStringList(QDataStream& stream)
{
    quint32 count = 0;
    stream >> count;
    if (!ok(stream) || !countFits(stream, count, 4))
        return {};
    QStringList list;
    list.reserve(qsizetype(count));
    for (quint32 i = 0; i < count; ++i) {
        QString s;
        stream >> s;
        if (!ok(stream))
            return {};
        list.append(s);
    }
    return list;
}

QByteArrayList readByteArrayList(QDataStream& stream)
{
    quint32 count = 0;
    stream >> count;
    if (!ok(stream) || !countFits(stream, count, 4))
        return {};
    QByteArrayList list;
    list.reserve(qsizetype(count));
    for (quint32 i = 0; i < count; ++i) {
        QByteArray bytes;
        stream >> bytes;
        if (!ok(stream))
            return {};
        list.append(bytes);
    }
    return list;
}

QVariantList readList(QDataStream& stream, int depth, const Place& place)
{
    quint32 count = 0;
    stream >> count;
    // A stored QVariant takes at least its type word and null flag.
    if (!ok(stream) || !countFits(stream, count, 5))
        return {};
    QVariantList list;
    list.reserve(qsizetype(count));
    for (quint32 i = 0; i < count; ++i) {
        const Place inner{place.types, place.types ? ZStoredValueReader::listPlace(place.at, i) : QString()};
        QVariant value = readVariantAt(stream, depth + 1, inner);
        if (!ok(stream))
            return {};
        list.append(std::move(value));
    }
    return list;
}

// In the top-level hash each key is a place of its own.
template <typename Container> Container readPairs(QDataStream& stream, int depth, const Place& place, bool top)
{
    quint32 count = 0;
    stream >> count;
    // A key takes at least its length word, a value its type word and flag.
    if (!ok(stream) || !countFits(stream, count, 9))
        return {};
    Container result;
    for (quint32 i = 0; i < count; ++i) {
        QString key;
        stream >> key;
        Place inner{place.types, QString()};
        if (place.types)
            inner.at = top ? key : ZStoredValueReader::mapPlace(place.at, key);
        QVariant value = readVariantAt(stream, depth + 1, inner);
        if (!ok(stream))
            return {};
        result.insert(key, std::move(value));
    }
    return result;
}

QVariant readValue(QDataStream& stream, int typeId, int depth, const Place& place)
{
    switch (typeId) {
    case QMetaType::UnknownType:
        return QVariant();
    case QMetaType::QVariantList:
        return readList(stream, depth, place);
    case QMetaType::QVariantHash:
        return readPairs<QVariantHash>(stream, depth, place, false);
    case QMetaType::QVariantMap:
        return readPairs<QVariantMap>(stream, depth, place, false);
    case QMetaType::QStringList:
        return readStringList(stream);
    case QMetaType::QByteArrayList:
        return QVariant::fromValue(readByteArrayList(stream));
    case QMetaType::QFont:
        return ZStoredValueReader::readFont(stream);
    case QMetaType::QImage:
    case QMetaType::QPixmap:
    case QMetaType::QBitmap: {
        // A pixmap's stream form is its image; keep it as one.
        QImage image;
        stream >> image;
        if (place.types && ok(stream))
            place.types->insert(place.at, typeId);
        return image;
    }
    default:
        break;
    }
    if (!ZStoredValueReader::isPlainType(typeId)) {
        qCWarning(lcFileIO, "Stored value of type %d refused: not a type items hold", typeId);
        refuse(stream);
        return QVariant();
    }
    const QMetaType type(typeId);
    QVariant value(type);
    if (!ZStoredValueReader::canLoadPlainValue(stream, typeId) || !type.load(stream, value.data())) {
        refuse(stream);
        return QVariant();
    }
    return value;
}

QVariant readVariantAt(QDataStream& stream, int depth, const Place& place)
{
    if (depth > MaxNesting || stream.version() < QDataStream::Qt_5_0) {
        refuse(stream);
        return QVariant();
    }
    quint32 typeId = 0;
    qint8 isNull = 0;
    stream >> typeId >> isNull;
    if (!ok(stream))
        return QVariant();
    if (stream.version() < QDataStream::Qt_6_0) {
        if (typeId == Qt5UserType)
            typeId = QMetaType::User;
        else if (typeId >= Qt5FirstGuiType && typeId <= Qt5LastGuiType)
            typeId += QMetaType::FirstGuiType - Qt5FirstGuiType;
    }
    if (typeId >= QMetaType::User) {
        // Types by name are not among the values items hold.
        QByteArray name;
        stream >> name;
        qCWarning(lcFileIO, "Stored value of type %s refused: not a type items hold", name.constData());
        refuse(stream);
        return QVariant();
    }
    QVariant value = readValue(stream, int(typeId), depth, place);
    return ok(stream) ? value : QVariant();
}

} // namespace

QVariant ZStoredValueReader::readVariant(QDataStream& stream)
{
    return readVariantAt(stream, 0, Place());
}

QHash<QString, QVariant> ZStoredValueReader::readVariantHash(QDataStream& stream, PictureTypes* pictureTypes)
{
    PictureTypes read;
    const QHash<QString, QVariant> values
        = readPairs<QVariantHash>(stream, 0, Place{pictureTypes ? &read : nullptr, QString()}, true);
    if (pictureTypes)
        *pictureTypes = ok(stream) ? read : PictureTypes();
    return values;
}

QString ZStoredValueReader::listPlace(const QString& parent, qsizetype index)
{
    return parent + QChar(0x1f) + QString::number(index);
}

QString ZStoredValueReader::mapPlace(const QString& parent, const QString& key)
{
    return parent + QChar(0x1e) + key;
}

bool ZStoredValueReader::canLoadPlainValue(QDataStream& stream, int typeId, qint64 offset)
{
    if (typeId != QMetaType::QDateTime || stream.version() >= QDataStream::Qt_5_2)
        return true;
    // Julian day (8 bytes), milliseconds (4), then the time-zone kind byte.
    constexpr qint64 SpecOffset = 12;
    QIODevice* device = stream.device();
    if (!device)
        return false;
    const QByteArray head = device->peek(offset + SpecOffset + 1);
    if (head.size() < offset + SpecOffset + 1)
        return false;
    return quint8(head.at(offset + SpecOffset)) <= quint8(Qt::OffsetFromUTC);
}

bool ZStoredValueReader::isPlainType(int typeId)
{
    switch (typeId) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::QChar:
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
    case QMetaType::QUrl:
    case QMetaType::QUuid:
    case QMetaType::QSize:
    case QMetaType::QSizeF:
    case QMetaType::QPoint:
    case QMetaType::QPointF:
    case QMetaType::QRect:
    case QMetaType::QRectF:
    case QMetaType::QLine:
    case QMetaType::QLineF:
    case QMetaType::QColor:
    case QMetaType::QTransform:
        return true;
    default:
        return false;
    }
}
