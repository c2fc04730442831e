// Settings an outside app changes through the MCP host and the agent dock
// of a real main window, with the user's "ask before apply" off: a change
// that would cut the undo history or swap the model in use still waits on
// the card, the card says what it loses, and undoing the change gives back
// the setting and every entry it would have cut.
#include "tst_agent_panel_mcp_fixture.h"

#include "ZEnvironmentFile.h"
#include "ZTypedItems.h"

using namespace PanelRun;

namespace {

class AgentPanelMcpSettings : public AgentPanelMcpHost
{
protected:
    bool askBeforeApply() const override { return false; }

    void SetUp() override
    {
        AgentPanelMcpHost::SetUp();
        // The board holds an item another writer made.
        const QString written
            = TypedItems::writeWithPyQt6(libraryFolder(QStringLiteral("itm")).absolutePath(), {"typed"});
        ASSERT_TRUE(written.isEmpty()) << written.toStdString();
        ZItemPlacement placement;
        placement.filename = QStringLiteral("typed");
        placement.pos = QPointF(30, 40);
        placement.size = QSize(-1, -1);
        ASSERT_TRUE(ZEnvironmentFile::write(AgentTest::envPath("typed board"), ZEnvironmentData(), {placement}));
        window->openEnvironment(AgentTest::envPath("typed board"), false);
        ASSERT_TRUE(waitUntil([&] { return window->environmentName() == "typed board"; }));
    }

    // Plans `commands` on the open board; the plan's answer.
    QJsonObject plan(const QJsonArray& commands)
    {
        return structuredOf(call("plan",
            {{"scope", QJsonObject{{"level", "environment"}, {"env", "typed board"}}}, {"intent", "tune Zelmor"},
                {"commands", commands}}));
    }

    QString apply(const QJsonObject& planned)
    {
        const QJsonObject applied = call("apply", {{"planId", planned.value("planId").toString()}});
        const QString runId = structuredOf(applied).value("runId").toString();
        EXPECT_FALSE(runId.isEmpty()) << QJsonDocument(applied).toJson().toStdString();
        return runId;
    }

    static QJsonArray setting(const QString& key, const QJsonValue& value)
    {
        return QJsonArray{QJsonObject{{"verb", "adjustSetting"}, {"key", key}, {"value", value}}};
    }
};

TEST_F(AgentPanelMcpSettings, CuttingTheUndoHistoryAsksAndItsUndoKeepsEveryEntry)
{
    QSettings().setValue(QStringLiteral("agent/undoDepth"), 20);
    for (int i = 1; i <= 20; ++i) {
        const QString runId = apply(plan(batch("[" + titlePatch("typed", QStringLiteral("Title %1").arg(i)) + "]")));
        ASSERT_TRUE(waitForStatus(runId, "done")) << "run " << i << " ran without asking";
    }
    ASSERT_EQ(panel->session.undoHistory().size(), 20);

    const QJsonObject planned = plan(setting("agent/undoDepth", 1));
    EXPECT_TRUE(planned.value("willAskUser").toBool()) << QJsonDocument(planned).toJson().toStdString();
    const QString runId = apply(planned);
    ASSERT_TRUE(waitForStatus(runId, "awaiting_user")) << "the user is asked although approval is off";
    EXPECT_EQ(QSettings().value("agent/undoDepth").toInt(), 20) << "nothing before Apply";
    EXPECT_TRUE(transcriptText().contains("the next run deletes every older entry of each board's history for good"))
        << transcriptText().toStdString();
    ASSERT_NE(cardButton("Apply"), nullptr);
    QTest::mouseClick(cardButton("Apply"), Qt::LeftButton);
    ASSERT_TRUE(waitForStatus(runId, "done"));
    EXPECT_EQ(QSettings().value("agent/undoDepth").toInt(), 1);
    // The run's own entry cuts nothing: all 20 are still there to undo.
    EXPECT_EQ(panel->session.undoHistory().size(), 21);
    EXPECT_EQ(structuredOf(call("get_history", {{"limit", 50}})).value("entries").toArray().size(), 21);
    // Shown again (after another board, or at the next start) the board's
    // history is as it was kept: only a run cuts it.
    panel->setActiveEnv(QStringLiteral("another board"));
    panel->setActiveEnv(QStringLiteral("typed board"));
    EXPECT_EQ(panel->session.undoHistory().size(), 21);

    const QJsonObject undone = call("undo", {{"undoId", runState(runId).value("undoId").toString()}});
    EXPECT_FALSE(undone.value("isError").toBool()) << textOf(undone).toStdString();
    EXPECT_EQ(QSettings().value("agent/undoDepth").toInt(), 20);
    EXPECT_EQ(panel->session.undoHistory().size(), 20);
    EXPECT_EQ(itemValues("typed").value(Title).toString(), "Title 20");

    // Kept at 1, the next run cuts the history as the card said.
    const QString kept = apply(plan(setting("agent/undoDepth", 1)));
    ASSERT_TRUE(waitForStatus(kept, "awaiting_user"));
    QTest::mouseClick(cardButton("Apply"), Qt::LeftButton);
    ASSERT_TRUE(waitForStatus(kept, "done"));
    const QString next = apply(plan(batch("[" + titlePatch("typed", "After") + "]")));
    ASSERT_TRUE(waitForStatus(next, "done"));
    EXPECT_EQ(panel->session.undoHistory().size(), 1);
}

// Each setting that hides what the user has waits on the card with what it
// loses; Cancel leaves it as it was. A setting that loses nothing runs.
TEST_F(AgentPanelMcpSettings, ASettingThatHidesWhatTheUserHasAlwaysAsks)
{
    QSettings().setValue(QStringLiteral("agent/localModelId"), QStringLiteral("in-use.gguf"));
    struct Case
    {
        const char* key;
        QJsonValue value;
        const char* says;
    };
    const Case cases[] = {
        {"agent/localModelId", "other.gguf", "The local AI stops using the model 'in-use.gguf' and uses 'other.gguf'"},
        {"agent/model", "claude-x", "The agent stops using the model 'claude-opus-4-7' and calls 'claude-x' instead"},
        {"agent/openai/model", "gpt-x", "The agent stops using the model 'gpt-4o' and calls 'gpt-x' instead"},
        {"agent/openrouter/model", "a/b", "The agent stops using the model 'openai/gpt-4o' and calls 'a/b'"},
        {"logLevel", "crashdebug", "The log then records only the environment's messages"},
    };
    for (const Case& c : cases) {
        const QVariant before = QSettings().value(c.key);
        const QJsonObject planned = plan(setting(c.key, c.value));
        EXPECT_TRUE(planned.value("willAskUser").toBool()) << c.key;
        const QString runId = apply(planned);
        ASSERT_TRUE(waitForStatus(runId, "awaiting_user")) << c.key;
        EXPECT_TRUE(transcriptText().contains(c.says)) << c.key << "\n" << transcriptText().toStdString();
        ASSERT_NE(cardButton("Cancel"), nullptr) << c.key;
        QTest::mouseClick(cardButton("Cancel"), Qt::LeftButton);
        ASSERT_TRUE(waitForStatus(runId, "declined")) << c.key;
        EXPECT_EQ(QSettings().value(c.key), before) << c.key;
        flushDeletes();
    }

    const QJsonObject planned = plan(setting("display/defaultItemLongEdge", 300));
    EXPECT_FALSE(planned.value("willAskUser").toBool());
    ASSERT_TRUE(waitForStatus(apply(planned), "done"));
    EXPECT_EQ(QSettings().value("display/defaultItemLongEdge").toInt(), 300);
}

} // namespace
