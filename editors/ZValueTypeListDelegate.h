#pragma once

#include <QStyledItemDelegate>

class QUndoStack;

// The delegate of a value list: edits a row's text in place in the row's
// own font and colours and records each real change as one "Edit" step; in
// training mode draws every row as plain text. Indexes are those of the
// list's sort proxy. GUI thread only; the stack is not owned.
class ZValueTypeListDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    ZValueTypeListDelegate(QObject* parent, QUndoStack* undoStack);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

    QUndoStack* undoStack = nullptr;
    bool trainingMode = false;

private:
    QStyleOptionViewItem plainOption(const QStyleOptionViewItem& option, const QModelIndex& index) const;
};
