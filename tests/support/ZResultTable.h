#pragma once

#include <QAbstractItemModel>
#include <QPixmap>
#include <QString>
#include <QTableView>
#include <QVariant>

// Reads the cells of a search's result table through its model, as the
// view asks for them.
namespace ZResultTable {

inline QModelIndex cell(const QTableView* table, int row, int column)
{
    return table && table->model() ? table->model()->index(row, column) : QModelIndex();
}

// Whether the hit has a cell in the column (a value of the field).
inline bool hasCell(const QTableView* table, int row, int column)
{
    return cell(table, row, column).data(Qt::DisplayRole).isValid();
}

inline QString text(const QTableView* table, int row, int column)
{
    return cell(table, row, column).data(Qt::DisplayRole).toString();
}

// The item file a row's hit names.
inline QString fileName(const QTableView* table, int row)
{
    return cell(table, row, 0).data(Qt::UserRole).toString();
}

inline QPixmap picture(const QTableView* table, int row, int column)
{
    return cell(table, row, column).data(Qt::DecorationRole).value<QPixmap>();
}

inline int rows(const QTableView* table)
{
    return table && table->model() ? table->model()->rowCount() : 0;
}

inline int columns(const QTableView* table)
{
    return table && table->model() ? table->model()->columnCount() : 0;
}

inline QString header(const QTableView* table, int column)
{
    return table && table->model() ? table->model()->headerData(column, Qt::Horizontal).toString() : QString();
}

// The row of the hit of `name`; -1 when none.
inline int rowOf(const QTableView* table, const QString& name)
{
    for (int row = 0; row < rows(table); ++row) {
        if (fileName(table, row) == name)
            return row;
    }
    return -1;
}

} // namespace ZResultTable
