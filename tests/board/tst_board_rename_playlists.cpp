// A rename adopted by the board reaches the playlists of its navigation:
// item entries take the new name, the current entry stays current, and
// adopting the same rename again changes nothing.
#include "tst_board_edit_fixture.h"

#include "ZBoardNavigation.h"

#include <QSignalSpy>
#include <QTime>

namespace {

// An item entry is read by position: true marks it as an item, index 1 holds the item's name and
// the time comes last. entryItem reads index 1.
QList<QVariant> itemEntry(const QString& item)
{
    return {true, item, QTime(0, 0, 5)};
}

// The route id stands at index 1, where an item entry has its name, so only the leading false
// keeps a route called "a" apart from an item called "a".
QList<QVariant> waypointEntry(const QString& route, const QString& waypoint)
{
    return {false, route, waypoint, QTime(0, 0, 5)};
}

// Order and data are filled from the same pairs, so each id in itemOrder has its values in
// itemData; the hash alone would lose the order.
ZPlaylistStruct playlist(const QString& name, const QList<std::pair<QString, QList<QVariant>>>& entries)
{
    ZPlaylistStruct p;
    p.playlistName = name;
    for (const auto& [id, values] : entries) {
        p.itemOrder.append(id);
        p.itemData.insert(id, values);
    }
    return p;
}

} // namespace

class BoardRenamePlaylistsTest : public BoardEditTest
{
protected:
    void SetUp() override
    {
        BoardEditTest::SetUp();
        writeSquare(QStringLiteral("a"));
        writeSquare(QStringLiteral("b"), QSize(80, 60), Qt::blue);
        openBoard({BoardEdit::placedAt(QStringLiteral("a"), QPointF(100, 100)),
            BoardEdit::placedAt(QStringLiteral("b"), QPointF(400, 100))});
        // A fatal failure here ends SetUp, and GoogleTest then skips the test body, which uses nav
        // without checking it.
        ASSERT_NE(board->navigationManager(), nullptr);
        nav = board->navigationManager();
        // "Alpha" sorts first: a fresh set of playlists would make it current.
        // The waypoint entry's route is also called "a" and is no item.
        QHash<QString, ZPlaylistStruct> playlists;
        playlists.insert(QStringLiteral("p1"),
            playlist(QStringLiteral("Alpha"),
                {{QStringLiteral("e1"), itemEntry(QStringLiteral("a"))},
                    {QStringLiteral("e2"), waypointEntry(QStringLiteral("a"), QStringLiteral("w1"))},
                    {QStringLiteral("e3"), itemEntry(QStringLiteral("b"))}}));
        playlists.insert(QStringLiteral("p2"),
            playlist(QStringLiteral("Beta"),
                {{QStringLiteral("f1"), itemEntry(QStringLiteral("a"))},
                    {QStringLiteral("f2"), itemEntry(QStringLiteral("b"))}}));
        nav->setPlaylists(playlists);
        // The current entry is the last of the second playlist and shows b, so a rename of a that
        // fell back to the first playlist or the first entry would be noticed.
        nav->setCurrentPlaylistItem(QStringLiteral("p2"), QStringLiteral("f2"));
    }

    // An unknown playlist or entry id gives an empty string through the default values, which
    // matches none of the expected names.
    QString entryItem(const QString& playlistId, const QString& entry) const
    {
        return nav->playlists().value(playlistId).itemData.value(entry).value(1).toString();
    }

    ZBoardNavigation* nav = nullptr;
};

TEST_F(BoardRenamePlaylistsTest, EveryItemEntryTakesTheNewNameAndTheCurrentEntryStays)
{
    // The spies are attached after SetUp, so the signals of its own calls are not counted.
    QSignalSpy changed(nav, &ZBoardNavigation::playlistsChanged);
    QSignalSpy current(nav, &ZBoardNavigation::currentPlaylistItemChanged);
    board->adoptItemRename(QStringLiteral("a"), QStringLiteral("fresh"));

    EXPECT_EQ(entryItem(QStringLiteral("p1"), QStringLiteral("e1")), QStringLiteral("fresh"));
    EXPECT_EQ(entryItem(QStringLiteral("p2"), QStringLiteral("f1")), QStringLiteral("fresh"));
    EXPECT_EQ(entryItem(QStringLiteral("p1"), QStringLiteral("e3")), QStringLiteral("b"));
    EXPECT_EQ(entryItem(QStringLiteral("p2"), QStringLiteral("f2")), QStringLiteral("b"));
    EXPECT_EQ(entryItem(QStringLiteral("p1"), QStringLiteral("e2")), QStringLiteral("a")); // a route id
    EXPECT_EQ(nav->currentPlaylistId(), QStringLiteral("p2"));
    EXPECT_EQ(nav->currentEntryId(), QStringLiteral("f2"));
    // Two entries in two playlists change, e1 and f1, yet the playlists are announced once.
    EXPECT_EQ(changed.count(), 1);
    // The current entry is announced again although its ids stay p2 and f2. The count is an ASSERT
    // since at(0) below needs a recorded signal.
    ASSERT_EQ(current.count(), 1);
    EXPECT_EQ(current.at(0).at(0).toString(), QStringLiteral("p2"));
    EXPECT_EQ(current.at(0).at(1).toString(), QStringLiteral("f2"));
}

TEST_F(BoardRenamePlaylistsTest, AdoptingTheSameRenameAgainChangesNothing)
{
    board->adoptItemRename(QStringLiteral("a"), QStringLiteral("fresh"));
    // The copy keeps the state after the first rename; the spies come after it too, so they record
    // only what the second call does.
    const QHash<QString, ZPlaylistStruct> once = nav->playlists();
    QSignalSpy changed(nav, &ZBoardNavigation::playlistsChanged);
    QSignalSpy current(nav, &ZBoardNavigation::currentPlaylistItemChanged);
    board->adoptItemRename(QStringLiteral("a"), QStringLiteral("fresh"));
    EXPECT_EQ(nav->playlists(), once);
    EXPECT_EQ(nav->currentPlaylistId(), QStringLiteral("p2"));
    EXPECT_EQ(nav->currentEntryId(), QStringLiteral("f2"));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(current.count(), 0);
}

struct UntouchedCase
{
    // Becomes the end of the generated test name, so it holds only letters and differs from case
    // to case.
    const char* name;
    const char* oldName;
    const char* newName;
};

class BoardRenamePlaylistsUntouched : public BoardRenamePlaylistsTest,
                                      public ::testing::WithParamInterface<UntouchedCase>
{
};

TEST_P(BoardRenamePlaylistsUntouched, LeavesPlaylistsAndTheCurrentEntryAlone)
{
    const QHash<QString, ZPlaylistStruct> before = nav->playlists();
    QSignalSpy changed(nav, &ZBoardNavigation::playlistsChanged);
    board->adoptItemRename(QString::fromUtf8(GetParam().oldName), QString::fromUtf8(GetParam().newName));
    EXPECT_EQ(nav->playlists(), before);
    EXPECT_EQ(nav->currentPlaylistId(), QStringLiteral("p2"));
    EXPECT_EQ(nav->currentEntryId(), QStringLiteral("f2"));
    EXPECT_EQ(changed.count(), 0);
}

// "zzz" occurs in no entry, and "w1" only as the third value of the waypoint entry e2, so neither
// names an item of a playlist.
INSTANTIATE_TEST_SUITE_P(Renames, BoardRenamePlaylistsUntouched,
    ::testing::Values(UntouchedCase{"NoEntryNamesTheItem", "zzz", "other"}, UntouchedCase{"SameName", "a", "a"},
        UntouchedCase{"EmptyNewName", "a", ""}, UntouchedCase{"WaypointRouteOnly", "w1", "other"}),
    [](const ::testing::TestParamInfo<UntouchedCase>& info) { return std::string(info.param.name); });
