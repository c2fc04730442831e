#pragma once

#include "ZNavigationStructs.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QString>
#include <QVariant>

#include <functional>
#include <utility>

class QWidget;
class ZNavigationManager;

// What the waypoint editor opens with: a copy of the routes and the board's view.
struct ZWaypointEditorRequest
{
    QHash<QString, ZWaypointStruct> routes;
    double viewPercent = 100;
    QPointF centre;
    ZNavigationManager* manager = nullptr; // not owned
    QWidget* parent = nullptr; // the board; may be null
};

// What the playlist editor opens with. A source row is [file name (QString),
// picture (QPixmap), media flag (bool), display text (QString)].
struct ZPlaylistEditorRequest
{
    QHash<QString, ZWaypointStruct> routes;
    QHash<QString, ZPlaylistStruct> playlists;
    QList<QList<QVariant>> boardRows;
    // (environment reference, label) per inline environment, first met first.
    QList<std::pair<QString, QString>> inlineEnvironments;
    // The source rows of the items placed on each inline environment, same order.
    QList<QList<QList<QVariant>>> inlineEnvironmentRows;
    // Reference to routes in board terms, for inline environments with routes.
    QHash<QString, QHash<QString, ZWaypointStruct>> inlineEnvironmentRoutes;
    double viewPercent = 100;
    QPointF centre;
    ZNavigationManager* manager = nullptr; // not owned
    QWidget* parent = nullptr; // the board; may be null
};

// The editors plug in here: the editors' own code registers a function that
// shows its dialog for a request; the dialog reports back through the
// manager's navEditCommitted. Without one, opening an editor does nothing
// (logged). GUI thread only.
class ZNavEditors
{
public:
    using WaypointEditor = std::function<void(const ZWaypointEditorRequest&)>;
    using PlaylistEditor = std::function<void(const ZPlaylistEditorRequest&)>;

    static void setWaypointEditor(WaypointEditor editor);
    static void setPlaylistEditor(PlaylistEditor editor);
    static const WaypointEditor& waypointEditor();
    static const PlaylistEditor& playlistEditor();
};
