/*
 * Serialises tree rows depth first into a flat record stream: tag, child count, column, then the
 * row itself, followed by the records of its children. Rows that came from a link are replaced by
 * a link record at any depth. Saving puts a file header in front of the stream and passes the
 * whole to an atomic writer, then logs the outcome.
 */
#include "ZDtgRecords.h"

#include "ZAtomicFile.h"
#include "ZFileHeader.h"
#include "ZLogging.h"
#include "ZTreeItem.h"

#include <QDataStream>
#include <QIODevice>

namespace {

// A linked row stands for the rows its file produces: the first of them
// writes the link, the others nothing, and none writes its subtree.
bool writeLinkRecord(QDataStream& stream, const ZTreeItem* row)
{
    if (row->linkKind == 0)
        return false;
    // The result is true even when nothing is written, which tells the caller to skip the row and
    // its children.
    if (!row->linkFile.isEmpty())
        stream << qint32(row->linkKind) << row->linkFile;
    return true;
}

void writeSubtree(QDataStream& stream, const ZTreeItem* row)
{
    for (const ZTreeItem* child : row->children()) {
        if (writeLinkRecord(stream, child))
            continue;
        // Descendants are written with column 0; only the top row carries the column of its entry.
        stream << qint32(ZDtgRecords::RowRecord) << qint32(child->childCount()) << qint32(0) << *child;
        writeSubtree(stream, child);
    }
}

} // namespace

void ZDtgRecords::write(QDataStream& stream, const QList<Entry>& entries)
{
    for (const Entry& entry : entries) {
        if (!entry.row || writeLinkRecord(stream, entry.row))
            continue;
        stream << qint32(RowRecord) << qint32(entry.row->childCount()) << qint32(entry.column) << *entry.row;
        writeSubtree(stream, entry.row);
    }
}

bool ZDtgRecords::saveFile(const QString& path, const QList<ZTreeItem*>& topRows, bool hierarchy, QString* error)
{
    QList<Entry> entries;
    entries.reserve(topRows.size());
    for (const ZTreeItem* row : topRows)
        entries.append({row, 0});
    const bool written = writeFileAtomically(
        path,
        [&](QIODevice* device) {
            QDataStream stream(device);
            ZFileHeader::write(stream, hierarchy ? ZFileHeader::MagicHierarchy : ZFileHeader::MagicDataTag, 1);
            write(stream, entries);
            // The stream keeps the status of its first failure, so one check at the end covers
            // header and records.
            return stream.status() == QDataStream::Ok;
        },
        error);
    if (written)
        qCInfo(lcDtag).noquote() << "saveFile:" << path << topRows.size() << "top rows";
    else
        qCWarning(lcDtag).noquote() << "saveFile: could not write" << path << (error ? *error : QString());
    return written;
}
