/*
 * Turns copied placements, and separately the files of the copied items, into bytes and back. The
 * two readers treat damage differently: the placement reader keeps the records before it, while
 * the file reader hands over everything or nothing. Neither format stores the stream version, so
 * writer and reader must set the same one.
 */
#include "ZClipboardPayload.h"

#include "ZBoundedStream.h"
#include "ZEnvironmentSerializer.h"
#include "ZFileHeader.h"
#include "ZLogging.h"
#include "ZPathUtils.h"

#include <QDataStream>
#include <QIODevice>

QByteArray ZClipboardPayload::write(const QList<ZItemPlacement>& placements)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(ZFileHeader::writtenStreamVersion());
    for (const ZItemPlacement& placement : placements)
        ZEnvironmentSerializer::writeItem(out, placement);
    return bytes;
}

QList<ZItemPlacement> ZClipboardPayload::read(const QByteArray& bytes)
{
    QList<ZItemPlacement> placements;
    QDataStream in(bytes);
    in.setVersion(ZFileHeader::writtenStreamVersion());
    // The end of the bytes is what ends the list, so an empty payload gives an empty list without
    // a warning.
    while (!in.atEnd()) {
        ZItemPlacement placement = ZEnvironmentSerializer::readItem(in);
        if (in.status() != QDataStream::Ok) {
            qCWarning(lcEnv).noquote() << "pasteItems: damaged clipboard payload, keeping the" << placements.size()
                                       << "record(s) before it";
            break;
        }
        // An unsafe name came back empty (the record reader logged it).
        if (!placement.filename.isEmpty())
            placements.append(std::move(placement));
    }
    return placements;
}

namespace {

constexpr quint32 FilesMagic = 0x5A434946; // "ZCIF"
// readFiles() accepts this number alone, so a change to the layout needs a new one.
constexpr quint32 FilesVersion = 1;

void writeNamed(QDataStream& out, const QList<std::pair<QString, QByteArray>>& files)
{
    out << quint32(files.size());
    for (const auto& [name, bytes] : files)
        out << name << bytes;
}

// Appends as it goes, so a failure leaves the earlier entries in `files`; readFiles() passes lists
// of a local that it drops in that case.
bool readNamed(ZBoundedStream& in, QList<std::pair<QString, QByteArray>>* files)
{
    qint64 count = 0;
    // A name and a byte array take eight bytes at the least.
    if (!in.readCount(count, 8))
        return false;
    for (qint64 i = 0; i < count; ++i) {
        QString name;
        QByteArray bytes;
        if (!in.read(name) || !in.read(bytes))
            return false;
        // Name and bytes have both been consumed by now, so leaving an entry out keeps the stream
        // at the start of the next one.
        if (ZPathUtils::isSafeFileName(name))
            files->append({name, bytes});
    }
    return true;
}

} // namespace

QByteArray ZClipboardPayload::writeFiles(const CarriedFiles& files)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(ZFileHeader::writtenStreamVersion());
    out << FilesMagic << FilesVersion << files.library;
    writeNamed(out, files.items);
    writeNamed(out, files.dataFiles);
    return bytes;
}

bool ZClipboardPayload::readFiles(const QByteArray& bytes, CarriedFiles* files)
{
    QDataStream stream(bytes);
    stream.setVersion(ZFileHeader::writtenStreamVersion());
    ZBoundedStream in(stream);
    quint32 magic = 0;
    quint32 version = 0;
    stream >> magic >> version;
    CarriedFiles read;
    // Evaluated left to right in the order writeFiles() writes, so no length is read until both
    // header words match.
    if (stream.status() != QDataStream::Ok || magic != FilesMagic || version != FilesVersion || !in.read(read.library)
        || !readNamed(in, &read.items) || !readNamed(in, &read.dataFiles)) {
        qCWarning(lcEnv).noquote() << "pasteItems: the clipboard's item files do not read; pasting by name";
        return false;
    }
    *files = std::move(read);
    return true;
}
