// The AI tab's last group: the MCP host switch and the set-up of outside AI
// applications (Claude Code through its command-line tool, Codex and Claude
// Desktop through configuration text on the clipboard).
#include "ZPreferencesDialog.h"

#include "ZMcpCatalog.h"
#include "ZMcpHost.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QVBoxLayout>

QWidget* ZPreferencesDialog::buildAiAppsGroup(QWidget* parent)
{
    auto* group = new QGroupBox(QStringLiteral("AI Apps (Claude Code, Claude Desktop, Codex)"), parent);
    auto* layout = new QVBoxLayout(group);
    ZMcpHost* host = ZMcpHost::instance();

    const QString bridge = ZMcpHost::bridgePath();
    const QString pluginDir = ZMcpHost::claudeCodePluginDir();
    const bool development = !bridge.isEmpty()
        && QFileInfo(bridge).absolutePath() != QFileInfo(QCoreApplication::applicationDirPath()).absoluteFilePath();
    const bool update = ZMcpHost::claudeCodePluginState() == 2;
    const QString codexPath = QDir::toNativeSeparators(QDir::homePath() + QStringLiteral("/.codex/config.toml"));
    const QString desktopPath
        = QDir::homePath() + QStringLiteral("/Library/Application Support/Claude/claude_desktop_config.json");

    auto* enabled = new QCheckBox(QStringLiteral("Let AI apps connect to Zelmor"), group);
    enabled->setChecked(ZMcpHost::enabledSetting());
    connect(enabled, &QCheckBox::toggled, this, [](bool on) {
        QSettings().setValue(QStringLiteral("mcp/enabled"), on);
        ZMcpHost::instance()->applySettings();
    });
    layout->addWidget(enabled);

    auto* ask = new QCheckBox(QStringLiteral("Ask before applying changes"), group);
    ask->setChecked(ZMcpHost::askBeforeApplySetting());
    ask->setToolTip(QStringLiteral("When off, changes that undo can fully reverse apply without asking. Changes that "
                                   "cannot be undone always ask."));
    connect(ask, &QCheckBox::toggled, this,
        [](bool on) { QSettings().setValue(QStringLiteral("mcp/askBeforeApply"), on); });
    layout->addWidget(ask);

    auto* status = new QLabel(host->statusText(), group);
    status->setWordWrap(true);
    connect(host, &ZMcpHost::statusChanged, status, [status, host] { status->setText(host->statusText()); });
    layout->addWidget(status);

    auto* row = new QHBoxLayout;
    auto* claudeCode = new QPushButton(QStringLiteral("Set up Claude Code"), group);
    auto* codex = new QPushButton(QStringLiteral("Set up Codex"), group);
    auto* desktop = new QPushButton(QStringLiteral("Set up Claude Desktop"), group);
    row->addWidget(claudeCode);
    row->addWidget(codex);
    row->addWidget(desktop);
    row->addStretch();
    layout->addLayout(row);

    QLabel* result = noteLabel(QString(), group);
    result->hide();
    layout->addWidget(result);
    layout->addWidget(noteLabel(bridge.isEmpty()
            ? QStringLiteral("The AI app connector (zelmor-mcp) is not installed beside Zelmor. Reinstall Zelmor, or "
                             "build the mcp/bridge project.")
            : QStringLiteral("Connect the AI app you use. The AI app uses your own account — Zelmor spends no API "
                             "tokens. Changes appear in the agent panel, where you approve them and can undo them."),
        group));

    for (QPushButton* button : {claudeCode, codex, desktop})
        button->setEnabled(!bridge.isEmpty());
    if (pluginDir.isEmpty()) {
        claudeCode->setEnabled(false);
        claudeCode->setToolTip(
            QStringLiteral("The Claude Code plugin (integrations\\claude-code) is missing. Reinstall Zelmor."));
    }
    if (update) {
        claudeCode->setText(QStringLiteral("Update Claude Code"));
        result->setText(
            QStringLiteral("Claude Code is using the Zelmor plugin from %1; this Zelmor has %2. Update it "
                           "so Claude Code gets the current instructions.")
                .arg(ZMcpHost::installedClaudeCodePluginVersion(), ZMcpHost::shippedClaudeCodePluginVersion()));
        result->show();
    }

    connect(codex, &QPushButton::clicked, this, [bridge, codexPath, result] {
        QGuiApplication::clipboard()->setText(ZMcpCatalog::codexConfig(bridge));
        result->setText(QStringLiteral("Codex settings copied. Paste them at the end of %1 (create the file if it does "
                                       "not exist), then restart Codex.")
                            .arg(codexPath));
        result->show();
    });
    connect(desktop, &QPushButton::clicked, this, [bridge, desktopPath, result] {
        QGuiApplication::clipboard()->setText(ZMcpCatalog::claudeDesktopConfig(bridge));
        result->setText(
            QStringLiteral("Claude Desktop settings copied. In Claude Desktop open Settings ▸ Developer ▸ "
                           "Edit Config (%1). If the file is empty, paste them; if it already has "
                           "\"mcpServers\", add the \"zelmor\" entry inside it. Then restart Claude Desktop.")
                .arg(desktopPath));
        result->show();
    });
    connect(claudeCode, &QPushButton::clicked, this, [bridge, pluginDir, update, development, claudeCode, result] {
        result->show();
        const QList<QStringList> steps
            = update ? ZMcpCatalog::claudeCodeRefreshSteps() : ZMcpCatalog::claudeCodeSetupSteps(pluginDir, bridge);
        const QString program = QStandardPaths::findExecutable(QStringLiteral("claude"));
        if (program.isEmpty()) {
            QGuiApplication::clipboard()->setText(ZMcpCatalog::claudeCodeCommandLines(steps));
            result->setText(QStringLiteral("Claude Code was not found on this computer. Install it, or if it is "
                                           "installed, run the two commands now on your clipboard in a terminal, one "
                                           "line at a time."));
            return;
        }
        claudeCode->setEnabled(false);
        result->setText(update ? QStringLiteral("Updating Claude Code…") : QStringLiteral("Setting up Claude Code…"));
        QPointer<QPushButton> button = claudeCode;
        ZMcpHost::runClaudeCli(result, program, steps, [button, result, update, development](const QString& error) {
            if (button)
                button->setEnabled(true);
            if (!error.isEmpty()) {
                result->setText(QStringLiteral("Setup did not finish: ") + error);
                return;
            }
            QString message;
            if (update) {
                if (button)
                    button->setText(QStringLiteral("Set up Claude Code"));
                message = QStringLiteral("Claude Code is up to date. Start a new Claude Code session (or run "
                                         "/reload-plugins in an open one).");
            } else {
                message = QStringLiteral("Claude Code is set up. Start a new Claude Code session (or run "
                                         "/reload-plugins in an open one), then ask it about your open board.");
            }
            if (development)
                message += QStringLiteral(" This is a development build: Claude Code now uses its plugin files. Press "
                                          "Set up Claude Code in your installed Zelmor to switch back.");
            result->setText(message);
        });
    });
    return group;
}
