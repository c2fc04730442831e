/*
 * Turns dropped data into rows of a value list and puts the change on the undo stack. dropMimeData
 * tries the item-list format first and the DataTag tree format second; a helper for each decodes
 * the whole payload into new items before the model is touched. A move within the same list
 * removes the selected rows and inserts the new ones inside one macro, while tree rows are a plain
 * insert. The view has to set the selection model, proxy and callbacks, since the model cannot see
 * the selection or tell where a drag began by itself.
 */
#include "ZStandardItemModel.h"

#include "ZDtgRecords.h"
#include "ZDtgStreamReader.h"
#include "ZLogging.h"
#include "ZTreeItem.h"
#include "ZTreeModel.h"
#include "ZUndoValueTypeCommands.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDataStream>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QSortFilterProxyModel>
#include <QUndoStack>

#include <map>
#include <memory>

namespace {

constexpr int SourceImageRole = 267;
// The DataTag tree writes its row payload at this stream version.
constexpr int DataTagPayloadVersion = QDataStream::Qt_5_13;

QString tr(const char* text)
{
    return QCoreApplication::translate("ZStandardItemModel", text);
}

// A decoration may be stored as an image or as a pixmap. A value that cannot be read as either
// gives a null pixmap, which deriveSourceImage skips.
QPixmap pixmapOf(const QVariant& value)
{
    if (value.typeId() == QMetaType::QImage)
        return QPixmap::fromImage(value.value<QImage>());
    return value.value<QPixmap>();
}

// A source image of at most 48 × 48 from the shown decoration.
void deriveSourceImage(QStandardItem* item)
{
    const QPixmap shown = pixmapOf(item->data(Qt::DecorationRole));
    // The aspect ratio is kept, so 200 × 100 becomes 48 × 24. Smaller pictures are scaled up to
    // the same box.
    if (!shown.isNull())
        item->setData(shown.scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation), SourceImageRole);
}

// Qt's item-list payload keyed by source row, a later record replacing an
// earlier one; false when damaged.
bool readItemList(const QByteArray& bytes, std::map<int, std::unique_ptr<QStandardItem>>* rows)
{
    std::vector<ZDtgStreamReader::StandardItemEntry> entries;
    if (!ZDtgStreamReader::readStandardItemPayload(bytes, &entries))
        return false;
    // The map orders the items by source row, whatever order they were written in: records for
    // rows 5, 2, 5 come out as 2 and then the later 5. The replaced item is freed by its
    // unique_ptr.
    for (auto& entry : entries)
        (*rows)[entry.row] = std::move(entry.item);
    return true;
}

// A list row from one cell of a DataTag row.
QStandardItem* rowFromCell(const ZTreeItem& source, int column)
{
    auto* item = new QStandardItem;
    // Roles without a value are skipped, so the new item does not carry empty entries for them.
    for (int role : {0, 1, SourceImageRole, 9, 8, 6, 3, 4}) {
        const QVariant value = source.data(role, column);
        if (value.isValid())
            item->setData(value, role);
    }
    // An unset alignment is stored as 0. With drops disabled on the item itself, rows land between
    // items and not on them.
    item->setData(source.data(Qt::TextAlignmentRole, column).toInt(), Qt::TextAlignmentRole);
    item->setDragEnabled(true);
    item->setDropEnabled(false);
    return item;
}

// The DataTag row payload: records of rows of every depth one after the
// other (kind 0, child count, dragged column, row record); link records
// carry no cells and add nothing. False when damaged.
bool readDataTagRows(const QByteArray& bytes, bool singleColumn, QList<QStandardItem*>* rows)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QDataStream stream(&buffer);
    stream.setVersion(DataTagPayloadVersion);
    ZDtgStreamReader reader(stream);
    // Items gather here and reach the caller's list only after the whole payload has been read, so
    // a refusal leaves that list as it was.
    QList<QStandardItem*> made;
    while (!reader.atEnd() && reader.ok()) {
        const qint32 tag = reader.readInt32();
        if (!reader.ok())
            break;
        if (tag == ZDtgRecords::RowRecord) {
            // Read just to advance the stream: child rows follow as records of their own and the
            // list is flat, so nesting does not matter.
            reader.readInt32(); // child count
            const qint32 draggedColumn = reader.readInt32();
            ZTreeItem row(nullptr);
            if (!reader.ok() || !row.readRecord(reader))
                break;
            // Each tree row gives two list rows, or at most one when only the dragged column
            // counts: three records make six items, or three.
            for (int column : {0, 1}) {
                if (!singleColumn || column == draggedColumn)
                    made.append(rowFromCell(row, column));
            }
        } else if (tag == ZDtgRecords::DefinitionLink || tag == ZDtgRecords::HierarchyLink) {
            reader.readString();
        } else {
            // An unknown kind has no known length, so reading cannot resume after it. Failing the
            // reader ends the loop and refuses the payload.
            reader.fail(tr("unknown record kind %1").arg(tag));
        }
    }
    if (!reader.ok()) {
        qCWarning(lcDtag).noquote() << "dropMimeData: refused damaged DataTag rows:" << reader.error();
        qDeleteAll(made);
        return false;
    }
    *rows = made;
    return true;
}

} // namespace

// The first row is inserted directly and not through the stack, so it cannot be undone.
ZStandardItemModel::ZStandardItemModel(QUndoStack* undoStack, QObject* parent)
    : QStandardItemModel(parent)
    , undoStack(undoStack)
{
    insertRow(0, newValueRow(0));
}

QStringList ZStandardItemModel::mimeTypes() const
{
    QStringList types = QStandardItemModel::mimeTypes();
    types << QLatin1String(ZTreeModel::DataTagMimeType);
    return types;
}

bool ZStandardItemModel::dropMimeData(
    const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent)
{
    Q_UNUSED(column);
    Q_UNUSED(parent);
    if (!data)
        return false;
    // Qt passes -1 when the drop is not between two rows; such a drop is appended.
    if (row == -1 || row > rowCount())
        row = rowCount();

    using namespace undoValueFlags;
    using ListCommand = ZUndoValueTypeCommands<QList<QStandardItem*>>;
    const QString listFormat = QLatin1String(ZTreeModel::StandardItemMimeType);
    if (data->hasFormat(listFormat)) {
        std::map<int, std::unique_ptr<QStandardItem>> read;
        if (!readItemList(data->data(listFormat), &read))
            return true; // the format was ours; nothing damaged goes in
        QList<QStandardItem*> rows;
        for (auto& [sourceRow, item] : read) {
            deriveSourceImage(item.get());
            rows.append(item.release());
        }
        // The macro joins removal and insertion, so one undo brings back both.
        undoStack->beginMacro(tr("Move Item(s)"));
        if (action == Qt::MoveAction && isOwnDrag && isOwnDrag(data)) {
            // Counted before the removal, while selection and row numbers still match. With rows 1
            // and 3 selected and a drop before row 4, both lie above it, so the insertion row
            // becomes 4 - 2 = 2. Selected indexes are in the proxy's sorted order and must be
            // mapped to source rows before comparing.
            int above = 0;
            if (selectionModel) {
                for (const QModelIndex& index : selectionModel->selectedIndexes()) {
                    const QModelIndex source = proxyModel ? proxyModel->mapToSource(index) : index;
                    if (source.column() == 0 && source.row() < row)
                        ++above;
                }
            }
            row -= above;
            if (removeSelectedRows)
                removeSelectedRows();
        }
        auto* command = new ListCommand(rows, row, selectionModel, proxyModel, this, MoveInsertRows);
        command->setText(tr("Move Item(s)"));
        // push runs the command at once and gives the stack ownership of it, so its text is set
        // beforehand.
        undoStack->push(command);
        undoStack->endMacro();
        return true;
    }

    const QString treeFormat = QLatin1String(ZTreeModel::DataTagMimeType);
    if (data->hasFormat(treeFormat)) {
        QList<QStandardItem*> rows;
        if (!readDataTagRows(data->data(treeFormat), singleColumnDrop, &rows))
            return true;
        auto* command = new ListCommand(rows, row, selectionModel, proxyModel, this, InsertRows);
        command->setText(tr("Move Item(s)"));
        undoStack->push(command);
        return true;
    }
    return false;
}
