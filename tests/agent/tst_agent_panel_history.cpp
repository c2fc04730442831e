// The agent dock's History tab and undo links: the labels of its rows, the
// "Changed … · Undo" line, the rows of the undo and redo stacks, the
// right-click menus, restore and re-apply, and their refusals while work
// that reads the session is under way. With ZM_TEST_KEEP set the tab with
// undone rows is kept as agent-panel-history-<theme>.png for review.
#include "ZTestHooks.h"
#include "tst_agent_panel_run_fixture.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QScreen>
#include <QtConcurrent>

using namespace PanelRun;

namespace {

// The fixed time of 9:07 is what later tests read back as the "[09:07]" at the front of a row. The
// caller sets whatever else its case needs, such as deltas or canRestore; the id "e" is a
// placeholder for tests that do not look at it.
AgentUndoEntry entryWith(const QString& summary, const QString& results = QStringLiteral("[]"))
{
    AgentUndoEntry entry;
    entry.id = QStringLiteral("e");
    entry.timestamp = QDateTime(QDate(2026, 3, 4), QTime(9, 7));
    entry.promptSummary = summary;
    entry.results = batch(results);
    return entry;
}

// A text of `size` characters whose first full stop is at `stop` (none when negative).
QString summaryWithStop(int size, int stop)
{
    // A negative stop leaves the text as x only. Otherwise stop must be below size, because it is
    // used directly as an index into the text.
    QString text(size, QLatin1Char('x'));
    if (stop >= 0)
        text[stop] = QLatin1Char('.');
    return text;
}

// A summary of up to 80 characters is shown whole, even with an early full stop. A longer one ends
// at its first full stop if that sits at index 11 to 79, stop included: a stop at 40 leaves 41
// characters. With an earlier, later or missing stop it is cut to 77 characters plus "...", which
// again makes 80.
TEST(AgentHistoryText, EntryLabels)
{
    const QString hundredNoStop = summaryWithStop(100, -1);
    const struct
    {
        const char* name;
        // With a blank summary the label is built from the results whose status is "ok"; "error"
        // and "partial" ones are left out. The parts come in a fixed order whatever the order of
        // the run: audits with their targets, the count of patches, images, then other verbs by
        // name, once per result. If nothing is left, the label is "(agent action)".
        AgentUndoEntry entry;
        QString label;
    } cases[] = {
        {"trimmed", entryWith(QStringLiteral("  fix the titles \n")), QStringLiteral("fix the titles")},
        {"80 characters stay whole", entryWith(summaryWithStop(80, 3)), summaryWithStop(80, 3)},
        {"stop at 40", entryWith(summaryWithStop(100, 40)), summaryWithStop(100, 40).left(41)},
        {"stop at 11", entryWith(summaryWithStop(100, 11)), summaryWithStop(100, 11).left(12)},
        {"stop at 79", entryWith(summaryWithStop(100, 79)), summaryWithStop(100, 79).left(80)},
        {"stop at 5", entryWith(summaryWithStop(100, 5)), summaryWithStop(100, 5).left(77) + "..."},
        {"stop at 10", entryWith(summaryWithStop(100, 10)), summaryWithStop(100, 10).left(77) + "..."},
        {"stop at 90", entryWith(summaryWithStop(100, 90)), summaryWithStop(100, 90).left(77) + "..."},
        {"no stop", entryWith(hundredNoStop), hundredNoStop.left(77) + "..."},
        {"two patches and a failed image",
            entryWith(QString(), R"([{"verb":"patchItem","status":"ok"},{"verb":"patchItem","status":"ok"},
                {"verb":"setItemImage","target":"a","status":"error"}])"),
            QStringLiteral("Patched 2 items")},
        {"every part in order", entryWith(QStringLiteral("   "), R"([{"verb":"adjustSetting","status":"ok"},
                {"verb":"setItemImage","target":"c","status":"ok"},{"verb":"auditEnv","target":"shelf","status":"ok"},
                {"verb":"patchItem","status":"ok"},{"verb":"auditEnv","target":"desk","status":"ok"},
                {"verb":"adjustSetting","status":"ok"},{"verb":"createEnv","status":"partial"}])"),
            QStringLiteral("Audited shelf, desk; Patched 1 item; Set image on c; adjustSetting; adjustSetting")},
        {"no ok result", entryWith(QString(), R"([{"verb":"patchItem","status":"error"}])"),
            QStringLiteral("(agent action)")},
        {"no result", entryWith(QString()), QStringLiteral("(agent action)")},
    };
    // Expectations rather than assertions, so one wrong label does not hide the rows after it; the
    // case name tells which one failed.
    for (const auto& c : cases)
        EXPECT_EQ(undoEntryLabel(c.entry), c.label) << c.name;
}

TEST(AgentHistoryText, UndoLines)
{
    // Only the target stays open as %1, so title.arg("a") gives a complete delta object for item
    // a. The field key is already joined in.
    const QString title = QStringLiteral(R"({"target":"%1","fieldKey":")") + Title + "\"}";
    const QString description = QStringLiteral(R"({"target":"%1","fieldKey":")") + Description + "\"}";
    const struct
    {
        const char* name;
        // A field changed twice is named once: title, description, title on a reads "title,
        // description". One item is named, several are counted. Five names still fit, as the
        // settings row shows; with six, four are named and the rest become "2 more".
        QString deltas;
        // Adds an icon restore command for item b. It contributes only the word "icon", after the
        // other fields, and no item: the case with icons alone ends without "on b".
        bool icons;
        QString text;
        // Rows that leave this out get an empty batch. The last row patches "typed" with four
        // values: two tag values, a label and playInline. One of them has a delta, so the line
        // reports 3 more that were already so. The label patched on "other" has no part in that
        // count.
        QString commands = QStringLiteral("[]"); // what the run executed
    } cases[] = {
        {"nothing tracked", QStringLiteral("[]"), false, QString()},
        {"icons alone", QStringLiteral("[]"), true, QStringLiteral("Changed icon")},
        {"two fields of one item", "[" + title.arg("a") + "," + description.arg("a") + "," + title.arg("a") + "]",
            false, QStringLiteral("Changed title, description on a")},
        {"two fields of three items",
            "[" + title.arg("a") + "," + description.arg("b") + "," + title.arg("c") + "," + description.arg("a") + "]",
            false, QStringLiteral("Changed title, description on 3 items")},
        {"settings and renames are no items",
            QStringLiteral(
                R"([{"target":"_settings","fieldKey":"agent/undoDepth"},{"target":"_rename","fieldKey":"filename"},
                {"target":"","fieldKey":"label"},{"target":"b","fieldKey":"decorationPng:1"}])"),
            true, QStringLiteral("Changed Undo History Depth, file name, label, decoration, icon on b")},
        {"names and targets escaped",
            QStringLiteral(R"([{"target":"<b>&c","fieldKey":"x<y"},{"target":"<b>&c","fieldKey":"templateRef"}])"),
            false, QStringLiteral("Changed x<y, template on <b>&c")},
        {"item members in words, fields of other definitions counted",
            QStringLiteral(R"([{"target":"a","fieldKey":"00000000-1111-2222-3333-444444444444"},
                {"target":"a","fieldKey":"labelForeground"},{"target":"a","fieldKey":"targetType"},
                {"target":"a","fieldKey":"settings:fullscreen"},{"target":"a","fieldKey":"settings:agentNotes"},
                {"target":"a","fieldKey":"00000000-1111-2222-3333-555555555555"}])"),
            false, QStringLiteral("Changed label colour, target kind, setting fullscreen, 2 other fields on a")},
        {"a long list says how many more",
            QStringLiteral(R"([{"target":"a","fieldKey":"label"},{"target":"a","fieldKey":"target"},
                {"target":"a","fieldKey":"templateRef"},{"target":"a","fieldKey":"labelFont"},
                {"target":"a","fieldKey":"labelPosition"},{"target":"a","fieldKey":"hasLabel"}])"),
            false, QStringLiteral("Changed label, target, template, label font and 2 more on a")},
        {"values written that the item already held are counted",
            QStringLiteral(R"([{"target":"typed","fieldKey":"f1a2b3c4-d5e6-4f78-9012-a3b4c5d6e7f8"}])"), false,
            QStringLiteral("Changed flagged on typed (3 more values written were already so)"),
            QStringLiteral(R"([{"verb":"patchItem","target":"typed","patch":{"datatagValues":{"%1":"Same",
                "f1a2b3c4-d5e6-4f78-9012-a3b4c5d6e7f8":"Review"},"label":"Same","settings":{"playInline":true}}},
                {"verb":"patchItem","target":"other","patch":{"label":"x"}}])")
                .arg(Title)},
    };
    for (const auto& c : cases) {
        AgentUndoEntry entry = entryWith(QStringLiteral("s"));
        entry.id = QStringLiteral("run-7");
        entry.deltas = batch(c.deltas);
        entry.executedCommands = batch(c.commands);
        if (c.icons)
            entry.iconRestoreCmds = batch(R"([{"verb":"setItemIcon","target":"b"}])");
        const QString html = undoLineHtml(entry);
        // An entry that tracked nothing must give no line at all, not an "Undo" with nothing
        // before it, so the checks on the markup are skipped.
        if (c.text.isEmpty()) {
            EXPECT_TRUE(html.isEmpty()) << c.name;
            continue;
        }
        // Going through a document compares what the user reads. A target such as <b>&c survives
        // only if it was escaped, since a raw <b> would be taken as a tag. toPlainText also turns
        // the no-break spaces into ordinary ones, hence two plain spaces on each side of the dot.
        QTextDocument doc;
        doc.setHtml(html);
        EXPECT_EQ(doc.toPlainText(), c.text + QStringLiteral("  ·  Undo")) << c.name << ": " << html.toStdString();
        EXPECT_TRUE(html.startsWith("<div class='msg'><span class='dim'>")) << c.name;
        // The link carries the entry's id, which is how a click in the transcript can find the
        // entry to restore.
        EXPECT_TRUE(html.endsWith(" &nbsp;·&nbsp; <a href=\"zelmor-undo:run-7\">Undo</a></span></div>")) << c.name;
    }
}

// Any status other than "ok" seen here counts as an error, so one "partial" and one "error" make
// 2. With errors the summary is dropped in favour of the count; without them it is cut to 60
// characters, with no dots added.
TEST(AgentHistoryText, ReapplySummaries)
{
    const QString longSummary = summaryWithStop(70, -1);
    const struct
    {
        QString results;
        QString summary;
        QString text;
    } cases[] = {
        {R"([{"status":"ok"},{"status":"ok"}])", "fix a", "Re-applied: fix a"},
        {R"([{"status":"ok"}])", longSummary, "Re-applied: " + longSummary.left(60)},
        {R"([{"status":"ok"},{"status":"error"}])", "fix a", "Re-applied with 1 error."},
        {R"([{"status":"partial"},{"status":"error"}])", "fix a", "Re-applied with 2 errors."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(redoSummaryText(batch(c.results), c.summary), c.text) << c.results.toStdString();
}

// Adds to the run fixture what the History tests share: ready-made entries for either stack, a
// right-click that reads and works the menu, and a real run that retitles item a.
class AgentPanelHistory : public AgentPanelRun
{
protected:
    // The one delta takes a's title from "Title a" to the id of the entry. Tests that only look at
    // rows and menus put such entries on the stacks without running anything, so a title other
    // than "Title a" afterwards means that something was written.
    static AgentUndoEntry entry(const QString& id, const QString& summary, bool canRestore = true)
    {
        AgentUndoEntry made = entryWith(summary);
        made.id = id;
        made.canRestore = canRestore;
        made.deltas = batch(
            QStringLiteral(R"([{"target":"a","fieldKey":"%1","before":"Title a","after":"%2"}])").arg(Title, id));
        return made;
    }

    // Right-clicks row `row` of the History list (below the last row when
    // negative) and returns the texts of the menu that opened, empty when
    // none did; triggers the action named `choose` when given.
    QStringList rightClick(int row, const QString& choose = QString())
    {
        QListWidget* list = panel->historyList;
        // The point is in viewport coordinates, as the item rectangles are. The blank spot is 3
        // pixels above the bottom edge, which is below the last row as long as the rows do not
        // fill the list.
        const QPoint at
            = row >= 0 ? list->visualItemRect(list->item(row)).center() : QPoint(10, list->viewport()->height() - 3);
        QStringList texts;
        // The menu has to be read and closed while sendEvent is still running, because the driver
        // is stopped straight after it. A zero timer started beforehand fires inside the menu's
        // own event loop; without it nothing would close the menu and the call would not come
        // back.
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            // Stopped before anything is triggered, so that an event loop run by the action cannot
            // enter this handler again and add the texts twice.
            driver.stop();
            QAction* chosen = nullptr;
            // The loop goes on after a match, so the returned list holds the whole menu even when
            // an action is chosen.
            for (QAction* action : menu->actions()) {
                texts.append(action->text());
                if (action->text() == choose)
                    chosen = action;
            }
            if (chosen)
                chosen->trigger();
            menu->close();
        });
        driver.start(0);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at), Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &event);
        // When no menu opened the timer is still active here. It must not fire during the pump
        // below and close some other popup.
        driver.stop();
        ZTest::pump();
        return texts;
    }

    QString title() const { return itemValues(QStringLiteral("a")).value(Title).toString(); }

    // Runs a retitle of item a and returns the id of its undo entry.
    QString retitle(const QString& newTitle, const QString& summary)
    {
        ZAgentPanel::ExecutionRequest request;
        request.commands = batch(QStringLiteral("[%1]").arg(titlePatch("a", newTitle)));
        request.promptSummary = summary;
        const QString id = runToEnd(request).undoId;
        EXPECT_FALSE(id.isEmpty());
        EXPECT_EQ(title(), newTitle);
        return id;
    }
};

TEST_F(AgentPanelHistory, RowsOfBothStacksWithTheirRolesAndLooks)
{
    panel->session.addUndoEntry(entry(QStringLiteral("u1"), QStringLiteral("first run")));
    panel->session.addUndoEntry(entry(QStringLiteral("u2"), QString(), false));
    // The redo entries go in after the undo entries because a new undo entry empties the redo
    // stack, as the end of this test shows.
    panel->session.addRedoEntry(entry(QStringLiteral("r1"), QStringLiteral("undone one")));
    panel->session.addRedoEntry(entry(QStringLiteral("r2"), QStringLiteral("undone two")));
    panel->refreshUndoHistory();
    panel->refreshUndoHistory();

    QListWidget* list = panel->historyList;
    const QPalette palette = list->palette();
    // Two undo rows, the separator and two redo rows. The second refresh must rebuild the list
    // rather than append to it. This is an assertion because the loop below indexes rows[] by the
    // list's count.
    ASSERT_EQ(list->count(), 5);
    const struct
    {
        QString text;
        // The position in the entry's own stack, not the row. Undo rows run newest first, so u2,
        // added second, is row 0 with index 1; redo rows follow stack order. The separator carries
        // no data, which sets it apart from index 0.
        QVariant index;
        QVariant undone;
        QString tip;
    } rows[] = {
        {"[09:07]  (agent action)", 1, false, "Cannot restore — this run's changes were not tracked"},
        {"[09:07]  first run", 0, false, "Right-click to restore"},
        {"── redo ──", QVariant(), QVariant(), QString()},
        {"↩ [09:07]  undone one", 0, true, "Right-click to re-apply"},
        {"↩ [09:07]  undone two", 1, true, "Right-click to re-apply"},
    };
    for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem* row = list->item(i);
        EXPECT_EQ(row->text(), rows[i].text) << i;
        EXPECT_EQ(row->data(Qt::UserRole), rows[i].index) << i;
        EXPECT_EQ(row->data(Qt::UserRole + 1), rows[i].undone) << i;
        EXPECT_EQ(row->toolTip(), rows[i].tip) << i;
    }
    EXPECT_EQ(list->item(0)->foreground().color(), palette.color(QPalette::Disabled, QPalette::Text));
    EXPECT_EQ(list->item(1)->foreground().style(), Qt::NoBrush) << "a restorable row keeps the list's colour";
    EXPECT_EQ(list->item(2)->flags(), Qt::NoItemFlags);
    EXPECT_EQ(list->item(2)->foreground().color(), palette.color(QPalette::PlaceholderText));
    EXPECT_EQ(list->contextMenuPolicy(), Qt::CustomContextMenu);

    // Two refreshes leave one handler: one menu opens, and it is offered once.
    int menus = 0;
    // Unlike the driver in rightClick, this timer keeps running after the first menu, so a second
    // menu opened by a duplicate handler would be counted too.
    QTimer counter;
    QObject::connect(&counter, &QTimer::timeout, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            ++menus;
            menu->close();
        }
    });
    counter.start(0);
    const QPoint at = list->visualItemRect(list->item(1)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at), Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &event);
    counter.stop();
    EXPECT_EQ(menus, 1);

    // Without undone entries there is no separator.
    panel->session.addUndoEntry(entry(QStringLiteral("u3"), QStringLiteral("newest")));
    panel->refreshUndoHistory();
    // Three undo rows and nothing else: adding u3 dropped r1 and r2, and the separator went with
    // them.
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(0)->text(), "[09:07]  newest");
    EXPECT_EQ(list->item(0)->data(Qt::UserRole), 2);
}

TEST_F(AgentPanelHistory, MenusOfEachKindOfRow)
{
    panel->session.addUndoEntry(entry(QStringLiteral("u1"), QStringLiteral("first run")));
    panel->session.addUndoEntry(entry(QStringLiteral("u2"), QStringLiteral("untracked"), false));
    panel->session.addRedoEntry(entry(QStringLiteral("r1"), QStringLiteral("undone one")));
    panel->refreshUndoHistory();
    const struct
    {
        // Row 0 is the untracked u2, as the newest comes first, row 1 is u1, row 2 the separator
        // and row 3 the undone r1. A row of -1 clicks the blank space below them.
        int row;
        QStringList menu;
    } cases[] = {
        {0, {}},
        {1, {"Restore (undo this operation)"}},
        {2, {}},
        {3, {"Re-apply"}},
        {-1, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rightClick(c.row), c.menu) << c.row;

    // A row whose index no longer fits its stack opens nothing.
    panel->session.removeRedoEntry(QStringLiteral("r1"));
    EXPECT_EQ(rightClick(3), QStringList());
    EXPECT_EQ(title(), "Title a") << "no menu wrote anything";
}

TEST_F(AgentPanelHistory, RestoreAndReapplyThroughTheMenu)
{
    const QString id = retitle(QStringLiteral("Renamed"), QStringLiteral("rename a"));
    ASSERT_EQ(panel->historyList->count(), 1);
    QSignalSpy executed(panel, &ZAgentPanel::agentCommandsExecuted);

    EXPECT_EQ(
        rightClick(0, QStringLiteral("Restore (undo this operation)")), QStringList{"Restore (undo this operation)"});
    EXPECT_EQ(title(), "Title a");
    EXPECT_TRUE(transcriptText().endsWith("Restored 1 field. Right-click history to re-apply."))
        << transcriptText().right(200).toStdString();
    EXPECT_EQ(executed.size(), 1);
    // The restored entry moved to the redo stack, and with no undo entry left the separator
    // becomes row 0 and the undone run row 1.
    ASSERT_EQ(panel->historyList->count(), 2);
    EXPECT_EQ(panel->historyList->item(0)->text(), "── redo ──");
    EXPECT_TRUE(panel->historyList->item(1)->text().startsWith("↩ ["));
    EXPECT_TRUE(panel->historyList->item(1)->text().endsWith("]  rename a"));

    EXPECT_EQ(rightClick(1, QStringLiteral("Re-apply")), QStringList{"Re-apply"});
    EXPECT_EQ(title(), "Renamed");
    EXPECT_TRUE(transcriptText().endsWith("Re-applied: rename a")) << transcriptText().right(200).toStdString();
    EXPECT_EQ(executed.size(), 2);
    EXPECT_TRUE(panel->session.redoHistory().isEmpty());
    ASSERT_EQ(panel->session.undoHistory().size(), 1);
    // Re-applying moves the same entry back under its old id instead of recording a new run.
    EXPECT_EQ(panel->session.undoHistory().first().id, id);
    ASSERT_EQ(panel->historyList->count(), 1);
    EXPECT_EQ(panel->historyList->item(0)->toolTip(), "Right-click to restore");
    // Flushes pending settings before reading them back, to show that the entry is also stored
    // with the session.
    QSettings().sync();
    EXPECT_TRUE(QSettings().value(sessionSettingsKey("shelf.2024")).toString().contains(id));

    // Its link in the transcript restores it again.
    QTest::mouseClick(panel->transcript->viewport(), Qt::LeftButton, {}, lastUndoLink());
    ZTest::pump();
    EXPECT_EQ(title(), "Title a");
    EXPECT_EQ(panel->session.redoHistory().size(), 1);
}

// The chip of a selected item names its title as the file holds it after
// the run, after its undo and after its re-apply.
TEST_F(AgentPanelHistory, TheScopeChipFollowsTheTitleThroughUndoAndReapply)
{
    panel->setActiveItems({QStringLiteral("a")});
    EXPECT_EQ(panel->scopeChipLabel->text(), "Item: Title a");
    retitle(QStringLiteral("Renamed"), QStringLiteral("rename a"));
    EXPECT_EQ(panel->scopeChipLabel->text(), "Item: Renamed");
    rightClick(0, QStringLiteral("Restore (undo this operation)"));
    ASSERT_EQ(title(), "Title a");
    EXPECT_EQ(panel->scopeChipLabel->text(), "Item: Title a");
    rightClick(1, QStringLiteral("Re-apply"));
    ASSERT_EQ(title(), "Renamed");
    EXPECT_EQ(panel->scopeChipLabel->text(), "Item: Renamed");
    panel->setActiveItems({});
}

// A click that ends with text selected belongs to the selection, not to the link. The second half
// clicks the same point without a selection and does restore, which proves that the first click
// was on the link and did not simply miss it.
TEST_F(AgentPanelHistory, LinkClickWithASelectionRestoresNothing)
{
    retitle(QStringLiteral("Renamed"), QStringLiteral("rename a"));
    const QPoint link = lastUndoLink();
    // A null point would send both clicks to the corner of the viewport, and the first half would
    // then pass without testing anything.
    ASSERT_FALSE(link.isNull());
    panel->transcript->selectAll();
    QTest::mouseClick(panel->transcript->viewport(), Qt::LeftButton, {}, link);
    ZTest::pump();
    EXPECT_EQ(title(), "Renamed");
    EXPECT_EQ(panel->session.undoHistory().size(), 1);
    EXPECT_TRUE(panel->session.redoHistory().isEmpty());

    // textCursor() returns a copy, so clearing its selection changes nothing on screen until the
    // cursor is set back.
    QTextCursor plain = panel->transcript->textCursor();
    plain.clearSelection();
    panel->transcript->setTextCursor(plain);
    QTest::mouseClick(panel->transcript->viewport(), Qt::LeftButton, {}, link);
    ZTest::pump();
    EXPECT_EQ(title(), "Title a");
    EXPECT_TRUE(panel->session.undoHistory().isEmpty());
}

TEST_F(AgentPanelHistory, RefusedWhileARunOrARequestReadsTheSession)
{
    const QString id = retitle(QStringLiteral("Renamed"), QStringLiteral("rename a"));
    const AgentUndoEntry undone = entry(QStringLiteral("r1"), QStringLiteral("undone"));
    panel->session.addRedoEntry(undone);
    // A copy, since the stack changes while the test goes on and this entry is still needed for
    // the restore at the end.
    const AgentUndoEntry recorded = panel->session.undoHistory().first();
    const QString undoRefusal = QStringLiteral("A run is in progress — undo when it finishes.");
    const QString redoRefusal = QStringLiteral("A run is in progress — redo when it finishes.");

    // Checks that both directions are refused with their own message and leave no trace: no
    // signal, no new title, both stacks as before. A failed assertion in here leaves only this
    // lambda, so the caller still reaches the release that frees the held worker.
    const auto expectRefusals = [&](const char* what) {
        QSignalSpy executed(panel, &ZAgentPanel::agentCommandsExecuted);
        EXPECT_TRUE(panel->restoreUndoEntry(recorded).isEmpty()) << what;
        EXPECT_EQ(panel->statusLabel->text(), undoRefusal) << what;
        panel->redoEntry(undone);
        EXPECT_EQ(panel->statusLabel->text(), redoRefusal) << what;
        EXPECT_EQ(executed.size(), 0) << what;
        EXPECT_EQ(title(), "Renamed") << what;
        ASSERT_EQ(panel->session.undoHistory().size(), 1) << what;
        EXPECT_EQ(panel->session.undoHistory().first().id, id) << what;
        ASSERT_EQ(panel->session.redoHistory().size(), 1) << what;
        EXPECT_EQ(panel->session.redoHistory().first().id, "r1") << what;
    };

    // A request task on its worker, held until the checks are done.
    QSemaphore planning;
    panel->runWatcher->setFuture(QtConcurrent::run([&planning] {
        planning.acquire();
        ZAgentRunner::RunResult result;
        result.message = QStringLiteral("planned");
        return result;
    }));
    expectRefusals("planning");
    planning.release();
    ASSERT_TRUE(waitUntil([&] { return !panel->runWatcher->isRunning(); }));
    // The future being done is not enough: the watcher's finished signal arrives through the event
    // loop, and the panel should have handled it before the next run starts.
    ZTest::pump();

    // A run held before its first command.
    QSemaphore started;
    QSemaphore gate;
    ZTestHooks::setAgentBeforeCommand([&](int) {
        started.release();
        gate.acquire();
    });
    ZAgentPanel::ExecutionRequest request;
    // The run writes to b, so a's title stays "Renamed" for the checks and the later restore has
    // no newer change to a in its way.
    request.commands = batch(QStringLiteral("[%1]").arg(titlePatch("b", "Busy")));
    request.context = panel->buildPopulatedContext();
    bool finished = false;
    request.onFinished = [&](const ZAgentPanel::ExecutionOutcome&) { finished = true; };
    panel->startExecution(request);
    ASSERT_TRUE(waitUntil([&] { return started.tryAcquire(); }));
    expectRefusals("running");
    // More permits than the single command needs, so that no further call of the hook could block.
    gate.release(100);
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    // The hook refers to semaphores local to this test, so it has to be gone before they are.
    ZTestHooks::setAgentBeforeCommand({});

    // Once idle, the same restore goes through.
    EXPECT_FALSE(panel->restoreUndoEntry(recorded).isEmpty());
    EXPECT_EQ(title(), "Title a");
}

TEST_F(AgentPanelHistory, ReapplyWithNothingToWriteKeepsTheEntry)
{
    // An icon copied by a work function: its icons come back through their
    // restore commands, but nothing records how to copy them again.
    AgentUndoEntry copied = entryWith(QStringLiteral("copy the icon of a to b"));
    copied.id = QStringLiteral("copy");
    copied.canRestore = true;
    // The only data in this entry besides its labels. Without deltas or executed commands there is
    // nothing to build a re-apply from.
    copied.iconRestoreCmds = batch(R"([{"verb":"setItemIcon","target":"b","clear":true}])");
    panel->session.addRedoEntry(copied);
    panel->refreshUndoHistory();
    QSignalSpy executed(panel, &ZAgentPanel::agentCommandsExecuted);

    EXPECT_EQ(rightClick(1, QStringLiteral("Re-apply")), QStringList{"Re-apply"});
    EXPECT_TRUE(transcriptText().endsWith("Nothing could be re-applied.")) << transcriptText().right(200).toStdString();
    // The comparison is case-sensitive, so the lower-case "re-applied" in the message above does
    // not match; only a success line would.
    EXPECT_FALSE(transcriptText().contains("Re-applied"));
    EXPECT_EQ(executed.size(), 0);
    EXPECT_TRUE(panel->session.undoHistory().isEmpty());
    // The entry stays on the redo stack and does not move to undo, because nothing was written
    // that an undo could take back.
    ASSERT_EQ(panel->session.redoHistory().size(), 1);
    EXPECT_EQ(panel->session.redoHistory().first().id, "copy");
    EXPECT_EQ(panel->historyList->count(), 2);
}

// Runs once per theme; a parameter of true means dark.
class AgentPanelHistoryLook : public AgentPanelRun, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        // The theme comes before the base set-up, so that whatever is built there starts out in
        // it. The fixed size keeps the two pictures comparable.
        ZTheme::apply(GetParam());
        AgentPanelRun::SetUp();
        window->resize(1280, 800);
        ZTest::pump();
    }
    void TearDown() override
    {
        // The theme outlives the fixture, so it goes back to light for the tests that follow, once
        // the base has torn down its own state.
        AgentPanelRun::TearDown();
        ZTheme::apply(false);
    }
};

TEST_P(AgentPanelHistoryLook, HistoryWithUndoneRows)
{
    const auto add = [&](const QString& id, const QString& summary, bool canRestore, bool undone) {
        AgentUndoEntry made = entryWith(summary);
        made.id = id;
        made.canRestore = canRestore;
        if (undone)
            panel->session.addRedoEntry(made);
        else
            panel->session.addUndoEntry(made);
    };
    // At 60 characters this summary is under the limit of 80, so the row shows both sentences
    // although the first one ends in a full stop.
    add("u1", "Give every item on the shelf a title. Then check the labels.", true, false);
    add("u2", QString(), false, false);
    add("u3", "Fill in the missing descriptions", true, false);
    add("r1", "Retitle a", true, true);
    add("r2", "Set the keywords of b and c", true, true);
    panel->refreshUndoHistory();
    // The list has to be on the current tab to be visible and laid out; its parent widget is the
    // page to switch to.
    panel->tabs->setCurrentWidget(panel->historyList->parentWidget());
    ZTest::pump();
    ASSERT_TRUE(panel->historyList->isVisible());

    QScreen* screen = window->screen();
    const QRect frame = window->frameGeometry();
    // Grabs the area of the screen that the window frame covers, so the picture includes the frame
    // and shows the window as displayed.
    const QImage shot = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(panel->historyList->count(), 6);
    // Three undo rows take 0 to 2, so the separator is row 3, and the two undone rows after it
    // bring the count to 6.
    EXPECT_FALSE(panel->historyList->visualItemRect(panel->historyList->item(3)).isEmpty()) << "the separator shows";
    ZTest::keepScreenshot(shot, QStringLiteral("agent-panel-history-") + (GetParam() ? "dark" : "light"));
}

INSTANTIATE_TEST_SUITE_P(Themes, AgentPanelHistoryLook, ::testing::Bool());

} // namespace
