// Playlist playback: the state machine as one table, then the cases around
// it (timed runs, pauses, fresh boards, end notices, bad entries).
#include "tst_nav_fixture.h"

#include <QSignalSpy>

#include <functional>

using namespace NavFixture;

namespace {

// Entries: a1 and a2 wait for their target, t1 (1 s) and t2 (2 s) are timed.
ZPlaylistStruct mixedPlaylist()
{
    ZPlaylistStruct p;
    p.playlistName = QStringLiteral("Mixed");
    p.itemOrder = {"a1", "t1", "a2", "t2"};
    p.itemData.insert("a1", itemEntry(QStringLiteral("missing"), 5));
    p.itemData.insert("t1", waypointEntry("r", "w1", 1000));
    p.itemData.insert("a2", itemEntry(QStringLiteral("missing"), 7));
    p.itemData.insert("t2", waypointEntry("r", "w2", 2000));
    p.advanceOnFinish = {"a1", "a2"};
    return p;
}

class Playback : public ManagerTest
{
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        manager->setWaypoints({{QStringLiteral("r"), route(QStringLiteral("Tour"), {"w1", "w2"})}});
        manager->setPlaylists({{QStringLiteral("p"), mixedPlaylist()}});
        QObject::connect(
            manager.get(), &ZNavigationManager::playlistStateChanged, [this](bool active) { states.append(active); });
    }

    // T W A F as a text, e.g. "T..." for timing.
    QString state() const
    {
        QString s;
        s += manager->playlistTimer()->isActive() ? 'T' : '.';
        s += manager->waitingForFinish() ? 'W' : '.';
        s += manager->entryAdvancesOnFinish() ? 'A' : '.';
        s += manager->entryFinished() ? 'F' : '.';
        return s;
    }

    QList<bool> states;
};

TEST_F(Playback, TransitionTable)
{
    using Step = std::function<void(ZNavigationManager&, ZManualNavClock&)>;
    const Step timing = [](ZNavigationManager& m, ZManualNavClock&) { m.playFrom("p", "t1"); };
    const Step waiting = [](ZNavigationManager& m, ZManualNavClock&) { m.playFrom("p", "a1"); };
    const Step waitPaused = [](ZNavigationManager& m, ZManualNavClock&) {
        m.playFrom("p", "a1");
        m.pauseResumePlaylist();
    };
    const Step endedWhilePaused = [](ZNavigationManager& m, ZManualNavClock&) {
        m.playFrom("p", "a1");
        m.pauseResumePlaylist();
        m.playlistItemFinished();
    };
    const Step stoppedAfterPause = [](ZNavigationManager& m, ZManualNavClock& c) {
        m.playFrom("p", "t1");
        c.advance(400);
        m.pauseResumePlaylist();
    };
    struct Row
    {
        const char* name;
        Step from;
        Step event;
        const char* state;
        const char* entry;
        QList<bool> signalled; // playlistStateChanged during the event
    };
    const QList<Row> rows = {
        {"timeout advances", timing, [](auto&, auto& c) { c.advance(1000); }, ".WA.", "a2", {}},
        {"pause timing", timing, [](auto& m, auto&) { m.pauseResumePlaylist(); }, "....", "t1", {false}},
        {"resume after pause", stoppedAfterPause, [](auto& m, auto&) { m.pauseResumePlaylist(); }, "T...", "t1",
            {true}},
        {"pause waiting", waiting, [](auto& m, auto&) { m.pauseResumePlaylist(); }, "..A.", "a1", {false}},
        {"resume wait paused", waitPaused, [](auto& m, auto&) { m.pauseResumePlaylist(); }, ".WA.", "a1", {true}},
        {"resume ended while paused", endedWhilePaused, [](auto& m, auto&) { m.pauseResumePlaylist(); }, "T...", "t1",
            {true}},
        {"finished while waiting", waiting, [](auto& m, auto&) { m.playlistItemFinished(); }, "T...", "t1", {}},
        {"finished while paused", waitPaused, [](auto& m, auto&) { m.playlistItemFinished(); }, "..AF", "a1", {}},
        {"untracked while waiting", waiting, [](auto& m, auto&) { m.playlistItemUntracked(); }, "T...", "a1", {}},
        {"untracked while paused", waitPaused, [](auto& m, auto&) { m.playlistItemUntracked(); }, "....", "a1", {}},
        {"untracked after the end", endedWhilePaused, [](auto& m, auto&) { m.playlistItemUntracked(); }, "...F", "a1",
            {}},
        {"stop timing", timing, [](auto& m, auto&) { m.stopPlaylist(); }, "....", "t1", {false}},
        {"stop waiting", waiting, [](auto& m, auto&) { m.stopPlaylist(); }, "....", "a1", {false}},
        {"stop wait paused", waitPaused, [](auto& m, auto&) { m.stopPlaylist(); }, "....", "a1", {}},
        {"step while timing", timing, [](auto& m, auto&) { m.navigatePlaylist(1); }, ".WA.", "a2", {}},
        {"step while paused", waitPaused, [](auto& m, auto&) { m.navigatePlaylist(1); }, "....", "t1", {}},
        {"finish ignored when none waits", timing, [](auto& m, auto&) { m.playlistItemFinished(); }, "T...", "t1", {}},
        {"second finish ignored", endedWhilePaused, [](auto& m, auto&) { m.playlistItemFinished(); }, "..AF", "a1", {}},
        {"play from an entry", waitPaused, [](auto& m, auto&) { m.playFrom("p", "t2"); }, "T...", "t2", {true}},
        {"entry without data", timing, [](auto& m, auto&) { m.playlistExec("p", "ghost", true); }, "....", "ghost",
            {false}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        row.from(*manager, clock);
        states.clear();
        row.event(*manager, clock);
        EXPECT_EQ(state(), QString::fromLatin1(row.state));
        EXPECT_EQ(manager->currentEntryId(), QString::fromLatin1(row.entry));
        EXPECT_EQ(states, row.signalled);
    }
}

TEST_F(Playback, ThreeTimedEntriesPlayInOrderAndStopAfterTheThird)
{
    manager->setPlaylists({{QStringLiteral("p"), timedPlaylist(QStringLiteral("T"), {"e1", "e2", "e3"}, 1000)}});
    QStringList played;
    QObject::connect(manager.get(), &ZNavigationManager::currentPlaylistItemChanged,
        [&](const QString&, const QString& entry) { played << entry; });
    QSignalSpy flights(manager.get(), &ZNavigationManager::requestSmoothWaypoint);
    manager->playFrom(QStringLiteral("p"), QString());
    for (int i = 0; i < 3; ++i)
        clock.advance(1000);
    EXPECT_EQ(played, (QStringList{"e1", "e2", "e3"}));
    EXPECT_EQ(flights.count(), 3);
    EXPECT_EQ(manager->currentEntryId(), QStringLiteral("e3"));
    EXPECT_FALSE(manager->isPlaylistActive());
    // The end is announced once, after the start.
    EXPECT_EQ(states, (QList<bool>{true, false}));
    clock.advance(5000);
    EXPECT_EQ(played.size(), 3);
}

TEST_F(Playback, APausedEntryRunsOnlyItsRemainingTimeAndTheNextItsFullTime)
{
    manager->setPlaylists({{QStringLiteral("p"), timedPlaylist(QStringLiteral("T"), {"e1", "e2", "e3"}, 5000)}});
    manager->playFrom(QStringLiteral("p"), QStringLiteral("e1"));
    clock.advance(1800);
    manager->pauseResumePlaylist();
    EXPECT_EQ(manager->playlistTimer()->interval(), 3200);
    clock.advance(60000); // paused: nothing moves
    EXPECT_EQ(manager->currentEntryId(), QStringLiteral("e1"));
    manager->pauseResumePlaylist();
    clock.advance(3199);
    EXPECT_EQ(manager->currentEntryId(), QStringLiteral("e1"));
    clock.advance(1);
    EXPECT_EQ(manager->currentEntryId(), QStringLiteral("e2"));
    clock.advance(4999);
    EXPECT_EQ(manager->currentEntryId(), QStringLiteral("e2"));
    clock.advance(1);
    EXPECT_EQ(manager->currentEntryId(), QStringLiteral("e3"));
}

TEST_F(Playback, PlayOnAFreshBoardPlaysTheCurrentEntryInsteadOfSkippingIt)
{
    manager->setPlaylists({{QStringLiteral("p"), timedPlaylist(QStringLiteral("T"), {"e1", "e2"}, 1000)}});
    QSignalSpy flights(manager.get(), &ZNavigationManager::requestSmoothWaypoint);
    ASSERT_EQ(manager->currentEntryId(), QStringLiteral("e1"));
    manager->pauseResumePlaylist();
    EXPECT_EQ(flights.count(), 1);
    EXPECT_EQ(manager->currentEntryId(), QStringLiteral("e1"));
    EXPECT_EQ(manager->playlistTimer()->remainingTime(), 1000);
    EXPECT_EQ(states, QList<bool>{true});
    // After a stop the same holds: the current entry plays again.
    manager->stopPlaylist();
    manager->setCurrentPlaylistItem(QStringLiteral("p"), QStringLiteral("e2"));
    manager->pauseResumePlaylist();
    EXPECT_EQ(flights.count(), 2);
    EXPECT_EQ(manager->currentEntryId(), QStringLiteral("e2"));
}

TEST_F(Playback, StepsClampAtTheEndsAndStepWhileStoppedKeepsPlaybackStopped)
{
    struct Case
    {
        const char* from;
        int direction;
        const char* to;
    };
    const Case cases[] = {{"a1", -1, "a1"}, {"a1", 0, "a1"}, {"t2", 1, "t2"}, {"t1", 1, "a2"}, {"t1", -1, "a1"},
        {"unknown", 1, "a1"}, {"unknown", -1, "a1"}};
    for (const Case& c : cases) {
        manager->setCurrentPlaylistItem(QStringLiteral("p"), QString::fromLatin1(c.from));
        manager->navigatePlaylist(c.direction);
        EXPECT_EQ(manager->currentEntryId(), QString::fromLatin1(c.to)) << c.from << " " << c.direction;
        EXPECT_FALSE(manager->isPlaylistActive());
    }
    manager->setCurrentPlaylistItem(QStringLiteral("p"), QStringLiteral("a2"));
    manager->navigatePlaylist(1);
    EXPECT_EQ(manager->playlistTimer()->interval(), 2000) << "the executed entry's play time is set";
    EXPECT_TRUE(states.isEmpty());
}

TEST_F(Playback, AZeroDurationAdvancesOnTheNextTurn)
{
    manager->setPlaylists({{QStringLiteral("p"), timedPlaylist(QStringLiteral("T"), {"e1", "e2"}, 0)}});
    manager->playFrom(QStringLiteral("p"), QStringLiteral("e1"));
    EXPECT_EQ(manager->currentEntryId(), QStringLiteral("e1"));
    clock.advance(0);
    EXPECT_EQ(manager->currentEntryId(), QStringLiteral("e2"));
}

TEST_F(Playback, PlayTimeIsTheLastValueAsATimeAndZeroOtherwise)
{
    const QList<std::pair<QList<QVariant>, int>> cases = {
        {{true, "x", QTime(0, 0, 10)}, 10000},
        {{false, "r", "w", QTime(1, 2, 3, 4)}, 3723004},
        {{true, "x", QTime(0, 0)}, 0},
        {{true, "x", QTime()}, 0},
        {{true, "x"}, 0},
        {{true, "x", 42}, 0},
        {{}, 0},
    };
    for (const auto& [values, ms] : cases)
        EXPECT_EQ(ZNavigationManager::playTimeMs(values), ms) << values.size();
}

TEST_F(Playback, ReplacingThePlaylistsKeepsRunningPlaybackInItsPlaylist)
{
    ZPlaylistStruct other = timedPlaylist(QStringLiteral("Aaa first by name"), {"o1"}, 1000);
    manager->playFrom(QStringLiteral("p"), QStringLiteral("t1"));
    QHash<QString, ZPlaylistStruct> edited{{QStringLiteral("p"), mixedPlaylist()}, {QStringLiteral("o"), other}};
    manager->setPlaylists(edited);
    EXPECT_EQ(manager->currentPlaylistId(), QStringLiteral("p"));
    EXPECT_EQ(manager->currentEntryId(), QStringLiteral("t1"));
    EXPECT_TRUE(manager->isPlaylistActive());
    clock.advance(1000);
    EXPECT_EQ(manager->currentEntryId(), QStringLiteral("a2"));
    // A playlist that vanished: the one whose name sorts first, at its first entry.
    manager->setPlaylists({{QStringLiteral("o"), other}, {QStringLiteral("z"), timedPlaylist("Zed", {"z1"}, 5)}});
    EXPECT_EQ(manager->currentPlaylistId(), QStringLiteral("o"));
    EXPECT_EQ(manager->currentEntryId(), QStringLiteral("o1"));
}

TEST_F(Playback, UnknownRoutesAndShortListsFlyNowhereButStillRunTheirDuration)
{
    ZPlaylistStruct p;
    p.playlistName = QStringLiteral("Odd");
    p.itemOrder = {"gone", "short", "typed", "inline", "next"};
    p.itemData.insert("gone", waypointEntry("nope", "w1", 1000));
    p.itemData.insert("short", {false});
    p.itemData.insert("typed", {QStringLiteral("x"), 3.5, QVariant()});
    p.itemData.insert("inline", waypointEntry("r", "w1", 1000));
    p.waypointEnvRefs.insert("inline", QStringLiteral("/envs/Gone.env"));
    p.itemData.insert("next", waypointEntry("r", "w2", 1000));
    manager->setPlaylists({{QStringLiteral("p"), p}});
    QSignalSpy flights(manager.get(), &ZNavigationManager::requestSmoothWaypoint);
    manager->playFrom(QStringLiteral("p"), QStringLiteral("gone"));
    EXPECT_TRUE(manager->isPlaylistActive());
    EXPECT_EQ(manager->playlistTimer()->interval(), 1000);
    clock.advance(1000); // short: 0 ms
    clock.advance(0); // typed: 0 ms
    clock.advance(0); // inline reference not on the board: its 1 s, no flight
    EXPECT_EQ(manager->currentEntryId(), QStringLiteral("inline"));
    EXPECT_EQ(flights.count(), 0);
    EXPECT_FALSE(label->isVisible());
    clock.advance(1000);
    EXPECT_EQ(manager->currentEntryId(), QStringLiteral("next"));
    EXPECT_EQ(flights.count(), 1);
}

TEST_F(Playback, AnInlineWaypointEntryFliesToTheInlineRouteEvenWhenTheBoardHasTheSameId)
{
    ZWaypointStruct inlineRoute = route(QStringLiteral("Inside"), {"w1"});
    inlineRoute.waypointViews["w1"] = {7.0, QPointF(1000.4, 2000.6)};
    manager->setInlineEnvRoutes({{QStringLiteral("/envs/In.env"), {{QStringLiteral("r"), inlineRoute}}}});
    ZPlaylistStruct p;
    p.playlistName = QStringLiteral("P");
    p.itemOrder = {"e"};
    p.itemData.insert("e", waypointEntry("r", "w1", 1000));
    p.waypointEnvRefs.insert("e", QStringLiteral("/envs/In.env"));
    manager->setPlaylists({{QStringLiteral("p"), p}});
    QSignalSpy flights(manager.get(), &ZNavigationManager::requestSmoothWaypoint);
    manager->playlistExec(QStringLiteral("p"), QStringLiteral("e"), false);
    ASSERT_EQ(flights.count(), 1);
    EXPECT_EQ(flights[0].at(0).toPointF(), QPointF(1000, 2001));
    EXPECT_EQ(flights[0].at(1).toDouble(), 7.0);
    EXPECT_EQ(label->text(), QStringLiteral("Inside w1"));
    EXPECT_EQ(manager->currentRouteId(), QStringLiteral("r")) << "the current route stays";
}

} // namespace
