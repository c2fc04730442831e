#include "ZUndoHierarchyPick.h"

#include "ZTreeModel.h"

ZUndoHierarchyPickCommand::ZUndoHierarchyPickCommand(
    ZTreeModel* model, ZTreeItem* row, const QString& entryUuid, const ZTreeItem::Cell& entryCell, QUndoCommand* parent)
    : QUndoCommand(parent)
    , model(model)
    , row(row)
    , newRowId(entryUuid)
    , newCell(entryCell)
{
    if (row) {
        oldRowId = row->rowId;
        oldCell = row->cell(1);
    }
    // The shown rendition is made again for the cell it now sits in.
    newCell.decorationCache = {};
    newCell.smallDecorationCache = {};
}

ZUndoHierarchyPickCommand::~ZUndoHierarchyPickCommand() = default;

void ZUndoHierarchyPickCommand::apply(const QString& rowId, const ZTreeItem::Cell& cell)
{
    if (!row)
        return;
    row->rowId = rowId;
    row->cell(1) = cell;
    if (!model)
        return;
    const QModelIndex first = model->indexOf(row, 0);
    const QModelIndex last = model->indexOf(row, 1);
    if (first.isValid() && last.isValid())
        emit model->dataChanged(first, last);
}

void ZUndoHierarchyPickCommand::redo()
{
    apply(newRowId, newCell);
}

void ZUndoHierarchyPickCommand::undo()
{
    apply(oldRowId, oldCell);
}
