#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

class ZTreeModel;
class ZTreeView;

// The bridge from a DataTag field tree to the hashes keyed by field UUID that
// items store and editors read. Each walks every row depth first; a later row
// with the same UUID replaces an earlier one. Static functions; GUI thread.
class ZDatagTree
{
public:
    // Per field: a hierarchy-link row's row ID; otherwise the list [Value
    // cell edit value, original picture, sized picture, 48 x 48 picture].
    static QHash<QString, QVariant> extractValues(ZTreeModel* model);
    // Per field: a hierarchy-link row's row ID; otherwise the list [Value
    // cell edit value, its display text, its "numlines" property or
    // invalid].
    static QHash<QString, QVariant> extractValuesDisplay(ZTreeModel* model);
    // Per field: the list [field name, field picture].
    static QHash<QString, QVariant> extractFields(ZTreeModel* model);
    // The definition's default values: extractValues of the file at `path`
    // read into a temporary tree; empty for an empty path or a missing file.
    // The same of the model a view shows (through its proxy).
    static QHash<QString, QVariant> extractValues(ZTreeView* view);
    static QHash<QString, QVariant> extractValuesDisplay(ZTreeView* view);
    static QHash<QString, QVariant> extractFields(ZTreeView* view);
    static QHash<QString, QVariant> dtgDefaultValues(const QString& path);
};
