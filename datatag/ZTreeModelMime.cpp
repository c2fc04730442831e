// Drag, drop and paste of DataTag rows, on the tree model itself so that
// every view over it has them: the payload written for a list of indexes, the
// drop that inserts rows (or replaces one cell) as one undo step, and the
// sort proxy that forwards both.
#include "ZTreeModelMime.h"

#include "ZDtgRecords.h"
#include "ZDtgStreamReader.h"
#include "ZLogging.h"
#include "ZTreeItem.h"
#include "ZTreeModel.h"
#include "ZUndoCellCommands.h"
#include "ZUndoRowCommands.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QSet>
#include <QStandardItem>
#include <QUndoStack>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using RowPairs = ZTreeModel::RowPairs;

constexpr int SmallDecorationEdge = 48;

QString tr(const char* text)
{
    return QCoreApplication::translate("ZTreeModel", text);
}

QString dataTagFormat()
{
    return QString::fromLatin1(ZTreeModel::DataTagMimeType);
}

QString standardItemFormat()
{
    return QString::fromLatin1(ZTreeModel::StandardItemMimeType);
}

void push(ZTreeModel* model, QUndoCommand* command)
{
    if (model->undoStack) {
        model->undoStack->push(command);
        return;
    }
    // A tree without a stack (headless use) applies the step for good.
    command->redo();
    delete command;
}

const QSortFilterProxyModel* viewProxy(const ZTreeModel* model)
{
    return model->selectionModel ? qobject_cast<const QSortFilterProxyModel*>(model->selectionModel->model()) : nullptr;
}

// The value-replacing mode needs a cell to replace: the cell of the parent
// index. A drop between top-level rows, or a paste with no current cell, has
// none; it inserts the rows instead.
bool replacesCell(const ZTreeModel* model, const QModelIndex& parent)
{
    return model->replaceOnDrop && parent.isValid() && (parent.column() == 0 || parent.column() == 1);
}

// The selected rows of the view, each once, as rows of the tree model; rows
// inside a linked sub-tree stay out, as the removal leaves them alone.
QList<ZTreeItem*> selectedRows(const ZTreeModel* model, const QSortFilterProxyModel* proxy)
{
    QList<ZTreeItem*> rows;
    QSet<const ZTreeItem*> seen;
    const QModelIndexList selected = model->selectionModel->selectedIndexes();
    for (const QModelIndex& index : selected) {
        const QModelIndex source = index.model() == model ? index : proxy->mapToSource(index);
        if (!source.isValid())
            continue;
        ZTreeItem* row = model->getItem(source);
        if (seen.contains(row) || (row->linkKind != 0 && row->linkFile.isEmpty()))
            continue;
        seen.insert(row);
        rows.append(row);
    }
    return rows;
}

bool isAtOrBelow(const ZTreeItem* row, const QList<ZTreeItem*>& ancestors)
{
    for (const ZTreeItem* up = row; up; up = up->parentItem()) {
        if (ancestors.contains(up))
            return true;
    }
    return false;
}

// Qt's standard-item drag payload, in list order: Qt writes the dragged
// items last first, and their rows give the order back.
std::vector<ZDtgStreamReader::StandardItemEntry> readStandardEntries(const QByteArray& bytes)
{
    std::vector<ZDtgStreamReader::StandardItemEntry> entries;
    ZDtgStreamReader::readStandardItemPayload(bytes, &entries);
    std::stable_sort(entries.begin(), entries.end(),
        [](const auto& a, const auto& b) { return a.row != b.row ? a.row < b.row : a.column < b.column; });
    return entries;
}

int alignmentOf(const QStandardItem* item)
{
    const QVariant value = item->data(Qt::TextAlignmentRole);
    if (value.metaType() == QMetaType::fromType<Qt::Alignment>())
        return int(value.value<Qt::Alignment>());
    return value.toInt();
}

QPixmap pixmapOf(const QVariant& value)
{
    if (value.typeId() == QMetaType::QImage)
        return QPixmap::fromImage(value.value<QImage>());
    return value.value<QPixmap>();
}

// The undo command of a drop: a replace keeps only the last dropped row (it
// takes the cell's place) and deletes the others; otherwise every row is
// inserted.
ZUndoRowCommands* dropCommand(ZTreeModel* model, bool replacing, RowPairs pairs)
{
    ZUndoRowCommands* command = nullptr;
    if (replacing) {
        RowPairs last;
        if (!pairs.isEmpty())
            last.append(pairs.takeLast());
        for (const auto& unused : std::as_const(pairs))
            delete unused.second;
        command = new ZUndoRowCommands(viewProxy(model), model, undoFlags::ReplaceItem, model->selectionModel, last);
        command->setText(tr("Replace Item(s)"));
    } else {
        command = new ZUndoRowCommands(viewProxy(model), model, undoFlags::InsertChild, model->selectionModel, pairs);
        command->setText(tr("Move Item(s)"));
    }
    return command;
}

} // namespace

QMimeData* ZTreeModel::mimeData(const QModelIndexList& indexes) const
{
    const ZTreeModel* model = this;
    // A subtree travels once, with its top row: rows below a row whose
    // Field cell is listed are written as part of that row.
    QSet<const ZTreeItem*> listedRows;
    for (const QModelIndex& index : indexes) {
        if (index.isValid() && index.column() == 0)
            listedRows.insert(model->getItem(index));
    }
    QModelIndexList kept;
    for (const QModelIndex& index : indexes) {
        if (!index.isValid())
            continue;
        bool below = false;
        for (const ZTreeItem* up = model->getItem(index)->parentItem(); up && !below; up = up->parentItem())
            below = listedRows.contains(up);
        if (!below)
            kept.append(index);
    }
    if (kept.isEmpty())
        return nullptr;

    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(ZTreeModel::PayloadStreamVersion);
    encodeData(kept, stream);
    auto* data = new QMimeData;
    data->setData(dataTagFormat(), bytes);
    return data;
}

void ZTreeModel::encodeData(const QModelIndexList& indexes, QDataStream& stream) const
{
    const ZTreeModel* model = this;
    QList<ZDtgRecords::Entry> entries;
    for (const QModelIndex& index : indexes) {
        if (!index.isValid())
            continue;
        const ZTreeItem* row = model->getItem(index);
        const int column = index.column();
        const auto existing = std::find_if(
            entries.begin(), entries.end(), [row](const ZDtgRecords::Entry& entry) { return entry.row == row; });
        if (existing == entries.end()) {
            entries.append({row, column});
        } else if (existing->column != column && existing->column != -1) {
            // Both cells of the row: one whole-row entry at the second place.
            entries.erase(existing);
            entries.append({row, -1});
        }
    }
    ZDtgRecords::write(stream, entries);
}

bool ZTreeModel::dropMimeData(
    const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent)
{
    ZTreeModel* model = this;
    if (!data || (action != Qt::CopyAction && action != Qt::MoveAction))
        return false;
    ZTreeItem* parentRow = model->getItem(parent);
    const int childCount = parentRow->childCount();
    const bool replacing = replacesCell(model, parent);

    if (data->hasFormat(dataTagFormat())) {
        int targetRow = row;
        int targetColumn = -1;
        if (replacing) {
            targetRow = parent.row();
            targetColumn = parent.column();
        } else if (row == -1 || row > childCount) {
            targetRow = childCount;
        }

        // The moved rows are the view's selection, whether the view shows
        // this model through a sort proxy or directly.
        const QSortFilterProxyModel* proxy = viewProxy(model);
        const bool moving = action == Qt::MoveAction && !replacing && model->selectionModel
            && (proxy || model->selectionModel->model() == model);
        if (moving) {
            const QList<ZTreeItem*> moved = selectedRows(model, proxy);
            // Rows dropped into themselves would leave the tree with them.
            if (isAtOrBelow(parentRow, moved))
                return false;
            // The target counts rows before the move; the moved rows above it
            // leave first.
            int above = 0;
            for (const ZTreeItem* movedRow : moved) {
                if (movedRow->parentItem() == parentRow && parentRow->indexOfChild(movedRow) < targetRow)
                    ++above;
            }
            targetRow -= above;
        }

        QByteArray bytes = data->data(dataTagFormat());
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QDataStream stream(&buffer);
        stream.setVersion(ZTreeModel::PayloadStreamVersion);

        if (model->undoStack)
            model->undoStack->beginMacro(replacing ? tr("Replace Item(s)") : tr("Move Item(s)"));
        if (moving)
            push(model, makeRemoveRowsCommand(proxy, model, model->selectionModel, tr("Remove Row")));
        decodeData(targetRow, targetColumn, parent, stream);
        if (model->undoStack)
            model->undoStack->endMacro();
        model->replaceOnDrop = false;
        return true;
    }

    if (data->hasFormat(standardItemFormat())) {
        const int targetRow = row == -1 || row > childCount ? childCount : row;
        int cellColumn = column != -1 ? column : (parent.column() != -1 ? parent.column() : 0);
        cellColumn = cellColumn == 1 ? 1 : 0;

        const auto entries = readStandardEntries(data->data(standardItemFormat()));
        RowPairs pairs;
        int number = targetRow;
        for (const auto& entry : entries) {
            ZTreeItem* made = standardItem2treeItem(entry.item.get(), cellColumn, parent);
            pairs.append({replacing ? cellColumn : number++, made});
        }

        push(model, dropCommand(model, replacing, pairs));
        model->replaceOnDrop = false;
        return true;
    }
    return false;
}

bool ZTreeModel::decodeData(int row, int column, const QModelIndex& parent, QDataStream& stream)
{
    ZTreeModel* model = this;
    const bool replacing = replacesCell(model, parent) && (column == 0 || column == 1);
    RowPairs pairs = model->loadData(row, replacing ? column : -1, model->getItem(parent), stream);
    push(model, dropCommand(model, replacing, pairs));
    return true;
}

ZTreeItem* ZTreeModel::standardItem2treeItem(const QStandardItem* item, int column, const QModelIndex& parent) const
{
    auto* row = new ZTreeItem(getItem(parent));
    if (!item)
        return row;
    const QString text = item->data(Qt::DisplayRole).toString();
    row->setData(text, column, Qt::DisplayRole);
    row->setData(text, column, Qt::EditRole);
    const QVariant decoration = item->data(Qt::DecorationRole);
    row->setData(decoration, column, Qt::DecorationRole);
    row->setData(item->foreground(), column, Qt::ForegroundRole);
    row->setData(item->background(), column, Qt::BackgroundRole);
    row->setData(item->font(), column, Qt::FontRole);
    row->setData(item->toolTip(), column, Qt::ToolTipRole);
    row->setData(item->statusTip(), column, Qt::StatusTipRole);
    row->setData(alignmentOf(item), column, Qt::TextAlignmentRole);
    const QPixmap picture = pixmapOf(decoration);
    if (!picture.isNull()) {
        row->setData(
            picture.scaled(SmallDecorationEdge, SmallDecorationEdge, Qt::KeepAspectRatio, Qt::SmoothTransformation),
            column, ZTreeItem::SmallDecorationRole);
    }
    return row;
}

// --- ZTreeSortProxy ---

ZTreeSortProxy::ZTreeSortProxy(QObject* parent)
    : QSortFilterProxyModel(parent)
{ }

ZTreeModel* ZTreeSortProxy::treeModel() const
{
    return qobject_cast<ZTreeModel*>(sourceModel());
}

int ZTreeSortProxy::sourceRow(int row, const QModelIndex& parent) const
{
    if (row < 0 || row >= rowCount(parent))
        return -1;
    return mapToSource(index(row, 0, parent)).row();
}

QMimeData* ZTreeSortProxy::mimeData(const QModelIndexList& indexes) const
{
    QModelIndexList sources;
    sources.reserve(indexes.size());
    for (const QModelIndex& index : indexes)
        sources.append(mapToSource(index));
    ZTreeModel* model = treeModel();
    return model ? model->mimeData(sources) : nullptr;
}

bool ZTreeSortProxy::canDropMimeData(
    const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent) const
{
    ZTreeModel* model = treeModel();
    if (!model)
        return false;
    return model->canDropMimeData(data, action, sourceRow(row, parent), column, mapToSource(parent));
}

bool ZTreeSortProxy::dropMimeData(
    const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent)
{
    ZTreeModel* model = treeModel();
    return model && model->dropMimeData(data, action, sourceRow(row, parent), column, mapToSource(parent));
}
