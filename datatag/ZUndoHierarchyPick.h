#pragma once

#include <QString>
#include <QUndoCommand>

#include "ZTreeItem.h"

class ZTreeModel;

// A choice made in the hierarchy picker for a hierarchy-link row: the row's
// row ID becomes the chosen entry's field UUID and its Value cell shows the
// entry's Field cell. Undo brings back both exactly. Holds the row object, so
// it stays right while rows are sorted or moved. GUI thread only.
class ZUndoHierarchyPickCommand : public QUndoCommand
{
public:
    ZUndoHierarchyPickCommand(ZTreeModel* model, ZTreeItem* row, const QString& entryUuid,
        const ZTreeItem::Cell& entryCell, QUndoCommand* parent = nullptr);
    ~ZUndoHierarchyPickCommand() override;

    void undo() override;
    void redo() override;

private:
    void apply(const QString& rowId, const ZTreeItem::Cell& cell);

    ZTreeModel* model = nullptr;
    ZTreeItem* row = nullptr;
    QString newRowId;
    ZTreeItem::Cell newCell;
    QString oldRowId;
    ZTreeItem::Cell oldCell;
};
