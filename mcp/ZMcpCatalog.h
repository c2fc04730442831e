#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// The fixed description of the MCP tools and server, and what the program
// knows about the outside AI applications that use them. Static functions
// only; all may be called from any thread (the catalogue is built once, on
// first use, under thread-safe static initialisation).
class ZMcpCatalog
{
public:
    ZMcpCatalog() = delete;

    static constexpr const char* kServerName = "zelmor";
    static constexpr const char* kServerTitle = "Zelmor";

    // The twenty tool objects in catalogue order; a shared copy of one build.
    static QJsonArray tools();
    // The tool named exactly `name`, or an empty object.
    static QJsonObject tool(const QString& name);
    // The server instructions the client shows its model.
    static QString instructions();

    // How a connected application (its MCP clientInfo) is named to the user.
    static QString clientDisplayName(const QJsonObject& clientInfo);

    // Arguments of the `claude` runs that install the shipped plugin, and
    // that bring an installed one up to date; each step without the program name.
    static QList<QStringList> claudeCodeSetupSteps(const QString& marketplaceDir, const QString& bridgePath);
    static QList<QStringList> claudeCodeRefreshSteps();
    // The steps as POSIX shell command lines, one per step, each argument
    // quoted so that pasting the text runs exactly these arguments.
    static QString claudeCodeCommandLines(const QList<QStringList>& steps);
    static QString claudeCodeSetupCommands(const QString& marketplaceDir, const QString& bridgePath);
    // The problem a `claude` step reported in its output while still exiting
    // with 0 (the plugin installed without its bridge path), or empty.
    static QString claudeCodeOutputProblem(const QString& output);

    // The version of a plugin manifest (plugin.json), trimmed.
    static QString pluginManifestVersion(const QJsonObject& manifest);
    // The version of plugin "zelmor@zelmor-local" in Claude Code's
    // installed_plugins.json: the first with scope "user", else the first.
    static QString claudeCodeInstalledVersion(const QJsonObject& installed);
    // 0 none installed, 1 up to date, 2 another version installed, 3 none shipped.
    static int claudeCodePluginState(const QString& shipped, const QString& installed);

    // Configuration snippets holding the bridge path (TOML for Codex, JSON
    // for Claude Desktop), the path escaped as a string of that format.
    static QString codexConfig(const QString& bridgePath);
    static QString claudeDesktopConfig(const QString& bridgePath);
};
