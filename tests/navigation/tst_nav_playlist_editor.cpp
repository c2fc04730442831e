// The playlist editor: its playlists list, the entry table's labels,
// moves, drops and removal, entry timing, the sources, previews on the
// board, the commit and the dialog's lifetime.

#include "tst_nav_editor_fixture.h"

#include "ZDurationEdit.h"
#include "ZEntryDurationReader.h"
#include "ZNavWidgets.h"
#include "ZPictureCache.h"
#include "ZPlaylistTable.h"
#include "ZPlaylistViewer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QThreadPool>
#include <QToolButton>
#include <QTreeWidget>
#include <QUndoStack>
#include <QWheelEvent>

namespace {

using namespace NavEditorFixture;

// Upper limit only: the wait for the media answer ends as soon as the signal arrives, so a quick
// machine never spends this minute.
constexpr int AnswerWaitMs = 60000;

// Gives each id the same entry, waypoint w1 of route r1, so that a test has to replace only the
// entries whose kind matters to it. The struct holds no playlist id of its own; the caller picks
// that as the key of the hash it passes to open().
ZPlaylistStruct namedPlaylist(const QString& name, const QList<QString>& ids)
{
    ZPlaylistStruct p;
    p.playlistName = name;
    p.itemOrder = ids;
    for (const QString& id : ids)
        p.itemData.insert(id, waypointEntry(QStringLiteral("r1"), QStringLiteral("w1")));
    return p;
}

// Gives each test a board with one item, poster, and one route, r1, with two waypoints. Tests work
// on a real, shown dialog through clicks and keys, and read the outcome from workingPlaylists(),
// which changes before anything is saved.
class PlaylistEditor : public NavEditorTest
{
protected:
    void SetUp() override
    {
        NavEditorTest::SetUp();
        writeTitledItem(QStringLiteral("poster"), QStringLiteral("Poster"), QStringLiteral("standard"));
        ZEnvironmentData data;
        ZWaypointStruct route = oneWaypointRoute(QStringLiteral("Route"), QStringLiteral("w1"), QPointF(111, 222));
        route.waypointOrder.append(QStringLiteral("w2"));
        route.waypointNames.insert(QStringLiteral("w2"), QStringLiteral("Second"));
        // The view is written as number first, then centre, while the jump signal carries the
        // centre first. The pair 30 and (333, 444) differs from the opening view that open()
        // passes, 55 at (7, 8), so a recorded jump shows which of the two it went to.
        route.waypointViews.insert(QStringLiteral("w2"), {30.0, QPointF(333, 444)});
        data.routes.insert(QStringLiteral("r1"), route);
        openManager(data, {placed(QStringLiteral("poster"), QPointF(100, 100))});
    }
    // A failed ASSERT leaves a test early with its dialog still open. Such dialogs go before the
    // base class takes down the fixture, because they were handed the manager and the board.
    void TearDown() override
    {
        for (ZPlaylistViewer* dialog : liveTopLevels<ZPlaylistViewer>())
            delete dialog;
        NavEditorTest::TearDown();
    }

    // Builds and shows the dialog with 55 at (7, 8) as the opening view, to which previews must
    // return. The inline arguments belong together: the rows are matched to the environments by
    // position, the routes by the environment's path.
    ZPlaylistViewer* open(const QHash<QString, ZPlaylistStruct>& playlists,
        const QList<std::pair<QString, QString>>& inlineEnvs = {}, const QList<QList<QList<QVariant>>>& inlineRows = {},
        const QHash<QString, QHash<QString, ZWaypointStruct>>& inlineRoutes = {})
    {
        // Poster is deliberately given before Clip: the source list is expected to show them
        // sorted by name, not in the order of these rows.
        const QList<QList<QVariant>> boardRows{
            {QStringLiteral("poster"), QPixmap(), false, QStringLiteral("Poster")},
            {QStringLiteral("clip"), QPixmap(), true, QStringLiteral("Clip")},
        };
        auto* dialog = new ZPlaylistViewer(manager->waypoints(), playlists, boardRows, inlineEnvs, inlineRows,
            inlineRoutes, 55.0, QPointF(7, 8), manager, board);
        // Focus, key and hover checks need an exposed, active window. These are EXPECTs because an
        // ASSERT can only be used in a function that returns void.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        EXPECT_TRUE(ZTest::activateAndWait(dialog));
        pump();
        return dialog;
    }

    // Reads the dialog's working copy, not the manager's playlists. An unknown playlist id gives
    // an empty list rather than an error.
    static QStringList order(const ZPlaylistViewer* dialog, const QString& playlist = QStringLiteral("p"))
    {
        return dialog->workingPlaylists().value(playlist).itemOrder;
    }
    static QList<int> selectedRows(ZPlaylistViewer* dialog) { return dialog->selectedRowList(); }
    // Selects with real Ctrl+clicks so that the current row is set along with the selection; the
    // last row given ends up current. A Ctrl+click toggles, which is why the old selection is
    // cleared first and why a row given twice would end up unselected.
    static void selectRows(ZPlaylistViewer* dialog, const QList<int>& rows)
    {
        QTableWidget* table = dialog->entryTable();
        table->clearSelection();
        for (int row : rows) {
            const QRect cell = table->visualItemRect(table->item(row, 0));
            QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ControlModifier, cell.center());
        }
    }
};

TEST_F(PlaylistEditor, NewPlaylistsTakeTheFirstFreeNameAndGoToTheEndOpenForTyping)
{
    // The plain name and the one ending in 2 are taken, so the first free name is the one ending
    // in 1: the gap is filled, instead of counting on from the highest number.
    ZPlaylistViewer* dialog = open({{QStringLiteral("a"), namedPlaylist(QStringLiteral("New Playlist"), {})},
        {QStringLiteral("b"), namedPlaylist(QStringLiteral("New Playlist2"), {})},
        {QStringLiteral("c"), namedPlaylist(QStringLiteral("Zeta"), {})}});
    // The playlists come from a hash, which has no order of its own, so this also shows that the
    // opening list is sorted by name. The new playlist below is not sorted in: it stands after
    // Zeta.
    EXPECT_EQ(listTexts(dialog->playlistList()), QStringList({"New Playlist", "New Playlist2", "Zeta"}));
    QTest::mouseClick(dialog->addPlaylistButton(), Qt::LeftButton);
    EXPECT_EQ(
        listTexts(dialog->playlistList()), QStringList({"New Playlist", "New Playlist2", "Zeta", "New Playlist1"}));
    ASSERT_NE(qobject_cast<QLineEdit*>(dialog->focusWidget()), nullptr) << "the new name is open for typing";
    // Taken while the new row is current. The later checks look the playlist up by this id, as two
    // playlists will be called Zeta by then.
    const QString id = dialog->currentPlaylistID();
    EXPECT_EQ(dialog->workingPlaylists().value(id).playlistName, QStringLiteral("New Playlist1"));
    EXPECT_EQ(id.size(), 36);
    // Typing a name, even another playlist's, is taken as typed.
    QTest::keyClicks(dialog->focusWidget(), QStringLiteral("Zeta"));
    // Selecting all before typing again makes the outcome the same whether the editor opened with
    // its text selected or with the cursor at the end. In the second case the first typing gives
    // "New Playlist1Zeta", which this replaces.
    QTest::keyClick(dialog->focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(dialog->focusWidget(), QStringLiteral("Zeta"));
    QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
    pump();
    // Names need not be unique, since the playlists are told apart by id; no number is added to
    // the second Zeta.
    EXPECT_EQ(dialog->workingPlaylists().value(id).playlistName, QStringLiteral("Zeta"));
    EXPECT_TRUE(dialog->isVisible()) << "Return ends the rename, it does not save and close";
}

TEST_F(PlaylistEditor, MoveUpShiftsOnlyRowsWithRoomAndKeepsThemSelected)
{
    ZPlaylistViewer* dialog
        = open({{QStringLiteral("p"), namedPlaylist(QStringLiteral("P"), {"e0", "e1", "e2", "e3"})}});
    selectRows(dialog, {0});
    // The item's address serves as a marker: a refill of the table would put a new item in this
    // cell, even if the order came out the same.
    QTableWidgetItem* before = dialog->entryTable()->item(0, 0);
    QTest::mouseClick(dialog->moveUpButton(), Qt::LeftButton);
    EXPECT_EQ(dialog->entryTable()->item(0, 0), before) << "the top row cannot move and nothing is refilled";

    // Row 0 has no room above it and stays, while row 2 moves to row 1: e0 e1 e2 e3 becomes e0 e2
    // e1 e3. The selection follows the entries, from rows 0 and 2 to rows 0 and 1.
    selectRows(dialog, {0, 2});
    QTest::mouseClick(dialog->moveUpButton(), Qt::LeftButton);
    EXPECT_EQ(order(dialog), QStringList({"e0", "e2", "e1", "e3"}));
    EXPECT_EQ(selectedRows(dialog), QList<int>({0, 1}));
    // Moves the two rows still selected, e0 and e2. The lower one has to go first: e0 e1 e2 e3,
    // then e1 e0 e2 e3. Starting with the upper one would carry e0 past e2 and give e2 e1 e0 e3.
    QTest::mouseClick(dialog->moveDownButton(), Qt::LeftButton);
    EXPECT_EQ(order(dialog), QStringList({"e1", "e0", "e2", "e3"}));
}

TEST_F(PlaylistEditor, DropsGoAboveOrBelowTheRowUnderThePointerAndBelowTheLastToTheEnd)
{
    ZPlaylistViewer* dialog
        = open({{QStringLiteral("p"), namedPlaylist(QStringLiteral("P"), {"e0", "e1", "e2", "e3", "e4", "e5"})}});
    ZPlaylistTable* table = dialog->entryTable();
    // The target is the row before which the drop is inserted. The upper part of row 4 gives 4,
    // its lower part gives 5, and the space below the last row gives 6, the row count, which means
    // the end.
    const QRect row4 = table->visualItemRect(table->item(4, 0));
    EXPECT_EQ(table->dropTargetRow(QPoint(row4.center().x(), row4.top() + 2)), 4);
    EXPECT_EQ(table->dropTargetRow(QPoint(row4.center().x(), row4.bottom() - 2)), 5);
    const QRect last = table->visualItemRect(table->item(5, 0));
    EXPECT_EQ(table->dropTargetRow(QPoint(last.center().x(), last.bottom() + 10)), 6);

    selectRows(dialog, {1, 2});
    // The handler is called directly in place of a real drag, so what follows checks the move
    // itself and not the mouse handling.
    ASSERT_TRUE(table->moveHandler);
    // The target counts rows as they were before the move. Taking e1 and e2 out leaves e0 e3 e4
    // e5, and target 4 becomes 4 - 2 = 2 because both came from above it, so they land between e3
    // and e4, at rows 2 and 3.
    table->moveHandler({1, 2}, 4);
    EXPECT_EQ(order(dialog), QStringList({"e0", "e3", "e1", "e2", "e4", "e5"}));
    EXPECT_EQ(selectedRows(dialog), QList<int>({2, 3}));
    // Target 6 is one past the last row. With e0 taken from above it, that becomes 5, the end of
    // the five entries left.
    table->moveHandler({0}, 6);
    EXPECT_EQ(order(dialog), QStringList({"e3", "e1", "e2", "e4", "e5", "e0"}));
}

TEST_F(PlaylistEditor, RemovalSelectsTheEntryThatTakesThePlace)
{
    ZPlaylistStruct p = namedPlaylist(QStringLiteral("P"), {"e0", "e1", "e2"});
    // Gives e2 a colour and a finish mark as well as its data. These are stored apart, under the
    // entry's id, so a removal has to clean each of them or leave values behind for an entry that
    // no longer exists.
    p.itemColors.insert(QStringLiteral("e2"), Qt::red);
    p.advanceOnFinish.insert(QStringLiteral("e2"));
    ZPlaylistViewer* dialog = open({{QStringLiteral("p"), p}});
    selectRows(dialog, {2});
    QTest::mouseClick(dialog->removeEntryButton(), Qt::LeftButton);
    EXPECT_EQ(order(dialog), QStringList({"e0", "e1"}));
    // Nothing moves up into the place of a removed last entry, so the new last row is selected
    // instead. It must also be the current row.
    EXPECT_EQ(selectedRows(dialog), QList<int>({1}));
    EXPECT_EQ(dialog->entryTable()->currentRow(), 1);
    EXPECT_FALSE(dialog->workingPlaylists().value("p").itemColors.contains(QStringLiteral("e2")));
    EXPECT_FALSE(dialog->workingPlaylists().value("p").advanceOnFinish.contains(QStringLiteral("e2")));
    EXPECT_FALSE(dialog->workingPlaylists().value("p").itemData.contains(QStringLiteral("e2")));
    // With the whole table removed there is no row left to select, and the selection has to come
    // out empty.
    selectRows(dialog, {0, 1});
    QTest::mouseClick(dialog->removeEntryButton(), Qt::LeftButton);
    EXPECT_EQ(dialog->entryTable()->rowCount(), 0);
    EXPECT_TRUE(selectedRows(dialog).isEmpty());
}

TEST_F(PlaylistEditor, EntriesThatLostTheirItemOrWaypointSayWhat)
{
    ZPlaylistStruct p;
    p.playlistName = QStringLiteral("P");
    // Empty values put the id into the order without any data, which is how the "nodata" entry
    // differs from "corrupt", whose data is there but too short.
    const auto add = [&p](const QString& id, const QList<QVariant>& values) {
        p.itemOrder.append(id);
        if (!values.isEmpty())
            p.itemData.insert(id, values);
    };
    add("corrupt", {true});
    add("nodata", {});
    add("missing", itemEntry(QStringLiteral("gone")));
    add("item", itemEntry(QStringLiteral("poster")));
    // A leading false marks a waypoint entry. With the waypoint id and the duration missing it is
    // reported as a corrupt waypoint, where the short list with a leading true is a corrupt entry.
    add("shortway", {false, QStringLiteral("r1")});
    // The route exists but the waypoint does not, so the route's name is shown with nothing after
    // the colon. When the route itself is unknown, as in the next entry, the label is "[missing
    // waypoint]".
    add("lostway", waypointEntry(QStringLiteral("r1"), QStringLiteral("deleted")));
    add("lostroute", waypointEntry(QStringLiteral("nope"), QStringLiteral("w1")));
    add("way", waypointEntry(QStringLiteral("r1"), QStringLiteral("w2")));
    add("inlineItem", itemEntry(QStringLiteral("poster")));
    // Keyed by the entry's id, this names the environment the item comes from. The path is looked
    // up among the inline environments to get the "Studio" shown in the label. Waypoint entries
    // keep theirs in a separate table, waypointEnvRefs.
    p.envRefs.insert(QStringLiteral("inlineItem"), QStringLiteral("/b/studio.env"));
    add("inlineWay", waypointEntry(QStringLiteral("sr"), QStringLiteral("s1")));
    p.waypointEnvRefs.insert(QStringLiteral("inlineWay"), QStringLiteral("/b/studio.env"));
    const ZWaypointStruct stage = oneWaypointRoute(QStringLiteral("Stage"), QStringLiteral("s1"), QPointF(1, 1));
    ZPlaylistViewer* dialog
        = open({{QStringLiteral("p"), p}}, {{QStringLiteral("/b/studio.env"), QStringLiteral("Studio")}}, {{}},
            {{QStringLiteral("/b/studio.env"), {{QStringLiteral("sr"), stage}}}});
    // The expected label is made with the same function that names items on the board, so a change
    // in the naming format does not break this test.
    const QString poster = ZEnvironmentView::generateItemName(ZItem::getItemFromStore(QStringLiteral("poster")).get());
    QStringList labels;
    for (int row = 0; row < dialog->entryTable()->rowCount(); ++row)
        labels.append(dialog->entryTable()->item(row, 0)->text());
    // The labels stand in the order of the add() calls above, one for each, so a new entry needs
    // its label at the same position.
    EXPECT_EQ(labels,
        QStringList({"[corrupt entry]", "[corrupt entry]", "[missing: gone]", poster, "[corrupt waypoint]",
            "Route : ", "[missing waypoint]", "Route : Second", "[Studio] " + poster, "Studio: Stage : Stage stop"}));
    EXPECT_FALSE(dialog->entryTable()->item(3, 0)->icon().isNull()) << "an item shows its picture";
    EXPECT_EQ(dialog->entryTable()->item(3, 0)->flags(), ZPlaylistTable::rowFlags());
    // Qt's values for selectable, drag enabled and enabled are 1, 4 and 32, together 37. Editable
    // (2) and drop enabled (8) are left out: a label cannot be typed over, and a drop falls
    // between rows instead of onto one.
    EXPECT_EQ(int(ZPlaylistTable::rowFlags()), 37);
}

TEST_F(PlaylistEditor, TheStyleBarStylesSelectedEntriesApplyAllEveryEntryAndResetOnlyTheSelected)
{
    ZPlaylistViewer* dialog = open({{QStringLiteral("p"), namedPlaylist(QStringLiteral("P"), {"e0", "e1", "e2"})}});
    EXPECT_FALSE(dialog->styleBar()->isEnabled()) << "no current entry yet";
    // Leaves e1 out, between two selected rows, to show that a style goes to the selected entries
    // and not to the range they span.
    selectRows(dialog, {0, 2});
    ASSERT_TRUE(dialog->styleBar()->isEnabled());
    QTest::mouseClick(dialog->styleBar()->italicButton(), Qt::LeftButton);
    ZPlaylistStruct now = dialog->workingPlaylists().value("p");
    EXPECT_TRUE(now.itemFonts.value("e0").italic());
    EXPECT_TRUE(now.itemFonts.value("e2").italic());
    // An entry that was never styled has no font stored at all, which is more than having a font
    // that is not italic.
    EXPECT_FALSE(now.itemFonts.contains("e1"));
    EXPECT_TRUE(dialog->entryTable()->item(2, 0)->font().italic()) << "the row is redrawn in its style";

    // The answer has to be queued before the click that asks for a colour. Read as alpha, red,
    // green, blue, 0xff00aa00 is an opaque green of 0xaa, the colour expected below.
    prompt->colorAnswers = {0xff00aa00u};
    QTest::mouseClick(dialog->styleBar()->textColorButton(), Qt::LeftButton);
    // The colour went to e0 and e2, the rows still selected. Apply All is what takes it to e1, in
    // the stored style as well as in its table row.
    QTest::mouseClick(dialog->styleBar()->applyAllButton(), Qt::LeftButton);
    // The variable holds a copy of the playlist from the moment it was read, so it is read again
    // after each change.
    now = dialog->workingPlaylists().value("p");
    for (const char* id : {"e0", "e1", "e2"})
        EXPECT_EQ(now.itemColors.value(id), QColor(0, 0xaa, 0)) << id;
    EXPECT_EQ(dialog->entryTable()->item(1, 0)->foreground().color(), QColor(0, 0xaa, 0));

    selectRows(dialog, {1});
    QTest::mouseClick(dialog->styleBar()->resetButton(), Qt::LeftButton);
    now = dialog->workingPlaylists().value("p");
    // Reset removes the stored values instead of writing default ones, so e1 is again like an
    // entry that was never styled.
    EXPECT_FALSE(now.itemColors.contains("e1"));
    EXPECT_FALSE(now.itemFonts.contains("e1"));
    EXPECT_TRUE(now.itemColors.contains("e0")) << "only the selected entry is reset";
    EXPECT_FALSE(dialog->styleBar()->italicButton()->isChecked()) << "the bar shows the reset style";
}

TEST_F(PlaylistEditor, HoverOverAWaypointEntryJumpsTheBoardAndLeavingJumpsBack)
{
    ZPlaylistStruct p = namedPlaylist(QStringLiteral("P"), {"way", "item"});
    p.itemData.insert(QStringLiteral("way"), waypointEntry(QStringLiteral("r1"), QStringLiteral("w2")));
    p.itemData.insert(QStringLiteral("item"), itemEntry(QStringLiteral("poster")));
    ZPlaylistViewer* dialog = open({{QStringLiteral("p"), p}});
    // Created once the dialog is open, so jumps made while opening are not counted.
    QSignalSpy jumps(manager, &ZBoardNavigation::requestJumpToWaypoint);
    QTableWidget* table = dialog->entryTable();
    // The pointer moves on the X server; its events come back in their own time.
    QTest::mouseMove(table->viewport(), table->visualItemRect(table->item(1, 0)).center());
    // The pointer passes over the item entry, row 1, before it reaches the waypoint entry, so that
    // a wrong preview of the item would be among the recorded jumps.
    QTest::mouseMove(table->viewport(), table->visualItemRect(table->item(0, 0)).center());
    ASSERT_TRUE(waitForJumpTo(jumps, QPointF(333, 444)));
    EXPECT_EQ(jumps.last().at(1).toDouble(), 30.0);
    // How many jumps are recorded depends on when the pointer events arrive, so the number is left
    // open. Each one must go either to the waypoint or back to the opening view; any other place
    // would mean that the item was previewed.
    for (const QList<QVariant>& jump : std::as_const(jumps)) {
        const QPointF at = jump.at(0).toPointF();
        EXPECT_TRUE(at == QPointF(333, 444) || at == QPointF(7, 8)) << "an item entry is not previewed";
    }
    // The save button lies outside the table, so moving there ends the preview. The view returned
    // to is the one given to the constructor, including its 55.
    QTest::mouseMove(dialog->saveButton(), QPoint(5, 5));
    ASSERT_TRUE(waitForJumpTo(jumps, QPointF(7, 8))) << "leaving the table jumps back to the opening view";
    EXPECT_EQ(jumps.last().at(1).toDouble(), 55.0);
}

TEST_F(PlaylistEditor, HoverOverASourceWaypointJumpsTheBoardAndLeavingTheTreeJumpsBack)
{
    // The playlist has no entries: previews from the sources do not depend on the entry table.
    ZPlaylistViewer* dialog = open({{QStringLiteral("p"), namedPlaylist(QStringLiteral("P"), {})}});
    QSignalSpy jumps(manager, &ZBoardNavigation::requestJumpToWaypoint);
    QTreeWidget* tree = dialog->waypointSources();
    // The route row previews nothing; its second waypoint flies to its view.
    QTest::mouseMove(tree->viewport(), tree->visualItemRect(tree->topLevelItem(0)).center());
    // Child 1 is w2, the second in the route's waypointOrder.
    QTest::mouseMove(tree->viewport(), tree->visualItemRect(tree->topLevelItem(0)->child(1)).center());
    ASSERT_TRUE(waitForJumpTo(jumps, QPointF(333, 444)));
    QTest::mouseMove(dialog->saveButton(), QPoint(5, 5));
    ASSERT_TRUE(waitForJumpTo(jumps, QPointF(7, 8)));
}

TEST_F(PlaylistEditor, TheWheelChangesADurationOnlyOnceItsEditorHasFocus)
{
    ZPlaylistViewer* dialog = open({{QStringLiteral("p"), namedPlaylist(QStringLiteral("P"), {"e0"})}});
    // Column 1 holds one time editor for each row, set as a cell widget.
    auto* editor = qobject_cast<QTimeEdit*>(dialog->entryTable()->cellWidget(0, 1));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->displayFormat(), QStringLiteral("m:ss"));
    EXPECT_EQ(editor->minimumTime(), QTime(0, 0, 1));
    // Sends one notch of the wheel, 120 in Qt's units, straight to the editor. sendEvent returns
    // only after the event was handled, so the time can be compared right away.
    const auto wheel = [editor] {
        const QPointF at(editor->width() / 2.0, editor->height() / 2.0);
        QWheelEvent event(at, editor->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        QApplication::sendEvent(editor, &event);
    };
    // Focus is put elsewhere explicitly, because the first check is about an editor without it.
    // Scrolling a long table with the pointer over this column must not alter durations.
    dialog->saveButton()->setFocus();
    const QTime before = editor->time();
    wheel();
    EXPECT_EQ(editor->time(), before);
    editor->setFocus();
    wheel();
    EXPECT_NE(editor->time(), before) << "with focus the wheel works, so the first check means something";
}

TEST_F(PlaylistEditor, NextWhenFinishedHandsTheEntryToItsTargetAndDisablesItsDuration)
{
    ZPlaylistStruct p = namedPlaylist(QStringLiteral("P"), {"way", "item"});
    p.itemData.insert(QStringLiteral("item"), itemEntry(QStringLiteral("poster")));
    ZPlaylistViewer* dialog = open({{QStringLiteral("p"), p}});
    // Row 0 keeps the r1/w1 waypoint from namedPlaylist(); only "item" was given an item entry. A
    // waypoint opens nothing whose end could be waited for.
    selectRows(dialog, {0});
    EXPECT_FALSE(dialog->advanceBox()->isEnabled()) << "a waypoint entry cannot wait for a target";
    EXPECT_FALSE(dialog->autoDurationButton()->isEnabled());
    selectRows(dialog, {1});
    ASSERT_TRUE(dialog->advanceBox()->isEnabled());
    EXPECT_FALSE(dialog->autoDurationButton()->isEnabled()) << "not a media item";
    // The click aims at the left end, where the box and its text are. A check box stretched by its
    // layout reacts only there, so a click at its centre could miss.
    QTest::mouseClick(dialog->advanceBox(), Qt::LeftButton, {}, QPoint(8, dialog->advanceBox()->height() / 2));
    auto* editor = qobject_cast<QTimeEdit*>(dialog->entryTable()->cellWidget(1, 1));
    EXPECT_TRUE(dialog->workingPlaylists().value("p").advanceOnFinish.contains(QStringLiteral("item")));
    // The duration is disabled but not removed, because it still serves as the fallback described
    // in the tooltip.
    EXPECT_FALSE(editor->isEnabled());
    EXPECT_EQ(editor->toolTip(),
        QStringLiteral("Moves on when the item finishes. This duration is used only when Zelmor cannot follow what "
                       "the item opens."));
    QTest::mouseClick(dialog->advanceBox(), Qt::LeftButton, {}, QPoint(8, dialog->advanceBox()->height() / 2));
    // The editor is the one fetched before the second click, so switching the mark off has to
    // update the row's widget in place.
    EXPECT_TRUE(editor->isEnabled());
    EXPECT_TRUE(editor->toolTip().isEmpty());
}

TEST_F(PlaylistEditor, DurationsShowHoursFromOneHourOnAndEditsReachTheEntry)
{
    ZPlaylistStruct p = namedPlaylist(QStringLiteral("P"), {"short", "long", "none"});
    // The duration is the last value of an entry's list, whatever kind of entry it is.
    p.itemData[QStringLiteral("long")].last() = QTime(1, 5, 0);
    // An empty string in the duration's place does not convert to a valid time. This entry checks
    // that merely showing the default of ten seconds does not write it into the playlist.
    p.itemData[QStringLiteral("none")] = {false, QStringLiteral("r1"), QStringLiteral("w1"), QString()};
    ZPlaylistViewer* dialog = open({{QStringLiteral("p"), p}});
    auto* shortEdit = qobject_cast<QTimeEdit*>(dialog->entryTable()->cellWidget(0, 1));
    auto* longEdit = qobject_cast<QTimeEdit*>(dialog->entryTable()->cellWidget(1, 1));
    auto* noneEdit = qobject_cast<QTimeEdit*>(dialog->entryTable()->cellWidget(2, 1));
    EXPECT_EQ(shortEdit->text(), QStringLiteral("0:10"));
    EXPECT_EQ(longEdit->text(), QStringLiteral("1:05:00"));
    EXPECT_EQ(noneEdit->text(), QStringLiteral("0:10")) << "no valid duration shows the default";
    EXPECT_FALSE(dialog->workingPlaylists().value("p").itemData.value("none").last().toTime().isValid())
        << "and the stored value stays until edited";
    shortEdit->setFocus();
    // The first section of "m:ss" is the current one, so the key adds a minute and not a second:
    // 0:10 becomes 1:10. The new value must reach the working copy without a further step.
    QTest::keyClick(shortEdit, Qt::Key_Up);
    EXPECT_EQ(dialog->workingPlaylists().value("p").itemData.value("short").last().toTime(), QTime(0, 1, 10));
}

TEST_F(PlaylistEditor, SourcesListTheBoardAndItsInlineEnvironmentsAndAddAfterTheCurrentEntry)
{
    ZPlaylistStruct p = namedPlaylist(QStringLiteral("P"), {"e0", "e1"});
    // Only e0 gets this font, so an added entry that has it can only have taken its style from e0.
    p.itemFonts.insert(QStringLiteral("e0"), QFont(QStringLiteral("DejaVu Serif")));
    const ZWaypointStruct stage = oneWaypointRoute(QStringLiteral("Stage"), QStringLiteral("s1"), QPointF(1, 1));
    ZPlaylistViewer* dialog
        = open({{QStringLiteral("p"), p}}, {{QStringLiteral("/b/studio.env"), QStringLiteral("Studio")}},
            {{{QStringLiteral("prop"), QPixmap(), false, QStringLiteral("Prop")}}},
            {{QStringLiteral("/b/studio.env"), {{QStringLiteral("sr"), stage}}}});
    ASSERT_NE(dialog->sourceChooser(), nullptr);
    // With all sources shown, names from an inline environment carry its name, in brackets for
    // items and before a colon for routes. Once the chooser is set to that environment alone, the
    // prefix is dropped.
    EXPECT_EQ(listTexts(dialog->itemSources()), QStringList({"Clip", "Poster", "[Studio] Prop"}));
    EXPECT_EQ(treeTexts(dialog->waypointSources()),
        QStringList({"Route", "  Route stop", "  Second", "Studio: Stage", "  Stage stop"}));
    // The chooser's index 0 stands for all sources, 1 for the board itself and 2 for the first
    // inline environment.
    dialog->sourceChooser()->setCurrentIndex(2);
    EXPECT_EQ(listTexts(dialog->itemSources()), QStringList({"Prop"}));
    EXPECT_EQ(treeTexts(dialog->waypointSources()), QStringList({"Stage", "  Stage stop"}));
    dialog->sourceChooser()->setCurrentIndex(1);
    EXPECT_EQ(listTexts(dialog->itemSources()), QStringList({"Clip", "Poster"}));
    dialog->sourceChooser()->setCurrentIndex(0);

    // A route added after the current first entry: its waypoints in order, styled like e0.
    selectRows(dialog, {0});
    QTreeWidget* tree = dialog->waypointSources();
    // A double click on the route row, not on one of its waypoints, adds the whole route: e0 e1
    // becomes e0 w1 w2 e1.
    doubleClick(tree->viewport(), tree->visualItemRect(tree->topLevelItem(0)).center());
    // The new entries get ids of their own which the test cannot know, so they are found by
    // position and then looked up by the id found there.
    const QStringList after = order(dialog);
    ASSERT_EQ(after.size(), 4);
    EXPECT_EQ(after.at(0), QStringLiteral("e0"));
    EXPECT_EQ(after.at(3), QStringLiteral("e1"));
    const ZPlaylistStruct now = dialog->workingPlaylists().value("p");
    EXPECT_EQ(now.itemData.value(after.at(1)), waypointEntry(QStringLiteral("r1"), QStringLiteral("w1")));
    EXPECT_EQ(now.itemData.value(after.at(2)), waypointEntry(QStringLiteral("r1"), QStringLiteral("w2")));
    EXPECT_EQ(now.itemFonts.value(after.at(1)).family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(dialog->entryTable()->currentRow(), 2) << "the last added entry is current";

    // An item of the inline environment keeps its reference; it goes after the last addition.
    dialog->sourceTabs()->setCurrentIndex(1);
    QListWidget* items = dialog->itemSources();
    // Row 2 is "[Studio] Prop" in the sorted list checked above. The current entry is at row 2 of
    // the table after the route was added, so the new one goes to row 3 and e1 moves on to row 4.
    doubleClick(items->viewport(), items->visualItemRect(items->item(2)).center());
    const ZPlaylistStruct last = dialog->workingPlaylists().value("p");
    ASSERT_EQ(last.itemOrder.size(), 5);
    const QString prop = last.itemOrder.at(3);
    EXPECT_EQ(last.itemData.value(prop), itemEntry(QStringLiteral("prop")));
    // The entry's data holds only the item's id; without this reference it would be looked for on
    // the board instead of in the inline environment.
    EXPECT_EQ(last.envRefs.value(prop), QStringLiteral("/b/studio.env"));
}

// The items' pictures of the sources and the entries are read on the pool
// and set on the rows showing when they come; a dialog closed before then
// is not reached.
TEST_F(PlaylistEditor, SourceAndEntryPicturesAreReadOnThePoolAndSetWhenTheyCome)
{
    ZPlaylistStruct p;
    p.playlistName = QStringLiteral("P");
    p.itemOrder = {QStringLiteral("e0")};
    p.itemData.insert(QStringLiteral("e0"), itemEntry(QStringLiteral("poster")));
    // Makes the next dialog start with no picture in memory. The pool is emptied and its results
    // delivered before the store and the cache are cleared, since a read still under way could
    // otherwise fill them again afterwards.
    const auto fresh = [] {
        QThreadPool::globalInstance()->waitForDone();
        pump();
        ZItem::removeItemFromStore(QStringLiteral("poster"));
        ZPictureCache::instance().clear();
    };
    // Accepts only an icon with exactly one size, 200 by 100, that is blue in the middle, so an
    // empty or placeholder icon does not pass. The colour limits leave room for slight differences
    // from decoding and scaling.
    const auto isPoster = [](const QIcon& icon) {
        if (icon.availableSizes() != QList<QSize>{QSize(200, 100)})
            return false;
        const QColor middle = icon.pixmap(QSize(200, 100)).toImage().pixelColor(100, 50);
        return middle.blue() > 240 && middle.red() < 16 && middle.green() < 16;
    };

    fresh();
    // The count is a running total for the calling thread, here the window's, so only its change
    // during the test says something.
    const int decodesHere = ZPictureCache::decodesOnThisThread();
    ZPlaylistViewer* dialog = open({{QStringLiteral("p"), p}});
    // Both items are kept while the pictures load. The pictures must be set on these very items;
    // refilling the table or the list would leave the pointers dangling.
    QTableWidgetItem* entry = dialog->entryTable()->item(0, 0);
    ASSERT_TRUE(entry);
    QListWidgetItem* source = nullptr;
    for (int row = 0; row < dialog->itemSources()->count(); ++row) {
        if (dialog->itemSources()->item(row)->text() == QLatin1String("Poster"))
            source = dialog->itemSources()->item(row);
    }
    ASSERT_TRUE(source);
    // Waits with the event loop running, which is what lets results from the pool reach the
    // window's thread. The time limit is ten seconds.
    const bool came = QTest::qWaitFor([&] { return isPoster(entry->icon()) && isPoster(source->icon()); }, 10000);
    ASSERT_TRUE(came) << "entry " << entry->icon().availableSizes().size() << " source "
                      << source->icon().availableSizes().size();
    EXPECT_EQ(ZPictureCache::decodesOnThisThread(), decodesHere) << "a picture was decoded on the window's thread";
    delete dialog;

    fresh();
    // Built without open(), which would process events and let the pictures arrive. Deleted at
    // once, the dialog may have reads still under way; the fresh() that follows lets them finish
    // and delivers what they send, and nothing of that may touch the deleted dialog.
    auto* closed = new ZPlaylistViewer(manager->waypoints(), {{QStringLiteral("p"), p}},
        {{QStringLiteral("poster"), QPixmap(), false, QStringLiteral("Poster")}}, {}, {}, {}, 55.0, QPointF(7, 8),
        manager, board);
    delete closed;
    fresh();
}

TEST_F(PlaylistEditor, ABoardWithoutInlineEnvironmentsHasNoSourceChooser)
{
    ZPlaylistViewer* dialog = open({});
    // The chooser is not created at all, rather than hidden, so code that uses it has to check for
    // null.
    EXPECT_EQ(dialog->sourceChooser(), nullptr);
    EXPECT_EQ(dialog->playlistList()->count(), 0);
    // Adding with no playlist does nothing.
    QListWidget* items = dialog->itemSources();
    dialog->sourceTabs()->setCurrentIndex(1);
    doubleClick(items->viewport(), items->visualItemRect(items->item(0)).center());
    // The item must not bring a playlist into being either: looking up the missing current
    // playlist with a writing access to the hash would add an empty one.
    EXPECT_TRUE(dialog->workingPlaylists().isEmpty());
}

TEST_F(PlaylistEditor, SaveHandsBackTheRoutesAsTheyStandNowAndCancelNothing)
{
    // Sets the real editor in place, so that the request signal below opens a ZPlaylistViewer
    // through the installed path instead of the test building one itself.
    ZNavEditors::setPlaylistEditor({});
    zmInstallNavigationEditors();
    ZPlaylistStruct p = namedPlaylist(QStringLiteral("P"), {"e0"});
    manager->setPlaylists({{QStringLiteral("p"), p}});
    // Cleared after the playlists are set, so the undo count starts from zero and whatever is on
    // the stack later comes from the dialog.
    stack->clear();

    QSignalSpy commits(manager, &ZBoardNavigation::navEditCommitted);
    emit manager->requestAddPlaylistDialog();
    pump();
    QList<ZPlaylistViewer*> dialogs = liveTopLevels<ZPlaylistViewer>();
    ASSERT_EQ(dialogs.size(), 1);
    // 321 is just a width to recognise: it has to be found again in the second dialog, although
    // the first one was cancelled.
    dialogs.first()->entryTable()->horizontalHeader()->resizeSection(0, 321);
    QTest::mouseClick(dialogs.first()->cancelButton(), Qt::LeftButton);
    // The cancelled dialog has to be gone before the second one opens, or the search for live
    // dialogs would find two.
    flushDeletes();
    EXPECT_EQ(commits.count(), 0);
    EXPECT_EQ(stack->count(), 0);
    EXPECT_FALSE(QSettings().value(QStringLiteral("playlistEditor/itemColumns")).toByteArray().isEmpty())
        << "column widths are kept after Cancel too";

    emit manager->requestAddPlaylistDialog();
    pump();
    dialogs = liveTopLevels<ZPlaylistViewer>();
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs.first()->entryTable()->columnWidth(0), 321);
    selectRows(dialogs.first(), {0});
    QTest::mouseClick(dialogs.first()->removeEntryButton(), Qt::LeftButton);
    // Meanwhile a tool changes the routes.
    QHash<QString, ZWaypointStruct> routes = manager->waypoints();
    routes.insert(QStringLiteral("r-new"), oneWaypointRoute(QStringLiteral("Tool"), QStringLiteral("t"), QPointF()));
    // Done while the dialog is open with an edit pending. If Save handed back the routes as they
    // were on opening, this would be undone without notice.
    manager->setWaypoints(routes);
    QTest::mouseClick(dialogs.first()->saveButton(), Qt::LeftButton);
    flushDeletes();
    ASSERT_EQ(commits.count(), 1);
    // The commit signal carries the routes as its first argument and the undo text as its third.
    EXPECT_EQ(commits.at(0).at(2).toString(), QStringLiteral("Edit Playlists"));
    using Routes = QHash<QString, ZWaypointStruct>;
    // The alias is needed here: the preprocessor does not treat angle brackets as grouping, so the
    // comma in the full hash type would split the macro's argument in two.
    EXPECT_TRUE(commits.at(0).at(0).value<Routes>().contains(QStringLiteral("r-new")));
    EXPECT_TRUE(manager->waypoints().contains(QStringLiteral("r-new"))) << "the tool's route survives";
    // Save makes a single undo step for the whole session in the dialog, however many edits it
    // held.
    EXPECT_EQ(stack->count(), 1);
    EXPECT_EQ(stack->undoText(), QStringLiteral("Edit Playlists"));
    EXPECT_TRUE(manager->playlists().value("p").itemOrder.isEmpty());
}

TEST_F(PlaylistEditor, OpeningAndClosingLeavesNoDialogOrPlayerBehind)
{
    ZNavEditors::setPlaylistEditor({});
    zmInstallNavigationEditors();
    // Counted before the loop because the window may already have players of its own; only growth
    // would show a leak.
    const qsizetype playersBefore = board->window()->findChildren<QMediaPlayer*>().size();
    for (int i = 0; i < 20; ++i) {
        emit manager->requestAddPlaylistDialog();
        pump(2);
        QList<ZPlaylistViewer*> dialogs = liveTopLevels<ZPlaylistViewer>();
        ASSERT_EQ(dialogs.size(), 1) << i;
        // Odd rounds reject the dialog and even ones close its window, so both ways out have to
        // free it. The deferred deletes are flushed in each round, and the check for exactly one
        // dialog then catches a leftover in the round after it.
        if (i % 2)
            dialogs.first()->reject();
        else
            dialogs.first()->close();
        flushDeletes();
    }
    EXPECT_TRUE(liveTopLevels<ZPlaylistViewer>().isEmpty());
    EXPECT_EQ(board->window()->findChildren<QMediaPlayer*>().size(), playersBefore);
}

// ---- Auto Duration on a real media file

bool ffmpeg(const QStringList& arguments)
{
    // Searches the PATH and gives an empty string when the program is not there, which the caller
    // sees as false, like a failed run.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (program.isEmpty())
        return false;
    QProcess process;
    process.start(program, QStringList{"-v", "error", "-y"} + arguments);
    // waitForFinished() is also false when the program could not be started, so one result covers
    // a failed start, a run of over two minutes and an exit code other than 0.
    return process.waitForFinished(120000) && process.exitCode() == 0;
}

TEST_F(PlaylistEditor, AutoDurationReadsTheMediaFileIntoTheEntryAndItsEditor)
{
    // ffmpeg does not create missing folders, so the folder has to exist before the file is
    // written.
    QDir(ZM::dataRoot()).mkpath(QStringLiteral("itm/data"));
    const QString data = QDir(ZM::dataRoot()).absoluteFilePath(QStringLiteral("itm/data"));
    // Makes a tone of 4.25 seconds. The length is not a whole number of seconds on purpose: it
    // shows that the milliseconds reach the entry.
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=4.25",
        data + QStringLiteral("/chime.wav")}));
    ItemSpec chime;
    chime.target = QStringLiteral("chime.wav");
    // The item's type is what enables Auto Duration; the standard poster in the earlier test
    // leaves the button disabled.
    chime.targetType = QStringLiteral("media (audio/video)");
    writeItem(QStringLiteral("chime"), chime);
    ZPlaylistStruct p = namedPlaylist(QStringLiteral("P"), {"c"});
    p.itemData.insert(QStringLiteral("c"), itemEntry(QStringLiteral("chime")));
    ZPlaylistViewer* dialog = open({{QStringLiteral("p"), p}});
    selectRows(dialog, {0});
    ASSERT_TRUE(dialog->autoDurationButton()->isEnabled());
    QSignalSpy applied(dialog->durationReader(), &ZEntryDurationReader::durationApplied);
    QTest::mouseClick(dialog->autoDurationButton(), Qt::LeftButton);
    // wait() is true only for a signal that arrives while it runs its event loop, so the answer
    // has to come after the click has returned.
    ASSERT_TRUE(applied.wait(AnswerWaitMs));
    EXPECT_EQ(dialog->workingPlaylists().value("p").itemData.value("c").last().toTime(), QTime(0, 0, 4, 250));
    // The entry keeps 4.250 seconds, while the editor's "m:ss" format has no place for the
    // fraction and shows 0:04.
    EXPECT_EQ(qobject_cast<QTimeEdit*>(dialog->entryTable()->cellWidget(0, 1))->text(), QStringLiteral("0:04"));
}

} // namespace
