/*
 * Turns rectangles into a frame where larger values lie further ahead, so one cost formula serves
 * all four directions. Picking first ranks the candidates that make progress and, unless strict,
 * then falls back to nearness. The scope test works on ids alone.
 */
#include "ZDpadSelect.h"

#include <QLineF>

#include <algorithm>
#include <limits>

namespace {

enum class Dir { Right, Left, Down, Up };

// The horizontal part is tested first, so (1, 1) counts as right. A zero direction ends up as up.
Dir classify(QPointF direction)
{
    if (direction.x() > 0.5)
        return Dir::Right;
    if (direction.x() < -0.5)
        return Dir::Left;
    if (direction.y() > 0.5)
        return Dir::Down;
    return Dir::Up;
}

// A rectangle seen along the direction of travel: start and end grow in the
// direction, the perpendicular band runs across it.
struct Forward
{
    double start;
    double end;
    double perpStart;
    double perpEnd;
};

// For left and up the edges are negated and swapped, which keeps start below end: x 100 with width
// 50 seen to the left gives -150 to -100.
Forward forward(const QRectF& r, Dir dir)
{
    switch (dir) {
    case Dir::Right:
        return {r.x(), r.x() + r.width(), r.y(), r.y() + r.height()};
    case Dir::Left:
        return {-(r.x() + r.width()), -r.x(), r.y(), r.y() + r.height()};
    case Dir::Down:
        return {r.y(), r.y() + r.height(), r.x(), r.x() + r.width()};
    case Dir::Up:
        break;
    }
    return {-(r.y() + r.height()), -r.y(), r.x(), r.x() + r.width()};
}

} // namespace

int ZDpadSelect::pick(
    const QList<QRectF>& candidates, const QRectF& origin, QPointF direction, bool strict, QList<QString>* debugLines)
{
    if (debugLines)
        debugLines->clear();
    const Dir dir = classify(direction);
    const Forward o = forward(origin, dir);
    const QPointF originCentre = origin.center();
    int best = -1;
    double bestCost = std::numeric_limits<double>::infinity();
    for (int i = 0; i < candidates.size(); ++i) {
        const QRectF& rect = candidates.at(i);
        const Forward c = forward(rect, dir);
        const double overlap = std::min(c.perpEnd, o.perpEnd) - std::max(c.perpStart, o.perpStart);
        // Strictly greater, which also rejects the origin itself if it is among the candidates.
        const bool noProgress = !(c.start > o.start);
        // Outside the origin's band a candidate must reach past its far edge.
        const bool besideOnly = overlap <= 0 && c.end <= o.end && c.start < o.end;
        if (noProgress || besideOnly) {
            if (debugLines)
                debugLines->append(QStringLiteral("rejected (no edge progress in direction)"));
            continue;
        }
        const double fwd = c.start - o.start;
        // Zero when the narrower band lies wholly within the other, and growing with any gap, as
        // overlap is then negative. Bands 0..100 and 80..180 overlap by 20, so misalign is 80 and
        // adds 160 to the cost.
        const double misalign = std::min(o.perpEnd - o.perpStart, c.perpEnd - c.perpStart) - overlap;
        const double ctr = QLineF(rect.center(), originCentre).length();
        const double cost = fwd + 2.0 * misalign + 0.05 * ctr;
        if (debugLines) {
            debugLines->append(QStringLiteral("fwd=%1 misalign=%2 ctr=%3 cost=%4")
                                   .arg(fwd, 0, 'f', 1)
                                   .arg(misalign, 0, 'f', 1)
                                   .arg(ctr, 0, 'f', 1)
                                   .arg(cost, 0, 'f', 1));
        }
        // On equal cost the earlier candidate stays.
        if (cost < bestCost) {
            bestCost = cost;
            best = i;
        }
    }
    if (best >= 0 || candidates.isEmpty() || strict)
        return best;

    // Nothing ahead: the nearest candidate, a quarter of its offset along the
    // direction counting in its favour.
    double bestScore = std::numeric_limits<double>::infinity();
    for (int i = 0; i < candidates.size(); ++i) {
        const QPointF d = candidates.at(i).center() - originCentre;
        const double ctr = QLineF(candidates.at(i).center(), originCentre).length();
        // With direction (1, 0), a centre 100 to the side scores 100 and one 100 behind scores
        // 125.
        const double score = ctr - 0.25 * (d.x() * direction.x() + d.y() * direction.y());
        if (score < bestScore) {
            bestScore = score;
            best = i;
        }
    }
    return best;
}

// Both lists run in parallel and must have the same length; id 0 stands for none.
QList<bool> ZDpadSelect::inScope(
    const QList<quint64>& ids, const QList<quint64>& parentIds, quint64 originId, quint64 originParentId)
{
    QList<bool> keep(ids.size(), true);
    for (int i = 0; i < ids.size(); ++i) {
        if (originId != 0 && parentIds.at(i) == originId)
            keep[i] = false;
        else if (originParentId != 0 && ids.at(i) == originParentId)
            keep[i] = false;
    }
    // A container whose content takes part is skipped for that content.
    for (int j = 0; j < ids.size(); ++j) {
        // Items dropped above no longer count as content, so they do not remove their container.
        if (!keep.at(j) || parentIds.at(j) == 0)
            continue;
        const qsizetype k = ids.indexOf(parentIds.at(j));
        if (k >= 0)
            keep[k] = false;
    }
    return keep;
}
