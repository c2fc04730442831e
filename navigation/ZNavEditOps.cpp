/*
 * Edits routes and playlists held as plain structs, in which an order list of ids is accompanied
 * by hashes keyed by the same ids. Insertions add a fresh id to the order and to the hashes that
 * need it, and removing waypoints clears both, so that no hash keeps data for an id that has left
 * the order. Styles are sparse and reached through a small set of pointers, which lets routes and
 * playlists share the same copying and clearing code. Moves work on row flags and return a new
 * order, so callers can compare it with the old one to see whether anything changed.
 */
#include "ZNavEditOps.h"

#include <QUuid>

#include <algorithm>
#include <limits>

namespace ZNavEditOps {

namespace {

// 86399999, the last millisecond that QTime can hold; it also fits an int, which makes the cast in
// durationFromMs lossless.
constexpr qint64 LastMsOfDay = 24LL * 60 * 60 * 1000 - 1;

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

// The pointers lead into the struct passed in, so the result must not be used after that struct is
// gone.
StyleMaps stylesOf(ZWaypointStruct& route)
{
    return {&route.waypointFonts, &route.waypointColors, &route.waypointBgColors};
}

StyleMaps stylesOf(ZPlaylistStruct& playlist)
{
    return {&playlist.itemFonts, &playlist.itemColors, &playlist.itemBgColors};
}

void copyStyle(const QString& from, const QString& to, const StyleMaps& styles)
{
    if (from.isEmpty() || to.isEmpty())
        return;
    // A kind that the source lacks is left as it is on the target, not cleared. Null maps are
    // skipped.
    if (styles.fonts && styles.fonts->contains(from))
        styles.fonts->insert(to, styles.fonts->value(from));
    if (styles.colors && styles.colors->contains(from))
        styles.colors->insert(to, styles.colors->value(from));
    if (styles.bgColors && styles.bgColors->contains(from))
        styles.bgColors->insert(to, styles.bgColors->value(from));
}

void clearStyle(const QList<QString>& ids, const StyleMaps& styles)
{
    for (const QString& id : ids) {
        if (styles.fonts)
            styles.fonts->remove(id);
        if (styles.colors)
            styles.colors->remove(id);
        if (styles.bgColors)
            styles.bgColors->remove(id);
    }
}

QList<QString> moveSelectedBlock(const QList<QString>& order, const QList<int>& selected, int delta)
{
    QList<QString> moved = order;
    const qsizetype n = order.size();
    // Flags instead of the index list make repeated rows harmless and give the swaps something to
    // carry along.
    QList<bool> flagged(n, false);
    for (int row : selected) {
        if (row >= 0 && row < n)
            flagged[row] = true;
    }
    if (delta < 0) {
        // Runs from the top so that each selected row rises by one place only. With A B C D and
        // rows 1 and 2 selected, B passes A, then C passes A, giving B C A D. With rows 0 and 1
        // selected no unselected row is above them, and nothing moves.
        for (qsizetype i = 0; i + 1 < n; ++i) {
            if (flagged[i + 1] && !flagged[i]) {
                moved.swapItemsAt(i, i + 1);
                // The flags travel with the rows; otherwise the next step would judge a row by
                // what stood there before.
                std::swap(flagged[i], flagged[i + 1]);
            }
        }
    } else if (delta > 0) {
        // The mirror image, from the bottom: rows 1 and 2 of A B C D give A D B C. Scanning from
        // the top here would carry one row all the way down. Only the sign of delta matters, not
        // its size.
        for (qsizetype i = n - 1; i >= 1; --i) {
            if (flagged[i - 1] && !flagged[i]) {
                moved.swapItemsAt(i, i - 1);
                std::swap(flagged[i], flagged[i - 1]);
            }
        }
    }
    return moved;
}

QTime durationFromMs(qint64 ms)
{
    return QTime::fromMSecsSinceStartOfDay(int(std::clamp<qint64>(ms, 0, LastMsOfDay)));
}

AddedEntries addPlaylistEntries(ZPlaylistStruct& playlist, int currentRow, const QList<QVariant>& sources)
{
    AddedEntries added;
    const qsizetype n = playlist.itemOrder.size();
    // A row beyond the end is limited to the end: with 5 entries, row 1 inserts at 2 and row 9 at
    // 5.
    const qsizetype insertAt = currentRow < 0 ? n : std::min<qsizetype>(qsizetype(currentRow) + 1, n);
    // Read before anything is inserted, so all new entries copy the style of the same neighbour.
    // At the very top there is none, and copyStyle ignores the empty id.
    const QString styleModel = insertAt > 0 ? playlist.itemOrder.at(insertAt - 1) : QString();
    for (const QVariant& source : sources) {
        const QList<QVariant> values = source.toList();
        if (values.size() < 3)
            continue;
        const bool isItem = values.at(0).toBool();
        const QString reference = values.size() > 3 ? values.at(3).toString() : QString();
        const QString id = newId();
        QList<QVariant> entry;
        // The duration comes last in both layouts, which is where ZEntryDurationReader writes it.
        if (isItem)
            entry = {true, values.at(1).toString(), defaultEntryDuration()};
        else
            entry = {false, values.at(1).toString(), values.at(2).toString(), defaultEntryDuration()};
        playlist.itemData.insert(id, entry);
        // Counting the ids added so far, not the sources read, keeps the order without gaps.
        // Inserting at 2 with the second of three sources skipped fills places 2 and 3.
        playlist.itemOrder.insert(insertAt + added.ids.size(), id);
        if (!reference.isEmpty())
            (isItem ? playlist.envRefs : playlist.waypointEnvRefs).insert(id, reference);
        copyStyle(styleModel, id, stylesOf(playlist));
        // The media flag is not stored in the entry; it only selects the id to report, and a later
        // media item replaces an earlier one.
        if (isItem && values.at(2).toBool())
            added.mediaEntry = id;
        added.ids.append(id);
    }
    return added;
}

QString insertWaypoint(
    ZWaypointStruct& route, int currentRow, const QString& name, const std::pair<double, QPointF>& view)
{
    const qsizetype n = route.waypointOrder.size();
    const qsizetype place = currentRow < 0 ? n : std::min<qsizetype>(qsizetype(currentRow) + 1, n);
    // Taken before the insertion, while place - 1 still names the waypoint in front of the new
    // one.
    const QString styleSource = place >= 1 ? route.waypointOrder.at(place - 1) : QString();
    const QString id = newId();
    route.waypointOrder.insert(place, id);
    route.waypointNames.insert(id, name);
    route.waypointViews.insert(id, view);
    copyStyle(styleSource, id, stylesOf(route));
    return id;
}

QString removeWaypoints(ZWaypointStruct& route, const QList<QString>& ids)
{
    if (ids.isEmpty())
        return QString();
    // The lowest place is found before anything is removed, since removals shift the places. The
    // maximum stands for "none of the ids is in the route".
    qsizetype first = std::numeric_limits<qsizetype>::max();
    for (const QString& id : ids) {
        const qsizetype at = route.waypointOrder.indexOf(id);
        if (at >= 0)
            first = std::min(first, at);
    }
    for (const QString& id : ids) {
        route.waypointOrder.removeAll(id);
        route.waypointViews.remove(id);
        route.waypointNames.remove(id);
    }
    clearStyle(ids, stylesOf(route));
    if (route.waypointOrder.isEmpty())
        return QString();
    if (first == std::numeric_limits<qsizetype>::max())
        first = 0;
    // After removing B and C from A B C D the lowest place was 1, now held by D. After removing C
    // and D it was 2, which is past the end and limited to 1, so B becomes current.
    return route.waypointOrder.at(std::min(first, route.waypointOrder.size() - 1));
}

bool moveWaypoints(ZWaypointStruct& route, const QList<QString>& ids, int delta)
{
    QList<int> rows;
    for (const QString& id : ids) {
        const qsizetype at = route.waypointOrder.indexOf(id);
        if (at >= 0)
            rows.append(int(at));
    }
    const QList<QString> moved = moveSelectedBlock(route.waypointOrder, rows, delta);
    // Blocks already at the edge, unknown ids and a delta of 0 all leave the order equal, so one
    // comparison covers them.
    if (moved == route.waypointOrder)
        return false;
    route.waypointOrder = moved;
    return true;
}

bool renameWaypoint(ZWaypointStruct& route, const QString& id, const QString& name)
{
    // The order decides whether an id exists; without that check a name would be stored for an id
    // the route does not show.
    if (id.isEmpty() || !route.waypointOrder.contains(id) || route.waypointNames.value(id) == name)
        return false;
    route.waypointNames.insert(id, name);
    return true;
}

bool setWaypointView(ZWaypointStruct& route, const QString& id, const std::pair<double, QPointF>& view)
{
    if (id.isEmpty() || !route.waypointOrder.contains(id))
        return false;
    // Unlike a rename, an equal view is not filtered out: the result is true whenever the id is in
    // the route.
    route.waypointViews.insert(id, view);
    return true;
}

} // namespace ZNavEditOps
