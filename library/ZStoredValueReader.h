#pragma once

#include <QFont>
#include <QHash>
#include <QString>
#include <QVariant>

class QDataStream;

// Reads QVariant values and QVariant hashes in Qt's QDataStream encoding from
// item files, with two differences from Qt's own operators: every count is
// checked against the bytes left on the device before anything is allocated,
// and pictures stored as QPixmap or QBitmap come back as QImage, so readers on
// worker threads never create a pixmap. Value types outside the set the
// program stores are refused (the stream is marked corrupt). Stateless; any
// thread that owns the stream.
namespace ZStoredValueReader {

QVariant readVariant(QDataStream& stream);

// A QFont, its family list checked against the bytes left before Qt reads it.
// A stored family list of none keeps the family named first.
QFont readFont(QDataStream& stream);

// The type each picture of a stored hash was stored as (QPixmap, QBitmap or
// QImage), by its place: the key, then the index in each list and the key in
// each map on the way (listPlace, mapPlace). Pictures all read as QImage; a
// writer given this table stores each back as the type it was read as.
using PictureTypes = QHash<QString, int>;
QString listPlace(const QString& parent, qsizetype index);
QString mapPlace(const QString& parent, const QString& key);

// A QHash<QString, QVariant> as Qt writes it (a count, then key-value pairs).
// On a refused or damaged entry the stream is marked and the hash read so far
// is dropped, as Qt's operator does. `pictureTypes`, when given, receives the
// stored type of every picture read.
QHash<QString, QVariant> readVariantHash(QDataStream& stream, PictureTypes* pictureTypes = nullptr);

// Whether Qt's own loader may read a value of this type from outside bytes:
// fixed-size values and short texts, none of which allocates from an
// unchecked count or makes a pixmap. Every bounded reader asks here.
bool isPlainType(int typeId);

// Whether Qt's loader can take the plain value that starts `offset` bytes
// ahead on the stream's device without crashing: in streams older than
// Qt 5.2 a date-time's time-spec byte is trusted and converted, so values
// other than local time, UTC and offset are refused. Only peeks.
bool canLoadPlainValue(QDataStream& stream, int typeId, qint64 offset = 0);

} // namespace ZStoredValueReader
