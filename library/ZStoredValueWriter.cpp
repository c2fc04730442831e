#include "ZStoredValueWriter.h"

#include <QDataStream>
#include <QImage>
#include <QMap>

namespace {

void writeHeader(QDataStream& stream, int typeId, const QVariant& value)
{
    stream << quint32(typeId) << qint8(value.isNull() ? 1 : 0);
}

template <typename Container> void writePairs(QDataStream& stream, const Container& pairs)
{
    stream << quint32(pairs.size());
    for (auto it = pairs.cbegin(); it != pairs.cend(); ++it) {
        stream << it.key();
        ZStoredValueWriter::writeVariant(stream, it.value());
    }
}

} // namespace

void ZStoredValueWriter::writeVariant(QDataStream& stream, const QVariant& value)
{
    // Older streams number types differently; Qt maps them itself.
    if (stream.version() < QDataStream::Qt_6_0) {
        stream << value;
        return;
    }
    switch (value.typeId()) {
    case QMetaType::QImage:
        writeHeader(stream, QMetaType::QPixmap, value);
        stream << value.value<QImage>();
        return;
    case QMetaType::QVariantList: {
        writeHeader(stream, QMetaType::QVariantList, value);
        const QVariantList list = value.toList();
        stream << quint32(list.size());
        for (const QVariant& element : list)
            writeVariant(stream, element);
        return;
    }
    case QMetaType::QVariantHash:
        writeHeader(stream, QMetaType::QVariantHash, value);
        writePairs(stream, value.toHash());
        return;
    case QMetaType::QVariantMap:
        writeHeader(stream, QMetaType::QVariantMap, value);
        writePairs(stream, value.toMap());
        return;
    default:
        stream << value;
        return;
    }
}

void ZStoredValueWriter::writeVariantHash(QDataStream& stream, const QHash<QString, QVariant>& values)
{
    writePairs(stream, values);
}
