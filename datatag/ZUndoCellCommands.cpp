#include "ZUndoCellCommands.h"

#include "ZTreeModel.h"
#include "ZUndoRowCommands.h"

#include <QImage>
#include <QModelIndex>

namespace {

constexpr int SmallDecorationEdge = 48;

ZTreeItem* rowOf(const QModelIndex& index)
{
    return index.isValid() ? static_cast<ZTreeItem*>(index.internalPointer()) : nullptr;
}

int columnOf(const QModelIndex& index)
{
    return index.column() == 1 ? 1 : 0;
}

// Tells the views about a changed cell. A row that has left the tree has no
// index and nothing to repaint.
void announce(QAbstractItemModel* model, ZTreeItem* item, int column)
{
    auto* tree = qobject_cast<ZTreeModel*>(model);
    if (!tree || !item)
        return;
    const QModelIndex index = tree->indexOf(item, column);
    if (index.isValid())
        emit tree->dataChanged(index, index);
}

QPixmap smallCopy(const QPixmap& image)
{
    if (image.isNull())
        return QPixmap();
    return image.scaled(SmallDecorationEdge, SmallDecorationEdge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// Setting these roles runs the cell's display formatting, which may also
// change its font and text colour (a web value is underlined and drawn in
// the link colour).
bool reformats(int role)
{
    return role == Qt::EditRole || role == ZTreeItem::ValueTypeRole;
}

// The link row of a hierarchy whose entry `removed` was: its first ancestor
// that names the linked file. Null when the row is no hierarchy entry.
ZTreeItem* hierarchyLinkAbove(const ZTreeItem* removed)
{
    if (!removed || removed->data(ZTreeItem::LinkKindRole, 0).toInt() != 2)
        return nullptr;
    for (ZTreeItem* up = removed->parentItem(); up && up->parentItem(); up = up->parentItem()) {
        if (!up->linkFile.isEmpty())
            return up;
    }
    return nullptr;
}

QPixmap toPixmap(const QVariant& value)
{
    if (value.typeId() == QMetaType::QImage)
        return QPixmap::fromImage(value.value<QImage>());
    return value.value<QPixmap>();
}

} // namespace

// --- ZUndoSetDataCommand ---

ZUndoSetDataCommand::ZUndoSetDataCommand(
    const QModelIndex& index, int role, const QVariant& value, QAbstractItemModel* model, QUndoCommand* parent)
    : QUndoCommand(parent)
    , item(rowOf(index))
    , column(columnOf(index))
    , role(role)
    , newValue(value)
    , model(model)
{
    if (!item)
        return;
    oldValue = item->data(role, column);
    oldFont = item->cell(column).font;
    oldForeground = item->cell(column).foreground;
}

ZUndoSetDataCommand::~ZUndoSetDataCommand() = default;

void ZUndoSetDataCommand::redo()
{
    if (!item)
        return;
    item->setData(newValue, column, role);
    if (reformats(role) && !formatted) {
        formattedFont = item->cell(column).font;
        formattedForeground = item->cell(column).foreground;
        formatted = true;
    }
    announce(model, item, column);
}

void ZUndoSetDataCommand::undo()
{
    if (!item)
        return;
    item->setData(oldValue, column, role);
    if (reformats(role) && formatted) {
        // Only what the formatting of the redo changed goes back, so a font
        // or colour set since by other means stays.
        ZTreeItem::Cell& cell = item->cell(column);
        if (cell.font == formattedFont && formattedFont != oldFont)
            cell.font = oldFont;
        if (cell.foreground == formattedForeground && formattedForeground != oldForeground)
            cell.foreground = oldForeground;
    }
    announce(model, item, column);
}

// --- ZUndoImageCommand ---

ZUndoImageCommand::ZUndoImageCommand(
    const QModelIndex& index, const QPixmap& image, QAbstractItemModel* model, QUndoCommand* parent)
    : QUndoCommand(parent)
    , item(rowOf(index))
    , column(columnOf(index))
    , newImage(image)
    , model(model)
{
    if (!item)
        return;
    const ZTreeItem::Cell& cell = item->cell(column);
    oldImage = cell.originalImage;
    oldDecoration = cell.decoration;
    oldSmallDecoration = cell.smallDecoration;
}

ZUndoImageCommand::~ZUndoImageCommand() = default;

void ZUndoImageCommand::redo()
{
    if (!item)
        return;
    ZTreeItem::Cell cell = item->cell(column);
    const ZDecorationSet set = makeDecorationSet(newImage, 0);
    cell.originalImage = set.originalImage;
    cell.decoration = set.decoration;
    cell.smallDecoration = set.smallDecoration;
    item->cell(column) = cell;
    announce(model, item, column);
}

void ZUndoImageCommand::undo()
{
    if (!item)
        return;
    // The pictures shown before are kept as they were rather than scaled
    // again from the original, so undo gives back the same pixels at the
    // same size even when that size did not keep the image's ratio.
    ZTreeItem::Cell cell = item->cell(column);
    cell.originalImage = oldImage;
    cell.decoration = oldDecoration;
    cell.smallDecoration = oldSmallDecoration;
    item->cell(column) = cell;
    announce(model, item, column);
}

// --- ZUndoImageResizeCommand ---

ZUndoImageResizeCommand::ZUndoImageResizeCommand(
    const QModelIndex& index, const QSize& size, bool keepRatio, QAbstractItemModel* model, QUndoCommand* parent)
    : QUndoCommand(parent)
    , item(rowOf(index))
    , column(columnOf(index))
    , newSize(size)
    , keepRatio(keepRatio)
    , model(model)
{
    if (!item)
        return;
    oldDecoration = item->cell(column).decoration;
}

ZUndoImageResizeCommand::~ZUndoImageResizeCommand() = default;

void ZUndoImageResizeCommand::redo()
{
    if (!item)
        return;
    ZTreeItem::Cell cell = item->cell(column);
    if (cell.originalImage.isNull() || newSize.isEmpty()) {
        cell.decoration = QPixmap();
    } else {
        cell.decoration = cell.originalImage.scaled(
            newSize, keepRatio ? Qt::KeepAspectRatio : Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    item->cell(column) = cell;
    announce(model, item, column);
}

void ZUndoImageResizeCommand::undo()
{
    if (!item)
        return;
    // Scaling the original to the old size with this command's ratio mode
    // would not give the old decoration back when that one was made with the
    // other mode; the decoration itself is kept instead.
    ZTreeItem::Cell cell = item->cell(column);
    cell.decoration = oldDecoration;
    item->cell(column) = cell;
    announce(model, item, column);
}

// --- ZUndoHierarchyIndexCommand ---

ZUndoHierarchyIndexCommand::ZUndoHierarchyIndexCommand(
    const QModelIndex& index, int value, QAbstractItemModel* model, QUndoCommand* parent)
    : QUndoCommand(parent)
    , item(rowOf(index))
    , column(columnOf(index))
    , newIndex(value)
    , model(model)
{
    if (item)
        oldIndex = item->cell(column).value.toInt();
}

ZUndoHierarchyIndexCommand::~ZUndoHierarchyIndexCommand() = default;

void ZUndoHierarchyIndexCommand::apply(int value)
{
    if (!item)
        return;
    ZTreeItem::Cell cell = item->cell(column);
    cell.value = QVariant(value);
    item->cell(column) = cell;
    announce(model, item, column);

    for (ZTreeItem* up = item; up && up->parentItem(); up = up->parentItem()) {
        if (up->data(ZTreeItem::LinkFileRole, 0).toString().isEmpty())
            continue;
        up->cell(1) = item->cell(0);
        if (auto* tree = qobject_cast<ZTreeModel*>(model)) {
            const QModelIndex link = tree->indexOf(up, 0);
            if (link.isValid())
                emit tree->dataChanged(link, link);
        }
        break;
    }
}

void ZUndoHierarchyIndexCommand::redo()
{
    apply(newIndex);
}

void ZUndoHierarchyIndexCommand::undo()
{
    apply(oldIndex);
}

// --- ZUndoLinkValueCommand ---

ZUndoLinkValueCommand::ZUndoLinkValueCommand(ZTreeItem* linkRow, ZTreeModel* model, QUndoCommand* parent)
    : QUndoCommand(parent)
    , linkRow(linkRow)
    , model(model)
{
    if (linkRow)
        kept = linkRow->cell(1);
}

ZUndoLinkValueCommand::~ZUndoLinkValueCommand() = default;

void ZUndoLinkValueCommand::redo() { }

void ZUndoLinkValueCommand::undo()
{
    if (!linkRow)
        return;
    linkRow->cell(1) = kept;
    announce(model, linkRow, 1);
}

// --- helpers ---

QUndoCommand* makeRemoveRowsCommand(
    const QSortFilterProxyModel* proxy, ZTreeModel* model, QItemSelectionModel* selectionModel, const QString& text)
{
    auto* rows = new ZUndoRowCommands(proxy, model, undoFlags::RemoveRows, selectionModel);
    ZTreeItem* link = rows->rows().isEmpty() ? nullptr : hierarchyLinkAbove(rows->rows().last().second);
    if (!link) {
        rows->setText(text);
        return rows;
    }
    // A command cannot adopt one made without parent, so the removal is made
    // again as the group's first child (it only read the selection so far).
    // Children redo in order and undo in reverse: the link row's cell is put
    // back before the entry returns.
    delete rows;
    auto* group = new QUndoCommand(text);
    new ZUndoRowCommands(proxy, model, undoFlags::RemoveRows, selectionModel, group);
    new ZUndoLinkValueCommand(link, model, group);
    return group;
}

ZDecorationSet makeDecorationSet(const QPixmap& image, int size)
{
    ZDecorationSet set;
    if (image.isNull())
        return set;
    set.originalImage = image;
    set.decoration = size > 0 ? image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation) : image;
    set.smallDecoration = smallCopy(image);
    return set;
}

void takeCellPixmaps(ZTreeItem* row, QList<QVariant>& values, int column)
{
    if (!row)
        return;
    auto takeFront = [&values]() { return values.isEmpty() ? QPixmap() : toPixmap(values.takeFirst()); };
    ZTreeItem::Cell& cell = row->cell(column);
    cell.originalImage = takeFront();
    cell.decoration = takeFront();
    cell.smallDecoration = takeFront();
}
