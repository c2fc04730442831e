#pragma once

#include <QBrush>
#include <QFont>
#include <QList>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QUndoCommand>
#include <QVariant>

#include "ZTreeItem.h"

class QAbstractItemModel;
class QItemSelectionModel;
class QModelIndex;
class QSortFilterProxyModel;
class ZTreeModel;

// The undo commands that change one cell of a DataTag tree row. Each holds
// the row object and the column (never a row number, so it stays right while
// rows are sorted, moved or re-parented), writes through the row's own cell
// storage and announces the cell through the tree model. The index given to
// a constructor is an index of the tree model, never of a proxy. None merges
// and none sets a text: their creators group them in macros. GUI thread only.

// One role of a cell. Undo gives the role its old value back; when setting
// the value re-formatted the cell (edit value, value type), the font and text
// colour that the formatting changed are put back too.
class ZUndoSetDataCommand : public QUndoCommand
{
public:
    ZUndoSetDataCommand(const QModelIndex& index, int role, const QVariant& value, QAbstractItemModel* model,
        QUndoCommand* parent = nullptr);
    ~ZUndoSetDataCommand() override;

    void undo() override;
    void redo() override;

private:
    ZTreeItem* item = nullptr;
    int column = 0;
    int role = 0;
    QVariant newValue;
    QVariant oldValue;
    QAbstractItemModel* model = nullptr;
    // The formatting side effects of the first redo, undone exactly.
    QFont oldFont;
    QBrush oldForeground;
    QFont formattedFont;
    QBrush formattedForeground;
    bool formatted = false;
};

// The decoration image of a cell: redo shows the new image at its own size
// (a null image clears all three pictures); undo brings the cell's previous
// three pictures back exactly.
class ZUndoImageCommand : public QUndoCommand
{
public:
    ZUndoImageCommand(
        const QModelIndex& index, const QPixmap& image, QAbstractItemModel* model, QUndoCommand* parent = nullptr);
    ~ZUndoImageCommand() override;

    void undo() override;
    void redo() override;

private:
    ZTreeItem* item = nullptr;
    int column = 0;
    QPixmap newImage;
    // The three pictures shown before, kept as they were.
    QPixmap oldImage;
    QPixmap oldDecoration;
    QPixmap oldSmallDecoration;
    QAbstractItemModel* model = nullptr;
};

// The displayed size of a cell's decoration, scaled from its original image;
// undo brings back the decoration shown before.
class ZUndoImageResizeCommand : public QUndoCommand
{
public:
    ZUndoImageResizeCommand(const QModelIndex& index, const QSize& size, bool keepRatio, QAbstractItemModel* model,
        QUndoCommand* parent = nullptr);
    ~ZUndoImageResizeCommand() override;

    void undo() override;
    void redo() override;

private:
    ZTreeItem* item = nullptr;
    int column = 0;
    QSize newSize;
    // The decoration shown before (its size is the size to return to).
    QPixmap oldDecoration;
    bool keepRatio = true;
    QAbstractItemModel* model = nullptr;
};

// The position value of a row of a hierarchy, mirrored into the Value cell of
// the hierarchy's link row (the row itself or its first ancestor that names
// the linked file). Without such a row only the cell changes.
class ZUndoHierarchyIndexCommand : public QUndoCommand
{
public:
    ZUndoHierarchyIndexCommand(
        const QModelIndex& index, int value, QAbstractItemModel* model, QUndoCommand* parent = nullptr);
    ~ZUndoHierarchyIndexCommand() override;

    void undo() override;
    void redo() override;

    void apply(int value);

private:
    ZTreeItem* item = nullptr;
    int column = 0;
    int newIndex = 0;
    int oldIndex = 0;
    QAbstractItemModel* model = nullptr;
};

// Keeps the Value cell of a hierarchy link row as it was before a removal of
// one of the hierarchy's entries made it show the entry above; redo does
// nothing (the removal itself changes the cell), undo puts the kept cell
// back. Used as a child of the removal, after the row command.
class ZUndoLinkValueCommand : public QUndoCommand
{
public:
    ZUndoLinkValueCommand(ZTreeItem* linkRow, ZTreeModel* model, QUndoCommand* parent = nullptr);
    ~ZUndoLinkValueCommand() override;

    void undo() override;
    void redo() override;

private:
    ZTreeItem* linkRow = nullptr;
    ZTreeItem::Cell kept;
    ZTreeModel* model = nullptr;
};

// The "remove the selected rows" step: a row command of type RemoveRows with
// the text, or, when the removal takes an entry out of a linked hierarchy,
// that command and a ZUndoLinkValueCommand under one command with the text,
// so that undo also restores what the link row shows. The caller owns the
// result (normally pushes it).
QUndoCommand* makeRemoveRowsCommand(
    const QSortFilterProxyModel* proxy, ZTreeModel* model, QItemSelectionModel* selectionModel, const QString& text);

// The three pictures of a cell made from a new image.
struct ZDecorationSet
{
    QPixmap originalImage;
    // Fitted into size x size keeping the ratio; the image itself for a size
    // of 0 or less.
    QPixmap decoration;
    // Fitted into 48 x 48 keeping the ratio.
    QPixmap smallDecoration;
};
ZDecorationSet makeDecorationSet(const QPixmap& image, int size);

// Moves the first three values of a stored field value, as pixmaps (QImage
// accepted), into the cell: the unscaled image, the displayed decoration and
// the 48 x 48 decoration, taking each from the front of `values`. Missing
// values count as null pictures.
void takeCellPixmaps(ZTreeItem* row, QList<QVariant>& values, int column);
