/*
 * Converts a playlist entry between its stored value list and named fields; both directions must
 * agree on the positions.
 */
#include "ZNavigationStructs.h"

ZPlaylistEntry ZPlaylistEntry::fromValues(const QList<QVariant>& values)
{
    ZPlaylistEntry entry;
    entry.isItem = !values.isEmpty() && values.at(0).toBool();
    const qsizetype durationAt = entry.isItem ? 2 : 3;
    if (entry.isItem) {
        entry.filename = values.value(1).toString();
    } else {
        entry.routeId = values.value(1).toString();
        entry.waypointId = values.value(2).toString();
    }
    // Without this check a short list would replace the 5 second default with an invalid time.
    if (values.size() > durationAt)
        entry.duration = values.at(durationAt).toTime();
    return entry;
}

QList<QVariant> ZPlaylistEntry::toValues() const
{
    if (isItem)
        return {true, filename, duration};
    return {false, routeId, waypointId, duration};
}
