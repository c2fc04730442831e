#include "ZTreeDelegate.h"

#include "ZTreeView.h"

ZTreeDelegate::ZTreeDelegate(ZTreeView* view, QUndoStack* undoStack)
    : QStyledItemDelegate(view)
    , m_undoStack(undoStack)
{ }

ZTreeDelegate::~ZTreeDelegate() = default;
