#pragma once

#include "ZEnvironmentData.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The board's clipboard payload, mime format "application/zelmorItems": the
// placement records of the environment file one after another, with no count
// and no header, in the data-stream version our files are written with. On
// the clipboard a record's scale is the on-screen scale and its position is in
// view pixels from the top-left of the copied selection.
//
// Any process can write the clipboard, so reading is bounded: a record whose
// count or length runs past the bytes left, a record cut short or any stream
// error ends the read (one warning), keeping the records before it; a record
// whose item name is not a safe file name is skipped. Stateless; any thread.
namespace ZClipboardPayload {

inline QString mimeType()
{
    return QStringLiteral("application/zelmorItems");
}

QByteArray write(const QList<ZItemPlacement>& placements);
QList<ZItemPlacement> read(const QByteArray& bytes);

} // namespace ZClipboardPayload
