// The host's own runs of the real `claude` command line (from the npm
// registry) in a throw-away Claude Code configuration folder: set-up through
// runClaudeCli, then the automatic refresh once the shipped plugin is newer.
#include "ZMcpCatalog.h"
#include "ZMcpHost.h"
#include "ZTestHooks.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

namespace {

// Returns false at the first file that cannot be copied and leaves the earlier ones in place. The
// part of each path after `from` is appended to `to`, so neither may end in a slash.
bool copyTree(const QString& from, const QString& to)
{
    // Hidden entries are included because the manifest edited below is in a dot folder.
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + source.mid(from.size());
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(source, target))
            return false;
    }
    return true;
}

// Set-up and refresh share one test because the refresh needs the installed plugin that set-up
// leaves behind.
TEST(McpClaudeRefresh, TheRealCliSetsUpAndLaterRefreshesTheShippedPlugin)
{
    const QString cli = qEnvironmentVariable("ZM_CLAUDE_CLI");
    ASSERT_TRUE(QFile::exists(cli)) << "ZM_CLAUDE_CLI is not set; run this test through ctest";
    const QString config = ZTest::scratchDir(QStringLiteral("claude config"));
    const QString marketplace = ZTest::scratchDir(QStringLiteral("shipped")) + QStringLiteral("/claude-code");
    ASSERT_TRUE(copyTree(QStringLiteral(ZM_MCP_PLUGIN_DIR), marketplace));
    const QString bin = ZTest::scratchDir(QStringLiteral("bin"));
    // runClaudeCli is handed the CLI's path, but the refresh is not. A link called `claude` in a
    // folder at the front of PATH makes that name lead to the same CLI.
    ASSERT_TRUE(QFile::link(cli, bin + QStringLiteral("/claude")));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.toUtf8() + ':' + path);
    // The host starts the CLI itself, so these settings go into this process's own environment,
    // from which its children inherit them.
    qputenv("CLAUDE_CONFIG_DIR", config.toUtf8());
    qputenv("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1");
    qputenv("DISABLE_TELEMETRY", "1");
    qputenv("DISABLE_AUTOUPDATER", "1");
    // The CLI keeps a folder per session under TMPDIR and leaves it there:
    // one in the scratch folder goes with the run.
    const bool hadTemp = qEnvironmentVariableIsSet("TMPDIR");
    const QByteArray temp = qgetenv("TMPDIR");
    qputenv("TMPDIR", ZTest::scratchDir(QStringLiteral("claude-tmp")).toUtf8());
    // Has to come before claudeCodePluginDir() and bridgePath() are asked for the set-up steps
    // below.
    ZTestHooks::setMcpPaths(QStringLiteral(ZM_BRIDGE_PATH), marketplace);

    // An empty error means success, so the text starts as something else and a callback that did
    // not come cannot look like one.
    QString error = QStringLiteral("<no answer>");
    bool answered = false;
    ZMcpHost::runClaudeCli(ZMcpHost::instance(), cli,
        ZMcpCatalog::claudeCodeSetupSteps(ZMcpHost::claudeCodePluginDir(), ZMcpHost::bridgePath()),
        [&](const QString& text) {
            error = text;
            answered = true;
        });
    // The wait keeps the event loop running, which the host needs to follow its child process.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 240000));
    ASSERT_EQ(error, QString());
    EXPECT_EQ(ZMcpHost::claudeCodePluginState(), 1);

    // A newer plugin ships: the refresh after start brings Claude Code up to date.
    const QString manifestPath = marketplace + QStringLiteral("/plugins/zelmor/.claude-plugin/plugin.json");
    QJsonObject manifest = QJsonDocument::fromJson(ZTest::readAll(manifestPath)).object();
    manifest.insert(QStringLiteral("version"), QStringLiteral("1.13.50"));
    ASSERT_TRUE(ZTest::writeAll(manifestPath, QJsonDocument(manifest).toJson()));
    EXPECT_EQ(ZMcpHost::claudeCodePluginState(), 2);
    // The spy is connected before the refresh is asked for, so the signal cannot slip by.
    QSignalSpy finished(ZMcpHost::instance(), &ZMcpHost::claudeCodeRefreshFinished);
    // A scale of zero takes the delay out of the "later". It is back at one before the wait, so
    // just what is scheduled during the call is shortened.
    ZTestHooks::setTimeScale(0.0);
    ZMcpHost::instance()->refreshClaudeCodePluginLater();
    ZTestHooks::setTimeScale(1.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 240000));
    EXPECT_EQ(finished.first().first().toString(), QString());
    EXPECT_EQ(ZMcpHost::installedClaudeCodePluginVersion(), QStringLiteral("1.13.50"));
    // The refresh also records in the settings which version it tried.
    EXPECT_EQ(QSettings().value(QStringLiteral("mcp/claudeCodeRefreshTried")).toString(), QStringLiteral("1.13.50"));

    // Environment and settings outlive the test, so they are put back by hand.
    ZTestHooks::resetMcpPaths();
    qputenv("PATH", path);
    if (hadTemp)
        qputenv("TMPDIR", temp);
    else
        qunsetenv("TMPDIR");
    qunsetenv("CLAUDE_CONFIG_DIR");
    QSettings().remove(QStringLiteral("mcp"));
}

} // namespace
