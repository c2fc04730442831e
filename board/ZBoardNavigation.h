#pragma once

#include "ZNavigationStructs.h"

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QGraphicsItem;
class QLabel;
class QMenu;
class QUndoCommand;
class ZItem;

// The routes and playlists of the board's environment with their current
// route, waypoint, playlist and entry. This base holds them, so an opened environment saves back with
// its navigation unchanged, and asks the board to go to a named waypoint;
// stepping through routes, playback and the waypoint label come with the
// navigation manager that derives from it (the stepping calls do nothing
// here). Owned by the board; GUI thread only; every signal is emitted
// synchronously from the call that caused it.
class ZBoardNavigation : public QObject
{
    Q_OBJECT

public:
    // `waypointLabel` shows the current waypoint's name over the board (not owned; may be null).
    ZBoardNavigation(QLabel* waypointLabel, QObject* parent);

    const QHash<QString, ZWaypointStruct>& waypoints() const { return m_routes; }
    const QHash<QString, ZPlaylistStruct>& playlists() const { return m_playlists; }
    const QString& currentRouteId() const { return m_currentRoute; }
    const QString& currentWaypointId() const { return m_currentWaypoint; }
    const QString& currentPlaylistId() const { return m_currentPlaylist; }
    const QString& currentEntryId() const { return m_currentEntry; }

    // Replaces the routes; the route whose key sorts first becomes
    // current with its first waypoint (empty ids without routes or waypoints).
    virtual void setWaypoints(const QHash<QString, ZWaypointStruct>& newRoutes);
    // Replaces the playlists; the playlist whose name sorts first becomes
    // current with the first entry of its order (empty ids without playlists).
    virtual void setPlaylists(const QHash<QString, ZPlaylistStruct>& newPlaylists);

    // Assign both ids; the change signal follows when the route (playlist)
    // id is not empty. Neither id is checked against the tables.
    void setCurrentWaypoint(const QString& routeId, const QString& waypointId);
    void setCurrentPlaylistItem(const QString& playlistId, const QString& entryId);
    // Replaces both tables as a file holds them, keeping the current route
    // (playlist) with its waypoint (entry) while the new table holds it and
    // clearing both ids otherwise, then announces both tables changed.
    void reloadTables(const QHash<QString, ZWaypointStruct>& routes, const QHash<QString, ZPlaylistStruct>& playlists);

    // Goes to the waypoint that `waypoint` names by its keys "route" and
    // "waypoint": makes it current, asks the board to stop what moves, then
    // to fly there (`smooth`) or jump there at once. False, and nothing
    // asked, when the route or waypoint does not exist.
    virtual bool gotoWaypoint(const QHash<QString, QVariant>& waypoint, bool smooth);
    // Previous (direction below 1) or next waypoint of the current route.
    virtual void navigateWaypoint(int direction);
    // Previous or next entry of the current playlist.
    virtual void navigatePlaylist(int direction);
    // Pauses the running playlist or resumes it.
    virtual void pauseResumePlaylist();
    // Flies back to the current waypoint of the current route; nothing
    // without a current route and waypoint.
    virtual void snapCurrentWaypoint();

    // Routes of the board's inline environments in board coordinates, by
    // environment reference (the target of the item that shows it, as
    // playlist entries store it), then route id; playlists fly to their waypoints.
    const QHash<QString, QHash<QString, ZWaypointStruct>>& inlineEnvRoutes() const { return m_inlineEnvRoutes; }
    virtual void setInlineEnvWaypoints(const QHash<QString, QHash<QString, ZWaypointStruct>>& table)
    {
        m_inlineEnvRoutes = table;
    }
    // Stops a running playlist; nothing runs here.
    virtual void stopPlaylist() { }

    // The navigation manager plugs in here: the board makes its navigation
    // with create(), which uses the installed factory and falls back to this
    // base. GUI thread only.
    using Factory = std::function<ZBoardNavigation*(QLabel* waypointLabel, QObject* parent)>;
    static void setFactory(Factory factory);
    static ZBoardNavigation* create(QLabel* waypointLabel, QObject* parent);

    // What the board asks of the manager; nothing happens in this base.
    // Appends the navigation entries to the board's context menu.
    virtual void addWaypointsPlaylistsMenu(QMenu*) { }
    // Opens the waypoint editor with the board's view percent and centre.
    virtual void addWaypoint(double, QPointF) { }
    // Opens the playlist editor with the board's items (topmost first), its
    // background item (may be null) and its view.
    virtual void addPlaylist(QList<QGraphicsItem*>, QGraphicsItem*, double, QPointF) { }
    // The opened target of the executing entry has ended, or cannot be watched.
    virtual void playlistItemFinished() { }
    virtual void playlistItemUntracked() { }
    // The executing entry waits for its opened target to end.
    virtual bool entryAdvancesOnFinish() const { return false; }
    // The undo step that installs edited tables (owned by the caller); null here.
    virtual QUndoCommand* makeEditCommand(
        const QHash<QString, ZWaypointStruct>&, const QHash<QString, ZPlaylistStruct>&, const QString&)
    {
        return nullptr;
    }

    bool hasPlaylists() const { return !m_playlists.isEmpty(); }
    QLabel* waypointLabel() const { return m_waypointLabel; }

signals:
    void waypointsChanged();
    void playlistsChanged();
    void currentWaypointChanged(const QString& route, const QString& waypoint);
    void currentPlaylistItemChanged(const QString& playlist, const QString& entry);
    // The board ends any continuous pan or zoom and stops its animation where it is.
    void requestStop();
    // The board forgets the item it was zooming to.
    void requestClearItemFocus();
    // A flight to `centre` (scene units) showing `percent` of the background.
    void requestSmoothWaypoint(QPointF centre, double percent);
    // The same view at once.
    void requestJumpToWaypoint(QPointF centre, double percent);
    // The board opens the item's target as a double click does (null: nothing).
    void requestExecuteTarget(std::shared_ptr<ZItem> item);
    void requestAddWaypointDialog();
    void requestAddPlaylistDialog();
    // An editor saved: the board makes it one undo step.
    void navEditCommitted(
        QHash<QString, ZWaypointStruct> newWaypoints, QHash<QString, ZPlaylistStruct> newPlaylists, QString text);
    // Playback became active or stopped being active.
    void playlistStateChanged(bool isActive);

protected:
    // For the navigation manager, which keeps the tables and ids with its own
    // rules and signals: each stores what it is given and announces nothing.
    void storeWaypoints(const QHash<QString, ZWaypointStruct>& routes) { m_routes = routes; }
    void storePlaylists(const QHash<QString, ZPlaylistStruct>& playlists) { m_playlists = playlists; }
    void storeCurrentWaypoint(const QString& routeId, const QString& waypointId)
    {
        m_currentRoute = routeId;
        m_currentWaypoint = waypointId;
    }
    void storeCurrentEntry(const QString& playlistId, const QString& entryId)
    {
        m_currentPlaylist = playlistId;
        m_currentEntry = entryId;
    }

private:
    QLabel* m_waypointLabel;
    QHash<QString, ZWaypointStruct> m_routes;
    QHash<QString, ZPlaylistStruct> m_playlists;
    QString m_currentRoute;
    QString m_currentWaypoint;
    QString m_currentPlaylist;
    QString m_currentEntry;
    QHash<QString, QHash<QString, ZWaypointStruct>> m_inlineEnvRoutes;
};
