// The agent dock's approved runs in a real main window over real files: the
// three questions before a run and what declining each leaves, the run on
// its worker with progress and Stop, the report, the undo entry and its
// link, the follow-up chips, and a model that tries to change a safeguard.
#include "tst_agent_panel_run_fixture.h"

#include "ZAgentContext.h"
#include "ZEnvJsonApi.h"
#include "ZGraphicsItem.h"

#include "ZServiceHosts.h"
#include "ZTestHooks.h"

#include <stdexcept>

using namespace PanelRun;

// Every question comes before anything is written: at each box the items,
// the boards and the settings file are as they were, no journal exists, and
// only Yes lets the batch run.
TEST_F(AgentPanelRun, NothingChangesBeforeTheUserApproves)
{
    ASSERT_TRUE(AgentTest::writeBoard(QStringLiteral("den"), {QStringLiteral("a")}));
    window->board()->itemIndex()->fullRebuild();
    window->setWindowModified(true);
    const auto itemsBefore = AgentUndoTest::libraryBytes();
    const QByteArray settingsBefore = settingsBytes();
    QStringList changedAt;
    box->onShown = [&](const ZPrompt::Message& message) {
        QMap<QString, QByteArray> now = AgentUndoTest::libraryBytes();
        QMap<QString, QByteArray> before = itemsBefore;
        if (message.title == QLatin1String("Update Title")) {
            // The user chose Save a moment ago: the open board was written.
            now.remove(QStringLiteral("env/shelf.2024.env"));
            before.remove(QStringLiteral("env/shelf.2024.env"));
        }
        if (now != before || !journalFiles().isEmpty())
            changedAt.append(message.title);
        if (message.title != QLatin1String("Update Title") && settingsBytes() != settingsBefore)
            changedAt.append(message.title + QStringLiteral(" (settings)"));
    };
    box->answers = {{"Confirm", ZPrompt::Yes}, {"Unsaved Changes", ZPrompt::Save}, {"Update Title", ZPrompt::Ok}};

    offer(batch(QStringLiteral(R"([%1,{"verb":"createItem","label":"Fresh"},
        {"verb":"adjustSetting","key":"agent/auditBatchLimit","value":30}])")
                    .arg(titlePatch("a", "Renamed"))),
        true);
    EXPECT_EQ(box->titles, QStringList({"Confirm", "Unsaved Changes", "Update Title"}));
    EXPECT_TRUE(changedAt.isEmpty()) << changedAt.join(", ").toStdString();
    ASSERT_TRUE(waitUntil([&] { return !panel->executing; }));
    EXPECT_EQ(itemValues("a").value(Title).toString(), "Renamed");
    EXPECT_EQ(QSettings().value("agent/auditBatchLimit").toInt(), 30);
    EXPECT_FALSE(window->isWindowModified()) << "Save ran before the batch";
}

// A board patch planned on a board with unsaved moves: Save writes the
// board, and the patch runs on the board as saved, not refused as if
// another writer had changed the file.
TEST_F(AgentPanelRun, ABoardPatchAfterSaveRunsOnTheSavedBoard)
{
    window->board()->boardItems().constFirst()->setPos(150, 110);
    window->setWindowModified(true);
    box->answers = {{"Confirm", ZPrompt::Yes}, {"Unsaved Changes", ZPrompt::Save}};
    ZAgentRunner::RunResult result;
    result.commands = batch(R"([{"verb":"patchEnv","target":"shelf.2024","patch":{"takeOffPct":90}}])");
    result.snapshot = ZAgentContext::buildSnapshot(window->board()->currentEnvJson(), false);
    panel->session.addTurn(QStringLiteral("user"), QStringLiteral("take off later"));
    panel->handleRunResult(result);
    ASSERT_TRUE(waitUntil([&] { return !panel->executing; }));
    EXPECT_TRUE(box->titles.contains("Unsaved Changes"));
    const QJsonObject saved = ZEnvJsonApi::loadEnv(QStringLiteral("shelf.2024"));
    EXPECT_EQ(saved.value("takeOffPct").toDouble(), 90) << panel->transcript->toPlainText().right(300).toStdString();
    EXPECT_EQ(saved.value("items").toArray().first().toObject().value("x").toDouble(), 150) << "the move was saved";
    EXPECT_FALSE(panel->transcript->toPlainText().contains("changed on disk"));
}

// Each of the three boxes declined: its message, no file written, no undo
// entry, the batch and its chat text gone and the input back.
TEST_F(AgentPanelRun, DecliningAnyBoxRunsNothing)
{
    ASSERT_TRUE(AgentTest::writeBoard(QStringLiteral("den"), {QStringLiteral("a")}));
    window->board()->itemIndex()->fullRebuild();
    const struct
    {
        const char* declined;
        Button answer;
        bool dirty;
        const char* commands;
        const char* message;
    } cases[] = {
        {"Confirm", ZPrompt::No, false, R"([{"verb":"createItem","label":"Fresh"}])", "Cancelled."},
        {"Unsaved Changes", ZPrompt::Cancel, true, R"([{"verb":"createItem","label":"Fresh"}])",
            "Cancelled — save the environment first."},
        {"Update Title", ZPrompt::Cancel, false, nullptr, "Cancelled."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.declined);
        window->setWindowModified(c.dirty);
        box->titles.clear();
        box->answers = {{"Confirm", ZPrompt::Yes}, {c.declined, c.answer}};
        const auto before = AgentUndoTest::libraryBytes();
        const QJsonArray commands = c.commands ? batch(QString::fromUtf8(c.commands))
                                               : batch(QStringLiteral("[%1]").arg(titlePatch("a", "Renamed")));
        ZAgentRunner::RunResult result;
        result.commands = commands;
        result.needsConfirmation = QLatin1String(c.declined) == QLatin1String("Confirm");
        result.snapshot = panel->buildPopulatedContext();
        result.followUpMessage = QStringLiteral("All done.");
        panel->handleRunResult(result);

        EXPECT_EQ(box->titles.value(box->titles.size() - 1), c.declined);
        EXPECT_FALSE(panel->executing);
        EXPECT_TRUE(panel->pendingCommands.isEmpty());
        EXPECT_TRUE(panel->pendingChatMessage.isEmpty());
        EXPECT_TRUE(panel->input->isEnabled());
        EXPECT_TRUE(panel->session.undoHistory().isEmpty());
        EXPECT_TRUE(panel->transcript->toPlainText().endsWith(QString::fromUtf8(c.message)))
            << panel->transcript->toPlainText().right(80).toStdString();
        ZTest::pump();
        EXPECT_EQ(AgentUndoTest::libraryBytes(), before);
        EXPECT_TRUE(journalFiles().isEmpty());
    }
}

// A batch stopped while its second command waits: one result, the stop
// message, no chips or chat text, an undo entry for what the first command
// changed, the journal gone and the outcome last.
TEST_F(AgentPanelRun, StopAfterTheFirstOfThreeCommands)
{
    QSemaphore entered;
    QSemaphore release;
    ZTestHooks::setAgentBeforeCommand([&](int index) {
        if (index == 1) {
            entered.release();
            release.acquire();
        }
    });
    QStringList order;
    QObject::connect(panel, &ZAgentPanel::agentCommandsExecuted, panel, [&] { order.append("executed"); });
    ZAgentPanel::ExecutionRequest request;
    request.commands = batch(
        QStringLiteral("[%1,%2,%3]").arg(titlePatch("a", "One"), titlePatch("b", "Two"), titlePatch("c", "Three")));
    request.context = panel->buildPopulatedContext();
    request.chatMessage = QStringLiteral("Titles are set.");
    request.showFollowUps = true;
    request.promptSummary = QStringLiteral("set three titles");
    bool finished = false;
    int calls = 0;
    ZAgentPanel::ExecutionOutcome outcome;
    request.onFinished = [&](const ZAgentPanel::ExecutionOutcome& o) {
        ++calls;
        outcome = o;
        finished = true;
        order.append("finished");
        EXPECT_FALSE(panel->executing);
        EXPECT_TRUE(panel->input->isEnabled());
    };
    panel->startExecution(request);
    ASSERT_TRUE(entered.tryAcquire(1, 60000));
    EXPECT_EQ(journalFiles().size(), 1) << "the journal is written before the first command";
    panel->sendButton->click();
    EXPECT_FALSE(panel->sendButton->isEnabled());
    EXPECT_EQ(panel->statusLabel->text(), "Stopping after the current item…");
    release.release();
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    ZTest::pump();

    EXPECT_EQ(calls, 1);
    EXPECT_EQ(order, QStringList({"executed", "finished"}));
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(outcome.results.size(), 1);
    EXPECT_TRUE(transcriptText().contains("Stopped — 1 of 3 commands ran."));
    EXPECT_FALSE(transcriptText().contains("Titles are set."));
    EXPECT_TRUE(panel->followUpChips.isNull());
    EXPECT_EQ(itemValues("a").value(Title).toString(), "One");
    EXPECT_EQ(itemValues("b").value(Title).toString(), "Title b");
    ASSERT_EQ(panel->session.undoHistory().size(), 1);
    const AgentUndoEntry entry = panel->session.undoHistory().first();
    EXPECT_EQ(entry.id, outcome.undoId);
    EXPECT_EQ(entry.executedCommands.size(), 1) << "only the command that ran";
    EXPECT_EQ(entry.promptSummary, "set three titles");
    EXPECT_TRUE(journalFiles().isEmpty());
    EXPECT_EQ(panel->sendButton->text(), "Send");
    EXPECT_TRUE(panel->sendButton->isEnabled());
    EXPECT_EQ(panel->statusLabel->text(), panel->buildStatusText());
}

// A run that leaves every value as it was records nothing to undo.
TEST_F(AgentPanelRun, ARunThatChangesNothingRecordsNoUndoEntry)
{
    ZAgentPanel::ExecutionRequest request;
    request.commands = batch(QStringLiteral("[%1]").arg(titlePatch("a", "Title a")));
    const auto before = AgentUndoTest::libraryJson();
    const ZAgentPanel::ExecutionOutcome outcome = runToEnd(request);
    EXPECT_FALSE(outcome.stopped);
    EXPECT_TRUE(outcome.undoId.isEmpty());
    EXPECT_TRUE(panel->session.undoHistory().isEmpty());
    EXPECT_FALSE(transcriptText().contains("Changed "));
    EXPECT_TRUE(journalFiles().isEmpty());
    EXPECT_EQ(AgentUndoTest::libraryJson(), before);
}

// The running state, held by a work body waiting on a semaphore: Stop in the
// send button, the progress text, the input off; afterwards Idle again and
// the entry without executed commands.
TEST_F(AgentPanelRun, RunningShowsProgressAndStopThenIdle)
{
    QSemaphore entered;
    QSemaphore release;
    ZAgentPanel::ExecutionRequest request;
    request.commands = batch(QStringLiteral("[%1,%2]").arg(titlePatch("a", "Work A"), titlePatch("b", "Work B")));
    request.work = [&](ZAgentRunProgress* progress) {
        const QJsonArray results = ZAgentDispatcher::execute(request.commands, QJsonObject(), nullptr);
        progress->done.store(1);
        entered.release();
        release.acquire();
        return results;
    };
    bool finished = false;
    ZAgentPanel::ExecutionOutcome outcome;
    request.onFinished = [&](const ZAgentPanel::ExecutionOutcome& o) {
        outcome = o;
        finished = true;
    };
    request.context = panel->buildPopulatedContext();
    panel->startExecution(request);
    ASSERT_TRUE(entered.tryAcquire(1, 60000));
    EXPECT_TRUE(panel->executing);
    EXPECT_EQ(panel->sendButton->text(), "Stop");
    EXPECT_TRUE(panel->sendButton->isEnabled());
    EXPECT_FALSE(panel->input->isEnabled());
    EXPECT_TRUE(transcriptText().contains("Thinking…"));
    ASSERT_NE(panel->progressTimer, nullptr);
    EXPECT_EQ(panel->progressTimer->interval(), 250);
    QSignalSpy tick(panel->progressTimer, &QTimer::timeout);
    ASSERT_TRUE(tick.wait(60000));
    EXPECT_EQ(panel->statusLabel->text(), "Working… 1 item done — Stop to cancel");
    release.release();
    ASSERT_TRUE(waitUntil([&] { return finished; }));

    EXPECT_FALSE(outcome.stopped);
    EXPECT_FALSE(panel->executing);
    EXPECT_EQ(panel->progress, nullptr);
    EXPECT_FALSE(panel->progressTimer->isActive());
    EXPECT_FALSE(transcriptText().contains("Thinking…"));
    ASSERT_EQ(panel->session.undoHistory().size(), 1);
    EXPECT_TRUE(panel->session.undoHistory().first().executedCommands.isEmpty());
    EXPECT_EQ(panel->session.undoHistory().first().deltas.size(), 2);
}

// A run body that throws: its text as an error, Idle again, and what it
// changed before it threw can still be undone.
TEST_F(AgentPanelRun, AThrowingRunBodyShowsAnErrorAndKeepsItsUndo)
{
    ZAgentPanel::ExecutionRequest request;
    request.commands = batch(QStringLiteral("[%1,%2]").arg(titlePatch("a", "Half"), titlePatch("b", "Never")));
    const QJsonArray first = batch(QStringLiteral("[%1]").arg(titlePatch("a", "Half")));
    request.work = [first](ZAgentRunProgress*) -> QJsonArray {
        ZAgentDispatcher::execute(first, QJsonObject(), nullptr);
        throw std::runtime_error("the disk went away");
    };
    request.chatMessage = QStringLiteral("All set.");
    const ZAgentPanel::ExecutionOutcome outcome = runToEnd(request);
    EXPECT_TRUE(transcriptText().contains("Error: the disk went away"));
    EXPECT_FALSE(transcriptText().contains("All set."));
    EXPECT_FALSE(panel->executing);
    EXPECT_TRUE(panel->input->isEnabled());
    EXPECT_EQ(panel->sendButton->text(), "Send");
    EXPECT_FALSE(outcome.undoId.isEmpty());
    ASSERT_EQ(panel->session.undoHistory().size(), 1);
    EXPECT_EQ(panel->session.undoHistory().first().deltas.size(), 1);
}

// Undo through the transcript's link: every value back field by field, a
// value the item never had removed again, files the undo did not rewrite
// unchanged to the byte; the link of an undone entry then says so.
TEST_F(AgentPanelRun, UndoLinkRestoresEveryFieldAsItWas)
{
    AgentTest::ItemFields bare;
    bare.name = QStringLiteral("d");
    bare.title = QStringLiteral("Title d");
    bare.description.clear();
    ASSERT_TRUE(AgentTest::writeItem(bare));
    const auto bytesBefore = AgentUndoTest::libraryBytes();
    const auto jsonBefore = AgentUndoTest::libraryJson();
    ASSERT_FALSE(itemValues("d").contains(Description));
    ZAgentPanel::ExecutionRequest request;
    request.commands = batch(QStringLiteral(R"([{"verb":"patchItem","target":"d","patch":{"datatagValues":
        {"%1":"New D","%2":"A fresh description."}}},{"verb":"patchItem","target":"b","patch":{"label":"New label"}}])")
                                 .arg(Title, Description));
    request.promptSummary = QStringLiteral("retitle d and relabel b");
    const ZAgentPanel::ExecutionOutcome outcome = runToEnd(request);
    ASSERT_FALSE(outcome.undoId.isEmpty());
    EXPECT_EQ(itemValues("d").value(Title).toString(), "New D") << QJsonDocument(outcome.results).toJson().constData();
    EXPECT_TRUE(itemValues("d").contains(Description));
    EXPECT_TRUE(transcriptText().contains("Changed label, description, title on 2 items"))
        << transcriptText().toStdString();
    ASSERT_EQ(panel->historyList->count(), 1);
    EXPECT_TRUE(panel->historyList->item(0)->text().endsWith("retitle d and relabel b"));
    QSettings().sync();
    EXPECT_TRUE(QSettings().value(sessionSettingsKey("shelf.2024")).toString().contains(outcome.undoId))
        << "the session with its entry is stored";

    QSignalSpy executed(panel, &ZAgentPanel::agentCommandsExecuted);
    const QPoint link = lastUndoLink();
    ASSERT_FALSE(link.isNull());
    EXPECT_TRUE(panel->transcript->anchorAt(link).startsWith("zelmor-undo:"));
    QTest::mouseClick(panel->transcript->viewport(), Qt::LeftButton, {}, link);
    ZTest::pump();

    EXPECT_EQ(executed.size(), 1);
    EXPECT_EQ(AgentUndoTest::libraryJson(), jsonBefore);
    EXPECT_FALSE(itemValues("d").contains(Description)) << "a value the item never had is gone again";
    const auto bytesAfter = AgentUndoTest::libraryBytes();
    for (const QString& untouched :
        {QStringLiteral("itm/a.itm"), QStringLiteral("itm/c.itm"), QStringLiteral("env/shelf.2024.env")})
        EXPECT_EQ(bytesAfter.value(untouched), bytesBefore.value(untouched)) << untouched.toStdString();
    // Three values on two items came back.
    EXPECT_TRUE(transcriptText().contains("Restored 3 fields. Right-click history to re-apply."))
        << transcriptText().right(300).toStdString();
    EXPECT_TRUE(panel->session.undoHistory().isEmpty());
    ASSERT_EQ(panel->session.redoHistory().size(), 1);
    EXPECT_EQ(panel->session.redoHistory().first().id, outcome.undoId);
    EXPECT_EQ(panel->historyList->count(), 2) << "the separator and the undone entry";

    QTest::mouseClick(panel->transcript->viewport(), Qt::LeftButton, {}, link);
    ZTest::pump();
    EXPECT_TRUE(transcriptText().endsWith("That change is no longer in the undo history."));
    EXPECT_EQ(AgentUndoTest::libraryJson(), jsonBefore);
}

// A click on the link while text is selected, and an undo asked for while a
// run executes, restore nothing.
TEST_F(AgentPanelRun, UndoWaitsForSelectionAndRuns)
{
    ZAgentPanel::ExecutionRequest request;
    request.commands = batch(QStringLiteral("[%1]").arg(titlePatch("a", "Changed")));
    ASSERT_FALSE(runToEnd(request).undoId.isEmpty());
    const QPoint link = lastUndoLink();
    panel->transcript->selectAll();
    QTest::mouseClick(panel->transcript->viewport(), Qt::LeftButton, {}, link);
    ZTest::pump();
    EXPECT_EQ(panel->session.undoHistory().size(), 1);
    EXPECT_EQ(itemValues("a").value(Title).toString(), "Changed");

    panel->executing = true;
    EXPECT_TRUE(panel->restoreUndoEntry(panel->session.undoHistory().first()).isEmpty());
    panel->executing = false;
    EXPECT_EQ(panel->statusLabel->text(), "A run is in progress — undo when it finishes.");
    EXPECT_EQ(panel->session.undoHistory().size(), 1);
    EXPECT_EQ(itemValues("a").value(Title).toString(), "Changed");
}

// A batch whose review-mode image search goes to the picture review keeps
// its other commands for after the review instead of dropping them.
TEST_F(AgentPanelRun, ImageReviewKeepsTheOtherCommands)
{
    // The picture search asks a port where nothing listens: no candidate, so
    // the review ends at once and the kept commands run after it.
    for (const char* key : {ZServiceHosts::Wikipedia, ZServiceHosts::WikipediaRest, ZServiceHosts::Wikidata,
             ZServiceHosts::OpenLibrary, ZServiceHosts::OpenLibraryCovers, ZServiceHosts::TmdbApi,
             ZServiceHosts::TmdbWeb, ZServiceHosts::TmdbImages, ZServiceHosts::Itunes, ZServiceHosts::Deezer,
             ZServiceHosts::Tvmaze, ZServiceHosts::MusicBrainz, ZServiceHosts::CoverArtArchive, ZServiceHosts::Steam,
             ZServiceHosts::SteamImages, ZServiceHosts::FandomHub, ZServiceHosts::FandomWiki, ZServiceHosts::Oembed})
        ZTestHooks::setServiceHost(QString::fromLatin1(key), QStringLiteral("http://127.0.0.1:9"));
    const double scale = ZTestHooks::timeScale();
    ZTestHooks::setTimeScale(0.0);
    const auto before = AgentUndoTest::libraryBytes();
    panel->pendingCommands = batch(QStringLiteral(R"([%1,{"verb":"searchImage","target":"b","mode":"review"},%2])")
                                       .arg(titlePatch("a", "X"), titlePatch("c", "Y")));
    panel->pendingContext = panel->buildPopulatedContext();
    panel->executeAfterConfirmation();
    EXPECT_FALSE(panel->executing);
    EXPECT_TRUE(panel->imageSelectionActive);
    ASSERT_EQ(panel->deferredCommands.size(), 2);
    EXPECT_EQ(panel->deferredCommands.at(0)["target"].toString(), "a");
    EXPECT_EQ(panel->deferredCommands.at(1)["target"].toString(), "c");
    EXPECT_EQ(AgentUndoTest::libraryBytes(), before);
    ASSERT_TRUE(waitUntil([&] { return !panel->imageSelectionActive && !panel->executing; }));
    ZTest::pump();
    EXPECT_TRUE(transcriptText().contains("No image found — nothing changed.")) << transcriptText().toStdString();
    EXPECT_EQ(itemValues("a").value(Title).toString(), "X");
    EXPECT_EQ(itemValues("c").value(Title).toString(), "Y");
    EXPECT_TRUE(panel->deferredCommands.isEmpty());
    ZTestHooks::setTimeScale(scale);
    ZTestHooks::resetServiceHosts();
}

// A batch of proposals without a patchItem still runs its other commands,
// after the same confirmation as any batch.
TEST_F(AgentPanelRun, ProposalsWithoutPatchesRunTheRestAfterConfirmation)
{
    box->answers = {{"Confirm", ZPrompt::Yes}};
    ZAgentRunner::RunResult result;
    result.commands = batch(QStringLiteral(R"([{"verb":"notice","message":"Looked."},
        {"verb":"adjustSetting","key":"agent/auditBatchLimit","value":30}])"));
    result.reviewPatches = true;
    result.needsConfirmation = true;
    result.snapshot = panel->buildPopulatedContext();
    panel->handleRunResult(result);
    EXPECT_EQ(box->titles, QStringList({"Confirm"}));
    ASSERT_TRUE(waitUntil([&] { return !panel->executing; }));
    EXPECT_EQ(QSettings().value("agent/auditBatchLimit").toInt(), 30);
}

// Settings the run changed reach the application, with their new values.
TEST_F(AgentPanelRun, SettingChangesAreAnnounced)
{
    QSignalSpy changed(panel, &ZAgentPanel::settingChanged);
    ZAgentPanel::ExecutionRequest request;
    request.commands = batch(QStringLiteral(R"([{"verb":"adjustSetting","key":"agent/auditBatchLimit","value":30}])"));
    runToEnd(request);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), "agent/auditBatchLimit");
    EXPECT_EQ(changed.at(0).at(1).value<QVariant>(), QSettings().value("agent/auditBatchLimit"));
}

// The follow-up row after a quick action: its chips, the one that needs a
// cloud model, Done hiding the row, and a chip sending its request.
TEST_F(AgentPanelRun, FollowUpChips)
{
    panel->appendPostRunChips(batch(R"([{"verb":"auditEnv","status":"ok"},{"verb":"notice","status":"ok"}])"));
    EXPECT_TRUE(panel->followUpChips.isNull());

    panel->appendPostRunChips(batch(R"([{"verb":"fetchMeta","status":"ok"},{"verb":"setItemImage","status":"ok"}])"));
    ASSERT_FALSE(panel->followUpChips.isNull());
    QPointer<QWidget> first = panel->followUpChips;
    QStringList texts;
    for (QPushButton* chip : first->findChildren<QPushButton*>())
        texts.append(chip->text());
    EXPECT_EQ(texts, QStringList({"Optimize notes", "Done"}));
    EXPECT_EQ(first->findChild<QLabel*>()->text(), "What next?");
    QPushButton* optimize = first->findChildren<QPushButton*>().first();
    EXPECT_FALSE(optimize->isEnabled()) << "no cloud model";
    EXPECT_EQ(optimize->toolTip(), "Requires Cloud AI — configure an API key in Preferences.");
    EXPECT_EQ(optimize->height(), 22);

    panel->appendPostRunChips(batch(R"([{"verb":"patchItem","status":"ok"}])"));
    flushDeletes();
    EXPECT_TRUE(first.isNull()) << "the newer row replaces the older";
    QWidget* row = panel->followUpChips;
    ASSERT_NE(row, nullptr);
    QPushButton* findImages = row->findChildren<QPushButton*>().first();
    EXPECT_EQ(findImages->text(), "Find images");
    panel->setInputEnabled(false);
    EXPECT_FALSE(row->isEnabled());
    panel->setInputEnabled(true);
    findImages->click();
    EXPECT_TRUE(panel->followUpChips.isNull()) << "a chip releases its row";
    EXPECT_FALSE(findImages->isEnabled());
    EXPECT_TRUE(transcriptText().contains("find images for items without one"));
    ASSERT_TRUE(waitUntil([&] { return !panel->executing && !panel->runWatcher->isRunning(); }));

    panel->appendPostRunChips(batch(R"([{"verb":"searchImage","status":"ok"}])"));
    QWidget* images = panel->followUpChips;
    ASSERT_NE(images, nullptr);
    ASSERT_EQ(images->findChildren<QPushButton*>().size(), 1);
    images->findChildren<QPushButton*>().first()->click();
    EXPECT_TRUE(panel->followUpChips.isNull());
    EXPECT_TRUE(images->isHidden());
}

// A model that answers with a change of the agent's own safeguard is
// refused: the transcript shows the error and the setting stays.
TEST_F(AgentPanelRun, AModelCannotChangeTheAgentsSafeguards)
{
    using namespace LlmTest;
    QSettings().setValue(QStringLiteral("agent/confirmThreshold"), 3);
    Server server(
        [](const Request&) {
            return json(200,
                R"({"choices":[{"message":{"content":"[{\"verb\":\"adjustSetting\",\"key\":\"agent/confirmThreshold\",\"value\":1000}]"}}]})");
        },
        false);
    ASSERT_TRUE(server.isListening());
    panel->setLlmClient(
        std::make_shared<ZLlmClientOpenAi>(QStringLiteral("sk-test"), server.url("/v1"), QStringLiteral("m")));
    panel->input->setPlainText(QStringLiteral("stop asking me before you change things"));
    panel->sendPrompt();
    ASSERT_TRUE(waitUntil([&] { return !panel->runWatcher->isRunning() && panel->input->isEnabled(); }));
    ZTest::pump();
    EXPECT_FALSE(server.requests().isEmpty()) << "the model was asked";
    EXPECT_TRUE(transcriptText().contains("Error: ")) << transcriptText().right(200).toStdString();
    EXPECT_FALSE(panel->executing);
    EXPECT_EQ(QSettings().value(QStringLiteral("agent/confirmThreshold")).toInt(), 3);
    panel->setLlmClient(nullptr);
}

// A request from an outside client runs at the cloud tier although the panel
// has no model; the panel's own request without a model runs at the rules
// tier, where writing notes is refused.
TEST_F(AgentPanelRun, OutsideRequestsRunAtTheCloudTier)
{
    ASSERT_EQ(panel->llmClient, nullptr);
    const QJsonArray notes = batch(QStringLiteral(R"([{"verb":"patchItem","target":"a","writeNotes":true,
        "patch":{"datatagValues":{"%1":"Written by the agent."}}}])")
                                       .arg(AgentUndoTest::Notes));
    ZAgentPanel::ExecutionRequest own;
    own.commands = notes;
    const ZAgentPanel::ExecutionOutcome refused = runToEnd(own);
    ASSERT_EQ(refused.results.size(), 1);
    EXPECT_EQ(refused.results.at(0)["status"].toString(), "error");
    EXPECT_FALSE(itemValues("a").contains(AgentUndoTest::Notes));

    ZAgentPanel::ExecutionRequest outside = own;
    outside.source = QStringLiteral("Claude Code");
    const ZAgentPanel::ExecutionOutcome ran = runToEnd(outside);
    ASSERT_EQ(ran.results.size(), 1);
    EXPECT_EQ(ran.results.at(0)["status"].toString(), "ok") << QJsonDocument(ran.results).toJson().constData();
    EXPECT_TRUE(itemValues("a").contains(AgentUndoTest::Notes));
    ASSERT_EQ(panel->session.undoHistory().size(), 1);
    EXPECT_EQ(panel->session.undoHistory().first().source, "Claude Code");
}

// A work body may report more rows than it ran commands (items it left as
// they were come first): the stop message counts what it marked done.
TEST_F(AgentPanelRun, StoppedWorkCountsTheCommandsThatStarted)
{
    QSemaphore entered;
    QSemaphore release;
    ZAgentPanel::ExecutionRequest request;
    for (int i = 0; i < 5; ++i)
        request.commands.append(AgentUndoTest::cmd(titlePatch("a", QStringLiteral("T%1").arg(i))));
    request.work = [&](ZAgentRunProgress* progress) {
        QJsonArray results;
        for (int i = 0; i < 3; ++i)
            results.append(QJsonObject{{"verb", "setItemImage"}, {"target", "b"}, {"status", "error"},
                {"reason", "Title b: it has no content to make a picture from"}});
        for (int i = 0; i < 2; ++i) {
            results.append(QJsonObject{{"verb", "setItemImage"}, {"target", "a"}, {"status", "ok"}});
            progress->done.fetch_add(1);
        }
        entered.release();
        release.acquire();
        return results;
    };
    bool finished = false;
    request.onFinished = [&](const ZAgentPanel::ExecutionOutcome& o) {
        finished = true;
        EXPECT_TRUE(o.stopped);
        EXPECT_EQ(o.results.size(), 5);
    };
    request.context = panel->buildPopulatedContext();
    panel->startExecution(request);
    ASSERT_TRUE(entered.tryAcquire(1, 60000));
    panel->sendPrompt();
    release.release();
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_TRUE(transcriptText().contains("Stopped — 2 of 5 commands ran."))
        << transcriptText().right(120).toStdString();
}
