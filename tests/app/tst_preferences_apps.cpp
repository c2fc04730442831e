/*
 * Checks the group of the preferences dialog that connects outside AI apps: its buttons, notes,
 * clipboard texts and connection switch. The fixture builds a scratch tree with a bridge program,
 * a shipped plugin and a Claude configuration folder, and points the dialog at it through test
 * hooks and environment variables. These must be in place before dialog() is called, since the
 * buttons and notes reflect them from the start. A shell script named claude takes the place of
 * the real program and logs its arguments, so no real installation is touched.
 */
#include "tst_preferences_fixtures.h"

#include "ZMcpCatalog.h"
#include "ZMcpHost.h"
#include "ZTestHooks.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

using namespace PrefsFixture;

namespace {

// Creates the parent folders first. The ASSERT requires a void function and leaves only this
// helper, so after a failed write the caller carries on with its next line.
void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(ZTest::writeAll(path, bytes)) << path.toStdString();
}

class AiApps : public PreferencesTest
{
protected:
    void SetUp() override
    {
        PreferencesTest::SetUp();
        root = ZTest::scratchDir(QStringLiteral("apps"));
        bridge = root + QStringLiteral("/dev/zelmor-mcp");
        write(bridge, "#!/bin/sh\n");
        pluginDir = root + QStringLiteral("/integrations/claude-code");
        // This is the shipped version, 2.0.0, against which the version written by
        // installedVersion() is compared.
        write(pluginDir + QStringLiteral("/plugins/zelmor/.claude-plugin/plugin.json"), "{\"version\":\"2.0.0\"}");
        claudeConfig = root + QStringLiteral("/claude-config");
        qputenv("CLAUDE_CONFIG_DIR", claudeConfig.toUtf8());
        // Kept because fakeClaude() and the test without claude overwrite PATH for the whole
        // process.
        savedPath = qgetenv("PATH");
        ZTestHooks::setMcpPaths(bridge, pluginDir);
    }
    // The host is a process-wide instance, so it is switched off here for tests that turned it on.
    // The setting has to be written first, because applySettings() acts on what is stored.
    void TearDown() override
    {
        ZTestHooks::resetMcpPaths();
        qunsetenv("CLAUDE_CONFIG_DIR");
        qputenv("PATH", savedPath);
        QSettings().setValue(QStringLiteral("mcp/enabled"), false);
        ZMcpHost::instance()->applySettings();
        PreferencesTest::TearDown();
    }
    // Writes the record of installed plugins below CLAUDE_CONFIG_DIR, with one user-scope entry.
    // Call it before dialog(), which chooses the button's caption from this version.
    void installedVersion(const QString& version)
    {
        write(claudeConfig + QStringLiteral("/plugins/installed_plugins.json"),
            QStringLiteral("{\"plugins\":{\"zelmor@zelmor-local\":[{\"scope\":\"user\",\"version\":\"%1\"}]}}")
                .arg(version)
                .toUtf8());
    }
    // A fake claude on PATH that records its arguments and exits with `code`.
    QString fakeClaude(int code, const QString& output = QString())
    {
        const QString folder = root + QStringLiteral("/bin");
        const QString script = folder + QStringLiteral("/claude");
        // The first arg() fills %1 and %2 in one pass, the second fills the remaining %3. The
        // output becomes printf's format string, so the shell turns \033 into an escape character;
        // it must not contain single quotes or percent signs of its own. Each run appends one line
        // to calls.txt.
        write(script,
            QStringLiteral("#!/bin/sh\necho \"$@\" >> \"%1/calls.txt\"\nprintf '%2'\nexit %3\n")
                .arg(root, output)
                .arg(code)
                .toUtf8());
        QFile(script).setPermissions(QFile(script).permissions() | QFileDevice::ExeOwner);
        // PATH now holds this folder alone. The script still works, because it names /bin/sh in
        // full and uses commands built into the shell.
        qputenv("PATH", folder.toUtf8());
        return script;
    }
    // One string per run of the fake program, in order, with its arguments joined by spaces.
    QStringList calls() const
    {
        return QString::fromUtf8(ZTest::readAll(root + QStringLiteral("/calls.txt")))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QLabel* resultNote(ZPreferencesDialog* prefs)
    {
        QGroupBox* box = group(prefs, QStringLiteral("AI Apps (Claude Code, Claude Desktop, Codex)"));
        const QList<QLabel*> labels = box->findChildren<QLabel*>();
        // status, result note, closing note, in layout order
        return labels.value(1);
    }
    QGroupBox* apps(ZPreferencesDialog* prefs)
    {
        return group(prefs, QStringLiteral("AI Apps (Claude Code, Claude Desktop, Codex)"));
    }
    // The button comes back once the work it started has ended; the limit
    // only guards a hang.
    void waitEnabled(QPushButton* button)
    {
        EXPECT_TRUE(QTest::qWaitFor([button] { return button->isEnabled(); }, 120000));
    }

    QString root, bridge, pluginDir, claudeConfig;
    QByteArray savedPath;
};

} // namespace

TEST_F(AiApps, WithoutTheBridgeEveryButtonIsOffAndTheNoteSaysReinstall)
{
    // The bridge is what the three apps would be connected through, so without it each button must
    // be off.
    ZTestHooks::setMcpPaths(QString(), pluginDir);
    auto prefs = dialog();
    for (const char* text : {"Set up Claude Code", "Set up Codex", "Set up Claude Desktop"})
        EXPECT_FALSE(withText<QPushButton>(apps(prefs.get()), QLatin1String(text))->isEnabled()) << text;
    EXPECT_NE(withText<QLabel>(apps(prefs.get()),
                  QStringLiteral("The AI app connector (zelmor-mcp) is not installed beside Zelmor. Reinstall Zelmor, "
                                 "or build the mcp/bridge project.")),
        nullptr);
}

// The plugin matters to Claude Code alone; the Codex settings are made from the bridge path, so
// that button stays on.
TEST_F(AiApps, WithoutTheShippedPluginClaudeCodeIsOffWithItsToolTip)
{
    ZTestHooks::setMcpPaths(bridge, QString());
    auto prefs = dialog();
    QPushButton* claude = withText<QPushButton>(apps(prefs.get()), QStringLiteral("Set up Claude Code"));
    EXPECT_FALSE(claude->isEnabled());
    EXPECT_EQ(claude->toolTip(),
        QStringLiteral("The Claude Code plugin (integrations\\claude-code) is missing. Reinstall Zelmor."));
    EXPECT_TRUE(withText<QPushButton>(apps(prefs.get()), QStringLiteral("Set up Codex"))->isEnabled());
    EXPECT_NE(
        withText<QLabel>(apps(prefs.get()),
            QStringLiteral("Connect the AI app you use. The AI app uses your own account — Zelmor spends no API "
                           "tokens. Changes appear in the agent panel, where you approve them and can undo them.")),
        nullptr);
}

TEST_F(AiApps, CodexAndClaudeDesktopGetTheirSnippetsOnTheClipboard)
{
    auto prefs = dialog();
    withText<QPushButton>(apps(prefs.get()), QStringLiteral("Set up Codex"))->click();
    // The expected text comes from the same catalogue function, so this checks that the dialog
    // copies it with the right bridge path, not what the settings contain.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), ZMcpCatalog::codexConfig(bridge));
    EXPECT_EQ(resultNote(prefs.get())->text(),
        QStringLiteral(
            "Codex settings copied. Paste them at the end of %1 (create the file if it does not exist), then "
            "restart Codex.")
            .arg(QDir::homePath() + QStringLiteral("/.codex/config.toml")));
    EXPECT_FALSE(resultNote(prefs.get())->isHidden());
    withText<QPushButton>(apps(prefs.get()), QStringLiteral("Set up Claude Desktop"))->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), ZMcpCatalog::claudeDesktopConfig(bridge));
    EXPECT_TRUE(
        resultNote(prefs.get())
            ->text()
            .startsWith(QStringLiteral(
                "Claude Desktop settings copied. In Claude Desktop open Settings ▸ Developer ▸ Edit Config (")));
}

// With no claude to be found on PATH, the dialog must fall back to the clipboard. The two line
// breaks match the two commands that the note tells the user to run.
TEST_F(AiApps, ClaudeNotFoundPutsTheCommandLinesOnTheClipboardAndRunsNothing)
{
    qputenv("PATH", QByteArray("/nonexistent"));
    auto prefs = dialog();
    withText<QPushButton>(apps(prefs.get()), QStringLiteral("Set up Claude Code"))->click();
    const QString text = QGuiApplication::clipboard()->text();
    EXPECT_EQ(text, ZMcpCatalog::claudeCodeCommandLines(ZMcpCatalog::claudeCodeSetupSteps(pluginDir, bridge)));
    EXPECT_EQ(text.count(QLatin1Char('\n')), 2);
    EXPECT_EQ(resultNote(prefs.get())->text(),
        QStringLiteral(
            "Claude Code was not found on this computer. Install it, or if it is installed, run the two commands "
            "now on your clipboard in a terminal, one line at a time."));
}

// The click returns while the steps are still running, so the interim note can be read before
// waiting. The order of the calls matters: the plugin is installed from zelmor-local, the
// marketplace that the first step adds.
TEST_F(AiApps, SetUpRunsTheStepsThroughClaudeAndNotesTheDevelopmentBuild)
{
    fakeClaude(0);
    auto prefs = dialog();
    QPushButton* claude = withText<QPushButton>(apps(prefs.get()), QStringLiteral("Set up Claude Code"));
    claude->click();
    EXPECT_FALSE(claude->isEnabled());
    EXPECT_EQ(resultNote(prefs.get())->text(), QStringLiteral("Setting up Claude Code…"));
    waitEnabled(claude);
    EXPECT_EQ(calls(),
        (QStringList{QStringLiteral("plugin marketplace add ") + pluginDir,
            QStringLiteral("plugin install zelmor@zelmor-local --config zelmor_mcp=") + bridge}));
    EXPECT_EQ(resultNote(prefs.get())->text(),
        QStringLiteral(
            "Claude Code is set up. Start a new Claude Code session (or run /reload-plugins in an open one), "
            "then ask it about your open board. This is a development build: Claude Code now uses its plugin "
            "files. Press Set up Claude Code in your installed Zelmor to switch back."));
}

// The fake program prints its message in colour codes, which must be stripped before the text
// reaches the note. A non-zero exit ends the sequence, so the install step is not tried and one
// call is logged.
TEST_F(AiApps, AFailingStepIsReportedAndTheButtonComesBack)
{
    fakeClaude(1, QStringLiteral("\\033[31mmarketplace not found\\033[0m"));
    auto prefs = dialog();
    QPushButton* claude = withText<QPushButton>(apps(prefs.get()), QStringLiteral("Set up Claude Code"));
    claude->click();
    waitEnabled(claude);
    EXPECT_EQ(resultNote(prefs.get())->text(), QStringLiteral("Setup did not finish: marketplace not found"));
    EXPECT_EQ(calls().size(), 1);
}

// Version 1.0.0 is installed and 2.0.0 shipped, so the same button offers an update and runs the
// update commands instead of the setup ones.
TEST_F(AiApps, AnOlderInstalledPluginOffersTheUpdate)
{
    installedVersion(QStringLiteral("1.0.0"));
    fakeClaude(0);
    auto prefs = dialog();
    QPushButton* claude = withText<QPushButton>(apps(prefs.get()), QStringLiteral("Update Claude Code"));
    ASSERT_NE(claude, nullptr);
    EXPECT_FALSE(resultNote(prefs.get())->isHidden());
    EXPECT_EQ(resultNote(prefs.get())->text(),
        QStringLiteral(
            "Claude Code is using the Zelmor plugin from 1.0.0; this Zelmor has 2.0.0. Update it so Claude Code "
            "gets the current instructions."));
    claude->click();
    EXPECT_EQ(resultNote(prefs.get())->text(), QStringLiteral("Updating Claude Code…"));
    waitEnabled(claude);
    EXPECT_EQ(calls(), (QStringList{"plugin marketplace update zelmor-local", "plugin update zelmor@zelmor-local"}));
    // The fake program leaves the plugin record at 1.0.0, so the caption must change because the
    // steps succeeded, not because that file was read again.
    EXPECT_EQ(claude->text(), QStringLiteral("Set up Claude Code"));
    EXPECT_TRUE(resultNote(prefs.get())
                    ->text()
                    .startsWith(QStringLiteral("Claude Code is up to date. Start a new Claude Code session (or run "
                                               "/reload-plugins in an open one).")));
}

// Connecting is off and asking is on until the user changes them. The status is read right after
// each click, so the host must have started or stopped by the time the click returns.
TEST_F(AiApps, HostSwitchStoresTheSettingAndTheStatusFollows)
{
    auto prefs = dialog();
    QCheckBox* connectBox = withText<QCheckBox>(apps(prefs.get()), QStringLiteral("Let AI apps connect to Zelmor"));
    QCheckBox* ask = withText<QCheckBox>(apps(prefs.get()), QStringLiteral("Ask before applying changes"));
    ASSERT_TRUE(connectBox && ask);
    EXPECT_FALSE(connectBox->isChecked());
    EXPECT_TRUE(ask->isChecked());
    EXPECT_NE(withText<QLabel>(apps(prefs.get()), QStringLiteral("Off.")), nullptr);
    connectBox->click();
    EXPECT_TRUE(QSettings().value(QStringLiteral("mcp/enabled")).toBool());
    EXPECT_NE(withText<QLabel>(apps(prefs.get()), QStringLiteral("On — AI apps can connect.")), nullptr);
    connectBox->click();
    EXPECT_NE(withText<QLabel>(apps(prefs.get()), QStringLiteral("Off.")), nullptr);
    ask->click();
    // The stored value and the host's own reader are both checked, so the key the dialog writes
    // and the one the host reads cannot drift apart unnoticed.
    EXPECT_FALSE(QSettings().value(QStringLiteral("mcp/askBeforeApply")).toBool());
    EXPECT_FALSE(ZMcpHost::askBeforeApplySetting());
}
