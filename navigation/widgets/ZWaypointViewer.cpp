#include "ZWaypointViewer.h"

#include "ZIconUtils.h"
#include "ZNavEditOps.h"
#include "ZNavEditorFrame.h"
#include "ZNavEditors.h"
#include "ZNavStyleOverride.h"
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

namespace {

constexpr int ButtonSide = 28;

QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setWeight(QFont::Bold);
    label->setFont(font);
    return label;
}

QToolButton* smallButton(const QString& icon, const QString& text, const QString& tip)
{
    return ZIconUtils::iconBtn(icon, text, tip, false, ButtonSide);
}

QListWidgetItem* listRow(const QString& id, const QString& name, QListWidget* list)
{
    auto* row = new QListWidgetItem(name, list);
    row->setData(Qt::UserRole, QStringList{id, name});
    row->setFlags(row->flags() | Qt::ItemIsEditable);
    return row;
}

} // namespace

void styleListItem(QListWidgetItem* row, const QString& waypointId, ZNavStyleBar::Styles styles)
{
    if (!row)
        return;
    row->setData(Qt::FontRole,
        styles.fonts && styles.fonts->contains(waypointId) ? QVariant(styles.fonts->value(waypointId)) : QVariant());
    const QColor bg = styles.bgColors ? styles.bgColors->value(waypointId) : QColor();
    QColor text = styles.colors ? styles.colors->value(waypointId) : QColor();
    if (!text.isValid() && bg.isValid())
        text = readableTextOn(bg);
    row->setData(Qt::ForegroundRole, text.isValid() ? QVariant(QBrush(text)) : QVariant());
    row->setData(Qt::BackgroundRole, bg.isValid() ? QVariant(QBrush(bg)) : QVariant());
}

ZWaypointViewer::ZWaypointViewer(QHash<QString, ZWaypointStruct> routes_, double viewPercent, QPointF centre,
    ZNavigationManager* manager, QWidget* parent)
    : QDialog(parent)
    , routes(std::move(routes_))
    , openingPercent(viewPercent)
    , openingCentre(centre)
    , navManager(manager)
{
    // The editor is opened anew each time; closing it releases it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Waypoint Editor"));
    setMinimumSize(680, 460);
    resize(750, 520);

    const QString tip = tr("Tip: while renaming, you can paste emoji");
    m_routeList = new QListWidget(this);
    m_waypointList = new QListWidget(this);
    for (QListWidget* list : {m_routeList, m_waypointList}) {
        list->setAlternatingRowColors(true);
        list->setToolTip(tip);
    }
    m_waypointList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_waypointList->setDragDropMode(QAbstractItemView::InternalMove);
    m_waypointList->setDefaultDropAction(Qt::MoveAction);
    m_waypointList->viewport()->setMouseTracking(true);
    m_waypointList->viewport()->installEventFilter(this);
    m_routeList->installEventFilter(this);
    m_waypointList->installEventFilter(this);

    // Routes are kept by id without an order, so the route list has no move
    // buttons: an order set there could not be saved.
    m_addRoute = smallButton(QStringLiteral("add"), QStringLiteral("Add"), QStringLiteral("Add route"));
    m_removeRoute
        = smallButton(QStringLiteral("remove_circle"), QStringLiteral("\u2212"), QStringLiteral("Remove route"));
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
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(4);
    rightLayout->addWidget(heading(QStringLiteral("Waypoints"), right));
    rightLayout->addWidget(m_waypointList, 1);
    rightLayout->addWidget(m_styleBar);
    rightLayout->addLayout(waypointButtons);

    auto* left = new QWidget(this);
    auto* routeButtons = new QHBoxLayout;
    routeButtons->setSpacing(2);
    routeButtons->addWidget(m_addRoute);
    routeButtons->addWidget(m_removeRoute);
    routeButtons->addStretch();
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(4);
    leftLayout->addWidget(heading(QStringLiteral("Routes"), left));
    leftLayout->addWidget(m_routeList, 1);
    leftLayout->addLayout(routeButtons);

    const ZNavEditorButtons buttons = layOutNavEditor(this, left, right, 2);
    m_save = buttons.save;
    m_cancel = buttons.cancel;

    for (auto it = routes.cbegin(); it != routes.cend(); ++it)
        listRow(it.key(), it->routeName, m_routeList);
    m_routeList->sortItems(Qt::AscendingOrder);
    ready = true;

    connect(m_addRoute, &QToolButton::clicked, this, [this] {
        ready = true;
        insertRoute(QStringLiteral("New Route"));
    });
    connect(m_removeRoute, &QToolButton::clicked, this, &ZWaypointViewer::removeRoute);
    connect(m_addWaypoint, &QToolButton::clicked, this, [this] {
        ready = true;
        insertWaypoint(QStringLiteral("New Waypoint"));
    });
    connect(m_removeWaypoint, &QToolButton::clicked, this, &ZWaypointViewer::removeSelectedWaypoints);
    connect(m_waypointUp, &QToolButton::clicked, this, [this] { moveSelectedWaypoints(-1); });
    connect(m_waypointDown, &QToolButton::clicked, this, [this] { moveSelectedWaypoints(1); });
    connect(m_setToView, &QPushButton::clicked, this, &ZWaypointViewer::setToView);
    connect(m_routeList, &QListWidget::itemSelectionChanged, this, &ZWaypointViewer::onRouteSelectionChanged);
    connect(m_waypointList, &QListWidget::itemSelectionChanged, this, &ZWaypointViewer::updateButtonStates);
    connect(m_waypointList, &QListWidget::currentItemChanged, this, [this] { updateFontBar(); });
    connect(m_waypointList->model(), &QAbstractItemModel::rowsMoved, this, [this] { syncWaypointOrder(); });
    connect(m_waypointList, &QListWidget::entered, this, &ZWaypointViewer::preview);
    connect(m_routeList, &QListWidget::itemChanged, this, &ZWaypointViewer::onRouteRenamed);
    connect(m_waypointList, &QListWidget::itemChanged, this, &ZWaypointViewer::onWaypointRenamed);
    connect(m_save, &QPushButton::clicked, this, &ZWaypointViewer::commit);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    if (!routes.isEmpty())
        m_routeList->setCurrentRow(0);
    setWindowModality(Qt::ApplicationModal);
    ZTheme::applyToWindow(this);
    connect(ZTheme::notifier(), &ZThemeNotifier::themeChanged, this, [this] { ZTheme::applyToWindow(this); });
    show();
    QTimer::singleShot(0, this, [this] { ZTheme::applyToWindow(this); });
}

ZWaypointViewer::~ZWaypointViewer() = default;

QString ZWaypointViewer::itemID(const QListWidgetItem* row)
{
    const QStringList data = row ? row->data(Qt::UserRole).toStringList() : QStringList();
    return data.isEmpty() ? QString() : data.first();
}

QString ZWaypointViewer::currentRouteID() const
{
    return itemID(m_routeList->currentItem());
}

ZNavStyleBar::Styles ZWaypointViewer::stylesOf(ZWaypointStruct& route)
{
    return ZNavEditOps::stylesOf(route);
}

void ZWaypointViewer::onRouteSelectionChanged()
{
    m_waypointList->clear();
    if (!currentRouteID().isEmpty())
        populateWaypoints(currentRouteID());
    m_setToView->setEnabled(m_waypointList->currentItem() != nullptr);
    updateFontBar();
}

void ZWaypointViewer::insertRoute(QString name)
{
    QSet<QString> names;
    for (const ZWaypointStruct& route : std::as_const(routes))
        names.insert(route.routeName);
    QString candidate = name;
    for (int n = 1; names.contains(candidate); ++n)
        candidate = name + QString::number(n);
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QListWidgetItem* row = listRow(id, candidate, m_routeList);
    ZWaypointStruct route;
    route.routeName = candidate;
    routes.insert(id, route);
    m_routeList->setCurrentItem(row);
    if (ready)
        m_routeList->editItem(row);
}

void ZWaypointViewer::removeRoute()
{
    QListWidgetItem* row = m_routeList->currentItem();
    if (!row)
        return;
    if (ZPrompt::question(this, QString(), QStringLiteral("Remove this route and all its waypoints?"),
            ZPrompt::Buttons(ZPrompt::Yes | ZPrompt::No), ZPrompt::No)
        != ZPrompt::Yes)
        return;
    routes.remove(itemID(row));
    delete m_routeList->takeItem(m_routeList->row(row));
}

void ZWaypointViewer::onRouteRenamed(QListWidgetItem* row)
{
    if (!row)
        return;
    const QStringList data = row->data(Qt::UserRole).toStringList();
    const QString id = data.value(0);
    if (id.isEmpty() || row->text() == (data.size() < 2 ? QString() : data.at(1)))
        return;
    const auto route = routes.find(id);
    if (route != routes.end())
        route->routeName = row->text();
    row->setData(Qt::UserRole, QStringList{id, row->text()});
}

void ZWaypointViewer::populateWaypoints(const QString& routeID)
{
    ready = false;
    ZWaypointStruct route = routes.value(routeID);
    for (const QString& id : std::as_const(route.waypointOrder)) {
        QListWidgetItem* row = listRow(id, route.waypointNames.value(id), m_waypointList);
        styleListItem(row, id, stylesOf(route));
    }
    ready = true;
}

void ZWaypointViewer::rebuildWaypoints(const QList<QString>& selectIDs, const QString& currentID)
{
    if (currentRouteID().isEmpty())
        return;
    const int scroll = m_waypointList->verticalScrollBar()->value();
    {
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
    if (current >= 0)
        model->setCurrentIndex(m_waypointList->model()->index(current, 0), QItemSelectionModel::NoUpdate);
    model->select(selection, QItemSelectionModel::ClearAndSelect);
    m_waypointList->verticalScrollBar()->setValue(scroll);
    if (current >= 0)
        m_waypointList->scrollToItem(m_waypointList->item(current));
    m_setToView->setEnabled(m_waypointList->currentItem() != nullptr);
    updateFontBar();
}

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
    const int current = m_waypointList->currentItem() ? m_waypointList->currentRow() : -1;
    const QString id = ZNavEditOps::insertWaypoint(*route, current, name, {openingPercent, openingCentre});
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
    if (m_waypointList->count() != route->waypointOrder.size()) {
        rebuildWaypoints({}, QString());
        return;
    }
    const QList<QString> ids = selectedWaypointIDs();
    if (!ZNavEditOps::moveWaypoints(*route, ids, delta))
        return;
    rebuildWaypoints(ids, itemID(m_waypointList->currentItem()));
}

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
    if (currentRouteID().isEmpty() || id.isEmpty() || route == routes.end() || row->text() == data.value(1))
        return;
    route->waypointNames.insert(id, row->text());
    row->setData(Qt::UserRole, QStringList{id, row->text()});
}

void ZWaypointViewer::setToView()
{
    const QString waypointId = itemID(m_waypointList->currentItem());
    const auto route = routes.find(currentRouteID());
    if (currentRouteID().isEmpty() || waypointId.isEmpty() || route == routes.end())
        return;
    ZNavEditOps::setWaypointView(*route, waypointId, {openingPercent, openingCentre});
}

void ZWaypointViewer::connectStyleBar()
{
    connect(m_styleBar, &ZNavStyleBar::fieldChanged, this, [this](ZNavStyleBar::Field field) {
        const auto route = routes.find(currentRouteID());
        if (currentRouteID().isEmpty() || route == routes.end())
            return;
        const QList<QString> ids = selectedWaypointIDs();
        m_styleBar->applyField(field, ids, stylesOf(*route), m_waypointList->font());
        repaintWaypoints(ids);
    });
    connect(m_styleBar, &ZNavStyleBar::applyAllRequested, this, [this] {
        const auto route = routes.find(currentRouteID());
        if (currentRouteID().isEmpty() || route == routes.end())
            return;
        const QList<QString> ids = route->waypointOrder;
        m_styleBar->applyWhole(ids, stylesOf(*route));
        repaintWaypoints(ids);
    });
    connect(m_styleBar, &ZNavStyleBar::resetRequested, this, [this] {
        const auto route = routes.find(currentRouteID());
        if (currentRouteID().isEmpty() || route == routes.end())
            return;
        const QList<QString> ids = selectedWaypointIDs();
        ZNavStyleBar::clear(ids, stylesOf(*route));
        repaintWaypoints(ids);
        updateFontBar();
    });
}

void ZWaypointViewer::preview(const QModelIndex& index)
{
    const QString id = itemID(m_waypointList->item(index.row()));
    const auto route = routes.constFind(currentRouteID());
    if (!index.isValid() || currentRouteID().isEmpty() || id.isEmpty() || route == routes.cend() || !navManager)
        return;
    const auto view = route->waypointViews.constFind(id);
    if (view != route->waypointViews.cend())
        emit navManager->requestJumpToWaypoint(view->second, view->first);
}

void ZWaypointViewer::commit()
{
    if (navManager)
        emit navManager->navEditCommitted(routes, navManager->playlists(), tr("Edit Waypoints"));
    accept();
}

bool ZWaypointViewer::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Leave && watched == m_waypointList->viewport() && navManager)
        emit navManager->requestJumpToWaypoint(openingCentre, openingPercent);
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F2) {
        auto* list = qobject_cast<QListWidget*>(watched);
        if (list && list->currentItem()) {
            list->editItem(list->currentItem());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void openWaypointEditor(const ZWaypointEditorRequest& request)
{
    new ZWaypointViewer(request.routes, request.viewPercent, request.centre, request.manager, request.parent);
}

void ZWaypointViewer::keyPressEvent(QKeyEvent* event)
{
    // The name editor of a list row lets Return through once it has taken
    // it; as the default button's press it would save before the new name
    // is written.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        const QWidget* focus = QApplication::focusWidget();
        for (const QListWidget* list : {m_routeList, m_waypointList}) {
            if (focus && list->isAncestorOf(focus)) {
                event->accept();
                return;
            }
        }
    }
    QDialog::keyPressEvent(event);
}
