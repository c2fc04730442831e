#include "ZBoardNavigation.h"

namespace {

ZBoardNavigation::Factory& installedFactory()
{
    static ZBoardNavigation::Factory factory;
    return factory;
}

} // namespace

void ZBoardNavigation::setFactory(Factory factory)
{
    installedFactory() = std::move(factory);
}

ZBoardNavigation* ZBoardNavigation::create(QLabel* waypointLabel, QObject* parent)
{
    if (const Factory& factory = installedFactory())
        return factory(waypointLabel, parent);
    return new ZBoardNavigation(waypointLabel, parent);
}

ZBoardNavigation::ZBoardNavigation(QLabel* waypointLabel, QObject* parent)
    : QObject(parent)
    , m_waypointLabel(waypointLabel)
{ }

void ZBoardNavigation::setWaypoints(const QHash<QString, ZWaypointStruct>& newRoutes)
{
    m_routes = newRoutes;
    m_currentRoute.clear();
    m_currentWaypoint.clear();
    // The route whose key sorts first, so the choice does not follow the hash seed.
    for (auto it = m_routes.cbegin(); it != m_routes.cend(); ++it) {
        if (m_currentRoute.isEmpty() || it.key() < m_currentRoute)
            m_currentRoute = it.key();
    }
    if (!m_currentRoute.isEmpty()) {
        const ZWaypointStruct& route = *m_routes.constFind(m_currentRoute);
        if (!route.waypointOrder.isEmpty())
            m_currentWaypoint = route.waypointOrder.first();
    }
    emit waypointsChanged();
}

void ZBoardNavigation::setPlaylists(const QHash<QString, ZPlaylistStruct>& newPlaylists)
{
    m_playlists = newPlaylists;
    m_currentPlaylist.clear();
    m_currentEntry.clear();
    // The first by name, ties broken by id, so the choice does not follow the hash seed.
    for (auto it = m_playlists.cbegin(); it != m_playlists.cend(); ++it) {
        if (m_currentPlaylist.isEmpty()) {
            m_currentPlaylist = it.key();
            continue;
        }
        const ZPlaylistStruct& best = *m_playlists.constFind(m_currentPlaylist);
        if (it->playlistName < best.playlistName
            || (it->playlistName == best.playlistName && it.key() < m_currentPlaylist))
            m_currentPlaylist = it.key();
    }
    if (!m_currentPlaylist.isEmpty()) {
        const ZPlaylistStruct& playlist = *m_playlists.constFind(m_currentPlaylist);
        if (!playlist.itemOrder.isEmpty())
            m_currentEntry = playlist.itemOrder.first();
    }
    emit playlistsChanged();
}

void ZBoardNavigation::setCurrentWaypoint(const QString& routeId, const QString& waypointId)
{
    storeCurrentWaypoint(routeId, waypointId);
    if (!routeId.isEmpty())
        emit currentWaypointChanged(routeId, waypointId);
}

void ZBoardNavigation::setCurrentPlaylistItem(const QString& playlistId, const QString& entryId)
{
    storeCurrentEntry(playlistId, entryId);
    if (!playlistId.isEmpty())
        emit currentPlaylistItemChanged(playlistId, entryId);
}

void ZBoardNavigation::reloadTables(
    const QHash<QString, ZWaypointStruct>& routes, const QHash<QString, ZPlaylistStruct>& playlists)
{
    m_routes = routes;
    m_playlists = playlists;
    if (!m_routes.contains(m_currentRoute))
        storeCurrentWaypoint(QString(), QString());
    if (!m_playlists.contains(m_currentPlaylist))
        storeCurrentEntry(QString(), QString());
    emit waypointsChanged();
    emit playlistsChanged();
}

bool ZBoardNavigation::gotoWaypoint(const QHash<QString, QVariant>& waypoint, bool smooth)
{
    const QString routeId = waypoint.value(QStringLiteral("route")).toString();
    const QString waypointId = waypoint.value(QStringLiteral("waypoint")).toString();
    const auto route = m_routes.constFind(routeId);
    if (route == m_routes.cend() || !route->waypointOrder.contains(waypointId))
        return false;
    const auto view = route->waypointViews.constFind(waypointId);
    if (view == route->waypointViews.cend())
        return false;
    const double percent = view->first;
    const QPointF centre = view->second;
    m_currentRoute = routeId;
    m_currentWaypoint = waypointId;
    emit currentWaypointChanged(m_currentRoute, m_currentWaypoint);
    emit requestStop();
    if (smooth)
        emit requestSmoothWaypoint(centre, percent);
    else
        emit requestJumpToWaypoint(centre, percent);
    return true;
}

void ZBoardNavigation::navigateWaypoint(int) { }

void ZBoardNavigation::navigatePlaylist(int) { }

void ZBoardNavigation::pauseResumePlaylist() { }

void ZBoardNavigation::snapCurrentWaypoint()
{
    if (m_currentRoute.isEmpty() || m_currentWaypoint.isEmpty())
        return;
    gotoWaypoint({{QStringLiteral("route"), m_currentRoute}, {QStringLiteral("waypoint"), m_currentWaypoint}}, true);
}
