#include "ZNavPanel.h"

#include "ZBrokenEntries.h"
#include "ZEnvironmentView.h"
#include "ZItem.h"
#include "ZNavigationManager.h"
#include "ZReadableColour.h"
#include "ZTheme.h"
#include "ZTreeView.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int RouteRole = Qt::UserRole;
constexpr int SecondIdRole = Qt::UserRole + 1;
constexpr int ValuesRole = Qt::UserRole + 2;
constexpr int TreeIndentation = 16;
constexpr int PageMargin = 4;
constexpr int WidthSlack = 4;

// The keys of a table in the order users see them: by name, then id, as
// the editors and the start menu list them.
template <class Table, class NameOf> QList<QString> keysByName(const Table& table, NameOf nameOf)
{
    QList<std::pair<QString, QString>> pairs;
    pairs.reserve(table.size());
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        pairs.append({nameOf(it.value()), it.key()});
    std::sort(pairs.begin(), pairs.end());
    QList<QString> keys;
    keys.reserve(pairs.size());
    for (const auto& pair : std::as_const(pairs))
        keys.append(pair.second);
    return keys;
}

QString valueAt(const QList<QVariant>& values, int index)
{
    return index < values.size() ? values.at(index).toString() : QString();
}

void setupTree(QTreeWidget* tree)
{
    tree->setHeaderHidden(true);
    tree->setIndentation(TreeIndentation);
    tree->setRootIsDecorated(true);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
}

} // namespace

ZNavPanel::ZNavPanel(ZNavigationManager* manager, ZEnvironmentView* view, QWidget* parent)
    : QWidget(parent)
    , navManager(manager)
    , envView(view)
{
    // The board reaches its panel for the Info tab (context menu, renames,
    // agent batches, template changes).
    if (envView)
        envView->setNavPanel(this);
    tabs = new QTabWidget(this);
    tabs->setTabPosition(QTabWidget::North);
    // Every tab's name shows whole: a narrow dock would otherwise scroll the
    // first tab away behind the bar's arrows. The panel is as wide as its
    // tabs at least.
    tabs->setUsesScrollButtons(false);
    tabs->setElideMode(Qt::ElideNone);
    QWidget* waypointsPage = buildWaypointsPage();
    QWidget* playlistsPage = buildPlaylistsPage();
    QWidget* infoPage = buildInfoPage();
    tabs->addTab(waypointsPage, QStringLiteral("Waypoints"));
    tabs->addTab(playlistsPage, QStringLiteral("Playlists"));
    tabs->addTab(infoPage, QStringLiteral("Info"));

    styleButton = new QToolButton(tabs);
    styleButton->setText(QStringLiteral("Style"));
    styleButton->setToolTip(QStringLiteral("Override nav panel display style"));
    tabs->setCornerWidget(styleButton, Qt::TopRightCorner);
    connect(styleButton, &QToolButton::clicked, this, &ZNavPanel::showStyleDialog);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tabs);

    connect(tabs, &QTabWidget::currentChanged, this, &ZNavPanel::navTabChanged);
    connect(tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == PlaylistsTab)
            validatePlaylistOrphans();
    });

    if (navManager) {
        connect(navManager, &ZBoardNavigation::waypointsChanged, this, &ZNavPanel::refreshWaypoints);
        connect(navManager, &ZBoardNavigation::playlistsChanged, this, &ZNavPanel::refreshPlaylists);
        connect(navManager, &ZBoardNavigation::playlistStateChanged, this, &ZNavPanel::onPlaylistStateChanged);
        connect(navManager, &ZBoardNavigation::currentWaypointChanged, this, &ZNavPanel::highlightCurrentWaypoint);
        connect(
            navManager, &ZBoardNavigation::currentPlaylistItemChanged, this, &ZNavPanel::highlightCurrentPlaylistItem);
    }

    loadOverride();
    // The trees and pages carry colours of the theme they were styled in:
    // a theme switch styles them again, or their ground stays behind while
    // their text takes the new colour.
    connect(ZTheme::notifier(), &ZThemeNotifier::themeChanged, this, [this] {
        applyOverrideToWidgets();
        refreshWaypoints();
        refreshPlaylists();
        datatagTree->viewport()->update();
    });
    waypointTree->setItemDelegate(new ZNavItemDelegate(&styleOverride, waypointTree));
    playlistTree->setItemDelegate(new ZNavItemDelegate(&styleOverride, playlistTree));

    refreshWaypoints();
    refreshPlaylists();
    updateEditModeButtons();
}

QWidget* ZNavPanel::buildWaypointsPage()
{
    auto* page = new QWidget;
    waypointTree = new ZContentTree(page);
    setupTree(waypointTree);
    connect(waypointTree, &QTreeWidget::itemClicked, this, &ZNavPanel::onWaypointClicked);
    editWaypointsButton = new QPushButton(QStringLiteral("Edit Waypoints..."), page);
    connect(editWaypointsButton, &QPushButton::clicked, this, &ZNavPanel::onEditWaypointsClicked);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(PageMargin, PageMargin, PageMargin, PageMargin);
    layout->addWidget(waypointTree);
    layout->addWidget(editWaypointsButton);
    return page;
}

QWidget* ZNavPanel::buildPlaylistsPage()
{
    auto* page = new QWidget;
    playlistTree = new ZContentTree(page);
    setupTree(playlistTree);
    // A double click on a playlist row expands it and starts it; the tree's
    // own toggle would fold it up again right after.
    playlistTree->setExpandsOnDoubleClick(false);
    connect(playlistTree, &QTreeWidget::itemClicked, this, &ZNavPanel::onPlaylistClicked);
    connect(playlistTree, &QTreeWidget::itemActivated, this, &ZNavPanel::onPlaylistActivated);
    playPauseButton = new QPushButton(QStringLiteral("Play"), page);
    connect(playPauseButton, &QPushButton::clicked, this, &ZNavPanel::onPlayPauseClicked);
    editPlaylistsButton = new QPushButton(QStringLiteral("Edit Playlists..."), page);
    connect(editPlaylistsButton, &QPushButton::clicked, this, &ZNavPanel::onEditPlaylistsClicked);
    auto* row = new QHBoxLayout;
    row->addWidget(playPauseButton);
    row->addWidget(editPlaylistsButton);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(PageMargin, PageMargin, PageMargin, PageMargin);
    layout->addWidget(playlistTree);
    layout->addLayout(row);
    return page;
}

int ZNavPanel::activeTab() const
{
    return tabs->currentIndex();
}

void ZNavPanel::setCurrentTab(int tab)
{
    tabs->setCurrentIndex(tab);
}

QSize ZNavPanel::minimumSizeHint() const
{
    return QSize(0, 0);
}

int ZNavPanel::preferredContentWidth() const
{
    const ZContentTree* tree = nullptr;
    if (activeTab() == WaypointsTab)
        tree = waypointTree;
    else if (activeTab() == PlaylistsTab)
        tree = playlistTree;
    if (!tree || tree->topLevelItemCount() == 0)
        return -1;
    const int hint = tree->contentHintForColumn(0);
    const int viewport = tree->viewport()->width();
    if (hint < 1 || viewport < 2)
        return -1;
    const int chrome = width() - viewport;
    return chrome < 0 ? -1 : hint + chrome + WidthSlack;
}

void ZNavPanel::colourRow(QTreeWidgetItem* row, const QColor& ownText, const QColor& ownBg) const
{
    QColor text = styleOverride.rowTextColor().isValid() ? styleOverride.rowTextColor() : ownText;
    const QColor bg = styleOverride.rowBgColor().isValid() ? styleOverride.rowBgColor() : ownBg;
    if (!text.isValid() && bg.isValid())
        text = readableTextOn(bg);
    if (text.isValid())
        row->setForeground(0, text);
    if (bg.isValid())
        row->setBackground(0, bg);
}

void ZNavPanel::addPlaceholder(QTreeWidget* tree, const QString& text) const
{
    auto* row = new QTreeWidgetItem(tree, QStringList{text});
    row->setFlags(Qt::ItemIsEnabled);
    // Quieter than the rows it stands for, yet readable on the tree's ground
    // (the window colour, or the row colour the style gives).
    const QPalette application = QApplication::palette();
    const QColor ground
        = styleOverride.rowBgColor().isValid() ? styleOverride.rowBgColor() : application.color(QPalette::Window);
    const QColor strong
        = styleOverride.rowBgColor().isValid() ? readableTextOn(ground) : application.color(QPalette::WindowText);
    colourRow(row, ZReadableColour::quietText(strong, ground, ZReadableColour::SmallQuietText), QColor());
}

void ZNavPanel::refreshWaypoints()
{
    applyOverrideToWidgets();
    waypointTree->clear();
    if (!navManager || navManager->waypoints().isEmpty()) {
        addPlaceholder(waypointTree, QStringLiteral("No waypoints"));
        return;
    }
    const QHash<QString, ZWaypointStruct>& routes = navManager->waypoints();
    const QList<QString> ids = keysByName(routes, [](const ZWaypointStruct& r) { return r.routeName; });
    for (const QString& routeId : ids) {
        const ZWaypointStruct& route = routes[routeId];
        auto* routeRow = new QTreeWidgetItem(waypointTree, QStringList{route.routeName});
        routeRow->setData(0, RouteRole, routeId);
        routeRow->setFlags(Qt::ItemIsEnabled);
        colourRow(routeRow, QColor(), QColor());
        for (const QString& waypointId : route.waypointOrder) {
            auto* row = new QTreeWidgetItem(routeRow, QStringList{route.waypointNames.value(waypointId, waypointId)});
            row->setData(0, RouteRole, routeId);
            row->setData(0, SecondIdRole, waypointId);
            row->setData(0, ZNavItemDelegate::FontRole, route.waypointFonts.value(waypointId, QFont()));
            row->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            colourRow(row, route.waypointColors.value(waypointId), route.waypointBgColors.value(waypointId));
        }
        routeRow->setExpanded(true);
    }
    highlightCurrentWaypoint(navManager->currentRouteId(), navManager->currentWaypointId());
}

QString ZNavPanel::entryLabel(const QString& entryId, const QList<QVariant>& values, const QString& waypointRef) const
{
    if (values.isEmpty())
        return entryId;
    if (values.at(0).toBool()) {
        const QString filename = valueAt(values, 1);
        const std::shared_ptr<ZItem> item = ZItem::getItemFromStore(filename);
        return item ? ZEnvironmentView::generateItemName(item.get()) : entryId;
    }
    const QString routeId = valueAt(values, 1);
    const QString waypointId = valueAt(values, 2);
    const auto waypointName
        = [&waypointId](const ZWaypointStruct& route) { return route.waypointNames.value(waypointId, waypointId); };
    const auto own = navManager->waypoints().constFind(routeId);
    if (own != navManager->waypoints().cend())
        return own->routeName + QStringLiteral(" : ") + waypointName(*own);
    if (!waypointRef.isEmpty()) {
        const auto env = navManager->inlineEnvRoutes().constFind(waypointRef);
        if (env != navManager->inlineEnvRoutes().cend()) {
            const auto route = env->constFind(routeId);
            if (route != env->cend()) {
                return QFileInfo(waypointRef).completeBaseName() + QStringLiteral(": ") + route->routeName
                    + QStringLiteral(" : ") + waypointName(*route);
            }
        }
    }
    return entryId;
}

void ZNavPanel::refreshPlaylists()
{
    orphansChecked = false;
    applyOverrideToWidgets();
    playlistTree->clear();
    if (!navManager || navManager->playlists().isEmpty()) {
        addPlaceholder(playlistTree, QStringLiteral("No playlists"));
        return;
    }
    const QHash<QString, ZPlaylistStruct>& playlists = navManager->playlists();
    const QList<QString> ids = keysByName(playlists, [](const ZPlaylistStruct& p) { return p.playlistName; });
    for (const QString& playlistId : ids) {
        const ZPlaylistStruct& playlist = playlists[playlistId];
        auto* listRow = new QTreeWidgetItem(playlistTree, QStringList{playlist.playlistName});
        listRow->setData(0, RouteRole, playlistId);
        listRow->setFlags(Qt::ItemIsEnabled);
        colourRow(listRow, QColor(), QColor());
        for (const QString& entryId : playlist.itemOrder) {
            const QList<QVariant> values = playlist.itemData.value(entryId);
            auto* row = new QTreeWidgetItem(
                listRow, QStringList{entryLabel(entryId, values, playlist.waypointEnvRefs.value(entryId))});
            row->setData(0, RouteRole, playlistId);
            row->setData(0, SecondIdRole, entryId);
            row->setData(0, ValuesRole, QVariant::fromValue(values));
            row->setData(0, ZNavItemDelegate::FontRole, playlist.itemFonts.value(entryId, QFont()));
            row->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            colourRow(row, playlist.itemColors.value(entryId), playlist.itemBgColors.value(entryId));
        }
        listRow->setExpanded(true);
    }
    highlightCurrentPlaylistItem(navManager->currentPlaylistId(), navManager->currentEntryId());
}

void ZNavPanel::highlight(QTreeWidget* tree, const QString& firstId, const QString& secondId)
{
    if (secondId.isEmpty())
        return;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = tree->topLevelItem(i);
        if (top->data(0, RouteRole).toString() != firstId)
            continue;
        for (int c = 0; c < top->childCount(); ++c) {
            QTreeWidgetItem* child = top->child(c);
            if (child->data(0, SecondIdRole).toString() != secondId)
                continue;
            {
                const QSignalBlocker blocker(tree);
                tree->setCurrentItem(child);
            }
            tree->scrollToItem(child, QAbstractItemView::EnsureVisible);
            return;
        }
    }
}

void ZNavPanel::highlightCurrentWaypoint(const QString& routeID, const QString& wpID)
{
    highlight(waypointTree, routeID, wpID);
}

void ZNavPanel::highlightCurrentPlaylistItem(const QString& playlistID, const QString& itemID)
{
    highlight(playlistTree, playlistID, itemID);
}

void ZNavPanel::onWaypointClicked(QTreeWidgetItem* item, int)
{
    if (!item || !navManager)
        return;
    const QString routeId = item->data(0, RouteRole).toString();
    const QString waypointId = item->data(0, SecondIdRole).toString();
    if (!waypointId.isEmpty())
        navManager->navigateToWaypoint(routeId, waypointId);
}

void ZNavPanel::onPlaylistClicked(QTreeWidgetItem* item, int)
{
    if (!item || !item->parent() || !navManager || navManager->isPlaylistActive())
        return;
    const QString playlistId = item->data(0, RouteRole).toString();
    const QString entryId = item->data(0, SecondIdRole).toString();
    navManager->setCurrentPlaylistItem(playlistId, entryId);
    const QList<QVariant> values = item->data(0, ValuesRole).value<QList<QVariant>>();
    if (values.isEmpty())
        return;
    if (values.at(0).toBool()) {
        const bool was = revealingFromPanel;
        revealingFromPanel = true;
        if (envView)
            envView->revealItem(valueAt(values, 1));
        revealingFromPanel = was;
        return;
    }
    navManager->navigateToWaypoint(valueAt(values, 1), valueAt(values, 2));
}

void ZNavPanel::onPlaylistActivated(QTreeWidgetItem* item, int)
{
    if (!item || !navManager)
        return;
    const QString playlistId = item->data(0, RouteRole).toString();
    if (playlistId.isEmpty())
        return;
    if (item->parent()) {
        navManager->playFrom(playlistId, item->data(0, SecondIdRole).toString());
        return;
    }
    item->setExpanded(true);
    navManager->playFrom(playlistId, QString());
}

void ZNavPanel::onPlayPauseClicked()
{
    if (navManager)
        navManager->pauseResumePlaylist();
}

void ZNavPanel::onPlaylistStateChanged(bool isActive)
{
    playPauseButton->setText(isActive ? QStringLiteral("Pause") : QStringLiteral("Play"));
}

void ZNavPanel::onEditWaypointsClicked()
{
    if (navManager)
        emit navManager->requestAddWaypointDialog();
}

void ZNavPanel::onEditPlaylistsClicked()
{
    if (navManager)
        emit navManager->requestAddPlaylistDialog();
}

void ZNavPanel::validatePlaylistOrphans()
{
    if (orphansChecked)
        return;
    orphansChecked = true;
    if (navManager && envView)
        ZBrokenEntries::check(envView->scene(), navManager, this);
}
