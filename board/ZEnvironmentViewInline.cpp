// The board's navigation side of inline environments: selecting an item
// inside one shows that environment's routes and playlists in board
// coordinates, and a table of every inline environment's routes lets
// playlists fly to their waypoints.
#include "ZEnvironmentView.h"

#include "ZBackgroundItem.h"
#include "ZBoardNavigation.h"
#include "ZGraphicsItem.h"
#include "ZItem.h"
#include "ZLogging.h"

#include <QFileInfo>

namespace {

// Waypoint centres mapped from the inline environment into the scene, view
// percentages multiplied by `percentFactor` (when the board has a width).
QHash<QString, ZWaypointStruct> toBoardRoutes(const ZGraphicsItem* graphic, double boardWidth, double percentFactor)
{
    QHash<QString, ZWaypointStruct> converted = graphic->inlineEnv().routes;
    const double scaleF = graphic->inlineEnv().scaleF;
    for (ZWaypointStruct& route : converted) {
        for (const QString& id : std::as_const(route.waypointOrder)) {
            const auto view = route.waypointViews.find(id);
            if (view == route.waypointViews.end())
                continue;
            view->second = graphic->mapToScene(view->second * scaleF);
            if (boardWidth > 0)
                view->first *= percentFactor;
        }
    }
    return converted;
}

} // namespace

void ZEnvironmentView::setInlineNavContext(QGraphicsItem* parent)
{
    auto* graphic = dynamic_cast<ZGraphicsItem*>(parent);
    if (!graphic || graphic == m_inlineNavContext || !m_navigationManager)
        return;
    if (!m_inlineNavContext) {
        m_savedRoutes = m_navigationManager->waypoints();
        m_savedPlaylists = m_navigationManager->playlists();
        m_savedRouteId = m_navigationManager->currentRouteId();
        m_savedWaypointId = m_navigationManager->currentWaypointId();
        m_savedPlaylistId = m_navigationManager->currentPlaylistId();
        m_savedPlaylistItemId = m_navigationManager->currentEntryId();
    }
    m_inlineNavContext = graphic;
    const double b = m_backgroundItem ? m_backgroundItem->boundingRect().width() : 1.0;
    const double factor = b > 0 ? graphic->scale() * graphic->displaySize().width() / b : 1.0;
    const QHash<QString, ZWaypointStruct> routes = toBoardRoutes(graphic, b, factor);

    m_navigationManager->stopPlaylist();
    m_navigationManager->setCurrentWaypoint(QString(), QString());
    m_navigationManager->setCurrentPlaylistItem(QString(), QString());
    m_navigationManager->setWaypoints(routes);
    m_navigationManager->setPlaylists(graphic->inlineEnv().playlists);
    qCInfo(lcEnv).noquote() << "setInlineNavContext:" << (graphic->item() ? graphic->item()->filename : QString())
                            << "waypoints=" << routes.size() << "playlists=" << graphic->inlineEnv().playlists.size();
}

void ZEnvironmentView::clearInlineNavContext()
{
    if (!m_inlineNavContext || !m_navigationManager)
        return;
    m_inlineNavContext = nullptr;
    m_navigationManager->stopPlaylist();
    m_navigationManager->setWaypoints(std::exchange(m_savedRoutes, {}));
    m_navigationManager->setPlaylists(std::exchange(m_savedPlaylists, {}));
    m_navigationManager->setCurrentWaypoint(m_savedRouteId, m_savedWaypointId);
    m_navigationManager->setCurrentPlaylistItem(m_savedPlaylistId, m_savedPlaylistItemId);
    qCInfo(lcEnv).noquote() << "clearInlineNavContext: reverted to parent env";
}

void ZEnvironmentView::rebuildInlineEnvWaypoints()
{
    // Runs on every undo step and mode switch: what decides whether the
    // table can have changed is proportional to the inline environments.
    const QList<ZGraphicsItem*> graphics = placed->inlineEnvironments();
    QList<InlineWaypointKey> keys;
    keys.reserve(graphics.size());
    for (const ZGraphicsItem* graphic : graphics)
        keys.append({graphic, graphic->sceneTransform(), graphic->displaySize()});
    const std::uint64_t revision = placed->inlineRevision();
    const double b = m_backgroundItem ? m_backgroundItem->boundingRect().width() : 1.0;
    if (m_inlineWaypointRebuilds > 0 && revision == m_inlineWaypointRevision && keys == m_inlineWaypointKeys
        && b == m_inlineWaypointBackgroundWidth)
        return;
    const bool wasEmpty = m_inlineWaypointKeys.isEmpty();
    m_inlineWaypointRevision = revision;
    m_inlineWaypointKeys = keys;
    m_inlineWaypointBackgroundWidth = b;
    // A board that never had an inline environment keeps the empty table.
    if (graphics.isEmpty() && wasEmpty && m_inlineWaypointRebuilds == 0)
        return;
    ++m_inlineWaypointRebuilds;

    QHash<QString, QHash<QString, ZWaypointStruct>> table;
    for (const ZGraphicsItem* graphic : graphics) {
        if (!graphic->isInlineEnv() || graphic->inlineEnv().routes.isEmpty() || !graphic->item())
            continue;
        // Keyed by the item's target: playlist entries name an inline
        // environment by that reference.
        const QString key = graphic->item()->target;
        // The item's scale belongs in the factor as in the navigation
        // context, or a playlist flight lands at another zoom than the route.
        const double factor = b > 0 ? graphic->scale() * graphic->displaySize().width() / b : 1.0;
        table.insert(key, toBoardRoutes(graphic, b, factor));
    }
    if (m_navigationManager)
        m_navigationManager->setInlineEnvWaypoints(table);
}
