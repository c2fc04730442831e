// Construction, the tables and current ids, stepping through routes and the
// waypoint-name label.
#include "ZNavigationManager.h"

#include "ZLogging.h"
#include "ZNavTimer.h"

#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>

#include <algorithm>

namespace {

// Halves away from zero, within the 32-bit range, as QPointF::toPoint does.
QPointF rounded(QPointF centre)
{
    return QPointF(centre.toPoint());
}

// The first key in sorted order, so a choice never follows the hash seed.
template <typename V> QString firstSortedKey(const QHash<QString, V>& table)
{
    // An empty table gives an empty string. The separate flag is needed because an empty string
    // could itself be a key, so it cannot mean that nothing was found yet.
    QString best;
    bool found = false;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        if (!found || it.key() < best) {
            best = it.key();
            found = true;
        }
    }
    return best;
}

} // namespace

ZNavigationManager::ZNavigationManager(QLabel* label, QObject* parent)
    : ZBoardNavigation(label, parent)
    , m_label(label)
    , m_labelTimer(ZNavTimer::create(this))
    , m_playlistTimer(ZNavTimer::create(this))
{
    m_playlistTimer->setInterval(0);
    connect(m_playlistTimer, &ZNavTimer::timeout, this, &ZNavigationManager::advancePlaylist);
    m_labelTimer->setInterval(LabelShownMs);
    connect(m_labelTimer, &ZNavTimer::timeout, this, &ZNavigationManager::onDisplayWaypointTimerTimeout);
}

// The fade has no parent object, so nothing else stops it here; stopping also schedules its
// deletion, as it was started with DeleteWhenStopped.
ZNavigationManager::~ZNavigationManager()
{
    if (m_fade)
        m_fade->stop();
}

void ZNavigationManager::installAsBoardNavigation()
{
    ZBoardNavigation::setFactory(
        [](QLabel* label, QObject* parent) -> ZBoardNavigation* { return new ZNavigationManager(label, parent); });
}

// With routes "b" and "a" and a current route that is gone, "a" becomes current with the first
// waypoint in its order. An empty table clears both ids.
void ZNavigationManager::setWaypoints(const QHash<QString, ZWaypointStruct>& newRoutes)
{
    storeWaypoints(newRoutes);
    // Keeping what still exists means an edit elsewhere never moves the
    // user's place in a route; otherwise the choice is made in sorted order.
    const QHash<QString, ZWaypointStruct>& routes = waypoints();
    QString routeId = currentRouteId();
    QString waypointId = currentWaypointId();
    if (!routes.contains(routeId)) {
        routeId = firstSortedKey(routes);
        // Cleared so that a waypoint id from the lost route is not kept merely because the new
        // route holds an equal one.
        waypointId.clear();
    }
    if (!routeId.isEmpty()) {
        const ZWaypointStruct& route = *routes.constFind(routeId);
        // A route without waypoints can still be current; the waypoint id is then empty, and
        // navigateWaypoint does nothing.
        if (!route.waypointOrder.contains(waypointId))
            waypointId = route.waypointOrder.isEmpty() ? QString() : route.waypointOrder.first();
    } else {
        waypointId.clear();
    }
    // Stored before the signal: receivers run synchronously and must read ids that match the new
    // table.
    storeCurrentWaypoint(routeId, waypointId);
    emit waypointsChanged();
}

void ZNavigationManager::setPlaylists(const QHash<QString, ZPlaylistStruct>& newPlaylists)
{
    storePlaylists(newPlaylists);
    const QHash<QString, ZPlaylistStruct>& table = playlists();
    QString playlistId = currentPlaylistId();
    QString entryId = currentEntryId();
    if (!table.contains(playlistId)) {
        // The playlist whose name sorts first (UTF-16 order); equal names by id.
        playlistId.clear();
        entryId.clear();
        // The hash is walked in no fixed order, so the whole table is compared. Two playlists
        // named "Intro" with ids "p2" and "p1" yield "p1" whichever comes first.
        for (auto it = table.cbegin(); it != table.cend(); ++it) {
            if (playlistId.isEmpty()) {
                playlistId = it.key();
                continue;
            }
            const ZPlaylistStruct& best = *table.constFind(playlistId);
            if (it->playlistName < best.playlistName
                || (it->playlistName == best.playlistName && it.key() < playlistId))
                playlistId = it.key();
        }
    }
    if (!playlistId.isEmpty()) {
        const ZPlaylistStruct& playlist = *table.constFind(playlistId);
        // An entry still in its playlist's order stays current even if its position changed; a
        // removed one gives way to the first entry, or to an empty id if the playlist has none.
        if (!playlist.itemOrder.contains(entryId))
            entryId = playlist.itemOrder.isEmpty() ? QString() : playlist.itemOrder.first();
    } else {
        entryId.clear();
    }
    storeCurrentEntry(playlistId, entryId);
    emit playlistsChanged();
}

// Steps to the neighbour in the current route's order: a direction below 1 goes back, 1 or more
// goes forward. The ends do not wrap round.
void ZNavigationManager::navigateWaypoint(int direction)
{
    const QHash<QString, ZWaypointStruct>& routes = waypoints();
    if (routes.isEmpty() || currentWaypointId().isEmpty())
        return;
    const auto route = routes.constFind(currentRouteId());
    // A stale current route requests nothing: there is no view to go to.
    if (route == routes.cend() || route->waypointOrder.isEmpty())
        return;
    emit requestStop();
    emit requestClearItemFocus();
    const QList<QString>& order = route->waypointOrder;
    // With three waypoints, forward from index 2 stays at 2 and back from index 0 stays at 0; the
    // view is requested again all the same. A current id missing from the order gives -1, and
    // either direction then leads to index 0.
    const qsizetype c = order.indexOf(currentWaypointId());
    qsizetype target = 0;
    if (direction < 1)
        target = c <= 1 ? 0 : c - 1;
    else
        target = std::min(c + 1, order.size() - 1);
    const QString targetId = order.value(target);
    qCInfo(lcNav) << "navigateWaypoint: direction=" << direction << "-> waypointID=" << targetId;
    const std::pair<double, QPointF> view = route->waypointViews.value(targetId, {0.0, QPointF()});
    emit requestSmoothWaypoint(rounded(view.second), view.first);
    displayWaypointTextFade(route->waypointNames.value(targetId));
    // The new id is stored before it is announced, so a receiver that asks the manager sees the
    // same waypoint as in the signal.
    storeCurrentWaypoint(currentRouteId(), targetId);
    emit currentWaypointChanged(currentRouteId(), targetId);
}

// Goes straight to one waypoint of any route on the board. An unknown route, or a waypoint without
// a stored view, returns before the ids, the label or any signal is touched.
void ZNavigationManager::navigateToWaypoint(const QString& routeId, const QString& waypointId)
{
    const auto route = waypoints().constFind(routeId);
    if (route == waypoints().cend())
        return;
    const auto view = route->waypointViews.constFind(waypointId);
    if (view == route->waypointViews.cend())
        return;
    storeCurrentWaypoint(routeId, waypointId);
    qCInfo(lcNav) << "navigateToWaypoint: route=" << routeId << "waypoint=" << waypointId;
    emit requestStop();
    emit requestSmoothWaypoint(view->second, view->first);
    emit currentWaypointChanged(routeId, waypointId);
    displayWaypointTextFade(route->waypointNames.value(waypointId));
}

// Works through navigateToWaypoint, so the stop request, the change signal and the name label come
// with the move.
void ZNavigationManager::snapCurrentWaypoint()
{
    if (!currentRouteId().isEmpty() && !currentWaypointId().isEmpty())
        navigateToWaypoint(currentRouteId(), currentWaypointId());
}

// Serves a command whose arguments carry the ids under "route" and "waypoint"; a missing argument
// reads as an empty id. The result is false if either id cannot be resolved, and then nothing has
// been emitted.
bool ZNavigationManager::gotoWaypoint(const QHash<QString, QVariant>& args, bool smooth)
{
    const QString routeId = args.value(QStringLiteral("route")).toString();
    const auto route = waypoints().constFind(routeId);
    if (route == waypoints().cend())
        return false;
    const QString waypointId = args.value(QStringLiteral("waypoint")).toString();
    // A waypoint the route does not hold has no view: nothing is requested.
    const auto view = route->waypointViews.constFind(waypointId);
    if (!route->waypointOrder.contains(waypointId) || view == route->waypointViews.cend())
        return false;
    qCInfo(lcNav) << "gotoWaypoint: routeID=" << routeId << "waypointID=" << waypointId << "scale=" << view->first
                  << "position=" << view->second;
    // The smooth branch only requests a movement to a rounded centre and does not set the current
    // waypoint itself; the jump branch sets it first and passes the centre unrounded.
    if (smooth) {
        emit requestSmoothWaypoint(rounded(view->second), view->first);
    } else {
        setCurrentWaypoint(routeId, waypointId);
        emit requestJumpToWaypoint(view->second, view->first);
    }
    return true;
}

void ZNavigationManager::displayWaypointTextFade(const QString& text)
{
    // Cancels the fade still pending for the previous name, which would otherwise cut the new
    // name's display time short.
    m_labelTimer->stop();
    if (!m_label)
        return;
    auto* shadow = new QGraphicsDropShadowEffect;
    shadow->setBlurRadius(10);
    shadow->setColor(QColor(0, 0, 0, 200));
    shadow->setOffset(0, 0);
    // The label owns its effect; the one replaced (a fade's too) is deleted.
    m_label->setGraphicsEffect(shadow);
    // Names come from files shared between people: never rich text.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setText(text);
    // Needed after a completed fade, which hides the label.
    m_label->setVisible(true);
    m_labelTimer->start();
}

// Second half of the label's display: the shadow gives way to an opacity effect that is animated
// from 1 to 0. A label has one graphics effect at a time, so the shadow is gone during the fade.
void ZNavigationManager::onDisplayWaypointTimerTimeout()
{
    if (!m_label)
        return;
    // The label owns the effect, so a name shown meanwhile deletes it and stops the fade.
    auto* opacity = new QGraphicsOpacityEffect;
    m_label->setGraphicsEffect(opacity);
    auto* fade = new QPropertyAnimation(opacity, "opacity");
    fade->setDuration(LabelFadeMs);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    fade->setEasingCurve(QEasingCurve::OutQuad);
    // Guarded pointers, because the label or the effect may be deleted before the animation ends.
    QPointer<QLabel> label = m_label;
    QPointer<QGraphicsOpacityEffect> effect = opacity;
    connect(fade, &QPropertyAnimation::finished, this, [label, effect] {
        // The label is hidden only while this fade's own effect is installed; a newer name has put
        // another effect there and must stay visible.
        if (label && effect && label->graphicsEffect() == effect)
            label->hide();
    });
    // The guarded member turns null once the animation has deleted itself, which is how
    // labelFade() comes to report that no fade is running.
    m_fade = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

QPropertyAnimation* ZNavigationManager::labelFade() const
{
    return m_fade.data();
}
