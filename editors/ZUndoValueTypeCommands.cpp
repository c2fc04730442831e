/*
 * Implements the undo steps for a list of styled rows. The value commands record a role's old
 * content in the constructor and write old or new content straight to the item; the row commands
 * hold pairs of target row and item, and insert, take out or shift those items. Removed rows are
 * taken out of the model rather than deleted, so item pointers in older commands stay valid, and
 * rowsOutside tracks who must free them. Constructors leave the model unchanged; the first redo,
 * which QUndoStack::push runs, makes the change.
 */
#include "ZUndoValueTypeCommands.h"

#include <QApplication>
#include <QBrush>
#include <QCoreApplication>
#include <QFont>
#include <QItemSelectionModel>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

#include <QSet>

#include <algorithm>

using namespace undoValueFlags;

namespace {

// The unscaled picture behind the decoration. ZValueTypeList.cpp fills the same role under its own
// constant, so the two numbers must stay equal.
constexpr int SourceImageRole = 267;
constexpr int RowIdRole = 270;

// The role may hold a QImage or a QPixmap; both come out as a pixmap, and an absent value gives a
// null one.
QPixmap pixmapOf(const QVariant& value)
{
    if (value.typeId() == QMetaType::QImage)
        return QPixmap::fromImage(value.value<QImage>());
    return value.value<QPixmap>();
}

QSize shownSize(const QStandardItem* item)
{
    return pixmapOf(item->data(Qt::DecorationRole)).size();
}

// An empty size yields a null pixmap, which shows no picture. The aspect ratio is ignored because
// the caller's size is meant exactly.
QPixmap scaledTo(const QPixmap& source, const QSize& size)
{
    if (source.isNull() || size.isEmpty())
        return QPixmap();
    return source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

namespace {
// Accepts the alignment both as Qt's flags type and as a plain integer, so that apply can store it
// as an integer in either case.
int valueOfAlignment(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<Qt::Alignment>())
        return int(value.value<Qt::Alignment>());
    return value.toInt();
}
} // namespace

int valueRowAlignment(const QStandardItem* item)
{
    const QVariant value = item->data(Qt::TextAlignmentRole);
    if (value.metaType() == QMetaType::fromType<Qt::Alignment>())
        return int(value.value<Qt::Alignment>());
    return value.toInt();
}

// Each setter marks its attribute as explicitly set, which a plain copy of the application font
// would not do. The weight is reduced to two steps: DemiBold (600) lies above Medium (500) and
// becomes Bold, while Medium itself becomes Normal.
QFont explicitDefaultFont()
{
    const QFont base = QApplication::font();
    QFont font;
    font.setPointSizeF(base.pointSizeF());
    font.setFamily(base.family());
    font.setWeight(base.weight() > QFont::Medium ? QFont::Bold : QFont::Normal);
    font.setItalic(base.style() != QFont::StyleNormal);
    font.setUnderline(base.underline());
    return font;
}

QStandardItem* newValueRow(qint64 rowId)
{
    auto* item = new QStandardItem(QCoreApplication::translate("ZValueTypeList", "New Value"));
    // Zero is stored as a 64-bit unsigned value and other IDs as 32-bit signed ones. The search
    // for the largest ID reads both through toLongLong.
    if (rowId == 0)
        item->setData(QVariant::fromValue<quint64>(0), RowIdRole);
    else
        item->setData(qint32(rowId), RowIdRole);
    // As a plain integer: the flags type has no stream form.
    item->setData(int(Qt::AlignLeft | Qt::AlignVCenter), Qt::TextAlignmentRole);
    item->setData(explicitDefaultFont(), Qt::FontRole);
    // Flags last: Qt stores changed flags as a value of their own.
    item->setFlags((item->flags() | Qt::ItemIsDragEnabled) & ~Qt::ItemIsDropEnabled);
    return item;
}

// ---- values -----------------------------------------------------------------

ZUndoValueTypeCommands<QVariant>::ZUndoValueTypeCommands(
    QStandardItem* item, QVariant newValue, UndoValueType kind, QUndoCommand* parent)
    : QUndoCommand(parent)
    , newValue(std::move(newValue))
    , item(item)
    , kind(kind)
{
    switch (kind) {
    case FontBold:
    case FontItalic:
    case FontUnderline:
    case FontFamily:
    case FontSize:
        // The role as it was (absent stays absent), so undo restores exactly.
        oldValue = item->data(Qt::FontRole);
        break;
    case Foreground:
        oldValue = item->data(Qt::ForegroundRole);
        break;
    case Background:
        oldValue = item->data(Qt::BackgroundRole);
        break;
    case Alignment:
        oldValue = item->data(Qt::TextAlignmentRole);
        break;
    case Text:
        oldValue = item->text();
        break;
    // Other kinds record nothing here, and apply ignores them as well.
    default:
        break;
    }
}

// Shared by undo and redo, which differ only in the value they pass. An invalid font, brush or
// alignment value clears the role instead of storing a default, so a row that had none gets back
// to having none.
void ZUndoValueTypeCommands<QVariant>::apply(const QVariant& value)
{
    switch (kind) {
    case FontBold:
    case FontItalic:
    case FontUnderline:
    case FontFamily:
    case FontSize:
        item->setData(value.isValid() ? QVariant(value.value<QFont>()) : QVariant(), Qt::FontRole);
        break;
    case Foreground:
    case Background: {
        const int role = kind == Foreground ? Qt::ForegroundRole : Qt::BackgroundRole;
        if (value.isNull())
            item->setData(QVariant(), role);
        else
            item->setData(value.value<QBrush>(), role);
        break;
    }
    case Alignment:
        // Stored as an integer even when the old value was of the flags type, so after an undo the
        // role can be streamed.
        item->setData(value.isValid() ? QVariant(valueOfAlignment(value)) : QVariant(), Qt::TextAlignmentRole);
        break;
    case Text:
        item->setData(value.toString(), Qt::DisplayRole);
        break;
    default:
        break;
    }
}

void ZUndoValueTypeCommands<QVariant>::undo()
{
    apply(oldValue);
}

void ZUndoValueTypeCommands<QVariant>::redo()
{
    apply(newValue);
}

// ---- decoration image -------------------------------------------------------

ZUndoValueTypeCommands<QPixmap>::ZUndoValueTypeCommands(
    QStandardItem* item, QPixmap newPixmap, UndoValueType kind, QUndoCommand* parent)
    : QUndoCommand(parent)
    , oldPixmap(pixmapOf(item->data(SourceImageRole)))
    , newPixmap(std::move(newPixmap))
    , item(item)
    , kind(kind)
    , oldSize(shownSize(item))
{ }

void ZUndoValueTypeCommands<QPixmap>::undo()
{
    // The source goes back along with the decoration, since later size commands scale from the
    // source. The decoration is then rebuilt at the size it had when the command was made.
    item->setData(oldPixmap, SourceImageRole);
    item->setData(scaledTo(oldPixmap, oldSize), Qt::DecorationRole);
}

void ZUndoValueTypeCommands<QPixmap>::redo()
{
    item->setData(newPixmap, SourceImageRole);
    // A new picture is shown at its own size; the earlier display size is not carried over.
    item->setData(newPixmap, Qt::DecorationRole);
}

// ---- decoration size --------------------------------------------------------

ZUndoValueTypeCommands<QSize>::ZUndoValueTypeCommands(
    QStandardItem* item, QSize newSize, bool, UndoValueType kind, QUndoCommand* parent)
    : QUndoCommand(parent)
    , newSize(newSize)
    , item(item)
    , kind(kind)
    , oldSize(shownSize(item))
{ }

// Scales from the source picture, not from the decoration now shown, so shrinking to 16 pixels and
// growing back to 48 loses no detail the source has.
void ZUndoValueTypeCommands<QSize>::show(const QSize& size)
{
    item->setData(scaledTo(pixmapOf(item->data(SourceImageRole)), size), Qt::DecorationRole);
}

void ZUndoValueTypeCommands<QSize>::undo()
{
    show(oldSize);
}

void ZUndoValueTypeCommands<QSize>::redo()
{
    show(newSize);
}

// ---- rows -------------------------------------------------------------------

ZUndoValueTypeCommands<QList<QStandardItem*>>::ZUndoValueTypeCommands(QList<QStandardItem*> items,
    QItemSelectionModel* selectionModel, const QSortFilterProxyModel* proxyModel, QStandardItemModel* model,
    UndoValueType kind, QUndoCommand* parent)
    : QUndoCommand(parent)
    , kind(kind)
    , selectionModel(selectionModel)
    , proxyModel(proxyModel)
    , model(model)
{
    QList<int> rows;
    if (items.isEmpty() || !items.first()) {
        if (kind != InsertRows) {
            setText(QStringLiteral("nop"));
            return;
        }
        // With no row to insert below, -1 stands for the place above the list: the loop further
        // down adds 1 and the new row lands at row 0.
        rows.append(-1);
    } else {
        for (const QStandardItem* item : std::as_const(items)) {
            // Null items and items that are not in this model are skipped, because their row
            // numbers would mean nothing here.
            if (item && item->model() == model)
                rows.append(item->row());
        }
    }
    // A row selected twice (several columns, say) counts once.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // The downward move is worked out from the bottom of the list, so its rows are needed in
    // descending order.
    if (kind == MoveRowsDown)
        std::reverse(rows.begin(), rows.end());

    switch (kind) {
    case RemoveRows:
        // Ascending order matters for undo: putting the lowest row back first makes each recorded
        // row number correct again when its turn comes.
        for (int r : std::as_const(rows))
            entries.append({r, model->item(r)});
        break;
    case InsertRows: {
        // New IDs continue from the largest in the model: with 7 as the largest, two new rows get
        // 8 and 9.
        qint64 largest = 0;
        for (int r = 0; r < model->rowCount(); ++r)
            largest = std::max(largest, model->item(r)->data(RowIdRole).toLongLong());
        qint64 i = 0;
        // Each new row goes directly below its selected one, counting those inserted before it.
        // For rows 2 and 5 the targets are 3 and 7, as the old row 5 has moved to 6 by then.
        for (int r : std::as_const(rows)) {
            ++i;
            entries.append({qint32(r + i), newValueRow(largest + i)});
        }
        // The new rows exist but are not in the model yet, so a command destroyed before its first
        // redo must free them.
        rowsOutside = true;
        break;
    }
    case MoveRowsUp: {
        // Selected rows already packed against the top cannot move and get no entry. With rows 0,
        // 1 and 3 selected, 0 and 1 match the counter and stay, and only 3 is recorded.
        int counter = 0;
        for (int r : std::as_const(rows)) {
            if (r == counter)
                ++counter;
            else
                entries.append({r, model->item(r)});
        }
        break;
    }
    case MoveRowsDown: {
        // The mirror image for the bottom: in a list of five with rows 4, 3 and 1 selected, 4 and
        // 3 stay and only 1 moves.
        int counter = model->rowCount() - 1;
        for (int r : std::as_const(rows)) {
            if (r == counter)
                --counter;
            else
                entries.append({r, model->item(r)});
        }
        break;
    }
    default:
        break;
    }
    if (entries.isEmpty())
        setText(QStringLiteral("nop"));
}

ZUndoValueTypeCommands<QList<QStandardItem*>>::ZUndoValueTypeCommands(QList<QStandardItem*> items, int row,
    QItemSelectionModel* selectionModel, const QSortFilterProxyModel* proxyModel, QStandardItemModel* model,
    UndoValueType kind, QUndoCommand* parent)
    : QUndoCommand(parent)
    , kind(kind)
    , selectionModel(selectionModel)
    , proxyModel(proxyModel)
    , model(model)
    , rowsOutside(true)
{
    for (qsizetype i = 0; i < items.size(); ++i)
        entries.append({qint32(row + i), items.at(i)});
    if (entries.isEmpty())
        setText(QStringLiteral("nop"));
}

ZUndoValueTypeCommands<QList<QStandardItem*>>::~ZUndoValueTypeCommands()
{
    // Rows back in the model belong to the model.
    if (rowsOutside) {
        for (const auto& entry : std::as_const(entries))
            delete entry.second;
    }
}

void ZUndoValueTypeCommands<QList<QStandardItem*>>::removeAll()
{
    for (const auto& entry : std::as_const(entries)) {
        // Asks each item for its present row, because every row taken out shifts those below it.
        // takeRow releases the item without deleting it, which makes the command its owner.
        const int row = entry.second->row();
        if (row >= 0)
            model->takeRow(row);
    }
    rowsOutside = true;
}

void ZUndoValueTypeCommands<QList<QStandardItem*>>::insertAll()
{
    // Cleared first, so that afterwards only the inserted rows are selected.
    if (selectionModel)
        selectionModel->clearSelection();
    for (const auto& entry : std::as_const(entries)) {
        // Clamped in case the list is now shorter than the recorded row number. The entries must
        // come in ascending order for each to land on its number.
        model->insertRow(std::clamp<int>(entry.first, 0, model->rowCount()), entry.second);
        if (kind != MoveInsertRows && selectionModel && proxyModel)
            selectionModel->setCurrentIndex(
                proxyModel->mapFromSource(entry.second->index()), QItemSelectionModel::Select);
    }
    // The model owns the rows from here on, and the destructor must leave them alone.
    rowsOutside = false;
    // Moved rows arrive unselected once; afterwards the command is an insert.
    if (kind == MoveInsertRows)
        kind = InsertRows;
}

void ZUndoValueTypeCommands<QList<QStandardItem*>>::move(int step)
{
    // The targets are updated in the entries themselves, so the opposite step leads back: a row
    // recorded at 3 goes to 2 on redo and to 3 again on undo.
    for (auto& entry : entries)
        entry.first += step;
    QList<std::pair<qint32, QStandardItem*>> ordered = entries;
    // Insertion needs ascending targets, while the entries of a downward move are in descending
    // order. Sorting a copy leaves the entries as they are.
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    // Many rows at once: taking them out one by one costs the proxy and the
    // view a pass over the whole list each, so the column is rebuilt in one.
    if (entries.size() > BulkMoveRows && model->columnCount() == 1) {
        QList<QStandardItem*> all = model->takeColumn(0);
        QSet<QStandardItem*> moving;
        for (const auto& entry : std::as_const(entries))
            moving.insert(entry.second);
        QList<QStandardItem*> rest;
        rest.reserve(all.size());
        for (QStandardItem* item : std::as_const(all)) {
            if (!moving.contains(item))
                rest.append(item);
        }
        QList<QStandardItem*> result;
        result.reserve(all.size());
        qsizetype next = 0;
        qsizetype restAt = 0;
        // Merges two ordered lists: a moving row is taken once its target is reached, otherwise
        // the next resting row. For A B C D with C going to row 1 the result is A, C, B, D.
        for (int row = 0; row < all.size(); ++row) {
            if (next < ordered.size() && ordered.at(next).first <= row)
                result.append(ordered.at(next++).second);
            else if (restAt < rest.size())
                result.append(rest.at(restAt++));
        }
        while (next < ordered.size())
            result.append(ordered.at(next++).second);
        while (restAt < rest.size())
            result.append(rest.at(restAt++));
        model->insertColumn(0, result);
        return;
    }

    // All moving rows leave before any returns; otherwise a row still waiting to move would shift
    // the targets of those already placed.
    for (const auto& entry : std::as_const(entries)) {
        const int row = entry.second->row();
        if (row >= 0)
            model->takeRow(row);
    }
    for (const auto& entry : std::as_const(ordered))
        model->insertRow(std::clamp<int>(entry.first, 0, model->rowCount()), entry.second);
}

void ZUndoValueTypeCommands<QList<QStandardItem*>>::redo()
{
    // A command without entries may still sit on the stack; running it leaves model and selection
    // alone.
    if (entries.isEmpty())
        return;
    switch (kind) {
    case RemoveRows:
        removeAll();
        break;
    case InsertRows:
    case MoveInsertRows:
        insertAll();
        break;
    case MoveRowsUp:
        move(-1);
        break;
    case MoveRowsDown:
        move(+1);
        break;
    default:
        break;
    }
}

void ZUndoValueTypeCommands<QList<QStandardItem*>>::undo()
{
    if (entries.isEmpty())
        return;
    switch (kind) {
    case RemoveRows:
        // Restored rows also become the selection, as freshly inserted ones do.
        insertAll();
        break;
    case InsertRows:
    case MoveInsertRows:
        removeAll();
        break;
    case MoveRowsUp:
        move(+1);
        break;
    case MoveRowsDown:
        move(-1);
        break;
    default:
        break;
    }
}
