// Metadata enrichment turns against a recording server: the cloud JSON form
// with search texts, the local schema form and both line forms, the answers
// that give nothing to propose, the ready answers that need no request, the
// link completion and the batch notice. The requests go through the real
// OpenAI-compatible client; a wrapper gives it a local model's abilities for
// the local forms.
#include "ZAgentContext.h"
#include "ZAgentRunner.h"
#include "ZDataRoot.h"
#include "ZEnvironmentFile.h"
#include "ZItem.h"
#include "ZLlmClientOpenAi.h"
#include "tst_llm_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <gtest/gtest.h>

#include <ostream>

// GoogleTest finds PrintTo by argument-dependent lookup, so it must sit in the namespace that
// holds QString; the macros open that namespace when Qt is built with one. With it, a failed
// comparison of QString or QStringList values prints readable text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << text.toStdString();
}
QT_END_NAMESPACE

namespace {

using namespace LlmTest;

const QString Title = QString::fromLatin1(ZAgentContext::TitleField);
const QString Description = QString::fromLatin1(ZAgentContext::DescriptionField);
const QString Keywords = QString::fromLatin1(ZAgentContext::KeywordsField);
const QString Date = QString::fromLatin1(ZAgentContext::DateField);
const QString Link = QString::fromLatin1(ZAgentContext::LinkField);

bool writeItem(const QString& name, const QString& label, const QString& target, const QHash<QString, QString>& values)
{
    ZItem item;
    item.filename = name;
    item.label = label;
    item.hasLabel = !label.isEmpty();
    item.targetType = target.startsWith(QLatin1String("http")) ? QStringLiteral("url") : QStringLiteral("file");
    item.target = target;
    // Each value goes in as a one-element list, so drama;1990s stays one string and is not split
    // into two entries.
    for (auto it = values.begin(); it != values.end(); ++it)
        item.datatagValues.insert(it.key(), QVariantList{it.value()});
    return item.saveToFile();
}

bool writeBoard(const QString& name, const QStringList& names)
{
    // The items stand in one row, 120 apart and 100 wide: three names land at x = 0, 120 and 240
    // with a gap of 20 between them.
    QList<ZItemPlacement> placements;
    for (int i = 0; i < names.size(); ++i) {
        ZItemPlacement placement;
        placement.filename = names.at(i);
        placement.pos = QPointF(120 * i, 40);
        placement.size = QSize(100, 60);
        placements.append(placement);
    }
    return ZEnvironmentFile::write(
        libraryFolder(QStringLiteral("env")).filePath(name + QStringLiteral(".env")), ZEnvironmentData(), placements);
}

// Shelf: a film with a title and nothing else, a web page with only a label,
// and an item that lacks nothing. Tidy: the complete item alone.
void writeLibrary()
{
    // GoogleTest can run a suite's set-up again in one process, for example with --gtest_repeat;
    // the flag limits the writing to the first call. It is raised before the first assertion, so a
    // failed write is reported once and not tried again. The ASSERT macros return from this
    // function only, and need it to return void.
    static bool written = false;
    if (written)
        return;
    written = true;
    ASSERT_TRUE(writeItem(QStringLiteral("Apollo"), QStringLiteral("Apollo"), QStringLiteral("/media/Apollo.mp4"),
        {{Title, QStringLiteral("Apollo 11")}}));
    ASSERT_TRUE(writeItem(
        QStringLiteral("Site"), QStringLiteral("Example Site"), QStringLiteral("https://example.org/page"), {}));
    ASSERT_TRUE(writeItem(QStringLiteral("Done"), QStringLiteral("Done"), QStringLiteral("/docs/done.txt"),
        {{Title, QStringLiteral("Done Film")}, {Keywords, QStringLiteral("drama;1990s")},
            {Description, QStringLiteral("A quiet film about one long summer by the sea.")},
            {Date, QStringLiteral("1999-06-01")}}));
    // The canned answers further down number the film 1 and the web page 2, and the batch test
    // expects the film to be picked at a limit of 1. Changing the names or their order here can
    // break those tests.
    ASSERT_TRUE(writeBoard(QStringLiteral("Shelf"), {"Apollo", "Site", "Done"}));
    ASSERT_TRUE(writeBoard(QStringLiteral("Tidy"), {"Done"}));
}

// QJsonObject keeps its keys sorted, so a command built as verb, target is printed with target
// first. Expected strings have to list the keys in that order.
QString compact(const QJsonArray& value)
{
    return QString::fromUtf8(QJsonDocument(value).toJson(QJsonDocument::Compact));
}

// The real client's requests with the abilities of another model: the tier,
// an assistant prefill and a response schema, recorded around each request.
class Abilities : public ZLlmClient
{
public:
    Abilities(std::shared_ptr<ZLlmClient> inner, int tier, bool prefill, bool schema)
        : m_inner(std::move(inner))
        , m_tier(tier)
        , m_prefill(prefill)
        , m_schema(schema)
    { }
    QString complete(const QString& system, const QJsonArray& messages, int maxTokens) override
    {
        // The log keeps the order of calls, so a test can see that the schema is set before the
        // request and cleared after it. The schema is copied here because it has been cleared
        // again by the time the turn ends.
        calls.append(QStringLiteral("complete"));
        schemaDuringRequest = schema;
        return m_inner->complete(system, messages, maxTokens);
    }
    bool isAvailable() const override { return true; }
    QString tierLabel() const override { return QStringLiteral("Test (Local)"); }
    int tier() override { return m_tier; }
    QString lastError() const override { return m_inner->lastError(); }
    QString unavailableReason() const override { return QString(); }
    bool supportsAssistantPrefill() override { return m_prefill; }
    bool supportsResponseSchema() override { return m_schema; }
    // The schema is only recorded and not handed to the inner client, so a test must look for it
    // in schemaDuringRequest and not in the HTTP body. An empty object counts as clearing.
    void setResponseSchema(const QJsonObject& value) override
    {
        calls.append(value.isEmpty() ? QStringLiteral("clearSchema") : QStringLiteral("setSchema"));
        schema = value;
    }

    QStringList calls;
    QJsonObject schema;
    QJsonObject schemaDuringRequest;

private:
    std::shared_ptr<ZLlmClient> m_inner;
    int m_tier;
    bool m_prefill;
    bool m_schema;
};

// Cloud uses the OpenAI client directly at tier 3; the other three wrap it in Abilities at tier 2.
// LocalSchema claims schema support, LinePrefill claims prefill support and LinePlain claims
// neither.
enum class Form { Cloud, LocalSchema, LinePrefill, LinePlain };

// One enrichment turn with its own server, runner and parse result. A test queues answers with
// reply(), adjusts parse if needed, calls run() and then inspects the result, the recorded
// requests and the statuses. The server's handler and the status lambda both capture this pointer,
// so an object must stay where it was built and must not be copied or moved.
struct Enrichment
{
    // Declared before the server, so the queue exists before the handler can read it and outlives
    // the server on destruction. Keep that order.
    QList<Answer> answers;
    // Answers leave the queue in order. With none left the server replies with status 500, so a
    // test that queues nothing gets a failed request.
    Server server{[this](const Request&) { return answers.isEmpty() ? json(500, "{}") : answers.takeFirst(); }};
    ZAgentRunner runner;
    std::shared_ptr<Abilities> local;
    QStringList statuses;
    AgentParseResult parse;
    QJsonObject context;

    explicit Enrichment(Form form)
    {
        auto real = std::make_shared<ZLlmClientOpenAi>(
            QStringLiteral("sk-test"), server.url(QStringLiteral("/v1")), QStringLiteral("m"));
        if (form == Form::Cloud) {
            runner.setLlmClient(real, 3);
        } else {
            // The flags follow from the form: LinePrefill gives prefill true and schema false,
            // LocalSchema the reverse, LinePlain false for both. In the cloud form local stays
            // null, which the tests use to tell the two apart.
            local = std::make_shared<Abilities>(real, 2, form == Form::LinePrefill, form == Form::LocalSchema);
            runner.setLlmClient(local, 2);
        }
        QObject::connect(&runner, &ZAgentRunner::statusChanged, [this](const QString& s) { statuses.append(s); });
        // By default the parse names no fields and carries one audit of Shelf. Tests that use
        // another board or want no rule commands replace parse.commands before run().
        parse.wantsEnrichment = true;
        parse.commands = QJsonArray{QJsonObject{{"verb", "auditEnv"}, {"target", "Shelf"}}};
    }
    void reply(const QString& content) { answers.append(chatCompletion(content)); }
    // Enters behind the rule parser by handing over the prepared parse; processPrompt, used in the
    // typed tests below, enters before it. The board named here only selects the snapshot, so for
    // another board the audit's target in parse.commands has to change too.
    ZAgentRunner::RunResult run(const QString& board = QStringLiteral("Shelf"))
    {
        return runner.processParsedPrompt(QStringLiteral("fill metadata"), parse, context, QJsonArray(),
            QStringLiteral("You plan agent commands."), ZAgentContext::loadEnvSnapshot(board, false));
    }
    // value() gives an empty request for an index that was not recorded, and that parses to an
    // empty object. A missing request therefore shows up as failed expectations and not as a
    // crash.
    QJsonObject sent(qsizetype index = 0) const
    {
        return QJsonDocument::fromJson(server.requests().value(index).body).object();
    }
};

// The commands for one target and verb, in order.
QJsonArray commandsFor(const QJsonArray& commands, const QString& verb, const QString& target)
{
    // Commands without a target, such as a notice, read as an empty string here and drop out. A
    // loop over an empty result proves nothing, so where a command is expected its presence has to
    // be asserted first.
    QJsonArray found;
    for (const QJsonValue& value : commands) {
        if (value["verb"].toString() == verb && value["target"].toString() == target)
            found.append(value);
    }
    return found;
}

class AgentEnrichment : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { writeLibrary(); }
};

} // namespace

// The film already has the title Apollo 11, so the title its row repeats is not proposed and only
// the keywords remain. The page lacks both and gets both.
TEST_F(AgentEnrichment, EveryFormProposesTheSameGaps)
{
    // The same two answers in each form: keywords for the film, a title for
    // the web page.
    const struct
    {
        const char* what;
        Form form;
        // Keywords come as a JSON list, as the text "space, documentary" and as space;documentary,
        // and must all end as the last of these. The schema reply is also wrapped in a code fence.
        // The prefill reply lacks its "1|" because the request already ended with it: joined, the
        // first line reads 1|Apollo 11|space;documentary.
        QString reply;
    } cases[] = {
        {"cloud JSON", Form::Cloud,
            QStringLiteral(R"([{"n":1,"title":"Apollo 11","keywords":["space","documentary"]},)"
                           R"({"n":2,"title":"Example Site","keywords":["web"]}])")},
        {"local schema", Form::LocalSchema,
            QStringLiteral("```json\n[{\"n\":1,\"title\":\"Apollo 11\",\"keywords\":\"space, documentary\"},"
                           "{\"n\":2,\"title\":\"Example Site\",\"keywords\":[\"web\"]}]\n```")},
        {"line form after the prefill", Form::LinePrefill,
            QStringLiteral("Apollo 11|space;documentary\n2|Example Site|web")},
        {"line form without prefill", Form::LinePlain,
            QStringLiteral("1|Apollo 11|space;documentary\n2|Example Site|web\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Enrichment turn(c.form);
        turn.reply(c.reply);
        const auto result = turn.run();
        ASSERT_TRUE(result.error.isEmpty()) << result.error.toStdString();
        // Both items with gaps are covered by one request, not one each.
        ASSERT_EQ(turn.server.requests().size(), 1);
        EXPECT_EQ(turn.statuses, (QStringList{QStringLiteral("Asking AI\u2026"), QString()}));

        // What each form asks for.
        const QJsonObject sent = turn.sent();
        const QString system = sent["messages"][0]["content"].toString();
        const QJsonArray messages = sent["messages"].toArray();
        const bool jsonForm = c.form == Form::Cloud || c.form == Form::LocalSchema;
        // Comparing with a bool checks both directions: the JSON forms must contain the sentence
        // and the line forms must not.
        EXPECT_EQ(system.contains(QStringLiteral("Respond with ONLY a JSON array")), jsonForm);
        // The local schema form is JSON too, but it must not be asked for search texts; the schema
        // checked below leaves them out as well.
        EXPECT_EQ(system.contains(QStringLiteral("\"search\": the exact Wikipedia")), c.form == Form::Cloud);
        EXPECT_EQ(sent["max_tokens"].toInt(), 2048);
        // With a prefill the last message is the assistant's and holds the start of the answer for
        // the model to continue. Otherwise the user's message ends the request.
        EXPECT_EQ(messages.last()["role"].toString(),
            c.form == Form::LinePrefill ? QStringLiteral("assistant") : QStringLiteral("user"));
        if (c.form == Form::LinePrefill) {
            EXPECT_EQ(messages.last()["content"].toString(), QStringLiteral("1|"));
        }
        if (turn.local) {
            if (c.form == Form::LocalSchema) {
                // Clearing has to follow the request, since the schema would otherwise stay set on
                // the client and bind later requests of another kind.
                EXPECT_EQ(turn.local->calls.join(u','), QStringLiteral("setSchema,complete,clearSchema"));
                // A missing key reads as an empty object, so this check alone would pass on an
                // empty schema. The setSchema entry above shows that the schema was not empty.
                EXPECT_FALSE(turn.local->schemaDuringRequest.value("items")
                                 .toObject()
                                 .value("properties")
                                 .toObject()
                                 .contains("search"));
            } else {
                EXPECT_EQ(turn.local->calls, QStringList{QStringLiteral("complete")});
            }
            EXPECT_TRUE(turn.local->schema.isEmpty());
        }

        // The parser's audit stays first; the proposals follow it.
        ASSERT_FALSE(result.commands.isEmpty());
        EXPECT_EQ(result.commands.at(0)["verb"].toString(), QStringLiteral("auditEnv"));
        const QJsonArray apollo = commandsFor(result.commands, QStringLiteral("patchItem"), QStringLiteral("Apollo"));
        ASSERT_EQ(apollo.size(), 1) << compact(result.commands).toStdString();
        // The whole object is compared, so an extra field such as the repeated title fails the
        // test too.
        EXPECT_EQ(apollo.at(0)["patch"]["datatagValues"].toObject(),
            (QJsonObject{{Keywords, QStringLiteral("space;documentary")}}));
        const QJsonArray site = commandsFor(result.commands, QStringLiteral("patchItem"), QStringLiteral("Site"));
        ASSERT_EQ(site.size(), 1);
        // The web page's patch gains its own address as the link.
        EXPECT_EQ(site.at(0)["patch"]["datatagValues"].toObject(),
            (QJsonObject{{Title, QStringLiteral("Example Site")}, {Keywords, QStringLiteral("web")},
                {Link, QJsonArray{QStringLiteral("Example Site"), QStringLiteral("https://example.org/page")}}}));
        // The gaps a look-up fills are looked up under the item's name.
        const QJsonArray lookUps = commandsFor(result.commands, QStringLiteral("fetchMeta"), QStringLiteral("Apollo"));
        // Without this the loop below would pass on an empty list.
        ASSERT_FALSE(lookUps.isEmpty());
        for (const QJsonValue& lookUp : lookUps)
            EXPECT_EQ(lookUp["query"].toString(), QStringLiteral("Apollo 11"));
        EXPECT_TRUE(commandsFor(result.commands, QStringLiteral("patchItem"), QStringLiteral("Done")).isEmpty());
        // The batch holds a model's proposals, which sets this flag; turns in which the model
        // gives nothing expect it to be false.
        EXPECT_TRUE(result.reviewPatches);
        EXPECT_TRUE(result.requestedFields.isEmpty());
        EXPECT_FALSE(result.snapshot.isEmpty());
    }
}

// A row's search text replaces the default query, the item's own title, when the row number is in
// the batch, the row's title matches the item's and the search is a string that is not blank. Each
// case below breaks at most one of these conditions.
TEST_F(AgentEnrichment, CloudSearchTextsBecomeLookUpQueries)
{
    const struct
    {
        const char* what;
        // Rows with (2019 film) need the x delimiter: the closing parenthesis followed by a quote
        // would end a plain raw string early.
        const char* row; // the film's answer row
        const char* query; // of every look-up for the film
    } cases[] = {
        {"a search for the known title", R"x({"n":1,"title":"Apollo 11","search":"Apollo 11 (2019 film)"})x",
            "Apollo 11 (2019 film)"},
        {"a search under another title", R"({"n":1,"title":"Gemini 4","search":"Gemini 4"})", "Apollo 11"},
        {"a blank search", R"({"n":1,"title":"Apollo 11","search":"   "})", "Apollo 11"},
        {"no search", R"({"n":1,"title":"Apollo 11"})", "Apollo 11"},
        {"a search of the wrong type", R"x({"n":1,"title":"Apollo 11","search":["Apollo 11 (2019 film)"]})x",
            "Apollo 11"},
        {"a row number beyond the batch", R"x({"n":9,"title":"Apollo 11","search":"Apollo 11 (2019 film)"})x",
            "Apollo 11"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Enrichment turn(Form::Cloud);
        // Prose stands before the array, so these cases also need the parser to find the JSON
        // inside the text.
        turn.reply(QStringLiteral("Here you are: [") + QString::fromUtf8(c.row) + QStringLiteral("]"));
        const auto result = turn.run();
        ASSERT_TRUE(result.error.isEmpty()) << result.error.toStdString();
        const QJsonArray lookUps = commandsFor(result.commands, QStringLiteral("fetchMeta"), QStringLiteral("Apollo"));
        ASSERT_FALSE(lookUps.isEmpty()) << compact(result.commands).toStdString();
        for (const QJsonValue& lookUp : lookUps) {
            EXPECT_EQ(lookUp["query"].toString(), QString::fromUtf8(c.query));
            // A search text changes what is looked up, not where: the source stays auto.
            EXPECT_EQ(lookUp["source"].toString(), QStringLiteral("auto"));
        }
        // A search text never reaches another item's look-up or a patch.
        for (const QJsonValue& lookUp :
            commandsFor(result.commands, QStringLiteral("fetchMeta"), QStringLiteral("Site")))
            EXPECT_EQ(lookUp["query"].toString(), QStringLiteral("Example Site"));
        // No row brings keywords and the film's title is already set, so no patch results, not
        // even from the row that calls it Gemini 4.
        EXPECT_TRUE(commandsFor(result.commands, QStringLiteral("patchItem"), QStringLiteral("Apollo")).isEmpty());
    }
}

// With rule commands and named fields, a readable answer that adds nothing drops the audit in
// favour of a message. With an unusable or failed answer and no fields named, the audit stays and
// there is no message. Without rule commands the message tells what the model's answer held.
TEST_F(AgentEnrichment, AnswersWithNothingToPropose)
{
    const QString NotSuggested = QStringLiteral(
        "Couldn't suggest keywords automatically. Try 'update keywords to comedy;drama' to set them directly.");
    const struct
    {
        const char* what;
        bool ruleCommands;
        QStringList fields;
        QString reply; // empty: the server fails the request
        QString message;
        QString commands; // compact, "" for none
    } cases[] = {
        // Only the page lacks a title; an answer that repeats its file name
        // proposes nothing and names what it saw.
        {"names only, fields asked", true, {Title}, QStringLiteral(R"([{"n":2,"title":"site"}])"), NotSuggested, ""},
        {"names only, no rule commands", false, {Title}, QStringLiteral(R"([{"n":2,"title":"site"}])"),
            QStringLiteral("No changes were needed for: site"), ""},
        {"prose only, no rule commands", false, {Title}, QStringLiteral("I cannot help with that."),
            QStringLiteral("No changes were made. The model replied:\n\nI cannot help with that."), ""},
        {"too short an answer keeps the rule audit", true, {}, QStringLiteral("1|"), QString(),
            QStringLiteral(R"([{"target":"Shelf","verb":"auditEnv"}])")},
        {"a failed request keeps the rule audit", true, {}, QString(), QString(),
            QStringLiteral(R"([{"target":"Shelf","verb":"auditEnv"}])")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Enrichment turn(Form::Cloud);
        if (!c.ruleCommands)
            turn.parse.commands = QJsonArray();
        turn.parse.requestedFields = c.fields;
        // An empty reply queues nothing, which makes the server answer with status 500.
        if (!c.reply.isEmpty())
            turn.reply(c.reply);
        const auto result = turn.run();
        // This holds for the failed case too: the 500 is not tried again.
        EXPECT_EQ(turn.server.requests().size(), 1);
        EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
        EXPECT_EQ(result.message, c.message);
        // An empty array would print as [], so it is turned into an empty string to match the
        // table.
        EXPECT_EQ(result.commands.isEmpty() ? QString() : compact(result.commands), c.commands);
        EXPECT_FALSE(result.reviewPatches);
        EXPECT_EQ(turn.statuses, (QStringList{QStringLiteral("Asking AI\u2026"), QString()}));
    }

    // Without rule commands a failed request ends with the server's error.
    Enrichment failed(Form::Cloud);
    // With no audit to fall back on, the failure has to surface as an error, and it carries the
    // text from the server's reply body.
    failed.parse.commands = QJsonArray();
    failed.answers.append(json(503, R"({"error":{"message":"busy"}})"));
    EXPECT_TRUE(failed.run().error.contains(QStringLiteral("busy")));
}

// When the board has no gap for what was asked, the turn ends without a request. The three blocks
// differ in the fields named: keywords, title and none.
TEST_F(AgentEnrichment, ReadyAnswersNeedNoRequest)
{
    {
        // Keywords asked for on a board that has them all.
        Enrichment turn(Form::Cloud);
        // The default audit names Shelf, so it is replaced to match the board whose snapshot is
        // loaded.
        turn.parse.commands = QJsonArray{QJsonObject{{"verb", "auditEnv"}, {"target", "Tidy"}}};
        turn.parse.requestedFields = QStringList{Keywords};
        const auto result = turn.run(QStringLiteral("Tidy"));
        EXPECT_TRUE(turn.server.requests().isEmpty());
        EXPECT_EQ(result.message, QStringLiteral("Keywords are already set for all items."));
        // The message already answers the request, so the audit is dropped here; the plain request
        // in the last block keeps it.
        EXPECT_TRUE(result.commands.isEmpty());
        EXPECT_FALSE(result.snapshot.isEmpty());
    }
    {
        // Another field asked for: the session's own words.
        Enrichment turn(Form::Cloud);
        turn.parse.commands = QJsonArray{QJsonObject{{"verb", "auditEnv"}, {"target", "Tidy"}}};
        turn.parse.requestedFields = QStringList{Title};
        EXPECT_EQ(
            turn.run(QStringLiteral("Tidy")).message, QStringLiteral("All items already have complete metadata."));
    }
    {
        // A plain request: the audit alone is planned, the ready words follow.
        Enrichment turn(Form::Cloud);
        turn.parse.commands = QJsonArray{QJsonObject{{"verb", "auditEnv"}, {"target", "Tidy"}}};
        const auto result = turn.run(QStringLiteral("Tidy"));
        EXPECT_TRUE(turn.server.requests().isEmpty());
        // Because the audit is kept, the sentence moves to followUpMessage and message stays
        // empty.
        EXPECT_TRUE(result.message.isEmpty());
        EXPECT_EQ(compact(result.commands), QStringLiteral(R"([{"target":"Tidy","verb":"auditEnv"}])"));
        EXPECT_EQ(result.followUpMessage, QStringLiteral("All items already have complete metadata."));
    }
}

// The model's answer holds no link; the link comes from the page's own target. It joins the patch
// when no fields are named or when the link is among them, and stays out when keywords alone were
// asked for.
TEST_F(AgentEnrichment, LinkCompletionFollowsTheRequestedFields)
{
    const QString answer = QStringLiteral(R"([{"n":2,"title":"Example Site","keywords":["web"]}])");
    const struct
    {
        const char* what;
        QStringList fields;
        bool link;
    } cases[] = {
        {"no fields named", {}, true},
        {"the link named", {Link, Keywords}, true},
        {"only keywords named", {Keywords}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Enrichment turn(Form::Cloud);
        turn.parse.requestedFields = c.fields;
        turn.reply(answer);
        const auto result = turn.run();
        const QJsonArray site = commandsFor(result.commands, QStringLiteral("patchItem"), QStringLiteral("Site"));
        ASSERT_EQ(site.size(), 1) << compact(result.commands).toStdString() << result.error.toStdString();
        EXPECT_EQ(site.at(0)["patch"]["datatagValues"].toObject().contains(Link), c.link);
        EXPECT_EQ(result.requestedFields, c.fields);
        EXPECT_TRUE(result.reviewPatches);
    }
}

// Two of the board's three items have gaps, the film and the web page. With a limit of 1 the film
// is worked on and the notice says 1 of 2; the complete item is not counted.
TEST_F(AgentEnrichment, ABatchSmallerThanTheGapsSaysSo)
{
    QSettings().setValue(QStringLiteral("agent/auditBatchLimit"), 1);
    Enrichment turn(Form::Cloud);
    turn.reply(QStringLiteral(R"([{"n":1,"title":"Apollo 11","keywords":["space"]}])"));
    const auto result = turn.run();
    // The setting is removed before the first assertion: a failing ASSERT leaves the test at once
    // and would keep the limit at 1 for later tests.
    QSettings().remove(QStringLiteral("agent/auditBatchLimit"));
    ASSERT_FALSE(result.commands.isEmpty()) << result.error.toStdString();
    EXPECT_EQ(result.commands.last().toObject(),
        (QJsonObject{{"verb", "notice"},
            {"message",
                QStringLiteral("Working on 1 of 2 items that need metadata \u2014 ask again to continue with the "
                               "rest.")}}));
    EXPECT_TRUE(commandsFor(result.commands, QStringLiteral("patchItem"), QStringLiteral("Site")).isEmpty());
}

// These turns enter through processPrompt, so the rule parser has to recognise the words and fill
// the parse that the tests above build by hand.
TEST_F(AgentEnrichment, TypedRequestsThroughTheRuleParser)
{
    const QJsonObject shelf{{"activeEnv", "Shelf"}};
    {
        // A model proposes; the parser's audit of the board leads the batch.
        Enrichment turn(Form::Cloud);
        turn.reply(QStringLiteral(R"([{"n":1,"title":"Apollo 11","keywords":["space"]}])"));
        const auto result = turn.runner.processPrompt(QStringLiteral("fill missing metadata"), shelf, {},
            QStringLiteral("You plan agent commands."), ZAgentContext::loadEnvSnapshot(QStringLiteral("Shelf"), false));
        ASSERT_TRUE(result.error.isEmpty()) << result.error.toStdString();
        EXPECT_EQ(turn.server.requests().size(), 1);
        ASSERT_FALSE(result.commands.isEmpty());
        // The typed text names no board, so the audit's target comes from activeEnv.
        EXPECT_EQ(result.commands.at(0).toObject(), (QJsonObject{{"verb", "auditEnv"}, {"target", "Shelf"}}));
        EXPECT_EQ(commandsFor(result.commands, QStringLiteral("patchItem"), QStringLiteral("Apollo")).size(), 1);
        EXPECT_TRUE(result.reviewPatches);
        EXPECT_TRUE(result.requestedFields.isEmpty());
    }
    {
        // Keywords asked for where every item has them: no request at all.
        Enrichment turn(Form::Cloud);
        const auto result = turn.runner.processPrompt(QStringLiteral("suggest keywords"),
            QJsonObject{{"activeEnv", "Tidy"}}, {}, QStringLiteral("You plan agent commands."),
            ZAgentContext::loadEnvSnapshot(QStringLiteral("Tidy"), false));
        EXPECT_TRUE(turn.server.requests().isEmpty());
        EXPECT_EQ(result.message, QStringLiteral("Keywords are already set for all items."));
    }
    {
        // No model: the gaps a look-up can fill are looked up.
        ZAgentRunner runner;
        // No client is set and no snapshot is passed. That is not an error: the request is still
        // answered with look-ups.
        const auto result = runner.processPrompt(QStringLiteral("fill missing metadata"), shelf, {}, {}, {});
        ASSERT_TRUE(result.error.isEmpty()) << result.error.toStdString();
        QStringList targets;
        for (const QJsonValue& value : result.commands) {
            if (value["verb"].toString() == QLatin1String("fetchMeta"))
                targets.append(value["target"].toString());
        }
        // One fetchMeta is expected for each listed item, in the context's order. The next check
        // makes sure that two empty lists were not compared.
        EXPECT_EQ(targets, ZAgentContext::itemsWithFetchableGaps(QStringLiteral("Shelf"), QStringList()));
        EXPECT_FALSE(targets.isEmpty());
        EXPECT_TRUE(result.commands.last()["message"].toString().startsWith(QStringLiteral("Looking up details for")));
    }
}

// The rules' commands are the user's own words only until a model's answer
// joins them: the merged batch is a model's, and a safeguard in it is
// refused.
TEST_F(AgentEnrichment, AModelAnswerJoiningTypedCommandsMakesThemAModels)
{
    // This setting is accepted from the user's own words but refused from a model, so one command
    // shows which origin the runner gave the batch.
    const QJsonObject threshold{{"verb", "adjustSetting"}, {"key", "agent/confirmThreshold"}, {"value", 5}};
    {
        Enrichment turn(Form::Cloud);
        turn.parse.commands.append(threshold);
        turn.reply(QStringLiteral(R"([{"n":1,"title":"Apollo 11","keywords":["space","documentary"]}])"));
        const auto result = turn.run();
        EXPECT_EQ(turn.server.requests().size(), 1);
        EXPECT_EQ(result.origin, ZAgentValidator::Origin::Model);
        // The refusal takes the whole batch: the audit and the keyword patch go with the setting.
        EXPECT_TRUE(result.commands.isEmpty()) << compact(result.commands).toStdString();
        EXPECT_TRUE(result.error.contains(QStringLiteral("agent/confirmThreshold"))) << result.error.toStdString();
    }
    {
        // The model gives nothing: the batch is the rules' alone and stays
        // the user's.
        Enrichment turn(Form::Cloud);
        turn.parse.commands.append(threshold);
        // No answer is queued, so the request fails and nothing joins the rules' commands.
        const auto result = turn.run();
        EXPECT_EQ(turn.server.requests().size(), 1);
        EXPECT_EQ(result.origin, ZAgentValidator::Origin::UserTyped);
        EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
        EXPECT_EQ(result.commands, turn.parse.commands);
    }
}
