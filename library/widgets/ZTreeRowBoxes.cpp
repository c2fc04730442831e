#include "ZTreeRowBoxes.h"

#include <QAbstractProxyModel>
#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QTreeView>
#include <QWidget>

#include <algorithm>

ZTreeRowBoxes::ZTreeRowBoxes(QTreeView* tree, QWidget* column, QList<Slot> places, QObject* parent)
    : QObject(parent)
    , m_tree(tree)
    , m_column(column)
    , m_slots(std::move(places))
{
    // Whatever moves a row, or the column against the tree, asks again.
    connect(tree->verticalScrollBar(), &QScrollBar::valueChanged, this, &ZTreeRowBoxes::schedule);
    connect(tree, &QTreeView::expanded, this, &ZTreeRowBoxes::schedule);
    connect(tree, &QTreeView::collapsed, this, &ZTreeRowBoxes::schedule);
    connect(tree->header(), &QHeaderView::sectionResized, this, &ZTreeRowBoxes::schedule);
    if (QAbstractItemModel* model = tree->model()) {
        connect(model, &QAbstractItemModel::dataChanged, this, &ZTreeRowBoxes::schedule);
        connect(model, &QAbstractItemModel::layoutChanged, this, &ZTreeRowBoxes::schedule);
        connect(model, &QAbstractItemModel::rowsInserted, this, &ZTreeRowBoxes::schedule);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &ZTreeRowBoxes::schedule);
        connect(model, &QAbstractItemModel::rowsMoved, this, &ZTreeRowBoxes::schedule);
        connect(model, &QAbstractItemModel::modelReset, this, &ZTreeRowBoxes::schedule);
    }
    tree->installEventFilter(this);
    tree->viewport()->installEventFilter(this);
    column->installEventFilter(this);
}

ZTreeRowBoxes::~ZTreeRowBoxes()
{
    if (m_tree) {
        m_tree->removeEventFilter(this);
        m_tree->viewport()->removeEventFilter(this);
    }
    if (m_column)
        m_column->removeEventFilter(this);
}

void ZTreeRowBoxes::setRows(QList<Row> rows)
{
    m_rows = std::move(rows);
    schedule();
}

void ZTreeRowBoxes::schedule()
{
    if (m_pending)
        return;
    m_pending = true;
    // Queued at the usual priority: it runs before the paint the change
    // asked for, which waits at a lower one.
    QMetaObject::invokeMethod(this, &ZTreeRowBoxes::placeIfPending, Qt::QueuedConnection);
}

void ZTreeRowBoxes::placeIfPending()
{
    if (m_pending)
        placeNow();
}

bool ZTreeRowBoxes::eventFilter(QObject* object, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Paint:
        // A paint that comes before the queued placement places first.
        if (m_tree && object == m_tree->viewport())
            placeIfPending();
        break;
    case QEvent::Show:
    case QEvent::Resize:
    case QEvent::Move:
        schedule();
        break;
    case QEvent::LayoutRequest:
    case QEvent::FontChange:
    case QEvent::StyleChange:
        // Not the column's: it asks for a layout as its boxes show or hide.
        if (object != m_column)
            schedule();
        break;
    default:
        break;
    }
    return QObject::eventFilter(object, event);
}

void ZTreeRowBoxes::placeNow()
{
    QTreeView* tree = m_tree;
    QWidget* column = m_column;
    if (!tree || !column) {
        m_pending = false;
        return;
    }
    emit aboutToPlace();
    const QAbstractItemModel* shown = tree->model();
    // The first place read lays out what the tree and its header put off
    // (a stretched last section, say); the rows are read as that leaves
    // them, so what it moves asks for no placement again.
    tree->header()->length();
    if (shown && shown->rowCount() > 0)
        tree->visualRect(shown->index(0, 0));
    m_pending = false;
    const auto* proxy = qobject_cast<const QAbstractProxyModel*>(shown);
    QWidget* viewport = tree->viewport();
    // The viewport's top in the column's coordinates: the tree's frame and
    // header lie above it.
    const int top = column->mapFromGlobal(viewport->mapToGlobal(QPoint(0, 0))).y();
    m_rowsBottom = -1;
    for (const Row& row : std::as_const(m_rows)) {
        QModelIndex index = row.index;
        if (index.isValid() && index.model() != shown)
            index = proxy && index.model() == proxy->sourceModel() ? proxy->mapFromSource(index) : QModelIndex();
        const QRect rect = index.isValid() ? tree->visualRect(index) : QRect();
        if (rect.height() > 0)
            m_rowsBottom = std::max(m_rowsBottom, rect.bottom());
        const int middle = (rect.top() + rect.bottom()) / 2;
        const bool inSight = rect.height() > 0 && middle >= 0 && middle < viewport->height();
        for (int s = 0; s < row.widgets.size(); ++s) {
            QWidget* widget = row.widgets.at(s);
            if (!widget)
                continue;
            if (!inSight) {
                widget->hide();
                continue;
            }
            const Slot slot = m_slots.value(s);
            const QRect place = slot.size.isEmpty()
                ? QRect(slot.x, top + rect.top(), column->width() - slot.x, rect.height())
                : QRect(slot.x, top + middle - slot.size.height() / 2, slot.size.width(), slot.size.height());
            if (widget->geometry() != place)
                widget->setGeometry(place);
            if (widget->isHidden())
                widget->show();
        }
    }
    emit placed();
}
