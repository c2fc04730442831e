#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QTime>
#include <QVariant>

#include <utility>

// One route: an ordered list of waypoints, each a saved board view with a
// name and a label style. A plain copyable value; the members stand in the
// order the environment file streams them. A waypoint exists in the route
// exactly when its id is in `waypointOrder`; the style maps are sparse.
struct ZWaypointStruct
{
    QString routeName;
    QList<QString> waypointOrder;
    QHash<QString, QString> waypointNames;
    // Waypoint id to (percentage of the background visible, centre in scene coordinates).
    QHash<QString, std::pair<double, QPointF>> waypointViews;
    QHash<QString, QFont> waypointFonts;
    QHash<QString, QColor> waypointColors;
    QHash<QString, QColor> waypointBgColors;

    friend bool operator==(const ZWaypointStruct&, const ZWaypointStruct&) = default;
};

// One playlist: timed entries that open an item or fly to a waypoint. A plain
// copyable value; the members stand in the order the environment file streams
// them. Each id in `itemOrder` has its value list in `itemData` (see
// ZPlaylistEntry for the layout).
struct ZPlaylistStruct
{
    QString playlistName;
    QList<QString> itemOrder;
    QHash<QString, QList<QVariant>> itemData;
    QHash<QString, QFont> itemFonts;
    QHash<QString, QColor> itemColors;
    QHash<QString, QColor> itemBgColors;
    // Entry id to the inline environment whose board placed the entry's item.
    QHash<QString, QString> envRefs;
    // Entry id to the inline environment whose route holds the entry's waypoint.
    QHash<QString, QString> waypointEnvRefs;
    // Entries that move on when their opened target has ended (item entries only).
    QSet<QString> advanceOnFinish;

    friend bool operator==(const ZPlaylistStruct&, const ZPlaylistStruct&) = default;
};

// One playlist entry's value list read by position. An item entry is
// [true, item file name, duration], a waypoint entry [false, route id,
// waypoint id, duration]; the duration is always the last element, a QTime
// counted from 00:00:00. A list shorter than its layout gives empty names and
// ids and a duration of 5 seconds. Pure value; any thread.
struct ZPlaylistEntry
{
    static constexpr int DefaultDurationSeconds = 5;

    bool isItem = false;
    QString filename;
    QString routeId;
    QString waypointId;
    QTime duration = QTime(0, 0, DefaultDurationSeconds);

    static ZPlaylistEntry fromValues(const QList<QVariant>& values);
    QList<QVariant> toValues() const;

    friend bool operator==(const ZPlaylistEntry&, const ZPlaylistEntry&) = default;
};
