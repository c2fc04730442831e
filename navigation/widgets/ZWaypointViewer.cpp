/*
 * Edits routes and their waypoints in a dialog that works on its own copy and passes it to the
 * manager only in commit. The current route decides what the waypoint list shows, and rows are
 * matched to the data by id. Button edits change the route through ZNavEditOps first and then
 * redraw the rows with rebuildWaypoints; a drag goes the other way, and syncWaypointOrder reads
 * the new order back from the rows. While rows are being filled, ready is false so that the
 * changes this causes are not taken for renames. Hovering over a waypoint previews its view, and
 * leaving the list returns to the view the editor was opened with.
 */
#include "ZWaypointViewer.h"

#include "ZIconUtils.h"
#include "ZNavEditOps.h"
#include "ZNavEditorFrame.h"
#include "ZNavEditors.h"
#include "ZNavigationManager.h"
#include "ZPrompt.h"
#include "ZTheme.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QItemSelection>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

#include <algorithm>

void styleListItem(QListWidgetItem* row, const QString& waypointId, ZNavStyleBar::Styles styles)
{
    if (!row)
        return;
    // An empty QVariant clears the role, so a row that loses its style falls back to the list's
    // look. The font needs contains() because a default QFont is not recognisable as unset,
    // whereas an unset colour is simply invalid.
    row->setData(Qt::FontRole,
        styles.fonts && styles.fonts->contains(waypointId) ? QVariant(styles.fonts->value(waypointId)) : QVariant());
    const QColor text = styles.colors ? styles.colors->value(waypointId) : QColor();
    row->setData(Qt::ForegroundRole, text.isValid() ? QVariant(QBrush(text)) : QVariant());
    const QColor bg = styles.bgColors ? styles.bgColors->value(waypointId) : QColor();
    row->setData(Qt::BackgroundRole, bg.isValid() ? QVariant(QBrush(bg)) : QVariant());
}

ZWaypointViewer::ZWaypointViewer(QHash<QString, ZWaypointStruct> routes_, double viewPercent, QPointF centre,
    ZNavigationManager* manager, QWidget* parent)
    : ZNavEditorFrame(QStringLiteral("Waypoint Editor"), QStringLiteral("Routes"), QStringLiteral("route"), parent)
    , routes(std::move(routes_))
    , openingPercent(viewPercent)
    , openingCentre(centre)
    , navManager(manager)
{
    setMinimumSize(680, 460);
    resize(750, 520);

    const QString tip = tr("Tip: while renaming, you can paste emoji");
    m_waypointList = new QListWidget(this);
    for (QListWidget* list : {m_nameList, m_waypointList}) {
        list->setAlternatingRowColors(true);
        list->setToolTip(tip);
    }
    m_waypointList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_waypointList->setDragDropMode(QAbstractItemView::InternalMove);
    m_waypointList->setDefaultDropAction(Qt::MoveAction);
    // The entered signal that drives preview needs mouse tracking; without it, it would come only
    // while a button is held.
    m_waypointList->viewport()->setMouseTracking(true);
    // Rows are drawn on the viewport, so the Leave event that ends a preview arrives there and not
    // at the list.
    m_waypointList->viewport()->installEventFilter(this);
    m_waypointList->installEventFilter(this);
    guardRenames(m_waypointList);

    // Routes are kept by id without an order, so the route list has no move
    // buttons: an order set there could not be saved.
    m_addWaypoint = smallButton(QStringLiteral("add"), QStringLiteral("Add"), QStringLiteral("Add waypoint"));
    m_removeWaypoint
        = smallButton(QStringLiteral("remove_circle"), QStringLiteral("\u2212"), QStringLiteral("Remove waypoint"));
    m_waypointUp = smallButton(QStringLiteral("arrow_upward"), QStringLiteral("\u2191"), QStringLiteral("Move up"));
    m_waypointDown
        = smallButton(QStringLiteral("arrow_downward"), QStringLiteral("\u2193"), QStringLiteral("Move down"));

    m_setToView = new QPushButton(QStringLiteral("Set to View"), this);
    m_setToView->setToolTip(QStringLiteral("Capture current view position and zoom as this waypoint"));
    m_setToView->setEnabled(false);

    m_styleBar = new ZNavStyleBar(tr("waypoint"), this);
    connectStyleBar();

    auto* right = new QWidget(this);
    auto* waypointButtons = new QHBoxLayout;
    waypointButtons->setSpacing(2);
    waypointButtons->addWidget(m_addWaypoint);
    waypointButtons->addWidget(m_removeWaypoint);
    waypointButtons->addWidget(m_waypointUp);
    waypointButtons->addWidget(m_waypointDown);
    waypointButtons->addSpacing(8);
    waypointButtons->addWidget(m_setToView);
    waypointButtons->addStretch();
    layOutEntries(right, QStringLiteral("Waypoints"), m_waypointList, m_styleBar, waypointButtons);

    layOutFrame(right, 2);

    for (auto it = routes.cbegin(); it != routes.cend(); ++it)
        listRow(m_nameList, it.key(), it->routeName);
    // The hash gives the routes in no fixed order, so they are sorted by name for display.
    m_nameList->sortItems(Qt::AscendingOrder);
    ready = true;

    connect(m_addName, &QToolButton::clicked, this, [this] {
        ready = true;
        insertRoute(QStringLiteral("New Route"));
    });
    connect(m_removeName, &QToolButton::clicked, this, &ZWaypointViewer::removeRoute);
    connect(m_addWaypoint, &QToolButton::clicked, this, [this] {
        ready = true;
        insertWaypoint(QStringLiteral("New Waypoint"));
    });
    connect(m_removeWaypoint, &QToolButton::clicked, this, &ZWaypointViewer::removeSelectedWaypoints);
    connect(m_waypointUp, &QToolButton::clicked, this, [this] { moveSelectedWaypoints(-1); });
    connect(m_waypointDown, &QToolButton::clicked, this, [this] { moveSelectedWaypoints(1); });
    connect(m_setToView, &QPushButton::clicked, this, &ZWaypointViewer::setToView);
    connect(m_nameList, &QListWidget::itemSelectionChanged, this, &ZWaypointViewer::onRouteSelectionChanged);
    connect(m_waypointList, &QListWidget::itemSelectionChanged, this, &ZWaypointViewer::updateButtonStates);
    connect(m_waypointList, &QListWidget::currentItemChanged, this, [this] { updateFontBar(); });
    // Dragging changes only the rows, so the route's order has to be read back from them.
    connect(m_waypointList->model(), &QAbstractItemModel::rowsMoved, this, [this] { syncWaypointOrder(); });
    connect(m_waypointList, &QListWidget::entered, this, &ZWaypointViewer::preview);
    connect(this, &ZNavEditorFrame::rowRenamed, this, [this](const QString& id, const QString& name) {
        // Looking the id up with find() keeps a rename for an unknown id from creating a route.
        const auto route = routes.find(id);
        if (route != routes.end())
            route->routeName = name;
    });
    connect(m_waypointList, &QListWidget::itemChanged, this, &ZWaypointViewer::onWaypointRenamed);

    // Selecting the first route comes after the connections, because it is the selection signal
    // that fills the waypoint list.
    if (!routes.isEmpty())
        m_nameList->setCurrentRow(0);
    showFrame();
}

ZWaypointViewer::~ZWaypointViewer() = default;

QString ZWaypointViewer::currentRouteID() const
{
    return itemID(m_nameList->currentItem());
}

ZNavStyleBar::Styles ZWaypointViewer::stylesOf(ZWaypointStruct& route)
{
    return ZNavEditOps::stylesOf(route);
}

void ZWaypointViewer::onRouteSelectionChanged()
{
    // Clearing comes first, so the list stays empty when no route is current.
    m_waypointList->clear();
    if (!currentRouteID().isEmpty())
        populateWaypoints(currentRouteID());
    m_setToView->setEnabled(m_waypointList->currentItem() != nullptr);
    updateFontBar();
}

void ZWaypointViewer::insertRoute(QString name)
{
    // Indexing with a new id creates the route, which starts with a name and no waypoints.
    insertRow(name, ready, [this](const QString& id, const QString& candidate) { routes[id].routeName = candidate; });
}

void ZWaypointViewer::removeRoute()
{
    removeCurrentRow(
        QStringLiteral("Remove this route and all its waypoints?"), [this](const QString& id) { routes.remove(id); });
}

// Appends rows without clearing the list, so callers clear it first. An unknown id gives an empty
// route and adds no rows.
void ZWaypointViewer::populateWaypoints(const QString& routeID)
{
    ready = false;
    // stylesOf takes a non-const reference, so it needs a named local copy and not the temporary
    // that value() returns.
    ZWaypointStruct route = routes.value(routeID);
    for (const QString& id : std::as_const(route.waypointOrder)) {
        QListWidgetItem* row = listRow(m_waypointList, id, route.waypointNames.value(id));
        styleListItem(row, id, stylesOf(route));
    }
    ready = true;
}

// Redraws the current route from the working copy, then restores the scroll position and sets
// selection and current row by id, since row numbers may have shifted. Ids that no longer exist
// are ignored; an empty selectIDs leaves nothing selected.
void ZWaypointViewer::rebuildWaypoints(const QList<QString>& selectIDs, const QString& currentID)
{
    if (currentRouteID().isEmpty())
        return;
    const int scroll = m_waypointList->verticalScrollBar()->value();
    {
        // Keeps the list from reporting selection and item changes while it is half filled. The
        // block ends with this scope, so the selection made below is reported again.
        const QSignalBlocker blocker(m_waypointList);
        m_waypointList->clear();
        populateWaypoints(currentRouteID());
    }
    QItemSelection selection;
    int current = -1;
    for (int i = 0; i < m_waypointList->count(); ++i) {
        const QString id = itemID(m_waypointList->item(i));
        const QModelIndex index = m_waypointList->model()->index(i, 0);
        if (selectIDs.contains(id))
            selection.select(index, index);
        if (current < 0 && !currentID.isEmpty() && id == currentID)
            current = i;
    }
    QItemSelectionModel* model = m_waypointList->selectionModel();
    // NoUpdate moves the current row without touching the selection; the next step then selects
    // exactly the wanted rows, which keeps a multiple selection intact.
    if (current >= 0)
        model->setCurrentIndex(m_waypointList->model()->index(current, 0), QItemSelectionModel::NoUpdate);
    model->select(selection, QItemSelectionModel::ClearAndSelect);
    // The old position is restored first; scrollToItem then scrolls only if the current row is out
    // of view.
    m_waypointList->verticalScrollBar()->setValue(scroll);
    if (current >= 0)
        m_waypointList->scrollToItem(m_waypointList->item(current));
    m_setToView->setEnabled(m_waypointList->currentItem() != nullptr);
    updateFontBar();
}

// Gives the ids from top to bottom, whatever order the rows were clicked in: rows 5, 2 and 3 come
// back as 2, 3, 5. With nothing selected, the current row counts as the selection.
QList<QString> ZWaypointViewer::selectedWaypointIDs() const
{
    QList<int> rows;
    for (const QModelIndex& index : m_waypointList->selectionModel()->selectedIndexes())
        rows.append(index.row());
    if (rows.isEmpty() && m_waypointList->currentItem())
        rows.append(m_waypointList->currentRow());
    std::sort(rows.begin(), rows.end());
    QList<QString> ids;
    for (int row : std::as_const(rows)) {
        const QString id = itemID(m_waypointList->item(row));
        if (!id.isEmpty())
            ids.append(id);
    }
    return ids;
}

// Restyles existing rows in place, so selection, scroll position and current row stay as they are,
// unlike after rebuildWaypoints.
void ZWaypointViewer::repaintWaypoints(const QList<QString>& ids)
{
    const auto route = routes.find(currentRouteID());
    if (route == routes.end())
        return;
    for (int i = 0; i < m_waypointList->count(); ++i) {
        QListWidgetItem* row = m_waypointList->item(i);
        if (ids.contains(itemID(row)))
            styleListItem(row, itemID(row), stylesOf(*route));
    }
}

void ZWaypointViewer::updateFontBar()
{
    const QString waypointId = itemID(m_waypointList->currentItem());
    const auto route = routes.constFind(currentRouteID());
    if (currentRouteID().isEmpty() || waypointId.isEmpty() || route == routes.cend()) {
        m_styleBar->setEnabled(false);
        return;
    }
    m_styleBar->setEnabled(true);
    // The first argument tells whether the waypoint has a font of its own, because value() returns
    // a default QFont for one that has none.
    m_styleBar->showStyle(route->waypointFonts.contains(waypointId), route->waypointFonts.value(waypointId),
        route->waypointColors.value(waypointId), route->waypointBgColors.value(waypointId), m_waypointList->font());
}

void ZWaypointViewer::updateButtonStates()
{
    m_setToView->setEnabled(m_waypointList->currentItem() != nullptr);
}

void ZWaypointViewer::insertWaypoint(QString name)
{
    const auto route = routes.find(currentRouteID());
    if (currentRouteID().isEmpty() || route == routes.end())
        return;
    // The current row tells insertWaypoint where the user stands in the list; -1 means there is no
    // current row.
    const int current = m_waypointList->currentItem() ? m_waypointList->currentRow() : -1;
    const QString id = ZNavEditOps::insertWaypoint(*route, current, name, {openingPercent, openingCentre});
    // The new waypoint becomes the current row here, which is why the name editor below opens on
    // it. Its view is the one the editor was opened with.
    rebuildWaypoints({id}, id);
    if (ready && m_waypointList->currentItem())
        m_waypointList->editItem(m_waypointList->currentItem());
}

void ZWaypointViewer::removeSelectedWaypoints()
{
    const QList<QString> ids = selectedWaypointIDs();
    const auto route = routes.find(currentRouteID());
    if (currentRouteID().isEmpty() || ids.isEmpty() || route == routes.end())
        return;
    const QString question
        = ids.size() == 1 ? tr("Remove this waypoint?") : tr("Remove these %1 waypoints?").arg(ids.size());
    if (ZPrompt::question(this, QString(), question, ZPrompt::Buttons(ZPrompt::Yes | ZPrompt::No), ZPrompt::No)
        != ZPrompt::Yes)
        return;
    // The returned id is the waypoint to select next; when it is empty, the list is redrawn with
    // nothing selected.
    const QString next = ZNavEditOps::removeWaypoints(*route, ids);
    if (next.isEmpty())
        rebuildWaypoints({}, QString());
    else
        rebuildWaypoints({next}, next);
}

void ZWaypointViewer::moveSelectedWaypoints(int delta)
{
    const auto route = routes.find(currentRouteID());
    if (currentRouteID().isEmpty() || route == routes.end())
        return;
    // If the rows and the stored order differ in number, say 4 rows for 5 ids, the list is redrawn
    // from the route and the move is dropped.
    if (m_waypointList->count() != route->waypointOrder.size()) {
        rebuildWaypoints({}, QString());
        return;
    }
    const QList<QString> ids = selectedWaypointIDs();
    if (!ZNavEditOps::moveWaypoints(*route, ids, delta))
        return;
    // The current id is read as an argument, before the rebuild clears the list. The moved
    // waypoints stay selected, so repeated clicks carry them further.
    rebuildWaypoints(ids, itemID(m_waypointList->currentItem()));
}

// Only the order is replaced. Names, views and styles are keyed by waypoint id and need no change
// when rows move.
void ZWaypointViewer::syncWaypointOrder()
{
    const auto route = routes.find(currentRouteID());
    if (currentRouteID().isEmpty() || route == routes.end())
        return;
    QList<QString> order;
    for (int i = 0; i < m_waypointList->count(); ++i) {
        const QString id = itemID(m_waypointList->item(i));
        if (!id.isEmpty())
            order.append(id);
    }
    route->waypointOrder = order;
}

void ZWaypointViewer::onWaypointRenamed(QListWidgetItem* row)
{
    if (!ready || !row)
        return;
    const QString id = itemID(row);
    const QStringList data = row->data(Qt::UserRole).toStringList();
    const auto route = routes.find(currentRouteID());
    // itemChanged also fires when a font or colour is set on a row, as repaintWaypoints does.
    // Comparing the text with the name stored on the row lets only real renames through.
    if (currentRouteID().isEmpty() || id.isEmpty() || route == routes.end() || row->text() == data.value(1))
        return;
    route->waypointNames.insert(id, row->text());
    // Storing the name fires itemChanged again. Renaming "A" to "B" passes the test above once;
    // the nested call finds "B" in both places and stops.
    row->setData(Qt::UserRole, QStringList{id, row->text()});
}

void ZWaypointViewer::setToView()
{
    const QString waypointId = itemID(m_waypointList->currentItem());
    const auto route = routes.find(currentRouteID());
    if (currentRouteID().isEmpty() || waypointId.isEmpty() || route == routes.end())
        return;
    // Stores the view the editor was opened with, not one that a hover preview has jumped to.
    ZNavEditOps::setWaypointView(*route, waypointId, {openingPercent, openingCentre});
}

void ZWaypointViewer::connectStyleBar()
{
    ZNavStyleScope scope = navStyleScope(
        routes, [this] { return currentRouteID(); }, &ZWaypointStruct::waypointOrder);
    // Through selectedWaypointIDs, a style change also reaches the current row when nothing is
    // selected.
    scope.chosen = [this] { return selectedWaypointIDs(); };
    scope.repaint = [this](const QList<QString>& ids) { repaintWaypoints(ids); };
    scope.font = [this] { return m_waypointList->font(); };
    scope.refresh = [this] { updateFontBar(); };
    bindStyleBar(m_styleBar, scope);
}

void ZWaypointViewer::preview(const QModelIndex& index)
{
    const QString id = itemID(m_waypointList->item(index.row()));
    const auto route = routes.constFind(currentRouteID());
    if (!index.isValid() || currentRouteID().isEmpty() || id.isEmpty() || route == routes.cend() || !navManager)
        return;
    // A waypoint without a stored view leaves the board where it is.
    const auto view = route->waypointViews.constFind(id);
    if (view != route->waypointViews.cend())
        emit navManager->requestJumpToWaypoint(view->second, view->first);
}

void ZWaypointViewer::commit()
{
    // The signal carries routes and playlists together, so the manager's own playlists are passed
    // along with the edited routes. Without a manager the dialog just closes.
    if (navManager)
        emit navManager->navEditCommitted(routes, navManager->playlists(), tr("Edit Waypoints"));
    accept();
}

bool ZWaypointViewer::eventFilter(QObject* watched, QEvent* event)
{
    // Undoes the hover preview when the pointer leaves the rows. The event is not consumed and
    // still goes to the base class.
    if (event->type() == QEvent::Leave && watched == m_waypointList->viewport() && navManager)
        emit navManager->requestJumpToWaypoint(openingCentre, openingPercent);
    return ZNavEditorFrame::eventFilter(watched, event);
}

void openWaypointEditor(const ZWaypointEditorRequest& request)
{
    // The pointer is not kept, since the dialog shows itself from its constructor and deletes
    // itself on closing.
    new ZWaypointViewer(request.routes, request.viewPercent, request.centre, request.manager, request.parent);
}
