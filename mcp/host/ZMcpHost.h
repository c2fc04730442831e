#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QLocalServer;

// The program's MCP host: listens on the per-user MCP wire socket while
// "mcp/enabled" is set, and knows where the bridge program and the shipped
// Claude Code plugin are. GUI thread only.
class ZMcpHost : public QObject
{
    Q_OBJECT

public:
    // Created on first use as a child of the application object.
    static ZMcpHost* instance();

    static bool enabledSetting();
    static bool askBeforeApplySetting();
    // zelmor-mcp beside the program, else in a development tree above it; empty when none.
    static QString bridgePath();
    // The shipped plugin folder (integrations/claude-code); empty when missing.
    static QString claudeCodePluginDir();
    static QString shippedClaudeCodePluginVersion();
    // The version Claude Code has installed for the user; empty when none.
    static QString installedClaudeCodePluginVersion();
    // 0 not installed, 1 up to date, 2 another version installed, 3 none shipped.
    static int claudeCodePluginState();

    // Starts or stops listening from "mcp/enabled"; emits statusChanged.
    void applySettings();
    QString statusText() const;
    bool isListening() const;

    // Runs `claude` once per argument list, one after another, output
    // channels merged, each killed after 60 s. The process belongs to
    // `context`; `done` gets an empty text on success, else the error.
    static void runClaudeCli(QObject* context, const QString& program, const QList<QStringList>& steps,
        const std::function<void(const QString&)>& done);

    static constexpr int ClaudeStepTimeoutMs = 60000;

    // Test seam: fixed answers for bridgePath and claudeCodePluginDir
    // (empty meaning "not found"); resetPathsForTests searches again.
    static void setPathsForTests(const QString& bridge, const QString& pluginDir);
    static void resetPathsForTests();

signals:
    void statusChanged();

private:
    explicit ZMcpHost(QObject* parent);

    QLocalServer* m_server = nullptr;
    QString m_error;
};
