// The editors' operations on their working copies: block moves, new playlist
// entries, waypoint list edits and durations.
#include "ZNavEditOps.h"

#include <gtest/gtest.h>

#include <QUuid>

using namespace ZNavEditOps;

namespace {

QList<QString> letters(int n)
{
    QList<QString> ids;
    for (int i = 0; i < n; ++i)
        ids.append(QString(QChar('a' + i)));
    return ids;
}

TEST(NavBlockMove, SelectedRowsMoveOnePlaceAsBlocks)
{
    struct Case
    {
        int size;
        QList<int> selected;
        int delta;
        QString expected;
    };
    const QList<Case> cases = {
        {3, {0, 2}, -1, "acb"}, // row 0 stays at the top, row 2 moves up
        {3, {0, 2}, 1, "bac"}, // row 2 stays at the bottom, row 0 moves down
        {5, {0, 1, 3}, -1, "abdce"}, // only row 3 moves, to place 2
        {5, {0, 1, 3}, 1, "cabed"}, // the block of 0 and 1 moves down with row 3
        {5, {3, 4}, 1, "abcde"}, // the last row and the one directly above stay
        {5, {1, 2}, -1, "bcade"},
        {5, {2}, 0, "abcde"},
        {5, {2, 2, 9, -1}, -1, "acbde"}, // repeats and rows outside ignored
        {0, {0}, 1, ""},
    };
    for (const Case& c : cases) {
        const QList<QString> moved = moveSelectedBlock(letters(c.size), c.selected, c.delta);
        EXPECT_EQ(moved.join(QString()), c.expected) << c.size << " delta " << c.delta;
    }
}

TEST(NavPlaylistEntries, NewEntriesGoAfterTheCurrentOneStyledAsTheEntryBefore)
{
    ZPlaylistStruct playlist;
    playlist.itemOrder = {"e0", "e1", "e2"};
    for (const QString& id : playlist.itemOrder)
        playlist.itemData.insert(id, {true, id, QTime(0, 1)});
    QFont bold;
    bold.setBold(true);
    playlist.itemFonts.insert("e1", bold);
    playlist.itemColors.insert("e1", Qt::red);
    playlist.itemBgColors.insert("e0", Qt::blue);

    const QList<QVariant> sources = {
        QList<QVariant>{true, "song", true},
        QList<QVariant>{false, "r", "w", "/envs/In.env"},
        QList<QVariant>{true, "tooShort"}.mid(0, 2), // skipped
        QList<QVariant>{true, "clip", true, "/envs/In.env"},
        QList<QVariant>{true, "page", false},
    };
    const AddedEntries added = addPlaylistEntries(playlist, 1, sources);
    ASSERT_EQ(added.ids.size(), 4);
    EXPECT_EQ(playlist.itemOrder.mid(0, 2), (QList<QString>{"e0", "e1"}));
    EXPECT_EQ(playlist.itemOrder.mid(2, 4), added.ids);
    EXPECT_EQ(playlist.itemOrder.last(), QStringLiteral("e2"));
    for (const QString& id : added.ids) {
        EXPECT_EQ(id.size(), 36);
        EXPECT_FALSE(QUuid::fromString(id).isNull());
        EXPECT_EQ(playlist.itemFonts.value(id), bold);
        EXPECT_EQ(playlist.itemColors.value(id), QColor(Qt::red));
        EXPECT_FALSE(playlist.itemBgColors.contains(id)) << "only what the entry before has";
        EXPECT_EQ(playlist.itemData.value(id).last().toTime(), QTime(0, 0, 10));
    }
    EXPECT_EQ(playlist.itemData.value(added.ids[0]), (QList<QVariant>{true, "song", QTime(0, 0, 10)}));
    EXPECT_EQ(playlist.itemData.value(added.ids[1]), (QList<QVariant>{false, "r", "w", QTime(0, 0, 10)}));
    EXPECT_EQ(playlist.waypointEnvRefs.value(added.ids[1]), QStringLiteral("/envs/In.env"));
    EXPECT_EQ(playlist.envRefs.value(added.ids[2]), QStringLiteral("/envs/In.env"));
    EXPECT_FALSE(playlist.envRefs.contains(added.ids[0]));
    // Only the last media item of one addition asks for its duration.
    EXPECT_EQ(added.mediaEntry, added.ids[2]);
}

TEST(NavPlaylistEntries, WithoutCurrentRowEntriesGoToTheEndAndAtTheTopTakeNoStyle)
{
    ZPlaylistStruct playlist;
    playlist.itemOrder = {"e0"};
    playlist.itemColors.insert("e0", Qt::green);
    AddedEntries end = addPlaylistEntries(playlist, -1, {QVariant(QList<QVariant>{true, "x", false})});
    ASSERT_EQ(end.ids.size(), 1);
    EXPECT_EQ(playlist.itemOrder.last(), end.ids[0]);
    EXPECT_EQ(playlist.itemColors.value(end.ids[0]), QColor(Qt::green));
    EXPECT_TRUE(end.mediaEntry.isEmpty());

    ZPlaylistStruct empty;
    AddedEntries top = addPlaylistEntries(empty, 5, {QVariant(QList<QVariant>{true, "x", true})});
    EXPECT_EQ(empty.itemOrder, top.ids);
    EXPECT_TRUE(empty.itemColors.isEmpty());
    EXPECT_TRUE(addPlaylistEntries(empty, 0, {}).ids.isEmpty());
}

TEST(NavDurations, ExactUpToTheLastMillisecondOfADayAndClampedBeyond)
{
    const QList<std::pair<qint64, QTime>> cases = {
        {3500, QTime(0, 0, 3, 500)},
        {3900000, QTime(1, 5, 0)},
        {86399999, QTime(23, 59, 59, 999)},
        {86400000, QTime(23, 59, 59, 999)},
        {400000000000LL, QTime(23, 59, 59, 999)},
        {-5, QTime(0, 0)},
    };
    for (const auto& [ms, time] : cases)
        EXPECT_EQ(durationFromMs(ms), time) << ms;
}

class WaypointList : public ::testing::Test
{
protected:
    void SetUp() override
    {
        route = ZWaypointStruct();
        route.routeName = QStringLiteral("R");
        route.waypointOrder = {"a", "b", "c", "d", "e"};
        for (const QString& id : route.waypointOrder) {
            route.waypointNames.insert(id, id.toUpper());
            route.waypointViews.insert(id, {1.0, QPointF()});
        }
        QFont italic;
        italic.setItalic(true);
        route.waypointFonts.insert("c", italic);
        route.waypointBgColors.insert("e", Qt::yellow);
    }
    ZWaypointStruct route;
    const std::pair<double, QPointF> opening{42.0, QPointF(3, 4)};
};

TEST_F(WaypointList, AddingInsertsAfterTheCurrentRowWithTheViewAndStyleOfTheOpening)
{
    struct Case
    {
        int currentRow;
        int place;
        bool italic;
        bool yellow;
    };
    // No current row: at the end, styled as the last; row r: at r + 1, styled as row r.
    const Case cases[] = {{-1, 5, false, true}, {2, 3, true, false}, {0, 1, false, false}, {99, 5, false, true}};
    for (const Case& c : cases) {
        SetUp();
        const QString id = insertWaypoint(route, c.currentRow, QStringLiteral("New Waypoint"), opening);
        EXPECT_EQ(route.waypointOrder.indexOf(id), c.place) << c.currentRow;
        EXPECT_EQ(route.waypointNames.value(id), QStringLiteral("New Waypoint"));
        EXPECT_EQ(route.waypointViews.value(id), opening);
        EXPECT_EQ(route.waypointFonts.contains(id), c.italic) << c.currentRow;
        EXPECT_EQ(route.waypointBgColors.contains(id), c.yellow) << c.currentRow;
    }
    // Names are not made unique.
    const QString again = insertWaypoint(route, -1, QStringLiteral("New Waypoint"), opening);
    EXPECT_EQ(route.waypointNames.value(again), QStringLiteral("New Waypoint"));
}

TEST_F(WaypointList, RemovingPicksTheWaypointNowAtTheFirstRemovedPlace)
{
    struct Case
    {
        QList<QString> removed;
        const char* current;
        QString left;
    };
    const QList<Case> cases = {
        {{"d", "e"}, "c", "abc"}, // the two lower ones: the place is clamped to the last
        {{"b", "d"}, "c", "ace"},
        {{"a"}, "b", "bcde"},
        {{"a", "b", "c", "d", "e"}, "", ""},
    };
    for (const Case& c : cases) {
        SetUp();
        const QString current = removeWaypoints(route, c.removed);
        EXPECT_EQ(current, QString::fromLatin1(c.current));
        EXPECT_EQ(route.waypointOrder.join(QString()), c.left);
        for (const QString& id : c.removed) {
            EXPECT_FALSE(route.waypointNames.contains(id));
            EXPECT_FALSE(route.waypointViews.contains(id));
            EXPECT_FALSE(route.waypointFonts.contains(id));
            EXPECT_FALSE(route.waypointBgColors.contains(id));
        }
    }
}

TEST_F(WaypointList, MovesRenamesAndSetToView)
{
    EXPECT_TRUE(moveWaypoints(route, {"a", "b", "d"}, -1));
    EXPECT_EQ(route.waypointOrder.join(QString()), QStringLiteral("abdce"));
    EXPECT_FALSE(moveWaypoints(route, {"e"}, 1)) << "already at the bottom";
    EXPECT_FALSE(moveWaypoints(route, {"zz"}, 1));

    EXPECT_TRUE(renameWaypoint(route, "b", QStringLiteral("<i>any</i> text")));
    EXPECT_EQ(route.waypointNames.value("b"), QStringLiteral("<i>any</i> text"));
    EXPECT_FALSE(renameWaypoint(route, "b", QStringLiteral("<i>any</i> text")));
    EXPECT_FALSE(renameWaypoint(route, "zz", QStringLiteral("x")));
    EXPECT_FALSE(route.waypointNames.contains("zz"));

    EXPECT_TRUE(setWaypointView(route, "c", opening));
    EXPECT_EQ(route.waypointViews.value("c"), opening);
    EXPECT_FALSE(setWaypointView(route, QString(), opening));
}

} // namespace
