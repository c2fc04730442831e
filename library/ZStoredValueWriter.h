#pragma once

#include "ZStoredValueReader.h"

#include <QFont>
#include <QHash>
#include <QString>
#include <QVariant>

class QDataStream;

// Writes QVariant values and hashes in Qt's QDataStream encoding, with two
// differences: a picture held as QImage is written in the stream form of a
// QPixmap (the QPixmap type id, then the same image bytes), the form item
// files keep DataTag pictures in, unless the table of the types the pictures
// were read as names another; and a font without families is written as Qt
// writes one with an empty family, where Qt's own operator fails. No pixmap
// is made, so any thread that owns the stream may write. Lists, hashes and
// maps are walked so nested pictures get the same form; every other value is
// Qt's own encoding.
namespace ZStoredValueWriter {

void writeVariant(QDataStream& stream, const QVariant& value);
// `pictureType` is the type a picture held as QImage is written as where
// `stored` names none for its place (ZStoredValueReader::PictureTypes).
void writeVariantHash(QDataStream& stream, const QHash<QString, QVariant>& values, int pictureType = QMetaType::QPixmap,
    const ZStoredValueReader::PictureTypes& stored = {});
void writeFont(QDataStream& stream, const QFont& font);

// The one guard for Qt's font writer, which reads the first family without
// asking whether there is one: every writer of a font or of a value that may
// hold one passes it through these first. A font without families gets one
// empty family, the form Qt writes for a font named "".
QFont streamableFont(const QFont& font);
// `value` with each such font in it, nested in lists, hashes and maps too,
// made streamable; `value` itself when it holds none.
QVariant streamableValue(const QVariant& value);
QVariantHash streamableHash(const QVariantHash& values);

} // namespace ZStoredValueWriter
