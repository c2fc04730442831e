/*
 * Flattens a DataTag tree model into a hash from field UUID to whatever a small per-row function
 * picks, so one recursive walk serves values, display texts and field captions alike. The view
 * overloads hand their view's model to the model overloads and give an empty hash for a null view.
 * Default values come the same way, from a model built just for the call, filled from a file and
 * then discarded.
 */
#include "ZDatagTree.h"

#include "ZTreeItem.h"
#include "ZTreeModel.h"
#include "ZTreeView.h"

#include <QFileInfo>
#include <QItemSelectionModel>
#include <QSortFilterProxyModel>
#include <QUndoStack>

#include <functional>

namespace {

QHash<QString, QVariant> walk(ZTreeModel* model, const std::function<QVariant(const ZTreeItem*)>& valueOf)
{
    QHash<QString, QVariant> result;
    if (!model)
        return result;
    std::function<void(const ZTreeItem*)> visit = [&](const ZTreeItem* row) {
        for (const ZTreeItem* child : row->children()) {
            // The UUID is read from column 0, while valueOf decides which columns it reads. A
            // parent goes in before its children, so a child with the same UUID wins.
            result.insert(child->data(ZTreeItem::FieldUuidRole, 0).toString(), valueOf(child));
            visit(child);
        }
    };
    // An invalid index yields the root item, which is only the starting point: its descendants get
    // entries, it gets none itself.
    visit(model->getItem(QModelIndex()));
    return result;
}

bool isHierarchyLink(const ZTreeItem* row)
{
    return row->data(ZTreeItem::LinkKindRole, 0).toInt() == 2;
}

} // namespace

QHash<QString, QVariant> ZDatagTree::extractValues(ZTreeModel* model)
{
    return walk(model, [](const ZTreeItem* row) -> QVariant {
        if (isHierarchyLink(row))
            return row->data(ZTreeItem::RowIdRole, 0);
        QVariantList value{row->data(Qt::EditRole, 1)};
        value.append(treeItemDecorations(row, 1));
        return value;
    });
}

QHash<QString, QVariant> ZDatagTree::extractValuesDisplay(ZTreeModel* model)
{
    return walk(model, [](const ZTreeItem* row) -> QVariant {
        if (isHierarchyLink(row))
            return row->data(ZTreeItem::RowIdRole, 0);
        const QVariantHash props = row->data(ZTreeItem::ValueTypeRole, 1).toHash();
        return QVariantList{
            row->data(Qt::EditRole, 1), row->data(Qt::DisplayRole, 1), props.value(QStringLiteral("numlines"))};
    });
}

QHash<QString, QVariant> ZDatagTree::extractFields(ZTreeModel* model)
{
    return walk(model, [](const ZTreeItem* row) -> QVariant {
        return QVariantList{row->data(Qt::DisplayRole, 0), row->data(Qt::DecorationRole, 0)};
    });
}

QHash<QString, QVariant> ZDatagTree::dtgDefaultValues(const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return {};
    QList<QString> headers{QStringLiteral("Field"), QStringLiteral("Value")};
    // Declared in order of dependence: C++ destroys locals in reverse, so the selection goes
    // before its proxy and the proxy before its model.
    QUndoStack stack;
    ZTreeModel model(headers, &stack);
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    QItemSelectionModel selection(&proxy);
    model.selectionModel = &selection;
    model.openFile(path, 0, -1, QModelIndex(), false);
    const QHash<QString, QVariant> values = extractValues(&model);
    // The commands name the model's rows; they go before the model does.
    stack.clear();
    return values;
}

QHash<QString, QVariant> ZDatagTree::extractValues(ZTreeView* view)
{
    return view ? extractValues(view->treeModel()) : QHash<QString, QVariant>();
}

QHash<QString, QVariant> ZDatagTree::extractValuesDisplay(ZTreeView* view)
{
    return view ? extractValuesDisplay(view->treeModel()) : QHash<QString, QVariant>();
}

QHash<QString, QVariant> ZDatagTree::extractFields(ZTreeView* view)
{
    return view ? extractFields(view->treeModel()) : QHash<QString, QVariant>();
}
