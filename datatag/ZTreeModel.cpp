/*
 * Presents the row tree to Qt views and fills it from definition files and stored values. An
 * invalid index stands for the hidden root row, whose two cells hold the column headers; a valid
 * one carries a pointer to its row, shared by both columns. Loading a file decodes rows, works out
 * where they go and inserts them through an undo command, which is pushed on the stack or run once
 * and dropped. Stored values reach the rows by field UUID.
 */
#include "ZTreeModel.h"

#include "ZLogging.h"
#include "ZTreeItem.h"
#include "ZUndoRowCommands.h"

#include <QItemSelectionModel>
#include <QPixmap>
#include <QSortFilterProxyModel>
#include <QUndoStack>

ZTreeModel::ZTreeModel(QList<QString>& headers, QUndoStack* stack, QObject* parent)
    : QAbstractItemModel(parent)
    , undoStack(stack)
    , rootItem(new ZTreeItem(nullptr))
{
    // A new model starts with one default row. Headers beyond the second are dropped, because the
    // root row has two cells and setHeaderData refuses other sections.
    rootItem->appendChild(new ZTreeItem(rootItem));
    for (int i = 0; i < headers.size(); ++i)
        setHeaderData(i, Qt::Horizontal, headers.at(i), Qt::EditRole);
}

ZTreeModel::~ZTreeModel()
{
    delete rootItem;
}

ZTreeItem* ZTreeModel::getItem(const QModelIndex& index) const
{
    if (index.isValid()) {
        if (auto* item = static_cast<ZTreeItem*>(index.internalPointer()))
            return item;
    }
    return rootItem;
}

QModelIndex ZTreeModel::getParentIndex(ZTreeItem* item) const
{
    if (!item)
        return {};
    return indexOf(item->parentItem(), 0);
}

QModelIndex ZTreeModel::indexOf(ZTreeItem* item, int column) const
{
    if (!item || item == rootItem || !item->parentItem() || (column != 0 && column != 1))
        return {};
    const int row = item->row();
    if (row < 0)
        return {};
    return createIndex(row, column, item);
}

QModelIndex ZTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 && column != 1)
        return {};
    ZTreeItem* parentItem = getItem(parent);
    ZTreeItem* child = parentItem->child(row);
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex ZTreeModel::parent(const QModelIndex& index) const
{
    if (!index.isValid())
        return {};
    ZTreeItem* parentItem = getItem(index)->parentItem();
    if (!parentItem || parentItem == rootItem)
        return {};
    // The parent index is in column 0 even for a cell in column 1, as Qt's views expect children
    // under the first column.
    return createIndex(parentItem->row(), 0, parentItem);
}

int ZTreeModel::rowCount(const QModelIndex& parent) const
{
    return getItem(parent)->childCount();
}

int ZTreeModel::columnCount(const QModelIndex&) const
{
    return 2;
}

QVariant ZTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    ZTreeItem* item = getItem(index);
    // Ratio 0 lets the row use the screens' own ratio. The call may fill the row's display cache,
    // so reading data can change the row.
    if (role == Qt::DecorationRole || role == ZTreeItem::SmallDecorationRole)
        return item->displayDecoration(role, index.column(), 0);
    return item->data(role, index.column());
}

bool ZTreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid())
        return false;
    const bool changed = getItem(index)->setData(value, index.column(), role);
    if (changed)
        emit dataChanged(index, index);
    return changed;
}

QVariant ZTreeModel::headerData(int section, Qt::Orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    return rootItem->data(Qt::DisplayRole, section);
}

// Titles are written with the edit role and read with the display role; the root row formats one
// into the other. Both orientations share them.
bool ZTreeModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role)
{
    if (role != Qt::EditRole)
        return false;
    if (!rootItem->setData(value, section, Qt::EditRole))
        return false;
    emit headerDataChanged(orientation, section, section);
    return true;
}

QStringList ZTreeModel::mimeTypes() const
{
    return {QString::fromLatin1(DataTagMimeType), QString::fromLatin1(StandardItemMimeType)};
}

Qt::DropActions ZTreeModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

bool ZTreeModel::insertColumns(int, int, const QModelIndex&)
{
    return false;
}

bool ZTreeModel::removeColumns(int, int, const QModelIndex&)
{
    return false;
}

Qt::ItemFlags ZTreeModel::flags(const QModelIndex& index) const
{
    if (!structureEditable) {
        Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
        if (valuesEditable && index.column() > 0)
            f |= Qt::ItemIsEditable;
        return f;
    }
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    const ZTreeItem* item = getItem(index);
    const Qt::ItemFlags base = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // Nothing can be dropped into the rows of a link, and a linked
    // definition's field names are not edited where it is used.
    if (item->linkKind == 1) {
        return index.column() == 0 ? base | Qt::ItemIsDragEnabled : base | Qt::ItemIsEditable | Qt::ItemIsDragEnabled;
    }
    if (item->linkKind == 2) {
        if (!item->linkFile.isEmpty())
            return base | Qt::ItemIsEditable | Qt::ItemIsDragEnabled;
        // On a hierarchy-link row without a file of its own, the Value cell gets no flags and can
        // be neither selected nor edited.
        return index.column() == 0 ? base | Qt::ItemIsEditable : Qt::NoItemFlags;
    }
    return base | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

// With append, the parent index names the row to insert beside, not the one to insert under.
// Without it the tree is emptied and the file fills the top level.
void ZTreeModel::openFile(const QString& name, int row, int column, const QModelIndex& parent, bool append)
{
    qCInfo(lcDtag).noquote() << "openFile:" << name << (append ? "append" : "reset");
    ZTreeItem* insertParent = rootItem;
    int position = row;
    if (append) {
        // The file goes after the given row; a further row of a link hands
        // that place to its parent row, one level up.
        ZTreeItem* reached = getItem(parent);
        // From a link's further row under row 3, the position becomes 4 and the loop goes on from
        // row 3, which may belong to a link itself. A top-level row ends the climb.
        while (reached != rootItem && reached->linkKind != 0 && reached->linkFile.isEmpty() && reached->parentItem()
            && reached->parentItem() != rootItem) {
            reached = reached->parentItem();
            position = reached->row() + 1;
        }
        if (reached != rootItem && reached->parentItem())
            insertParent = reached->parentItem();
    } else {
        // Commands on the stack name rows that the reset deletes; undoing
        // across it could only reach freed rows.
        if (undoStack)
            undoStack->clear();
        beginResetModel();
        rootItem->deleteChildren();
        endResetModel();
    }
    position = std::clamp(position, 0, insertParent->childCount());

    RowPairs pairs = decodeFile(name, position, column, insertParent, append);
    qCInfo(lcDtag).noquote() << "openFile: inserting" << pairs.size() << "items";

    const auto* proxy = selectionModel ? qobject_cast<const QSortFilterProxyModel*>(selectionModel->model()) : nullptr;
    ZUndoRowCommands* command = nullptr;
    const bool replacing = replaceOnDrop && (column == 0 || column == 1) && insertParent != rootItem;
    if (replacing && !pairs.isEmpty()) {
        // The last decoded row is the replacement; the others, which no command will own, are
        // deleted here.
        const auto last = pairs.takeLast();
        for (const auto& unused : std::as_const(pairs))
            delete unused.second;
        command = new ZUndoRowCommands(proxy, this, undoFlags::ReplaceItem, selectionModel, RowPairs{last});
        command->setText(tr("Replace Item(s)"));
    } else {
        command = new ZUndoRowCommands(proxy, this, undoFlags::InsertChild, selectionModel, pairs);
        command->setText(tr("Move Item(s)"));
    }
    // A tree nobody can edit has nothing to undo; pushing the load would
    // also switch its undo action on, which walks the application's whole
    // shortcut map: a grid of thousands of read-only trees paid for every
    // tree made before each one.
    if (undoStack && (structureEditable || valuesEditable)) {
        // The stack runs the command's redo on push and takes ownership; the other branch does
        // both by hand.
        undoStack->push(command);
    } else {
        command->redo();
        delete command;
    }
}

// Visits a row before its children and leaves out the starting row. The callback must not add or
// remove siblings of the row it is given, because their list is being walked.
void ZTreeModel::visitRows(ZTreeItem* row, const std::function<void(ZTreeItem*)>& visit)
{
    for (ZTreeItem* child : row->children()) {
        visit(child);
        visitRows(child, visit);
    }
}

void ZTreeModel::insertHierarchyValue(ZTreeItem* row, const QString& entryUuid)
{
    setData(indexOf(row, 0), entryUuid, ZTreeItem::RowIdRole);
    QString title;
    QString message;
    // A hierarchy that is not cached yet is read now, so the row shows the
    // entry it names.
    const auto cached = cachedFile(row->linkFile, true, &title, &message);
    if (!cached && !title.isEmpty())
        emit fileError(title, message);
    if (cached && !cached->isEmpty()) {
        // The entry's Field cell becomes this row's Value cell, with its font and pictures. An ID
        // that is not found falls back to the first entry, whose UUID is then stored so that ID
        // and shown value agree.
        if (const ZTreeItem* entry = findItemByID(*cached, entryUuid)) {
            row->cell(1) = entry->cell(0);
        } else if (const ZTreeItem* first = cached->first()->child(0)) {
            row->cell(1) = first->cell(0);
            row->rowId = first->fieldUuid;
        }
    }
    const QModelIndex value = indexOf(row, 1);
    emit dataChanged(value, value);
}

void ZTreeModel::insertItemData(const QHash<QString, QVariant>& values)
{
    visitRows(rootItem, [&](ZTreeItem* row) {
        const auto it = values.constFind(row->fieldUuid);
        if (it == values.constEnd())
            return;
        if (row->linkKind == 2) {
            insertHierarchyValue(row, it->toString());
            return;
        }
        // A list holds the value, then the original, decoration and small picture; anything else
        // counts as a list of one. Places past the end read as empty variants, so short lists are
        // accepted.
        const QVariantList stored = it->typeId() == QMetaType::QVariantList ? it->toList() : QVariantList{*it};
        const QModelIndex value = indexOf(row, 1);
        setData(value, stored.value(0), Qt::EditRole);
        const QVariant second = stored.value(1);
        // Without a picture in second place the cell keeps the pictures it has.
        if (second.typeId() == QMetaType::QPixmap || second.typeId() == QMetaType::QImage) {
            auto picture = [&](int i) {
                const QVariant v = stored.value(i);
                return v.typeId() == QMetaType::QImage ? QPixmap::fromImage(v.value<QImage>()) : v.value<QPixmap>();
            };
            ZTreeItem::Cell& cell = row->cell(1);
            cell.originalImage = picture(1);
            cell.decoration = picture(2);
            cell.smallDecoration = picture(3);
        }
        // The pictures go into the cell directly, after the signal setData sent for the value, so
        // views have to be told again.
        emit dataChanged(value, value);
    });
}

void ZTreeModel::removeAllRows()
{
    if (undoStack)
        undoStack->clear();
    beginResetModel();
    rootItem->deleteChildren();
    endResetModel();
}

void ZTreeModel::clearItemValues()
{
    visitRows(rootItem, [](ZTreeItem* row) {
        row->setData(QVariant(), 1, Qt::EditRole);
        // Formatting an empty value still yields text for some types, 0 for a number or a date in
        // 2000, so the text has to be blanked after the value.
        row->setData(QString(), 1, Qt::DisplayRole);
        ZTreeItem::Cell& cell = row->cell(1);
        cell.originalImage = QPixmap();
        cell.decoration = QPixmap();
        cell.smallDecoration = QPixmap();
    });
    const int rows = rootItem->childCount();
    if (rows > 0)
        emit dataChanged(index(0, 0), index(rows - 1, 1));
}

// The caller keeps its rows. Deep copies with the same UUIDs go in at the top in list order, ahead
// of the rows already there.
void ZTreeModel::insertRows_fromCopy(const QList<ZTreeItem*>& rows, QSortFilterProxyModel* proxy)
{
    for (int i = 0; i < rows.size(); ++i) {
        auto* row = new ZTreeItem(rootItem);
        row->copyItemDataFrom(rows.at(i), true);
        beginInsertRows(QModelIndex(), i, i);
        rootItem->insertChild(i, row);
        endInsertRows();
        if (selectionModel) {
            // With a proxy the selection works on the proxy's indexes, so the row is mapped, and
            // only after endInsertRows has announced it.
            const QModelIndex source = index(i, 0);
            selectionModel->select(proxy ? proxy->mapFromSource(source) : source, QItemSelectionModel::Select);
        }
    }
}
