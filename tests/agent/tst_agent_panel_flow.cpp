// Requests typed into the agent dock: cancel words, the rules on the GUI
// thread, the model on a worker against a loopback server, the routing of
// what the runner hands back, questions on cards and as typed answers, the
// confirmation step before anything runs, and the window closing meanwhile.
#include "tst_agent_panel_fixture.h"

#include "ZCredentialStore.h"
#include "ZItemJsonApi.h"
#include "ZTestKeyring.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QLabel>
#include <QPointer>

#include <stdexcept>

using namespace PanelTest;
using PlanTest::Description;

namespace {

// The library's own files: items, boards and DataTag files (the index
// database beside them changes with any window).
QByteArray libraryFiles()
{
    // Folds the path and bytes of each file under the three folders into one SHA-256 value, so two
    // calls give the same result unless a file was added, removed, renamed or altered between
    // them.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const char* folder : {"itm", "env", "dtg"}) {
        QDirIterator it(libraryFolder(QLatin1String(folder)).path(), QDir::Files, QDirIterator::Subdirectories);
        QStringList files;
        while (it.hasNext())
            files.append(it.next());
        // QDirIterator promises no order, so without the sort the same library could give two
        // different digests and a comparison could fail with nothing changed.
        files.sort();
        for (const QString& path : files) {
            // The path goes in with the bytes, so a renamed file or a new empty one changes the
            // digest too.
            hash.addData(path.toUtf8());
            hash.addData(ZTest::readAll(path));
        }
    }
    return hash.result();
}

// Adds the readers these tests compare against. descriptionOf asks the library through
// ZItemJsonApi, so it shows what was written, while lastEntry and youEntries look at what the
// transcript shows.
class AgentPanelFlow : public PanelFixture
{
protected:
    QString descriptionOf(const QString& item) const
    {
        // The value may be stored as a list or as a plain string. A list gives its first entry,
        // and a missing value ends up as an empty string, so callers can compare without checking
        // for it first.
        const QJsonValue value
            = ZItemJsonApi::loadItem(item, false).value(QStringLiteral("datatagValues")).toObject().value(Description);
        return value.isArray() ? value.toArray().at(0).toString() : value.toString();
    }
    // The last entry of the transcript (entries are paragraphs).
    QString lastEntry() const
    {
        // An entry that spans several paragraphs gives its last one alone: a reply with a source
        // line ends in "→ Guide › Boards", not in the answer's text.
        const QStringList blocks = transcriptText().split(QLatin1Char('\n'));
        return blocks.isEmpty() ? QString() : blocks.last();
    }
    // Counts paragraphs that are exactly "You", the heading above an echoed request. A sentence
    // with that word in it does not count, so the number tells how many requests were echoed.
    int youEntries() const { return transcriptText().split(QLatin1Char('\n')).count(QStringLiteral("You")); }
};

// A model client whose call fails with an exception, as a broken client
// library would.
class ThrowingClient : public ZLlmClient
{
public:
    // Runs inside the planning task, so the exception has to cross from the worker to the GUI
    // thread before the transcript can show its text.
    QString complete(const QString&, const QJsonArray&, int) override { throw std::runtime_error("socket exploded"); }
    // Reports itself as usable so that the request gets as far as complete().
    bool isAvailable() const override { return true; }
    QString tierLabel() const override { return QStringLiteral("Thrower"); }
    int tier() override { return 3; }
    // Empty, so the error text the test finds in the transcript can come from the exception alone.
    QString lastError() const override { return {}; }
    QString unavailableReason() const override { return {}; }
    bool supportsAssistantPrefill() override { return false; }
    bool supportsResponseSchema() override { return false; }
    void setResponseSchema(const QJsonObject&) override { }
};

// Answers the message boxes from a queue and notes, when each one is
// asked, whether the library is still as it was before the request.
class WatchingPrompt : public ZScriptedPrompt
{
public:
    // Takes the digest before the scripted answer is handed back, so it shows the library at a
    // moment when no Yes can have had an effect yet.
    ZPrompt::Button message(const ZPrompt::Message& message) override
    {
        digestsWhenAsked.append(libraryFiles());
        return ZScriptedPrompt::message(message);
    }
    // One digest per box in the order they were asked, so index 0 belongs to the first box.
    QList<QByteArray> digestsWhenAsked;
};

} // namespace

// A cancel word counts when it is the whole input after trimming, whatever its case: "  Cancel  "
// becomes "Cancel" and matches, while "stop it now" merely starts with such a word and is handled
// as a request.
TEST_F(AgentPanelFlow, CancelWordsAreWholeTrimmedCaseFreeInputs)
{
    const struct
    {
        const char* typed;
        bool cancels;
    } cases[] = {
        {"cancel", true},
        {"  Cancel  ", true},
        {"NEVERMIND", true},
        {"never mind", true},
        {"stop", true},
        {"Abort", true},
        {"quit", true},
        {"please cancel that", false},
        {"stop it now", false},
    };
    for (const auto& c : cases) {
        // All rows share one panel, so the transcript is emptied for the check of its start to see
        // this row's entry.
        panel->transcript->clear();
        type(QString::fromUtf8(c.typed));
        // The echo shows the trimmed text, so the expected text is trimmed the same way.
        const QString shown = QString::fromUtf8(c.typed).trimmed();
        EXPECT_TRUE(transcriptText().startsWith(QStringLiteral("You\n") + shown)) << c.typed;
        if (c.cancels)
            EXPECT_EQ(lastEntry(), QStringLiteral("There's nothing in progress to cancel.")) << c.typed;
        else
            EXPECT_NE(lastEntry(), QStringLiteral("There's nothing in progress to cancel.")) << c.typed;
        // The field is emptied for cancel words and ordinary requests alike.
        EXPECT_TRUE(panel->input->toPlainText().isEmpty());
    }
}

// The key press is delivered with sendEvent, which returns after the panel has handled it. A
// request the rules can answer must therefore be finished by then, without a worker or a turn of
// the event loop.
TEST_F(AgentPanelFlow, RulesRequestsAreAnsweredAtOnceOnTheGuiThread)
{
    panel->transcript->clear();
    type(QStringLiteral("hello there"));
    // No pumping: the answer is there when the send returns.
    EXPECT_FALSE(panel->runWatcher->isRunning());
    // A negative position means that no "Thinking…" entry stands in the transcript;
    // waitForPlanning relies on the same sign.
    EXPECT_EQ(panel->thinkingPosition, -1);
    EXPECT_TRUE(transcriptText().startsWith(QStringLiteral("You\nhello there\nAgent\n")));
    EXPECT_TRUE(panel->input->isEnabled());
    // Two turns: the user's request and the agent's answer.
    EXPECT_EQ(panel->session.history().size(), 2);
    // Blank input does nothing and keeps what the field holds.
    panel->input->setPlainText(QStringLiteral("   \n "));
    // Called directly rather than through the key press, so this checks the method's own handling
    // of blank input.
    panel->sendPrompt();
    EXPECT_EQ(panel->input->toPlainText(), QStringLiteral("   \n "));
    EXPECT_EQ(panel->session.history().size(), 2);
}

// The button's request goes the same way as a typed one: "audit" appears under "You", and the
// pending flag is down again by the time the click returns, so it cannot colour the next request.
TEST_F(AgentPanelFlow, TheQuickActionSendsItsPromptAsAnEchoedRequest)
{
    panel->transcript->clear();
    panel->checkItemsButton->click();
    EXPECT_TRUE(transcriptText().startsWith(QStringLiteral("You\naudit\n")));
    EXPECT_FALSE(panel->quickActionPending);
}

TEST_F(AgentPanelFlow, ModelRequestsShowThinkingAndComeBackThroughTheWatcher)
{
    // The message holds characters that mean something in HTML, to show that a model's text is
    // displayed literally.
    useModel({modelReply(QStringLiteral(R"([{"verb":"chat","message":"Hi <there> & welcome"}])"))});
    panel->transcript->clear();
    type(QStringLiteral("say hello"));
    // The worker may already have finished here, but its result is taken over through the event
    // loop, which has not run yet. Either sign therefore proves that the request is still open.
    EXPECT_TRUE(panel->runWatcher->isRunning() || panel->thinkingPosition >= 0);
    EXPECT_TRUE(transcriptText().endsWith(QStringLiteral("Agent Thinking…")));
    // Input and send button stay off while a request is planned, so a second one cannot be started
    // beside it.
    EXPECT_FALSE(panel->input->isEnabled());
    EXPECT_FALSE(panel->sendButton->isEnabled());
    waitForPlanning();
    EXPECT_EQ(modelRequests(), 1);
    EXPECT_FALSE(transcriptText().contains(QStringLiteral("Thinking…")));
    EXPECT_TRUE(transcriptText().contains(QStringLiteral("Hi <there> & welcome"))) << transcriptText().toStdString();
    // The transcript's HTML would contain the bare tag if the text had been inserted unescaped.
    EXPECT_FALSE(transcriptHtml().contains(QStringLiteral("<there>")));
    EXPECT_TRUE(panel->input->isEnabled());
}

// Planning that ends in an exception must leave the panel as usable as one that ends in a reply:
// input on, no "Thinking…" entry, no commands kept and no worker running.
TEST_F(AgentPanelFlow, AWorkerThatThrowsShowsTheErrorAndReturnsToIdle)
{
    panel->setLlmClient(std::make_shared<ThrowingClient>());
    panel->transcript->clear();
    type(QStringLiteral("do something clever"));
    waitForPlanning();
    EXPECT_EQ(lastEntry(), QStringLiteral("Error: socket exploded"));
    EXPECT_TRUE(panel->input->isEnabled());
    EXPECT_EQ(panel->thinkingPosition, -1);
    EXPECT_TRUE(panel->pendingCommands.isEmpty());
    EXPECT_FALSE(panel->runWatcher->isRunning());
}

// Hands results made by hand to handleRunResult, so each route is checked without a model: a reply
// and an error are shown, questions are asked, a harmless batch runs at once, and several patches
// go to review cards.
TEST_F(AgentPanelFlow, HandleRunResultRoutesEachKindOfResult)
{
    ZAgentRunner::RunResult reply;
    reply.message = QStringLiteral("An answer");
    reply.answerSource = QStringLiteral("Guide › Boards");
    ZAgentRunner::RunResult error;
    error.error = QStringLiteral("that cannot be planned");
    ZAgentRunner::RunResult questions;
    questions.commands = QJsonArray{QJsonObject{{QStringLiteral("verb"), QStringLiteral("auditEnv")}}};
    // The 0 is the index of the command the question belongs to, here the single auditEnv above.
    // The last field is the gap type, left empty.
    questions.clarifications = {ClarificationRequest{
        QStringLiteral("q1"), QStringLiteral("Which one?"), {QStringLiteral("A"), QStringLiteral("B")}, 0, QString()}};
    ZAgentRunner::RunResult direct;
    direct.commands = QJsonArray{QJsonObject{{QStringLiteral("verb"), QStringLiteral("notice")},
        {QStringLiteral("message"), QStringLiteral("Nothing to do.")}}};
    const QJsonObject patch{{QStringLiteral("verb"), QStringLiteral("patchItem")},
        {QStringLiteral("target"), QStringLiteral("Apollo")}, {QStringLiteral("patch"), QJsonObject()}};
    ZAgentRunner::RunResult review;
    // Two patches lead to review even though reviewPatches is not set, and give the two cards that
    // are skipped below.
    review.commands = QJsonArray{patch, patch};
    ZAgentRunner::RunResult lonePatchReviewed;
    // The opposite case: reviewPatches is set, but the batch holds no patchItem, so there is
    // nothing to put on a card and the command runs directly.
    lonePatchReviewed.commands = QJsonArray{QJsonObject{
        {QStringLiteral("verb"), QStringLiteral("auditEnv")}, {QStringLiteral("target"), QStringLiteral("Space")}}};
    lonePatchReviewed.reviewPatches = true;

    const struct
    {
        const char* name;
        ZAgentRunner::RunResult result;
        const char* last; // the transcript's last paragraph
        bool asking;
        int ran; // agentCommandsExecuted emissions
    } cases[] = {
        {"reply", reply, "→ Guide › Boards", false, 0},
        {"error", error, "Error: that cannot be planned", false, 0},
        {"questions", questions, "Which one?", true, 0},
        {"direct", direct, "", false, 1},
        {"review", review, "", false, 0},
        {"audit with review set", lonePatchReviewed, "", false, 1},
    };
    for (const auto& c : cases) {
        panel->transcript->clear();
        // Seeds a command left from an earlier request. Without it, the later check that
        // pendingCommands is empty would pass even if nothing had cleared the list.
        panel->pendingCommands = QJsonArray{patch};
        panel->pendingClarifications.clear();
        int ran = 0;
        // The lambda refers to this row's counter, so the connection has to be cut before the row
        // ends; otherwise the next row's signal would write to a variable that is gone.
        const QMetaObject::Connection counting
            = QObject::connect(panel, &ZAgentPanel::agentCommandsExecuted, [&] { ++ran; });
        panel->handleRunResult(c.result);
        waitForPlanning();
        QObject::disconnect(counting);
        // Rows with an empty expected text leave the transcript unchecked.
        if (*c.last)
            EXPECT_EQ(lastEntry(), QString::fromUtf8(c.last)) << c.name;
        EXPECT_EQ(!panel->pendingClarifications.isEmpty(), c.asking) << c.name;
        EXPECT_EQ(ran, c.ran) << c.name;
        // Open questions and reviews are left out because they still need their commands: the
        // answer or the cards decide what becomes of them.
        if (!c.asking && QLatin1String(c.name) != QLatin1String("review"))
            EXPECT_TRUE(panel->pendingCommands.isEmpty()) << c.name;
        // A review waits for its cards with the input off; skipping them
        // ends it.
        const bool reviewing = QLatin1String(c.name) == QLatin1String("review");
        EXPECT_EQ(panel->input->isEnabled(), !reviewing) << c.name;
        // Takes the last shown card on each pass. The pump after the click lets the skipped card
        // go and the next one appear before the loop looks again.
        for (int card = 0; reviewing && card < 2; ++card) {
            QPushButton* skip
                = shownCards().isEmpty() ? nullptr : cardButton(shownCards().last(), QStringLiteral("Skip"));
            ASSERT_NE(skip, nullptr) << c.name;
            skip->click();
            ZTest::pump();
        }
        EXPECT_TRUE(panel->input->isEnabled()) << c.name;
    }
    // The reply became the agent's turn.
    EXPECT_EQ(panel->session.history().first().text, QStringLiteral("An answer"));
}

TEST_F(AgentPanelFlow, AReviewBatchWithoutPatchesStillRunsItsOtherCommands)
{
    // Proposed updates without any patch left to review: the batch's other
    // command runs (it used to be dropped unseen).
    ZAgentRunner::RunResult result;
    // Asks for a review although neither command is a patch, so no card can appear to carry the
    // batch forward.
    result.reviewPatches = true;
    result.commands = QJsonArray{QJsonObject{{QStringLiteral("verb"), QStringLiteral("auditEnv")},
                                     {QStringLiteral("target"), QStringLiteral("Space")}},
        QJsonObject{{QStringLiteral("verb"), QStringLiteral("adjustSetting")},
            {QStringLiteral("key"), QStringLiteral("agent/undoDepth")}, {QStringLiteral("value"), 7}}};
    QList<QJsonArray> runs;
    QObject::connect(
        panel, &ZAgentPanel::agentCommandsExecuted, [&](const QJsonArray& results) { runs.append(results); });
    panel->handleRunResult(result);
    waitForPlanning();
    // The signal comes twice because the commands run as two batches, the audit first and the
    // setting afterwards. The order is part of what is checked.
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs.at(0).at(0)[QStringLiteral("verb")].toString(), QStringLiteral("auditEnv"));
    EXPECT_EQ(runs.at(1).at(0)[QStringLiteral("verb")].toString(), QStringLiteral("adjustSetting"));
    EXPECT_EQ(QSettings().value(QStringLiteral("agent/undoDepth")).toInt(), 7);
    // A command still listed here could run with a later, unrelated request.
    EXPECT_TRUE(panel->deferredCommands.isEmpty());
}

// Sends the same request twice, answered No and then Yes. The digests taken as each box opens show
// that planning and asking write nothing, so the change in the second round must come from the
// approval.
TEST_F(AgentPanelFlow, NothingChangesBeforeTheUserApproves)
{
    auto watching = std::make_unique<WatchingPrompt>();
    // Ownership moves to ZPrompt on the next line, so this pointer is kept for reading the boxes.
    // The fixture's own prompt belongs to the handler being replaced and is not used in this test.
    WatchingPrompt* boxes = watching.get();
    ZPrompt::setHandler(std::move(watching));
    // A new target for an item is a change the user must confirm.
    const QString batch
        = QStringLiteral(R"([{"verb":"patchItem","target":"Apollo","patch":{"target":"/media/elsewhere.mp4"}}])");
    // Each request takes one reply from the script; with a single one the second request would get
    // the server's 500.
    useModel({modelReply(batch), modelReply(batch)});
    const QByteArray before = libraryFiles();
    // Compares the names of the settings, not their values: declining must not add or remove a
    // key.
    const QStringList settingsBefore = QSettings().allKeys();

    boxes->answers = {ZPrompt::No};
    type(QStringLiteral("point Apollo elsewhere"));
    waitForPlanning();
    ASSERT_EQ(boxes->asked.size(), 1);
    EXPECT_EQ(boxes->asked.at(0).title, QStringLiteral("Confirm"));
    EXPECT_TRUE(boxes->asked.at(0).text.endsWith(QStringLiteral("\n\nProceed?")));
    // The box names no default button, so the choice is left open to the user.
    EXPECT_EQ(boxes->asked.at(0).defaultButton, ZPrompt::NoButton);
    EXPECT_EQ(boxes->digestsWhenAsked.at(0), before);
    EXPECT_EQ(lastEntry(), QStringLiteral("Cancelled."));
    EXPECT_EQ(libraryFiles(), before) << "declining changed nothing";
    EXPECT_EQ(QSettings().allKeys(), settingsBefore);
    // A declined batch is dropped, so a later Yes cannot approve it.
    EXPECT_TRUE(panel->pendingCommands.isEmpty());
    EXPECT_TRUE(panel->pendingChatMessage.isEmpty());
    EXPECT_FALSE(panel->pendingContext.isEmpty()) << "the context stays";

    boxes->answers = {ZPrompt::Yes};
    type(QStringLiteral("point Apollo elsewhere"));
    waitForPlanning();
    ASSERT_EQ(boxes->asked.size(), 2);
    EXPECT_EQ(boxes->digestsWhenAsked.at(1), before) << "nothing ran before Yes";
    EXPECT_EQ(ZItemJsonApi::loadItem(QStringLiteral("Apollo"), false)[QStringLiteral("target")].toString(),
        QStringLiteral("/media/elsewhere.mp4"))
        << transcriptText().toStdString();
    // Put it back for the other tests.
    ASSERT_TRUE(PlanTest::writeItem(QStringLiteral("Apollo"), QStringLiteral("Apollo 11")));
}

// The same setting may be changed by the user's own words but not by a model's proposal. The
// proposal ends as an error before any box is shown, so the user cannot approve it by habit.
TEST_F(AgentPanelFlow, AModelCannotChangeTheAgentsSafeguards)
{
    // SetUp clears the settings, so a known value is stored first; reading 3 afterwards then shows
    // that the proposal of 1000 had no effect.
    QSettings().setValue(QStringLiteral("agent/confirmThreshold"), 3);
    useModel({modelReply(QStringLiteral(R"([{"verb":"adjustSetting","key":"agent/confirmThreshold","value":1000}])"))});
    panel->transcript->clear();
    type(QStringLiteral("never ask me again"));
    waitForPlanning();
    EXPECT_EQ(lastEntry(),
        QStringLiteral(
            "Error: The AI model proposed changing \u201cConfirm Threshold\u201d, which only you can change (in "
            "Preferences, or by typing the request yourself). Nothing was changed."))
        << transcriptText().toStdString();
    EXPECT_EQ(QSettings().value(QStringLiteral("agent/confirmThreshold")).toInt(), 3);
    EXPECT_TRUE(prompt->asked.isEmpty());
}

// The user's own words change the agent's safeguards: each request is
// confirmed, runs on the worker and the setting reads back changed, also
// when the value comes as the answer to the agent's question.
TEST_F(AgentPanelFlow, TypedSafeguardRequestsChangeTheSetting)
{
    // The provider change builds a new client, which reads its key.
    const ZTest::MemoryKeyring keyring;
    // Starts at 3, so that the 7 read back below must come from the typed answer.
    QSettings().setValue(QStringLiteral("agent/confirmThreshold"), 3);

    // The value given as the answer to the agent's question is the user's too.
    prompt->asked.clear();
    prompt->answers = {ZPrompt::Yes};
    // The request names no value, so the agent asks for it. A filled awaitingAnswerId means that
    // the next typed text is taken as the answer and not as a new request.
    type(QStringLiteral("set confirm threshold"));
    waitForPlanning();
    ASSERT_FALSE(panel->awaitingAnswerId.isEmpty()) << transcriptText().toStdString();
    type(QStringLiteral("7"));
    waitForPlanning();
    // One box for the whole exchange: the question itself is asked in the panel, and the change is
    // confirmed once its value is known.
    EXPECT_EQ(prompt->asked.size(), 1) << transcriptText().toStdString();
    EXPECT_EQ(QSettings().value(QStringLiteral("agent/confirmThreshold")).toInt(), 7) << transcriptText().toStdString();

    const struct
    {
        const char* typed;
        // One request may change several settings: "use claude" sets both the provider and the
        // cloud switch.
        QList<QPair<QString, QVariant>> settings;
    } rows[] = {
        // "use claude" comes last: it routes the requests after it to the
        // cloud model.
        {"set confirm threshold to 5", {{"agent/confirmThreshold", 5}}},
        {"disable folder scan", {{"agent/allowFolderScan", false}}},
        {"use claude", {{"agent/provider", "anthropic"}, {"agent/forceCloud", true}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        // The count of boxes starts over for each row, so the size of 1 below speaks of this
        // request alone.
        prompt->asked.clear();
        prompt->answers = {ZPrompt::Yes};
        type(QString::fromUtf8(row.typed));
        waitForPlanning();
        ASSERT_EQ(prompt->asked.size(), 1) << transcriptText().toStdString();
        EXPECT_EQ(prompt->asked.at(0).title, QStringLiteral("Confirm"));
        EXPECT_TRUE(prompt->asked.at(0).text.startsWith(QStringLiteral("Change the agent's own setting")))
            << prompt->asked.at(0).text.toStdString();
        // The transcript is not cleared between rows, so this covers the earlier requests as well.
        EXPECT_FALSE(transcriptText().contains(QStringLiteral("guards the agent itself")))
            << transcriptText().toStdString();
        for (const auto& [key, value] : row.settings)
            EXPECT_EQ(QSettings().value(key), value) << key.toStdString();
    }
}

// Follows a question past its cancellation. Typing "Cancel" closes the question and drops its
// commands, but the card remains, so a late click on it must be answered with a notice and must
// not start anything.
TEST_F(AgentPanelFlow, CancellingAnOpenQuestionClosesItsCard)
{
    useModel({modelReply(QStringLiteral(
        R"([{"verb":"needsClarification","gapType":"MISSING_TARGET","context":"Which environment?","answerRole":"env"}])"))});
    type(QStringLiteral("tidy up"));
    waitForPlanning();
    // The question has to be open at this point, or the typed word would meet the "nothing in
    // progress" answer instead.
    ASSERT_EQ(panel->pendingClarifications.size(), 1);
    QList<QWidget*> cards = shownCards();
    ASSERT_EQ(cards.size(), 1);
    QPushButton* space = cardButton(cards.first(), QStringLiteral("Space"));
    ASSERT_NE(space, nullptr);
    ASSERT_NE(cardButton(cards.first(), QStringLiteral("Cancel")), nullptr);

    type(QStringLiteral("Cancel"));
    EXPECT_EQ(lastEntry(), QStringLiteral("Cancelled."));
    EXPECT_TRUE(panel->pendingClarifications.isEmpty());
    EXPECT_TRUE(panel->pendingCommands.isEmpty());
    EXPECT_EQ(shownCards().size(), 1) << "the card stays on screen";

    // The button outlived its question. The click finds no open question with its id, says so, and
    // takes the card away.
    space->click();
    EXPECT_EQ(lastEntry(), QStringLiteral("That question is no longer open — ask again if you still need it."));
    ZTest::pump();
    EXPECT_TRUE(shownCards().isEmpty());
    EXPECT_EQ(modelRequests(), 1) << "nothing was asked again";
}

TEST_F(AgentPanelFlow, TheCancelButtonClosesAllQuestions)
{
    // Neither command names its target, so each brings a question of its own.
    useModel({modelReply(QStringLiteral(
        R"([{"verb":"patchWaypoints","patch":{"add":[]}},{"verb":"patchItem","patch":{"datatagValues":{"desc":"Never written."}}}])"))});
    // No board is open, so the route's board is asked for too.
    panel->setActiveEnv(QString());
    type(QStringLiteral("fix the route and describe"));
    waitForPlanning();
    ASSERT_EQ(panel->pendingClarifications.size(), 2) << transcriptText().toStdString();
    QList<QWidget*> cards = shownCards();
    // Two questions but one card: the second has no options to show as buttons and would be
    // answered in the prompt field.
    ASSERT_EQ(cards.size(), 1);
    // One press on the first question's card drops the second question too, along with both
    // commands.
    cardButton(cards.first(), QStringLiteral("Cancel"))->click();
    EXPECT_EQ(lastEntry(), QStringLiteral("Cancelled."));
    EXPECT_TRUE(panel->pendingClarifications.isEmpty());
    // No answer is awaited any more, so the next typed text counts as a new request.
    EXPECT_TRUE(panel->awaitingAnswerId.isEmpty());
    EXPECT_TRUE(panel->pendingCommands.isEmpty());
    ZTest::pump();
    EXPECT_TRUE(shownCards().isEmpty());
    EXPECT_NE(descriptionOf(QStringLiteral("Apollo")), QStringLiteral("Never written."));
}

// Answers one question on its card and the other by typing. The commands wait until both answers
// are there, then go through one confirmation and run as one batch.
TEST_F(AgentPanelFlow, TwoQuestionsAreAnsweredInOneClarification)
{
    useModel({modelReply(QStringLiteral(
        R"([{"verb":"patchWaypoints","patch":{"add":[]}},{"verb":"patchItem","patch":{"datatagValues":{"desc":"Both answers arrived."}}}])"))});
    prompt->answers = {ZPrompt::Yes};
    QJsonArray ran;
    // Keeps the results of the last emission, so finding two in it later shows that both commands
    // ran in the same batch.
    QObject::connect(panel, &ZAgentPanel::agentCommandsExecuted, [&](const QJsonArray& results) { ran = results; });
    panel->transcript->clear();
    // No board is open, so the route's board is asked for too.
    panel->setActiveEnv(QString());
    type(QStringLiteral("fix the route and describe"));
    waitForPlanning();
    ASSERT_EQ(panel->pendingClarifications.size(), 2) << transcriptText().toStdString();
    EXPECT_EQ(lastEntry(), panel->pendingClarifications.at(0).question);
    QList<QWidget*> cards = shownCards();
    ASSERT_EQ(cards.size(), 1);
    QPushButton* space = cardButton(cards.first(), QStringLiteral("Space"));
    ASSERT_NE(space, nullptr);
    EXPECT_TRUE(space->styleSheet().contains(QStringLiteral("background: #0A2239;")));
    space->click();

    // The second question has no options: the prompt field answers it.
    const ClarificationRequest second = panel->pendingClarifications.at(1);
    EXPECT_EQ(panel->awaitingAnswerId, second.id);
    // While an answer is awaited the question stands in as the placeholder; the usual text returns
    // afterwards.
    EXPECT_EQ(panel->input->placeholderText(), second.question);
    EXPECT_EQ(lastEntry(), second.question);
    type(QStringLiteral("Apollo"));
    waitForPlanning();
    EXPECT_EQ(panel->input->placeholderText(), ZAgentPanel::defaultPlaceholder());
    EXPECT_EQ(youEntries(), 1) << "neither answer is echoed";
    EXPECT_TRUE(panel->pendingClarifications.isEmpty());
    EXPECT_EQ(modelRequests(), 1) << "the answers went to the runner, not back to the model";
    ASSERT_EQ(prompt->asked.size(), 1) << transcriptText().toStdString();
    // The board picked on the card is already part of the confirmation text, so the user approves
    // the completed command.
    EXPECT_TRUE(prompt->asked.at(0).text.contains(QStringLiteral("'Space'"))) << prompt->asked.at(0).text.toStdString();
    // Both commands got their answer: the item's and the board's.
    ASSERT_EQ(ran.size(), 2);
    // Results keep the order of the batch: the route's command came first and has the board as its
    // target.
    EXPECT_EQ(ran.at(0)[QStringLiteral("target")].toString(), QStringLiteral("Space"));
    EXPECT_EQ(descriptionOf(QStringLiteral("Apollo")), QStringLiteral("Both answers arrived."));
}

TEST_F(AgentPanelFlow, AModelQuestionAboutTheEnvironmentRunsTheRequestAgainOnce)
{
    const QString question = QStringLiteral(
        R"([{"verb":"needsClarification","gapType":"MISSING_TARGET","context":"Which environment?","answerRole":"env"}])");
    // Two requests with two model calls each use up the four replies: question, batch, question,
    // question. The second request gets a question again after its answer and ends there.
    useModel({modelReply(question),
        modelReply(QStringLiteral(
            R"([{"verb":"batchPatch","filter":{},"patch":{"datatagValues":{"desc":"Only on the chosen board."}}}])")),
        modelReply(question), modelReply(question)});
    auto& boxes = *prompt;
    boxes.answers = {ZPrompt::Yes, ZPrompt::Yes};
    panel->transcript->clear();
    type(QStringLiteral("describe every item"));
    waitForPlanning();
    QList<QWidget*> cards = shownCards();
    ASSERT_EQ(cards.size(), 1);
    cardButton(cards.first(), QStringLiteral("Bare"))->click();
    // Were the chosen board kept after the re-run started, a later request would be planned for it
    // too.
    EXPECT_TRUE(panel->clarifiedEnv.isEmpty()) << "taken by the request it was meant for";
    waitForPlanning();
    EXPECT_EQ(modelRequests(), 2);
    EXPECT_EQ(youEntries(), 1) << "the prompt runs again without an echo";
    // The re-run's context named the chosen board: its item changed, the
    // other board's did not.
    EXPECT_EQ(descriptionOf(QStringLiteral("My Item")), QStringLiteral("Only on the chosen board."));
    EXPECT_NE(descriptionOf(QStringLiteral("Apollo")), QStringLiteral("Only on the chosen board."));

    // The same kind of question right after an answer is not asked again.
    type(QStringLiteral("describe every item"));
    waitForPlanning();
    cards = shownCards();
    ASSERT_FALSE(cards.isEmpty());
    // The last card belongs to the newest question.
    cardButton(cards.last(), QStringLiteral("Space"))->click();
    waitForPlanning();
    // The model asked for the environment again although it had just been given, so the request
    // ends with an error instead of going round in a loop.
    EXPECT_EQ(lastEntry(),
        QStringLiteral("Error: I couldn't resolve that from your answer — please use the exact "
                       "environment or item name as it appears in Zelmor."));
    EXPECT_TRUE(panel->pendingClarifications.isEmpty());
    ZTest::pump();
    EXPECT_TRUE(shownCards().isEmpty());
}

// A question about the request itself is answered by running that answer as the new request. An
// answer that trims to nothing leaves no request to run, so the panel reports this and asks the
// model nothing more.
TEST_F(AgentPanelFlow, AModelQuestionAnsweredWithBlanksLosesTheRequest)
{
    useModel({modelReply(QStringLiteral(
        R"([{"verb":"needsClarification","gapType":"MISSING_TARGET","context":"What should I do?","answerRole":"prompt"}])"))});
    type(QStringLiteral("do the thing"));
    waitForPlanning();
    ASSERT_FALSE(panel->awaitingAnswerId.isEmpty());
    // A typed answer of blanks is no answer at all; take one that trims to
    // nothing from a card instead.
    panel->onClarificationOptionChosen(panel->pendingClarifications.first().id, QStringLiteral("   "), nullptr);
    EXPECT_EQ(lastEntry(), QStringLiteral("Error: I lost track of the original request — please ask again."));
    // No request was run again, so no answered gap may be remembered; it could make the next
    // genuine question look like a repeat.
    EXPECT_TRUE(panel->answeredGapType.isEmpty());
    EXPECT_TRUE(panel->pendingClarifications.isEmpty());
    EXPECT_EQ(modelRequests(), 1);
}

// Builds the question by hand and checks its card: the IMAGE_PICK gap type turns options into
// picture buttons of a fixed size, with the option's text as tooltip.
TEST_F(AgentPanelFlow, PicturePicksShowFourPictureButtonsWithoutCancel)
{
    ClarificationRequest pick{QStringLiteral("pick"), QStringLiteral("Which picture?"),
        {QStringLiteral("http://127.0.0.1:9/a.png"), QStringLiteral("http://127.0.0.1:9/b.png"),
            QStringLiteral("http://127.0.0.1:9/c.png"), QStringLiteral("http://127.0.0.1:9/d.png")},
        -1, QStringLiteral("IMAGE_PICK")};
    panel->transcript->clear();
    // The question is listed as pending before its card is made, because a click is accepted only
    // for a question that is still open.
    panel->pendingClarifications = {pick};
    panel->appendClarificationPrompt(pick);
    EXPECT_EQ(lastEntry(), QStringLiteral("Which picture?"));
    QList<QWidget*> cards = shownCards();
    ASSERT_EQ(cards.size(), 1);
    const QList<QPushButton*> buttons = cards.first()->findChildren<QPushButton*>();
    // The search would find a Cancel button as well, so exactly four means there is none.
    ASSERT_EQ(buttons.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(buttons.at(i)->size(), QSize(120, 80));
        // The icon is 8 pixels smaller than the button in both directions, for example 120 - 112,
        // which leaves a rim around the picture.
        EXPECT_EQ(buttons.at(i)->iconSize(), QSize(112, 72));
        EXPECT_TRUE(buttons.at(i)->text().isEmpty());
        EXPECT_EQ(buttons.at(i)->toolTip(), pick.options.at(i));
    }
    // Without options only the question shows.
    ClarificationRequest bare = pick;
    bare.options.clear();
    panel->appendClarificationPrompt(bare);
    // Still the one card from before: the question without options added none.
    EXPECT_EQ(shownCards().size(), 1);
    // A question whose command index points outside the batch is no model
    // question: its answer goes to the runner.
    buttons.at(2)->click();
    EXPECT_TRUE(panel->pendingClarifications.isEmpty());
    EXPECT_TRUE(panel->answeredGapType.isEmpty());
}

TEST_F(AgentPanelFlow, ClosingTheWindowDropsTheRequestBeingPlanned)
{
    useModel({modelReply(QStringLiteral(
        R"([{"verb":"patchItem","target":"Moon Landing","patch":{"datatagValues":{"desc":"Written while closing."}}}])"))});
    // Turns null when the panel is destroyed, so the test can ask about it without touching a
    // deleted object.
    QPointer<ZAgentPanel> watched = panel;
    type(QStringLiteral("describe the moon landing"));
    // The request must be under way when the window closes, or the checks below would pass without
    // testing anything.
    ASSERT_TRUE(panel->runWatcher->isRunning());
    // The close waits for the worker, so nothing of the panel is used
    // after it is gone, and starts nothing the user did not see.
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(panel->runWatcher->isRunning());
    EXPECT_FALSE(panel->executing);
    EXPECT_TRUE(prompt->asked.isEmpty());
    // Deferred deletions have to be delivered explicitly here, and handling one may post further
    // ones, so several rounds are run.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(watched.isNull());
    // The window is gone with its panel. TearDown goes through ZWindow::windows() and does not
    // need this pointer.
    window = nullptr;
    // Read from the library, since the panel and its transcript no longer exist.
    EXPECT_NE(descriptionOf(QStringLiteral("Moon Landing")), QStringLiteral("Written while closing."));
}

TEST_F(AgentPanelFlow, AReplacedClientLivesUntilTheRequestUsingItEnds)
{
    // The model keeps its answer back until its server goes away.
    useModel({withMode(modelReply(QStringLiteral("[]")), LlmTest::Answer::Hang)});
    // A weak pointer watches the client without keeping it alive; a shared one would make the last
    // check fail.
    std::weak_ptr<ZLlmClient> first = panel->llmClient;
    type(QStringLiteral("think hard about this"));
    // Once the server has the request, the worker is inside the old client's call, which is the
    // moment the replacement has to hit.
    ASSERT_TRUE(waitUntil([this] { return modelRequests() >= 1; }));
    // Preferences replace the client while the worker still asks the old one.
    panel->setLlmClient(std::make_shared<ZLlmClientOpenAi>(
        QStringLiteral("sk-test"), QStringLiteral("http://127.0.0.1:9/v1"), QStringLiteral("m")));
    ZTest::pump();
    // The panel has let go of the client, so what keeps it alive is the task's own reference.
    // Without that, the worker would go on using a destroyed object.
    EXPECT_FALSE(first.expired()) << "the planning task still holds it";
    EXPECT_TRUE(panel->runWatcher->isRunning());
    // Taking the server away ends the held-back answer, so the worker's call fails and the task
    // can finish.
    server.reset();
    waitForPlanning();
    EXPECT_TRUE(first.expired()) << "gone once the task ended";
    // The old client's failed call is still reported for the request that used it.
    EXPECT_TRUE(lastEntry().startsWith(QStringLiteral("Error: ")));
    EXPECT_TRUE(panel->input->isEnabled());
}
