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
    routes = newRoutes;
    currentRoute.clear();
    currentWaypoint.clear();
    // The route whose key sorts first, so the choice does not follow the hash seed.
    for (auto it = routes.cbegin(); it != routes.cend(); ++it) {
        if (currentRoute.isEmpty() || it.key() < currentRoute)
            currentRoute = it.key();
    }
    if (!currentRoute.isEmpty()) {
        const ZWaypointStruct& route = *routes.constFind(currentRoute);
        if (!route.waypointOrder.isEmpty())
            currentWaypoint = route.waypointOrder.first();
    }
    emit waypointsChanged();
}

void ZBoardNavigation::setPlaylists(const QHash<QString, ZPlaylistStruct>& newPlaylists)
{
    playlists = newPlaylists;
    currentPlaylist.clear();
    currentPlaylistItem.clear();
    // The first by name, ties broken by id, so the choice does not follow the hash seed.
    for (auto it = playlists.cbegin(); it != playlists.cend(); ++it) {
        if (currentPlaylist.isEmpty()) {
            currentPlaylist = it.key();
            continue;
        }
        const ZPlaylistStruct& best = *playlists.constFind(currentPlaylist);
        if (it->playlistName < best.playlistName
            || (it->playlistName == best.playlistName && it.key() < currentPlaylist))
            currentPlaylist = it.key();
    }
    if (!currentPlaylist.isEmpty()) {
        const ZPlaylistStruct& playlist = *playlists.constFind(currentPlaylist);
        if (!playlist.itemOrder.isEmpty())
            currentPlaylistItem = playlist.itemOrder.first();
    }
    emit playlistsChanged();
}

bool ZBoardNavigation::gotoWaypoint(const QHash<QString, QVariant>& waypoint, bool smooth)
{
    const QString routeId = waypoint.value(QStringLiteral("route")).toString();
    const QString waypointId = waypoint.value(QStringLiteral("waypoint")).toString();
    const auto route = routes.constFind(routeId);
    if (route == routes.cend() || !route->waypointOrder.contains(waypointId))
        return false;
    const auto view = route->waypointViews.constFind(waypointId);
    if (view == route->waypointViews.cend())
        return false;
    const double percent = view->first;
    const QPointF centre = view->second;
    currentRoute = routeId;
    currentWaypoint = waypointId;
    emit currentWaypointChanged(currentRoute, currentWaypoint);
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
    if (currentRoute.isEmpty() || currentWaypoint.isEmpty())
        return;
    gotoWaypoint({{QStringLiteral("route"), currentRoute}, {QStringLiteral("waypoint"), currentWaypoint}}, true);
}
