#pragma once

#include <QStandardItemModel>

#include <functional>

class QItemSelectionModel;
class QSortFilterProxyModel;
class QUndoStack;

// The rows of a value list (one column, no children). Drops and pastes of
// value-list rows (Qt's item-list format) and of DataTag tree rows become
// undo commands on the list's stack; both payloads are outside input and
// are read bounded: a damaged payload is refused whole. GUI thread only;
// the stack and selection model are not owned.
class ZStandardItemModel : public QStandardItemModel
{
    Q_OBJECT

public:
    ZStandardItemModel(QUndoStack* undoStack, QObject* parent = nullptr);

    QStringList mimeTypes() const override;
    bool dropMimeData(
        const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent) override;

    // Set by the view for the drop under way: DataTag rows give only the
    // dragged column's cell.
    bool singleColumnDrop = false;
    // The view's selection model, over the sort proxy below (not owned).
    QItemSelectionModel* selectionModel = nullptr;
    const QSortFilterProxyModel* proxyModel = nullptr;
    QUndoStack* undoStack = nullptr;
    // Whether the payload of a move came from this list (the view answers;
    // without an answer a move is taken as coming from elsewhere).
    std::function<bool(const QMimeData*)> isOwnDrag;
    // Removes this list's selected rows as one "Remove Row" step (the view).
    std::function<void()> removeSelectedRows;
};
