#pragma once

#include "ZNavigationStructs.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QString>
#include <QTime>
#include <QVariant>

#include <utility>

// The operations the waypoint and playlist editors run on their working
// copies, free of widgets so they can be tested and shared: label styles,
// block moves, new playlist entries and waypoint list edits. Pure functions
// on values; any thread.
namespace ZNavEditOps {

// The three sparse style maps of a route or playlist, edited in place (not owned).
struct StyleMaps
{
    QHash<QString, QFont>* fonts = nullptr;
    QHash<QString, QColor>* colors = nullptr;
    QHash<QString, QColor>* bgColors = nullptr;
};
StyleMaps stylesOf(ZWaypointStruct& route);
StyleMaps stylesOf(ZPlaylistStruct& playlist);

// Gives `to` whatever font, text colour and background colour `from` has
// (each kind only where `from` has one); nothing for an empty `from`.
void copyStyle(const QString& from, const QString& to, const StyleMaps& styles);
// Drops every style of the ids.
void clearStyle(const QList<QString>& ids, const StyleMaps& styles);

// Moves the rows at `selected` (indexes into `order`; out-of-range ones and
// repeats ignored) one place up (delta < 0) or down (delta > 0). Blocks of
// selected rows move together; selected rows already at the end they move
// towards, and those directly behind them, stay. Returns the new order.
QList<QString> moveSelectedBlock(const QList<QString>& order, const QList<int>& selected, int delta);

// The default duration of a new playlist entry.
inline QTime defaultEntryDuration()
{
    return QTime(0, 0, 10);
}
// A media duration as an entry duration: exact up to 23:59:59.999, longer
// ones clamped there (a time of day cannot hold more), never wrapped.
QTime durationFromMs(qint64 ms);

struct AddedEntries
{
    QList<QString> ids; // in playlist order
    QString mediaEntry; // the last media item added; empty when none
};

// Makes entries of `sources` (each a QList<QVariant>: [true, file name,
// media flag, reference?] for an item, [false, route id, waypoint id,
// reference?] for a waypoint; shorter lists are skipped) and inserts them
// after `currentRow` (-1: at the end), keeping their order. Each new entry
// takes the style of the entry before the insertion point and its
// reference, and lasts the default duration.
AddedEntries addPlaylistEntries(ZPlaylistStruct& playlist, int currentRow, const QList<QVariant>& sources);

// ---- Waypoint list of one route. `currentRow` is the list's current row (-1: none).

// Inserts a waypoint named `name` with `view` after the current row (at the
// end without one), styled as the waypoint before it; returns its id.
QString insertWaypoint(
    ZWaypointStruct& route, int currentRow, const QString& name, const std::pair<double, QPointF>& view);
// Removes the waypoints and their names, views and styles; returns the id
// that becomes current (the one now at the place of the first removed,
// limited to the last), empty when none remain.
QString removeWaypoints(ZWaypointStruct& route, const QList<QString>& ids);
// Moves the waypoints one place as moveSelectedBlock does; false when the order stays.
bool moveWaypoints(ZWaypointStruct& route, const QList<QString>& ids, int delta);
// A rename: any text is taken; false when the id is not in the route or the name is unchanged.
bool renameWaypoint(ZWaypointStruct& route, const QString& id, const QString& name);
// "Set to View": the waypoint gets `view`; false when the id is not in the route.
bool setWaypointView(ZWaypointStruct& route, const QString& id, const std::pair<double, QPointF>& view);

} // namespace ZNavEditOps
