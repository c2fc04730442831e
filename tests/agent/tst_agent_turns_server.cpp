// Whole turns with the real OpenAI-compatible client against a recording
// server: guide answers worded by the model, the gates that keep a request
// from being sent, the link check, a plain chat reply and clarification
// questions answered over two rounds.
#include "ZAgentContext.h"
#include "ZAgentKnowledge.h"
#include "ZAgentRunner.h"
#include "ZLlmClientOpenAi.h"
#include "tst_agent_plan_fixture.h"
#include "tst_llm_server.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace PlanTest;

namespace {

using namespace LlmTest;

// Ties a scripted server to a runner whose client posts to it. A test queues answers and sets the
// parse, context or prompt, then calls run(), and afterwards reads what was sent and which
// statuses came. Two lambdas capture `this`, so the object has to stay where it was built; a copy
// would still feed the queue and status list of the first one.
struct ServerTurn
{
    QList<Answer> answers;
    // Each request takes the next queued answer. With the queue empty the server replies 500 and
    // still records the request, so one request too many shows up in the counts instead of hanging
    // the turn. The queue is declared first because the handler reads it: it is built before the
    // server and destroyed after it.
    Server server{[this](const Request&) { return answers.isEmpty() ? json(500, "{}") : answers.takeFirst(); }};
    ZAgentRunner runner;
    // Every status text in the order emitted. An empty string is the status being cleared, so one
    // model request normally leaves two entries.
    QStringList statuses;
    AgentParseResult parse;
    QJsonObject context;
    // Must not be empty for the general request to be sent; a test clears it to close that gate.
    QString systemPrompt = QStringLiteral("You plan agent commands.");

    // An empty key builds a client that reports itself as not available, which is how the gate
    // test gets one. The server member already exists when the body runs, so its URL can be asked
    // for here.
    explicit ServerTurn(const QString& key = QStringLiteral("sk-test"))
    {
        runner.setLlmClient(
            std::make_shared<ZLlmClientOpenAi>(key, server.url(QStringLiteral("/v1")), QStringLiteral("m")), 3);
        // Connected without a context object, so the lambda runs directly during the emit and the
        // list can be compared as soon as run() returns.
        QObject::connect(&runner, &ZAgentRunner::statusChanged, [this](const QString& s) { statuses.append(s); });
    }
    void reply(const QString& content) { answers.append(chatCompletion(content)); }
    // Hands over the members as they are at the time of the call, so a test may change the parse
    // or prompt between two runs of the same turn.
    ZAgentRunner::RunResult run(const QString& prompt, const QJsonObject& snapshot = {})
    {
        return runner.processParsedPrompt(prompt, parse, context, QJsonArray(), systemPrompt, snapshot);
    }
    // An index past the last request gives an empty object rather than a crash, so a missing
    // request appears as a failed comparison.
    QJsonObject sent(qsizetype index) const
    {
        return QJsonDocument::fromJson(server.requests().value(index).body).object();
    }
    QStringList asked() const
    {
        QStringList texts;
        for (const Request& request : server.requests())
            texts.append(QJsonDocument::fromJson(request.body)["messages"].toArray().last()["content"].toString());
        return texts;
    }
};

// Text that is not a JSON array gives an empty array without any error, so a typing slip in a
// literal surfaces only in the expectations that follow.
QJsonArray array(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).array();
}

// Compared as a whole with the emitted status, so it has to end in the single ellipsis character,
// not three dots.
const QString AskingAi = QStringLiteral("Asking AI\u2026");

class AgentTurnsServer : public ::testing::Test
{
protected:
    // Runs once for the whole suite, so the tests share one library on disk and a test that wrote
    // to it would change what the later ones see.
    static void SetUpTestSuite() { writeLibrary(); }
};

} // namespace

// Each row plays one turn in which the parser found either a finished guide answer or only
// passages, and the model's reply decides which text the user gets. A guide answer survives a
// failed request but not a reply of NOT_COVERED.
TEST_F(AgentTurnsServer, GuideAnswersWordedByTheModel)
{
    const QJsonArray passages = array(R"([{"source":"Boards","text":"Drag an item onto a board to place it."}])");
    // The section named here is the parser's answerSource, not the source of the passage: the
    // passage comes from "Boards", yet the text says "Preferences".
    const QString closest = QStringLiteral("I couldn't find that in the Zelmor guide or your Preferences. The closest "
                                           "section is \u201cPreferences\u201d.");
    const struct
    {
        const char* what;
        bool guideAnswer; // the parser answered (else only passages)
        QList<Answer> answers;
        QString message;
        QString source;
        // Also sets the expected statuses below: 2 requests mean asking, cleared, asking, cleared.
        int requests;
    } cases[] = {
        {"the guide answer reworded", true, {chatCompletion(QStringLiteral("Drag it onto the board."))},
            QStringLiteral("Drag it onto the board."), QStringLiteral("Preferences"), 1},
        {"the passages do not cover it", true, {chatCompletion(QStringLiteral("NOT_COVERED"))}, closest,
            QStringLiteral("Preferences"), 1},
        {"a failed request keeps the guide answer", true, {json(500, R"({"error":{"message":"down"}})")},
            QStringLiteral("Open Preferences."), QStringLiteral("Preferences"), 1},
        {"the model answers from passages", false, {chatCompletion(QStringLiteral("Drag it onto the board."))},
            QStringLiteral("Drag it onto the board."), QStringLiteral("Boards"), 1},
        // Not covered: the general request answers with a chat command,
        // shown unchanged for a question.
        {"passages not covering it fall through", false,
            {chatCompletion(QStringLiteral("NOT_COVERED")),
                chatCompletion(QStringLiteral(R"([{"verb":"chat","message":"It is on the board."}])"))},
            QStringLiteral("It is on the board."), QString(), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each row, so no queued answer, recorded request or status carries over
        // from the row before.
        ServerTurn turn;
        turn.answers = c.answers;
        turn.parse.passages = passages;
        // The passages are present either way; only the finished answer and its source are missing
        // in the second case.
        if (c.guideAnswer) {
            turn.parse.answer = QStringLiteral("Open Preferences.");
            turn.parse.answerSource = QStringLiteral("Preferences");
        } else {
            // Marks the prompt as a question, which is also why the last row shows the chat text
            // without the "No changes were made" lead-in.
            turn.parse.isQuestion = true;
        }
        const auto result = turn.run(QStringLiteral("how do I place an item?"));
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(result.answerSource, c.source);
        EXPECT_TRUE(result.commands.isEmpty());
        // Stops the row here on a wrong count, since the checks below look into the first request.
        ASSERT_EQ(turn.server.requests().size(), c.requests);
        // The answer request has its own system prompt, one user message
        // and a small token limit.
        const QPair<QString, QString> prompt
            = ZAgentKnowledge::buildAnswerPrompt(QStringLiteral("how do I place an item?"), passages);
        // Only request 0 is the answer request. In the row with two requests the second is the
        // general one, and its content is not compared here.
        const QJsonObject first = turn.sent(0);
        EXPECT_EQ(first["max_tokens"].toInt(), 400);
        EXPECT_EQ(first["messages"].toArray(),
            (QJsonArray{QJsonObject{{"role", "system"}, {"content", prompt.first}},
                QJsonObject{{"role", "user"}, {"content", prompt.second}}}));
        // Every request sets the status and clears it again, also when it fails or does not cover
        // the question.
        QStringList statuses;
        for (int i = 0; i < c.requests; ++i)
            statuses << AskingAi << QString();
        EXPECT_EQ(turn.statuses, statuses);
    }
}

// Each block closes a different gate and then expects an empty request list. The first two end in
// an explanation for the user, the third in a planned command.
TEST_F(AgentTurnsServer, GatesSendNothing)
{
    {
        // A client without a key is not available: named by its label, with
        // the reason it gives.
        ServerTurn turn{QString()};
        // Only the fixed start and end of the message are compared; the label and the reason
        // between them come from the client and may change.
        const auto result = turn.run(QStringLiteral("make it nicer"));
        EXPECT_TRUE(result.message.startsWith(QStringLiteral("Your AI provider (")));
        EXPECT_TRUE(result.message.endsWith(
            QStringLiteral("Until then I can only run direct commands \u2014 audits, field changes, favicons, and "
                           "settings.")));
        // Same turn, only the flag changed: a question gets the wording about the guide, an
        // instruction the one about direct commands.
        turn.parse.isQuestion = true;
        EXPECT_TRUE(turn.run(QStringLiteral("what is this?"))
                        .message.startsWith(QStringLiteral("I couldn't find that in the Zelmor guide or your "
                                                           "Preferences, and your AI provider (")));
        // Covers both runs above, as the server and the status list belong to the turn. The gate
        // closes before any status is shown.
        EXPECT_TRUE(turn.server.requests().isEmpty());
        EXPECT_TRUE(turn.statuses.isEmpty());
    }
    {
        // No system prompt: the model must not be asked.
        ServerTurn turn;
        // This turn has a key, so the empty prompt is the only thing left that can hold the
        // request back.
        turn.systemPrompt.clear();
        EXPECT_EQ(turn.run(QStringLiteral("make it nicer")).message,
            QStringLiteral("This request is outside the capability of the currently enabled agent tier. Try "
                           "enabling a local or cloud AI model in the agent settings."));
        EXPECT_TRUE(turn.server.requests().isEmpty());
    }
    {
        // Rule commands that suffice are planned without a request.
        ServerTurn turn;
        // Set as if the rules had already parsed the prompt; the runner takes the commands from
        // here, not from the prompt text.
        turn.parse.commands = array(R"([{"verb":"auditEnv","target":"Space"}])");
        const auto result = turn.run(QStringLiteral("audit Space"));
        EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
        EXPECT_EQ(result.commands.size(), 1);
        EXPECT_TRUE(turn.server.requests().isEmpty());
    }
}

// What the dock says when a cloud model gave nothing it can run: the way on
// with the provider in use, never a switch to the Cloud AI already on.
QString noCommandsOf(const char* provider)
{
    // Compared with the runner's whole message, so any change to the advice there has to be
    // repeated here.
    return QStringLiteral("%1 answered without commands Zelmor can run. Try being more specific (e.g. 'update "
                          "keywords to sci-fi;drama;space'), or choose another model for this provider in "
                          "Preferences → Agent.")
        .arg(QLatin1String(provider));
}

// A reply can succeed over HTTP and still hold nothing to read: the content is null and the tool
// call is not taken as commands. That ends in advice in the message, with the error left empty.
TEST_F(AgentTurnsServer, AToolCallWithoutContentAdvisesWhatTheProviderInUseAllows)
{
    ServerTurn turn;
    // Queued as a raw body because reply() can only build a completion with text content. The two
    // literals join into one JSON document.
    turn.answers.append(json(200,
        R"({"choices":[{"message":{"role":"assistant","content":null,"tool_calls":[{"id":"c1","type":"function",)"
        R"("function":{"name":"plan","arguments":"{}"}}]}}]})"));
    const auto result = turn.run(QStringLiteral("tell me"));
    EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    EXPECT_EQ(result.message, noCommandsOf("OpenAI (Cloud)"));
    EXPECT_FALSE(result.message.contains(QStringLiteral("use claude")));
}

// Two things shape the message: what can be read from the reply, and whether the prompt was a
// question. For an instruction, an array after "Sure: " is still found, the prose around it is
// dropped, and "Done already." appears behind the "No changes were made" lead-in. A question gets
// the chat text alone. An array that breaks off is not shown as prose but answered with the advice
// on commands.
TEST_F(AgentTurnsServer, ChatRepliesAndTheTurnsOwnText)
{
    const struct
    {
        const char* what;
        bool question;
        QString reply;
        QString message;
    } cases[] = {
        {"chat for an instruction", false, QStringLiteral(R"(Sure: [{"verb":"chat","message":"Done already."}])"),
            QStringLiteral("No changes were made. The model replied:\n\nDone already.")},
        {"chat for a question", true, QStringLiteral(R"([{"verb":"chat","message":"Two items."}])"),
            QStringLiteral("Two items.")},
        // Prose is the model's chat.
        {"prose without commands", false, QStringLiteral("I would rather not."),
            QStringLiteral("No changes were made. The model replied:\n\nI would rather not.")},
        {"a broken array", false, QStringLiteral(R"([{"verb": "patchItem", "target": )"),
            noCommandsOf("OpenAI (Cloud)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ServerTurn turn;
        turn.parse.isQuestion = c.question;
        turn.reply(c.reply);
        const auto result = turn.run(QStringLiteral("tell me"));
        EXPECT_EQ(result.message, c.message);
        // Holds for the broken array too: a reply that cannot be used is reported as a message,
        // not as an error.
        EXPECT_TRUE(result.error.isEmpty());
        EXPECT_EQ(turn.statuses, (QStringList{AskingAi, QString()}));
        // The request is primed to answer with an array.
        const QJsonArray messages = turn.sent(0)["messages"].toArray();
        EXPECT_EQ(messages.first()["content"].toString(), turn.systemPrompt);
    }
}

// Uses two servers, one for the linked pages and one for the model, so fetches and model requests
// are counted apart. The page titles go into a single request, and each NO in the reply becomes a
// command for that item.
TEST_F(AgentTurnsServer, LinkCheckAsksTheModelAboutFetchedTitles)
{
    ServerTurn turn;
    Server pages([](const Request& request) {
        // Drops the leading slash of the path, so "/b" is served with the title "Page b", the text
        // looked for in the request further down.
        return typed(200, "<html><head><title>Page " + request.path.mid(1) + "</title></head></html>", "text/html");
    });
    ASSERT_TRUE(pages.isListening());
    // The link field holds a pair, first a name and then the URL. The item's name serves as
    // filename, label and link name alike.
    const auto linked = [](const char* name, const char* title, const QString& url) {
        return QJsonObject{{"filename", name}, {"label", name},
            {"datatagValues",
                QJsonObject{{Title, title},
                    {QString::fromLatin1(ZAgentContext::LinkField), QJsonArray{QString::fromLatin1(name), url}}}}};
    };
    // The order matters, because the model answers by number: Apollo is 1 and Moon Landing is 2.
    const QJsonObject snapshot{{"items",
        QJsonArray{linked("Apollo", "Apollo 11", pages.url("/a")), linked("Moon Landing", "", pages.url("/b")),
            linked("My Item", "Mine", QStringLiteral("file:///etc/hostname"))}}};
    turn.parse.verifyLinks = true;
    // The request ends with an assistant message "1|", and the reply continues it. Joined, they
    // read "1|YES" and "2|NO", which is why the first line here has no number.
    turn.reply(QStringLiteral("YES\n2|NO"));
    const auto result = turn.run(QStringLiteral("check the links"), snapshot);
    ASSERT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    // Two pages fetched, the local file not; the label stands in for the
    // missing title.
    EXPECT_EQ(pages.requests().size(), 2);
    ASSERT_EQ(turn.server.requests().size(), 1);
    const QJsonArray messages = turn.sent(0)["messages"].toArray();
    EXPECT_EQ(messages.last().toObject(), (QJsonObject{{"role", "assistant"}, {"content", "1|"}}));
    EXPECT_EQ(turn.sent(0)["max_tokens"].toInt(), 2048);
    EXPECT_TRUE(messages.at(1)["content"].toString().contains(QStringLiteral("Page b")));
    // The YES for Apollo gives no command; only link 2, Moon Landing, is to be looked up again.
    ASSERT_EQ(result.commands.size(), 1);
    EXPECT_EQ(result.commands.at(0).toObject(),
        (QJsonObject{
            {"verb", "fetchMeta"}, {"target", "Moon Landing"}, {"query", "Moon Landing"}, {"source", "auto"}}));
    // No empty status stands between the two texts: asking replaces fetching directly, and one
    // clear ends the turn.
    EXPECT_EQ(turn.statuses, (QStringList{QStringLiteral("Fetching link pages\u2026"), AskingAi, QString()}));

    // A failed request reads as every link matching; the local file counts
    // as checked although nothing was fetched for it.
    ServerTurn failing;
    // The snapshot still points at the page server above, which is running, so only the model
    // request fails in this turn.
    failing.parse.verifyLinks = true;
    failing.answers.append(json(500, R"({"error":{"message":"down"}})"));
    EXPECT_EQ(failing.run(QStringLiteral("check the links"), snapshot).message,
        QStringLiteral("Checked 3 links \u2014 all match their items. No changes were made."));
}

// Follows one command through its questions: the model lacks a target, the target raises a
// question about the format, and the format completes the command. Each round is given the
// commands and clarifications the previous one returned, since the answers refer to them by id.
TEST_F(AgentTurnsServer, ClarificationsOverTwoRounds)
{
    ServerTurn turn;
    // The model's question carries no options; the ones offered to the user are these board names.
    turn.context = QJsonObject{{"availableEnvs", QJsonArray{"Space", "Bare"}}};
    turn.reply(QStringLiteral(
        R"([{"verb":"needsClarification","gapType":"MISSING_TARGET","pendingVerb":"cleanTitles","context":"Which board should I tidy?"}])"));
    // Taken before the first run so that the comparison at the end spans every round.
    const QByteArray before = libraryDigest();
    const auto asked = turn.run(QStringLiteral("tidy the titles"));
    // Has to stop the test on failure, because everything below reads element 0.
    ASSERT_EQ(asked.clarifications.size(), 1) << asked.error.toStdString() << asked.message.toStdString();
    EXPECT_EQ(asked.clarifications.at(0).question, QStringLiteral("Which board should I tidy?"));
    EXPECT_EQ(asked.clarifications.at(0).options, (QStringList{"Space", "Bare"}));

    // The board named: a question of another kind on the same command.
    const auto second = turn.runner.applyClarification({{asked.clarifications.at(0).id, QStringLiteral("Space")}},
        asked.commands, asked.clarifications, turn.context, QStringLiteral("tidy the titles"));
    EXPECT_TRUE(second.error.isEmpty()) << second.error.toStdString();
    ASSERT_EQ(second.clarifications.size(), 1);
    EXPECT_EQ(second.clarifications.at(0).gapType, QStringLiteral("TITLE_FORMAT_PREFERENCE"));
    EXPECT_EQ(second.clarifications.at(0).commandIndex, 0);

    // The same question left unanswered is not asked again.
    const auto stuck = turn.runner.applyClarification(
        {}, second.commands, second.clarifications, turn.context, QStringLiteral("tidy the titles"));
    // An empty answer map leaves the gap open, and the runner ends with an error instead of
    // looping on the question. The final round starts again from the second round's result, not
    // from this one.
    EXPECT_TRUE(stuck.clarifications.isEmpty());
    EXPECT_TRUE(stuck.error.startsWith(QStringLiteral("I couldn't resolve that from your answer")));

    // Answered: one validated command, no questions; nothing has run.
    const auto done = turn.runner.applyClarification(
        {{second.clarifications.at(0).id, second.clarifications.at(0).options.value(1)}}, second.commands,
        second.clarifications, turn.context, QStringLiteral("tidy the titles"));
    EXPECT_TRUE(done.error.isEmpty()) << done.error.toStdString();
    EXPECT_TRUE(done.clarifications.isEmpty());
    ASSERT_EQ(done.commands.size(), 1);
    // "Space" comes from the first answer and "bare" from option 1, the second format offered.
    EXPECT_EQ(done.commands.at(0).toObject(),
        (QJsonObject{{"verb", "cleanTitles"}, {"target", "Space"}, {"titleFormat", "bare"}}));
    EXPECT_EQ(turn.server.requests().size(), 1) << "answers are planned without another request";
    EXPECT_EQ(libraryDigest(), before);
}

// Two commands have the same kind of gap, so an answer matched by gap type alone would settle
// both. It must reach only the command its question belongs to.
TEST_F(AgentTurnsServer, AnswerForOneCommandLeavesTheSameGapOnAnother)
{
    ZAgentRunner runner;
    // Both targets are given, so the title format is the only thing left to ask, once for each
    // command.
    const QJsonArray pending
        = array(R"([{"verb":"cleanTitles","target":"Space"},{"verb":"cleanTitles","target":"Bare"}])");
    const auto asked = runner.processCommands(pending, {}, {});
    ASSERT_EQ(asked.clarifications.size(), 2);
    // Only the first question was shown and answered.
    const QList<ClarificationRequest> shown{asked.clarifications.at(0)};
    // All pending commands go in, but only the question that was shown. The first command gets
    // option 0.
    const auto result = runner.applyClarification({{shown.at(0).id, shown.at(0).options.value(0)}}, pending, shown,
        QJsonObject(), QStringLiteral("tidy the titles"));
    EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    ASSERT_EQ(result.clarifications.size(), 1);
    // The index counts positions in the pending list, so 1 is the command for "Bare".
    EXPECT_EQ(result.clarifications.at(0).commandIndex, 1);
    EXPECT_EQ(result.clarifications.at(0).gapType, QStringLiteral("TITLE_FORMAT_PREFERENCE"));
}

// Covers the two ends of the link check: no link at all, where the general request takes over, and
// a single link, where the count in the message is singular.
TEST_F(AgentTurnsServer, LinkCheckStepsAsideOrCountsOneLink)
{
    {
        // No item has a link: the check steps aside and the request goes on
        // to the general model request.
        ServerTurn turn;
        turn.parse.verifyLinks = true;
        turn.reply(QStringLiteral(R"([{"verb":"chat","message":"Nothing to check."}])"));
        const QJsonObject snapshot{{"items",
            QJsonArray{QJsonObject{{"filename", "Apollo"}, {"label", "Apollo"}, {"datatagValues", QJsonObject()}}}}};
        const auto result = turn.run(QStringLiteral("check the links"), snapshot);
        EXPECT_EQ(result.message, QStringLiteral("No changes were made. The model replied:\n\nNothing to check."));
        // The empty second entry is the check clearing its own status before it gives up; the
        // general request then adds its usual pair.
        EXPECT_EQ(
            turn.statuses, (QStringList{QStringLiteral("Fetching link pages\u2026"), QString(), AskingAi, QString()}));
        ASSERT_EQ(turn.server.requests().size(), 1);
        // The turn's own system prompt shows that this was the general request and not the one of
        // the link check.
        EXPECT_EQ(turn.sent(0)["messages"].toArray().first()["content"].toString(), turn.systemPrompt);
    }
    {
        Server pages([](const Request&) { return typed(200, "<title>Apollo 11</title>", "text/html"); });
        ServerTurn turn;
        turn.parse.verifyLinks = true;
        // With one link the verdict alone is enough, as there is no second numbered line to add.
        turn.reply(QStringLiteral("YES"));
        const QJsonObject snapshot{{"items",
            QJsonArray{QJsonObject{{"filename", "Apollo"}, {"label", "Apollo"},
                {"datatagValues",
                    QJsonObject{{Title, "Apollo 11"},
                        {QString::fromLatin1(ZAgentContext::LinkField), QJsonArray{"Apollo", pages.url("/a")}}}}}}}};
        const auto result = turn.run(QStringLiteral("check the links"), snapshot);
        EXPECT_EQ(result.message, QStringLiteral("Checked 1 link \u2014 all match their items. No changes were made."));
        // The result carries a snapshot even though there is no command to run.
        EXPECT_FALSE(result.snapshot.isEmpty());
    }
}
