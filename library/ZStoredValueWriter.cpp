#include "ZStoredValueWriter.h"

#include <QDataStream>
#include <QImage>
#include <QMap>

#include <algorithm>

namespace {

// How pictures are written: the default type and the types they were read
// as, by place; `types` null when no place is tracked.
struct Pictures
{
    int type = QMetaType::QPixmap;
    const ZStoredValueReader::PictureTypes* types = nullptr;
};

void writeAt(QDataStream& stream, const QVariant& value, const Pictures& pictures, const QString& place);

void writeHeader(QDataStream& stream, int typeId, const QVariant& value)
{
    stream << quint32(typeId) << qint8(value.isNull() ? 1 : 0);
}

template <typename Container>
void writePairs(QDataStream& stream, const Container& pairs, const Pictures& pictures, const QString* parent)
{
    stream << quint32(pairs.size());
    for (auto it = pairs.cbegin(); it != pairs.cend(); ++it) {
        stream << it.key();
        QString place;
        if (pictures.types)
            place = parent ? ZStoredValueReader::mapPlace(*parent, it.key()) : it.key();
        writeAt(stream, it.value(), pictures, place);
    }
}

void writeAt(QDataStream& stream, const QVariant& value, const Pictures& pictures, const QString& place)
{
    // Older streams number types differently; Qt maps them itself.
    if (stream.version() < QDataStream::Qt_6_0) {
        stream << ZStoredValueWriter::streamableValue(value);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::QImage: {
        const int type = pictures.types ? pictures.types->value(place, pictures.type) : pictures.type;
        writeHeader(stream, type, value);
        stream << value.value<QImage>();
        return;
    }
    case QMetaType::QFont:
        writeHeader(stream, QMetaType::QFont, value);
        ZStoredValueWriter::writeFont(stream, value.value<QFont>());
        return;
    case QMetaType::QVariantList: {
        writeHeader(stream, QMetaType::QVariantList, value);
        const QVariantList list = value.toList();
        stream << quint32(list.size());
        for (qsizetype i = 0; i < list.size(); ++i)
            writeAt(stream, list.at(i), pictures, pictures.types ? ZStoredValueReader::listPlace(place, i) : QString());
        return;
    }
    case QMetaType::QVariantHash:
        writeHeader(stream, QMetaType::QVariantHash, value);
        writePairs(stream, value.toHash(), pictures, &place);
        return;
    case QMetaType::QVariantMap:
        writeHeader(stream, QMetaType::QVariantMap, value);
        writePairs(stream, value.toMap(), pictures, &place);
        return;
    default:
        stream << value;
        return;
    }
}

} // namespace

void ZStoredValueWriter::writeVariant(QDataStream& stream, const QVariant& value)
{
    writeAt(stream, value, Pictures(), QString());
}

void ZStoredValueWriter::writeVariantHash(QDataStream& stream, const QHash<QString, QVariant>& values, int pictureType,
    const ZStoredValueReader::PictureTypes& stored)
{
    writePairs(stream, values, Pictures{pictureType, stored.isEmpty() ? nullptr : &stored}, nullptr);
}

void ZStoredValueWriter::writeFont(QDataStream& stream, const QFont& font)
{
    stream << streamableFont(font);
}

QFont ZStoredValueWriter::streamableFont(const QFont& font)
{
    // Qt writes the first family without asking whether there is one: a
    // font made where no GUI font exists, or read with no family, has none.
    if (!font.families().isEmpty())
        return font;
    QFont named = font;
    named.setFamilies({QString()});
    return named;
}

namespace {

// Whether `value` is, or holds in a list, hash or map, a font Qt cannot write.
bool holdsBareFont(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QFont:
        return value.value<QFont>().families().isEmpty();
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        return std::any_of(list.cbegin(), list.cend(), holdsBareFont);
    }
    case QMetaType::QVariantHash: {
        const QVariantHash hash = value.toHash();
        return std::any_of(hash.cbegin(), hash.cend(), holdsBareFont);
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        return std::any_of(map.cbegin(), map.cend(), holdsBareFont);
    }
    default:
        return false;
    }
}

template <typename Container> QVariant streamableContainer(Container values)
{
    for (auto it = values.begin(); it != values.end(); ++it)
        *it = ZStoredValueWriter::streamableValue(*it);
    return QVariant(values);
}

} // namespace

QVariant ZStoredValueWriter::streamableValue(const QVariant& value)
{
    // Most values hold no font at all: they are given back as they are.
    if (!holdsBareFont(value))
        return value;
    switch (value.typeId()) {
    case QMetaType::QFont:
        return QVariant(streamableFont(value.value<QFont>()));
    case QMetaType::QVariantList:
        return streamableContainer(value.toList());
    case QMetaType::QVariantHash:
        return streamableContainer(value.toHash());
    default:
        return streamableContainer(value.toMap());
    }
}

QVariantHash ZStoredValueWriter::streamableHash(const QVariantHash& values)
{
    return std::any_of(values.cbegin(), values.cend(), holdsBareFont) ? streamableContainer(values).toHash() : values;
}
