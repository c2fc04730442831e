#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

class QDataStream;

// Writes QVariant values and hashes in Qt's QDataStream encoding, with one
// difference: a picture held as QImage is written in the stream form of a
// QPixmap (the QPixmap type id, then the same image bytes), the form item
// files keep DataTag pictures in. No pixmap is made, so any thread that owns
// the stream may write. Lists, hashes and maps are walked so nested
// pictures get the same form; every other value is Qt's own encoding.
namespace ZStoredValueWriter {

void writeVariant(QDataStream& stream, const QVariant& value);
void writeVariantHash(QDataStream& stream, const QHash<QString, QVariant>& values);

} // namespace ZStoredValueWriter
