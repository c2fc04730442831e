/*
 * Checks how a D-pad press chooses the next item. One function narrows the candidates by their
 * containers, the other scores rectangles along a direction and returns the index of the cheapest,
 * or -1. Both work on plain lists, so the tests need no scene or widget. Directions use screen
 * axes, with y growing downwards.
 */
#include "ZDpadSelect.h"

#include <gtest/gtest.h>

namespace {

const QPointF Right(1, 0);
const QPointF Left(-1, 0);
const QPointF Down(0, 1);
const QPointF Up(0, -1);

struct PickCase
{
    const char* what;
    QList<QRectF> candidates;
    QRectF origin;
    QPointF direction;
    // When true, no candidate in the direction means -1; when false, the pick falls back to the
    // nearest of the rejected ones.
    bool strict;
    int expected;
};

class DpadPick : public ::testing::TestWithParam<PickCase>
{
};

const QRectF Origin(0, 0, 50, 50);

} // namespace

TEST_P(DpadPick, ChoosesTheCandidateOfLowestCost)
{
    const PickCase& c = GetParam();
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ZDpadSelect::pick(c.candidates, c.origin, c.direction, c.strict), c.expected);
}

// The last case shows the edge rule: the origin spans x 0 to 50 and y 0 to 200, the candidate x 20
// to 40 at y 300. It starts further right than the origin but ends at 40, short of 50, and shares
// no rows with it, so it is rejected.
INSTANTIATE_TEST_SUITE_P(Cases, DpadPick,
    ::testing::Values(PickCase{"empty list", {}, Origin, Right, false, -1},
        PickCase{"aligned beats nearer but offset", {QRectF(150, 0, 50, 50), QRectF(110, 60, 50, 50)}, Origin, Right,
            true, 0},
        PickCase{"a wide candidate below", {QRectF(0, 100, 500, 50)}, Origin, Down, true, 0},
        PickCase{"start level with the origin's start, rightwards", {QRectF(0, 0, 500, 50)}, Origin, Right, true, -1},
        PickCase{
            "equal cost keeps the earlier", {QRectF(100, 0, 50, 50), QRectF(100, 0, 50, 50)}, Origin, Right, true, 0},
        PickCase{"all behind, strict", {QRectF(-100, 0, 50, 50), QRectF(-300, 0, 50, 50)}, Origin, Right, true, -1},
        PickCase{
            "all behind, nearest wins", {QRectF(-300, 0, 50, 50), QRectF(-100, 0, 50, 50)}, Origin, Right, false, 1},
        // Both 100 from the origin: the one above gains a quarter of its offset upwards.
        // Both rejected (up is the class of this vector) and equally far: the
        // one along the raw vector's x wins by a quarter of its offset.
        PickCase{"fallback uses the raw direction", {QRectF(-100, 20, 50, 50), QRectF(100, 20, 50, 50)},
            QRectF(0, 0, 50, 50), QPointF(0.4, -0.4), false, 1},
        PickCase{"zero direction means up", {QRectF(0, 100, 50, 50), QRectF(0, -100, 50, 50)}, Origin, QPointF(0, 0),
            true, 1},
        PickCase{"left", {QRectF(100, 0, 50, 50), QRectF(-100, 0, 50, 50)}, Origin, Left, true, 1},
        PickCase{"outside the band it must reach past the far edge", {QRectF(20, 300, 20, 20)}, QRectF(0, 0, 50, 200),
            Right, true, -1}));

TEST(DpadPickDiagnostics, ExplainsEveryCandidateInOrder)
{
    QList<QString> lines{QStringLiteral("stale")};
    const QList<QRectF> candidates{QRectF(150, 0, 50, 50), QRectF(110, 60, 50, 50), QRectF(-80, 0, 50, 50)};
    EXPECT_EQ(ZDpadSelect::pick(candidates, Origin, Right, false, &lines), 0);
    // The numbers fit cost = fwd + 2 * misalign + 0.05 * ctr: 150 + 0 + 7.5 = 157.5 and 110 + 120
    // + 6.3 = 236.3. The nearer candidate loses through its doubled offset.
    EXPECT_EQ(lines,
        (QList<QString>{QStringLiteral("fwd=150.0 misalign=0.0 ctr=150.0 cost=157.5"),
            QStringLiteral("fwd=110.0 misalign=60.0 ctr=125.3 cost=236.3"),
            QStringLiteral("rejected (no edge progress in direction)")}));

    // Even an empty candidate list must clear the lines left by the call before.
    ZDpadSelect::pick({}, Origin, Right, false, &lines);
    EXPECT_TRUE(lines.isEmpty());
}

TEST(DpadScope, KeepsTheSelectionInsideOrOutsideContainers)
{
    struct Case
    {
        const char* what;
        // ids and parents run in parallel: parents[i] is the container of ids[i], and 0 means
        // none. expected has one flag per id.
        QList<quint64> ids;
        QList<quint64> parents;
        quint64 origin;
        quint64 originParent;
        QList<bool> expected;
    };
    const Case cases[] = {
        {"container then child", {1, 2}, {0, 1}, 0, 0, {false, true}},
        {"nested: a cleared container does not clear its own", {3, 2, 1}, {2, 1, 0}, 0, 0, {true, false, true}},
        {"children of the selected item are out", {2, 3, 4}, {9, 9, 0}, 9, 0, {false, false, true}},
        {"the selected item's container is out", {7, 2, 3}, {0, 7, 7}, 2, 7, {false, true, true}},
        {"nothing related", {1, 2}, {0, 0}, 0, 0, {true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ZDpadSelect::inScope(c.ids, c.parents, c.origin, c.originParent), c.expected);
    }
}
