// The navigation manager on a board: each saved edit is one undo step, the
// context menu's navigation entries, the playlist editor's sources, and the
// removal of broken entries as an undo step.
#include "tst_nav_board_fixture.h"

#include "ZBrokenEntries.h"
#include "ZPictureCache.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QThreadPool>
#include <QUndoStack>

using namespace NavBoard;

namespace {

// Builds a playlist of waypoint entries. The first value in an entry's data is false for a
// waypoint and true for an item. All entries point at waypoint w1 of route r1 for three seconds,
// whatever their ids, so entries of one playlist differ by id alone.
ZPlaylistStruct playlist(const QString& name, const QList<QString>& entries)
{
    ZPlaylistStruct p;
    p.playlistName = name;
    p.itemOrder = entries;
    for (const QString& id : entries)
        p.itemData.insert(id, {false, QStringLiteral("r1"), QStringLiteral("w1"), QTime(0, 0, 3)});
    return p;
}

class NavOnBoard : public NavBoardTest
{
protected:
    // The current ids name the second route and the second entry on purpose. A fallback to the
    // first in sorted order would give r1, so a test can tell a restored id from one chosen
    // afresh.
    ZEnvironmentData twoOfEach() const
    {
        ZEnvironmentData data;
        data.routes.insert("r1", oneWaypointRoute("Tour", "w1", QPointF(10, 10)));
        data.routes.insert("r2", oneWaypointRoute("Walk", "w9", QPointF(20, 20)));
        data.currentRoute = "r2";
        data.currentWaypointId = "w9";
        data.playlists.insert("p1", playlist("Morning", {"e1", "e2"}));
        data.playlists.insert("p2", playlist("Evening", {"f1"}));
        data.currentPlaylistId = "p1";
        data.currentItemId = "e2";
        return data;
    }

    static QStringList texts(const QMenu* menu)
    {
        QStringList list;
        for (const QAction* action : menu->actions())
            list << (action->isSeparator() ? QStringLiteral("--") : action->text());
        return list;
    }
    // Looks at the direct children of the menu and skips plain actions with the same title; a null
    // result means no such submenu.
    static QMenu* submenu(const QMenu* menu, const QString& title)
    {
        for (const QAction* action : menu->actions()) {
            if (action->menu() && action->text() == title)
                return action->menu();
        }
        return nullptr;
    }
};

TEST_F(NavOnBoard, EachSaveIsOneUndoStepThatRestoresTablesAndIds)
{
    ZNavigationManager* manager = openBoard(twoOfEach());
    ASSERT_TRUE(manager);
    ASSERT_TRUE(stack->isClean());
    const auto routesBefore = manager->waypoints();
    const auto playlistsBefore = manager->playlists();

    // The edit is made on a copy, so the manager's own table stays as it was until the commit.
    QHash<QString, ZWaypointStruct> edited = routesBefore;
    edited.remove("r2");
    edited["r1"].routeName = QStringLiteral("Renamed");
    // The signal is emitted here in place of the editor. It carries both tables; the one not
    // edited is passed as it stands, so this step changes routes alone.
    emit manager->navEditCommitted(edited, manager->playlists(), QStringLiteral("Edit Waypoints"));
    QHash<QString, ZPlaylistStruct> lists = manager->playlists();
    lists.insert("p3", playlist("Night", {"g1"}));
    // The routes are read from the manager again, after the first commit. Passing routesBefore
    // here would bring r2 back.
    emit manager->navEditCommitted(manager->waypoints(), lists, QStringLiteral("Edit Playlists"));

    ASSERT_EQ(stack->count(), 2);
    EXPECT_EQ(stack->text(0), QStringLiteral("Edit Waypoints"));
    EXPECT_EQ(stack->text(1), QStringLiteral("Edit Playlists"));
    EXPECT_FALSE(stack->isClean()) << "the board is modified";
    // The vanished current route is chosen again in sorted order; the
    // playlist edit did not move the current entry.
    EXPECT_EQ(manager->currentRouteId(), QStringLiteral("r1"));
    EXPECT_EQ(manager->currentPlaylistId(), QStringLiteral("p1"));
    EXPECT_EQ(manager->currentEntryId(), QStringLiteral("e2"));

    // The spy starts after the edits, so it records what undo and redo emit and nothing from the
    // commits.
    QSignalSpy highlighted(manager, &ZNavigationManager::currentWaypointChanged);
    // The first undo takes back the playlist edit; the second brings back route r2 and with it the
    // current route and waypoint.
    stack->undo();
    stack->undo();
    EXPECT_EQ(manager->waypoints(), routesBefore);
    EXPECT_EQ(manager->playlists(), playlistsBefore);
    EXPECT_EQ(manager->currentRouteId(), QStringLiteral("r2"));
    EXPECT_EQ(manager->currentWaypointId(), QStringLiteral("w9"));
    EXPECT_EQ(manager->currentEntryId(), QStringLiteral("e2"));
    EXPECT_FALSE(highlighted.isEmpty());
    // The second argument of the signal is the waypoint id, so the last announcement must name the
    // restored w9.
    EXPECT_EQ(highlighted.last().at(1).toString(), QStringLiteral("w9"));

    stack->redo();
    stack->redo();
    EXPECT_EQ(manager->waypoints(), edited);
    EXPECT_EQ(manager->playlists(), lists);
    // Redoing the route edit must move the current route to r1 again, just as the first run did.
    EXPECT_EQ(manager->currentRouteId(), QStringLiteral("r1"));
    EXPECT_EQ(manager->currentPlaylistId(), QStringLiteral("p1"));
}

TEST_F(NavOnBoard, UndoWhilePlayingKeepsPlaybackInItsPlaylist)
{
    ZNavigationManager* manager = openBoard(twoOfEach());
    ASSERT_TRUE(manager);
    QHash<QString, ZPlaylistStruct> lists = manager->playlists();
    lists["p2"].playlistName = QStringLiteral("Evening, edited");
    emit manager->navEditCommitted(manager->waypoints(), lists, QStringLiteral("Edit Playlists"));
    // Playback starts after the edit, whose earlier state had p1 and e2 as current. Undo must put
    // the old tables back without moving the running playlist from p2 to p1.
    manager->playFrom("p2", "f1");
    ASSERT_TRUE(manager->isPlaylistActive());
    stack->undo();
    EXPECT_TRUE(manager->isPlaylistActive());
    EXPECT_EQ(manager->currentPlaylistId(), QStringLiteral("p2"));
    EXPECT_EQ(manager->playlists(), twoOfEach().playlists);
    manager->stopPlaylist();
}

TEST_F(NavOnBoard, MenuShowsSubmenusForNonEmptyTablesWithCurrentEntriesChecked)
{
    ZEnvironmentData data = twoOfEach();
    data.routes.insert("r0", oneWaypointRoute("Tour", "w5", QPointF())); // a name shared with r1
    // The name holds an ampersand and tags, to show how the menu treats both.
    data.routes["r1"].waypointNames["w1"] = QStringLiteral("A&B <b>bold</b>");
    ItemSpec spec;
    spec.image = solidImage(QSize(50, 50), Qt::red);
    spec.title = QStringLiteral("Song");
    spec.targetType = QStringLiteral("media (audio/video)");
    writeItem(QStringLiteral("song"), spec);
    // After e1 and e2 come a loadable item, an item that was never written, and an entry whose
    // data stops after its first value. Of these three, the menu should keep the first.
    data.playlists["p1"].itemOrder.append({"i1", "missing", "short"});
    data.playlists["p1"].itemData.insert("i1", {true, QStringLiteral("song"), QTime(0, 0, 3)});
    data.playlists["p1"].itemData.insert("missing", {true, QStringLiteral("deleted"), QTime(0, 0, 3)});
    data.playlists["p1"].itemData.insert("short", {false});
    ZNavigationManager* manager = openBoard(data);
    ASSERT_TRUE(manager);

    QMenu menu;
    manager->addWaypointsPlaylistsMenu(&menu);
    EXPECT_EQ(
        texts(&menu), (QStringList{"--", "Add/Edit Waypoints...", "Waypoints", "Add/Edit Playlists...", "Playlists"}));
    QMenu* waypoints = submenu(&menu, "Waypoints");
    ASSERT_TRUE(waypoints);
    // r0 and r1 are both named "Tour" and share one line, so Walk, the current route r2, stands at
    // index 1.
    EXPECT_EQ(texts(waypoints), (QStringList{"Tour", "Walk"})) << "a shared name once, names in order";
    EXPECT_TRUE(waypoints->actions().at(1)->isChecked()) << "the current route";
    EXPECT_FALSE(waypoints->actions().at(0)->isChecked());
    EXPECT_EQ(texts(submenu(waypoints, "Walk")), QStringList{"Walk stop"});
    EXPECT_TRUE(submenu(waypoints, "Walk")->actions().at(0)->isChecked());

    QMenu* playlists = submenu(&menu, "Playlists");
    ASSERT_TRUE(playlists);
    EXPECT_EQ(texts(playlists), (QStringList{"Evening", "Morning"})) << "sorted by name";
    EXPECT_TRUE(playlists->actions().at(1)->isChecked());
    QMenu* morning = submenu(playlists, "Morning");
    // Waypoint entries name their route and waypoint; the unloadable and
    // short entries are left out; the current entry is checked.
    const ZItem song = *ZItem::getItemFromStore(QStringLiteral("song"));
    // e1 and e2 point at the same waypoint and get the same text, so the check mark on index 1 is
    // what tells them apart. The ampersand is doubled because a single one in a menu text marks
    // the shortcut letter; the tags stay as typed.
    EXPECT_EQ(texts(morning), (QStringList{"Tour : A&&B <b>bold</b>", "Tour : A&&B <b>bold</b>", song.displayName()}));
    EXPECT_TRUE(morning->actions().at(1)->isChecked());
    EXPECT_FALSE(morning->actions().at(0)->isChecked());
    EXPECT_EQ(manager->playlists(), data.playlists) << "building the menu changes nothing";

    // Choosing entries: a waypoint flies there; a playlist entry executes once.
    QSignalSpy flights(manager, &ZNavigationManager::requestSmoothWaypoint);
    // Triggering the action stands for a click. Walk's single stop lies at (20, 20), where the
    // flight must go.
    submenu(waypoints, "Walk")->actions().at(0)->trigger();
    ASSERT_EQ(flights.count(), 1);
    EXPECT_EQ(flights[0].at(0).toPointF(), QPointF(20, 20));
    morning->actions().at(0)->trigger();
    EXPECT_EQ(manager->currentEntryId(), QStringLiteral("e1"));
    // Choosing one entry makes it current but does not start the playlist running.
    EXPECT_FALSE(manager->isPlaylistActive());

    // An empty board: the two actions, no submenus.
    QMenu empty;
    manager->setWaypoints({});
    manager->setPlaylists({});
    manager->addWaypointsPlaylistsMenu(&empty);
    EXPECT_EQ(texts(&empty), (QStringList{"--", "Add/Edit Waypoints...", "Add/Edit Playlists..."}));
}

TEST_F(NavOnBoard, PlaylistEditorGetsOneRowPerItemTextAndAnEmptyBoardGetsItsBox)
{
    ItemSpec a;
    a.image = solidImage(QSize(50, 50), Qt::red);
    a.title = QStringLiteral("Clip");
    a.targetType = QStringLiteral("media (audio/video)");
    writeItem(QStringLiteral("clip"), a);
    writeItem(QStringLiteral("clip2"), a); // same title, label and type: one row
    ItemSpec b = a;
    b.title = QStringLiteral("Page");
    b.targetType = QStringLiteral("website/webvideo");
    writeItem(QStringLiteral("page"), b);
    QList<ZPlaylistEditorRequest> requests;
    // Replaces the editor with a recorder, so no dialog opens and the test can read what the
    // editor would have been given.
    ZNavEditors::setPlaylistEditor([&](const ZPlaylistEditorRequest& r) { requests.append(r); });
    // Four items are placed: clip twice and clip2 have the same text and share a row, and page has
    // the other.
    ZNavigationManager* manager = openBoard({},
        {placed("clip", QPointF(0, 0)), placed("clip", QPointF(300, 0)), placed("clip2", QPointF(600, 0)),
            placed("page", QPointF(0, 300))});
    ASSERT_TRUE(manager);
    // The rows carry a picture only when it needs no decode: the editor reads the others on the pool.
    QThreadPool::globalInstance()->waitForDone();
    BoardFixture::pump();
    ZPictureCache::instance().clear();
    const int decodesHere = ZPictureCache::decodesOnThisThread();
    emit manager->requestAddPlaylistDialog();
    EXPECT_EQ(ZPictureCache::decodesOnThisThread(), decodesHere) << "a picture was decoded on the window's thread";
    ASSERT_EQ(requests.size(), 1);
    const ZPlaylistEditorRequest& r = requests[0];
    ASSERT_EQ(r.boardRows.size(), 2);
    QStringList rowTexts;
    for (const QList<QVariant>& row : r.boardRows) {
        ASSERT_EQ(row.size(), 4);
        rowTexts << row[3].toString();
    }
    // Sorted because the test does not depend on the order of the rows.
    rowTexts.sort();
    EXPECT_EQ(rowTexts, (QStringList{"Clip () [media (audio/video)]", "Page () [website/webvideo]"}));
    // The third column is a flag that is true for the media item and false for the web page.
    for (const QList<QVariant>& row : r.boardRows)
        EXPECT_EQ(row[2].toBool(), row[3].toString().startsWith("Clip"));
    EXPECT_EQ(r.manager, manager);
    EXPECT_EQ(r.parent, board);
    EXPECT_DOUBLE_EQ(r.viewPercent, board->currentZoomPercent());

    // Nothing to build a playlist from: the box, no editor.
    requests.clear();
    // removeItem() hands ownership of the item back to the caller, so it has to be deleted here.
    for (ZGraphicsItem* graphic : board->boardItems()) {
        board->scene()->removeItem(graphic);
        delete graphic;
    }
    emit manager->requestAddPlaylistDialog();
    EXPECT_TRUE(requests.isEmpty());
    // The box is the only prompt recorded, so opening the editor earlier asked nothing.
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_EQ(prompt->asked[0].title, QStringLiteral("No Content to Create Playlist With"));
    EXPECT_EQ(prompt->asked[0].kind, ZPrompt::Kind::Warning);
}

TEST_F(NavOnBoard, TheWaypointEditorOpensWithACopyOfTheRoutesAndTheBoardsView)
{
    QList<ZWaypointEditorRequest> requests;
    ZNavEditors::setWaypointEditor([&](const ZWaypointEditorRequest& r) { requests.append(r); });
    ZNavigationManager* manager = openBoard(twoOfEach());
    ASSERT_TRUE(manager);
    emit manager->requestAddWaypointDialog();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].routes, manager->waypoints());
    EXPECT_DOUBLE_EQ(requests[0].viewPercent, board->currentZoomPercent());
    // The view's centre is given in scene coordinates: the middle of the viewport, mapped through
    // the board's current scroll and zoom.
    EXPECT_EQ(requests[0].centre, board->mapToScene(QPoint(ViewportWidth / 2, ViewportHeight / 2)));
    EXPECT_EQ(requests[0].parent, board);
    // What the editor saves comes back as one undo step.
    emit manager->navEditCommitted({}, manager->playlists(), QStringLiteral("Edit Waypoints"));
    EXPECT_TRUE(manager->waypoints().isEmpty());
    EXPECT_EQ(stack->count(), 1);
}

TEST_F(NavOnBoard, RemoveAllIsOneUndoStepThatClearsEveryTraceOfTheEntries)
{
    // The linked board holds one item, leaf, and one route, lr. What the playlist names beyond
    // these cannot be found there.
    ZEnvironmentData linked;
    linked.bgFilename = QStringLiteral("board.png");
    linked.routes.insert("lr", oneWaypointRoute("Inside", "lw", QPointF(5, 5)));
    // The lambda is called on the spot to build the item's description in place.
    writeItem(QStringLiteral("leaf"), [] {
        ItemSpec s;
        s.image = solidImage(QSize(40, 40), Qt::blue);
        return s;
    }());
    const QString linkedPath = writeEnv(QStringLiteral("Linked.env"), linked, {placed("leaf", QPointF(0, 0))});
    writeItem(QStringLiteral("portal"), inlineEnvItem(linkedPath));

    ZEnvironmentData data;
    // ok names leaf, which the linked board has. noItem names tulip, which it lacks. noRoute keeps
    // the helper's r1 and w1, while the linked board has no route but lr.
    ZPlaylistStruct p = playlist("Tour", {"ok", "noItem", "noRoute"});
    p.itemData["ok"] = {true, QStringLiteral("leaf"), QTime(0, 0, 1)};
    // envRefs sends an item entry to the linked board for its lookup; waypointEnvRefs below does
    // the same for a waypoint entry.
    p.envRefs.insert("ok", linkedPath);
    p.itemData["noItem"] = {true, QStringLiteral("tulip"), QTime(0, 0, 1)};
    p.envRefs.insert("noItem", linkedPath);
    // Both a good and a broken entry are in this set, so the test can show that removal takes out
    // the broken one and leaves the other.
    p.advanceOnFinish = {"ok", "noItem"};
    p.waypointEnvRefs.insert("noRoute", linkedPath);
    data.playlists.insert("p", p);
    ZNavigationManager* manager = openBoard(data, {placed("portal", QPointF(100, 100), QSize(400, 200))});
    ASSERT_TRUE(manager);
    // The linked board must be open inside its item before the check runs, so that the setup is
    // the one intended.
    ASSERT_TRUE(board->findSceneItem("portal")->isInlineEnv());
    ASSERT_TRUE(stack->isClean());

    // Discard is the answer that removes the broken entries; Cancel, used further down, keeps
    // them.
    prompt->answers = {ZPrompt::Discard};
    const ZBrokenEntries::Report report = ZBrokenEntries::check(board->scene(), manager, board);
    // The messages follow the order of the entries in the playlist, and ok yields none.
    EXPECT_EQ(report.messages,
        (QStringList{"  • \"Tour\": item 'tulip' not found in 'Linked.env'",
            "  • \"Tour\": waypoint route not found in 'Linked.env'"}));
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_EQ(prompt->asked[0].title, QStringLiteral("Broken Playlist Items"));
    EXPECT_EQ(
        prompt->asked[0].text, QStringLiteral("2 playlist item(s) reference content that can no longer be found:"));
    EXPECT_EQ(prompt->asked[0].detailedText, report.messages.join('\n'));
    EXPECT_TRUE(prompt->asked[0].plainText);

    const ZPlaylistStruct after = manager->playlists().value("p");
    EXPECT_EQ(after.itemOrder, QList<QString>{"ok"});
    EXPECT_EQ(after.advanceOnFinish, QSet<QString>{"ok"});
    ASSERT_EQ(stack->count(), 1);
    EXPECT_FALSE(stack->isClean());
    // One undo brings back both entries together with their references and flags, since the whole
    // playlist is compared with the original.
    stack->undo();
    EXPECT_EQ(manager->playlists().value("p"), p);

    // "Keep" changes nothing.
    prompt->answers = {ZPrompt::Cancel};
    // After the undo the entries are broken again, so the check has something to ask about. The
    // single step still on the stack is the undone removal.
    ZBrokenEntries::check(board->scene(), manager, board);
    EXPECT_EQ(manager->playlists().value("p"), p);
    EXPECT_EQ(stack->count(), 1);
}

} // namespace

TEST_F(NavOnBoard, TheControllerSnapFliesBackToTheCurrentWaypointAndShowsItsName)
{
    ZNavigationManager* manager = openBoard(twoOfEach());
    ASSERT_TRUE(manager);
    QLabel* label = manager->waypointLabel();
    ASSERT_NE(label, nullptr);
    // Hidden first, so that a visible label at the end is the work of the snap.
    label->hide();
    QSignalSpy stops(manager, &ZBoardNavigation::requestStop);
    QSignalSpy flights(manager, &ZBoardNavigation::requestSmoothWaypoint);

    board->gamepadSnapWaypoint();
    EXPECT_EQ(stops.count(), 1) << "what moves stops before the flight";
    ASSERT_EQ(flights.count(), 1);
    EXPECT_EQ(flights.at(0).at(0).toPointF(), QPointF(20, 20));
    EXPECT_EQ(manager->currentWaypointId(), QStringLiteral("w9"));
    // isHidden() reads the label's own state, whereas isVisible() would also depend on its parents
    // being shown.
    EXPECT_FALSE(label->isHidden()) << "the snap names the waypoint it flies back to";
    EXPECT_EQ(label->text(), QStringLiteral("Walk stop"));
}
