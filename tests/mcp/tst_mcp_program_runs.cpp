// The built program as a user runs it, under the X server with a board open,
// taking a change from the official MCP SDK client through the built
// zelmor-mcp: with the user's own "ask before apply" off a restorable plan
// runs, shows in the history and is undone; with it on the request waits on
// the card, cancel_run leaves the files as they were, and the card's Apply
// and Cancel, found as a screen reader finds them, are clicked with the mouse.
#include "ZEnvJsonApi.h"
#include "ZItemJsonApi.h"
#include "ZMcpProgramRig.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSettings>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The key under which these tests store an item's title in datatagValues. The saved items, the
// patches and the searches for a title all depend on the same key.
const char* const kTitle = "cd76c8f0-7c32-45cd-b325-9b26e57f08be";

QString firstText(const QJsonObject& result)
{
    return mcpResultText(result);
}

// A result without structuredContent gives an empty object, so a chained lookup ends in an empty
// string or false instead of failing. That is why callers check that an id is not empty before
// they use it.
QJsonObject structured(const QJsonObject& result)
{
    return result.value("structuredContent").toObject();
}

// The bool parameter is the "ask before apply" setting. It exists only for TEST_P; the TEST_F
// suites that reuse this fixture through an alias must not call GetParam() and pass the setting to
// start() themselves.
class ProgramRuns : public ::testing::TestWithParam<bool>
{
protected:
    void TearDown() override
    {
        ZMcpProgramRig::stop(program);
        // The guard matters: busPid stays 0 in tests that start no bus, and kill() with 0 would
        // signal the test's own process group. The forked daemon belongs to no QProcess, so
        // nothing else here ends it.
        if (busPid > 0)
            ::kill(busPid, SIGTERM);
    }

    // A session bus of its own, where the accessibility registry starts on
    // demand, as on a desktop.
    void startBus()
    {
        QProcess daemon;
        daemon.start(QStringLiteral("dbus-daemon"),
            {QStringLiteral("--session"), QStringLiteral("--fork"), QStringLiteral("--print-address=1"),
                QStringLiteral("--print-pid=1")});
        // With --fork the started process exits once the daemon runs in the background, so waiting
        // for the finish does not wait for the bus itself to end.
        ASSERT_TRUE(daemon.waitForFinished(20000));
        // Trimming before the split drops the final newline, which would otherwise count as a
        // third, empty line. What remains is the address, then the pid.
        const QList<QByteArray> lines = daemon.readAllStandardOutput().trimmed().split('\n');
        ASSERT_EQ(lines.size(), 2);
        busAddress = QString::fromUtf8(lines.at(0).trimmed());
        busPid = lines.at(1).trimmed().toInt();
        // toInt() gives 0 for text that is not a number, so this also catches an unreadable pid
        // before TearDown relies on it.
        ASSERT_GT(busPid, 0);
        // This has to come after busAddress is set, because screenReader() hands that address to
        // the finder.
        ASSERT_EQ(screenReader({QStringLiteral("--ping")}).first, 0);
    }

    // Runs the AT-SPI finder with the bus; its exit code and output.
    QPair<int, QString> screenReader(const QStringList& arguments)
    {
        QProcess finder;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        finder.setProcessEnvironment(env);
        // The finder's error output goes straight to the test's own, so warnings from Python
        // cannot mix with the coordinates read from standard output.
        finder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        finder.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral(ZM_FIND_BUTTON)} + arguments);
        // The -1 covers a finder that never started as well as one still running after two
        // minutes. Callers compare the code with 0, so both count as a failure.
        if (!finder.waitForFinished(120000))
            return {-1, QString()};
        return {finder.exitCode(), QString::fromUtf8(finder.readAllStandardOutput()).trimmed()};
    }

    // Clicks the button named `name` with the mouse, where the screen reader sees it.
    void clickButton(const QString& name)
    {
        const auto [code, where] = screenReader({name});
        ASSERT_EQ(code, 0) << "no shown button " << name.toStdString();
        // The finder prints the place as two numbers with one space between them: "640 412"
        // becomes "640" and "412", which go to xdotool unchanged as text.
        const QStringList xy = where.split(QLatin1Char(' '));
        ASSERT_EQ(xy.size(), 2) << where.toStdString();
        QProcess xdotool;
        // --sync holds the click back until the pointer has moved; without it the click could land
        // where the pointer was before. xdotool inherits the test's own display, so the program
        // has to be on that same X server.
        xdotool.start(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QStringLiteral("--sync"), xy.at(0), xy.at(1), QStringLiteral("click"),
                QStringLiteral("1")});
        ASSERT_TRUE(xdotool.waitForFinished(20000));
        ASSERT_EQ(xdotool.exitCode(), 0);
    }

    // Starts the program on board Studio with "mcp/askBeforeApply" as given
    // and waits until its host answers.
    void start(bool askBeforeApply)
    {
        QProcessEnvironment env;
        // A fatal failure in here only leaves start(), not the test that called it, so each caller
        // checks HasFatalFailure() before going on. Items and the board are saved before this
        // call, since the program opens Studio as it starts.
        ASSERT_NO_FATAL_FAILURE(
            ZMcpProgramRig::prepare({{QStringLiteral("mcp/askBeforeApply"), askBeforeApply},
                                        {QStringLiteral("agent/provider"), QStringLiteral("rules")}},
                &runtimeRoot, &env));
        // Only after startBus(), so the tests without clicks keep the environment that prepare()
        // made. The second variable makes Qt publish its widgets to accessibility clients even
        // when no desktop setting asks for it.
        if (!busAddress.isEmpty()) {
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
            env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
            // On the X server, where the mouse reaches it.
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        }
        QList<QJsonObject> results;
        // The get_context call only serves to show that the host answers; its results are not
        // looked at.
        ASSERT_NO_FATAL_FAILURE(ZMcpProgramRig::startAndWait(
            program, env, runtimeRoot, QStringLiteral("Studio"), QJsonArray{"get_context", QJsonObject()}, &results));
    }

    QJsonObject callOne(const QString& name, const QJsonObject& arguments)
    {
        return ZMcpProgramRig::callOne(runtimeRoot, name, arguments);
    }

    // Polls run_status until the run leaves `from`; the last state.
    QJsonObject statusAfter(const QString& runId, const QStringList& from)
    {
        // Asks at least once and gives up after two minutes with the last state, so a stuck run
        // fails the caller's status check instead of hanging. `from` has to name every state
        // passed on the way: with "submitted" alone, a run seen as "running" would be returned
        // unfinished. An answer without a status ends the loop at once.
        QJsonObject state;
        const QDeadlineTimer deadline(120000);
        do {
            state = structured(callOne("run_status", {{"runId", runId}}));
        } while (from.contains(state.value("status").toString()) && !deadline.hasExpired());
        return state;
    }

    QProcess program;
    QString runtimeRoot;
    QString busAddress;
    qint64 busPid = 0;
};

TEST_P(ProgramRuns, APlanRunsOnlyAsTheUserAllows)
{
    ASSERT_TRUE(QFile::exists(QStringLiteral(ZM_MCP_CLIENTS) + "/node_modules/@modelcontextprotocol/sdk/package.json"))
        << "the pinned MCP clients are not installed; run through ctest";
    const bool ask = GetParam();
    for (const char* name : {"Lamp", "Chair", "Rug"})
        ASSERT_TRUE(ZItemJsonApi::saveItem({{"filename", name}, {"label", QStringLiteral("%1 label").arg(name)},
            {"datatagValues", QJsonObject{{kTitle, QStringLiteral("Old %1").arg(name)}}}}));
    QJsonArray placements;
    int x = 0;
    // x grows before it is stored, so the items stand at 120, 240 and 360; at a width of 100 that
    // leaves gaps of 20 and no overlap.
    for (const char* name : {"Lamp", "Chair", "Rug"})
        placements.append(QJsonObject{{"filename", name}, {"x", x += 120}, {"y", 0}, {"width", 100}, {"height", 80}});
    ASSERT_TRUE(ZEnvJsonApi::saveEnv({{"filename", "Studio"}, {"items", placements}}));
    QMap<QString, QJsonObject> before;
    // Read back through loadItem() rather than kept from the objects saved above, so the later
    // comparisons set two results of the same loader against each other.
    for (const char* name : {"Lamp", "Chair", "Rug"})
        before.insert(name, ZItemJsonApi::loadItem(name, false));
    start(ask);
    if (HasFatalFailure())
        return;

    // Each command changes two fields, the label and the title, so the three items make the 6
    // field changes expected in the history row.
    QJsonArray commands;
    for (const char* name : {"Lamp", "Chair", "Rug"})
        commands.append(QJsonObject{{"verb", "patchItem"}, {"target", name},
            {"patch",
                QJsonObject{{"label", QStringLiteral("New %1").arg(name)},
                    {"datatagValues", QJsonObject{{kTitle, QStringLiteral("New %1").arg(name)}}}}}});
    const QJsonObject planned = callOne("plan",
        {{"scope", QJsonObject{{"level", "environment"}, {"env", "Studio"}}}, {"intent", "give the studio new names"},
            {"commands", commands}});
    const QString planId = structured(planned).value("planId").toString();
    ASSERT_FALSE(planId.isEmpty()) << QJsonDocument(planned).toJson().toStdString();
    const QJsonObject applied = callOne("apply", {{"planId", planId}});
    const QString runId = structured(applied).value("runId").toString();
    ASSERT_FALSE(runId.isEmpty()) << QJsonDocument(applied).toJson().toStdString();

    if (ask) {
        // The card waits for the user; withdrawn, nothing is written.
        EXPECT_EQ(structured(callOne("run_status", {{"runId", runId}})).value("status").toString(), "awaiting_user");
        EXPECT_TRUE(structured(callOne("get_context", {})).value("awaitingApproval").toBool());
        EXPECT_FALSE(callOne("cancel_run", {{"runId", runId}}).value("isError").toBool());
        // Waits only while the run is "awaiting_user": had it started to write instead, the state
        // returned would not be "declined" and the check below would fail.
        const QJsonObject state = statusAfter(runId, {"awaiting_user"});
        EXPECT_EQ(state.value("status").toString(), "declined");
        for (const char* name : {"Lamp", "Chair", "Rug"})
            EXPECT_EQ(ZItemJsonApi::loadItem(name, false), before.value(name)) << name;
        return;
    }

    const QJsonObject done = statusAfter(runId, {"submitted", "running"});
    // Fatal, because the rest of the test builds on this run and its undo id.
    ASSERT_EQ(done.value("status").toString(), "done") << QJsonDocument(done).toJson().toStdString();
    const QString undoId = done.value("undoId").toString();
    ASSERT_FALSE(undoId.isEmpty());
    for (const char* name : {"Lamp", "Chair", "Rug"}) {
        const QJsonObject item = ZItemJsonApi::loadItem(name, false);
        EXPECT_EQ(item.value("label").toString(), QStringLiteral("New %1").arg(name));
    }
    const QJsonArray rows = structured(callOne("get_history", {{"env", "Studio"}})).value("entries").toArray();
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows.first().toObject().value("undoId").toString(), undoId);
    EXPECT_EQ(rows.first().toObject().value("fieldChanges").toInt(), 6);

    const QJsonObject undone = callOne("undo", {{"undoId", undoId}});
    EXPECT_FALSE(undone.value("isError").toBool()) << firstText(undone).toStdString();
    // As they were, read back field by field.
    for (const char* name : {"Lamp", "Chair", "Rug"})
        EXPECT_EQ(ZItemJsonApi::loadItem(name, false), before.value(name)) << name;

    // Run again, then another writer changes one of the items: the undo
    // over MCP is refused and overwrites nothing.
    const QString againPlan = structured(callOne("plan",
                                             {{"scope", QJsonObject{{"level", "environment"}, {"env", "Studio"}}},
                                                 {"intent", "give the studio new names"}, {"commands", commands}}))
                                  .value("planId")
                                  .toString();
    const QString again = structured(callOne("apply", {{"planId", againPlan}})).value("runId").toString();
    const QJsonObject againDone = statusAfter(again, {"submitted", "running"});
    ASSERT_EQ(againDone.value("status").toString(), "done");
    // The item is loaded and saved whole with only its label changed, so the title the second run
    // wrote stays and the label alone conflicts with the undo.
    QJsonObject chair = ZItemJsonApi::loadItem("Chair", false);
    chair.insert("label", "Edited by hand");
    ASSERT_TRUE(ZItemJsonApi::saveItem(chair));
    const QJsonObject refused = callOne("undo", {{"undoId", againDone.value("undoId").toString()}});
    EXPECT_TRUE(refused.value("isError").toBool());
    // The text is compared in full because it is what the client gets to see: how many items stand
    // in the way, which ones, and where the user can still undo.
    EXPECT_EQ(firstText(refused),
        "Not undone: 1 item(s) changed again after that run (Chair). Undoing would overwrite the newer values. The "
        "user can still undo it from the agent panel's History tab.");
    EXPECT_EQ(ZItemJsonApi::loadItem("Chair", false).value("label").toString(), "Edited by hand");
    // The refusal covers the whole run: Lamp, which nobody touched since, keeps its new label too
    // instead of being undone alone.
    EXPECT_EQ(ZItemJsonApi::loadItem("Lamp", false).value("label").toString(), "New Lamp");
}

// The user approves on the card with the mouse: Apply writes the plan; a
// second request declined with Cancel writes nothing.
using ProgramCard = ProgramRuns;

TEST_F(ProgramCard, TheUserAppliesAndCancelsOnTheCardWithTheMouse)
{
    ASSERT_TRUE(QFile::exists(QStringLiteral(ZM_MCP_CLIENTS) + "/node_modules/@modelcontextprotocol/sdk/package.json"))
        << "the pinned MCP clients are not installed; run through ctest";
    ASSERT_TRUE(ZItemJsonApi::saveItem(
        {{"filename", "Lamp"}, {"label", "Lamp label"}, {"datatagValues", QJsonObject{{kTitle, "Old lamp"}}}}));
    ASSERT_TRUE(ZEnvJsonApi::saveEnv({{"filename", "Studio"},
        {"items",
            QJsonArray{QJsonObject{{"filename", "Lamp"}, {"x", 100}, {"y", 0}, {"width", 100}, {"height", 80}}}}}));
    // The bus comes before the program, because start() passes the address on only if it is
    // already known.
    startBus();
    if (HasFatalFailure())
        return;
    start(true);
    if (HasFatalFailure())
        return;

    // Returns the run id without checking the steps in between; callers assert that it is not
    // empty before they click anything.
    const auto planAndApply = [this](const QString& label) {
        const QJsonObject planned = callOne("plan",
            {{"scope", QJsonObject{{"level", "environment"}, {"env", "Studio"}}}, {"intent", "rename the lamp"},
                {"commands",
                    QJsonArray{QJsonObject{
                        {"verb", "patchItem"}, {"target", "Lamp"}, {"patch", QJsonObject{{"label", label}}}}}}});
        return structured(callOne("apply", {{"planId", structured(planned).value("planId").toString()}}))
            .value("runId")
            .toString();
    };
    const QString applied = planAndApply(QStringLiteral("Bright lamp"));
    ASSERT_FALSE(applied.isEmpty());
    EXPECT_EQ(structured(callOne("run_status", {{"runId", applied}})).value("status").toString(), "awaiting_user");
    clickButton(QStringLiteral("Apply"));
    // "running" is in the list because an approved run may be seen while it is still writing;
    // without it the check for "done" could come too early.
    const QJsonObject done = statusAfter(applied, {"awaiting_user", "running"});
    EXPECT_EQ(done.value("status").toString(), "done") << QJsonDocument(done).toJson().toStdString();
    EXPECT_FALSE(done.value("undoId").toString().isEmpty());
    EXPECT_EQ(ZItemJsonApi::loadItem("Lamp", false).value("label").toString(), "Bright lamp");

    // Taken after the first run, so it holds "Bright lamp": the declined request must leave that
    // value, not the original label.
    const QJsonObject before = ZItemJsonApi::loadItem("Lamp", false);
    const QString declined = planAndApply(QStringLiteral("Dim lamp"));
    ASSERT_FALSE(declined.isEmpty());
    clickButton(QStringLiteral("Cancel"));
    const QJsonObject state = statusAfter(declined, {"awaiting_user"});
    EXPECT_EQ(state.value("status").toString(), "declined");
    EXPECT_EQ(state.value("message").toString(), "The user declined the change in Zelmor. Nothing was written.");
    EXPECT_EQ(ZItemJsonApi::loadItem("Lamp", false), before);
}

// What a run writes is found by the next search, in the board's items and
// in the library's alike, and an undo takes it out of the answers again.
using ProgramSearch = ProgramRuns;

TEST_F(ProgramSearch, WhatARunWritesIsFoundByTheNextSearch)
{
    ASSERT_TRUE(QFile::exists(QStringLiteral(ZM_MCP_CLIENTS) + "/node_modules/@modelcontextprotocol/sdk/package.json"))
        << "the pinned MCP clients are not installed; run through ctest";
    // Both items are saved but only Lamp is placed on Studio, which leaves Shelf in the library
    // alone. Their titles become "Old Lamp" and "Old Shelf", while the labels do not contain
    // "Old".
    for (const char* name : {"Lamp", "Shelf"})
        ASSERT_TRUE(ZItemJsonApi::saveItem({{"filename", name}, {"label", QStringLiteral("%1 label").arg(name)},
            {"datatagFilename", "standard"}, {"datatagValues", QJsonObject{{kTitle, QStringLiteral("Old %1").arg(name)}}}}));
    ASSERT_TRUE(ZEnvJsonApi::saveEnv({{"filename", "Studio"},
        {"items",
            QJsonArray{QJsonObject{{"filename", "Lamp"}, {"x", 100}, {"y", 0}, {"width", 100}, {"height", 80}}}}}));
    start(false);
    if (HasFatalFailure())
        return;

    // Without `env` the argument is left out and the search is not limited to a board. Names are
    // sorted so that the order of the answer does not matter. The lambda returns a value, so it
    // uses EXPECT; the ASSERT macros need a function returning void.
    const auto found = [this](const QString& query, const QString& env = QString()) {
        QJsonObject arguments{{"query", query}};
        if (!env.isEmpty())
            arguments.insert("env", env);
        const QJsonObject answer = callOne("search_items", arguments);
        EXPECT_FALSE(answer.value("isError").toBool()) << firstText(answer).toStdString();
        QStringList names;
        for (const QJsonValue& row : structured(answer).value("items").toArray())
            names.append(row.toObject().value("filename").toString());
        names.sort();
        return names;
    };
    const auto run = [this](const QJsonObject& scope, const QJsonArray& commands) {
        const QJsonObject planned
            = callOne("plan", {{"scope", scope}, {"intent", "name things for the search"}, {"commands", commands}});
        const QString planId = structured(planned).value("planId").toString();
        EXPECT_FALSE(planId.isEmpty()) << QJsonDocument(planned).toJson().toStdString();
        const QString runId = structured(callOne("apply", {{"planId", planId}})).value("runId").toString();
        const QJsonObject done = statusAfter(runId, {"submitted", "running"});
        EXPECT_EQ(done.value("status").toString(), "done") << QJsonDocument(done).toJson().toStdString();
        return done.value("undoId").toString();
    };
    EXPECT_EQ(found("Old"), QStringList({"Lamp", "Shelf"}));
    // The base line: "zq" is in neither item yet, so any later hit comes from what a run wrote.
    EXPECT_EQ(found("zq"), QStringList());

    // An item the board shows, then an item of the library that no board shows.
    run(QJsonObject{{"level", "environment"}, {"env", "Studio"}},
        QJsonArray{QJsonObject{{"verb", "patchItem"}, {"target", "Lamp"},
            {"patch", QJsonObject{{"datatagValues", QJsonObject{{kTitle, "Brass zq lamp"}}}}}}});
    // The scope names the item itself, as no board holds it. Only this run's undo id is kept,
    // since only the shelf is undone below.
    const QString shelfUndo = run(QJsonObject{{"level", "items"}, {"items", QJsonArray{"Shelf"}}},
        QJsonArray{QJsonObject{{"verb", "patchItem"}, {"target", "Shelf"},
            {"patch", QJsonObject{{"datatagValues", QJsonObject{{kTitle, "Oak zq shelf"}}}}}}});
    EXPECT_EQ(found("zq"), QStringList({"Lamp", "Shelf"}));
    EXPECT_EQ(found("zq", "Studio"), QStringList({"Lamp"}));
    // Both titles were replaced, not added to, so the old words must be gone from the answers as
    // well.
    EXPECT_EQ(found("Old"), QStringList());

    ASSERT_FALSE(shelfUndo.isEmpty());
    const QJsonObject undone = callOne("undo", {{"undoId", shelfUndo}});
    EXPECT_FALSE(undone.value("isError").toBool()) << firstText(undone).toStdString();
    // Undoing the shelf's run leaves the lamp's run in place: "zq" now finds Lamp alone, and "Old"
    // finds Shelf again.
    EXPECT_EQ(found("zq"), QStringList({"Lamp"}));
    EXPECT_EQ(found("Old"), QStringList({"Shelf"}));
}

// Runs the TEST_P body twice, false as "NotAsked" and true as "Asked"; the suites made with TEST_F
// run once and are not affected.
INSTANTIATE_TEST_SUITE_P(AskBeforeApply, ProgramRuns, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Asked" : "NotAsked"; });

} // namespace
