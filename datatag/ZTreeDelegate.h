#pragma once

#include <QStyledItemDelegate>

class QUndoStack;
class ZTreeView;

// The item delegate of every DataTag tree view. For now it paints and edits
// cells the way Qt's standard delegate does and carries the view's
// hide-formatting (training) flag. Owned by the view; GUI thread only.
class ZTreeDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // The view and the stack are not owned; the view is the parent.
    ZTreeDelegate(ZTreeView* view, QUndoStack* undoStack);
    ~ZTreeDelegate() override;

    // Set by ZTreeView::setTrainingMode: cells are shown plainly while on.
    bool trainingMode = false;

    QUndoStack* undoStack() const { return m_undoStack; }

private:
    QUndoStack* m_undoStack = nullptr;
};
