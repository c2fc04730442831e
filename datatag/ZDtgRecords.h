#pragma once

#include <QList>
#include <QString>

class QDataStream;
class ZTreeItem;

// Writing the DataTag record stream: the body of .dtg and .dtgh files and the
// clipboard payload of rows. Each top-level entry is a row and a column (-1
// for a whole row, 0 or 1 for one cell); a row that came from a link writes
// its link record instead of its rows. GUI thread only.
namespace ZDtgRecords {

enum Tag : qint32 {
    RowRecord = 0,
    DefinitionLink = 1,
    HierarchyLink = 2,
};

struct Entry
{
    const ZTreeItem* row = nullptr;
    int column = -1;
};

// Writes the records of the entries in order, each row with its subtree.
void write(QDataStream& stream, const QList<Entry>& entries);

// Writes a definition file (magic "ZDTG") or a hierarchy file ("ZDTH") of the
// top-level rows atomically; false with `error` set when anything failed, the
// old file then left as it was.
bool saveFile(const QString& path, const QList<ZTreeItem*>& topRows, bool hierarchy, QString* error = nullptr);

} // namespace ZDtgRecords
