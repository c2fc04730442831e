// The playlist editor's sources: the routes and items of the board and of
// its inline environments, and the entries made from them.
#include "ZPlaylistViewer.h"

#include "ZNavEditOps.h"
#include "ZNavigationManager.h"
#include "ZPlaylistTable.h"

#include <QListWidget>
#include <QPixmap>
#include <QTabWidget>
#include <QTreeWidget>

// Adds a top row for each route and a child row for each waypoint in waypointOrder. The top row
// holds only the route id; a child holds the list {false, route id, waypoint id}, with the
// environment reference as a fourth element unless it is empty. previewSource reads that list by
// position, so the order must stay.
void ZPlaylistViewer::addRoutes(
    const QHash<QString, ZWaypointStruct>& table, const QString& reference, const QString& label)
{
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        const ZWaypointStruct& route = it.value();
        auto* top = new QTreeWidgetItem(m_waypointSources,
            QStringList{label.isEmpty() ? route.routeName : label + QStringLiteral(": ") + route.routeName});
        top->setData(0, Qt::UserRole, it.key());
        for (const QString& waypointId : route.waypointOrder) {
            auto* row = new QTreeWidgetItem(top, QStringList{route.waypointNames.value(waypointId)});
            QList<QVariant> source{false, it.key(), waypointId};
            if (!reference.isEmpty())
                source.append(reference);
            row->setData(0, Qt::UserRole, source);
        }
    }
}

void ZPlaylistViewer::fillWaypointSources(int index)
{
    m_waypointSources->clear();
    // Index 0 or below shows the board and the inline environments together, 1 the board alone,
    // and from 2 on a single environment. With two environments, index 3 reads entry 1, while
    // index 4 fails the test 2 < 2 and leaves the tree empty.
    if (index <= 0) {
        addRoutes(routes, QString(), QString());
        for (auto it = inlineEnvironmentRoutes.cbegin(); it != inlineEnvironmentRoutes.cend(); ++it)
            addRoutes(it.value(), it.key(), inlineEnvLabel(it.key()));
    } else if (index == 1) {
        addRoutes(routes, QString(), QString());
    } else if (index - 2 < inlineEnvironments.size()) {
        const QString reference = inlineEnvironments.at(index - 2).first;
        if (inlineEnvironmentRoutes.contains(reference))
            addRoutes(inlineEnvironmentRoutes.value(reference), reference, QString());
    }
    m_waypointSources->expandAll();
}

void ZPlaylistViewer::addItems(const QList<QList<QVariant>>& rows, const QString& reference, const QString& label)
{
    for (const QList<QVariant>& sourceRow : rows) {
        // Columns 0 to 3 are read with at(), which requires them to exist, so a shorter row is
        // skipped.
        if (sourceRow.size() < 4)
            continue;
        const QString text = sourceRow.at(3).toString();
        auto* row = new QListWidgetItem(
            label.isEmpty() ? text : QStringLiteral("[") + label + QStringLiteral("] ") + text, m_itemSources);
        const QPixmap picture = sourceRow.at(1).value<QPixmap>();
        row->setIcon(picture.isNull() ? pictureOf(sourceRow.at(0).toString()) : QIcon(picture));
        // The leading true marks an item, where addRoutes puts false for a waypoint.
        QList<QVariant> source{true, sourceRow.at(0).toString(), sourceRow.at(2).toBool()};
        if (!reference.isEmpty())
            source.append(reference);
        row->setData(Qt::UserRole, source);
    }
}

void ZPlaylistViewer::fillItemSources(int index)
{
    m_itemSources->clear();
    if (index <= 0) {
        addItems(boardItems, QString(), QString());
        for (int i = 0; i < inlineEnvironments.size(); ++i) {
            addItems(inlineEnvironmentItems.value(i), inlineEnvironments.at(i).first, inlineEnvironments.at(i).second);
        }
    } else if (index == 1) {
        addItems(boardItems, QString(), QString());
    } else if (index - 2 < inlineEnvironments.size()) {
        addItems(inlineEnvironmentItems.value(index - 2), inlineEnvironments.at(index - 2).first, QString());
    }
    // Sorting waits until the rows are in; it goes by the shown text, so the "[label] " prefix
    // keeps an environment's items together.
    m_itemSources->sortItems(Qt::AscendingOrder);
}

// A route row stands for its waypoints in order, a waypoint row for itself. A route without
// waypoints has neither children nor a parent and gives an empty list, as does a null row.
QList<QVariant> ZPlaylistViewer::collectFromTreeRow(const QTreeWidgetItem* row) const
{
    QList<QVariant> sources;
    if (!row)
        return sources;
    if (row->childCount() > 0) {
        for (int i = 0; i < row->childCount(); ++i)
            sources.append(row->child(i)->data(0, Qt::UserRole));
    } else if (row->parent()) {
        sources.append(row->data(0, Qt::UserRole));
    }
    return sources;
}

void ZPlaylistViewer::addCurrentSource()
{
    if (!m_nameList->currentItem())
        return;
    if (m_sourceTabs->currentWidget() == m_waypointSources)
        addPlaylistEntries(collectFromTreeRow(m_waypointSources->currentItem()));
    else if (QListWidgetItem* row = m_itemSources->currentItem())
        addPlaylistEntries({row->data(Qt::UserRole)});
}

void ZPlaylistViewer::addPlaylistEntries(const QList<QVariant>& sources)
{
    const QString playlistId = currentPlaylistID();
    // The contains test has to come before playlists[playlistId] below, which would otherwise
    // create an entry for an unknown id.
    if (playlistId.isEmpty() || sources.isEmpty() || !playlists.contains(playlistId))
        return;
    const ZNavEditOps::AddedEntries added
        = ZNavEditOps::addPlaylistEntries(playlists[playlistId], m_table->currentRow(), sources);
    if (added.ids.isEmpty())
        return;
    rebuildItemTable(added.ids, added.ids.last());
    if (!added.mediaEntry.isEmpty())
        requestFileDuration(playlistId, added.mediaEntry);
}

void ZPlaylistViewer::previewSource(const QModelIndex& index)
{
    const QTreeWidgetItem* row = m_waypointSources->itemFromIndex(index);
    if (!row || !row->parent() || !navManager)
        return;
    const QList<QVariant> source = row->data(0, Qt::UserRole).toList();
    if (source.size() <= 2)
        return;
    const QString reference = source.size() > 3 ? source.at(3).toString() : QString();
    const QString routeId = source.at(1).toString();
    // An unknown reference or route id yields an empty route, so the lookup below finds no view
    // and nothing jumps. The local copy must outlive the iterator taken from it.
    const ZWaypointStruct route
        = reference.isEmpty() ? routes.value(routeId) : inlineEnvironmentRoutes.value(reference).value(routeId);
    const auto view = route.waypointViews.constFind(source.at(2).toString());
    // A view is stored as zoom percent first and centre second; the signal takes them the other
    // way round.
    if (view != route.waypointViews.cend())
        emit navManager->requestJumpToWaypoint(view->second, view->first);
}
