// The agent dock in a real main window: its frame, status line, saved
// sessions, transcript entries and the texts the panel derives.
#include "tst_agent_panel_fixture.h"

#include "ZAgentHtml.h"
#include "ZAgentJournal.h"
#include "ZAgentSessionKey.h"
#include "ZLlmClientLocal.h"
#include "ZWindowPreferences.h"

#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QMetaMethod>
#include <QStackedWidget>
#include <QTabWidget>

#include <sys/stat.h>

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

namespace {

AgentUndoEntry undoEntry(const QString& id, const QString& summary)
{
    AgentUndoEntry entry;
    entry.id = id;
    entry.timestamp = QDateTime::currentDateTime();
    entry.promptSummary = summary;
    entry.deltas = QJsonArray{QJsonObject{{QStringLiteral("item"), summary}}};
    entry.canRestore = true;
    return entry;
}

QStringList undoIds(const ZAgentSession& session)
{
    QStringList ids;
    for (const AgentUndoEntry& entry : session.undoHistory())
        ids.append(entry.id);
    return ids;
}

QStringList storedUndoIds(const QString& env)
{
    const QJsonObject stored
        = QJsonDocument::fromJson(QSettings().value(sessionSettingsKey(env)).toString().toUtf8()).object();
    QStringList ids;
    for (const AgentUndoEntry& entry : ZAgentSession::fromJson(stored).undoHistory())
        ids.append(entry.id);
    return ids;
}

} // namespace

TEST_F(AgentPanelFrame, EachBoardKeepsItsOwnSavedHistory)
{
    panel->setActiveEnv(QStringLiteral("Space"));
    panel->session.addUndoEntry(undoEntry(QStringLiteral("s1"), QStringLiteral("space one")));
    panel->session.addRedoEntry(undoEntry(QStringLiteral("s2"), QStringLiteral("space undone")));
    panel->saveSessionState();
    panel->setActiveEnv(QStringLiteral("Bare"));
    EXPECT_TRUE(panel->session.undoHistory().isEmpty());
    EXPECT_TRUE(panel->session.redoHistory().isEmpty());
    panel->session.addUndoEntry(undoEntry(QStringLiteral("b1"), QStringLiteral("bare one")));
    panel->saveSessionState();

    // Back and forth: every board gets its own entries, once.
    panel->setActiveEnv(QStringLiteral("Space"));
    EXPECT_EQ(undoIds(panel->session), QStringList{QStringLiteral("s1")});
    ASSERT_EQ(panel->session.redoHistory().size(), 1);
    panel->setActiveEnv(QStringLiteral("Bare"));
    panel->setActiveEnv(QStringLiteral("Space"));
    EXPECT_EQ(undoIds(panel->session), QStringList{QStringLiteral("s1")});
    EXPECT_EQ(storedUndoIds(QStringLiteral("Space")), QStringList{QStringLiteral("s1")});
    EXPECT_EQ(storedUndoIds(QStringLiteral("Bare")), QStringList{QStringLiteral("b1")});
    EXPECT_EQ(panel->historyList->count(), 3) << "its entry, the separator and its undone entry";

    // A saved value that is not a session object restores nothing.
    QSettings().setValue(sessionSettingsKey(QStringLiteral("Broken")), QStringLiteral("[1,2"));
    panel->setActiveEnv(QStringLiteral("Broken"));
    EXPECT_TRUE(panel->session.undoHistory().isEmpty());
    // The board never saved and no board at all have keys of their own.
    panel->setActiveEnv(QString());
    panel->session.addUndoEntry(undoEntry(QStringLiteral("n1"), QStringLiteral("none")));
    panel->saveSessionState();
    EXPECT_TRUE(QSettings().contains(QStringLiteral("agent/session/X25vbmVf")));
}

namespace {

// Every store replaces the settings file by a new one; the same file means
// nothing was written.
ino_t settingsFileId()
{
    struct stat info = {};
    return ::stat(QFile::encodeName(QSettings().fileName()).constData(), &info) == 0 ? info.st_ino : 0;
}

} // namespace

TEST_F(AgentPanelFrame, StoringAnUnchangedSessionWritesNothing)
{
    panel->setActiveEnv(QStringLiteral("Space"));
    panel->session.addUndoEntry(undoEntry(QStringLiteral("w1"), QStringLiteral("written")));
    panel->saveSessionState();
    const ino_t stored = settingsFileId();
    ASSERT_NE(stored, ino_t(0));

    // The History list refreshed, then the run's end storing the same session.
    panel->saveSessionState();
    EXPECT_TRUE(ZAgentJournal::storeSession(QStringLiteral("Space"), panel->session));
    EXPECT_EQ(settingsFileId(), stored);

    panel->session.addUndoEntry(undoEntry(QStringLiteral("w2"), QStringLiteral("then another")));
    panel->saveSessionState();
    EXPECT_NE(settingsFileId(), stored);
    EXPECT_TRUE(ZTest::readAll(QSettings().fileName()).contains("w2"));
    EXPECT_EQ(storedUndoIds(QStringLiteral("Space")), (QStringList{QStringLiteral("w1"), QStringLiteral("w2")}));
}

TEST_F(AgentPanelFrame, ClearHistoryEmptiesTheUndoListButKeepsTheUndone)
{
    panel->setActiveEnv(QStringLiteral("Space"));
    panel->session.addUndoEntry(undoEntry(QStringLiteral("u1"), QStringLiteral("one")));
    panel->session.addRedoEntry(undoEntry(QStringLiteral("r1"), QStringLiteral("two")));
    QPushButton* clear = nullptr;
    for (QPushButton* button : panel->tabs->widget(1)->findChildren<QPushButton*>())
        clear = button->text() == QStringLiteral("Clear History") ? button : clear;
    ASSERT_NE(clear, nullptr);
    clear->click();
    EXPECT_TRUE(panel->session.undoHistory().isEmpty());
    EXPECT_EQ(panel->session.redoHistory().size(), 1);
    EXPECT_TRUE(storedUndoIds(QStringLiteral("Space")).isEmpty());
}

TEST_F(AgentPanelFrame, TheScopeChipNamesTheSelection)
{
    ZItem spaced;
    spaced.filename = QStringLiteral("Spaced");
    spaced.label = QStringLiteral("  Spaced Label  ");
    spaced.hasLabel = true;
    spaced.targetType = QStringLiteral("none");
    spaced.datatagValues.insert(PlanTest::Title, QVariantList{QStringLiteral("   ")});
    ASSERT_TRUE(spaced.saveToFile());
    panel->setActiveEnv(QStringLiteral("Space"));

    const struct
    {
        QStringList items;
        QString chip; // empty: hidden
        QString statusEnd;
    } cases[] = {
        {{QStringLiteral("Apollo")}, QStringLiteral("Item: Apollo 11"), QStringLiteral("  •  Apollo")},
        {{QStringLiteral("Spaced")}, QStringLiteral("Item: Spaced Label"), QStringLiteral("  •  Spaced")},
        {{QStringLiteral("No Such File")}, QStringLiteral("Item: No Such File"), QStringLiteral("  •  No Such File")},
        {{QStringLiteral("Apollo"), QStringLiteral("Spaced"), QStringLiteral("Film")},
            QStringLiteral("3 items selected"), QStringLiteral("  •  3 items")},
        {{}, QString(), QStringLiteral("  |  Space")},
    };
    for (const auto& c : cases) {
        panel->setActiveItems(c.items);
        EXPECT_EQ(!panel->scopeChip->isHidden(), !c.chip.isEmpty()) << c.chip.toStdString();
        if (!c.chip.isEmpty())
            EXPECT_EQ(panel->scopeChipLabel->text(), c.chip);
        EXPECT_TRUE(panel->statusLabel->text().endsWith(c.statusEnd)) << panel->statusLabel->text().toStdString();
    }

    // The chip's "×" drops the selection without touching the board.
    panel->setActiveItems({QStringLiteral("Apollo"), QStringLiteral("Film"), QStringLiteral("Spaced")});
    QPushButton* close = panel->scopeChip->findChild<QPushButton*>();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), QStringLiteral("×"));
    close->click();
    EXPECT_TRUE(panel->scopeChip->isHidden());
    EXPECT_TRUE(panel->session.activeItems().isEmpty());
    EXPECT_EQ(panel->statusLabel->text(), QStringLiteral("Rules only  |  Space"));
}

TEST_F(AgentPanelFrame, OptionValuesComeFromTheTwoValueListsOfTheDefinition)
{
    ASSERT_TRUE(PlanTest::writeList(QStringLiteral("films_flagged.dtl"), {"Seen"}));
    const struct
    {
        QString name;
        QJsonObject values;
    } cases[] = {
        {QString(),
            QJsonObject{{QStringLiteral("Collection Role"), QJsonArray{"Overview", "Detail"}},
                {QStringLiteral("Flagged"), QJsonArray{"Yes", "No", "Review"}}}},
        {QStringLiteral("standard.DTG"),
            QJsonObject{{QStringLiteral("Collection Role"), QJsonArray{"Overview", "Detail"}},
                {QStringLiteral("Flagged"), QJsonArray{"Yes", "No", "Review"}}}},
        {QStringLiteral("films.dtg"), QJsonObject{{QStringLiteral("Flagged"), QJsonArray{"Seen"}}}},
        {QStringLiteral("unknown"), QJsonObject()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZAgentPanel::dtgOptionValues(c.name), c.values) << c.name.toStdString();

    // The context of a request: the selected item's own definition, the
    // eight standard fields, the boards and templates, the cloud setting.
    ZItem film;
    film.filename = QStringLiteral("Seen Film");
    film.targetType = QStringLiteral("none");
    film.datatagFilename = QStringLiteral("films.DTG");
    ASSERT_TRUE(film.saveToFile());
    panel->setActiveItem(QStringLiteral("Seen Film"));
    panel->populateDtgContext();
    EXPECT_EQ(panel->session.dtlOptions(), (QJsonObject{{QStringLiteral("Flagged"), QJsonArray{"Seen"}}}));
    const QJsonArray fields = panel->session.datatagFields();
    ASSERT_EQ(fields.size(), 8);
    EXPECT_EQ(fields.at(3)[QStringLiteral("name")].toString(), QStringLiteral("notes"));
    EXPECT_EQ(fields.at(3)[QStringLiteral("type")].toString(), QStringLiteral("richtext"));
    EXPECT_EQ(fields.at(7)[QStringLiteral("uuid")].toString(), QStringLiteral("f1a2b3c4-d5e6-4f78-9012-a3b4c5d6e7f8"));
    QSettings().setValue(QStringLiteral("agent/forceCloud"), true);
    const QJsonObject context = panel->buildPopulatedContext();
    EXPECT_EQ(context[QStringLiteral("availableEnvs")].toArray(), (QJsonArray{"Bare", "Space"}));
    EXPECT_EQ(context[QStringLiteral("availableTemplates")].toArray(), QJsonArray{"Film"});
    EXPECT_TRUE(context[QStringLiteral("forceCloud")].toBool());
    EXPECT_EQ(context[QStringLiteral("activeItem")].toString(), QStringLiteral("Seen Film"));
}

TEST_F(AgentPanelFrame, TheDockNarrowsBelowItsButtonTexts)
{
    auto* dock = window->findChild<QDockWidget*>(QStringLiteral("agentDock"));
    dock->show();
    window->resize(1200, 800);
    window->show();
    ZTest::pump();
    EXPECT_EQ(panel->minimumSizeHint(), QSize(0, 0));
    const int textWidth = panel->checkItemsButton->sizeHint().width() + panel->findImagesButton->sizeHint().width()
        + panel->fillMetadataButton->sizeHint().width();
    EXPECT_EQ(panel->checkItemsButton->minimumSizeHint().width(), 0);
    EXPECT_GT(panel->checkItemsButton->minimumSizeHint().height(), 0);
    window->resizeDocks({dock}, {80}, Qt::Horizontal);
    ZTest::pump();
    EXPECT_LT(panel->width(), textWidth);
    EXPECT_LE(panel->checkItemsButton->width() + panel->findImagesButton->width() + panel->fillMetadataButton->width(),
        panel->width());
    EXPECT_LT(panel->checkItemsButton->width(), panel->checkItemsButton->sizeHint().width());
}

TEST_F(AgentPanelFrame, TranscriptEntriesEscapeTextAndKeepTheirForms)
{
    panel->transcript->clear();
    panel->appendUserMessage(QStringLiteral("a < b & c\nsecond line"));
    EXPECT_EQ(panel->transcript->toPlainText(), QStringLiteral("You\na < b & c\nsecond line"));
    panel->appendAgentMessage(QStringLiteral("no source"));
    EXPECT_FALSE(panel->transcript->toPlainText().contains(QStringLiteral("→")));
    panel->appendAgentMessage(QStringLiteral("answer"), QStringLiteral("Guide <Boards>"));
    EXPECT_TRUE(panel->transcript->toPlainText().endsWith(QStringLiteral("answer\n→ Guide <Boards>")));
    panel->appendAgentHtml(QStringLiteral("<b>bold</b> text"));
    EXPECT_TRUE(panel->transcript->toPlainText().endsWith(QStringLiteral("Agent\nbold text")));
    panel->appendErrorMessage(QStringLiteral("<nope>"));
    EXPECT_TRUE(panel->transcript->toPlainText().endsWith(QStringLiteral("Error: <nope>")));
    panel->appendSourceMessage(QStringLiteral("AI app"), QStringLiteral("do & tell"));
    EXPECT_TRUE(panel->transcript->toPlainText().endsWith(QStringLiteral("AI app\ndo & tell")));
    const QString before = panel->transcript->toPlainText();

    // The indicator goes with whatever came after it; a second removal
    // removes nothing.
    panel->appendThinkingIndicator();
    EXPECT_TRUE(panel->transcript->toPlainText().endsWith(QStringLiteral("Agent Thinking…")));
    panel->appendAgentMessage(QStringLiteral("late"));
    panel->removeThinkingIndicator();
    EXPECT_EQ(panel->transcript->toPlainText(), before);
    panel->removeThinkingIndicator();
    EXPECT_EQ(panel->transcript->toPlainText(), before);
    EXPECT_EQ(panel->thinkingPosition, -1);

    // Enabled input without a client keeps the two model actions off.
    panel->setInputEnabled(false);
    EXPECT_FALSE(panel->input->isEnabled());
    EXPECT_FALSE(panel->historyList->isEnabled());
    panel->setInputEnabled(true);
    EXPECT_TRUE(panel->input->isEnabled());
    EXPECT_TRUE(panel->checkItemsButton->isEnabled());
    EXPECT_FALSE(panel->findImagesButton->isEnabled());
    EXPECT_FALSE(panel->fillMetadataButton->isEnabled());
}

TEST_F(AgentPanelFrame, TheWindowKeepsThePanelInStepWithItsBoard)
{
    const QString path = libraryFolder(QStringLiteral("env")).filePath(QStringLiteral("Space.env"));
    window->openEnvironment(path, false);
    ZTest::pump();
    EXPECT_EQ(panel->session.activeEnv(), QStringLiteral("Space"));
    EXPECT_TRUE(panel->statusLabel->text().endsWith(QStringLiteral("  |  Space")));

    // The snapshot is the board as it stands, each placed item described
    // from the item store.
    const QJsonObject live = panel->liveEnvData();
    const QJsonArray items = live[QStringLiteral("items")].toArray();
    ASSERT_EQ(items.size(), 2);
    EXPECT_TRUE(live.contains(QStringLiteral("waypoints")));
    EXPECT_TRUE(live.contains(QStringLiteral("playlists")));
    const QJsonObject apollo = items.at(0)[QStringLiteral("filename")].toString() == QStringLiteral("Apollo")
        ? items.at(0).toObject()
        : items.at(1).toObject();
    EXPECT_EQ(apollo[QStringLiteral("label")].toString(), QStringLiteral("Apollo"));
    EXPECT_EQ(apollo[QStringLiteral("target")].toString(), QStringLiteral("/media/Apollo.mp4"));
    EXPECT_TRUE(apollo[QStringLiteral("datatagValues")].toObject().contains(PlanTest::Title));
    // Items on the board are not unsaved changes; the item index names
    // the boards that show an item.
    EXPECT_FALSE(panel->dirtyCheckFn());
    EXPECT_EQ(panel->envCheckFn(QStringLiteral("Apollo")), QStringList{QStringLiteral("Space")});

    // A provider chosen elsewhere reaches the panel as a new client.
    QSettings().setValue(QStringLiteral("agent/provider"), QStringLiteral("openai"));
    emit panel->settingChanged(QStringLiteral("agent/provider"), QStringLiteral("openai"));
    ASSERT_NE(panel->llmClient, nullptr);
    EXPECT_EQ(panel->llmClient.get(), ZWindowPreferences::client(window));
    QSettings().setValue(QStringLiteral("agent/provider"), QStringLiteral("rules"));
    window->rebuildAgentLlmClient();
    EXPECT_EQ(panel->llmClient, nullptr);
    EXPECT_TRUE(panel->statusLabel->text().startsWith(QStringLiteral("Rules only")));
}
