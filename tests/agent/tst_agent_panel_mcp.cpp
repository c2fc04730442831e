// The MCP host's plan, run and write tools reaching the agent dock of a real
// main window over a real local socket: the user's Apply and Cancel on the
// card, withdrawal by cancel_run, refusals while a request waits, the history
// and context read back, and the undo of an outside run.
#include "tst_agent_panel_mcp_fixture.h"

#include "ZDataRoot.h"
#include "ZEnvJsonApi.h"
#include "ZEnvironmentFile.h"
#include "ZTypedItems.h"

#include <QBuffer>
#include <QImage>

using namespace PanelRun;

namespace {

class AgentPanelMcp : public AgentPanelMcpHost
{
protected:
    void SetUp() override
    {
        AgentPanelMcpHost::SetUp();
        env = window->environmentName();
    }

    // Plans `commands` on the open board and applies the plan; the run id.
    QString planAndApply(const QJsonArray& commands)
    {
        const QJsonObject planned = call("plan",
            {{"scope", QJsonObject{{"level", "environment"}, {"env", env}}}, {"intent", "retitle the shelf"},
                {"commands", commands}});
        const QString planId = structuredOf(planned).value("planId").toString();
        EXPECT_FALSE(planId.isEmpty()) << QJsonDocument(planned).toJson().toStdString();
        const QJsonObject applied = call("apply", {{"planId", planId}});
        return structuredOf(applied).value("runId").toString();
    }

    QJsonObject runStatus(const QString& runId) { return structuredOf(call("run_status", {{"runId", runId}})); }

    // Approves the run on its card when the card asks, and waits for the run to end.
    bool approveToEnd(const QString& runId)
    {
        if (!waitUntil([&] {
                const QString status = runState(runId).value("status").toString();
                return cardButton("Apply") || status == "done" || status == "failed";
            }))
            return false;
        if (QPushButton* apply = cardButton("Apply"))
            QTest::mouseClick(apply, Qt::LeftButton);
        return waitForStatus(runId, "done");
    }

    QString env;
};

TEST_F(AgentPanelMcp, AnAppliedPlanWaitsForApplyThenRunsAndIsUndoneOverMcp)
{
    const QString runId = planAndApply(batch("[" + titlePatch("a", "From Claude") + "]"));
    ASSERT_FALSE(runId.isEmpty());
    EXPECT_EQ(runStatus(runId).value("status").toString(), "awaiting_user");
    ASSERT_NE(cardButton("Apply"), nullptr);
    EXPECT_TRUE(structuredOf(call("get_context")).value("awaitingApproval").toBool())
        << QJsonDocument(call("get_context")).toJson().toStdString();
    EXPECT_EQ(itemValues("a").value(Title).toString(), "Title a") << "nothing before Apply";

    // While the card waits, the next request waits its turn; it reaches the
    // card once the first is done, and can be withdrawn from there.
    const QJsonObject second = call("plan",
        {{"scope", QJsonObject{{"level", "environment"}, {"env", env}}}, {"intent", "more"},
            {"commands", batch("[" + titlePatch("b", "Second") + "]")}});
    const QJsonObject waiting = call("apply", {{"planId", structuredOf(second).value("planId").toString()}});
    EXPECT_FALSE(waiting.value("isError").toBool()) << textOf(waiting).toStdString();
    const QString secondRun = structuredOf(waiting).value("runId").toString();
    EXPECT_EQ(structuredOf(waiting).value("status").toString(), "submitted");
    EXPECT_EQ(runStatus(secondRun).value("status").toString(), "submitted");

    QTest::mouseClick(cardButton("Apply"), Qt::LeftButton);
    ASSERT_TRUE(waitForStatus(runId, "done"));
    ASSERT_TRUE(waitForStatus(secondRun, "awaiting_user"));
    EXPECT_EQ(structuredOf(call("cancel_run", {{"runId", secondRun}})).value("status").toString(), "declined");
    EXPECT_EQ(itemValues("b").value(Title).toString(), "Title b") << "a withdrawn change writes nothing";
    const QJsonObject done = runStatus(runId);
    const QString undoId = done.value("undoId").toString();
    ASSERT_FALSE(undoId.isEmpty()) << QJsonDocument(done).toJson().toStdString();
    EXPECT_EQ(itemValues("a").value(Title).toString(), "From Claude");

    const QJsonArray rows = structuredOf(call("get_history", {{"env", env}})).value("entries").toArray();
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows.first().toObject().value("undoId").toString(), undoId);
    EXPECT_NE(rows.first().toObject().value("source").toString(), "user");

    const QJsonObject undone = call("undo", {{"undoId", undoId}});
    EXPECT_FALSE(undone.value("isError").toBool()) << textOf(undone).toStdString();
    EXPECT_EQ(itemValues("a").value(Title).toString(), "Title a");
    const QJsonObject again = call("undo", {{"undoId", undoId}});
    EXPECT_TRUE(again.value("isError").toBool());
}

TEST_F(AgentPanelMcp, CancelOnTheCardAndCancelRunWriteNothing)
{
    const QMap<QString, QByteArray> before = AgentUndoTest::libraryBytes();
    const QString declined = planAndApply(batch("[" + titlePatch("a", "No") + "]"));
    ASSERT_NE(cardButton("Cancel"), nullptr);
    QTest::mouseClick(cardButton("Cancel"), Qt::LeftButton);
    ASSERT_TRUE(waitForStatus(declined, "declined"));
    EXPECT_EQ(runStatus(declined).value("message").toString(),
        "The user declined the change in Zelmor. Nothing was written.");

    const QString withdrawn = planAndApply(batch("[" + titlePatch("b", "No") + "]"));
    ASSERT_FALSE(panel->externalConfirmCard.isNull());
    const QJsonObject cancelled = call("cancel_run", {{"runId", withdrawn}});
    EXPECT_FALSE(cancelled.value("isError").toBool()) << textOf(cancelled).toStdString();
    ASSERT_TRUE(waitForStatus(withdrawn, "declined"));
    EXPECT_EQ(
        runStatus(withdrawn).value("message").toString(), "Withdrawn before the user decided. Nothing was written.");
    flushDeletes();
    EXPECT_TRUE(panel->externalConfirmCard.isNull());
    EXPECT_TRUE(panel->awaitingExternalRunId.isEmpty());
    EXPECT_TRUE(transcriptText().endsWith("withdrew the request — nothing was changed."));
    EXPECT_EQ(AgentUndoTest::libraryBytes(), before);
}

// The write tools hand their runs to the same card: a picture from a file
// (never undoable, so always asked) and an icon copied to other items.
TEST_F(AgentPanelMcp, TheWriteToolsRunThroughTheCard)
{
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::yellow);
    // An app hands over its files in the library's export folder.
    const QString file = libraryFolder(QStringLiteral("mcp_exports")).filePath(QStringLiteral("new picture.png"));
    ASSERT_TRUE(picture.save(file));
    const QByteArray itemBefore = ZTest::readAll(AgentUndoTest::itemPath("c"));

    const QJsonObject image = call("set_item_image_from_file", {{"item", "c"}, {"path", file}});
    const QString imageRun = structuredOf(image).value("runId").toString();
    ASSERT_FALSE(imageRun.isEmpty()) << textOf(image).toStdString();
    EXPECT_TRUE(transcriptText().contains("Cannot be undone.")) << transcriptText().toStdString();
    QTest::mouseClick(cardButton("Apply"), Qt::LeftButton);
    ASSERT_TRUE(waitForStatus(imageRun, "done"));
    EXPECT_NE(ZTest::readAll(AgentUndoTest::itemPath("c")), itemBefore);

    QImage icon(300, 150, QImage::Format_ARGB32);
    icon.fill(Qt::green);
    ASSERT_TRUE(ZItemJsonApi::setItemIconFromImage(QStringLiteral("a"), icon));
    const QByteArray bBefore = ZTest::readAll(AgentUndoTest::itemPath("b"));
    const QJsonObject copy = call("copy_item_icon", {{"source", "a"}, {"targets", QJsonArray{"b"}}});
    const QString copyRun = structuredOf(copy).value("runId").toString();
    ASSERT_FALSE(copyRun.isEmpty()) << textOf(copy).toStdString();
    ASSERT_NE(cardButton("Apply"), nullptr);
    QTest::mouseClick(cardButton("Apply"), Qt::LeftButton);
    ASSERT_TRUE(waitForStatus(copyRun, "done"));
    EXPECT_NE(ZTest::readAll(AgentUndoTest::itemPath("b")), bBefore);
}

// A picture given to a picture-less item on the open board changes the size
// the board shows while its file keeps the placement without a size: a
// board patch still applies, since the file is the one the run read; one
// whose file is written behind the run is refused and writes nothing.
TEST_F(AgentPanelMcp, ABoardPatchAppliesWhileTheFileIsTheOneThePlanRead)
{
    const QString written = TypedItems::writeWithPyQt6(libraryFolder(QStringLiteral("itm")).absolutePath(), {"typed"});
    ASSERT_TRUE(written.isEmpty()) << written.toStdString();
    ZItemPlacement placement;
    placement.filename = QStringLiteral("typed");
    placement.pos = QPointF(30, 40);
    placement.size = QSize(-1, -1);
    ASSERT_TRUE(ZEnvironmentFile::write(AgentTest::envPath("pictures"), ZEnvironmentData(), {placement}));
    window->openEnvironment(AgentTest::envPath("pictures"), false);
    ASSERT_TRUE(waitUntil([&] { return window->environmentName() == "pictures"; }));
    env = QStringLiteral("pictures");

    QImage picture(80, 60, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QString file = libraryFolder(QStringLiteral("mcp_exports")).filePath(QStringLiteral("cover.png"));
    ASSERT_TRUE(picture.save(file));
    const QJsonObject image = call("set_item_image_from_file", {{"item", "typed"}, {"path", file}});
    const QString imageRun = structuredOf(image).value("runId").toString();
    ASSERT_FALSE(imageRun.isEmpty()) << textOf(image).toStdString();
    ASSERT_TRUE(approveToEnd(imageRun));
    const QJsonObject shown = window->board()->currentEnvJson().value("items").toArray().first().toObject();
    ASSERT_NE(shown.value("width").toInt(), -1) << "the board shows the picture at its size";
    ASSERT_EQ(ZEnvJsonApi::loadEnv("pictures").value("items").toArray().first().toObject().value("width").toInt(), -1);

    const QString patched
        = planAndApply(batch(R"([{"verb":"patchEnv","target":"pictures","patch":{"takeOffPct":90}}])"));
    ASSERT_FALSE(patched.isEmpty());
    ASSERT_TRUE(approveToEnd(patched));
    const QJsonObject result = runStatus(patched).value("results").toArray().first().toObject();
    EXPECT_EQ(result.value("status").toString(), "ok") << QJsonDocument(result).toJson().toStdString();
    EXPECT_EQ(ZEnvJsonApi::loadEnv("pictures").value("takeOffPct").toDouble(), 90);

    // The file is written after the run read it, while the card waits: the
    // patch is refused and writes nothing.
    const QString stale = planAndApply(batch(R"([{"verb":"patchEnv","target":"pictures","patch":{"takeOffPct":70}}])"));
    ASSERT_FALSE(stale.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return cardButton("Apply") != nullptr; }));
    ASSERT_TRUE(ZEnvJsonApi::patchEnv("pictures", QJsonObject{{"landingPct", 3}}, {}));
    const QMap<QString, QByteArray> saved = AgentUndoTest::libraryBytes();
    QTest::mouseClick(cardButton("Apply"), Qt::LeftButton);
    ASSERT_TRUE(waitForStatus(stale, "done"));
    const QJsonObject refused = runStatus(stale).value("results").toArray().first().toObject();
    EXPECT_EQ(refused.value("status").toString(), "error");
    EXPECT_TRUE(refused.value("reason").toString().contains("changed on disk"))
        << QJsonDocument(refused).toJson().toStdString();
    EXPECT_EQ(AgentUndoTest::libraryBytes(), saved);
}

// Changes sent while the dock holds another outside run wait, and go to
// the card one per client in turn: a client that sent three waits behind
// nobody's queue but its own.
TEST_F(AgentPanelMcp, WaitingChangesReachTheCardOneClientAtATime)
{
    ZTest::McpWireClient other;
    ASSERT_TRUE(other.connectToHost());
    const auto apply = [this](ZTest::McpWireClient& client, const QString& item, const QString& title) {
        const QJsonObject planned = client.call("plan",
            {{"scope", QJsonObject{{"level", "environment"}, {"env", env}}}, {"intent", title},
                {"commands", batch("[" + titlePatch(item, title) + "]")}},
            QStringLiteral("Claude Desktop"));
        const QJsonObject applied
            = client.call("apply", {{"planId", structuredOf(planned).value("planId").toString()}}, "Claude Desktop");
        return structuredOf(applied).value("runId").toString();
    };
    const QString first = apply(wire, "a", "A1");
    const QString second = apply(wire, "a", "A2");
    const QString third = apply(wire, "a", "A3");
    const QString others = apply(other, "b", "B1");
    for (const QString& runId : {first, second, third, others})
        ASSERT_FALSE(runId.isEmpty());
    EXPECT_EQ(runStatus(first).value("status").toString(), "awaiting_user");
    for (const QString& runId : {second, third, others})
        EXPECT_EQ(runStatus(runId).value("status").toString(), "submitted");

    // Cancelling a waiting change takes it out of the line.
    EXPECT_EQ(structuredOf(call("cancel_run", {{"runId", third}})).value("status").toString(), "declined");
    QStringList order;
    for (int turn = 0; turn < 3; ++turn) {
        ASSERT_TRUE(waitUntil([this] { return cardButton("Apply") != nullptr; }));
        for (const QString& runId : {first, second, others}) {
            if (runStatus(runId).value("status").toString() == "awaiting_user")
                order.append(runId);
        }
        QTest::mouseClick(cardButton("Apply"), Qt::LeftButton);
        ASSERT_TRUE(waitForStatus(order.last(), "done"));
    }
    EXPECT_EQ(order, (QStringList{first, others, second})) << "the other client's change goes before A2";
    EXPECT_EQ(itemValues("a").value(Title).toString(), "A2");
    EXPECT_EQ(itemValues("b").value(Title).toString(), "B1");
    other.abort();
}

// An undo id of a megabyte is quoted by its start only.
TEST_F(AgentPanelMcp, AnUnknownUndoIdIsQuotedByItsStart)
{
    const QJsonObject refused = call("undo", {{"undoId", QString(1 << 20, QLatin1Char('u'))}});
    EXPECT_TRUE(refused.value("isError").toBool());
    EXPECT_EQ(textOf(refused),
        "No undo entry with id " + QString(57, QLatin1Char('u'))
            + "... in this environment's history — it may already be undone, or belong to another environment.");
}

} // namespace
