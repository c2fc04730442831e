// The agent dock in a real main window: its frame, status line, saved
// sessions, transcript entries and the texts the panel derives.
#include "tst_agent_panel_fixture.h"

#include "ZAgentHtml.h"
#include "ZAgentSessionKey.h"
#include "ZLlmClientLocal.h"

#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QMetaMethod>
#include <QStackedWidget>
#include <QTabWidget>

using namespace PanelTest;

namespace {

class AgentPanelFrame : public PanelFixture
{
};

} // namespace

TEST(AgentPanelTexts, HtmlEscapeReplacesMarkupAndLineFeedsOnly)
{
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"a & b", "a &amp; b"},
        {"<b>bold</b>", "&lt;b&gt;bold&lt;/b&gt;"},
        {"&lt;", "&amp;lt;"},
        {"one\ntwo", "one<br>two"},
        {"\"quoted\" and 'single'", "\"quoted\" and 'single'"},
        {"<a href='x'>&\n", "&lt;a href='x'&gt;&amp;<br>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(htmlEscape(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(AgentPanelTexts, SessionKeyIsTheBase64OfTheUtf8NameOrOfNone)
{
    const struct
    {
        QString env;
        QString key;
    } cases[] = {
        {QString(), QStringLiteral("agent/session/X25vbmVf")},
        {QStringLiteral("Untitled"), QStringLiteral("agent/session/VW50aXRsZWQ=")},
        {QStringLiteral("Space"), QStringLiteral("agent/session/U3BhY2U=")},
        {QStringLiteral("Mond/Stern"), QStringLiteral("agent/session/TW9uZC9TdGVybg==")},
        {QStringLiteral("Müde"), QStringLiteral("agent/session/TcO8ZGU=")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sessionSettingsKey(c.env), c.key) << c.env.toStdString();
}

TEST_F(AgentPanelFrame, MetaMethodsComeInTheirFixedOrder)
{
    const QMetaObject* meta = panel->metaObject();
    QStringList own;
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
        own.append(QString::fromLatin1(meta->method(i).methodSignature()));
    EXPECT_EQ(own,
        (QStringList{"externalRunUpdated(QString,QJsonObject)", "agentCommandsExecuted(QJsonArray)",
            "settingChanged(QString,QVariant)", "openPreferencesRequested()", "sendPrompt()", "onQuickAudit()",
            "onQuickSearchMissingImages()", "onQuickCompleteDataTags()", "refreshStatus()", "onRunFinished()",
            "refreshUndoHistory()", "restoreUndoEntry(AgentUndoEntry)", "redoEntry(AgentUndoEntry)"}));
}

TEST_F(AgentPanelFrame, TheWindowPutsThePanelIntoItsAgentDock)
{
    auto* dock = window->findChild<QDockWidget*>(QStringLiteral("agentDock"));
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(dock->widget(), panel);
    EXPECT_EQ(dock->windowTitle(), QStringLiteral("Agent"));
    EXPECT_EQ(panel->tabs->tabText(0), QStringLiteral("Chat"));
    EXPECT_EQ(panel->tabs->tabText(1), QStringLiteral("History"));
    // A board never saved.
    EXPECT_EQ(panel->session.activeEnv(), QStringLiteral("Untitled"));
}

TEST_F(AgentPanelFrame, WithoutProviderTheChatOpensWithTheRulesOnlyBanner)
{
    EXPECT_EQ(panel->stack->currentIndex(), 1);
    const QString banner = QStringLiteral(
        "Agent\nRunning in Rules Only mode — no AI model. I can still handle common instructions in plain words: set "
        "a field, find images, audit an environment, change a setting. Anything else needs a model (choose a "
        "provider in Preferences).");
    EXPECT_EQ(transcriptText(), banner);
    panel->refreshStatus();
    panel->refreshStatus();
    EXPECT_EQ(transcriptText(), banner) << "the banner comes only into an empty transcript";
    EXPECT_FALSE(panel->findImagesButton->isEnabled());
    EXPECT_FALSE(panel->fillMetadataButton->isEnabled());
    EXPECT_TRUE(panel->checkItemsButton->isEnabled());
    EXPECT_EQ(
        panel->findImagesButton->toolTip(), QStringLiteral("Requires a local model — configure one in Preferences."));
}

TEST_F(AgentPanelFrame, AProviderWithoutClientShowsTheSetupPage)
{
    QSettings().setValue(QStringLiteral("agent/provider"), QStringLiteral("anthropic"));
    panel->setLlmClient(nullptr);
    EXPECT_EQ(panel->stack->currentIndex(), 0);
    EXPECT_TRUE(panel->statusLabel->text().startsWith(QStringLiteral("Not configured  |  ")));
    bool asked = false;
    QObject::connect(panel, &ZAgentPanel::openPreferencesRequested, [&] { asked = true; });
    QPushButton* open = nullptr;
    for (QPushButton* button : panel->stack->widget(0)->findChildren<QPushButton*>())
        open = button->text() == QStringLiteral("Open Preferences…") ? button : open;
    ASSERT_NE(open, nullptr);
    // The window answers with its preferences dialog.
    bool dialog = false;
    ZTest::onNextModal<QDialog>([&](QDialog* shown) {
        dialog = true;
        shown->reject();
    });
    open->click();
    EXPECT_TRUE(dialog);
    EXPECT_TRUE(asked);
    // A client later opens the chat; the banner the window's rules-only
    // start wrote is not written again.
    useModel({});
    EXPECT_EQ(panel->stack->currentIndex(), 1);
    EXPECT_EQ(transcriptText().count(QStringLiteral("Rules Only")), 1);
    EXPECT_TRUE(panel->findImagesButton->isEnabled());
}

TEST_F(AgentPanelFrame, StatusLineNamesModelEnvironmentAndSelection)
{
    const QString item = QStringLiteral("Apollo");
    const struct
    {
        const char* provider; // null: no setting
        int client; // 0 none, 1 an available one, 2 one that is not available
        QString env;
        QStringList items;
        QString text;
    } cases[] = {
        {nullptr, 0, QString(), {}, QStringLiteral("Rules only  |  No environment")},
        {"rules", 0, QStringLiteral("Untitled"), {}, QStringLiteral("Rules only  |  Unsaved environment")},
        {"anthropic", 0, QStringLiteral("Space"), {}, QStringLiteral("Not configured  |  Space")},
        {"rules", 0, QStringLiteral("Space"), {item}, QStringLiteral("Rules only  |  Space  •  Apollo")},
        {"rules", 0, QStringLiteral("Space"), {item, QStringLiteral("Film"), QStringLiteral("My Item")},
            QStringLiteral("Rules only  |  Space  •  3 items")},
        {"openai", 1, QStringLiteral("untitled"), {}, QStringLiteral("OpenAI (Cloud)  |  untitled")},
        {"local", 2, QStringLiteral("Space"), {}, QStringLiteral("Local model — unavailable  |  Space")},
    };
    for (const auto& c : cases) {
        QSettings settings;
        if (c.provider)
            settings.setValue(QStringLiteral("agent/provider"), QLatin1String(c.provider));
        else
            settings.remove(QStringLiteral("agent/provider"));
        std::shared_ptr<ZLlmClient> client;
        if (c.client == 1)
            client = std::make_shared<ZLlmClientOpenAi>(
                QStringLiteral("sk-test"), QStringLiteral("http://127.0.0.1:9/v1"), QStringLiteral("m"));
        else if (c.client == 2)
            client = std::make_shared<ZLlmClientLocal>();
        panel->setLlmClient(client);
        panel->setActiveEnv(c.env);
        panel->setActiveItems(c.items);
        EXPECT_EQ(panel->buildStatusText(), c.text);
        EXPECT_EQ(panel->statusLabel->text(), c.text);
    }
}
