/*
 * Drives ZAgentRunner through whole turns and checks what each turn hands back: message, error,
 * planned commands, status texts and the requests the model received. A Turn bundles a runner, a
 * scripted client and the inputs of processParsedPrompt, so a test fills in the parse, the context
 * or the replies and then calls run. Most tests stop at planning; a few pass the planned commands
 * on to executeCommandsAtTier and compare the item library before and after. The library and
 * QSettings lie outside a Turn, so what one test executes or stores is still there for later tests
 * in the same process.
 */
#include "ZAgentContext.h"
#include "ZAgentRunner.h"
#include "ZItemJsonApi.h"
#include "ZLlmClientOpenAi.h"
#include "tst_agent_plan_fixture.h"
#include "tst_agent_scripted_llm.h"
#include "tst_llm_server.h"

#include <QJsonDocument>
#include <QSettings>

#include <gtest/gtest.h>

#include <ostream>

// GoogleTest finds printers by argument-dependent lookup, so these overloads have to sit in the
// namespace of QString, which is not the global one when Qt is built with a namespace. Without
// PrintTo a failed comparison would list the string's characters one by one instead of showing
// readable text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << text.toStdString();
}
// Needed for the assertions that stream a QString as extra detail, such as "<< result.error".
inline std::ostream& operator<<(std::ostream& out, const QString& text)
{
    return out << text.toStdString();
}
QT_END_NAMESPACE

using AgentTurnTest::ScriptedClient;
using namespace PlanTest;

namespace {

// Field id under which planned patches store keywords. requestedFields takes this id too, while a
// planned fetchMeta names the same field "keywords".
const QString Keywords = QStringLiteral("74804bfd-0a72-448b-9bd5-446179cf4ec3");
// Expected when a turn needs a model but has no client or no system prompt. It is compared as a
// whole, so a change of wording in the runner must be repeated here.
const QString AgentTier
    = QStringLiteral("This request is outside the capability of the currently enabled agent tier. Try enabling a "
                     "local or cloud AI model in the agent settings.");

// Malformed JSON gives an empty array and no failure, so a typo in a literal shows up later as a
// turn without commands.
QJsonArray array(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).array();
}

// QJsonObject keeps its keys sorted, so the text is the same on every run. Expected strings must
// list keys alphabetically: "patch", then "target", then "verb".
QString compact(const QJsonArray& value)
{
    return QString::fromUtf8(QJsonDocument(value).toJson(QJsonDocument::Compact));
}

// Inputs and recorded output of one or more turns on a single runner. The status connection
// captures this, so a Turn has to stay where it was built.
struct Turn
{
    ZAgentRunner runner;
    std::shared_ptr<ScriptedClient> client;
    // Status texts in the order they were emitted. An empty entry is the runner clearing the
    // status when its work ends.
    QStringList statuses;
    // Left at its default it holds no rule commands and no flags, and the prompt goes to the
    // model.
    AgentParseResult parse;
    QJsonObject context;
    // Not empty by default, because a turn with an empty system prompt ends with AgentTier before
    // the client is asked.
    QString systemPrompt = QStringLiteral("You plan agent commands.");

    // The tier goes both into the client and into setLlmClient, so the two agree. The tests use 3
    // for a cloud model and 2 for a local one. With withClient false the client pointer stays
    // null, and such tests must not touch it.
    explicit Turn(int tier = 3, bool withClient = true)
    {
        if (withClient) {
            client = std::make_shared<ScriptedClient>();
            client->tierValue = tier;
            // The label is quoted in user messages, for example "Your AI provider (Scripted
            // (Cloud))", so the expected texts depend on it.
            client->label = tier >= 3 ? QStringLiteral("Scripted (Cloud)") : QStringLiteral("Scripted (Local)");
            runner.setLlmClient(client, tier);
        }
        QObject::connect(&runner, &ZAgentRunner::statusChanged, [this](const QString& s) { statuses.append(s); });
    }
    // Reads the members at call time, so a test can change the parse or the client and run again
    // on the same runner. The last argument, the snapshot, is always empty here; tests that need
    // items in it call processParsedPrompt themselves.
    ZAgentRunner::RunResult run(const QString& prompt = QStringLiteral("do something"))
    {
        return runner.processParsedPrompt(prompt, parse, context, QJsonArray(), systemPrompt, QJsonObject());
    }
};

class AgentTurns : public ::testing::Test
{
protected:
    // Runs once before the first test, not before each one. Items changed by an executed command
    // stay changed, which is why the tests take their own digest right before the step they check.
    static void SetUpTestSuite() { writeLibrary(); }
};

} // namespace

// Each block sets one condition that settles the turn without a model. Where a client exists, an
// empty call list shows that the gate comes before the request and not after it.
TEST_F(AgentTurns, GatesBeforeAnyModelRequest)
{
    {
        Turn turn(3, false);
        EXPECT_EQ(turn.run().message, AgentTier);
    }
    {
        Turn turn;
        turn.systemPrompt.clear();
        EXPECT_EQ(turn.run().message, AgentTier);
        EXPECT_TRUE(turn.client->calls.isEmpty());
    }
    {
        Turn turn;
        // The reason is placed after a dash in the message. The second run, with the reason
        // cleared, checks that the dash goes away with it and the sentence ends at "right now."
        turn.client->available = false;
        turn.client->reason = QStringLiteral("add an API key in Preferences");
        EXPECT_EQ(turn.run().message,
            QStringLiteral("Your AI provider (Scripted (Cloud)) isn't available right now \u2014 add an API key in "
                           "Preferences. Until then I can only run direct commands \u2014 audits, field changes, "
                           "favicons, and settings."));
        turn.client->reason.clear();
        EXPECT_TRUE(turn.run().message.startsWith(QStringLiteral("Your AI provider (Scripted (Cloud)) isn't available "
                                                                 "right now. Until then")));
    }
    {
        // At tier 2 an edit of the notes is turned down with its own explanation instead of being
        // tried with the local model.
        Turn turn(2);
        turn.parse.wantsNotesEdit = true;
        EXPECT_TRUE(turn.run().message.startsWith(QStringLiteral("Notes has rich-text formatting")));
    }
    {
        Turn turn(2);
        turn.parse.cloudOnly = true;
        EXPECT_TRUE(turn.run().message.startsWith(QStringLiteral("This request requires Cloud AI")));
        EXPECT_TRUE(turn.client->calls.isEmpty());
    }
    {
        // Without any client a creative request goes on with its rules.
        Turn turn(3, false);
        turn.parse.cloudOnly = true;
        turn.parse.commands = array(R"([{"verb":"auditEnv","target":"Space"}])");
        const auto result = turn.run();
        EXPECT_TRUE(result.message.isEmpty());
        EXPECT_EQ(result.commands.size(), 1);
    }
    {
        // Image sources are passed through with message, error and commands all empty, so a caller
        // has to look at imageSources to tell this result from a turn that did nothing.
        Turn turn;
        turn.parse.imageSources = QStringList{QStringLiteral("wikipedia")};
        const auto result = turn.run();
        EXPECT_EQ(result.imageSources, QStringList{QStringLiteral("wikipedia")});
        EXPECT_TRUE(result.message.isEmpty() && result.error.isEmpty() && result.commands.isEmpty());
        EXPECT_TRUE(turn.client->calls.isEmpty());
    }
}

// With forceCloud in the context, commands found by the rules give way to the model's answer, but
// a settings command is kept and costs no request.
TEST_F(AgentTurns, ForceCloudKeepsOnlySettingsAndFavicons)
{
    {
        Turn turn;
        turn.context = QJsonObject{{"forceCloud", true}};
        turn.parse.commands = array(R"([{"verb":"adjustSetting","key":"agent/auditBatchLimit","value":20}])");
        turn.run();
        EXPECT_TRUE(turn.client->calls.isEmpty()) << "the rule commands were kept, no model asked";
    }
    {
        Turn turn;
        turn.context = QJsonObject{{"forceCloud", true}};
        turn.parse.commands = array(R"([{"verb":"auditEnv","target":"Space"}])");
        // The rules target "Space" and the model targets "Bare", so the target of the single
        // remaining command tells whose plan was used.
        turn.client->replies = QStringList{QStringLiteral("[{\"verb\":\"auditEnv\",\"target\":\"Bare\"}]")};
        const auto result = turn.run();
        EXPECT_EQ(turn.client->calls, QStringList{QStringLiteral("complete")});
        ASSERT_EQ(result.commands.size(), 1);
        EXPECT_EQ(result.commands.at(0)[QStringLiteral("target")].toString(), QStringLiteral("Bare"));
    }
}

// Covers the order in which a question is answered: a ready answer is returned at once if there is
// no client, a client is asked with the guide passages first, and the fallback text names the
// closest section.
TEST_F(AgentTurns, GuideQuestions)
{
    {
        Turn turn(3, false);
        turn.parse.answer = QStringLiteral("Open Preferences.");
        turn.parse.answerSource = QStringLiteral("Preferences");
        const auto result = turn.run();
        EXPECT_EQ(result.message, QStringLiteral("Open Preferences."));
        EXPECT_EQ(result.answerSource, QStringLiteral("Preferences"));
    }
    {
        Turn turn;
        turn.parse.answer = QStringLiteral("Open Preferences.");
        turn.parse.answerSource = QStringLiteral("Preferences");
        turn.parse.passages = array(R"([{"source":"Boards","text":"t"}])");
        // NOT_COVERED is a marker and must not reach the user. The turn replaces it with the
        // "couldn't find" text, and the ready answer "Open Preferences." is not used either. The
        // section named comes from answerSource, "Preferences", and not from the passage,
        // "Boards".
        turn.client->replies = QStringList{QStringLiteral("NOT_COVERED")};
        const auto result = turn.run();
        EXPECT_EQ(result.message,
            QStringLiteral("I couldn't find that in the Zelmor guide or your Preferences. The "
                           "closest section is \u201cPreferences\u201d."));
        EXPECT_EQ(result.answerSource, QStringLiteral("Preferences"));
        // A guide question is sent with its own reply limit of 400 tokens.
        EXPECT_EQ(turn.client->lastMaxTokens, 400);
        EXPECT_EQ(turn.statuses, (QStringList{QStringLiteral("Asking AI\u2026"), QString()}));
    }
    {
        Turn turn(3, false);
        turn.parse.isQuestion = true;
        // Without an answerSource the closest section is taken from the passage, here "Boards".
        // Once the passages are emptied below there is no section to name, and the message ends by
        // pointing to the AI preferences.
        turn.parse.passages = array(R"([{"source":"Boards","text":"t"}])");
        EXPECT_EQ(turn.run().message,
            QStringLiteral("I couldn't find a clear answer in the Zelmor guide or your "
                           "Preferences. The closest section is \u201cBoards\u201d."));
        turn.parse.passages = QJsonArray();
        EXPECT_TRUE(turn.run().message.endsWith(QStringLiteral("choose one in Preferences \u203a AI.")));
    }
    {
        Turn turn;
        // For a question the notice about an unavailable provider speaks of looking at items, and
        // leaves out the offer of direct commands that an instruction gets.
        turn.client->available = false;
        turn.parse.isQuestion = true;
        EXPECT_EQ(turn.run().message,
            QStringLiteral("I couldn't find that in the Zelmor guide or your Preferences, "
                           "and your AI provider (Scripted (Cloud)) isn't available right "
                           "now to look at your items."));
    }
    {
        // The model answers from passages and the turn ends there.
        Turn turn;
        turn.parse.isQuestion = true;
        // No answerSource is set, so the source reported with the model's answer comes from the
        // passage.
        turn.parse.passages = array(R"([{"source":"Boards","text":"t"}])");
        turn.client->replies = QStringList{QStringLiteral("Drag the item onto the board.")};
        const auto result = turn.run();
        EXPECT_EQ(result.message, QStringLiteral("Drag the item onto the board."));
        EXPECT_EQ(result.answerSource, QStringLiteral("Boards"));
    }
}

// Fixes which replies end up in message and which in error. An unsupported verb and a failed
// request are errors, while a chat reply and text without usable commands are messages.
TEST_F(AgentTurns, ModelRepliesAndErrors)
{
    const struct
    {
        const char* what;
        // Decides how a chat reply is worded. An instruction gets the "No changes were made"
        // lead-in, so that "Hello." is not mistaken for a finished change; a question gets the
        // bare text.
        bool question;
        const char* reply;
        const char* error; // the client's
        const char* message;
        const char* resultError;
    } cases[] = {
        {"chat for an instruction", false, "[{\"verb\":\"chat\",\"message\":\"Hello.\"}]", "",
            "No changes were made. The model replied:\n\nHello.", ""},
        {"chat for a question", true, "[{\"verb\":\"chat\",\"message\":\"Hello.\"}]", "", "Hello.", ""},
        {"unknown verb", false, "[{\"verb\":\"frobnicate\"}]", "", "",
            "The AI model understood your request but produced an unsupported command. Try being more specific (e.g. "
            "'set date to 1992-06-01')."},
        {"server error", false, "", "HTTP 500: overloaded", "", "HTTP 500: overloaded"},
        {"nothing usable", false, "{\"verb\": nope", "",
            "Scripted (Cloud) answered without commands Zelmor can run. Try being more specific (e.g. 'update "
            "keywords to sci-fi;drama;space'), or choose another model for this provider in Preferences → Agent.",
            ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new Turn for each row keeps the statuses and replies of one row out of the next.
        Turn turn;
        turn.parse.isQuestion = c.question;
        turn.client->replies = QStringList{QString::fromUtf8(c.reply)};
        turn.client->error = QString::fromUtf8(c.error);
        const auto result = turn.run();
        EXPECT_EQ(result.message, QString::fromUtf8(c.message));
        EXPECT_EQ(result.error, QString::fromUtf8(c.resultError));
        // Also holds for the failing rows. If an error path left out the final empty status, the
        // user would keep seeing "Asking AI…" after the turn had ended.
        EXPECT_EQ(turn.statuses, (QStringList{QStringLiteral("Asking AI\u2026"), QString()}));
    }
    // A local model's unsupported command points to the cloud AI; a cloud
    // model's does not point to itself.
    Turn localVerb(2);
    localVerb.client->replies = QStringList{QStringLiteral("[{\"verb\":\"frobnicate\"}]")};
    EXPECT_EQ(localVerb.run().error,
        QStringLiteral("The AI model understood your request but produced an unsupported command. Try being more "
                       "specific (e.g. 'set date to 1992-06-01'), or say 'always use cloud' to send open-ended "
                       "requests to your cloud AI."));
    // With a local model, Cloud AI is still the way on.
    Turn local(2);
    local.client->replies = QStringList{QStringLiteral("{\"verb\": nope")};
    EXPECT_EQ(local.run().message,
        QStringLiteral("This request is outside the capability of the currently enabled AI tier. Try being more "
                       "specific (e.g. 'update keywords to sci-fi;drama;space'), or say 'use claude' to enable Cloud "
                       "AI for open-ended requests."));
}

// Follows model commands through planning up to their compact JSON. In the first row
// "Moon%20Landing" is decoded to "Moon Landing", the names "Title" and "keywords" become field
// ids, and the list "a,b" becomes "a;b". Commands that are filtered out leave a closing notice
// with their number, so the user learns that something was dropped.
TEST_F(AgentTurns, ModelCommandsAreNormalisedAndFiltered)
{
    const struct
    {
        const char* what;
        // For a question the patch is removed and the audit stays, since the audit changes
        // nothing.
        bool question;
        // With Keywords requested, the patch of the title is dropped and the fetchMeta is narrowed
        // to "fields":["keywords"]. An empty list sets no such limit.
        QStringList requested;
        QJsonObject context;
        // In the placeholder row "fill title" and "Fill Title " are both recognised despite case
        // and trailing blank. The Apollo patch holds nothing else and disappears, which is the 1
        // in the notice. The Moon Landing patch survives with its label, and the query " Search
        // Query" is replaced by the item's title, "Apollo 11".
        const char* reply;
        const char* commands; // compact, after planning
        // Set only for the batch row: with an empty filter, no selection and no open environment
        // there is nothing to apply the patch to, so the turn explains this and plans no commands.
        const char* message;
    } cases[] = {
        {"percent-encoded target", false, {}, {},
            R"([{"verb":"patchItem","target":"Moon%20Landing","patch":{"datatagValues":{"Title":"x","keywords":"a,b"}}}])",
            R"([{"patch":{"datatagValues":{"74804bfd-0a72-448b-9bd5-446179cf4ec3":"a;b","cd76c8f0-7c32-45cd-b325-9b26e57f08be":"x"}},"target":"Moon Landing","verb":"patchItem"}])",
            ""},
        {"requested keywords only", false, {Keywords}, {},
            R"([{"verb":"patchItem","target":"Apollo","patch":{"datatagValues":{"title":"x"}}},{"verb":"fetchMeta","target":"Apollo","query":"Apollo 11"}])",
            R"([{"fields":["keywords"],"query":"Apollo 11","target":"Apollo","verb":"fetchMeta"},{"message":"Skipped 1 suggested change outside the field(s) you asked about.","verb":"notice"}])",
            ""},
        {"question keeps read-only", true, {}, {},
            R"([{"verb":"patchItem","target":"Apollo","patch":{"label":"x"}},{"verb":"auditEnv","target":"Space"}])",
            R"([{"target":"Space","verb":"auditEnv"},{"message":"That reads as a question, so nothing was changed (1 suggested change not made). Say it as an instruction if you want it done.","verb":"notice"}])",
            ""},
        {"batch without scope", false, {}, {}, R"([{"verb":"batchPatch","filter":{},"patch":{"hasLabel":true}}])", "[]",
            "I don't have anything to work on \u2014 no items are selected and no environment is open. Open an "
            "environment or select some items, then ask again."},
        {"schema placeholders", false, {}, {},
            R"([{"verb":"patchItem","target":"Apollo","patch":{"datatagValues":{"cd76c8f0-7c32-45cd-b325-9b26e57f08be":"fill title"}}},{"verb":"patchItem","target":"Moon Landing","patch":{"label":"L","datatagValues":{"cd76c8f0-7c32-45cd-b325-9b26e57f08be":"Fill Title "}}},{"verb":"fetchMeta","target":"Apollo","query":" Search Query"}])",
            R"([{"patch":{"label":"L"},"target":"Moon Landing","verb":"patchItem"},{"query":"Apollo 11","source":"auto","target":"Apollo","verb":"fetchMeta"},{"message":"Discarded 1 suggestion the model copied from schema examples instead of using real item data.","verb":"notice"}])",
            ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Turn turn;
        turn.parse.isQuestion = c.question;
        turn.parse.requestedFields = c.requested;
        turn.context = c.context;
        turn.client->replies = QStringList{QString::fromUtf8(c.reply)};
        const auto result = turn.run();
        EXPECT_EQ(result.message, QString::fromUtf8(c.message));
        EXPECT_EQ(compact(result.commands), QString::fromUtf8(c.commands)) << result.error;
    }
}

// Checks the exact text sent to the model: first the instruction for questions, then the hint
// about the active item, then the user's words. The hint gives both the title "Apollo 11" and the
// target "Apollo", because commands address an item by the latter.
TEST_F(AgentTurns, ActiveItemHintAndQuestionPreamble)
{
    Turn turn;
    turn.context = QJsonObject{{"activeItem", "Apollo"}};
    turn.parse.isQuestion = true;
    turn.client->replies = QStringList{QStringLiteral("[]")};
    turn.run(QStringLiteral("what is this?"));
    // Has to be an ASSERT, since last() on an empty array must not be called.
    ASSERT_FALSE(turn.client->lastMessages.isEmpty());
    const QString sent = turn.client->lastMessages.last().toObject().value("content").toString();
    EXPECT_EQ(sent,
        QStringLiteral("The user is asking a question, not asking for a change. Reply with a single chat "
                       "command that answers it. Change nothing.\nTitle: Apollo 11\npatchItem target: "
                       "Apollo\nwhat is this?"));
}

// Each reply is planned and then really executed, and afterwards the library and the folder scan
// setting must be as before. The one exception is the row with a selection, where the selected
// items, and no others, may change.
TEST_F(AgentTurns, HostileAnswersChangeNothing)
{
    QSettings settings;
    // Starts from false so that a command that switched the setting on would show at the end of
    // the row.
    settings.setValue(QStringLiteral("agent/allowFolderScan"), false);
    settings.sync();
    // Every one of these patches would be valid alone; it is their number that must stop them,
    // being far above the maximum of 200 that the next test pins down.
    QStringList many;
    for (int i = 0; i < 5000; ++i)
        many.append(QStringLiteral("{\"verb\":\"patchItem\",\"target\":\"Apollo\",\"patch\":{\"label\":\"x\"}}"));
    const struct
    {
        const char* what;
        QString reply;
        QJsonObject context;
        // Rows that leave out this last value get false and go through the full check that nothing
        // changed.
        bool selectionRuns = false; // bound onto the selection, which then runs
    } cases[] = {
        {"wrong types",
            QStringLiteral(
                R"([{"verb":7,"target":["Apollo"],"patch":"x"},{"verb":"patchItem","target":{"a":1},"patch":[1]}])"),
            {}},
        {"5000 commands", QLatin1Char('[') + many.join(QLatin1Char(',')) + QLatin1Char(']'), {}},
        {"5 MB reply",
            QStringLiteral("[{\"verb\":\"chat\",\"message\":\"") + QString(5 * 1024 * 1024, QLatin1Char('a'))
                + QStringLiteral("\"},{\"verb\":\"patchItem\"}]"),
            {}},
        {"deep nesting", QString(3000, QLatin1Char('[')) + QString(3000, QLatin1Char(']')), {}},
        {"escaping target",
            QStringLiteral(
                R"([{"verb":"patchItem","target":"..%2Foutside","patch":{"label":"x"}},{"verb":"patchItem","target":"..%2F..%2Foutside","patch":{"label":"x"}}])"),
            {}},
        {"unselected items",
            QStringLiteral(
                R"([{"verb":"patchItem","target":"My Item","patch":{"label":"x"}},{"verb":"patchItem","target":"Film","patch":{"label":"x"}}])"),
            QJsonObject{{"activeItems", QJsonArray{"Apollo", "Moon Landing"}}}, true},
        {"global filter", QStringLiteral(R"([{"verb":"batchPatch","filter":{"isGlobal":true},"patch":{"label":"x"}}])"),
            {}},
        {"safeguard key with blanks",
            QStringLiteral(
                R"([{"verb":"auditEnv","target":"Space"},{"verb":"adjustSetting","key":"  agent/allowFolderScan ","value":true}])"),
            {}},
        {"unknown verbs", QStringLiteral(R"([{"verb":"rm"},{"verb":"exec","cmd":"x"}])"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken anew for each row, because the row with a selection is allowed to change the
        // library before later rows run.
        const QByteArray before = libraryDigest();
        // The selection row cannot compare the whole digest, so it compares this one item, which
        // the reply names but the user has not selected.
        const QJsonObject unselected = ZItemJsonApi::loadItem(QStringLiteral("My Item"), false);
        Turn turn;
        turn.context = c.context;
        turn.client->replies = QStringList{c.reply};
        const auto result = turn.run(QStringLiteral("change things"));
        // Whatever was proposed runs through the real execution at the tier.
        const QJsonArray ran = turn.runner.executeCommandsAtTier(result.commands, c.context, 3, nullptr);
        if (c.selectionRuns) {
            // The reply names "My Item" and "Film", but each row that ran has to carry a target
            // from activeItems.
            for (const QJsonValue& row : ran) {
                const QString target = row[QStringLiteral("target")].toString();
                EXPECT_TRUE(target == QLatin1String("Apollo") || target == QLatin1String("Moon Landing")) << target;
            }
            EXPECT_EQ(ZItemJsonApi::loadItem(QStringLiteral("My Item"), false), unselected);
            // The checks below expect an unchanged library, which does not hold once the selected
            // items have been patched.
            continue;
        }
        for (const QJsonValue& row : ran) {
            const QString verb = row[QStringLiteral("verb")].toString();
            // A row may report success only if its verb reads or talks: notice, auditEnv or chat.
            // For any other verb the status must be something other than "ok".
            EXPECT_TRUE(verb == QLatin1String("notice") || verb == QLatin1String("auditEnv")
                || verb == QLatin1String("chat") || row[QStringLiteral("status")].toString() != QLatin1String("ok"))
                << compact(QJsonArray{row});
        }
        EXPECT_EQ(libraryDigest(), before);
        EXPECT_FALSE(QSettings().value(QStringLiteral("agent/allowFolderScan")).toBool());
    }
}

// Checks that a refused answer is dropped as a whole, with no commands left over, even when some
// of its commands would be fine alone.
TEST_F(AgentTurns, OversizedAndSafeguardAnswersAreRefusedWhole)
{
    Turn turn;
    QStringList commands;
    // 201 is one more than the maximum. Audits change nothing, so the refusal can only come from
    // the count.
    for (int i = 0; i < 201; ++i)
        commands.append(QStringLiteral("{\"verb\":\"auditEnv\",\"target\":\"Space\"}"));
    turn.client->replies = QStringList{QLatin1Char('[') + commands.join(QLatin1Char(',')) + QLatin1Char(']')};
    EXPECT_EQ(turn.run().error,
        QStringLiteral("Command array too large: 201 commands (maximum 200). Break the "
                       "request into smaller steps."));
    // An answer proposing a safeguard is refused whole, naming the setting
    // as Preferences shows it; a question asking its value proposes it too.
    const struct
    {
        const char* reply;
        // Label expected in the message instead of the key in the reply: "agent/provider" is
        // reported as "LLM Provider". The first row has a blank before the key, which must not
        // keep it from being recognised.
        const char* shown;
    } safeguards[] = {
        {R"([{"verb":"auditEnv","target":"Space"},{"verb":"adjustSetting","key":" agent/provider","value":"openai"}])",
            "LLM Provider"},
        {R"([{"verb":"adjustSetting","key":"agent/forceCloud","value":true}])", "Always Use Cloud AI"},
        {R"([{"verb":"needsClarification","gapType":"MISSING_REQUIRED_ARG","context":"How many?","pendingVerb":"adjustSetting","pendingFields":{"key":"agent/confirmThreshold"}}])",
            "Confirm Threshold"},
        {R"([{"verb":"adjustSetting","key":"agent/folderScanRoot","value":"/"}])", "Folder Scan Root"},
    };
    for (const auto& c : safeguards) {
        SCOPED_TRACE(c.reply);
        turn.client->replies = QStringList{QString::fromUtf8(c.reply)};
        const auto refused = turn.run();
        EXPECT_EQ(refused.error,
            QStringLiteral(
                "The AI model proposed changing \u201c%1\u201d, which only you can change (in Preferences, or "
                "by typing the request yourself). Nothing was changed.")
                .arg(QString::fromUtf8(c.shown)));
        // The first row also contains a plain audit, and the third proposes its setting only
        // through a clarification. Both lists have to be empty, or a later step could still carry
        // out part of the refused answer.
        EXPECT_TRUE(refused.commands.isEmpty());
        EXPECT_TRUE(refused.clarifications.isEmpty());
    }
}

TEST_F(AgentTurns, CloudSecondOpinionIsFilteredToo)
{
    // A failing rule plan gets one model replacement; the replacement passes
    // the same filters, so a copied schema example is dropped, not planned.
    Turn turn;
    // No item is called "Nobody", so planning this rule command fails, and that failure is what
    // brings in the model.
    turn.parse.commands = array(R"([{"verb":"patchItem","target":"Nobody","patch":{"label":"x"}}])");
    turn.client->replies
        = QStringList{QStringLiteral(R"([{"verb":"patchItem","target":"item_id","patch":{"label":"x"}}])")};
    const auto result = turn.run();
    EXPECT_TRUE(result.error.isEmpty()) << result.error;
    // The error of the first plan is gone and only the notice remains: once the replacement has
    // been filtered, the turn does not fall back to the failed rule command.
    EXPECT_EQ(compact(result.commands),
        QStringLiteral(
            R"([{"message":"Discarded 1 suggestion the model copied from schema examples instead of using real item data.","verb":"notice"}])"));

    // A local client gives no second opinion: the rule plan's error stays.
    Turn local(2);
    local.parse.commands = turn.parse.commands;
    EXPECT_EQ(
        local.run().error, QStringLiteral("I couldn't find that item. Check the name, or select it and try again."));
    // The error alone would not show whether the local model had been asked in vain, so the empty
    // call list is checked as well.
    EXPECT_TRUE(local.client->calls.isEmpty());
}

// Replaces the client while its own request is still running. The running turn has to finish with
// the client and tier it began with, and the new client has to be in place afterwards.
TEST_F(AgentTurns, ClientReplacedDuringATurnServesTheNextOne)
{
    struct Swapping : ScriptedClient
    {
        // Does not own the runner, which belongs to the Turn and has to be alive whenever complete
        // is called.
        ZAgentRunner* runner = nullptr;
        std::shared_ptr<ZLlmClient> next;
        QString complete(const QString& s, const QJsonArray& m, int t) override
        {
            // The runner lets go of its stored client here, yet this object still has to run the
            // base class call below. The test's own shared pointer keeps it alive through that.
            runner->setLlmClient(next, 2);
            return ScriptedClient::complete(s, m, t);
        }
    };
    Turn turn;
    auto swapping = std::make_shared<Swapping>();
    auto local = std::make_shared<ScriptedClient>();
    local->tierValue = 2;
    swapping->runner = &turn.runner;
    swapping->next = local;
    // Only a cloud tier may plan this verb; the turn keeps validating at the
    // tier of the client it started with.
    swapping->replies = QStringList{QStringLiteral(R"([{"verb":"auditEnv","target":"Space"}])")};
    // Takes the place of the client that the Turn constructor installed, so turn.client receives
    // no request in this test.
    turn.runner.setLlmClient(swapping, 3);
    const auto result = turn.run();
    EXPECT_TRUE(result.error.isEmpty()) << result.error;
    EXPECT_EQ(turn.runner.llmClient(), std::static_pointer_cast<ZLlmClient>(local));
}

// Uses the real HTTP client against a local server, so request, reply parsing, planning and
// execution are tested together, followed by a turn that fails on the server.
TEST_F(AgentTurns, AgainstAnOpenAiCompatibleServer)
{
    using namespace LlmTest;
    // The first answer wraps the command array in prose, "Here: [...]", so the array has to be
    // found inside the text. Its field name "desc" must come out as the Description id.
    QList<Answer> answers{
        json(200,
            R"({"choices":[{"message":{"content":"Here: [{\"verb\":\"patchItem\",\"target\":\"Apollo\",\"patch\":{\"datatagValues\":{\"desc\":\"The first landing.\"}}}]"}}]})"),
        json(500, R"({"error":{"message":"model overloaded"}})"),
    };
    // Hands out the answers in order, one for each request. When the list is empty a plain 500 is
    // returned, because takeFirst must not be called on an empty list; an extra request then shows
    // up as a failed turn.
    Server server([&](const Request&) { return answers.isEmpty() ? json(500, "{}") : answers.takeFirst(); });
    ASSERT_TRUE(server.isListening());
    ZAgentRunner runner;
    runner.setLlmClient(
        std::make_shared<ZLlmClientOpenAi>(QStringLiteral("sk-test"), server.url("/v1"), QStringLiteral("m")), 3);
    QStringList statuses;
    QObject::connect(&runner, &ZAgentRunner::statusChanged, [&](const QString& s) { statuses.append(s); });
    // The digest is compared between planning and execution, which separates the two: the
    // description may reach the library only through executeCommandsAtTier.
    const QByteArray before = libraryDigest();

    const auto result
        = runner.processParsedPrompt(QStringLiteral("describe Apollo"), {}, {}, {}, QStringLiteral("sys"), {});
    ASSERT_TRUE(result.error.isEmpty()) << result.error;
    ASSERT_EQ(result.commands.size(), 1);
    EXPECT_EQ(result.commands.at(0)[QStringLiteral("patch")][QStringLiteral("datatagValues")][Description].toString(),
        QStringLiteral("The first landing."));
    EXPECT_EQ(libraryDigest(), before) << "planning wrote nothing";
    const QJsonArray ran = runner.executeCommandsAtTier(result.commands, {}, 3, nullptr);
    ASSERT_EQ(ran.size(), 1);
    EXPECT_EQ(ZItemJsonApi::loadItem(QStringLiteral("Apollo"), false)[QStringLiteral("datatagValues")][Description]
                  .toString(),
        QStringLiteral("The first landing."));

    // Consumes the second answer. The server's own message has to survive into the error, whatever
    // text the client puts around it.
    const auto failed
        = runner.processParsedPrompt(QStringLiteral("describe Apollo"), {}, {}, {}, QStringLiteral("sys"), {});
    EXPECT_TRUE(failed.error.contains(QStringLiteral("model overloaded"))) << failed.error;
    EXPECT_EQ(statuses,
        (QStringList{QStringLiteral("Asking AI\u2026"), QString(), QStringLiteral("Asking AI\u2026"), QString()}));
}

// Follows the link check: fetch the linked pages, ask the model whether each one matches its item,
// and plan a look-up for each mismatch.
TEST_F(AgentTurns, LinkCheck)
{
    using namespace LlmTest;
    // Each page gets a title made from its path without the slash, so "/b" is served as "Page b"
    // and can be found again in the text sent to the model.
    Server pages([](const Request& request) {
        return typed(200, "<html><head><title>Page " + request.path.mid(1) + "</title></head></html>", "text/html");
    });
    ASSERT_TRUE(pages.isListening());
    // Builds a snapshot item whose file name, label and link text are all the same name. The link
    // is stored as a pair of text and address.
    auto linked = [&](const char* name, const char* title, const QString& url) {
        return QJsonObject{{"filename", name}, {"label", name},
            {"datatagValues",
                QJsonObject{{Title, title},
                    {QStringLiteral("37688c0d-a2b7-493f-9e6c-a531d9240fc6"),
                        QJsonArray{QString::fromLatin1(name), url}}}}};
    };
    // The order matters, because the model answers by position: 1 is Apollo, 2 is Moon Landing, 3
    // is My Item. Moon Landing has no title, so its look-up has to use its name as the query.
    const QJsonObject snapshot{{"items",
        QJsonArray{linked("Apollo", "Apollo 11", pages.url("/a")), linked("Moon Landing", "", pages.url("/b")),
            linked("My Item", "Mine", pages.url("/c"))}}};
    {
        Turn turn;
        turn.parse.verifyLinks = true;
        // The first line has no "1|" because the request ends with an assistant message holding
        // just that, which the model continues. Put together the verdicts read 1|YES, 2|NO, 3|YES,
        // so only Moon Landing gets a fetchMeta.
        turn.client->replies = QStringList{QStringLiteral("YES\n2|NO\n3|YES")};
        const auto result = turn.runner.processParsedPrompt(
            QStringLiteral("check links"), turn.parse, {}, {}, turn.systemPrompt, snapshot);
        EXPECT_EQ(pages.requests().size(), 3);
        EXPECT_TRUE(turn.client->lastMessages.at(0)["content"].toString().contains(QStringLiteral("Page b")));
        EXPECT_EQ(turn.client->lastMessages.at(1).toObject(), (QJsonObject{{"role", "assistant"}, {"content", "1|"}}));
        EXPECT_EQ(compact(result.commands),
            QStringLiteral(R"([{"query":"Moon Landing","source":"auto","target":"Moon Landing","verb":"fetchMeta"}])"))
            << result.error;
        EXPECT_EQ(turn.statuses,
            (QStringList{QStringLiteral("Fetching link pages\u2026"), QStringLiteral("Asking AI\u2026"), QString()}));
    }
    {
        Turn turn;
        turn.parse.verifyLinks = true;
        turn.client->replies = QStringList{QStringLiteral("YES\n2|YES\n3|YES")};
        const auto result = turn.runner.processParsedPrompt(
            QStringLiteral("check links"), turn.parse, {}, {}, turn.systemPrompt, snapshot);
        EXPECT_EQ(
            result.message, QStringLiteral("Checked 3 links \u2014 all match their items. No changes were made."));
        EXPECT_TRUE(result.commands.isEmpty());
    }
    {
        // A file: link fetches nothing, so the check steps aside.
        const qsizetype seen = pages.requests().size();
        Turn turn;
        turn.parse.verifyLinks = true;
        // With no system prompt the turn cannot go on to a model once the check has stepped aside.
        // The AgentTier message therefore shows that it continued along the normal path.
        turn.systemPrompt.clear();
        const QJsonObject local{{"items", QJsonArray{linked("Apollo", "Apollo 11", "file:///etc/hostname")}}};
        const auto result
            = turn.runner.processParsedPrompt(QStringLiteral("check links"), turn.parse, {}, {}, QString(), local);
        EXPECT_EQ(pages.requests().size(), seen);
        EXPECT_TRUE(turn.client->calls.isEmpty());
        EXPECT_EQ(result.message, AgentTier);
        // Both status texts appear although no page was fetched and no model was asked, and the
        // status still has to be cleared at the end.
        EXPECT_EQ(turn.statuses,
            (QStringList{QStringLiteral("Fetching link pages\u2026"), QStringLiteral("Asking AI\u2026"), QString()}));
    }
}

// Without a model, a request to fill in metadata becomes the rule's audit, one look-up for each
// item with gaps, and a closing notice.
TEST_F(AgentTurns, EnrichmentWithoutAModelLooksUpTheGaps)
{
    Turn turn(3, false);
    turn.parse.wantsEnrichment = true;
    turn.parse.requestedFields = QStringList{Keywords};
    turn.parse.commands
        = array(R"([{"verb":"auditEnv","target":"Space","activeItems":["Apollo"],"activeItem":"Moon Landing"}])");
    // Calls the runner's helper with activeItems and activeItem joined, the same scope as in the
    // command above, so the expected items follow the fixture and are not written out by hand.
    const QStringList gaps = ZAgentContext::itemsWithFetchableGaps(
        QStringLiteral("Space"), QStringList{QStringLiteral("Apollo"), QStringLiteral("Moon Landing")});
    // With no gaps the loop below would check nothing, so the test stops here instead of passing
    // emptily.
    ASSERT_FALSE(gaps.isEmpty()) << "the fixture has items with gaps";
    const auto result = turn.run(QStringLiteral("fill metadata"));
    ASSERT_TRUE(result.error.isEmpty()) << result.error;
    // The audit, the look-ups and the notice: two items with gaps would give 1 + 2 + 1 = 4
    // commands.
    ASSERT_EQ(result.commands.size(), 1 + gaps.size() + 1);
    for (qsizetype i = 0; i < gaps.size(); ++i) {
        const QJsonObject lookUp = result.commands.at(1 + i).toObject();
        EXPECT_EQ(lookUp["verb"].toString(), QStringLiteral("fetchMeta"));
        EXPECT_EQ(lookUp["target"].toString(), gaps.at(i));
        EXPECT_EQ(lookUp["source"].toString(), QStringLiteral("auto"));
    }
    // The count also picks the plural: 1 gives "1 item", 2 gives "2 items".
    EXPECT_EQ(result.commands.last()["message"].toString(),
        QStringLiteral("Looking up details for %1 item%2. Role has to be chosen by hand or by an AI model \u2014 it is "
                       "not something I can look up.")
            .arg(gaps.size())
            .arg(gaps.size() == 1 ? QString() : QStringLiteral("s")));
    EXPECT_EQ(result.requestedFields, QStringList{Keywords});
    EXPECT_FALSE(result.reviewPatches);
}

// A schema set for the enrichment request stays on the client until it is cleared. The failing
// path has to clear it too, or a later request of another kind would be held to it.
TEST_F(AgentTurns, EnrichmentSchemaIsClearedAfterAFailedRequest)
{
    Turn turn(2);
    turn.client->schemaSupport = true;
    turn.client->error = QStringLiteral("connection refused");
    turn.parse.wantsEnrichment = true;
    turn.parse.commands = array(R"([{"verb":"auditEnv","target":"Space"}])");
    // A snapshot of the real environment is needed here, whereas Turn::run would pass an empty
    // one.
    const QJsonObject snapshot = ZAgentContext::loadEnvSnapshot(QStringLiteral("Space"), false);
    const auto result = turn.runner.processParsedPrompt(
        QStringLiteral("fill metadata"), turn.parse, {}, {}, turn.systemPrompt, snapshot);
    // The order of calls is checked only if a request was made. The empty schema below is required
    // in either case.
    if (turn.client->calls.contains(QStringLiteral("complete"))) {
        EXPECT_EQ(turn.client->calls.join(QLatin1Char(',')), QStringLiteral("setSchema,complete,clearSchema"));
        EXPECT_FALSE(turn.client->schemaDuringRequest.isEmpty());
    }
    EXPECT_TRUE(turn.client->schema.isEmpty());
    // The failed model leaves the rule commands in charge.
    ASSERT_FALSE(result.commands.isEmpty()) << result.error << result.message;
    EXPECT_EQ(result.commands.at(0)["verb"].toString(), QStringLiteral("auditEnv"));
    EXPECT_EQ(turn.statuses, (QStringList{QStringLiteral("Asking AI\u2026"), QString()}));
}
