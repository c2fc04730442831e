#pragma once

#include "ZEnvironmentData.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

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

// Beside the placements, in mime format "application/zelmorItemFiles", the
// files of the copied items themselves, so that a paste into another
// library brings the items rather than placing whatever that library holds
// under their names: the library they came from (its folder), then each
// item's name with its item file's bytes, and each data file an item opens
// from the library's data folder. Programs that do not know this format
// read the placements as before. Read bounded as the placements are; an
// entry whose name is not a safe file name is skipped.
inline QString filesMimeType()
{
    return QStringLiteral("application/zelmorItemFiles");
}

struct CarriedFiles
{
    QString library;
    QList<std::pair<QString, QByteArray>> items; // item name, .itm bytes
    QList<std::pair<QString, QByteArray>> dataFiles; // file name in the data folder, bytes
};
// The most a copy carries of item and data files in all.
constexpr qint64 MaxCarriedBytes = 256LL * 1024 * 1024;

QByteArray writeFiles(const CarriedFiles& files);
// False for bytes that are not such a payload (nothing is kept then).
bool readFiles(const QByteArray& bytes, CarriedFiles* files);

} // namespace ZClipboardPayload
