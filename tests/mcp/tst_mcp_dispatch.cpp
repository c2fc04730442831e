// The MCP host's dispatcher and outside-run table, driven through fake
// windows and test panels; the tool helpers' name, search and picture forms.
#include "ZAgentSession.h"
#include "ZMcpCatalog.h"
#include "ZMcpHost.h"
#include "ZMcpProtocol.h"
#include "ZMcpTestResults.h"
#include "ZMcpTestWindows.h"
#include "ZMcpToolNames.h"
#include "ZTestHooks.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>

#include <memory>

namespace {

// Calls a tool and expects exactly one answer before callTool returns. A tool that answers later
// would fail the count here.
QJsonObject call(
    ZMcpHost& host, const QString& name, const QJsonObject& arguments = {}, const QString& client = QString())
{
    QJsonObject answer;
    int calls = 0;
    host.callTool(name, arguments, client, [&](const QJsonObject& result) {
        answer = result;
        ++calls;
    });
    EXPECT_EQ(calls, 1) << name.toStdString();
    return answer;
}

QString textOf(const QJsonObject& result)
{
    return mcpResultText(result);
}

// Each test has a host of its own, and so an empty run table, and moves time by assigning to
// `clock` instead of waiting.
class McpDispatch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clock = QDateTime(QDate(2026, 3, 1), QTime(12, 0));
        // The hook reads the member at each call, so a change to `clock` takes effect at once.
        ZTestHooks::setMcpClock([this] { return clock; });
    }
    void TearDown() override
    {
        // The hook captures this fixture, so it has to go before the fixture does. The settings
        // are removed because they would persist into the next test.
        ZTestHooks::setMcpClock(nullptr);
        QSettings().remove(QStringLiteral("mcp"));
    }

    // Submits a change without commands that needs no confirmation and is restorable, and returns
    // the run's id. A refused submission has no structured content and gives an empty id.
    QString submitTo(TestPanel* panel, const QString& intent = QStringLiteral("Tidy"))
    {
        const QJsonObject result = host.submit(
            panel, QStringLiteral("Claude Code"), intent, QJsonArray(), QJsonObject(), false, QString(), true);
        return result.value(QStringLiteral("structuredContent")).toObject().value(QStringLiteral("runId")).toString();
    }
    // An id that is not in the table gives an empty status.
    QString status(const QString& runId) const
    {
        return host.runs().value(runId).state.value(QStringLiteral("status")).toString();
    }

    QDateTime clock;
    TestWindows windows;
    // Declared last and so destroyed first, while the windows and the clock are still there.
    ZMcpHost host{nullptr};
};

TEST_F(McpDispatch, AnUnknownToolIsAnsweredBeforeAnyHousekeeping)
{
    TestPanel panel;
    windows.add(QStringLiteral("Board"), &panel);
    const QString runId = submitTo(&panel);
    panel.report(runId, "done");
    // 8000 seconds is past the 7200 for which a finished run is kept, so the next purge has to
    // drop this one.
    clock = clock.addSecs(8000);

    const QJsonObject unknown = call(host, QStringLiteral("make_coffee"));
    EXPECT_TRUE(unknown.value(QStringLiteral("isError")).toBool());
    EXPECT_EQ(textOf(unknown), QStringLiteral("Unknown tool: make_coffee"));
    EXPECT_TRUE(host.runs().contains(runId)) << "an unknown tool must not purge";

    // The same expired run goes with the first known tool, which shows that the call above left it
    // in place by intent and not for its age.
    call(host, QStringLiteral("list_environments"));
    EXPECT_FALSE(host.runs().contains(runId));
}

TEST_F(McpDispatch, ArgumentsThatFailTheSchemaAreRefusedWithTheirMessages)
{
    const QJsonObject result = call(host, QStringLiteral("get_environment"), {{QStringLiteral("offset"), 1}});
    EXPECT_TRUE(result.value(QStringLiteral("isError")).toBool());
    const QString text = textOf(result);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Invalid arguments for get_environment: "))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QLatin1Char('.')));
    EXPECT_TRUE(text.contains(QStringLiteral("env"))) << text.toStdString();
}

// One value just outside or just inside a bound of the catalogue, placed
// in otherwise valid arguments of its tool.
struct BoundProbe
{
    QString path; // how the error names the value: "limit", "scope.level", "sources[0]"
    QString bound; // the keyword probed
    // Where a bound is found these are bare values. Each level of boundProbes wraps them once
    // more, so a probe that leaves the top level holds two complete argument objects.
    QJsonValue outside;
    QJsonValue inside;
};

// The smallest value a schema accepts: the first enum value, the minimum,
// minItems such elements, an object of its required members.
QJsonValue validValue(const QJsonObject& schema)
{
    // Comes before the type checks because an enum of strings also has a type, and the plain "x"
    // at the end would not be one of its values.
    if (schema.contains(QStringLiteral("enum")))
        return schema.value(QStringLiteral("enum")).toArray().first();
    const QString type = schema.value(QStringLiteral("type")).toString();
    // A number without a minimum becomes 0.
    if (type == QLatin1String("integer") || type == QLatin1String("number"))
        return schema.value(QStringLiteral("minimum")).toDouble(0);
    if (type == QLatin1String("boolean"))
        return false;
    if (type == QLatin1String("array")) {
        QJsonArray elements;
        // Without minItems the array stays empty.
        for (int i = 0; i < schema.value(QStringLiteral("minItems")).toInt(0); ++i)
            elements.append(validValue(schema.value(QStringLiteral("items")).toObject()));
        return elements;
    }
    if (type == QLatin1String("object")) {
        QJsonObject object;
        const QJsonObject properties = schema.value(QStringLiteral("properties")).toObject();
        // Optional members are left out, so a probe of one of them adds it to an otherwise minimal
        // object.
        for (const QJsonValue& name : schema.value(QStringLiteral("required")).toArray())
            object.insert(name.toString(), validValue(properties.value(name.toString()).toObject()));
        return object;
    }
    return QStringLiteral("x");
}

// Every bound below `schema`, each probe already wrapped into a whole value
// of `schema` (with `path` the name the value has at this level).
QList<BoundProbe> boundProbes(const QJsonObject& schema, const QString& path)
{
    // For example, an object with an optional "limit" from 1 to 50 gives two probes: {"limit": 0}
    // against {"limit": 1} for the minimum, and {"limit": 51} against {"limit": 50} for the
    // maximum.
    QList<BoundProbe> probes;
    const auto has = [&schema](const char* key) { return schema.contains(QLatin1String(key)); };
    if (has("minimum")) {
        // A step of one leaves the range and is still a whole number for an integer schema.
        const double low = schema.value(QStringLiteral("minimum")).toDouble();
        probes.append({path, QStringLiteral("minimum"), low - 1, low});
    }
    if (has("maximum")) {
        const double high = schema.value(QStringLiteral("maximum")).toDouble();
        probes.append({path, QStringLiteral("maximum"), high + 1, high});
    }
    if (has("enum")) {
        const QJsonArray values = schema.value(QStringLiteral("enum")).toArray();
        // The outside value is still a string, so it is the list of values that refuses it and not
        // the type. The inside value is the last one, since validValue already covers the first.
        probes.append(
            {path, QStringLiteral("enum"), values.first().toString() + QStringLiteral("-not"), values.last()});
    }
    const QJsonObject items = schema.value(QStringLiteral("items")).toObject();
    // The elements are valid in themselves, so the count alone decides whether the array is
    // accepted.
    const auto elements = [&](int count) {
        QJsonArray out;
        for (int i = 0; i < count; ++i)
            out.append(validValue(items));
        return out;
    };
    // A minItems of 0 has no outside value, as an array cannot have fewer than no elements.
    if (has("minItems") && schema.value(QStringLiteral("minItems")).toInt() > 0) {
        const int low = schema.value(QStringLiteral("minItems")).toInt();
        probes.append({path, QStringLiteral("minItems"), elements(low - 1), elements(low)});
    }
    if (has("maxItems")) {
        // With a maxItems of 3 the outside array has four elements and the inside one three.
        const int high = schema.value(QStringLiteral("maxItems")).toInt();
        probes.append({path, QStringLiteral("maxItems"), elements(high + 1), elements(high)});
    }
    const QList<BoundProbe> elementProbes
        = items.isEmpty() ? QList<BoundProbe>() : boundProbes(items, path + QStringLiteral("[0]"));
    for (BoundProbe probe : elementProbes) {
        // There must be an element 0 to replace, and the count must stay valid: minItems 0 gives
        // one element, minItems 3 gives three.
        QJsonArray outside = elements(std::max(1, schema.value(QStringLiteral("minItems")).toInt()));
        QJsonArray inside = outside;
        // The bad value goes to index 0, which is the index in the path handed down above. The
        // other elements remain valid.
        outside.replace(0, probe.outside);
        inside.replace(0, probe.inside);
        probes.append({probe.path, probe.bound, outside, inside});
    }
    const QJsonObject properties = schema.value(QStringLiteral("properties")).toObject();
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        // At the top level the path is empty and the name stands alone, as in "limit". Deeper down
        // it is joined with a dot, as in "scope.level".
        const QString name = path.isEmpty() ? it.key() : path + QLatin1Char('.') + it.key();
        for (BoundProbe probe : boundProbes(it.value().toObject(), name)) {
            // Starts from an object with its required members filled in, so the two variants
            // differ from a valid one in the probed member alone.
            QJsonObject outside = validValue(schema).toObject();
            QJsonObject inside = outside;
            outside.insert(it.key(), probe.outside);
            inside.insert(it.key(), probe.inside);
            probes.append({probe.path, probe.bound, outside, inside});
        }
    }
    return probes;
}

TEST_F(McpDispatch, EveryToolRefusesValuesOutsideTheBoundsItAdvertises)
{
    // Both checks: the protocol engine's (the bridge runs it before it
    // forwards a call) and the host's, again, when the call arrives.
    ZMcpProtocol engine(QStringLiteral("1.0"));
    QList<QJsonObject> answers;
    engine.output = [&answers](const QJsonValue& message) { answers.append(message.toObject()); };
    QStringList forwarded;
    // The handler answers within the call, so the engine's reply is in `answers` by the time
    // handleLine returns. `forwarded` shows which calls got past the engine's own check.
    engine.toolHandler
        = [&forwarded](const QString& name, const QJsonObject&, const QString&, const ZMcpProtocol::Completion& done) {
              forwarded.append(name);
              done(ZMcpProtocol::textResult(QStringLiteral("ran")));
          };
    // The handshake comes before the first tool call, as MCP requires. Its reply also lands in
    // `answers`, which engineCall clears.
    engine.handleLine(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})");
    const auto engineCall = [&](const QString& tool, const QJsonObject& arguments) {
        answers.clear();
        const QJsonObject request{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"},
            {"params", QJsonObject{{"name", tool}, {"arguments", arguments}}}};
        // The compact form has no line breaks, so the request is one line as handleLine takes it.
        engine.handleLine(QJsonDocument(request).toJson(QJsonDocument::Compact));
        EXPECT_EQ(answers.size(), 1);
        // value(0) gives an empty object when no reply came, so a miss shows as a failed
        // expectation and not as a crash.
        return answers.value(0).value(QStringLiteral("result")).toObject();
    };

    QSet<QString> probed;
    for (const QJsonValue& entry : ZMcpCatalog::tools()) {
        const QString tool = entry.toObject().value(QStringLiteral("name")).toString();
        const QJsonObject schema = entry.toObject().value(QStringLiteral("inputSchema")).toObject();
        // The unchanged minimal arguments have to pass first. Otherwise a refusal below could come
        // from something other than the probed value.
        ASSERT_TRUE(ZMcpProtocol::checkArguments(schema, validValue(schema).toObject()).isEmpty())
            << tool.toStdString();
        for (const BoundProbe& probe : boundProbes(schema, QString())) {
            const QString label = tool + QLatin1Char(' ') + probe.path + QLatin1Char(' ') + probe.bound;
            SCOPED_TRACE(label.toStdString());
            // The bound is not part of the key: a minimum and a maximum of the same value both
            // count as "get_environment/limit".
            probed.insert(tool + QLatin1Char('/') + probe.path);
            const QJsonObject outside = probe.outside.toObject();
            // A bad first source of find_art, for example, has to begin with "Invalid arguments
            // for find_art: argument 'sources[0]' must ". The rest depends on the bound and is
            // left open.
            const QString expected
                = QStringLiteral("Invalid arguments for %1: argument '%2' must ").arg(tool, probe.path);

            forwarded.clear();
            const QJsonObject refused = engineCall(tool, outside);
            EXPECT_TRUE(refused.value(QStringLiteral("isError")).toBool());
            EXPECT_TRUE(textOf(refused).startsWith(expected)) << textOf(refused).toStdString();
            EXPECT_TRUE(forwarded.isEmpty()) << "a refused call is not forwarded";
            const QJsonObject hostRefused = call(host, tool, outside);
            EXPECT_TRUE(hostRefused.value(QStringLiteral("isError")).toBool());
            // The two checks have to agree word for word, so a client reads the same message
            // whichever one refuses the call.
            EXPECT_EQ(textOf(hostRefused), textOf(refused));

            // The bound itself is accepted by both (the host runs the same test).
            EXPECT_EQ(ZMcpProtocol::checkArguments(schema, probe.inside.toObject()), QStringList());
            // The accepted value goes through the engine, whose handler here just answers "ran".
            // Sending it to the host would run the tool itself.
            EXPECT_FALSE(engineCall(tool, probe.inside.toObject()).value(QStringLiteral("isError")).toBool());
            EXPECT_EQ(forwarded, QStringList{tool});
        }
    }
    // The values the tools used to clamp or drop silently are among them.
    for (const char* expected : {"get_environment/offset", "get_environment/limit", "search_items/limit",
             "get_history/limit", "find_art/max", "find_art/sources[0]", "plan/scope.level", "plan/commands",
             "export_image/kind", "generate_item_image/page", "copy_item_icon/targets"})
        EXPECT_TRUE(probed.contains(QLatin1String(expected))) << expected;
}

TEST(McpClientLabel, BlankIsAiAppAndLongTextIsCut)
{
    // Sixty characters are cut to the first forty. The leading space of " Claude Code" stays, so
    // trimming decides whether a name is blank but does not change the label.
    const QString sixty(60, QLatin1Char('c'));
    const QList<QPair<QString, QString>> cases
        = {{QString(), QStringLiteral("AI app")}, {QStringLiteral("   \t"), QStringLiteral("AI app")},
            {QStringLiteral(" Claude Code"), QStringLiteral(" Claude Code")}, {sixty, sixty.left(40)}};
    for (const auto& [client, label] : cases)
        EXPECT_EQ(ZMcpHost::clientLabel(client), label) << client.toStdString();
}

// The two names differ in case alone, so both windows match and the order in which they were added
// decides.
TEST_F(McpDispatch, WindowForEnvIgnoresCaseAndTakesTheFirstWindow)
{
    TestPanel first, second;
    TestWindow* a = windows.add(QStringLiteral("Board"), &first);
    windows.add(QStringLiteral("BOARD"), &second);
    EXPECT_EQ(ZMcpHost::windowForEnv(QStringLiteral("bOaRd")), a);
    EXPECT_EQ(ZMcpHost::windowForEnv(QString()), nullptr);
    EXPECT_EQ(ZMcpHost::windowForEnv(QStringLiteral("Other")), nullptr);
    // No window shows "Other": the last active window's panel answers.
    EXPECT_EQ(ZMcpHost::panelFor(QStringLiteral("Other")), &second);
    EXPECT_EQ(ZMcpHost::panelFor(QStringLiteral("board")), &first);
}

TEST_F(McpDispatch, ARunMovesThroughTheStatesThePanelReports)
{
    TestPanel panel;
    windows.add(QStringLiteral("Board"), &panel);
    // The stored setting travels with the run as askBeforeApply, which is checked below. TearDown
    // removes it.
    QSettings().setValue(QStringLiteral("mcp/askBeforeApply"), false);
    // The flag after the preview state arrives as needsConfirmation and the last one as
    // restorable. They are given opposite values so that a mix-up would show.
    const QJsonObject result = host.submit(&panel, QStringLiteral("Claude Code"), QStringLiteral("Tidy the board"),
        QJsonArray{QJsonObject{{"verb", "patchItem"}}}, QJsonObject{{"activeEnv", "Board"}}, true,
        QStringLiteral("Preview"), false);
    const QJsonObject answer = result.value(QStringLiteral("structuredContent")).toObject();
    const QString runId = answer.value(QStringLiteral("runId")).toString();
    EXPECT_EQ(answer.value(QStringLiteral("status")).toString(), QStringLiteral("awaiting_user"));
    EXPECT_EQ(answer.value(QStringLiteral("message")).toString(),
        QStringLiteral("Waiting for the user to approve in Zelmor. Poll run_status."));

    ASSERT_EQ(panel.received.size(), 1);
    const ZExternalRun& run = panel.received.first();
    EXPECT_EQ(run.runId, runId);
    EXPECT_EQ(run.source, QStringLiteral("Claude Code"));
    EXPECT_EQ(run.intent, QStringLiteral("Tidy the board"));
    EXPECT_EQ(run.commands.size(), 1);
    EXPECT_TRUE(run.needsConfirmation);
    EXPECT_FALSE(run.restorable);
    EXPECT_FALSE(run.askBeforeApply);
    EXPECT_FALSE(run.work);

    EXPECT_FALSE(host.runs().value(runId).finished.isValid());
    panel.report(runId, "running");
    EXPECT_EQ(status(runId), QStringLiteral("running"));
    clock = clock.addSecs(5);
    // Further members of a report are merged into the run's state beside the status.
    panel.report(runId, "done", {{QStringLiteral("stopped"), true}});
    // The run was submitted at 12:00:00 and ends at 12:00:05. The second final report comes at
    // 12:00:10 and must leave that time alone.
    EXPECT_EQ(host.runs().value(runId).finished, clock);
    EXPECT_TRUE(host.runs().value(runId).state.value(QStringLiteral("stopped")).toBool());
    // The finished time is stamped once.
    clock = clock.addSecs(5);
    panel.report(runId, "failed");
    EXPECT_EQ(host.runs().value(runId).finished, clock.addSecs(-5));

    // A report for an id the host does not know is ignored and adds no entry to the table.
    panel.report(QStringLiteral("unknown-run"), "done");
    EXPECT_EQ(host.runs().size(), 1);
}

TEST_F(McpDispatch, ARunThePanelStartsAtOnceSaysRunning)
{
    TestPanel panel;
    // The first status comes from how the panel takes the run: this one starts it at once, so the
    // answer does not speak of waiting for the user.
    panel.takes = TestPanel::Takes::Running;
    // The last argument is a callback that does the work in place of a list of commands, and it
    // reaches the panel as `work`. Its parameter is generic because the test does not use it.
    const QJsonObject answer = host.submit(&panel, QStringLiteral("AI app"), QStringLiteral("x"), {}, {}, false, {},
                                       true, [](auto*) { return QJsonArray(); })
                                   .value(QStringLiteral("structuredContent"))
                                   .toObject();
    EXPECT_EQ(answer.value(QStringLiteral("status")).toString(), QStringLiteral("running"));
    EXPECT_EQ(answer.value(QStringLiteral("message")).toString(), QStringLiteral("Running. Poll run_status."));
    ASSERT_EQ(panel.received.size(), 1);
    EXPECT_TRUE(panel.received.first().work);
}

// Declining counts as an end just as "done" does, so the run gets a finished time and can expire.
TEST_F(McpDispatch, ADeclinedRunIsFinished)
{
    TestPanel panel;
    const QString runId = submitTo(&panel);
    panel.cancelExternalRun(runId);
    EXPECT_EQ(status(runId), QStringLiteral("declined"));
    EXPECT_TRUE(host.runs().value(runId).finished.isValid());
}

TEST_F(McpDispatch, ABusyPanelsRefusalLeavesTheTableAsItWas)
{
    TestPanel panel;
    const QString kept = submitTo(&panel);
    // Finished, so the next change is not kept waiting behind it.
    panel.report(kept, "done");
    // From here on the panel turns new runs down. Its own reason becomes the error text, and the
    // refused run must leave no entry behind.
    panel.takes = TestPanel::Takes::Busy;
    const QJsonObject result
        = host.submit(&panel, QStringLiteral("AI app"), QStringLiteral("x"), {}, {}, false, {}, true);
    EXPECT_TRUE(result.value(QStringLiteral("isError")).toBool());
    EXPECT_EQ(textOf(result), panel.busyReason);
    EXPECT_EQ(host.runs().keys(), QList<QString>{kept});
}

// Covers a null panel given directly and one that comes out of panelFor when the open window has
// none.
TEST_F(McpDispatch, WithoutAPanelNothingIsSubmitted)
{
    QJsonObject result = host.submit(nullptr, QStringLiteral("AI app"), QStringLiteral("x"), {}, {}, false, {}, true);
    EXPECT_EQ(textOf(result), QStringLiteral("No Zelmor window is open."));
    windows.add(QStringLiteral("Board"));
    result = host.submit(ZMcpHost::panelFor(QStringLiteral("Board")), QStringLiteral("AI app"), QStringLiteral("x"), {},
        {}, false, {}, true);
    EXPECT_TRUE(result.value(QStringLiteral("isError")).toBool());
    // A window that has no panel to ask is answered like no window at all.
    EXPECT_EQ(textOf(result), QStringLiteral("No Zelmor window is open."));
    EXPECT_TRUE(host.runs().isEmpty());
}

TEST_F(McpDispatch, APanelThatGoesAwayFailsOnlyItsOpenRuns)
{
    // Held by pointer so that the panel can be destroyed in the middle of the test while the host
    // lives on.
    auto closing = std::make_unique<TestPanel>();
    TestPanel staying;
    const QString open = submitTo(closing.get());
    const QString finished = submitTo(closing.get());
    closing->report(finished, "done");
    const QString other = submitTo(&staying);
    // The end of the panel settles its open run as failed. Its finished run keeps its result, and
    // the other panel's run still waits.
    closing.reset();

    EXPECT_EQ(status(open), QStringLiteral("failed"));
    EXPECT_EQ(host.runs().value(open).state.value(QStringLiteral("message")).toString(),
        QStringLiteral("The Zelmor window closed before the run finished. Check the items before retrying."));
    EXPECT_TRUE(host.runs().value(open).finished.isValid());
    EXPECT_EQ(status(finished), QStringLiteral("done"));
    EXPECT_EQ(status(other), QStringLiteral("awaiting_user"));
}

TEST_F(McpDispatch, FinishedRunsStayTwoHours)
{
    TestPanel panel;
    const QString runId = submitTo(&panel);
    const QString open = submitTo(&panel);
    panel.report(runId, "done");
    // Exactly 7200 seconds after the end the run is still kept. One second more, 7201, and the
    // purge drops it.
    clock = clock.addSecs(7200);
    host.purgeExpired();
    EXPECT_TRUE(host.runs().contains(runId));
    clock = clock.addSecs(1);
    host.purgeExpired();
    EXPECT_FALSE(host.runs().contains(runId));
    clock = clock.addDays(30);
    host.purgeExpired();
    EXPECT_TRUE(host.runs().contains(open)) << "open runs are never dropped for age";
}

// Ended runs stay their two hours up to a count far above any session's
// use; past it the earliest ended go first, open ones never.
TEST_F(McpDispatch, MoreRunsThanAreKeptDropTheEarliestFinishedOnly)
{
    TestPanel panel;
    QStringList ids;
    for (int i = 0; i < ZMcpHost::MaxKeptRuns; ++i)
        ids.append(submitTo(&panel));
    // The first hundred runs stay open and the rest end one millisecond apart, which gives them a
    // clear order. The steps are so small that age plays no part in the purge below.
    for (int i = 100; i < ZMcpHost::MaxKeptRuns; ++i) {
        panel.report(ids.at(i), "done");
        clock = clock.addMSecs(1);
    }
    host.purgeExpired();
    EXPECT_EQ(host.runs().size(), ZMcpHost::MaxKeptRuns) << "every ended run is kept up to the count";

    // One run more than the limit, so exactly one has to go: index 100, the first that ended,
    // although a hundred open runs are older.
    ids.append(submitTo(&panel));
    host.purgeExpired();
    EXPECT_EQ(host.runs().size(), ZMcpHost::MaxKeptRuns);
    EXPECT_FALSE(host.runs().contains(ids.at(100))) << "the earliest ended goes";
    EXPECT_TRUE(host.runs().contains(ids.at(101)));
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(host.runs().contains(ids.at(i))) << "open runs are never dropped for the count";
}

TEST(McpToolNames, TrimmedBaseNamesAndWhichAreValid)
{
    // Blanks around the name go first, then the extension in whatever case it is written.
    EXPECT_EQ(trimmedBaseName(QStringLiteral("  Board.ENV "), QStringLiteral(".env")), QStringLiteral("Board"));
    // One extension is taken off, not each repeat of it, and a different extension stays part of
    // the name.
    EXPECT_EQ(trimmedBaseName(QStringLiteral("Board.env.env"), QStringLiteral(".env")), QStringLiteral("Board.env"));
    EXPECT_EQ(trimmedBaseName(QStringLiteral("Lamp.Itm"), QStringLiteral(".itm")), QStringLiteral("Lamp"));
    EXPECT_EQ(trimmedBaseName(QStringLiteral("Lamp.env"), QStringLiteral(".itm")), QStringLiteral("Lamp.env"));

    // The edges are a length of 255 against 256, and "..." against the special folder names "."
    // and "..". Separators, the drive colon and control characters are refused, while inner spaces
    // and non-ASCII letters are allowed.
    const QList<QPair<QString, bool>> cases
        = {{QStringLiteral("Board"), true}, {QStringLiteral("a b.c"), true}, {QString(255, QLatin1Char('x')), true},
            {QString(256, QLatin1Char('x')), false}, {QString(), false}, {QStringLiteral("."), false},
            {QStringLiteral(".."), false}, {QStringLiteral("..."), true}, {QStringLiteral("a/b"), false},
            {QStringLiteral("a\\b"), false}, {QStringLiteral("C:x"), false}, {QStringLiteral("tab\there"), false},
            {QStringLiteral("line\nbreak"), false}, {QStringLiteral("Ünïcödé ✓"), true}};
    for (const auto& [name, valid] : cases)
        EXPECT_EQ(isValidBaseName(name), valid) << name.toStdString();

    EXPECT_EQ(textOf(invalidNameResult(QStringLiteral("a/b"), QStringLiteral("environment"))),
        QStringLiteral("'a/b' is not a valid environment name — give the base name only (no folders, drive or path "
                       "separators)."));
}

TEST(McpToolNames, TextSearchSettingsFindTitleDescriptionOrKeywords)
{
    const QHash<QString, QVariant> settings
        = textSearchSettings(QStringLiteral("  lamp "), true, QStringLiteral("standard"));
    EXPECT_EQ(settings.size(), 8);
    // The order counts: criteria, data and filter flags are parallel lists, and entry i of each
    // belongs to field i here.
    const QStringList fields = {QStringLiteral("cd76c8f0-7c32-45cd-b325-9b26e57f08be"),
        QStringLiteral("9a2490d8-09ad-4708-8a88-5e878dc02ef8"), QStringLiteral("74804bfd-0a72-448b-9bd5-446179cf4ec3")};
    const QVariantList criteria = settings.value(QStringLiteral("searchCriteria")).toList();
    const QVariantList data = settings.value(QStringLiteral("searchData")).toList();
    const QVariantList filtered = settings.value(QStringLiteral("searchDataFiltered")).toList();
    ASSERT_EQ(criteria.size(), 3);
    ASSERT_EQ(data.size(), 3);
    ASSERT_EQ(filtered.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // The first criterion has nothing before it to be joined to, so its operator is empty. The
        // other two are joined with OR, so a match in one field is enough.
        EXPECT_EQ(criteria.at(i).toStringList(),
            QStringList(
                {i == 0 ? QString() : QStringLiteral("OR"), QStringLiteral("Contains"), QStringLiteral("standard")}));
        const QHash<QString, QVariant> value = data.at(i).toHash();
        EXPECT_EQ(value.keys(), QStringList{fields.at(i)});
        // The search text appears without the blanks it was given with.
        EXPECT_EQ(value.value(fields.at(i)).toStringList(), QStringList({"lamp", "lamp", ""}));
        EXPECT_EQ(filtered.at(i).toHash().value(fields.at(i)), QVariant(true));
    }
    EXPECT_EQ(settings.value(QStringLiteral("searchDisplay")).toStringList(), fields);
    EXPECT_EQ(settings.value(QStringLiteral("isSearchDisplayTree")), QVariant(false));
    EXPECT_TRUE(settings.value(QStringLiteral("searchTargetTypes")).toStringList().isEmpty());
    EXPECT_TRUE(settings.value(QStringLiteral("searchTemplateRefs")).toStringList().isEmpty());
    EXPECT_EQ(settings.value(QStringLiteral("searchLimitScope")), QVariant(true));
    EXPECT_EQ(textSearchSettings(QStringLiteral("x"), false, QStringLiteral("standard"))
                  .value(QStringLiteral("searchLimitScope")),
        QVariant(false));
}

TEST(McpToolNames, ImageBlocksAreBoundedAndKeepAlphaOnlyWhenThereIsSome)
{
    struct Case
    {
        QImage image;
        QSize size;
        QString mime;
    };
    // The longer side is limited to 768: 4000 x 1000 shrinks by 768/4000 to 768 x 192, and 500 x
    // 1536 is halved to 250 x 768. The 300 x 200 picture fits and is not enlarged.
    QImage wide(4000, 1000, QImage::Format_RGB32);
    wide.fill(Qt::darkGreen);
    QImage tall(500, 1536, QImage::Format_ARGB32);
    // Half-transparent pixels call for PNG, since JPEG has no alpha channel.
    tall.fill(QColor(10, 20, 30, 128));
    QImage small(300, 200, QImage::Format_RGB888);
    small.fill(Qt::white);
    const QList<Case> cases = {{wide, QSize(768, 192), QStringLiteral("image/jpeg")},
        {tall, QSize(250, 768), QStringLiteral("image/png")}, {small, QSize(300, 200), QStringLiteral("image/jpeg")}};
    for (const Case& c : cases) {
        const QJsonObject block = imageContentBlock(c.image);
        EXPECT_EQ(block.value(QStringLiteral("type")).toString(), QStringLiteral("image"));
        EXPECT_EQ(block.value(QStringLiteral("mimeType")).toString(), c.mime);
        const QImage decoded
            = QImage::fromData(QByteArray::fromBase64(block.value(QStringLiteral("data")).toString().toLatin1()));
        EXPECT_EQ(decoded.size(), c.size);
        if (c.mime == QLatin1String("image/png")) {
            EXPECT_TRUE(decoded.hasAlphaChannel());
            // The exact value can be expected because the picture has one colour throughout and
            // PNG is lossless.
            EXPECT_EQ(qAlpha(decoded.pixel(10, 10)), 128);
        }
    }
    // A null picture gives an empty block, and appending an empty block leaves the result as it
    // was, so a caller need not check for a missing picture.
    EXPECT_TRUE(imageContentBlock(QImage()).isEmpty());

    const QJsonObject result = {{QStringLiteral("content"), QJsonArray{QJsonObject{{"type", "text"}}}}};
    EXPECT_EQ(appendContentBlock(result, QJsonObject()), result);
    EXPECT_EQ(
        appendContentBlock(result, imageContentBlock(small)).value(QStringLiteral("content")).toArray().size(), 2);
}

TEST_F(McpDispatch, TheGuideIsTheMcpSectionWhenThereAreNoValueLists)
{
    const QByteArray section = mcpGuideSection().toUtf8();
    // Counts UTF-8 bytes, not characters. This number and the line count below have to follow a
    // change to the section's text.
    EXPECT_EQ(section.size(), 3180);
    EXPECT_TRUE(section.startsWith("## Using these commands over MCP\n\n- Send commands"));
    EXPECT_EQ(section.count('\n'), 14);
    EXPECT_TRUE(section.endsWith("Undo a run with undo and its undoId.\n"));
    const QJsonObject guide = call(host, QStringLiteral("get_guide"));
    EXPECT_FALSE(guide.value(QStringLiteral("isError")).toBool());
    // No window was added in this test, so the guide is the reference text followed directly by
    // the MCP section.
    EXPECT_EQ(textOf(guide), ZAgentSession::referenceGuide() + mcpGuideSection());
}

} // namespace
