#pragma once

#include <QList>
#include <QUndoCommand>

#include <utility>

class QAbstractItemModel;
class QItemSelectionModel;
class QModelIndex;
class QSortFilterProxyModel;
class ZTreeItem;
class ZTreeModel;

namespace undoFlags {
enum UndoRowType : int {
    InsertRow = 0,
    RemoveRows = 1,
    InsertChild = 2,
    ReplaceItem = 3,
    SwapColumns = 4,
    MoveRowsUp = 5,
    MoveRowsDown = 6,
    MoveRowsIn = 7,
    MoveRowsOut = 8,
};
} // namespace undoFlags

// The undo command for every change of the row structure of a DataTag tree:
// insert, remove, insert decoded rows, replace cells, swap the two cells of a
// row, and move rows up, down, in and out. It holds the row objects, not
// indexes, and announces every change through the tree model. Rows it has
// taken out of the tree (or made and not inserted) are owned by the command
// and deleted with it; rows in the tree never are. The proxy and selection
// model may be null (headless trees). GUI thread only.
class ZUndoRowCommands : public QUndoCommand
{
public:
    using RowPairs = QList<std::pair<int, ZTreeItem*>>;

    // Builds the rows from the selection; with nothing to do the text is
    // "nop".
    ZUndoRowCommands(const QSortFilterProxyModel* proxy, QAbstractItemModel* model, undoFlags::UndoRowType type,
        QItemSelectionModel* selectionModel, QUndoCommand* parent = nullptr);
    // Takes given (row, row) pairs, or (column, holder) pairs for ReplaceItem.
    ZUndoRowCommands(const QSortFilterProxyModel* proxy, QAbstractItemModel* model, undoFlags::UndoRowType type,
        QItemSelectionModel* selectionModel, RowPairs rows, QUndoCommand* parent = nullptr);
    ~ZUndoRowCommands() override;

    void undo() override;
    void redo() override;

    undoFlags::UndoRowType type() const { return m_type; }
    const RowPairs& rows() const { return m_rows; }
    int anchorRow() const { return m_anchorRow; }

private:
    void buildFromSelection();
    void insertRows();
    void removeRows();
    void replaceItem();
    void swapColumns();
    // Moves every held row one place up (step -1) or down (step 1), last
    // first when `reverse`.
    void moveRowsBy(int step, bool reverse);
    void moveRowsIn();
    void moveRowsOut();

    QModelIndex toSource(const QModelIndex& index) const;
    QModelIndex toView(ZTreeItem* item, int column) const;
    void clearSelection();
    void makeCurrent(ZTreeItem* item, int column, int flags);
    void deselect(ZTreeItem* item);
    bool isInTree(const ZTreeItem* item) const;

    const QSortFilterProxyModel* m_proxy = nullptr;
    ZTreeModel* m_model = nullptr;
    undoFlags::UndoRowType m_type;
    int m_anchorRow = -1;
    QItemSelectionModel* m_selection = nullptr;
    RowPairs m_rows;
    // Whether the held rows are out of the tree (and so owned here).
    bool m_rowsOut = false;
};
