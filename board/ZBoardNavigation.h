#pragma once

#include "ZNavigationStructs.h"

#include <QHash>
#include <QObject>
#include <QString>

class QLabel;

// The routes and playlists of the board's environment with their current
// route, waypoint, playlist and entry, as the board reads and writes them
// directly. This base only holds them, so an opened environment saves back
// with its navigation unchanged; flights, playback and the waypoint label
// come with the navigation manager that derives from it. Owned by the board;
// GUI thread only.
class ZBoardNavigation : public QObject
{
    Q_OBJECT

public:
    // `waypointLabel` shows the current waypoint's name over the board (not owned; may be null).
    ZBoardNavigation(QLabel* waypointLabel, QObject* parent);

    QHash<QString, ZWaypointStruct> routes;
    QHash<QString, ZPlaylistStruct> playlists;
    QString currentRoute;
    QString currentWaypoint;
    QString currentPlaylist;
    QString currentPlaylistItem;

    // Replaces the routes; the route whose key sorts first becomes
    // current with its first waypoint (empty ids without routes or waypoints).
    virtual void setWaypoints(const QHash<QString, ZWaypointStruct>& newRoutes);
    // Replaces the playlists; the playlist whose name sorts first becomes
    // current with the first entry of its order (empty ids without playlists).
    virtual void setPlaylists(const QHash<QString, ZPlaylistStruct>& newPlaylists);

    QLabel* waypointLabel() const { return m_waypointLabel; }

signals:
    void waypointsChanged();
    void playlistsChanged();
    void currentWaypointChanged(const QString& route, const QString& waypoint);
    void currentPlaylistItemChanged(const QString& playlist, const QString& entry);

private:
    QLabel* m_waypointLabel;
};
