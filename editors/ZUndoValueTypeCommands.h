#pragma once

#include <QList>
#include <QPixmap>
#include <QSize>
#include <QUndoCommand>
#include <QVariant>

#include <utility>

class QItemSelectionModel;
class QSortFilterProxyModel;
class QStandardItem;
class QStandardItemModel;

namespace undoValueFlags {
// What a value-list command changes. 8 and 15 name no kind.
enum UndoValueType {
    FontBold = 0,
    FontItalic = 1,
    FontUnderline = 2,
    FontFamily = 3,
    FontSize = 4,
    Foreground = 5,
    Background = 6,
    Alignment = 7,
    Text = 9,
    DecorationImage = 10,
    DecorationSize = 11,
    RemoveRows = 12,
    InsertRows = 13,
    MoveInsertRows = 14,
    MoveRowsUp = 16,
    MoveRowsDown = 17,
};
} // namespace undoValueFlags

// The undo commands of a value list, one instantiation per kind of value.
// Commands never merge. Item, model, proxy and selection pointers are not
// owned; a list command owns the rows it holds while they are out of the
// model and frees them with itself. GUI thread only.
template <class T> class ZUndoValueTypeCommands;

template <> class ZUndoValueTypeCommands<QVariant> : public QUndoCommand
{
public:
    ZUndoValueTypeCommands(
        QStandardItem* item, QVariant newValue, undoValueFlags::UndoValueType kind, QUndoCommand* parent = nullptr);
    void undo() override;
    void redo() override;

private:
    void apply(const QVariant& value);

    QVariant oldValue;
    QVariant newValue;
    QStandardItem* item;
    undoValueFlags::UndoValueType kind;
};

template <> class ZUndoValueTypeCommands<QPixmap> : public QUndoCommand
{
public:
    ZUndoValueTypeCommands(
        QStandardItem* item, QPixmap newPixmap, undoValueFlags::UndoValueType kind, QUndoCommand* parent = nullptr);
    void undo() override;
    void redo() override;

private:
    QPixmap oldPixmap;
    QPixmap newPixmap;
    QStandardItem* item;
    undoValueFlags::UndoValueType kind;
    QSize oldSize{-1, -1};
};

template <> class ZUndoValueTypeCommands<QSize> : public QUndoCommand
{
public:
    // The flag is accepted for the tree's signature and has no effect here.
    ZUndoValueTypeCommands(QStandardItem* item, QSize newSize, bool flag, undoValueFlags::UndoValueType kind,
        QUndoCommand* parent = nullptr);
    void undo() override;
    void redo() override;

private:
    void show(const QSize& size);

    QSize newSize;
    QStandardItem* item;
    undoValueFlags::UndoValueType kind;
    QSize oldSize{-1, -1};
};

template <> class ZUndoValueTypeCommands<QList<QStandardItem*>> : public QUndoCommand
{
public:
    // Over rows already in the model (remove, insert below, move up, down).
    ZUndoValueTypeCommands(QList<QStandardItem*> items, QItemSelectionModel* selectionModel,
        const QSortFilterProxyModel* proxyModel, QStandardItemModel* model, undoValueFlags::UndoValueType kind,
        QUndoCommand* parent = nullptr);
    // Over new rows (not in any model) put in at `row` onwards; the command
    // owns them until it first runs.
    ZUndoValueTypeCommands(QList<QStandardItem*> items, int row, QItemSelectionModel* selectionModel,
        const QSortFilterProxyModel* proxyModel, QStandardItemModel* model, undoValueFlags::UndoValueType kind,
        QUndoCommand* parent = nullptr);
    ~ZUndoValueTypeCommands() override;
    void undo() override;
    void redo() override;

    // Moves of more rows than this rebuild the list in one pass.
    static constexpr qsizetype BulkMoveRows = 64;

    // Nothing to do: the command has no entries.
    bool isNop() const { return entries.isEmpty(); }

private:
    void removeAll();
    void insertAll();
    void move(int step);

    QList<std::pair<qint32, QStandardItem*>> entries;
    undoValueFlags::UndoValueType kind;
    QItemSelectionModel* selectionModel;
    const QSortFilterProxyModel* proxyModel;
    QStandardItemModel* model;
    // The entries' rows are out of the model (and owned by the command).
    bool rowsOutside = false;
};

// A new value row: "New Value", the row ID, left and vertically centred,
// drag enabled and drop disabled, and the application font with every
// attribute set explicitly. The caller owns it.
QStandardItem* newValueRow(qint64 rowId);
// The application font with family, size, weight, style and underline set.
QFont explicitDefaultFont();
// The row's alignment flags (role 7) as an integer, 0 when it has none.
int valueRowAlignment(const QStandardItem* item);
