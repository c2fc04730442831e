#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

// The geometry of d-pad selection: which candidate rectangle the selection
// moves to in a direction, and which candidates take part given the selected
// item's containers. Scene coordinates (y grows downward). No state; any thread.
struct ZDpadSelect
{
    // The index in `candidates` of the best rectangle in `direction` from
    // `origin`, or -1. Without a candidate ahead, the nearest one (favouring
    // the direction) unless `strict`. `debugLines`, when given, gets one text
    // per candidate.
    static int pick(const QList<QRectF>& candidates, const QRectF& origin, QPointF direction, bool strict,
        QList<QString>* debugLines = nullptr);
    // One flag per id: false for the selected item's children and its own
    // container, and for containers whose content takes part.
    static QList<bool> inScope(
        const QList<quint64>& ids, const QList<quint64>& parentIds, quint64 originId, quint64 originParentId);
};
