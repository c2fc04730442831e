/*
 * Limits a snapshot's item list to the selected items; the names go into a set so each look-up
 * stays quick.
 */
#include "ZAgentScope.h"

#include <QJsonObject>
#include <QSet>

QJsonArray ZAgentScope::filterSnapshotItems(const QJsonArray& snapshotItems) const
{
    if (level != Items)
        return snapshotItems;
    const QSet<QString> selected(items.begin(), items.end());
    QJsonArray kept;
    for (const QJsonValue& item : snapshotItems)
        if (selected.contains(item.toObject().value(QLatin1String("filename")).toString()))
            kept.append(item);
    return kept;
}
