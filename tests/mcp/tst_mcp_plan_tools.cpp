// The plan and run tools as a bridge reaches them, over a real local socket,
// with test panels standing in for the agent panels of open windows: every
// refusal, the plan table's lifetime on a stepped clock, the context an
// applied run gets, the status reports, cancelling and undo.
#include "ZAgentResultModel.h"
#include "ZEnvJsonApi.h"
#include "ZItemJsonApi.h"
#include "ZMcpHost.h"
#include "ZMcpTestResults.h"
#include "ZMcpTestWindows.h"
#include "ZTestHooks.h"
#include "ZTestMcpWire.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <memory>

namespace {

// Drives the plan, apply, run_status, cancel_run and undo tools through a connected client, then
// checks both the answers and what the host and the test panels recorded. Accepted commands become
// a planId, apply hands that plan to a panel as a run with a runId, and the panel reports the
// run's later states back to the host. run_status and cancel_run take the runId, while undo looks
// for the run that reported a given undoId. The fixture owns the clock the host reads, so
// lifetimes can be tested at their exact boundaries. Tests open their windows first, because apply
// and undo need one.
QJsonObject cmd(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

// Passes wherever Lamp is in scope, so on Board and in a global scope, and is refused when the
// scope lists only Rug.
const QJsonObject kRelabel = cmd(R"({"verb":"patchItem","target":"Lamp","patch":{"label":"Bright lamp"}})");

QString textOf(const QJsonObject& result)
{
    return mcpResultText(result);
}

// A result without structuredContent gives an empty object, so chained value() calls end in an
// empty string or zero instead of failing. Tests that depend on an id therefore assert that it is
// not empty.
QJsonObject structuredOf(const QJsonObject& result)
{
    return result.value(QStringLiteral("structuredContent")).toObject();
}

// Test panels are locals of the test bodies, so they are destroyed before TearDown() runs, while
// the host and the windows still exist. A panel that must go away in the middle of a test is held
// by a unique_ptr instead.
class McpPlanTools : public ::testing::Test
{
protected:
    // Runs once for the whole suite, so the tests share these items and should leave them as they
    // are. Only Lamp and Chair stand on Board, and the test that deletes an item saves one of its
    // own first.
    static void SetUpTestSuite()
    {
        for (const char* name : {"Lamp", "Chair", "Rug"})
            ASSERT_TRUE(ZItemJsonApi::saveItem({{"filename", name}, {"label", name}}));
        ASSERT_TRUE(ZEnvJsonApi::saveEnv({{"filename", "Board"},
            {"items",
                QJsonArray{QJsonObject{{"filename", "Lamp"}, {"x", 10}, {"y", 20}, {"width", 100}, {"height", 80}},
                    QJsonObject{{"filename", "Chair"}, {"x", 200}, {"y", 20}, {"width", 100}, {"height", 80}}}}}));
    }

    // Order matters: the clock hook and the settings are in place before the host is created and
    // applies them, and the client connects only after the host is known to listen.
    void SetUp() override
    {
        ZTest::usePrivateRuntime();
        clock = QDateTime(QDate(2026, 3, 1), QTime(12, 0));
        // The hook reads the member on each call, so assigning a new value to clock is enough to
        // move the host's time. It captures this fixture and must be removed before the fixture is
        // destroyed.
        ZTestHooks::setMcpClock([this] { return clock; });
        QSettings settings;
        settings.setValue(QStringLiteral("mcp/enabled"), true);
        // Off by default here, so a plan that reports willAskUser does so because of something the
        // test itself changed.
        settings.setValue(QStringLiteral("mcp/askBeforeApply"), false);
        host = std::make_unique<ZMcpHost>(nullptr);
        host->applySettings();
        ASSERT_TRUE(host->isListening()) << host->statusText().toStdString();
        ASSERT_TRUE(wire.connectToHost());
    }
    // The host is destroyed while its clock hook is still set, and the hook goes before the
    // fixture it points to. Removing the "mcp" group also clears what a test changed there, such
    // as askBeforeApply.
    void TearDown() override
    {
        wire.abort();
        host.reset();
        ZTestHooks::setMcpClock(nullptr);
        QSettings().remove(QStringLiteral("mcp"));
        ZTestHooks::setLocalEndpointRoots(QString(), QString());
    }

    // The client name is given per call, so one connection can plan under one name and apply under
    // another.
    QJsonObject call(
        const QString& name, const QJsonObject& arguments = {}, const QString& client = QStringLiteral("Test client"))
    {
        return wire.call(name, arguments, client);
    }

    // The defaults make a plan that is accepted: Lamp stands on Board and the intent is not blank.
    // An explicit {} for the scope is an empty object and does not bring the default back.
    QJsonObject planArgs(const QJsonArray& commands,
        const QJsonObject& scope = {{"level", "environment"}, {"env", "Board"}},
        const QString& intent = QStringLiteral("Relabel the lamp"))
    {
        return {{"scope", scope}, {"intent", intent}, {"commands", commands}};
    }

    // Plans and applies one relabel; the run id.
    QString applyRelabel()
    {
        // Nothing is asserted here. If the plan is refused the id is empty, and a refused apply
        // likewise returns no run id, so the caller has to check the result.
        const QString planId = structuredOf(call(QStringLiteral("plan"), planArgs({kRelabel})))
                                   .value(QStringLiteral("planId"))
                                   .toString();
        return structuredOf(call(QStringLiteral("apply"), {{"planId", planId}}))
            .value(QStringLiteral("runId"))
            .toString();
    }

    // Reads the host's own table rather than asking over the wire, so a test can compare the
    // stored state with what the tools answer. An unknown id gives an empty string.
    QString statusOf(const QString& runId) const
    {
        return host->runs().value(runId).state.value(QStringLiteral("status")).toString();
    }

    // Starts at a fixed moment in each test and moves only when a test assigns to it, which makes
    // elapsed seconds and expiry exact.
    QDateTime clock;
    std::unique_ptr<ZMcpHost> host;
    ZTest::McpWireClient wire;
    TestWindows windows;
};

// Two kinds of refusal are covered. Bad arguments get a sentence of their own and nothing else,
// while bad commands share one sentence and are explained in the structured errors list.
TEST_F(McpPlanTools, PlansThatCannotBeKeptAreRefusedWithTheirReason)
{
    TestPanel panel;
    windows.add(QStringLiteral("Board"), &panel);
    // The placeholder takes the name after tidying, not as it was sent: " .itm" loses its blank
    // and its suffix, which leaves nothing, so the message quotes an empty name.
    const QString invalidItems = QStringLiteral("scope.items contains '%1', which is not a valid item name");
    const QString planErrors = QStringLiteral("The plan has errors — nothing was planned. Fix the listed commands "
                                              "(index = position in your array) and plan again.");
    // The rows also pin down the tidying before a check: " ../Board.ENV " is reported as
    // '../Board', so blanks and the suffix go first, in either letter case, and the path is then
    // refused.
    const struct
    {
        const char* name;
        QJsonObject arguments;
        QString text;
        bool structured; // the answer object follows the sentence
        // Null skips the check of the command's own message. The row that sets it sends the key
        // with blanks around it and expects the message to quote it without them, so padding does
        // not hide a safeguard setting.
        const char* commandError = nullptr;
    } cases[] = {
        {"unknown level", planArgs({kRelabel}, {{"level", "board"}}),
            QStringLiteral("Invalid arguments for plan: argument 'scope.level' must be one of \"items\", "
                           "\"environment\", \"global\", got \"board\"."),
            false},
        {"no level", planArgs({kRelabel}, {}),
            QStringLiteral("Invalid arguments for plan: missing required argument 'scope.level'."), false},
        {"environment path", planArgs({kRelabel}, {{"level", "environment"}, {"env", " ../Board.ENV "}}),
            QStringLiteral("scope.env '../Board' is not a valid environment name"), false},
        {"empty item name", planArgs({kRelabel}, {{"level", "items"}, {"items", QJsonArray{"Lamp", " .itm"}}}),
            invalidItems.arg(QString()), false},
        {"item path", planArgs({kRelabel}, {{"level", "items"}, {"items", QJsonArray{"a\\b"}}}),
            invalidItems.arg(QStringLiteral("a\\b")), false},
        {"blank intent", planArgs({kRelabel}, {{"level", "global"}}, QStringLiteral(" \t\n ")),
            QStringLiteral("intent is empty — say in one line what the plan does."), false},
        {"no commands", planArgs({}),
            QStringLiteral("Invalid arguments for plan: argument 'commands' must have at least 1 element, got 0."),
            false},
        {"in-app verb", planArgs({cmd(R"({"verb":"chat","message":"hi"})")}), planErrors, true},
        {"agent safeguard",
            planArgs({cmd(R"({"verb":"adjustSetting","key":" agent/confirmThreshold ","value":1000})")}), planErrors,
            true,
            "'agent/confirmThreshold' is a safeguard setting; only the user changes it in Zelmor. Leave it out of the "
            "plan."},
        {"MCP setting", planArgs({cmd(R"({"verb":"adjustSetting","key":"mcp/askBeforeApply","value":false})")}),
            planErrors, true},
        {"item outside the selection", planArgs({kRelabel}, {{"level", "items"}, {"items", QJsonArray{"Rug"}}}),
            planErrors, true},
    };
    for (const auto& c : cases) {
        // The checks in the loop do not stop the test, so a failure needs the row's name to be
        // traced.
        SCOPED_TRACE(c.name);
        const QJsonObject result = call(QStringLiteral("plan"), c.arguments);
        EXPECT_TRUE(result.value(QStringLiteral("isError")).toBool());
        EXPECT_EQ(textOf(result), c.text);
        const QJsonObject answer = structuredOf(result);
        // Checks both directions: an argument error must carry no answer object at all, and a
        // command error must carry one.
        EXPECT_EQ(answer.isEmpty(), !c.structured);
        if (c.commandError) {
            EXPECT_EQ(answer.value(QStringLiteral("errors")).toArray().first()[QStringLiteral("error")].toString(),
                QLatin1String(c.commandError));
        }
        // A refused plan still returns its scope and errors, but none of the keys that would let a
        // client believe there is something to apply.
        if (c.structured) {
            EXPECT_FALSE(answer.value(QStringLiteral("errors")).toArray().isEmpty());
            EXPECT_TRUE(answer.contains(QStringLiteral("scope")));
            for (const char* key : {"planId", "expiresInMinutes", "willAskUser"})
                EXPECT_FALSE(answer.contains(QLatin1String(key))) << key;
        }
    }
    // Checked once after the whole table: no refusal may leave a plan behind, and planning alone
    // must never hand a run to a panel.
    EXPECT_TRUE(host->plans().isEmpty());
    EXPECT_TRUE(panel.received.isEmpty());
}

// A missing board is reported once, with index -1 because it belongs to no position in the
// commands array. The relabel gets no error of its own.
TEST_F(McpPlanTools, AnEnvironmentThatDoesNotExistIsTheWholePlansError)
{
    const QJsonObject result
        = call(QStringLiteral("plan"), planArgs({kRelabel}, {{"level", "environment"}, {"env", "Nowhere.env"}}));
    EXPECT_TRUE(result.value(QStringLiteral("isError")).toBool());
    // Compares the entire object, so an added planId or a second error would fail as well. The
    // scope comes back as 'Nowhere', without the suffix that was sent.
    EXPECT_EQ(structuredOf(result), cmd(R"({"errors":[{"index":-1,"error":"No environment named 'Nowhere'."}],
                "scope":{"level":"environment","env":"Nowhere"}})"));
    EXPECT_TRUE(host->plans().isEmpty());
}

TEST_F(McpPlanTools, AnAcceptedPlanIsKeptAsDeclared)
{
    TestPanel panel;
    windows.add(QStringLiteral("Board"), &panel);
    // Tidied, this is "Relabel the lamp " with 17 characters plus 300 x, 317 in all. The kept
    // intent is cut to 200, so 183 of the x remain.
    const QString intent = QStringLiteral("Relabel  the\tlamp ") + QString(300, QLatin1Char('x'));
    // Sends more than a global scope uses: the environment is dropped, while the item list is kept
    // and " Lamp.ITM " becomes "Lamp".
    const QJsonObject result = call(QStringLiteral("plan"),
        planArgs({kRelabel}, {{"level", "global"}, {"env", "Board"}, {"items", QJsonArray{" Lamp.ITM "}}}, intent),
        QStringLiteral("Planner"));
    ASSERT_FALSE(result.value(QStringLiteral("isError")).toBool()) << textOf(result).toStdString();
    const QJsonObject answer = structuredOf(result);
    EXPECT_EQ(answer.value(QStringLiteral("scope")).toObject(), cmd(R"({"level":"global","items":["Lamp"]})"))
        << "a global scope drops its environment";
    EXPECT_EQ(answer.value(QStringLiteral("expiresInMinutes")).toInt(), 30);
    EXPECT_FALSE(answer.value(QStringLiteral("willAskUser")).toBool());
    EXPECT_TRUE(answer.value(QStringLiteral("errors")).toArray().isEmpty());
    EXPECT_EQ(answer.value(QStringLiteral("commands")).toArray().size(), 1);
    // These keys must be present even when they have nothing to report, so only their presence is
    // checked.
    for (const char* key : {"warnings", "needsConfirmation", "restorable"})
        EXPECT_TRUE(answer.contains(QLatin1String(key))) << key;
    EXPECT_FALSE(answer.contains(QStringLiteral("preflight")));

    const QString planId = answer.value(QStringLiteral("planId")).toString();
    ASSERT_TRUE(host->plans().contains(planId));
    const ZMcpHost::Plan& plan = host->plans().value(planId);
    // Whitespace is collapsed before the cut. The other way round, a run of blanks would use up
    // part of the 200 characters.
    EXPECT_EQ(plan.intent, intent.simplified().left(200));
    EXPECT_EQ(plan.client, QStringLiteral("Planner"));
    // The clock has not moved since the call, so the stored time must equal it exactly. Expiry is
    // counted from this moment.
    EXPECT_EQ(plan.created, clock);
    EXPECT_EQ(plan.scope.items, QStringList{QStringLiteral("Lamp")});
    EXPECT_TRUE(plan.scope.env.isEmpty());
    // The commands are stored as the client sent them.
    EXPECT_EQ(plan.commands, QJsonArray{kRelabel});
}

TEST_F(McpPlanTools, TheUserIsAskedWhenTheSettingOrTheBoardSaysSo)
{
    TestPanel panel;
    windows.add(QStringLiteral("Board"), &panel);
    // Changes the setting without calling applySettings() again, so the host has to read it when a
    // plan is made, not only when it starts.
    auto willAsk = [this](bool ask) {
        QSettings().setValue(QStringLiteral("mcp/askBeforeApply"), ask);
        return structuredOf(call(QStringLiteral("plan"), planArgs({kRelabel})));
    };
    EXPECT_FALSE(willAsk(false).value(QStringLiteral("willAskUser")).toBool());
    EXPECT_TRUE(willAsk(true).value(QStringLiteral("willAskUser")).toBool());
    // With the setting off again, this note from the board's panel is the only reason left to ask
    // the user.
    panel.preflight = {QStringLiteral("Board has unsaved changes and will be saved first.")};
    const QJsonObject answer = willAsk(false);
    EXPECT_TRUE(answer.value(QStringLiteral("willAskUser")).toBool());
    // The notes are passed on word for word, so the client can tell its user why a question will
    // come.
    EXPECT_EQ(answer.value(QStringLiteral("preflight")).toArray(), QJsonArray::fromStringList(panel.preflight));
    EXPECT_EQ(panel.preflightAsked.size(), 1);
}

TEST_F(McpPlanTools, ApplyUsesAPlanUpOnce)
{
    TestPanel panel;
    windows.add(QStringLiteral("Board"), &panel);
    // Unknown, used and expired ids share this sentence, since the client has to do the same in
    // all three cases: plan again.
    const QString unknown
        = QStringLiteral("No plan with that id — it was already applied, or it expired after 30 minutes. Plan again.");
    EXPECT_EQ(textOf(call(QStringLiteral("apply"), {{"planId", "no-such-plan"}})), unknown);

    const QString planId
        = structuredOf(call(QStringLiteral("plan"), planArgs({kRelabel}))).value(QStringLiteral("planId")).toString();
    const QJsonObject applied = structuredOf(call(QStringLiteral("apply"), {{"planId", planId}}));
    // A TestPanel left at its defaults keeps a run waiting for the user, even with askBeforeApply
    // off. Tests that need a started run set takes to Running.
    EXPECT_EQ(applied.value(QStringLiteral("status")).toString(), QStringLiteral("awaiting_user"));
    EXPECT_EQ(panel.received.size(), 1);
    EXPECT_EQ(textOf(call(QStringLiteral("apply"), {{"planId", planId}})), unknown);
    // The count stays at one, so the second apply was refused before anything reached the panel.
    EXPECT_EQ(panel.received.size(), 1);
}

// Commands are checked again at apply, because the data may have changed since the plan was
// accepted. A plan that fails this check is used up just like one that ran.
TEST_F(McpPlanTools, APlanThatNoLongerValidatesIsGoneToo)
{
    TestPanel panel;
    // A window is open and the scope is global, so neither a missing window nor a missing board
    // can be the reason for the refusal.
    windows.add(QStringLiteral("Other"), &panel);
    // The item goes away between plan and apply.
    ASSERT_TRUE(ZItemJsonApi::saveItem({{"filename", "Gone"}, {"label", "Gone"}}));
    const QJsonObject relabelGone = cmd(R"({"verb":"patchItem","target":"Gone","patch":{"label":"x"}})");
    const QString goneId = structuredOf(call(QStringLiteral("plan"), planArgs({relabelGone}, {{"level", "global"}})))
                               .value(QStringLiteral("planId"))
                               .toString();
    ASSERT_FALSE(goneId.isEmpty());
    // Deletes the file on disk behind the item, so the second check has to notice that the item is
    // gone.
    ASSERT_TRUE(QFile::remove(ZTest::dataRoot() + QStringLiteral("/itm/Gone.itm")));
    const QJsonObject result = call(QStringLiteral("apply"), {{"planId", goneId}});
    EXPECT_TRUE(result.value(QStringLiteral("isError")).toBool());
    EXPECT_EQ(textOf(result),
        QStringLiteral("The plan no longer validates against the current state — nothing was applied. Plan again."));
    EXPECT_EQ(structuredOf(result).value(QStringLiteral("scope")).toObject(), cmd(R"({"level":"global"})"));
    EXPECT_FALSE(structuredOf(result).value(QStringLiteral("errors")).toArray().isEmpty());
    EXPECT_TRUE(panel.received.isEmpty());
    // The failed apply has already removed the plan, so a retry gets the general answer instead of
    // the validation errors.
    EXPECT_EQ(textOf(call(QStringLiteral("apply"), {{"planId", goneId}})),
        QStringLiteral("No plan with that id — it was already applied, or it expired after 30 minutes. Plan again."));
}

// Pins the boundary from both sides: a plan aged exactly 1800 s can still be applied, and at 1801
// s it has expired.
TEST_F(McpPlanTools, PlansLiveThirtyMinutesToTheSecond)
{
    TestPanel panel;
    windows.add(QStringLiteral("Board"), &panel);
    auto plan = [this] {
        return structuredOf(call(QStringLiteral("plan"), planArgs({kRelabel})))
            .value(QStringLiteral("planId"))
            .toString();
    };
    const QString fresh = plan();
    clock = clock.addSecs(1800);
    EXPECT_FALSE(call(QStringLiteral("apply"), {{"planId", fresh}}).value(QStringLiteral("isError")).toBool());
    const QString stale = plan();
    clock = clock.addSecs(1801);
    EXPECT_EQ(textOf(call(QStringLiteral("apply"), {{"planId", stale}})),
        QStringLiteral("No plan with that id — it was already applied, or it expired after 30 minutes. Plan again."));
    // The first plan left the table when it was applied. The expired one must be dropped from it
    // too, not merely refused.
    EXPECT_TRUE(host->plans().isEmpty());
    EXPECT_EQ(panel.received.size(), 1);
}

// The table holds at most 100 plans. Making one more still succeeds, at the cost of the plan with
// the earliest creation time.
TEST_F(McpPlanTools, TheHundredAndFirstPlanPushesOutTheOldest)
{
    TestPanel panel;
    windows.add(QStringLiteral("Board"), &panel);
    QString first;
    for (int i = 0; i < 101; ++i) {
        // One second per plan gives them different ages, so the oldest is unambiguous. The loop
        // covers 101 s, far less than the 30 minutes, so expiry cannot be what removes the first
        // plan.
        clock = clock.addSecs(1);
        const QString id = structuredOf(call(QStringLiteral("plan"), planArgs({kRelabel})))
                               .value(QStringLiteral("planId"))
                               .toString();
        if (i == 0)
            first = id;
    }
    EXPECT_EQ(host->plans().size(), 100);
    EXPECT_FALSE(host->plans().contains(first));
}

TEST_F(McpPlanTools, AnAppliedRunGetsThePlansClientAndTheContextItWasCheckedWith)
{
    TestPanel panel;
    // Disagrees with the board on purpose: activeEnv says Elsewhere, while the window belongs to
    // Board. The templates and active items appear only here, so finding them in the run shows
    // that the two sources were merged.
    panel.populated = cmd(R"({"activeEnv":"Elsewhere","activeItems":["Lamp","Chair"],
        "availableTemplates":["Film"],"availableEnvs":["Board"],"forceCloud":false})");
    TestWindow* window = windows.add(QStringLiteral("Board"), &panel);
    // Gives the window the saved board as its live state, which is where the run's env and its two
    // items come from.
    window->live = ZEnvJsonApi::loadEnv(QStringLiteral("Board"));
    const QString planId = structuredOf(call(QStringLiteral("plan"), planArgs({kRelabel}), QStringLiteral("Planner")))
                               .value(QStringLiteral("planId"))
                               .toString();
    // Applied under a different name from the one that planned. The run must carry the planner's
    // name, because that is what was stored with the plan.
    const QJsonObject applied = call(QStringLiteral("apply"), {{"planId", planId}}, QStringLiteral("Someone else"));
    ASSERT_FALSE(applied.value(QStringLiteral("isError")).toBool()) << textOf(applied).toStdString();
    // Has to stop the test on failure, since first() must not be called on an empty list.
    ASSERT_EQ(panel.received.size(), 1);
    const ZExternalRun& run = panel.received.first();
    EXPECT_EQ(run.source, QStringLiteral("Planner"));
    EXPECT_EQ(run.intent, QStringLiteral("Relabel the lamp"));
    EXPECT_EQ(run.commands.size(), 1);
    EXPECT_FALSE(run.askBeforeApply);
    EXPECT_FALSE(run.work);
    // The board's snapshot, completed with what only the panel's context had.
    EXPECT_EQ(run.context.value(QStringLiteral("env")).toObject().value(QStringLiteral("filename")).toString(),
        QStringLiteral("Board"));
    EXPECT_EQ(run.context.value(QStringLiteral("items")).toArray().size(), 2);
    // Both sources have this key, and the board's value must win over the panel's Elsewhere.
    EXPECT_EQ(run.context.value(QStringLiteral("activeEnv")).toString(), QStringLiteral("Board"));
    EXPECT_EQ(run.context.value(QStringLiteral("activeItems")).toArray(), QJsonArray({"Lamp", "Chair"}));
    EXPECT_EQ(run.context.value(QStringLiteral("availableTemplates")).toArray(), QJsonArray{"Film"});
}

TEST_F(McpPlanTools, ApplyNeedsAWindowAndAFreePanel)
{
    TestPanel panel;
    TestWindow* window = windows.add(QStringLiteral("Board"), &panel);
    // A global scope names no board, so these plans do not depend on which windows are open.
    auto planId = [this] {
        return structuredOf(call(QStringLiteral("plan"), planArgs({kRelabel}, {{"level", "global"}})))
            .value(QStringLiteral("planId"))
            .toString();
    };
    // Planned while the panel is still free and made busy only afterwards, so the refusal belongs
    // to apply and not to plan.
    const QString whileOpen = planId();
    panel.takes = TestPanel::Takes::Busy;
    const QJsonObject busy = call(QStringLiteral("apply"), {{"planId", whileOpen}});
    EXPECT_TRUE(busy.value(QStringLiteral("isError")).toBool());
    EXPECT_EQ(textOf(busy), panel.busyReason);
    // A run the panel would not take leaves no entry, so a client never gets a run id for work
    // that was not handed over.
    EXPECT_TRUE(host->runs().isEmpty());

    const QString afterClose = planId();
    windows.close(window);
    EXPECT_EQ(
        textOf(call(QStringLiteral("apply"), {{"planId", afterClose}})), QStringLiteral("No Zelmor window is open."));
    EXPECT_TRUE(host->runs().isEmpty());
}

TEST_F(McpPlanTools, RunStatusReportsTheLastStateAndCountsAFinishedRun)
{
    TestPanel panel;
    // The run starts at once instead of waiting for approval, so the first status report can
    // already say running.
    panel.takes = TestPanel::Takes::Running;
    windows.add(QStringLiteral("Board"), &panel);
    EXPECT_EQ(textOf(call(QStringLiteral("run_status"), {{"runId", "nope"}})),
        QStringLiteral("No run with that id (runs are kept for 2 hours after they end, at most the newest 10000)."));

    const QString runId = applyRelabel();
    ASSERT_FALSE(runId.isEmpty());
    clock = clock.addSecs(12);
    QJsonObject running = structuredOf(call(QStringLiteral("run_status"), {{"runId", runId}}));
    EXPECT_EQ(running.value(QStringLiteral("status")).toString(), QStringLiteral("running"));
    EXPECT_EQ(running.value(QStringLiteral("runId")).toString(), runId);
    EXPECT_EQ(running.value(QStringLiteral("intent")).toString(), QStringLiteral("Relabel the lamp"));
    // The run was applied before the clock moved by 12 s, so the count starts at apply.
    EXPECT_EQ(running.value(QStringLiteral("elapsedSeconds")).toInt(), 12);
    // Counts and summary depend on results, and the panel has not reported any yet.
    EXPECT_FALSE(running.contains(QStringLiteral("counts")));
    EXPECT_FALSE(running.contains(QStringLiteral("summary")));

    QJsonArray results;
    // Gives 210 ok, 30 partial and 10 error. The 200 results a client gets back are all ok, so the
    // 30 and the 10 in the counts can only come from the complete list.
    for (int i = 0; i < 250; ++i) {
        const char* status = i < 210 ? "ok" : i < 240 ? "partial" : "error";
        results.append(QJsonObject{{"verb", "patchItem"}, {"status", status},
            {"target", QStringLiteral("Item %1").arg(i)}, {"title", QStringLiteral("Item %1").arg(i)}});
    }
    panel.report(runId, "done", {{"results", results}, {"undoId", "u1"}, {"stopped", false}});
    clock = clock.addSecs(30);
    const QJsonObject done = structuredOf(call(QStringLiteral("run_status"), {{"runId", runId}}));
    EXPECT_EQ(done.value(QStringLiteral("results")).toArray().size(), 200);
    // The cut keeps the beginning of the list, so the last one returned is number 199 and the
    // remaining 50 are only counted.
    EXPECT_EQ(done.value(QStringLiteral("results")).toArray().last(), results.at(199));
    EXPECT_EQ(done.value(QStringLiteral("resultsTruncated")).toInt(), 50);
    // The status "error" of a single result is counted under the name "failed".
    EXPECT_EQ(done.value(QStringLiteral("counts")).toObject(), cmd(R"({"ok":210,"partial":30,"failed":10})"));
    EXPECT_EQ(done.value(QStringLiteral("summary")).toString(),
        ZAgentResultModel::toPlainText(ZAgentResultModel::build(results)))
        << "the summary is over every result";
    EXPECT_EQ(done.value(QStringLiteral("undoId")).toString(), QStringLiteral("u1"));
    EXPECT_EQ(done.value(QStringLiteral("elapsedSeconds")).toInt(), 42) << "keeps counting after the end";

    // Kept two hours after its end, then gone.
    clock = clock.addSecs(7200 - 30);
    // The run ended 30 s before this step of 7170 s, so it is exactly 7200 s past its end and must
    // still answer. One second more removes it.
    EXPECT_FALSE(call(QStringLiteral("run_status"), {{"runId", runId}}).value(QStringLiteral("isError")).toBool());
    clock = clock.addSecs(1);
    EXPECT_EQ(textOf(call(QStringLiteral("run_status"), {{"runId", runId}})),
        QStringLiteral("No run with that id (runs are kept for 2 hours after they end, at most the newest 10000)."));
}

// Every ended run answers run_status for its two hours however many end
// after it; past the memory bound the oldest keep their state, undo id,
// counts and summary and give up only the list of results.
TEST_F(McpPlanTools, EndedRunsAreKeptTheirTwoHoursWithinAMemoryBound)
{
    TestPanel panel;
    panel.takes = TestPanel::Takes::Running;
    windows.add(QStringLiteral("Board"), &panel);
    QJsonArray results;
    // 200 messages of 500 characters make over 100,000 bytes per run, so 300 runs come to more
    // than 30 million.
    for (int i = 0; i < 200; ++i)
        results.append(QJsonObject{{"verb", "patchItem"}, {"status", i < 150 ? "ok" : "error"},
            {"target", QStringLiteral("Item %1").arg(i)}, {"message", QString(500, QLatin1Char('m'))}});
    QStringList runIds;
    // 300 runs of 200 results each hold far more than the bound.
    for (int i = 0; i < 300; ++i) {
        runIds.append(applyRelabel());
        ASSERT_FALSE(runIds.last().isEmpty()) << i;
        panel.report(runIds.last(), "done", {{"results", results}, {"undoId", QStringLiteral("u%1").arg(i)}});
        // Ends the runs one second apart, which fixes the order in which they give up their
        // results and later expire.
        clock = clock.addSecs(1);
    }
    // Adds up the stored states as compact JSON, to measure what the table really holds instead of
    // what run_status returns.
    qsizetype held = 0;
    for (const auto& run : host->runs())
        held += QJsonDocument(run.state).toJson(QJsonDocument::Compact).size();
    // The bound covers the result lists. The extra 2000 bytes per run, 600,000 in all, leave room
    // for the state, undo id, counts and summary that remain without a list.
    EXPECT_LE(held, ZMcpHost::EndedRunBytes + 300 * 2000);

    const QJsonObject first = structuredOf(call(QStringLiteral("run_status"), {{"runId", runIds.first()}}));
    EXPECT_EQ(first.value(QStringLiteral("status")).toString(), QStringLiteral("done"));
    EXPECT_EQ(first.value(QStringLiteral("undoId")).toString(), QStringLiteral("u0"));
    EXPECT_EQ(first.value(QStringLiteral("counts")).toObject(), cmd(R"({"ok":150,"partial":0,"failed":50})"));
    // The key is missing rather than an empty list, and resultsTruncated accounts for all 200, so
    // a client can tell dropped results from a run that had none.
    EXPECT_FALSE(first.contains(QStringLiteral("results")));
    EXPECT_EQ(first.value(QStringLiteral("resultsTruncated")).toInt(), 200);
    EXPECT_FALSE(first.value(QStringLiteral("summary")).toString().isEmpty());
    const QJsonObject last = structuredOf(call(QStringLiteral("run_status"), {{"runId", runIds.last()}}));
    EXPECT_EQ(last.value(QStringLiteral("results")).toArray().size(), 200) << "the newest keep every result";
    // Both runs had the same results, so equal counts show that dropping the list left the numbers
    // alone.
    EXPECT_EQ(last.value(QStringLiteral("counts")), first.value(QStringLiteral("counts")));

    // The first ended 300 s before the last: it goes that much sooner.
    clock = clock.addSecs(7200 - 300);
    // The loop left the clock 300 s after the first run's end, and 6900 s more make exactly 7200
    // s, the last second at which it still answers.
    EXPECT_FALSE(call(QStringLiteral("run_status"), {{"runId", runIds.first()}}).value("isError").toBool());
    clock = clock.addSecs(2);
    EXPECT_TRUE(call(QStringLiteral("run_status"), {{"runId", runIds.first()}}).value("isError").toBool());
    // Now the first run is 7202 s past its end and gone, while the last is only 6903 s past its
    // own. Each run's lifetime counts from its own end.
    EXPECT_FALSE(call(QStringLiteral("run_status"), {{"runId", runIds.last()}}).value("isError").toBool());
}

// Goes through the states in which a cancel must be refused: already declined, running, and failed
// because the window closed.
TEST_F(McpPlanTools, OnlyARunWaitingForTheUserCanBeCancelled)
{
    TestPanel panel;
    windows.add(QStringLiteral("Board"), &panel);
    const QString notWaiting = QStringLiteral("That run is not waiting for approval any more — check run_status.");
    EXPECT_EQ(textOf(call(QStringLiteral("cancel_run"), {{"runId", "nope"}})), QStringLiteral("No run with that id."));

    const QString waiting = applyRelabel();
    // The inner parentheses keep the commas between the braces from being read as separate macro
    // arguments.
    EXPECT_EQ(structuredOf(call(QStringLiteral("cancel_run"), {{"runId", waiting}})),
        (QJsonObject{{"runId", waiting}, {"status", "declined"}}));
    EXPECT_EQ(statusOf(waiting), QStringLiteral("declined"));
    // Declining ends a run, so it gets an end time like a finished one, and the two hours count
    // from there.
    EXPECT_TRUE(host->runs().value(waiting).finished.isValid());
    EXPECT_EQ(textOf(call(QStringLiteral("cancel_run"), {{"runId", waiting}})), notWaiting);

    const QString started = applyRelabel();
    panel.report(started, "running");
    EXPECT_EQ(textOf(call(QStringLiteral("cancel_run"), {{"runId", started}})), notWaiting);
    // A refused cancel must not touch the run, which goes on as running.
    EXPECT_EQ(statusOf(started), QStringLiteral("running"));

    auto other = std::make_unique<TestPanel>();
    // The plan below is global and names no board, so its run goes to this window, the latest one
    // added. The check on other's received list confirms that before the window is closed.
    TestWindow* second = windows.add(QStringLiteral("Second"), other.get());
    const QString orphan
        = structuredOf(call(QStringLiteral("apply"),
                           {{"planId",
                               structuredOf(call(QStringLiteral("plan"), planArgs({kRelabel}, {{"level", "global"}})))
                                   .value(QStringLiteral("planId"))
                                   .toString()}}))
              .value(QStringLiteral("runId"))
              .toString();
    ASSERT_EQ(other->received.size(), 1);
    // The window closes first and its panel is destroyed after it. With no one left to approve or
    // report, the run must end up failed instead of waiting forever.
    windows.close(second);
    other.reset();
    EXPECT_EQ(statusOf(orphan), QStringLiteral("failed"));
    EXPECT_EQ(textOf(call(QStringLiteral("cancel_run"), {{"runId", orphan}})), notWaiting);
}

// Covers the order in which undo picks a panel: the one whose run reported the undo id, then the
// named board's, then the last active window's.
TEST_F(McpPlanTools, UndoFindsThePanelThatRanTheEntry)
{
    // Must come before the first windows.add(), as it needs a host without windows.
    EXPECT_EQ(textOf(call(QStringLiteral("undo"))), QStringLiteral("No Zelmor window is open."));
    TestPanel boardPanel, shelfPanel;
    windows.add(QStringLiteral("Board"), &boardPanel);
    EXPECT_EQ(textOf(call(QStringLiteral("undo"), {{"env", "../Board"}})),
        QStringLiteral("'../Board' is not a valid environment name — give the base name only (no folders, drive or "
                       "path separators)."));
    EXPECT_EQ(textOf(call(QStringLiteral("undo"), {{"env", "Shelf"}})),
        QStringLiteral("Environment 'Shelf' is not open in Zelmor."));

    // The run on Board reports undo id u1; Shelf is the last active window.
    const QString runId = applyRelabel();
    boardPanel.report(runId, "done", {{"results", QJsonArray()}, {"undoId", "u1"}});
    // Added after the run, so the last active window is no longer the one that ran it. Without
    // this, undo could reach Board merely by falling back.
    windows.add(QStringLiteral("Shelf"), &shelfPanel);
    boardPanel.undoResults = QJsonArray{cmd(R"({"verb":"patchItem","status":"ok","target":"Lamp","title":"Lamp"})")};
    // No env is given, so the undo id alone has to lead to Board's panel.
    const QJsonObject undone = structuredOf(call(QStringLiteral("undo"), {{"undoId", "u1"}}));
    EXPECT_EQ(boardPanel.undoAsked, QStringList{QStringLiteral("u1")});
    EXPECT_TRUE(shelfPanel.undoAsked.isEmpty());
    EXPECT_TRUE(undone.value(QStringLiteral("undone")).toBool());
    EXPECT_EQ(undone.value(QStringLiteral("results")).toArray(), boardPanel.undoResults);
    EXPECT_EQ(undone.value(QStringLiteral("summary")).toString(),
        ZAgentResultModel::toPlainText(ZAgentResultModel::build(boardPanel.undoResults)));

    // An id no run reports: the named board's panel, else the last active one.
    call(QStringLiteral("undo"), {{"undoId", "u9"}, {"env", "board.ENV"}});
    // Found through "board.ENV", so neither the suffix nor the letter case matters when an open
    // board is looked up.
    EXPECT_EQ(boardPanel.undoAsked.last(), QStringLiteral("u9"));
    call(QStringLiteral("undo"));
    // Comparing the whole list also shows that the two earlier undo calls never reached this
    // panel.
    EXPECT_EQ(shelfPanel.undoAsked, QStringList{QString()}) << "an empty id asks for the newest MCP entry";

    shelfPanel.undoRefusals.insert(QStringLiteral("u7"), QStringLiteral("Items changed again since."));
    // No run reports u7 and no board is named, so the request goes to Shelf, and the panel's own
    // reason comes back as the tool's error text.
    const QJsonObject refused = call(QStringLiteral("undo"), {{"undoId", "u7"}});
    EXPECT_TRUE(refused.value(QStringLiteral("isError")).toBool());
    EXPECT_EQ(textOf(refused), QStringLiteral("Items changed again since."));
}

TEST_F(McpPlanTools, UndoOfARunWhoseWindowClosedFallsBackToTheNamedBoard)
{
    TestPanel shelfPanel;
    auto boardPanel = std::make_unique<TestPanel>();
    TestWindow* board = windows.add(QStringLiteral("Board"), boardPanel.get());
    const QString runId = applyRelabel();
    // Ties u1 to Board's panel before that panel goes away. The host must then not hand the
    // request to a panel that no longer exists.
    boardPanel->report(runId, "done", {{"undoId", "u1"}});
    windows.close(board);
    boardPanel.reset();
    windows.add(QStringLiteral("Shelf"), &shelfPanel);
    TestPanel otherPanel;
    // Added last and therefore the active window, so the first undo can reach Shelf only through
    // the env argument.
    windows.add(QStringLiteral("Other"), &otherPanel);
    call(QStringLiteral("undo"), {{"undoId", "u1"}, {"env", "Shelf"}});
    EXPECT_EQ(shelfPanel.undoAsked, QStringList{QStringLiteral("u1")});
    call(QStringLiteral("undo"), {{"undoId", "u1"}});
    // The same id without a board goes to the last active window.
    EXPECT_EQ(otherPanel.undoAsked, QStringList{QStringLiteral("u1")});
}

} // namespace
