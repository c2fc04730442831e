#pragma once

#include <QDataStream>
#include <QModelIndexList>
#include <QSortFilterProxyModel>

class QMimeData;
class QStandardItem;
class ZTreeItem;
class ZTreeModel;

// The drag, drop and paste side of a DataTag tree model. Rows leave it as
// the DataTag record stream ("application/x-ZelmorDataTag") and come back
// through dropMimeData, which also takes value-list entries in Qt's standard
// item format; every accepted drop is one undoable step on the model's undo
// stack. All indexes are indexes of the tree model. GUI thread only.
namespace ZTreeMime {

// The stream version of the DataTag payload on the clipboard and in drags.
constexpr int PayloadStreamVersion = QDataStream::Qt_5_13;

// A new payload for the indexes (the caller owns it), or null when nothing is
// left to drag once rows below other listed rows are dropped.
QMimeData* mimeData(const ZTreeModel* model, const QModelIndexList& indexes);

// Writes the records for the indexes; a row named by both cells is written
// once as a whole row (column -1) at the place of its second index.
void encodeData(const ZTreeModel* model, const QModelIndexList& indexes, QDataStream& stream);

// Takes a drop or paste of DataTag rows or value-list entries at (row,
// column) under `parent`; false for a null payload, another action than copy
// or move, or a payload of neither format (nothing then changes).
bool dropMimeData(
    ZTreeModel* model, const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent);

// Reads records under the parent's row and pushes the insert or replace
// command; always true (damaged data is refused and inserts nothing).
bool decodeData(ZTreeModel* model, int row, int column, const QModelIndex& parent, QDataStream& stream);

// A new row under the parent's row (not inserted) whose cell `column` takes
// the entry's text, picture, colours, font, tips and alignment.
ZTreeItem* standardItem2treeItem(
    const ZTreeModel* model, const QStandardItem* item, int column, const QModelIndex& parent);

} // namespace ZTreeMime

// The case-insensitive sort proxy between a DataTag tree model and its view.
// Drags and drops through it reach the tree model's payload functions above,
// with rows and parents translated to the model. Owned by the view.
class ZTreeSortProxy : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit ZTreeSortProxy(QObject* parent = nullptr);

    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(
        const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent) const override;
    bool dropMimeData(
        const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent) override;

private:
    ZTreeModel* treeModel() const;
    // A row of this proxy under `parent` as the row of the tree model; -1
    // (append) for -1 and for rows past the last one.
    int sourceRow(int row, const QModelIndex& parent) const;
};
