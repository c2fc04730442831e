// What main windows do with the runs of their agent docks: the environment a
// run created or changed opened once, in the right window, never from a name
// that leaves the env folder; the results other windows refresh from; the
// settings description the model reads; a replaced client released last.
#include "tst_agent_panel_run_fixture.h"
#include "tst_agent_scripted_llm.h"

#include "ZCredentialStore.h"
#include "ZTestKeyring.h"
#include "ZWindowAgentBridge.h"
#include "ZWindowPreferences.h"

#include <QAction>
#include <QJsonDocument>

using namespace PanelRun;

namespace {

QJsonObject result(const QString& verb, const QString& status, const QJsonObject& extra = {})
{
    QJsonObject out = extra;
    out.insert("verb", verb);
    out.insert("status", status);
    return out;
}

QJsonObject created(const QString& name)
{
    return result("createEnv", "ok", {{"patchedValues", QJsonObject{{"created", name}}}});
}

class AgentPanelBridge : public AgentPanelRun
{
protected:
    ZWindow* windowNamed(const QString& name) const
    {
        for (ZWindow* open : ZWindow::windows())
            if (open->environmentName().compare(name, Qt::CaseInsensitive) == 0)
                return open;
        return nullptr;
    }
};

TEST_F(AgentPanelBridge, TheFirstExistingEnvironmentAResultNamesIsTheOneOpened)
{
    ASSERT_TRUE(AgentTest::writeBoard("hall", {"a"}));
    ASSERT_TRUE(AgentTest::writeBoard("porch", {"b"}));
    // A board file one folder up, where a crafted name would reach it.
    ASSERT_TRUE(AgentTest::writeBoard("outside", {"a"}));
    QFile::remove(QDir(ZM::dataRoot()).filePath("outside.env"));
    ASSERT_TRUE(QFile::rename(AgentTest::envPath("outside"), QDir(ZM::dataRoot()).filePath("outside.env")));
    const QString hall = libraryFolder("env").filePath("hall.env");
    const QString porch = libraryFolder("env").filePath("porch.env");
    const struct
    {
        const char* name;
        QJsonArray results;
        QString path;
    } cases[] = {
        {"created", {created("hall")}, hall},
        {"patched", {result("patchEnv", "partial", {{"target", "porch"}})}, porch},
        {"background", {result("setEnvBg", "ok", {{"target", "hall"}})}, hall},
        {"waypoints", {result("patchWaypoints", "ok", {{"target", "hall"}})}, hall},
        {"playlists", {result("patchPlaylists", "ok", {{"target", "hall"}})}, hall},
        {"new item", {result("createItem", "ok", {{"env", "porch"}})}, porch},
        {"failed first", {result("patchEnv", "error", {{"target", "hall"}}), created("porch")}, porch},
        {"missing first", {created("gone"), result("patchEnv", "ok", {{"target", "porch"}})}, porch},
        {"two existing", {created("hall"), created("porch")}, hall},
        {"item off any board", {result("createItem", "ok", {{"env", ""}})}, QString()},
        {"other verb", {result("patchItem", "ok", {{"target", "hall"}})}, QString()},
        {"parent folder", {created("../outside")}, QString()},
        {"absolute", {created(QDir(ZM::dataRoot()).filePath("outside"))}, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZWindowAgentBridge::firstTouchedEnvironmentFile(c.results), c.path);
    }
}

TEST_F(AgentPanelBridge, ARunOpensWhatItTouchedOnceAndOnlyWhereItMay)
{
    ASSERT_TRUE(AgentTest::writeBoard("hall", {"a"}));
    ASSERT_TRUE(AgentTest::writeBoard("porch", {"b"}));
    ASSERT_TRUE(AgentTest::writeBoard("outside", {"a"}));
    QFile::remove(QDir(ZM::dataRoot()).filePath("outside.env"));
    ASSERT_TRUE(QFile::rename(AgentTest::envPath("outside"), QDir(ZM::dataRoot()).filePath("outside.env")));

    // This window shows a saved board: the new one opens in a new window.
    emit panel->agentCommandsExecuted({created("../outside")});
    ZTest::pump();
    EXPECT_EQ(ZWindow::windows().size(), 1) << "a name leaving the env folder opens nothing";
    emit panel->agentCommandsExecuted({created("hall"), created("porch")});
    ZTest::pump();
    ASSERT_EQ(ZWindow::windows().size(), 2);
    ZWindow* hall = windowNamed("hall");
    ASSERT_NE(hall, nullptr);
    EXPECT_NE(hall, window);
    EXPECT_EQ(windowNamed("porch"), nullptr) << "only the first is opened";

    // Already open elsewhere: nothing, even when later results name others.
    emit panel->agentCommandsExecuted(
        {result("patchEnv", "ok", {{"target", "hall"}}), result("patchEnv", "ok", {{"target", "porch"}})});
    ZTest::pump();
    EXPECT_EQ(ZWindow::windows().size(), 2);

    // A window on an untouched new board takes it in place.
    auto* fresh = new ZWindow(nullptr, QStringList(), QByteArray(), QByteArray());
    ZTest::pump();
    ASSERT_TRUE(fresh->board()->isUntitled());
    emit fresh->agentPanel()->agentCommandsExecuted({created("porch")});
    ZTest::pump();
    EXPECT_EQ(ZWindow::windows().size(), 3);
    EXPECT_EQ(windowNamed("porch"), fresh);
}

TEST_F(AgentPanelBridge, OtherWindowsRefreshOnlyFromResultsThatConcernThem)
{
    const QJsonArray searches{
        result("searchItems", "ok"), result("importFolder", "ok"), result("createItem", "ok", {{"env", ""}})};
    EXPECT_TRUE(ZWindowAgentBridge::resultsForOtherWindows(searches).isEmpty());
    const QJsonArray mixed{result("searchItems", "ok"), result("patchItem", "ok", {{"target", "a"}}),
        result("createItem", "ok", {{"env", "hall"}}), result("patchItem", "error", {{"target", "b"}})};
    EXPECT_EQ(ZWindowAgentBridge::resultsForOtherWindows(mixed), QJsonArray({mixed.at(1), mixed.at(2), mixed.at(3)}));
}

TEST_F(AgentPanelBridge, TheSettingsDescriptionCarriesItsLabelAndNoKey)
{
    const ZTest::MemoryKeyring keyring;
    ASSERT_TRUE(ZCredentialStore::setSecret("agent/openai/apiKey", "sk-secret-openai-4711"));
    ASSERT_TRUE(ZCredentialStore::setSecret("agent/openrouter/apiKey", "sk-or-secret-0815"));
    ASSERT_TRUE(ZCredentialStore::setSecret("agent/apiKey", "sk-ant-secret-42"));
    auto* action = window->findChild<QAction*>("preferencesAction");
    ASSERT_NE(action, nullptr);
    action->setShortcut(QKeySequence());
    const QJsonArray description = panel->preferencesProvider();
    ASSERT_FALSE(description.isEmpty());
    const QString text = QString::fromUtf8(QJsonDocument(description).toJson());
    EXPECT_TRUE(text.contains("\"Zelmor › Settings\"")) << text.left(400).toStdString();
    EXPECT_FALSE(text.contains("Zelmor › Settings (")) << "no shortcut, no brackets";
    for (const char* secret : {"sk-secret-openai-4711", "sk-or-secret-0815", "sk-ant-secret-42"})
        EXPECT_FALSE(text.contains(QLatin1String(secret))) << secret;
    action->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
    const QString withShortcut = QString::fromUtf8(QJsonDocument(panel->preferencesProvider()).toJson());
    EXPECT_TRUE(
        withShortcut.contains(QStringLiteral("Zelmor › Settings (%1)")
                                  .arg(QKeySequence(QStringLiteral("Ctrl+,")).toString(QKeySequence::NativeText))));
}

// The client a window replaces goes only once the dock holds the new one.
class Recorded : public AgentTurnTest::ScriptedClient
{
public:
    std::function<void(Recorded*)> onDelete;
    ~Recorded() override
    {
        if (onDelete)
            onDelete(this);
    }
};

TEST_F(AgentPanelBridge, AReplacedClientIsDeletedOnlyAfterTheNewOneIsSet)
{
    QSettings().setValue("agent/provider", "rules");
    auto old = std::make_shared<Recorded>();
    int deleted = 0;
    old->onDelete = [&](Recorded* self) {
        ++deleted;
        EXPECT_NE(panel->llmClient.get(), self);
        EXPECT_NE(ZWindowPreferences::client(window), self);
    };
    ZWindowPreferences::setSharedClient(window, old);
    panel->setLlmClient(old);
    old.reset();
    window->rebuildAgentLlmClient();
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(panel->llmClient.get(), ZWindowPreferences::client(window));

    // A second window keeps its own client.
    auto* other = new ZWindow(nullptr, QStringList(), QByteArray(), QByteArray());
    auto kept = std::make_shared<Recorded>();
    bool keptDeleted = false;
    kept->onDelete = [&](Recorded*) { keptDeleted = true; };
    ZWindowPreferences::setSharedClient(other, kept);
    other->agentPanel()->setLlmClient(kept);
    window->rebuildAgentLlmClient();
    EXPECT_FALSE(keptDeleted);
    EXPECT_EQ(other->agentPanel()->llmClient, kept);
    kept->onDelete = nullptr;
}

} // namespace
