/*
 * Tests a line-driven JSON-RPC engine for MCP, its tool-argument checker and its result builders
 * by comparing their output with exact JSON. The fixture Engine hands a line to handleLine,
 * gathers the messages passed to the output callback, and stores tool calls with their completions
 * so that a test can answer them later and in its own order. The engine keeps state between lines
 * (negotiated version, client name, open calls), so a test of session behaviour first sends an
 * initialize line. Requests that carry their version in _meta stand alone. Two tables drive
 * parameterised tests: raw lines with their answers, and schemas with the errors they give.
 */
#include "ZMcpCatalog.h"
#include "ZMcpProtocol.h"
#include "ZMcpWire.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <memory>
#include <vector>

namespace {

// Any JSON value from text (Qt's document only holds objects and arrays).
QJsonValue json(const QByteArray& text)
{
    QJsonParseError error{};
    // The brackets make the text the single element of an array, so 5 becomes [5] and at(0) gives
    // back the number. Text that does not parse leaves an empty array, and at(0) then returns an
    // undefined value on top of the failed expectation.
    const QJsonDocument document = QJsonDocument::fromJson('[' + text + ']', &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text.constData();
    return document.array().at(0);
}

// Compact text of an array or object. A scalar is not kept: toObject() turns it into an empty
// object, so 5 would come out as {}.
QString text(const QJsonValue& value)
{
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
}

const char* kInit = R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"%1",)"
                    R"("clientInfo":{"name":"claude-code"}}})";

// The template already has quotes around the version, so this can only send a string. A test that
// wants a number there builds its own line.
QByteArray initialize(const char* version)
{
    return QString::fromLatin1(kInit).arg(QLatin1String(version)).toUtf8();
}

// Builds a request that names its protocol version itself and so needs no initialize before it.
// The id is pasted in as JSON text: 1 is a number, and a string id has to bring its own quotes.
QByteArray perRequest(const QByteArray& method, const QByteArray& params = "{}", const QByteArray& id = "1",
    const QByteArray& clientInfo = QByteArray())
{
    QByteArray meta = R"("io.modelcontextprotocol/protocolVersion":"2026-07-28",)"
                      R"("io.modelcontextprotocol/clientCapabilities":{})";
    // An empty clientInfo leaves the member out altogether, which is how a test gets a caller
    // without a name.
    if (!clientInfo.isEmpty())
        meta += R"(,"io.modelcontextprotocol/clientInfo":)" + clientInfo;
    // Parsed rather than pasted so that _meta can be inserted as a member. A _meta already present
    // in params would be replaced.
    QJsonObject p = json(params).toObject();
    p.insert(QStringLiteral("_meta"), json('{' + meta + '}'));
    return R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":")" + method + R"(","params":)"
        + QJsonDocument(p).toJson(QJsonDocument::Compact) + '}';
}

struct Call
{
    QString name;
    QJsonObject arguments;
    QString client;
    // Kept so that the call can be completed after handleLine has returned.
    ZMcpProtocol::Completion done;
};

// googletest builds a new fixture object for each test, so no version or open call carries over
// from one test to the next. Within a test both carry over from line to line.
class Engine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A message is one element whatever its kind, so a batch answered by one array counts as
        // one message and two separate answers count as two.
        engine.output = [this](const QJsonValue& message) { sent << message; };
        // Returns without calling done, so the call stays open in the engine until complete()
        // runs. Tests that need an immediate answer, or no handler, replace this one.
        engine.toolHandler = [this](const QString& name, const QJsonObject& arguments, const QString& client,
                                 const ZMcpProtocol::Completion& done) {
            calls.push_back({name, arguments, client, done});
        };
    }

    // The messages one line produces.
    QList<QJsonValue> send(const QByteArray& line)
    {
        // Cleared first, so the returned list holds the messages of this line and none from
        // earlier ones.
        sent.clear();
        engine.handleLine(line);
        return sent;
    }

    // For lines that must give exactly one message. With none, it returns an empty object after
    // the failed expectation, so the test can go on comparing without touching an empty list. An
    // answer that is an array would come back empty too.
    QJsonObject sendOne(const QByteArray& line)
    {
        const QList<QJsonValue> out = send(line);
        EXPECT_EQ(out.size(), 1) << line.constData();
        return out.isEmpty() ? QJsonObject() : out.first().toObject();
    }

    // Finishes a stored call as a backend would and returns what the engine sends for it. The
    // first argument is the place in calls, counted from 0 over the whole test, not the request
    // id; at() throws if there is no such place.
    QList<QJsonValue> complete(int call, const QJsonObject& result)
    {
        sent.clear();
        calls.at(size_t(call)).done(result);
        return sent;
    }

    ZMcpProtocol engine{QStringLiteral("1.13.49")};
    QList<QJsonValue> sent;
    std::vector<Call> calls;
};

// Lines no SDK sends, each after the lines in `before`; `expected` is the
// JSON array of every message the last line produces.
struct RawCase
{
    const char* name;
    std::vector<QByteArray> before;
    QByteArray line;
    // The outer array is the list of messages: [] means silence, [{...}] one answer, and
    // [[{...},{...}]] one message that is itself a batch array.
    QByteArray expected;
};

// googletest finds this through the namespace of the type and prints the case by its name;
// otherwise a failure would show the bytes of the struct.
void PrintTo(const RawCase& c, std::ostream* os)
{
    *os << c.name;
}

// A JSON string with its own quotes and escapes, ready to be pasted in as the message. The x
// delimiter is needed because the text ends with a round bracket followed by a quote, which would
// close a plain raw string too early.
const char* kMissingVersion = R"x("Missing _meta \"io.modelcontextprotocol/protocolVersion\" (supported: 2026-07-28, )x"
                              R"x(or initialize for 2025-11-25, 2025-06-18, 2025-03-26, 2024-11-05)")x";

std::vector<RawCase> rawCases()
{
    const QByteArray missing
        = QByteArray(R"([{"jsonrpc":"2.0","id":%ID,"error":{"code":-32602,"message":)") + kMissingVersion + "}}]";
    // Works on a copy because replace() changes the array in place. The id is JSON text, so 3
    // stays a number while the string r has to come with its quotes.
    auto missingFor = [&](const char* id) { return QByteArray(missing).replace("%ID", id); };
    // For messages that are not objects and so have no id to echo, such as 5 or the 7 inside a
    // batch. It has no outer brackets, so a case can use it alone or inside a batch answer.
    const QByteArray invalidNull = R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})";
    // A batch is refused as a whole: two pings after 2025-06-18 give this single error, not one
    // for each element. An empty batch is refused as well, whereas under 2025-03-26 it gives
    // nothing.
    const QByteArray noBatch = R"([{"jsonrpc":"2.0","id":null,"error":{"code":-32600,)"
                               R"("message":"Batches are not supported by this protocol version"}}])";
    // For a request whose only fault is an id that is null, true or an object; the answer has a
    // null id instead of the bad one. If the method is missing too, the shape is judged first and
    // the message is the plain "Invalid Request".
    const QByteArray badId = R"([{"jsonrpc":"2.0","id":null,"error":{"code":-32600,)"
                             R"("message":"Invalid Request: id must be a string or a number"}}])";
    const QByteArray ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    const QByteArray init03 = initialize("2025-03-26");
    const QByteArray init11 = initialize("2025-11-25");
    const QByteArray init06 = initialize("2025-06-18");

    // The cases also fix how checks are ranked and reported. A missing version is reported before
    // an unknown method. Arguments that are no object give the protocol error -32602, but members
    // that do not fit the schema give a normal result with isError true. A _meta version equal to
    // the negotiated one leaves the request in the session; a different one, such as 2025-06-18
    // after 2025-11-25, is refused with -32022. An invalid message without an id gets no answer at
    // all.
    return {
        {"BlankLineGetsNoAnswer", {}, " \t \r", "[]"},
        {"BrokenJsonIsAParseError", {}, "{",
            R"([{"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error: unterminated object"}}])"},
        {"TrailingGarbageIsAParseError", {}, R"({"jsonrpc":"2.0"} x)",
            R"([{"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error: garbage at the end of the document"}}])"},
        {"ANumberIsAnInvalidRequest", {}, "5", '[' + invalidNull + ']'},
        {"AStringIsAnInvalidRequest", {}, R"("ping")", '[' + invalidNull + ']'},
        {"ToolsListBeforeInitializeNamesTheVersions", {}, R"({"jsonrpc":"2.0","id":3,"method":"tools/list"})",
            missingFor("3")},
        {"UnknownMethodBeforeInitializeAsksForAVersionFirst", {},
            R"({"jsonrpc":"2.0","id":"r","method":"resources/list"})", missingFor("\"r\"")},
        {"PingBeforeInitializeIsRefused", {}, ping, missingFor("1")},
        {"NullIdIsRefused", {init11}, R"({"jsonrpc":"2.0","id":null,"method":"ping"})", badId},
        {"BooleanIdIsRefused", {init11}, R"({"jsonrpc":"2.0","id":true,"method":"ping"})", badId},
        {"ObjectIdIsRefused", {init11}, R"({"jsonrpc":"2.0","id":{},"method":"ping"})", badId},
        {"StringAndFractionalIdsAreEchoed", {init11}, R"({"jsonrpc":"2.0","id":"a b","method":"ping"})",
            R"([{"jsonrpc":"2.0","id":"a b","result":{}}])"},
        {"FractionalIdIsEchoed", {init11}, R"({"jsonrpc":"2.0","id":1.5,"method":"ping"})",
            R"([{"jsonrpc":"2.0","id":1.5,"result":{}}])"},
        {"WrongJsonRpcVersionWithIdIsInvalid", {init11}, R"({"jsonrpc":"1.0","id":3,"method":"ping"})",
            R"([{"jsonrpc":"2.0","id":3,"error":{"code":-32600,"message":"Invalid Request"}}])"},
        {"MissingMethodWithNullIdEchoesTheNull", {init11}, R"({"jsonrpc":"2.0","id":null})",
            R"([{"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}}])"},
        {"InvalidMessageWithoutIdIsIgnored", {init11}, R"({"jsonrpc":"1.0","method":"ping"})", "[]"},
        {"ResponseFromTheClientIsIgnored", {init11}, R"({"jsonrpc":"2.0","id":9,"result":{}})", "[]"},
        {"ErrorFromTheClientIsIgnored", {}, R"({"jsonrpc":"2.0","id":9,"error":{"code":1}})", "[]"},
        {"NotificationsGetNoAnswer", {}, R"({"jsonrpc":"2.0","method":"notifications/initialized"})", "[]"},
        {"PingAfterInitializeAnswersAnEmptyObject", {init11}, ping, R"([{"jsonrpc":"2.0","id":1,"result":{}}])"},
        {"UnknownMethodAfterInitialize", {init11}, R"({"jsonrpc":"2.0","id":2,"method":"resources/list"})",
            R"([{"jsonrpc":"2.0","id":2,"error":{"code":-32601,"message":"Method not found: resources/list"}}])"},
        {"DiscoverNeedsPerRequestMeta", {init11}, R"({"jsonrpc":"2.0","id":2,"method":"server/discover"})",
            R"([{"jsonrpc":"2.0","id":2,"error":{"code":-32601,"message":"Method not found: server/discover"}}])"},
        {"PingIsGoneInPerRequestMode", {}, perRequest("ping"),
            R"([{"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"Method not found: ping"}}])"},
        {"PerRequestWithAnotherVersionIsUnsupported", {init11},
            R"({"jsonrpc":"2.0","id":4,"method":"tools/list","params":{"_meta":)"
            R"({"io.modelcontextprotocol/protocolVersion":"2025-06-18"}}})",
            R"([{"jsonrpc":"2.0","id":4,"error":{"code":-32022,"message":"Unsupported protocol version","data":)"
            R"({"supported":["2026-07-28"],"requested":"2025-06-18"}}}])"},
        {"NamingTheNegotiatedVersionIsARequestOfTheSession", {init11},
            R"({"jsonrpc":"2.0","id":4,"method":"ping","params":{"_meta":)"
            R"({"io.modelcontextprotocol/protocolVersion":"2025-11-25"}}})",
            R"([{"jsonrpc":"2.0","id":4,"result":{}}])"},
        {"PerRequestWithANonStringVersionReportsItAsEmpty", {},
            R"({"jsonrpc":"2.0","id":4,"method":"tools/list","params":{"_meta":)"
            R"({"io.modelcontextprotocol/protocolVersion":20260728}}})",
            R"([{"jsonrpc":"2.0","id":4,"error":{"code":-32022,"message":"Unsupported protocol version","data":)"
            R"({"supported":["2026-07-28"],"requested":""}}}])"},
        {"PerRequestNeedsClientCapabilities", {},
            R"({"jsonrpc":"2.0","id":5,"method":"tools/list","params":{"_meta":)"
            R"({"io.modelcontextprotocol/protocolVersion":"2026-07-28"}}})",
            R"([{"jsonrpc":"2.0","id":5,"error":{"code":-32602,)"
            R"("message":"Missing _meta \"io.modelcontextprotocol/clientCapabilities\""}}])"},
        {"BatchBeforeInitializeIsRefused", {}, '[' + ping + ']', noBatch},
        {"BatchIsRefusedAfter2025_06_18", {init06}, '[' + ping + ',' + ping + ']', noBatch},
        {"BatchIsRefusedAfter2025_11_25", {init11}, "[]", noBatch},
        {"BatchOf2025_03_26IsAnsweredByOneArray", {init03},
            R"([{"jsonrpc":"2.0","id":1,"method":"ping"},{"jsonrpc":"2.0","id":"b","method":"ping"}])",
            R"([[{"jsonrpc":"2.0","id":1,"result":{}},{"jsonrpc":"2.0","id":"b","result":{}}]])"},
        {"BatchOfNotificationsGivesNothing", {init03},
            R"([{"jsonrpc":"2.0","method":"notifications/initialized"},{"jsonrpc":"2.0","method":"x"}])", "[]"},
        {"EmptyBatchGivesNothing", {init03}, "[]", "[]"},
        {"BatchElementThatIsNoObjectIsInvalid", {init03}, "[7," + ping + ']',
            "[[" + invalidNull + R"(,{"jsonrpc":"2.0","id":1,"result":{}}]])"},
        {"UnknownToolIsAnInvalidParameter", {init11},
            R"({"jsonrpc":"2.0","id":6,"method":"tools/call","params":{"name":"Get_Item"}})",
            R"([{"jsonrpc":"2.0","id":6,"error":{"code":-32602,"message":"Unknown tool: Get_Item"}}])"},
        {"NullArgumentsAreRefused", {init11},
            R"({"jsonrpc":"2.0","id":6,"method":"tools/call","params":{"name":"get_item","arguments":null}})",
            R"([{"jsonrpc":"2.0","id":6,"error":{"code":-32602,"message":"arguments must be an object"}}])"},
        {"ArrayArgumentsAreRefused", {init11},
            R"({"jsonrpc":"2.0","id":6,"method":"tools/call","params":{"name":"get_item","arguments":[]}})",
            R"([{"jsonrpc":"2.0","id":6,"error":{"code":-32602,"message":"arguments must be an object"}}])"},
        {"InvalidArgumentsAreAToolError", {init11},
            R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"get_item","arguments":{"limit":"x"}}})",
            R"([{"jsonrpc":"2.0","id":7,"result":{"content":[{"type":"text","text":"Invalid arguments for get_item: )"
            R"(missing required argument 'name'; unknown argument 'limit' (allowed: includeImage, name, template)."}],)"
            R"("isError":true}}])"},
        {"ArgumentsOfAToolWithoutAnyAreRefused", {init11},
            R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"list_environments","arguments":{"x":1}}})",
            R"([{"jsonrpc":"2.0","id":7,"result":{"content":[{"type":"text","text":"Invalid arguments for )"
            R"(list_environments: unknown argument 'x' (allowed: )."}],"isError":true}}])"},
        {"PerRequestToolErrorCarriesTheServerInfo", {},
            perRequest("tools/call", R"({"name":"apply","arguments":{}})", "8"),
            R"([{"jsonrpc":"2.0","id":8,"result":{"content":[{"type":"text","text":"Invalid arguments for apply: )"
            R"(missing required argument 'planId'."}],"isError":true,"resultType":"complete","_meta":)"
            R"({"io.modelcontextprotocol/serverInfo":{"name":"zelmor","title":"Zelmor","version":"1.13.49"}}}}])"},
    };
}

// Adds the parameter interface alone, because Engine already derives from testing::Test and
// TestWithParam would bring in that base a second time.
class RawLines : public Engine, public ::testing::WithParamInterface<RawCase>
{
};

TEST_P(RawLines, AnswerExactly)
{
    const RawCase& c = GetParam();
    // The answers to these lines are not compared: they land in sent, which send() empties before
    // the line under test.
    for (const QByteArray& line : c.before)
        engine.handleLine(line);
    QJsonArray got;
    // append() adds a message as one element, so a batch answer stays an array inside got and
    // matches the double brackets of the expected text.
    for (const QJsonValue& message : send(c.line))
        got.append(message);
    EXPECT_EQ(got, json(c.expected).toArray()) << "got " << text(got).toStdString();
    // No case may reach the handler: unknown tools and bad arguments have to be answered by the
    // engine itself.
    EXPECT_TRUE(calls.empty());
}

// googletest requires unique names made of letters, digits and underscores, hence 2025_06_18 in
// the table and not dashes.
INSTANTIATE_TEST_SUITE_P(Engine, RawLines, ::testing::ValuesIn(rawCases()),
    [](const ::testing::TestParamInfo<RawCase>& info) { return std::string(info.param.name); });

TEST_F(Engine, InitializeNegotiatesAListedVersionOrTheNewest)
{
    // The first value is JSON text with its quotes, so the table can also hold the bare number
    // 20250326. The match is exact: one trailing blank is enough to fall back to 2025-11-25.
    // 2026-07-28 falls back as well, since it is served per request and not through initialize.
    const std::pair<QByteArray, QString> cases[] = {
        {R"("2025-03-26")", QStringLiteral("2025-03-26")},
        {R"("2024-11-05")", QStringLiteral("2024-11-05")},
        {R"("2025-06-18")", QStringLiteral("2025-06-18")},
        {R"("2025-11-25")", QStringLiteral("2025-11-25")},
        {R"("1999-01-01")", QStringLiteral("2025-11-25")},
        {R"("2026-07-28")", QStringLiteral("2025-11-25")},
        {R"("2025-03-26 ")", QStringLiteral("2025-11-25")},
        {"20250326", QStringLiteral("2025-11-25")},
    };
    for (const auto& [requested, negotiated] : cases) {
        // One engine takes all the handshakes in turn, so each has to replace the version set by
        // the one before it.
        const QJsonObject answer = sendOne(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":)"
                                           R"({"protocolVersion":)"
            + requested + "}}");
        EXPECT_EQ(answer.value(QStringLiteral("result")).toObject().value(QStringLiteral("protocolVersion")).toString(),
            negotiated)
            << requested.constData();
        EXPECT_EQ(engine.negotiated(), negotiated);
    }
    // Without any version at all, the newest too.
    sendOne(R"({"jsonrpc":"2.0","id":0,"method":"initialize"})");
    EXPECT_EQ(engine.negotiated(), QStringLiteral("2025-11-25"));
    // No handshake in this test named a client, so this is the name that fills the gap.
    EXPECT_EQ(engine.client(), QStringLiteral("AI app"));
}

TEST_F(Engine, InitializeAnswersWithServerInfoCapabilitiesAndInstructions)
{
    const QJsonObject answer = sendOne(initialize("2025-06-18"));
    // The whole result is compared, so an extra member would fail the test too. The instructions
    // are taken from the catalogue, so a new wording there needs no change here.
    const QJsonObject expected{{QStringLiteral("protocolVersion"), QStringLiteral("2025-06-18")},
        {QStringLiteral("capabilities"), json(R"({"tools":{"listChanged":false}})")},
        {QStringLiteral("serverInfo"), json(R"({"name":"zelmor","title":"Zelmor","version":"1.13.49"})")},
        {QStringLiteral("instructions"), ZMcpCatalog::instructions()}};
    EXPECT_EQ(answer.value(QStringLiteral("result")).toObject(), expected);
    // Zero is a real id and must not be taken for a missing one.
    EXPECT_EQ(answer.value(QStringLiteral("id")), QJsonValue(0));
    // The raw name claude-code becomes a display name. Further down my-codex-cli gives Codex, so a
    // name is recognised even with other text around it.
    EXPECT_EQ(engine.client(), QStringLiteral("Claude Code"));
    // A later initialize replaces both.
    sendOne(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05",)"
            R"("clientInfo":{"name":"my-codex-cli"}}})");
    EXPECT_EQ(engine.negotiated(), QStringLiteral("2024-11-05"));
    EXPECT_EQ(engine.client(), QStringLiteral("Codex"));
}

TEST_F(Engine, ToolsListDropsWhatOlderVersionsDoNotKnow)
{
    struct Case
    {
        const char* version;
        bool title;
        bool annotations;
    };
    // Annotations are expected from 2025-03-26 on and the title from 2025-06-18 on, so 2024-11-05
    // gets neither.
    const Case cases[] = {{"2024-11-05", false, false}, {"2025-03-26", false, true}, {"2025-06-18", true, true},
        {"2025-11-25", true, true}};
    for (const Case& c : cases) {
        send(initialize(c.version));
        const QJsonObject result = sendOne(R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":{"cursor":"x"}})")
                                       .value(QStringLiteral("result"))
                                       .toObject();
        // The list comes in one piece although a cursor was sent: there is no nextCursor, and none
        // of the cache or resultType members that a per-request answer has.
        EXPECT_EQ(result.keys(), QStringList{QStringLiteral("tools")}) << c.version;
        const QJsonArray tools = result.value(QStringLiteral("tools")).toArray();
        const QJsonArray catalog = ZMcpCatalog::tools();
        // Ties the test to the size of the catalogue, so adding or removing a tool means changing
        // this number. Being an ASSERT, it also stops the test before tools are looked up by
        // index.
        ASSERT_EQ(tools.size(), 20);
        for (qsizetype i = 0; i < tools.size(); ++i) {
            // The expectation starts as the catalogue entry and loses what the version lacks.
            // remove() works on the top level, so a member of the same name deeper inside has to
            // arrive unchanged.
            QJsonObject expected = catalog.at(i).toObject();
            if (!c.title)
                expected.remove(QStringLiteral("title"));
            if (!c.annotations)
                expected.remove(QStringLiteral("annotations"));
            EXPECT_EQ(tools.at(i).toObject(), expected) << c.version << " tool " << i;
        }
        // The result-size hint stays for every version.
        EXPECT_TRUE(tools.at(1).toObject().contains(QStringLiteral("_meta")));
    }
}

TEST_F(Engine, PerRequestToolsListIsCompleteAndCacheableWhateverWasNegotiated)
{
    // Opens an old session on purpose. The per-request answer must still equal the full catalogue,
    // title and annotations included, and the session must keep its own version afterwards.
    send(initialize("2024-11-05"));
    const QJsonObject answer = sendOne(perRequest("tools/list", "{}", R"("list")"));
    EXPECT_EQ(answer.value(QStringLiteral("id")), QJsonValue(QStringLiteral("list")));
    const QJsonObject result = answer.value(QStringLiteral("result")).toObject();
    EXPECT_EQ(result.value(QStringLiteral("tools")).toArray(), ZMcpCatalog::tools());
    // The lifetime is in milliseconds: 3600000 / 1000 / 60 = 60 minutes.
    EXPECT_EQ(result.value(QStringLiteral("ttlMs")), QJsonValue(3600000));
    EXPECT_EQ(result.value(QStringLiteral("cacheScope")), QJsonValue(QStringLiteral("public")));
    EXPECT_EQ(result.value(QStringLiteral("resultType")), QJsonValue(QStringLiteral("complete")));
    EXPECT_EQ(result.value(QStringLiteral("_meta")),
        json(R"({"io.modelcontextprotocol/serverInfo":{"name":"zelmor","title":"Zelmor","version":"1.13.49"}})"));
    EXPECT_EQ(engine.negotiated(), QStringLiteral("2024-11-05"));
}

TEST_F(Engine, DiscoverNamesEveryServedVersionAsARefusalDoes)
{
    const QJsonObject result = sendOne(perRequest("server/discover", "{}", R"("server-discover-probe-1")"))
                                   .value(QStringLiteral("result"))
                                   .toObject();
    // supportedVersions holds just the per-request version, the same list that a refusal with
    // -32022 gives in data.supported. Versions reached through initialize are left out.
    QJsonObject expected = json(R"({"supportedVersions":["2026-07-28"],"capabilities":{"tools":{"listChanged":false}},)"
                                R"("ttlMs":3600000,"cacheScope":"public","resultType":"complete","_meta":)"
                                R"({"io.modelcontextprotocol/serverInfo":{"name":"zelmor","title":"Zelmor",)"
                                R"("version":"1.13.49"}}})")
                               .toObject();
    expected.insert(QStringLiteral("instructions"), ZMcpCatalog::instructions());
    EXPECT_EQ(result, expected);
    // Discovery opens no session: the negotiated version stays empty, as in a fresh engine.
    EXPECT_TRUE(engine.negotiated().isEmpty());
}

TEST_F(Engine, ToolCallsGoToTheHandlerAndAnswersFollowTheCompletions)
{
    send(initialize("2025-11-25"));
    // The handler only stores the call, so the line itself gives no message; the answer is due
    // when the completion runs.
    EXPECT_TRUE(
        send(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"list_environments"}})").isEmpty());
    EXPECT_TRUE(send(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"get_item",)"
                     R"("arguments":{"name":"Dune","includeImage":true}}})")
                    .isEmpty());
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, QStringLiteral("list_environments"));
    // The request had no arguments member, and the handler sees an empty object in its place.
    EXPECT_EQ(calls[0].arguments, QJsonObject());
    EXPECT_EQ(calls[0].client, QStringLiteral("Claude Code"));
    EXPECT_EQ(calls[1].arguments, json(R"({"name":"Dune","includeImage":true})").toObject());
    EXPECT_EQ(engine.pendingCount(), 2);

    // The second finishes first; each answer carries its own id.
    const QJsonObject second = ZMcpProtocol::structuredResult(json(R"({"title":"Dune"})").toObject());
    // Places in calls start at 0 and the ids here at 1, so place 1 belongs to id 2. The answer is
    // compared in full, which shows that the result passes through unchanged for this version.
    EXPECT_EQ(complete(1, second),
        QList<QJsonValue>{json(R"({"jsonrpc":"2.0","id":2,"result":)" + text(second).toUtf8() + "}")});
    const QJsonObject first = ZMcpProtocol::textResult(QStringLiteral("a\nb"));
    EXPECT_EQ(complete(0, first),
        QList<QJsonValue>{json(R"({"jsonrpc":"2.0","id":1,"result":)" + text(first).toUtf8() + "}")});
    EXPECT_EQ(engine.pendingCount(), 0);
}

TEST_F(Engine, StructuredContentReachesOnlyClientsThatKnowIt)
{
    const QJsonObject result = ZMcpProtocol::structuredResult(json(R"({"n":1})").toObject());
    const std::pair<const char*, bool> cases[]
        = {{"2024-11-05", false}, {"2025-03-26", false}, {"2025-06-18", true}, {"2025-11-25", true}};
    for (const auto& [version, kept] : cases) {
        // A new handshake for each round, with the calls of earlier rounds still in the list. Id 3
        // can be used again because the call before it has been completed.
        send(initialize(version));
        send(R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"get_context"}})");
        // size() - 1 picks the call just made. value(0) gives a null value if nothing was sent, so
        // the checks below fail without an index error.
        const QJsonObject answer = complete(int(calls.size()) - 1, result).value(0).toObject();
        const QJsonObject got = answer.value(QStringLiteral("result")).toObject();
        EXPECT_EQ(got.contains(QStringLiteral("structuredContent")), kept) << version;
        // The text block stays for all versions and holds the same data as JSON, so a client that
        // gets no structuredContent loses nothing.
        EXPECT_EQ(got.value(QStringLiteral("content")), result.value(QStringLiteral("content")));
    }
    // Per-request clients always get it, with the server info beside the tool's own _meta.
    send(perRequest("tools/call", R"({"name":"get_context"})", "4", R"({"name":"x","title":" My App "})"));
    // The title is preferred to the name x and loses its outer blanks.
    EXPECT_EQ(calls.back().client, QStringLiteral("My App"));
    QJsonObject withMeta = result;
    // The tool brings its own _meta, so the engine has to add the server info to it and not
    // replace it. keys() returns sorted names, which is why the server info comes first in the
    // comparison.
    withMeta.insert(QStringLiteral("_meta"), json(R"({"tool/own":1})"));
    const QJsonObject got
        = complete(int(calls.size()) - 1, withMeta).value(0).toObject().value(QStringLiteral("result")).toObject();
    EXPECT_TRUE(got.contains(QStringLiteral("structuredContent")));
    EXPECT_EQ(got.value(QStringLiteral("resultType")), QJsonValue(QStringLiteral("complete")));
    EXPECT_EQ(got.value(QStringLiteral("_meta")).toObject().keys(),
        (QStringList{QStringLiteral("io.modelcontextprotocol/serverInfo"), QStringLiteral("tool/own")}));
    // Without clientInfo the caller is "AI app".
    send(perRequest("tools/call", R"({"name":"get_context"})", "5"));
    EXPECT_EQ(calls.back().client, QStringLiteral("AI app"));
}

TEST_F(Engine, ACancelledCallIsNeverAnsweredAndItsIdCanBeUsedAgain)
{
    // The number 7 and the string "7" are different ids, so both calls below are open at once:
    // place 0 has the number and place 1 the string.
    send(initialize("2025-11-25"));
    send(R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"get_context"}})");
    send(R"({"jsonrpc":"2.0","id":"7","method":"tools/call","params":{"name":"get_context"}})");
    // Cancelling the string id leaves the number id alone, and unknown ids change nothing.
    EXPECT_TRUE(send(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":"7"}})").isEmpty());
    send(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":99}})");
    // A backend may finish after the cancellation, so the completion must still be callable and
    // then send nothing.
    EXPECT_TRUE(complete(1, ZMcpProtocol::textResult(QStringLiteral("late"))).isEmpty());
    EXPECT_EQ(complete(0, ZMcpProtocol::textResult(QStringLiteral("on time"))).size(), 1);
    EXPECT_EQ(engine.pendingCount(), 0);

    // The order matters here: id 7 is free after its answer, this call is cancelled, and its
    // completion runs before the next request takes the id once more. That last request is the
    // fourth call of the test, hence place 3.
    send(R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"get_context"}})");
    send(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":7,"reason":"user"}})");
    EXPECT_TRUE(complete(2, ZMcpProtocol::textResult(QStringLiteral("x"))).isEmpty());
    // Once that call is over, the same id is a new call that is answered.
    send(R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"get_context"}})");
    const QList<QJsonValue> answer = complete(3, ZMcpProtocol::textResult(QStringLiteral("y")));
    ASSERT_EQ(answer.size(), 1);
    EXPECT_EQ(answer.first().toObject().value(QStringLiteral("id")), QJsonValue(7));
}

TEST_F(Engine, ACallCompletedAtOnceInsideABatchAnswersOnItsOwnLineFirst)
{
    // Runs done before the handler returns, so the answer arises while handleLine is still working
    // through the batch. Nothing is stored in calls.
    engine.toolHandler = [](const QString&, const QJsonObject&, const QString&, const ZMcpProtocol::Completion& done) {
        done(ZMcpProtocol::textResult(QStringLiteral("now")));
    };
    send(initialize("2025-03-26"));
    const QList<QJsonValue> out = send(R"([{"jsonrpc":"2.0","id":1,"method":"tools/call","params":)"
                                       R"({"name":"get_context"}},{"jsonrpc":"2.0","id":2,"method":"ping"}])");
    // The tool answer is a message of its own and is sent before the array, which then holds the
    // ping alone. Answers to a batch therefore have to be matched by id, not by their place in the
    // array.
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[0].toObject().value(QStringLiteral("id")), QJsonValue(1));
    EXPECT_EQ(out[1], json(R"([{"jsonrpc":"2.0","id":2,"result":{}}])"));
}

TEST_F(Engine, WithoutABackendToolCallsSaySo)
{
    // Without a handler the call is answered at once, by a tool result with isError true and not
    // by a JSON-RPC error.
    engine.toolHandler = nullptr;
    send(initialize("2025-11-25"));
    EXPECT_EQ(sendOne(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"get_context"}})"),
        json(R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":"No backend is attached."}],)"
             R"("isError":true}})"));
}

TEST_F(Engine, ACompletionAfterTheEngineIsGoneDoesNothing)
{
    // Both live outside the inner block because the callbacks refer to them and the completion has
    // to outlast the engine, which is destroyed at the end of the block.
    QList<QJsonValue> out;
    ZMcpProtocol::Completion kept;
    {
        auto shortLived = std::make_unique<ZMcpProtocol>(QStringLiteral("1"));
        shortLived->output = [&out](const QJsonValue& message) { out << message; };
        shortLived->toolHandler = [&kept](const QString&, const QJsonObject&, const QString&,
                                      const ZMcpProtocol::Completion& done) { kept = done; };
        shortLived->handleLine(initialize("2025-11-25"));
        shortLived->handleLine(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"get_context"}})");
    }
    // Proves that the handler ran; without a stored completion there would be nothing to call
    // below.
    ASSERT_TRUE(kept);
    // Drops the answer to initialize, so whatever is in the list afterwards can come only from the
    // late completion.
    out.clear();
    kept(ZMcpProtocol::textResult(QStringLiteral("late")));
    EXPECT_TRUE(out.isEmpty());
}

// Of a line past the limit only its beginning and last bytes are read: the
// request's id is the top-level one either holds, never one inside params
// or a string.
TEST(McpOverlongLine, TheIdComesFromTheTopLevelAtEitherEnd)
{
    // The filler puts the cut in the middle of a string value: the head ends inside it and the
    // tail begins inside it, so the tail alone does not say where its first bytes belong.
    const QByteArray pad(300, 'x');
    const struct
    {
        const char* name;
        QByteArray head;
        QByteArray tail;
        // Null means that no id is expected, and overlongLineId must then return undefined. This
        // includes the line whose id is written as null. When params holds id 3 and a top-level id
        // 4 follows, 4 is expected; an id between escaped quotes is string content and does not
        // count.
        QJsonValue id;
    } cases[] = {
        {"first member", R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"q":")" + pad, pad, 7},
        {"string id after method", R"({"method":"x","id":"a-1","params":{"q":")" + pad, pad, "a-1"},
        {"after a whole params", R"({"method":"x","params":{"id":3,"q":"v"},"id":4,"more":")" + pad, pad, 4},
        {"last, as the TypeScript client writes it", R"({"method":"tools/call","params":{"q":")" + pad,
            pad + R"("}},"jsonrpc":"2.0","id":12})", 12},
        {"last with spaces", R"({"method":"x","params":{"q":")" + pad, pad + R"("} , "id" : 13 } )", 13},
        {"only inside params", R"({"method":"x","params":{"id":3,"q":")" + pad, pad + R"("}})", QJsonValue()},
        {"only inside a string at the end", R"({"method":"x","params":{"q":")" + pad, pad + R"(\",\"id\":5}"}})",
            QJsonValue()},
        {"inside a string at the start", R"({"method":"x","params":{"q":"\"id\":9,)" + pad, pad, QJsonValue()},
        {"a null id", R"({"jsonrpc":"2.0","id":null,"method":"x","params":")" + pad, pad, QJsonValue()},
        {"none", R"({"method":"notifications/x","params":{"q":")" + pad, pad + R"("}})", QJsonValue()},
    };
    for (const auto& c : cases) {
        const QJsonValue id = ZMcpProtocol::overlongLineId(c.head, c.tail);
        if (c.id.isNull())
            EXPECT_TRUE(id.isUndefined()) << c.name;
        else
            EXPECT_EQ(id, c.id) << c.name;
    }
}

TEST_F(Engine, WithoutOutputEverythingIsDropped)
{
    // With the callback cleared nothing can reach sent, so the point is that a parse error, a
    // handshake and a batch all pass through handleLine without a call to the empty callback.
    engine.output = nullptr;
    engine.handleLine("{");
    engine.handleLine(initialize("2025-03-26"));
    engine.handleLine(R"([{"jsonrpc":"2.0","id":2,"method":"ping"}])");
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(Engine, AnOverlongLineIsAParseErrorAndOneAtTheLimitIsRead)
{
    // One byte over the limit and nothing but blanks. A short blank line gets no answer, so the
    // error shows that the length is judged before the content.
    EXPECT_EQ(sendOne(QByteArray(ZMcpWire::kMaxLineBytes + 1, ' ')),
        json(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,)"
             R"("message":"Parse error: line longer than 16777216 bytes"}})"));
    send(initialize("2025-11-25"));
    QByteArray atLimit = R"({"jsonrpc":"2.0","id":1,"method":"ping","pad":")";
    // The 2 leaves room for the closing quote and brace. The opening text has 47 bytes, so the
    // filler gets 16777216 - 47 - 2 = 16777167 and the line ends exactly on the limit.
    atLimit += QByteArray(ZMcpWire::kMaxLineBytes - atLimit.size() - 2, 'x') + "\"}";
    ASSERT_EQ(atLimit.size(), ZMcpWire::kMaxLineBytes);
    EXPECT_EQ(sendOne(atLimit), json(R"({"jsonrpc":"2.0","id":1,"result":{}})"));
}

// The argument test: every keyword the catalogue uses, at most one error per
// argument, errors in a fixed order.
struct ArgumentCase
{
    const char* name;
    const char* schema;
    const char* arguments;
    std::vector<const char*> errors;
};

void PrintTo(const ArgumentCase& c, std::ostream* os)
{
    *os << c.name;
}

const char* kLimitSchema = R"({"type":"object","properties":{"limit":{"type":"integer","minimum":1,"maximum":9}},)"
                           R"("required":["limit"],"additionalProperties":false})";
// Without bounds or a closed schema, the range of whole numbers shows by itself: 9000000000000000
// passes, 9000000000000002 is called a number and not an integer. Both lie below 2^53 =
// 9007199254740992, so a double holds each exactly.
const char* kUnbounded = R"({"type":"object","properties":{"limit":{"type":"integer"}}})";
// u names a type that is not among the six tested here and x names none, so neither restricts the
// value: the table passes 7 and [] for them.
const char* kTypes = R"({"type":"object","additionalProperties":false,"properties":{"s":{"type":"string"},)"
                     R"("i":{"type":"integer"},"n":{"type":"number"},"b":{"type":"boolean"},"a":{"type":"array"},)"
                     R"("o":{"type":"object"},"u":{"type":"uuid"},"x":{}}})";
const char* kEnums = R"({"type":"object","additionalProperties":false,"properties":{)"
                     R"("kind":{"type":"string","enum":["image","decoration"]},)"
                     R"("sources":{"type":"array","minItems":1,"items":{"type":"string","enum":["auto","tmdb"]}},)"
                     R"("names":{"type":"array","maxItems":2,"items":{"type":"string"}}}})";
// Errors inside scope are named by their path, with a dot before a member and a place counted from
// 0 for an element: scope.items[1] is the second item.
const char* kNested = R"({"type":"object","additionalProperties":false,"properties":{"scope":{"type":"object",)"
                      R"("properties":{"level":{"type":"string"},"items":{"type":"array","items":{"type":"string"}}},)"
                      R"("required":["level"],"additionalProperties":false}}})";

std::vector<ArgumentCase> argumentCases()
{
    // Null has two meanings. As a member it counts as absent, so it passes if optional and is
    // reported missing if required; as an array element it is a value of the wrong type. An
    // argument stops at its first error: of "auto", "flickr", "x" only element 1 is reported, and
    // a limit of -0.5 is no integer but not also below 1. Missing names come before unknown ones,
    // and arguments follow in name order, not in the order sent.
    return {
        {"ClosedSchemaWithoutPropertiesListsNothing", R"({"type":"object","additionalProperties":false})", R"({"x":1})",
            {"unknown argument 'x' (allowed: )"}},
        {"RequiredMissing", kLimitSchema, "{}", {"missing required argument 'limit'"}},
        {"RequiredNull", kLimitSchema, R"({"limit":null})", {"missing required argument 'limit'"}},
        {"WholeNumberPasses", kLimitSchema, R"({"limit":5})", {}},
        {"BelowTheMinimumFails", kLimitSchema, R"({"limit":0})", {"argument 'limit' must be at least 1, got 0"}},
        {"AboveTheMaximumFails", kLimitSchema, R"({"limit":10})", {"argument 'limit' must be at most 9, got 10"}},
        {"TheBoundsThemselvesPass", kLimitSchema, R"({"limit":9})", {}},
        {"ATypeFaultIsTheOnlyErrorOfItsArgument", kLimitSchema, R"({"limit":-0.5})",
            {"argument 'limit' must be integer, got number"}},
        {"FractionIsNoInteger", kLimitSchema, R"({"limit":5.5})", {"argument 'limit' must be integer, got number"}},
        {"TextIsNoInteger", kLimitSchema, R"({"limit":"5"})", {"argument 'limit' must be integer, got string"}},
        {"NineEFifteenPasses", kUnbounded, R"({"limit":9000000000000000})", {}},
        {"MinusNineEFifteenPasses", kUnbounded, R"({"limit":-9e15})", {}},
        {"JustAboveNineEFifteenFails", kUnbounded, R"({"limit":9000000000000002})",
            {"argument 'limit' must be integer, got number"}},
        {"UnknownNamesInNameOrderAfterTheMissingOnes", kLimitSchema, R"({"b":1,"a":"x"})",
            {"missing required argument 'limit'", "unknown argument 'a' (allowed: limit)",
                "unknown argument 'b' (allowed: limit)"}},
        {"OptionalNullPassesEveryType", kTypes,
            R"({"s":null,"i":null,"n":null,"b":null,"a":null,"o":null,"u":null,"x":null})", {}},
        {"EveryKindMatches", kTypes, R"({"s":"t","i":-3,"n":0.5,"b":false,"a":[1],"o":{"k":[]},"u":7,"x":[]})", {}},
        {"EveryKindMismatches", kTypes, R"({"s":1,"i":true,"n":"1","b":0,"a":{},"o":[]})",
            {"argument 'a' must be array, got object", "argument 'b' must be boolean, got number",
                "argument 'i' must be integer, got boolean", "argument 'n' must be number, got string",
                "argument 'o' must be object, got array", "argument 's' must be string, got number"}},
        {"OpenSchemaAcceptsUnknownArguments", R"({"type":"object","properties":{"a":{"type":"string"}}})",
            R"({"zz":1,"a":"x"})", {}},
        {"OnlyFalseClosesTheSchema", R"({"type":"object","additionalProperties":0})", R"({"zz":1})", {}},
        {"ARequiredNameThatIsNoStringIsLookedUpAsEmpty", R"({"type":"object","required":[3]})", R"({"3":1})",
            {"missing required argument ''"}},
        {"ValuesOutsideTheEnumFail", kEnums, R"({"kind":"icon"})",
            {R"(argument 'kind' must be one of "image", "decoration", got "icon")"}},
        {"EnumValuesPass", kEnums, R"({"kind":"decoration","sources":["tmdb","auto"]})", {}},
        {"ElementsAreTestedByTheirSchema", kEnums, R"({"sources":["auto","flickr","x"]})",
            {R"(argument 'sources[1]' must be one of "auto", "tmdb", got "flickr")"}},
        {"ElementTypesAreTested", kEnums, R"({"sources":[null]})", {"argument 'sources[0]' must be string, got null"}},
        {"ElementCountsAreBounded", kEnums, R"({"sources":[],"names":["a","b","c"]})",
            {"argument 'names' must have at most 2 elements, got 3",
                "argument 'sources' must have at least 1 element, got 0"}},
        {"NestedRequiredMembersAreNamedByTheirPath", kNested, R"({"scope":{}})",
            {"missing required argument 'scope.level'"}},
        {"NestedUnknownMembersAreNamedByTheirPath", kNested, R"({"scope":{"level":"items","other":1}})",
            {"unknown argument 'scope.other' (allowed: items, level)"}},
        {"NestedValuesAreTested", kNested, R"({"scope":{"level":"items","items":["a",2]}})",
            {"argument 'scope.items[1]' must be string, got number"}},
        {"ANestedNullMemberCountsAsMissing", kNested, R"({"scope":{"level":null,"items":null}})",
            {"missing required argument 'scope.level'"}},
    };
}

class Arguments : public ::testing::TestWithParam<ArgumentCase>
{
};

TEST_P(Arguments, GiveTheseErrors)
{
    const ArgumentCase& c = GetParam();
    QStringList expected;
    for (const char* error : c.errors)
        expected << QString::fromUtf8(error);
    // The lists are compared as a whole, so the number and order of the errors count as well as
    // their text.
    EXPECT_EQ(ZMcpProtocol::checkArguments(json(c.schema).toObject(), json(c.arguments).toObject()), expected);
}

INSTANTIATE_TEST_SUITE_P(CheckArguments, Arguments, ::testing::ValuesIn(argumentCases()),
    [](const ::testing::TestParamInfo<ArgumentCase>& info) { return std::string(info.param.name); });

// Whatever a client sends, the refusal stays short: long names are quoted by
// their start and thousands of unknown arguments by a count.
TEST(McpRefusals, QuoteAShortPrefixAndCountTheRest)
{
    const QString longName(1 << 20, QLatin1Char('k'));
    // 57 characters and three dots make 60, which is also the longest name that comes back
    // unchanged, as the check after the next shows.
    const QString quoted = QString(57, QLatin1Char('k')) + QStringLiteral("...");
    EXPECT_EQ(ZMcpProtocol::clipped(longName), quoted);
    EXPECT_EQ(ZMcpProtocol::clipped(QString(60, QLatin1Char('k'))), QString(60, QLatin1Char('k')));
    QJsonObject many{{longName, 1}};
    // The names run from a0000 to a4999. With the long one that makes 5001 unknown arguments, and
    // the missing limit brings the total to 5002 problems.
    for (int i = 0; i < 5000; ++i)
        many.insert(QStringLiteral("a%1").arg(i, 4, 10, QLatin1Char('0')), i);
    const QStringList errors = ZMcpProtocol::checkArguments(json(kLimitSchema).toObject(), many);
    // The extra entry is the closing line that counts the rest. 5002 - 4992 leaves 10 problems
    // spelt out, so a change of kMaxArgumentProblems also changes the number expected in that
    // line.
    ASSERT_EQ(errors.size(), ZMcpProtocol::kMaxArgumentProblems + 1);
    EXPECT_EQ(errors.first(), QStringLiteral("missing required argument 'limit'"));
    EXPECT_EQ(errors.last(), QStringLiteral("4992 more problems"));

    ZMcpProtocol engine(QStringLiteral("1"));
    QList<QJsonValue> out;
    engine.output = [&out](const QJsonValue& message) { out.append(message); };
    // Without this handshake both requests below would be refused for want of a version, before
    // the long names matter.
    engine.handleLine(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25"}})");
    for (const char* method : {"tools/call", "no/such/method"}) {
        // The second loop value only selects the branch: the method sent is then longName itself.
        // For tools/call the long text is the name of the tool.
        const QJsonObject request{{"jsonrpc", "2.0"}, {"id", 1},
            {"method",
                QString::fromLatin1(method) == QLatin1String("tools/call") ? QString::fromLatin1(method) : longName},
            {"params", QJsonObject{{"name", longName}}}};
        engine.handleLine(QJsonDocument(request).toJson(QJsonDocument::Compact));
        const QString message = out.last().toObject().value("error").toObject().value("message").toString();
        EXPECT_TRUE(message.endsWith(quoted)) << message.left(100).toStdString();
        // "Method not found: " has 18 characters, so with the 60 of the clipped name the longer of
        // the two messages has 78.
        EXPECT_LT(message.size(), 100);
    }
}

TEST(McpResults, HaveOneTextBlockAndTheirFlag)
{
    // An empty message still gives a text block, so content has one element here too.
    EXPECT_EQ(ZMcpProtocol::errorResult(QString()),
        json(R"({"content":[{"type":"text","text":""}],"isError":true})").toObject());
    EXPECT_EQ(ZMcpProtocol::textResult(QStringLiteral("hi")),
        json(R"({"content":[{"type":"text","text":"hi"}],"isError":false})").toObject());
    EXPECT_EQ(ZMcpProtocol::structuredResult(QJsonObject()),
        json(R"({"content":[{"type":"text","text":"{}"}],"structuredContent":{},"isError":false})").toObject());
    // QJsonObject sorts its keys, so b, a in the source becomes a, b in the text. In these raw
    // strings \n is a JSON escape of two characters, and it must come out as that escape, while é
    // is written as itself.
    const QJsonObject data = json(R"({"b":[1,"é\n"],"a":null})").toObject();
    const QJsonObject result = ZMcpProtocol::structuredResult(data);
    EXPECT_EQ(result.value(QStringLiteral("content")).toArray().at(0).toObject().value(QStringLiteral("text")),
        QJsonValue(QString::fromUtf8(R"({"a":null,"b":[1,"é\n"]})")));
    EXPECT_EQ(result.value(QStringLiteral("structuredContent")), QJsonValue(data));
}

} // namespace
