#pragma once

// A DataTag tree view built from a definition file written by our own
// writer, with helpers to select and find rows the way a user points at them.

#include "DtagTestSupport.h"
#include "ZPrompt.h"
#include "ZTestSupport.h"
#include "ZTreeModelMime.h"
#include "ZTreeView.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QUndoStack>

namespace ViewTest {

using namespace DtagTest;

// The view with the drag source open to tests: synthesised drop events carry
// no source of their own.
class TestView : public ZTreeView
{
public:
    using ZTreeView::dropEvent;
    using ZTreeView::selectedIndexes;
    using ZTreeView::startDrag;
    using ZTreeView::ZTreeView;

    QPointer<QObject> source;

protected:
    QObject* dropSource(const QDropEvent*) const override { return source.data(); }
};

// Writes the rows as a definition file of that name and opens it in the
// view, replacing its tree; the rows are deleted.
inline void load(ZTreeView& view, const QList<ZTreeItem*>& rows, const QString& bare = QStringLiteral("view.dtg"))
{
    writeDefinition(bare, rows);
    view.open(dtgPath(bare), false);
    view.expandAll();
}

// The standard fixture: alpha, beta (children b1, b2), gamma, delta.
inline QList<ZTreeItem*> fixtureRows()
{
    ZTreeItem* alpha = row(QStringLiteral("alpha"));
    ZTreeItem* beta = row(QStringLiteral("beta"));
    row(QStringLiteral("b1"), beta);
    row(QStringLiteral("b2"), beta);
    return {alpha, beta, row(QStringLiteral("gamma")), row(QStringLiteral("delta"))};
}

// The first row, in pre-order, whose Field text is `name`.
inline ZTreeItem* find(const ZTreeView& view, const QString& name)
{
    std::function<ZTreeItem*(const QList<ZTreeItem*>&)> walk = [&](const QList<ZTreeItem*>& rows) -> ZTreeItem* {
        for (ZTreeItem* r : rows) {
            if (r->cell(0).text == name)
                return r;
            if (ZTreeItem* found = walk(r->children()))
                return found;
        }
        return nullptr;
    };
    return walk(view.treeModel()->getItem(QModelIndex())->children());
}

inline QModelIndex viewIndex(const ZTreeView& view, ZTreeItem* item, int column = 0)
{
    return view.proxyModel()->mapFromSource(view.treeModel()->indexOf(item, column));
}

inline QModelIndex viewIndex(const ZTreeView& view, const QString& name, int column = 0)
{
    return viewIndex(view, find(view, name), column);
}

// Selects the cells (column -1: both) of the named rows; the last one's
// cell becomes current.
inline void select(ZTreeView& view, const QStringList& rowNames, int column = -1)
{
    QItemSelectionModel* selection = view.selectionModel();
    selection->clearSelection();
    for (const QString& name : rowNames) {
        for (int c = 0; c < 2; ++c) {
            if (column == -1 || column == c)
                selection->select(viewIndex(view, name, c), QItemSelectionModel::Select);
        }
    }
    if (!rowNames.isEmpty())
        selection->setCurrentIndex(
            viewIndex(view, rowNames.last(), column == -1 ? 0 : column), QItemSelectionModel::NoUpdate);
}

inline void setCurrent(ZTreeView& view, const QString& name, int column = 0)
{
    view.selectionModel()->setCurrentIndex(viewIndex(view, name, column), QItemSelectionModel::ClearAndSelect);
}

inline QStringList topNames(const ZTreeView& view)
{
    return names(view.treeModel()->getItem(QModelIndex())->children());
}

// The rows as the view shows them, through the proxy.
inline QStringList shownNames(const ZTreeView& view)
{
    return proxyNames(*view.model());
}

inline void setClipboard(QMimeData* data)
{
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

// A prompt handler for the binary's whole run, reset per test.
inline ZScriptedPrompt* scriptedPrompt()
{
    auto handler = std::make_unique<ZScriptedPrompt>();
    ZScriptedPrompt* raw = handler.get();
    ZPrompt::setHandler(std::move(handler));
    return raw;
}

} // namespace ViewTest
