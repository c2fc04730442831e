#include "ZUndoRowCommands.h"

#include "ZTreeItem.h"
#include "ZTreeModel.h"

#include <QItemSelectionModel>
#include <QSet>
#include <QSortFilterProxyModel>

#include <algorithm>
#include <functional>

using namespace undoFlags;

ZUndoRowCommands::ZUndoRowCommands(const QSortFilterProxyModel* proxy, QAbstractItemModel* model,
    undoFlags::UndoRowType type, QItemSelectionModel* selectionModel, QUndoCommand* parent)
    : QUndoCommand(parent)
    , m_proxy(proxy)
    , m_model(qobject_cast<ZTreeModel*>(model))
    , m_type(type)
    , m_selection(selectionModel)
    , m_rowsOut(type == InsertRow || type == InsertChild)
{
    buildFromSelection();
    if (m_rows.isEmpty())
        setText(QStringLiteral("nop"));
}

ZUndoRowCommands::ZUndoRowCommands(const QSortFilterProxyModel* proxy, QAbstractItemModel* model,
    undoFlags::UndoRowType type, QItemSelectionModel* selectionModel, RowPairs rows, QUndoCommand* parent)
    : QUndoCommand(parent)
    , m_proxy(proxy)
    , m_model(qobject_cast<ZTreeModel*>(model))
    , m_type(type)
    , m_selection(selectionModel)
    , m_rowsOut(type == InsertRow || type == InsertChild)
{
    // A row object can stand at one place only; inserting it twice would
    // list it twice among its parent's children.
    QSet<const ZTreeItem*> taken;
    for (const auto& pair : rows) {
        if (!pair.second || taken.contains(pair.second))
            continue;
        taken.insert(pair.second);
        m_rows.append(pair);
    }
}

ZUndoRowCommands::~ZUndoRowCommands()
{
    const bool owned = m_type == ReplaceItem
        || (m_rowsOut && (m_type == InsertRow || m_type == InsertChild || m_type == RemoveRows));
    if (!owned)
        return;
    for (const auto& pair : std::as_const(m_rows))
        delete pair.second;
}

void ZUndoRowCommands::buildFromSelection()
{
    if (!m_model || !m_selection)
        return;
    ZTreeItem* root = m_model->rootItem;

    if (m_type == SwapColumns) {
        const QModelIndexList selected = m_selection->selectedIndexes();
        if (!selected.isEmpty()) {
            ZTreeItem* item = m_model->getItem(toSource(selected.first()));
            if (item != root)
                m_rows.append({0, item});
        }
        return;
    }

    const QModelIndexList candidates = (m_type == MoveRowsIn || m_type == MoveRowsOut)
        ? QModelIndexList{m_selection->currentIndex()}
        : m_selection->selectedIndexes();
    // Rows inside a linked sub-tree are restored by their link and do not
    // move or go on their own; the first row of a link does.
    QModelIndexList kept;
    for (const QModelIndex& candidate : candidates) {
        const QModelIndex source = toSource(candidate);
        const ZTreeItem* item = m_model->getItem(source);
        if (item->linkKind != 0 && item->linkFile.isEmpty())
            continue;
        kept.append(source);
    }

    struct Group
    {
        QModelIndex key;
        QList<int> rows;
    };
    QList<Group> groups;
    auto groupFor = [&](const QModelIndex& key) -> Group& {
        for (Group& group : groups) {
            if (group.key == key)
                return group;
        }
        groups.append({key, {}});
        return groups.last();
    };
    if (m_type == InsertChild) {
        if (kept.isEmpty())
            kept.append(QModelIndex());
        for (const QModelIndex& key : std::as_const(kept))
            groupFor(key).rows = {-1};
    } else {
        for (const QModelIndex& index : std::as_const(kept))
            groupFor(index.parent()).rows.append(index.row());
    }

    for (Group& group : groups) {
        ZTreeItem* parent = m_model->getItem(group.key);
        QList<int> rows = group.rows;
        const bool ascending = m_type == InsertRow || m_type == RemoveRows || m_type == MoveRowsUp;
        if (ascending)
            std::sort(rows.begin(), rows.end());
        else
            std::sort(rows.begin(), rows.end(), std::greater<int>());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        int k = ascending ? 0 : parent->childCount() - 1;

        for (const int r : std::as_const(rows)) {
            switch (m_type) {
            case InsertRow:
                ++k;
                m_rows.append({r + k, new ZTreeItem(parent)});
                break;
            case RemoveRows:
                if (ZTreeItem* row = parent->child(r))
                    m_rows.append({r, row});
                break;
            case InsertChild:
                // The children of a link row are never saved (its file
                // restores them), so a new child there would be lost.
                if (parent == root || parent->linkKind == 0)
                    m_rows.append({parent->childCount(), new ZTreeItem(parent)});
                break;
            case MoveRowsUp:
                if (r == k)
                    ++k;
                else if (ZTreeItem* row = parent->child(r))
                    m_rows.append({r, row});
                break;
            case MoveRowsDown:
                if (r == k)
                    --k;
                else if (ZTreeItem* row = parent->child(r))
                    m_rows.append({r, row});
                break;
            case MoveRowsIn:
                m_anchorRow = r - 1;
                if (r >= 1) {
                    ZTreeItem* sibling = parent->child(r - 1);
                    // Rows below a link row are not saved; moving one in
                    // there would lose it.
                    if (sibling && sibling->linkKind == 0)
                        m_rows.append({sibling->childCount(), parent->child(r)});
                }
                break;
            case MoveRowsOut:
                if (group.key.isValid()) {
                    m_anchorRow = parent->row();
                    m_rows.append({r, parent->child(r)});
                }
                break;
            default:
                break;
            }
        }
    }

    if (m_type == RemoveRows) {
        // A row goes with its ancestor; removing it on its own as well would
        // announce a change under a parent that has left the tree.
        QSet<const ZTreeItem*> removed;
        for (const auto& pair : std::as_const(m_rows))
            removed.insert(pair.second);
        m_rows.removeIf([&](const std::pair<int, ZTreeItem*>& pair) {
            for (const ZTreeItem* up = pair.second->parentItem(); up; up = up->parentItem()) {
                if (removed.contains(up))
                    return true;
            }
            return false;
        });
    }
}

void ZUndoRowCommands::redo()
{
    if (!m_model)
        return;
    switch (m_type) {
    case InsertRow:
    case InsertChild:
        insertRows();
        m_rowsOut = false;
        break;
    case RemoveRows:
        removeRows();
        m_rowsOut = true;
        break;
    case ReplaceItem:
        replaceItem();
        break;
    case SwapColumns:
        swapColumns();
        break;
    case MoveRowsUp:
        moveRowsBy(-1, false);
        break;
    case MoveRowsDown:
        moveRowsBy(1, false);
        break;
    case MoveRowsIn:
        moveRowsIn();
        break;
    case MoveRowsOut:
        moveRowsOut();
        break;
    }
}

void ZUndoRowCommands::undo()
{
    if (!m_model)
        return;
    switch (m_type) {
    case InsertRow:
    case InsertChild:
        removeRows();
        m_rowsOut = true;
        break;
    case RemoveRows:
        insertRows();
        m_rowsOut = false;
        break;
    case ReplaceItem:
        replaceItem();
        break;
    case SwapColumns:
        swapColumns();
        break;
    case MoveRowsUp:
        moveRowsBy(1, true);
        break;
    case MoveRowsDown:
        moveRowsBy(-1, true);
        break;
    case MoveRowsIn:
        moveRowsOut();
        break;
    case MoveRowsOut:
        moveRowsIn();
        break;
    }
}

bool ZUndoRowCommands::isInTree(const ZTreeItem* item) const
{
    const ZTreeItem* root = m_model->rootItem;
    for (const ZTreeItem* current = item; current != root; current = current->parentItem()) {
        const ZTreeItem* parent = current ? current->parentItem() : nullptr;
        if (!parent || parent->indexOfChild(current) < 0)
            return false;
    }
    return true;
}

QModelIndex ZUndoRowCommands::toSource(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() == m_model || !m_proxy)
        return index;
    return m_proxy->mapToSource(index);
}

QModelIndex ZUndoRowCommands::toView(ZTreeItem* item, int column) const
{
    const QModelIndex source = m_model->indexOf(item, column);
    if (m_proxy)
        return m_proxy->mapFromSource(source);
    if (m_selection && m_selection->model() == m_model)
        return source;
    return {};
}

void ZUndoRowCommands::clearSelection()
{
    if (m_selection)
        m_selection->clearSelection();
}

void ZUndoRowCommands::makeCurrent(ZTreeItem* item, int column, int flags)
{
    if (!m_selection)
        return;
    const QModelIndex index = toView(item, column);
    if (index.isValid())
        m_selection->setCurrentIndex(index, QItemSelectionModel::SelectionFlags(flags));
}

void ZUndoRowCommands::deselect(ZTreeItem* item)
{
    if (!m_selection)
        return;
    const QModelIndex index = toView(item, 0);
    if (index.isValid())
        m_selection->select(index, QItemSelectionModel::Deselect);
}

void ZUndoRowCommands::insertRows()
{
    clearSelection();
    ZTreeItem* root = m_model->rootItem;
    for (auto& [row, item] : m_rows) {
        ZTreeItem* parent = item->parentItem();
        if (!parent)
            continue;
        const int position = std::clamp(row, 0, parent->childCount());
        if (parent != root && !isInTree(parent)) {
            parent->insertChild(position, item);
            continue;
        }
        m_model->beginInsertRows(m_model->getParentIndex(item), position, position);
        parent->insertChild(position, item);
        m_model->endInsertRows();
        makeCurrent(item, 0, QItemSelectionModel::Select);
    }
}

void ZUndoRowCommands::removeRows()
{
    ZTreeItem* root = m_model->rootItem;
    for (const auto& pair : std::as_const(m_rows)) {
        ZTreeItem* item = pair.second;
        ZTreeItem* parent = item->parentItem();
        const int position = parent ? parent->indexOfChild(item) : -1;
        if (position < 0)
            continue;
        if (parent != root && !isInTree(parent)) {
            parent->removeChild(item);
            continue;
        }
        m_model->beginRemoveRows(m_model->getParentIndex(item), position, position);
        parent->removeChild(item);
        m_model->endRemoveRows();
    }

    // Removing an entry of a hierarchy makes the hierarchy's link row show
    // the entry above it. The link row is looked for among the removed row's
    // ancestors that are still in the tree, never the removed row itself.
    if (m_rows.isEmpty())
        return;
    const ZTreeItem* removed = m_rows.last().second;
    if (removed->data(ZTreeItem::LinkKindRole, 0).toInt() != 2)
        return;
    const ZTreeItem* formerParent = removed->parentItem();
    for (ZTreeItem* up = removed->parentItem(); up && up != root; up = up->parentItem()) {
        if (up->linkFile.isEmpty())
            continue;
        if (isInTree(up) && formerParent) {
            up->cell(1) = formerParent->cell(0);
            emit m_model->dataChanged(m_model->indexOf(up, 0), m_model->indexOf(up, 1));
        }
        break;
    }
}

void ZUndoRowCommands::replaceItem()
{
    clearSelection();
    ZTreeItem* root = m_model->rootItem;
    for (const auto& [column, holder] : std::as_const(m_rows)) {
        ZTreeItem* target = holder->parentItem();
        // The root holds the headers; a replace there, or between rows
        // (column -1), has no cell to change.
        if ((column != 0 && column != 1) || !target || target == root || !isInTree(target))
            continue;
        const ZTreeItem::Cell kept = target->cell(column);
        target->cell(column) = holder->cell(column);
        const QModelIndex changed = m_model->indexOf(target, column);
        emit m_model->dataChanged(changed, changed);
        makeCurrent(target, column, QItemSelectionModel::Select);
        holder->cell(column) = kept;
    }
}

void ZUndoRowCommands::swapColumns()
{
    ZTreeItem* item = m_rows.isEmpty() ? nullptr : m_rows.first().second;
    if (!item || !isInTree(item))
        return;
    std::swap(item->cell(0), item->cell(1));
    emit m_model->dataChanged(m_model->indexOf(item, 0), m_model->indexOf(item, 1));
}

namespace {

// Moves a row within its parent to `target` (its index after the move),
// announcing it; false when the row is not there or already in place.
bool moveWithin(ZTreeModel* model, ZTreeItem* item, int target,
    const std::function<bool(const QModelIndex&, int, int, const QModelIndex&, int)>& begin,
    const std::function<void()>& end)
{
    ZTreeItem* parent = item->parentItem();
    const int current = parent ? parent->indexOfChild(item) : -1;
    if (current < 0 || target < 0 || target >= parent->childCount() || target == current)
        return false;
    const QModelIndex parentIndex = model->getParentIndex(item);
    if (!begin(parentIndex, current, current, parentIndex, target > current ? target + 1 : target))
        return false;
    parent->removeChild(item);
    parent->insertChild(target, item);
    end();
    return true;
}

} // namespace

void ZUndoRowCommands::moveRowsBy(int step, bool reverse)
{
    auto begin = [this](const QModelIndex& sp, int f, int l, const QModelIndex& dp, int d) {
        return m_model->beginMoveRows(sp, f, l, dp, d);
    };
    auto end = [this] { m_model->endMoveRows(); };
    for (qsizetype n = 0; n < m_rows.size(); ++n) {
        auto& [row, item] = m_rows[reverse ? m_rows.size() - 1 - n : n];
        deselect(item);
        if (!moveWithin(m_model, item, row + step, begin, end))
            continue;
        row += step;
        makeCurrent(item, 0, QItemSelectionModel::Select);
    }
}

void ZUndoRowCommands::moveRowsIn()
{
    if (m_rows.isEmpty())
        return;
    const auto [position, item] = m_rows.first();
    ZTreeItem* parent = item->parentItem();
    const int current = parent ? parent->indexOfChild(item) : -1;
    ZTreeItem* newParent = parent ? parent->child(m_anchorRow) : nullptr;
    if (current < 0 || !newParent || newParent == item)
        return;
    const int destination = std::clamp(position, 0, newParent->childCount());
    if (!m_model->beginMoveRows(
            m_model->getParentIndex(item), current, current, m_model->indexOf(newParent, 0), destination))
        return;
    parent->removeChild(item);
    newParent->insertChild(destination, item);
    m_model->endMoveRows();
    makeCurrent(item, 0, QItemSelectionModel::ClearAndSelect);
}

void ZUndoRowCommands::moveRowsOut()
{
    if (m_rows.isEmpty())
        return;
    ZTreeItem* item = m_rows.first().second;
    ZTreeItem* parent = item->parentItem();
    ZTreeItem* grandparent = parent ? parent->parentItem() : nullptr;
    const int current = parent ? parent->indexOfChild(item) : -1;
    if (current < 0 || !grandparent)
        return;
    const int destination = std::clamp(m_anchorRow + 1, 0, grandparent->childCount());
    if (!m_model->beginMoveRows(
            m_model->getParentIndex(item), current, current, m_model->getParentIndex(parent), destination))
        return;
    parent->removeChild(item);
    grandparent->insertChild(destination, item);
    m_model->endMoveRows();
    makeCurrent(item, 0, QItemSelectionModel::ClearAndSelect);
}
