/*
 * Fills a ZValueTypeList with numbered rows, selects among them and reports their order. Selection
 * counts rows as the proxy shows them, while the order and row lookups use the source model, so
 * the same number can mean different items once the proxy sorts or filters.
 */
#pragma once

// Value lists built for tests: a view whose rows are "0".."n-1" with row
// IDs, selection helpers and the model's order as text.

#include "EditorsTestSupport.h"
#include "ZStandardItemModel.h"
#include "ZValueTypeList.h"

#include <QItemSelectionModel>
#include <QSortFilterProxyModel>
#include <QStandardItem>
#include <QUndoStack>

namespace ValueListTest {

inline void fill(ZValueTypeList& list, int count, int firstId = 0)
{
    ZStandardItemModel* model = list.listModel();
    list.undoStack->clear();
    model->removeRows(0, model->rowCount());
    for (int i = 0; i < count; ++i) {
        auto* item = new QStandardItem(QString::number(i));
        // With count 3 and firstId 10, the texts are 0, 1, 2 and the IDs 10, 11, 12.
        item->setData(firstId + i, 270);
        item->setDropEnabled(false);
        model->appendRow(item);
    }
}

inline void select(ZValueTypeList& list, const QList<int>& rows)
{
    // Clearing also resets the current index; an empty `rows` leaves nothing selected.
    list.selectionModel()->clear();
    for (int r : rows)
        list.selectionModel()->select(list.proxyModel()->index(r, 0), QItemSelectionModel::Select);
}

inline QString order(const ZValueTypeList& list)
{
    QStringList texts;
    for (int r = 0; r < list.listModel()->rowCount(); ++r)
        texts << list.listModel()->item(r)->text();
    return texts.join(QLatin1Char(' '));
}

inline QStandardItem* row(const ZValueTypeList& list, int r)
{
    return list.listModel()->item(r);
}

} // namespace ValueListTest
