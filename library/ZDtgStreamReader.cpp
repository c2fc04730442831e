/*
 * Decodes Qt-streamed values by hand wherever a count or length in the data could drive an
 * allocation, and leaves the rest to Qt's own operators. Reads go through need(), which compares
 * the wanted bytes with what the device still holds; readVariant() picks the decoder by type id
 * and is entered again for nested lists and tables. The first failure sticks in the stream status
 * and m_error, after which further reads return zero or empty values, so callers test ok() before
 * they use a result. Stream reads and direct device seeks can be mixed because QDataStream keeps
 * no read buffer of its own.
 */
#include "ZDtgStreamReader.h"

#include "ZLogging.h"
#include "ZPictureReader.h"
#include "ZStoredValueReader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDataStream>
#include <QIODevice>
#include <QStandardItem>
#include <QTransform>
#include <QUrl>
#include <QtEndian>

namespace {

// Qt 5 numbered the Gui value types from 64 and user types from 1024; streams
// older than Qt 6.0 carry those numbers.
constexpr quint32 Qt5FirstGuiType = 64;
constexpr quint32 Qt5LastGuiType = 87;
constexpr quint32 Qt5UserType = 1024;

// Smallest encodings, used to refuse counts that the bytes left cannot hold.
constexpr qint64 MinStringBytes = 4;
constexpr qint64 MinVariantBytes = 5; // type id and null flag
// An empty key still has its 4-byte length, so an entry takes at least 4 + 5 = 9 bytes, and 90
// bytes can hold no more than 10 entries.
constexpr qint64 MinHashEntryBytes = MinStringBytes + MinVariantBytes;
// The 4 bytes are the role number in front of each value.
constexpr qint64 MinStandardItemEntryBytes = 4 + MinVariantBytes;
// One byte for the colour model and five 16-bit components: 1 + 5 * 2 = 11.
constexpr qint64 ColorBytes = 11;
constexpr qint64 TransformBytes = 9 * 8;
// The stop's position, a double, and then its colour: 19 bytes.
constexpr qint64 GradientStopBytes = 8 + ColorBytes;

QString tr(const char* text)
{
    return QCoreApplication::translate("ZDtgStreamReader", text);
}

const QByteArray& pngSignature()
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    return signature;
}

} // namespace

ZDtgStreamReader::ZDtgStreamReader(QDataStream& stream, Pictures pictures)
    : m_stream(stream)
    , m_pictures(pictures)
{
    // Size, position and seek must work on the device: bytesLeft() needs the first two, and fonts
    // and gradients are read twice from the same place.
    if (!stream.device() || stream.device()->isSequential())
        fail(tr("the data cannot be read in place"));
    else if (stream.version() < MinStreamVersion)
        fail(tr("stream version %1 is not supported").arg(stream.version()));
}

bool ZDtgStreamReader::ok() const
{
    return m_error.isEmpty() && m_stream.status() == QDataStream::Ok;
}

QString ZDtgStreamReader::error() const
{
    // The recorded reason comes first; the general text covers a stream that failed inside one of
    // Qt's operators without a call to fail().
    if (!m_error.isEmpty())
        return m_error;
    return m_stream.status() == QDataStream::Ok ? QString() : tr("the data ends early or is damaged");
}

qint64 ZDtgStreamReader::bytesLeft() const
{
    const QIODevice* device = m_stream.device();
    if (!device)
        return 0;
    return std::max<qint64>(0, device->size() - device->pos());
}

bool ZDtgStreamReader::atEnd() const
{
    // A failed reader counts as being at its end, so a loop that runs until atEnd() also stops on
    // damage.
    return !ok() || bytesLeft() == 0;
}

void ZDtgStreamReader::fail(const QString& reason)
{
    if (m_error.isEmpty())
        m_error = reason;
    // setStatus() does not replace a status that is already an error, so the first status stays,
    // as the first reason does.
    m_stream.setStatus(QDataStream::ReadCorruptData);
}

bool ZDtgStreamReader::need(qint64 bytes)
{
    if (!ok())
        return false;
    // Zero bytes pass even at the end of the data. A negative length is refused, as skip() would
    // otherwise move backwards.
    if (bytes < 0 || bytes > bytesLeft()) {
        fail(tr("the data ends early"));
        return false;
    }
    return true;
}

bool ZDtgStreamReader::skip(qint64 bytes)
{
    if (!need(bytes))
        return false;
    QIODevice* device = m_stream.device();
    // The comma expression records the failure and then yields false.
    return device->seek(device->pos() + bytes) || (fail(tr("the data ends early")), false);
}

qint32 ZDtgStreamReader::readInt32()
{
    // On failure the result is 0, which is also a valid stored number; only ok() tells the two
    // apart.
    qint32 value = 0;
    if (need(4))
        m_stream >> value;
    return value;
}

quint32 ZDtgStreamReader::readUInt32()
{
    quint32 value = 0;
    if (need(4))
        m_stream >> value;
    return value;
}

quint8 ZDtgStreamReader::readUInt8()
{
    quint8 value = 0;
    if (need(1))
        m_stream >> value;
    return value;
}

QString ZDtgStreamReader::readString()
{
    const quint32 bytes = readUInt32();
    // 0xffffffff marks a null text. It is an odd number, so this test has to come before the one
    // for odd lengths.
    if (!ok() || bytes == 0xffffffffu)
        return QString();
    if (bytes & 1u) {
        fail(tr("a text has an odd length"));
        return QString();
    }
    // An empty text is returned as empty but not null, which keeps it distinct from the null
    // marker above.
    if (bytes == 0)
        return QStringLiteral("");
    if (!need(bytes))
        return QString();
    // The length counts bytes and a UTF-16 unit takes two, so a stored length of 6 makes a text of
    // 3 units. The buffer can stay uninitialized because a short read discards it.
    QString text(qsizetype(bytes / 2), Qt::Uninitialized);
    if (m_stream.readRawData(reinterpret_cast<char*>(text.data()), int(bytes)) != int(bytes)) {
        fail(tr("the data ends early"));
        return QString();
    }
    // The raw bytes are in the stream's byte order and are converted in place to that of the
    // machine.
    if (m_stream.byteOrder() == QDataStream::BigEndian)
        qFromBigEndian<char16_t>(text.data(), text.size(), text.data());
    else
        qFromLittleEndian<char16_t>(text.data(), text.size(), text.data());
    return text;
}

QByteArray ZDtgStreamReader::readByteArray()
{
    const quint32 bytes = readUInt32();
    if (!ok() || bytes == 0xffffffffu)
        return QByteArray();
    if (bytes == 0)
        return QByteArray("");
    if (!need(bytes))
        return QByteArray();
    QByteArray data(qsizetype(bytes), Qt::Uninitialized);
    if (m_stream.readRawData(data.data(), int(bytes)) != int(bytes)) {
        fail(tr("the data ends early"));
        return QByteArray();
    }
    return data;
}

bool ZDtgStreamReader::skipString()
{
    const quint32 bytes = readUInt32();
    if (!ok())
        return false;
    // A null text has no bytes after its length, so there is nothing to step over.
    if (bytes == 0xffffffffu)
        return true;
    if (bytes & 1u) {
        fail(tr("a text has an odd length"));
        return false;
    }
    return skip(bytes);
}

QStringList ZDtgStreamReader::readStringList()
{
    const quint32 count = readUInt32();
    // With 100 bytes left, a count above 100 / 4 = 25 is refused, so the reserve below is bounded
    // by the data. If the count itself could not be read, fail() keeps the earlier reason.
    if (!ok() || count > quint64(bytesLeft()) / MinStringBytes) {
        fail(tr("a list is longer than the data"));
        return {};
    }
    QStringList list;
    list.reserve(qsizetype(count));
    for (quint32 i = 0; i < count && ok(); ++i)
        list.append(readString());
    // A list cut short by damage is dropped whole.
    return ok() ? list : QStringList();
}

QVariantList ZDtgStreamReader::readVariantList()
{
    const quint32 count = readUInt32();
    if (!ok() || count > quint64(bytesLeft()) / MinVariantBytes) {
        fail(tr("a list is longer than the data"));
        return {};
    }
    QVariantList list;
    list.reserve(qsizetype(count));
    // Each element goes back through readVariant(), which is where nesting is counted.
    for (quint32 i = 0; i < count && ok(); ++i)
        list.append(readVariant());
    return ok() ? list : QVariantList();
}

QVariantMap ZDtgStreamReader::readVariantMap()
{
    const quint32 count = readUInt32();
    if (!ok() || count > quint64(bytesLeft()) / MinHashEntryBytes) {
        fail(tr("a table is longer than the data"));
        return {};
    }
    QVariantMap map;
    for (quint32 i = 0; i < count && ok(); ++i) {
        // Key and value are read in separate statements because the order in which C++ evaluates
        // function arguments is not fixed, and the key comes first in the stream.
        const QString key = readString();
        const QVariant value = readVariant();
        if (ok())
            map.insert(key, value);
    }
    return ok() ? map : QVariantMap();
}

QVariantHash ZDtgStreamReader::readVariantHash()
{
    const quint32 count = readUInt32();
    if (!ok() || count > quint64(bytesLeft()) / MinHashEntryBytes) {
        fail(tr("a table is longer than the data"));
        return {};
    }
    QVariantHash hash;
    for (quint32 i = 0; i < count && ok(); ++i) {
        const QString key = readString();
        const QVariant value = readVariant();
        // A pair is kept only when both halves were read; a repeated key takes the later value.
        if (ok())
            hash.insert(key, value);
    }
    return ok() ? hash : QVariantHash();
}

QVariant ZDtgStreamReader::readVariant()
{
    if (!ok())
        return {};
    // The outermost value is entered at depth 0, so 32 levels are read and the 33rd is refused
    // before the recursion can use up the stack.
    if (m_depth >= MaxValueDepth) {
        fail(tr("values are nested too deeply"));
        return {};
    }
    // Lowers the depth again on every return path below, including the failing ones.
    struct DepthGuard
    {
        int& depth;
        explicit DepthGuard(int& d)
            : depth(d)
        {
            ++depth;
        }
        ~DepthGuard() { --depth; }
    } guard(m_depth);

    quint32 typeId = readUInt32();
    // An old id of 66 becomes FirstGuiType + 2, which is QBrush. Ids outside the two cases are
    // used as they stand.
    if (m_stream.version() < QDataStream::Qt_6_0) {
        if (typeId == Qt5UserType)
            typeId = QMetaType::User;
        else if (typeId >= Qt5FirstGuiType && typeId <= Qt5LastGuiType)
            typeId += quint32(QMetaType::FirstGuiType) - Qt5FirstGuiType;
    }
    readUInt8(); // the null flag; the value that follows decides
    if (!ok())
        return {};

    switch (typeId) {
    case QMetaType::UnknownType:
        return {};
    case QMetaType::User: {
        // Types Qt knows only by name carry the name first. The one such type
        // in these files is an entry's alignment, which QStandardItem stores
        // as flags; it is an int on the stream.
        QByteArray name = readByteArray();
        // The name can be stored with its closing zero byte, which would make the comparison below
        // fail.
        if (name.endsWith('\0'))
            name.chop(1);
        if (!ok() || name != QByteArrayLiteral("QFlags<Qt::AlignmentFlag>")) {
            // The name comes from the data, so no more than 64 bytes of it go into the message.
            fail(tr("value type %1 is not supported").arg(QString::fromLatin1(name.left(64))));
            return {};
        }
        return readInt32();
    }
    case QMetaType::QString:
        return readString();
    case QMetaType::QByteArray:
        return readByteArray();
    case QMetaType::QStringList:
        return readStringList();
    case QMetaType::QVariantList:
        return readVariantList();
    case QMetaType::QVariantMap:
        return readVariantMap();
    case QMetaType::QVariantHash:
        return readVariantHash();
    case QMetaType::QUrl:
        // Qt streams a URL as its encoded bytes, not as a UTF-16 text.
        return QUrl(QString::fromLatin1(readByteArray()));
    case QMetaType::QFont:
        return readFont();
    case QMetaType::QBrush:
        return readBrush();
    case QMetaType::QPixmap:
    case QMetaType::QBitmap:
    case QMetaType::QImage:
        return readPictureVariant(int(typeId));
    default:
        break;
    }
    if (!ZStoredValueReader::isPlainType(int(typeId))) {
        fail(tr("value type %1 is not supported").arg(typeId));
        return {};
    }
    const QMetaType type{int(typeId)};
    QVariant value(type);
    // The order matters: load() runs only after canLoadPlainValue() has agreed. The status is
    // tested as well, since load() can report success after a short read.
    if (!ZStoredValueReader::canLoadPlainValue(m_stream, int(typeId)) || !type.load(m_stream, value.data())
        || m_stream.status() != QDataStream::Ok) {
        fail(tr("a value of type %1 is damaged").arg(typeId));
        return {};
    }
    return value;
}

QVariant ZDtgStreamReader::readPictureVariant(int typeId)
{
    const QImage image = readImage();
    if (!ok())
        return {};
    // A stored QImage stays one in both modes. Pixmaps and bitmaps become QPixmap unless images
    // were asked for, which lets a reader off the GUI thread avoid QPixmap.
    if (typeId == QMetaType::QImage || m_pictures == Pictures::AsImage)
        return image;
    return QPixmap::fromImage(image);
}

// QFont's stream form ends with a list of family names that Qt's reader
// reserves room for before reading it; walk the whole encoding first so the
// count is checked, then let Qt read the font from the same place.
QFont ZDtgStreamReader::readFont()
{
    if (!ok())
        return {};
    QIODevice* device = m_stream.device();
    const qint64 start = device->pos();
    const int version = m_stream.version();
    // Read rather than skipped, because the name is needed at the end if the font comes back
    // without families.
    const QString family = readString();
    if (version >= QDataStream::Qt_5_4)
        skipString(); // style name
    qint64 fixed = 8 + 4 + 1; // point size, pixel size, style hint
    fixed += version >= QDataStream::Qt_5_4 ? 2 : 1; // style strategy
    fixed += 2 + 1; // weight (with the character set before Qt 6), font bits
    fixed += 2 + 1 + 4 + 4; // stretch, extended bits, letter and word spacing
    if (version >= QDataStream::Qt_5_4)
        fixed += 1; // hinting preference
    if (version >= QDataStream::Qt_5_6)
        fixed += 1; // capitalization
    // From Qt 5.13 on the fixed part is 13 + 2 + 3 + 11 + 1 + 1 = 31 bytes; at stream version 13
    // it is 28.
    skip(fixed);
    if (version >= QDataStream::Qt_5_13) {
        const quint32 families = readUInt32();
        if (ok() && families > quint64(bytesLeft()) / MinStringBytes)
            fail(tr("a font names more families than the data holds"));
        for (quint32 i = 0; i < families && ok(); ++i)
            skipString();
    }
    if (!ok())
        return {};
    const qint64 end = device->pos();
    device->seek(start);
    QFont font;
    m_stream >> font;
    // Qt's reader has to stop exactly where the walk did. Any other position means the two
    // disagree about the encoding, and later values would be read from the wrong place.
    if (m_stream.status() != QDataStream::Ok || device->pos() != end) {
        fail(tr("a font is damaged"));
        return {};
    }
    // An empty family list would crash Qt's writer when the row is saved.
    if (font.families().isEmpty())
        font.setFamilies({family});
    return font;
}

QBrush ZDtgStreamReader::readBrush()
{
    if (!ok())
        return {};
    QIODevice* device = m_stream.device();
    const qint64 start = device->pos();
    const int version = m_stream.version();
    const quint8 style = readUInt8();
    QColor color;
    // The colour is stored for every style, so it is read before the style is looked at.
    if (need(ColorBytes))
        m_stream >> color;
    if (!ok())
        return {};

    QBrush brush;
    if (style == Qt::TexturePattern) {
        // Since Qt 5.5 the texture is stored as an image, before as a pixmap.
        const QImage texture = readImage();
        if (!ok())
            return {};
        brush = QBrush(color);
        // setTextureImage() keeps the texture as a QImage, so no QPixmap is made when images were
        // asked for.
        if (version >= QDataStream::Qt_5_5 || m_pictures == Pictures::AsImage)
            brush.setTextureImage(texture);
        else
            brush.setTexture(QPixmap::fromImage(texture));
    } else if (style == Qt::LinearGradientPattern || style == Qt::RadialGradientPattern
        || style == Qt::ConicalGradientPattern) {
        // Qt's reader reserves room for the gradient stops from their count:
        // check the whole encoding first, then read it from the start.
        skip(version >= QDataStream::Qt_4_5 ? 16 : 4); // type, spread, coordinate and interpolation modes
        const quint32 stops = readUInt32();
        if (ok() && stops > quint64(bytesLeft()) / GradientStopBytes)
            fail(tr("a gradient has more stops than the data holds"));
        // Does nothing once the stop count has been refused, so an excessive count never turns
        // into a seek.
        skip(qint64(stops) * GradientStopBytes);
        // The geometry is stored as doubles: two points for a linear gradient (32 bytes), two
        // points and a radius for a radial one, with a second radius from Qt 6 on (48 bytes), and
        // a point and an angle for a conical one (24 bytes).
        if (style == Qt::LinearGradientPattern)
            skip(32);
        else if (style == Qt::RadialGradientPattern)
            skip(32 + 8 + (version >= QDataStream::Qt_6_0 ? 8 : 0));
        else
            skip(16 + 8);
        skip(TransformBytes);
        if (!ok())
            return {};
        const qint64 end = device->pos();
        device->seek(start);
        m_stream >> brush;
        if (m_stream.status() != QDataStream::Ok || device->pos() != end) {
            fail(tr("a gradient is damaged"));
            return {};
        }
        // Returns here because Qt's operator has already read the transform; the other styles
        // still have it ahead of them.
        return brush;
    } else if (style <= Qt::DiagCrossPattern) {
        // Gradient and texture styles are numbered above DiagCrossPattern, so this takes the plain
        // patterns, NoBrush included.
        brush = QBrush(color, Qt::BrushStyle(style));
    } else {
        fail(tr("brush style %1 is not supported").arg(style));
        return {};
    }
    if (need(TransformBytes)) {
        QTransform transform;
        m_stream >> transform;
        brush.setTransform(transform);
    }
    return ok() ? brush : QBrush();
}

QImage ZDtgStreamReader::readImage()
{
    const qint32 marker = readInt32();
    // A marker of 0 stands for a null picture and is no failure, so an empty result needs a look
    // at ok() to be understood.
    if (!ok() || marker == 0)
        return QImage();
    QIODevice* device = m_stream.device();
    // peek() leaves the position at the signature, so the picture reader gets the PNG from its
    // first byte.
    if (!need(pngSignature().size()) || device->peek(pngSignature().size()) != pngSignature()) {
        fail(tr("a picture is not stored as PNG"));
        return QImage();
    }
    // Through the program's one bounded reader, with the cap of a picture
    // found inside another file: the file says how large it is, and that is
    // checked before anything is decoded.
    ZPictureReader::Options options;
    options.capMb = ZPictureReader::EmbeddedPictureCapMb;
    options.upright = false;
    ZPictureReader::Result read = ZPictureReader::readDevice(device, options);
    if (read.image.isNull()) {
        fail(tr("a picture is damaged: %1").arg(read.error));
        return QImage();
    }
    return read.image;
}

QPixmap ZDtgStreamReader::readPixmap()
{
    const QImage image = readImage();
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

bool ZDtgStreamReader::readStandardItem(QStandardItem* item)
{
    const quint32 count = readUInt32();
    if (!ok() || count > quint64(bytesLeft()) / MinStandardItemEntryBytes) {
        fail(tr("an entry has more values than the data holds"));
        return false;
    }
    // Values are collected first and set only after the flags were read, so a damaged entry leaves
    // the item unchanged.
    QList<std::pair<int, QVariant>> values;
    for (quint32 i = 0; i < count && ok(); ++i) {
        const qint32 role = readInt32();
        const QVariant value = readVariant();
        values.append({role, value});
    }
    const qint32 flags = readInt32();
    if (!ok())
        return false;
    // Set in stream order: if a role occurs twice, the later value stands.
    for (const auto& [role, value] : values)
        item->setData(value, role);
    // Qt keeps changed flags as one more value; flags equal to what the item
    // already has add none, so reading and writing an entry keeps its bytes.
    if (item->flags() != Qt::ItemFlags(flags))
        item->setFlags(Qt::ItemFlags(flags));
    return true;
}

bool ZDtgStreamReader::readStandardItemPayload(const QByteArray& bytes, std::vector<StandardItemEntry>* entries)
{
    // QBuffer needs a pointer to a non-const array; the copy shares its data with the original.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QDataStream stream(&buffer);
    // Read at the version Qt's item models write it with.
    stream.setVersion(QDataStream::Qt_DefaultCompiledVersion);
    ZDtgStreamReader reader(stream);
    // Counts the child items still to come over all levels. For an item with two children, the
    // first having one child itself, it goes 2, 2, 1, 0, and the next item is top-level again.
    qint64 pendingChildren = 0;
    while (!reader.atEnd() && reader.ok()) {
        StandardItemEntry entry;
        const bool topLevel = pendingChildren == 0;
        if (topLevel) {
            entry.row = reader.readInt32();
            entry.column = reader.readInt32();
        } else {
            --pendingChildren;
        }
        // Children are decoded too, since their length is known only by reading them, but they are
        // dropped at the end of the pass.
        entry.item = std::make_unique<QStandardItem>();
        if (!reader.ok() || !reader.readStandardItem(entry.item.get()))
            break;
        reader.readInt32(); // column count
        const qint32 children = reader.readInt32();
        if (!reader.ok())
            break;
        // A child takes at least one byte, so a larger count cannot be true.
        if (children < 0 || children > reader.bytesLeft()) {
            reader.fail(tr("an entry claims more children than the data holds"));
            break;
        }
        pendingChildren += children;
        if (topLevel)
            entries->push_back(std::move(entry));
    }
    // The data may stop cleanly between two items and still be incomplete, when announced children
    // have not appeared.
    if (reader.ok() && pendingChildren > 0)
        reader.fail(tr("the entries end before their children"));
    if (!reader.ok()) {
        qCWarning(lcDtag).noquote() << "dropMimeData: refused damaged list entries:" << reader.error();
        // Also removes what the caller had in the list before; a successful read appends to it.
        entries->clear();
        return false;
    }
    return true;
}
