#pragma once

#include <QBrush>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

class QDataStream;
class QStandardItem;

// Reads the Qt stream encodings that DataTag rows and value lists hold, from
// outside bytes. Every count and length is checked against the bytes left on
// the device before anything is allocated, nesting is limited, and only the
// value types the program stores are accepted; anything else marks the stream
// corrupt and keeps the first reason in error(). The stream's device must be
// random access (a file or a buffer). Pictures come back as QImage, or as
// QPixmap when asked for (then on the GUI thread only). One reader per stream.
class ZDtgStreamReader
{
public:
    enum class Pictures { AsPixmap, AsImage };

    // Oldest stream version whose encodings are read (Qt 5.0).
    static constexpr int MinStreamVersion = 13;
    // Deepest nesting of lists and hashes inside one value.
    static constexpr int MaxValueDepth = 32;

    explicit ZDtgStreamReader(QDataStream& stream, Pictures pictures = Pictures::AsPixmap);

    bool ok() const;
    QString error() const;
    qint64 bytesLeft() const;
    bool atEnd() const;

    // Marks the stream corrupt; the first reason given is kept.
    void fail(const QString& reason);

    qint32 readInt32();
    quint32 readUInt32();
    quint8 readUInt8();
    QString readString();
    QByteArray readByteArray();
    QVariant readVariant();
    QVariantHash readVariantHash();
    QFont readFont();
    QBrush readBrush();
    QImage readImage();
    // readImage as a pixmap; GUI thread only.
    QPixmap readPixmap();
    // One entry in QStandardItem's stream form (roles with values, flags).
    bool readStandardItem(QStandardItem* item);

    // One dragged item of Qt's item-model drag format.
    struct StandardItemEntry
    {
        qint32 row = 0;
        qint32 column = 0;
        std::unique_ptr<QStandardItem> item;
    };
    // Qt's item-model drag payload: per dragged item its row, column, the
    // item, its column count and child count; children follow their item
    // without row and column and are skipped. Gives the top-level entries in
    // stream order; a damaged payload is refused whole (one warning, no
    // entries, false).
    static bool readStandardItemPayload(const QByteArray& bytes, std::vector<StandardItemEntry>* entries);

private:
    bool need(qint64 bytes);
    bool skip(qint64 bytes);
    bool skipString();
    QStringList readStringList();
    QVariantList readVariantList();
    QVariantMap readVariantMap();
    QVariant readPictureVariant(int typeId);

    QDataStream& m_stream;
    Pictures m_pictures;
    QString m_error;
    int m_depth = 0;
};
