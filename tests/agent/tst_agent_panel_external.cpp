// Runs asked for by outside applications, as the agent dock of a real main
// window takes them: when the user is asked, why a request is refused, the
// approval card, the run through the dock's own execution path with its
// state reports, withdrawal, and the undo, history and context the host reads.
#include "ZAgentContext.h"
#include "ZEnvJsonApi.h"
#include "ZGraphicsItem.h"
#include "ZTestHooks.h"
#include "tst_agent_panel_run_fixture.h"

#include <QDialog>
#include <QJsonDocument>
#include <QVBoxLayout>

using namespace PanelRun;

namespace {

// One emission of the panel's externalRunUpdated signal. The tests keep these in arrival order and
// judge a run by the whole sequence, so an extra or missing report shows up as well as a wrong
// one.
struct Report
{
    QString runId;
    QJsonObject state;
};

class AgentPanelExternal : public AgentPanelRun
{
protected:
    // The base fixture has to run first, because the connection needs the panel it sets up. The
    // panel is also the connection's context object, so the lambda stops being called once the
    // panel is gone.
    void SetUp() override
    {
        AgentPanelRun::SetUp();
        QObject::connect(
            panel, &ZAgentPanel::externalRunUpdated, panel, [this](const QString& id, const QJsonObject& state) {
                reports.append({id, state});
            });
    }

    // Builds a request as an outside application would hand it in. It leaves askBeforeApply at its
    // default, and the tests that submit it unchanged expect to stop at the approval card.
    ZAgentPanel::ExternalRun outsideRun(const QJsonArray& commands, const QString& id = QStringLiteral("run-1"))
    {
        ZAgentPanel::ExternalRun run;
        run.runId = id;
        run.source = QStringLiteral("Claude");
        run.intent = QStringLiteral("retitle the shelf");
        run.commands = commands;
        // The context is captured here, not at submit time, so a board or item changed after this
        // call is not reflected in the run unless the test updates the context itself.
        run.context = panel->buildPopulatedContext();
        return run;
    }

    // A run that starts at once: nothing asks for approval.
    ZAgentPanel::ExternalRun directRun(const QJsonArray& commands, const QString& id = QStringLiteral("run-1"))
    {
        ZAgentPanel::ExternalRun run = outsideRun(commands, id);
        run.askBeforeApply = false;
        return run;
    }

    // Flattens the reports to their status words, so a test can compare a run's full sequence, for
    // example awaiting_user, running, done.
    QStringList statuses() const
    {
        QStringList out;
        for (const Report& report : reports)
            out.append(report.state.value(QStringLiteral("status")).toString());
        return out;
    }

    // Looks only at the newest report. A "done" left over from an earlier run would satisfy it at
    // once, so a test that starts a second outside run clears the reports first. A run that ends
    // as "declined" never satisfies it.
    bool waitForDone()
    {
        return waitUntil([this] {
            return !reports.isEmpty()
                && reports.last().state.value(QStringLiteral("status")).toString() == QLatin1String("done");
        });
    }

    // Finds a button by its visible text on the card now shown. It returns null both when there is
    // no card and when the card has no such button, so callers that need the button assert on it
    // before clicking.
    QPushButton* cardButton(const QString& text) const
    {
        if (!panel->externalConfirmCard)
            return nullptr;
        for (QPushButton* button : panel->externalConfirmCard->findChildren<QPushButton*>())
            if (button->text() == text)
                return button;
        return nullptr;
    }

    // A run made in the dock itself, as a typed request's batch is run.
    QString panelRun(const QJsonArray& commands)
    {
        ZAgentPanel::ExecutionRequest request;
        request.commands = commands;
        request.promptSummary = QStringLiteral("typed in the dock");
        return runToEnd(request).undoId;
    }

    QList<Report> reports;
};

// The split keeps empty parts, so a blank line in the card still takes up an index. The card test
// relies on this when it expects an empty string between the operations and the undo note.
QStringList lines(const QString& text)
{
    return text.split(QLatin1Char('\n'));
}

} // namespace

// Whether the user is asked first: their own setting, the plan's flags and
// the checks' warnings each send the run to the card; only with none of them
// does it start at once.
TEST_F(AgentPanelExternal, TheFirstStateFollowsEveryReasonToAsk)
{
    // The four low bits of the row number switch the four reasons, covering every combination. Row
    // 0 has none of them and is the only one that runs at once; row 5, for example, has bits 1 and
    // 4 set, so the user's setting asks and the run is not restorable.
    for (int row = 0; row < 16; ++row) {
        const bool ask = row & 1;
        const bool confirm = row & 2;
        // Inverted, so that a clear bit means "no reason to ask" here as it does for the other
        // three.
        const bool restorable = !(row & 4);
        const bool warned = row & 8;
        SCOPED_TRACE(testing::Message() << "ask " << ask << " confirm " << confirm << " restorable " << restorable
                                        << " warned " << warned);
        // A title change reaching two boards is one of the checks' warnings.
        panel->envCheckFn = warned ? std::function<QStringList(const QString&)>([](const QString&) {
            // Two names make the change reach a second board besides shelf.2024, which raises the
            // warning. On rows without it an empty function is assigned, so the previous row's
            // answer does not carry over.
            return QStringList{"shelf.2024", "other"};
        })
                                   : std::function<QStringList(const QString&)>();
        // Each row must start from an empty list, since both the exact status comparison and
        // waitForDone would otherwise see the row before.
        reports.clear();
        ZAgentPanel::ExternalRun run
            = outsideRun(batch(QStringLiteral("[%1]").arg(titlePatch("a", QStringLiteral("Row %1").arg(row)))),
                QStringLiteral("row-%1").arg(row));
        run.askBeforeApply = ask;
        run.needsConfirmation = confirm;
        run.restorable = restorable;
        QString reason;
        ASSERT_TRUE(panel->submitExternalRun(run, &reason)) << reason.toStdString();
        // No events are processed between the submit and this check, so the first state has to be
        // reported before submitExternalRun returns.
        ASSERT_FALSE(reports.isEmpty());
        const bool asks = ask || confirm || !restorable || warned;
        if (asks) {
            EXPECT_EQ(statuses(), QStringList{"awaiting_user"});
            EXPECT_EQ(reports.first().state.value("message").toString(),
                "Waiting for the user to approve the change in the Zelmor agent panel.");
            EXPECT_EQ(panel->awaitingExternalRunId, run.runId);
            EXPECT_FALSE(panel->input->isEnabled());
            // Withdrawing from the outside ends in the same "declined" status as the user pressing
            // Cancel; only the wording in the transcript differs.
            EXPECT_TRUE(panel->cancelExternalRun(run.runId));
            EXPECT_EQ(statuses(), QStringList({"awaiting_user", "declined"}));
            EXPECT_NE(itemValues("a").value(Title).toString(), QStringLiteral("Row %1").arg(row));
        } else {
            // Only the first status is pinned here, as what follows depends on how far the run has
            // got. The final one is waited for below.
            EXPECT_EQ(statuses().first(), "running");
            ASSERT_TRUE(waitForDone());
            EXPECT_EQ(itemValues("a").value(Title).toString(), QStringLiteral("Row %1").arg(row));
        }
        EXPECT_TRUE(panel->awaitingExternalRunId.isEmpty());
        EXPECT_TRUE(panel->input->isEnabled());
    }
}

// The busy states are set directly on the panel and stacked on one another without clearing the
// earlier ones. Each new message therefore proves precedence: an open dialog wins over a waiting
// request, that over a review, and a review over a running execution.
TEST_F(AgentPanelExternal, RefusalsNameTheFirstReasonAndChangeNothing)
{
    QString reason;
    EXPECT_FALSE(panel->submitExternalRun(directRun({}), &reason));
    EXPECT_EQ(reason, "The plan has no commands.");
    EXPECT_TRUE(reports.isEmpty());

    panel->executing = true;
    EXPECT_EQ(panel->busyReason(), "The Zelmor agent panel is busy with another run. Try again when it finishes.");
    panel->imageSelectionActive = true;
    EXPECT_EQ(
        panel->busyReason(), "The user is reviewing changes in the Zelmor agent panel. Try again when they finish.");
    // The image flag is cleared before the data tag flag is set, so the same review message now
    // has to come from the second flag alone.
    panel->imageSelectionActive = false;
    panel->dataTagReviewActive = true;
    EXPECT_EQ(
        panel->busyReason(), "The user is reviewing changes in the Zelmor agent panel. Try again when they finish.");
    panel->awaitingExternalRunId = QStringLiteral("waiting");
    EXPECT_EQ(panel->busyReason(), "Another request is waiting for the user's approval in Zelmor.");

    // The dialog must really be the application's active modal widget, hence the show, the pump
    // and the assert. Its title is trimmed before it is quoted, and a title of blanks alone falls
    // back to the message without a name.
    QDialog dialog(window);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setWindowTitle(QStringLiteral("  Board Properties  "));
    dialog.show();
    ZTest::pump();
    ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
    EXPECT_EQ(panel->busyReason(),
        "The \"Board Properties\" dialog is open in Zelmor. Ask the user to close it, then try again.");
    dialog.setWindowTitle(QStringLiteral(" "));
    EXPECT_EQ(panel->busyReason(), "A dialog is open in Zelmor. Ask the user to close it, then try again.");
    EXPECT_FALSE(panel->submitExternalRun(directRun(batch("[" + titlePatch("a", "X") + "]")), &reason));
    EXPECT_EQ(reason, "A dialog is open in Zelmor. Ask the user to close it, then try again.");
    dialog.close();
    ZTest::pump();

    // Each state on its own keeps the panel busy.
    panel->executing = false;
    // With this flag off as well, the waiting id is the only thing left, and it alone must count
    // as busy. Clearing it in the next step frees the panel.
    panel->dataTagReviewActive = false;
    EXPECT_TRUE(panel->isBusy());
    panel->awaitingExternalRunId.clear();
    EXPECT_FALSE(panel->isBusy());
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_EQ(itemValues("a").value(Title).toString(), "Title a");
}

TEST_F(AgentPanelExternal, TheCardListsEightOperationsOrShowsThePreviewAlone)
{
    // All nine commands retitle the same item, so the card's limit is shown to count commands, not
    // distinct targets.
    QJsonArray nine;
    for (int i = 0; i < 9; ++i)
        nine.append(AgentUndoTest::cmd(titlePatch("a", QStringLiteral("T%1").arg(i))));
    ASSERT_TRUE(panel->submitExternalRun(outsideRun(nine)));
    const QString text = transcriptText();
    EXPECT_TRUE(text.contains("Claude\nretitle the shelf")) << text.toStdString();
    EXPECT_EQ(panel->session.history().last().text, "Claude: retitle the shelf");
    // Cutting the transcript at the heading puts the heading at index 0. The operations are then 1
    // to 8, the remainder line is 9 (nine commands less eight shown leaves 1), a blank line is 10
    // and the undo note is 11, so at least 12 lines are needed.
    const QStringList shown = lines(text.mid(text.indexOf("Claude wants to make changes:")));
    ASSERT_GE(shown.size(), 12) << text.toStdString();
    for (int i = 1; i <= 8; ++i)
        EXPECT_TRUE(shown.at(i).startsWith(QStringLiteral("• "))) << shown.at(i).toStdString();
    EXPECT_EQ(shown.at(9), "…and 1 more");
    EXPECT_EQ(shown.at(10), "");
    EXPECT_EQ(shown.at(11), "Can be restored with undo.");
    ASSERT_NE(cardButton("Apply"), nullptr);
    ASSERT_NE(cardButton("Cancel"), nullptr);
    EXPECT_EQ(cardButton("Apply")->accessibleName(), "Apply");
    EXPECT_EQ(cardButton("Cancel")->accessibleName(), "Cancel");
    // The input row is the last entry of the layout, so the card's place is the count minus two.
    EXPECT_EQ(panel->chatLayout()->indexOf(panel->externalConfirmCard), panel->chatLayout()->count() - 2)
        << "just above the input row";

    // A second request waits its turn: refused, the first keeps its card.
    QString reason;
    EXPECT_FALSE(panel->submitExternalRun(outsideRun(nine, "run-2"), &reason));
    EXPECT_EQ(reason, "Another request is waiting for the user's approval in Zelmor.");
    EXPECT_EQ(panel->awaitingExternalRunId, "run-1");

    QTest::mouseClick(cardButton("Cancel"), Qt::LeftButton);
    EXPECT_TRUE(transcriptText().endsWith("Cancelled — nothing was changed."));
    EXPECT_EQ(panel->session.history().last().text, "Cancelled.");
    // Exactly two reports, awaiting_user and declined, both for run-1. The refused run-2 must not
    // have added one: a refusal is told through the return value and the reason only.
    ASSERT_EQ(reports.size(), 2);
    // Comparing the whole object also rules out extra keys, such as results or an undo id, on a
    // declined run.
    EXPECT_EQ(reports.last().state,
        QJsonObject(
            {{"status", "declined"}, {"message", "The user declined the change in Zelmor. Nothing was written."}}));

    // The same nine commands again, now with a preview and not restorable. The preview takes the
    // place of the operation list, and the undo note goes too, leaving just two lines.
    ZAgentPanel::ExternalRun previewed = outsideRun(nine, "run-3");
    previewed.preview = QStringLiteral("Retitle a <nine> times");
    previewed.restorable = false;
    ASSERT_TRUE(panel->submitExternalRun(previewed));
    const QString after = transcriptText().mid(transcriptText().lastIndexOf("Claude wants to make changes:"));
    // If the preview were inserted as markup, the unknown tag would be dropped and "<nine>" would
    // be missing from this plain text.
    EXPECT_EQ(lines(after), QStringList({"Claude wants to make changes:", "Retitle a <nine> times"}));
    EXPECT_FALSE(panel->transcript->toHtml().contains("<nine>")) << "the preview is escaped";
    EXPECT_TRUE(panel->cancelExternalRun("run-3"));
    EXPECT_TRUE(transcriptText().endsWith("Claude withdrew the request — nothing was changed."));
    EXPECT_EQ(itemValues("a").value(Title).toString(), "Title a");
}

// An outside board patch on a board with unsaved moves: Apply saves the
// board, and the patch runs on the board as saved instead of being refused
// as if another writer had changed it.
TEST_F(AgentPanelExternal, ABoardPatchAppliedAfterTheSaveRunsOnTheSavedBoard)
{
    // Moves the item on the open board only and marks the window as modified, so the stored board
    // still has the old position when the request arrives.
    window->board()->boardItems().constFirst()->setPos(150, 110);
    window->setWindowModified(true);
    ZAgentPanel::ExternalRun run
        = outsideRun(batch(R"([{"verb":"patchEnv","target":"shelf.2024","patch":{"takeOffPct":90}}])"));
    // The run's context is overlaid with a snapshot of the board as it stands on screen, including
    // the unsaved move. It is taken before Apply, so the save happens between this read and the
    // patch.
    const QJsonObject read = ZAgentContext::buildSnapshot(window->board()->currentEnvJson(), false);
    for (auto it = read.begin(); it != read.end(); ++it)
        run.context.insert(it.key(), it.value());
    QString reason;
    ASSERT_TRUE(panel->submitExternalRun(run, &reason)) << reason.toStdString();
    ASSERT_NE(cardButton(QStringLiteral("Apply")), nullptr);
    EXPECT_TRUE(panel->transcript->toPlainText().contains(QStringLiteral("unsaved changes")));
    cardButton(QStringLiteral("Apply"))->click();
    ASSERT_TRUE(waitForDone());
    // "done" alone does not prove success, since a stopped run reports it too. The command's own
    // result must be looked at to know the patch was accepted.
    const QJsonArray results = reports.last().state.value(QStringLiteral("results")).toArray();
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.first().toObject().value(QStringLiteral("status")).toString(), QStringLiteral("ok"))
        << QJsonDocument(results).toJson().toStdString();
    // Reading the board back from storage checks both writes at once: the patched value 90 and the
    // moved x of 150. Losing either would mean one write had overwritten the other.
    const QJsonObject saved = ZEnvJsonApi::loadEnv(QStringLiteral("shelf.2024"));
    EXPECT_EQ(saved.value("takeOffPct").toDouble(), 90);
    EXPECT_EQ(saved.value("items").toArray().first().toObject().value("x").toDouble(), 150) << "the move was saved";
    EXPECT_FALSE(window->isWindowModified());
}

TEST_F(AgentPanelExternal, ApplyDuringARunWaitsAndALaterApplyRunsIt)
{
    // The hook holds a run just before its command: "entered" tells the test the run has got
    // there, "release" lets it go on. The test thread blocks on "entered" without processing
    // events, so the hook has to be called on another thread.
    QSemaphore entered;
    QSemaphore release;
    ZTestHooks::setAgentBeforeCommand([&](int) {
        entered.release();
        release.acquire();
    });
    ASSERT_TRUE(panel->submitExternalRun(outsideRun(batch("[" + titlePatch("b", "From Claude") + "]"))));
    ZAgentPanel::ExecutionRequest own;
    own.commands = batch("[" + titlePatch("c", "Typed") + "]");
    own.context = panel->buildPopulatedContext();
    bool ownDone = false;
    own.onFinished = [&](const ZAgentPanel::ExecutionOutcome&) { ownDone = true; };
    panel->startExecution(own);
    // The limit of 60 seconds turns a run that never starts into a failed test instead of a hang.
    ASSERT_TRUE(entered.tryAcquire(1, 60000));

    // Apply during another run must lose nothing: the card, the waiting id and the single
    // awaiting_user report all stay, and only the status label tells the user why nothing
    // happened.
    QTest::mouseClick(cardButton("Apply"), Qt::LeftButton);
    EXPECT_EQ(panel->statusLabel->text(), "A run is in progress — apply when it finishes.");
    EXPECT_EQ(panel->awaitingExternalRunId, "run-1");
    EXPECT_FALSE(panel->externalConfirmCard.isNull());
    EXPECT_EQ(statuses(), QStringList{"awaiting_user"});
    // One permit is enough, as the dock's own run has one command. It has to be given before the
    // wait, or that run could never finish.
    release.release();
    ASSERT_TRUE(waitUntil([&] { return ownDone; }));

    // Withdrawal is only for a run that still waits.
    ZTestHooks::setAgentBeforeCommand({});
    // The hook had to be removed before this click. Left in place, it would hold the outside run
    // at a semaphore with no permit left.
    QTest::mouseClick(cardButton("Apply"), Qt::LeftButton);
    EXPECT_TRUE(panel->awaitingExternalRunId.isEmpty());
    // The waiting id is cleared as soon as Apply is taken, so withdrawal fails both while the run
    // is under way and after it is done.
    EXPECT_FALSE(panel->cancelExternalRun("run-1"));
    ASSERT_TRUE(waitForDone());
    EXPECT_FALSE(panel->cancelExternalRun("run-1"));
    EXPECT_EQ(statuses(), QStringList({"awaiting_user", "running", "done"}));
    const QJsonObject done = reports.last().state;
    EXPECT_EQ(done.value("results").toArray().size(), 1);
    EXPECT_FALSE(done.value("stopped").toBool());
    EXPECT_FALSE(done.contains("message"));
    const QString undoId = done.value("undoId").toString();
    ASSERT_FALSE(undoId.isEmpty());
    EXPECT_EQ(panel->session.undoHistory().last().id, undoId);
    EXPECT_EQ(panel->session.undoHistory().last().source, "Claude");
    EXPECT_EQ(panel->session.undoHistory().last().promptSummary, "Claude: retitle the shelf");
    EXPECT_EQ(itemValues("b").value(Title).toString(), "From Claude");
    EXPECT_TRUE(panel->input->isEnabled());
}

TEST_F(AgentPanelExternal, StopAndRunsThatChangeNothingStillReportDone)
{
    // The item already has the title "Title a", so the command writes the same value. The run
    // still ends in "done", but without an undo id, since there is nothing to restore.
    ASSERT_TRUE(panel->submitExternalRun(directRun(batch("[" + titlePatch("a", "Title a") + "]"))));
    ASSERT_TRUE(waitForDone());
    EXPECT_FALSE(reports.last().state.contains("undoId")) << "nothing recordable changed";

    QSemaphore entered;
    QSemaphore release;
    // Command indexes start at 0, so holding at 1 means the first command has finished and the
    // second has not begun. Stop is pressed in that gap, and the second must not run even though
    // its hook was already entered.
    ZTestHooks::setAgentBeforeCommand([&](int index) {
        if (index == 1) {
            entered.release();
            release.acquire();
        }
    });
    // Without this, waitForDone would accept the first run's "done" straight away.
    reports.clear();
    ASSERT_TRUE(panel->submitExternalRun(
        directRun(batch("[" + titlePatch("a", "One") + "," + titlePatch("b", "Two") + "]"), "run-2")));
    ASSERT_TRUE(entered.tryAcquire(1, 60000));
    // During a run the send button serves as the Stop button.
    panel->sendButton->click();
    release.release();
    ASSERT_TRUE(waitForDone());
    const QJsonObject done = reports.last().state;
    EXPECT_TRUE(done.value("stopped").toBool());
    EXPECT_EQ(done.value("message").toString(), "The user pressed Stop. Only the commands listed in results ran.");
    EXPECT_EQ(done.value("results").toArray().size(), 1);
    EXPECT_EQ(itemValues("a").value(Title).toString(), "One");
    EXPECT_EQ(itemValues("b").value(Title).toString(), "Title b");
    // A stopped run still records what it did, so the one command that ran can be undone.
    EXPECT_EQ(done.value("undoId").toString(), panel->session.undoHistory().last().id);
}

TEST_F(AgentPanelExternal, UndoOverMcpRefusesWhatItMustNotTouch)
{
    QString error;
    // An empty id asks for the newest outside change, so with no history its message differs from
    // the one for an id that is not found.
    EXPECT_FALSE(panel->undoExternalEntry(QString(), nullptr, &error));
    EXPECT_EQ(error, "No change made over MCP is in this environment's undo history.");
    EXPECT_FALSE(panel->undoExternalEntry("nope", nullptr, &error));
    EXPECT_EQ(error,
        "No undo entry with id nope in this environment's history — it may already be undone, or belong to "
        "another environment.");

    const QString typed = panelRun(batch("[" + titlePatch("a", "Typed") + "]"));
    ASSERT_FALSE(typed.isEmpty());
    EXPECT_FALSE(panel->undoExternalEntry(typed, nullptr, &error));
    EXPECT_EQ(error,
        "That change was made by the user in Zelmor. Only changes made over MCP can be undone from here; the "
        "user can undo it from the agent panel's History tab.");

    // The entry is added by hand with an outside source, so it passes the ownership check and is
    // refused only because canRestore is false.
    AgentUndoEntry untracked;
    untracked.id = QStringLiteral("untracked");
    untracked.timestamp = QDateTime::currentDateTime();
    untracked.source = QStringLiteral("Claude");
    untracked.canRestore = false;
    panel->session.addUndoEntry(untracked);
    EXPECT_FALSE(panel->undoExternalEntry("untracked", nullptr, &error));
    EXPECT_EQ(error, "That change was not tracked, so it cannot be undone.");

    // The same id now gets the busy message instead, which shows that the panel's state is checked
    // before the entry.
    panel->executing = true;
    EXPECT_FALSE(panel->undoExternalEntry("untracked", nullptr, &error));
    EXPECT_EQ(error, "The Zelmor agent panel is busy with another run. Try again when it finishes.");
    panel->executing = false;
    EXPECT_EQ(itemValues("a").value(Title).toString(), "Typed");
}

TEST_F(AgentPanelExternal, ItemsChangedAgainBlockTheUndoAndTheFirstFiveAreNamed)
{
    QStringList names;
    QJsonArray outside;
    QJsonArray typed;
    // Seven items are changed, two more than the message names, so it must give the full count of
    // 7 yet list only item1 to item5.
    for (int i = 1; i <= 7; ++i) {
        AgentTest::ItemFields fields;
        fields.name = QStringLiteral("item%1").arg(i);
        fields.title = QStringLiteral("Old %1").arg(i);
        ASSERT_TRUE(AgentTest::writeItem(fields));
        names.append(fields.name);
        outside.append(AgentUndoTest::cmd(titlePatch(fields.name, QStringLiteral("Outside %1").arg(i))));
        typed.append(AgentUndoTest::cmd(titlePatch(fields.name, QStringLiteral("Typed %1").arg(i))));
    }
    // One batch gives one undo entry covering all seven items. The typed run then changes each of
    // them again, so every value the undo would restore is out of date.
    ASSERT_TRUE(panel->submitExternalRun(directRun(outside)));
    ASSERT_TRUE(waitForDone());
    const QString undoId = reports.last().state.value("undoId").toString();
    ASSERT_FALSE(undoId.isEmpty());
    ASSERT_FALSE(panelRun(typed).isEmpty());

    QString error;
    EXPECT_FALSE(panel->undoExternalEntry(undoId, nullptr, &error));
    EXPECT_EQ(error,
        "Not undone: 7 item(s) changed again after that run (item1, item2, item3, item4, item5). Undoing would "
        "overwrite the newer values. The user can still undo it from the agent panel's History tab.");
    // The refusal is all or nothing: every item must keep its typed title, including the two the
    // message did not name.
    for (int i = 1; i <= 7; ++i)
        EXPECT_EQ(itemValues(names.at(i - 1)).value(Title).toString(), QStringLiteral("Typed %1").arg(i));
}

// An empty id reaches past newer changes made in the dock to the newest one
// made over MCP; the history then shows it undone.
TEST_F(AgentPanelExternal, AnEmptyIdUndoesTheNewestOutsideChange)
{
    ASSERT_TRUE(panel->submitExternalRun(directRun(batch("[" + titlePatch("a", "Outside") + "]"))));
    ASSERT_TRUE(waitForDone());
    const QString outsideId = reports.last().state.value("undoId").toString();
    // This change is newer than the outside one, so undoing simply the latest entry would hit item
    // b. The checks below expect a to go back and b to stay.
    const QString typedId = panelRun(batch("[" + titlePatch("b", "Typed") + "]"));
    ASSERT_FALSE(typedId.isEmpty());

    QJsonArray results;
    QString error;
    ASSERT_TRUE(panel->undoExternalEntry(QString(), &results, &error)) << error.toStdString();
    EXPECT_FALSE(results.isEmpty());
    EXPECT_EQ(itemValues("a").value(Title).toString(), "Title a");
    EXPECT_EQ(itemValues("b").value(Title).toString(), "Typed");
    EXPECT_TRUE(transcriptText().contains("Claude\nUndo: Claude: retitle the shelf"));

    // The argument is an upper limit on rows: 0 gives none, 1 gives one, and 10 gives the two that
    // exist. Rows come newest first, and the undo marks its entry as undone without adding a row
    // of its own.
    EXPECT_TRUE(panel->historyJson(0).isEmpty());
    const QJsonArray rows = panel->historyJson(10);
    ASSERT_EQ(rows.size(), 2);
    const QJsonObject typedRow = rows.at(0).toObject();
    EXPECT_EQ(typedRow.value("undoId").toString(), typedId);
    EXPECT_EQ(typedRow.value("source").toString(), "user");
    EXPECT_FALSE(typedRow.value("undone").toBool());
    EXPECT_TRUE(typedRow.value("canUndo").toBool());
    EXPECT_EQ(typedRow.value("targets").toArray(), QJsonArray{"b"});
    const QJsonObject outsideRow = rows.at(1).toObject();
    EXPECT_EQ(outsideRow.value("undoId").toString(), outsideId);
    EXPECT_EQ(outsideRow.value("source").toString(), "Claude");
    EXPECT_TRUE(outsideRow.value("undone").toBool());
    EXPECT_FALSE(outsideRow.value("canUndo").toBool());
    EXPECT_EQ(outsideRow.value("fieldChanges").toInt(), 1);
    EXPECT_EQ(QDateTime::fromString(outsideRow.value("time").toString(), Qt::ISODate).isValid(), true);
    EXPECT_EQ(panel->historyJson(1).size(), 1);

    // An entry already undone no longer counts as a candidate, and the typed one never did, so a
    // second call with an empty id finds nothing.
    EXPECT_FALSE(panel->undoExternalEntry(QString(), nullptr, &error));
    EXPECT_EQ(error, "No change made over MCP is in this environment's undo history.");

    panel->setActiveItems({"a", "b"});
    const QJsonObject context = panel->contextJson();
    EXPECT_EQ(context.value("selection").toArray(), QJsonArray({"a", "b"}));
    EXPECT_EQ(context.value("activeEnvironment").toString(), panel->session.activeEnv());
    EXPECT_FALSE(context.value("busy").toBool());
    EXPECT_FALSE(context.value("awaitingApproval").toBool());
}

// The host reaches the dock through one seam object that goes with it.
TEST_F(AgentPanelExternal, TheHostsSeamForwardsToThePanel)
{
    // Repeated calls must return the same object, since the host connects to its signal and would
    // miss reports sent through another one.
    ZExternalRunPanel* seam = panel->externalRunPanel();
    ASSERT_NE(seam, nullptr);
    EXPECT_EQ(panel->externalRunPanel(), seam);
    QList<QString> seen;
    QObject::connect(seam, &ZExternalRunPanel::externalRunUpdated, seam,
        [&](const QString&, const QJsonObject& state) { seen.append(state.value("status").toString()); });
    QString reason;
    ASSERT_TRUE(seam->submitExternalRun(outsideRun(batch("[" + titlePatch("a", "X") + "]")), &reason));
    // Nothing is running yet, but a request waiting for approval already makes the panel busy.
    EXPECT_TRUE(seam->isBusy());
    EXPECT_TRUE(seam->contextJson().value("awaitingApproval").toBool());
    // The states are collected from the seam's own signal, so this proves that reports travel out
    // through it as well as calls in.
    seam->cancelExternalRun("run-1");
    EXPECT_EQ(seen, QList<QString>({"awaiting_user", "declined"}));
    EXPECT_EQ(seam->parent(), panel.data()) << "it ends with the panel, which the host watches";
}
