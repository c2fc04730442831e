#pragma once

#include <QList>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSize>

class QTreeView;
class QWidget;

// Widgets kept in a column beside a tree, each level with its own row: the
// tick boxes of the search criteria and of the apply-template dialog. The
// rows move as the tree scrolls, folds, takes rows, values, widths or a
// font; each such change asks for a placement, and all asked for in one turn
// of the event loop are one placement, run once the events queued then have
// run, or sooner, as the tree's viewport starts to paint: the rows are never
// drawn in new places beside boxes in old ones. GUI thread only.
class ZTreeRowBoxes : public QObject
{
    Q_OBJECT

public:
    // Where a row's widget lies across the column: from `x`, `size` wide and
    // high, centred on the row's middle; an empty size spans the rest of the
    // column's width and the row's whole height.
    struct Slot
    {
        int x = 0;
        QSize size;
    };
    // A row of the tree, as an index of the tree's model or of the model its
    // proxy sorts, and its widgets, one a slot; children of the column.
    struct Row
    {
        QPersistentModelIndex index;
        QList<QWidget*> widgets;
    };

    ZTreeRowBoxes(QTreeView* tree, QWidget* column, QList<Slot> places, QObject* parent = nullptr);
    ~ZTreeRowBoxes() override;

    void setRows(QList<Row> rows);
    // Asks for a placement; the ones asked for before it runs are the same.
    void schedule();
    // Places every widget as the tree lays its rows out now: beside a row
    // whose middle is in sight, hidden otherwise (a folded, removed or
    // scrolled-away row).
    void placeNow();
    // After a placement: the bottom of the lowest row laid out, in sight or
    // not, in the viewport's coordinates; -1 without one.
    int rowsBottom() const { return m_rowsBottom; }

signals:
    // Just before a placement reads the rows' places, and just after it.
    void aboutToPlace();
    void placed();

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    void placeIfPending();

    QPointer<QTreeView> m_tree;
    QPointer<QWidget> m_column;
    QList<Slot> m_slots;
    QList<Row> m_rows;
    bool m_pending = false;
    int m_rowsBottom = -1;
};
