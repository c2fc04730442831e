#pragma once

#include <QModelIndexList>
#include <QSortFilterProxyModel>

class QMimeData;
class ZTreeModel;

// The case-insensitive sort proxy between a DataTag tree model and its view.
// Drags and drops through it reach the tree model's own drag and drop
// members, with rows and parents translated to the model. Owned by the view.
class ZTreeSortProxy : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit ZTreeSortProxy(QObject* parent = nullptr);

    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(
        const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent) const override;
    bool dropMimeData(
        const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent) override;

private:
    ZTreeModel* treeModel() const;
    // A row of this proxy under `parent` as the row of the tree model; -1
    // (append) for -1 and for rows past the last one.
    int sourceRow(int row, const QModelIndex& parent) const;
};
