// The shipped Claude Code plugin, installed and refreshed by the real
// `claude` command line with the steps the program gives it, in a
// throw-away Claude Code configuration folder. Nothing here needs the network.
#include "ZMcpCatalog.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>

namespace {

// A missing or unreadable file, broken JSON and a root that is not an object come back as an empty
// object. A test can therefore ask for the installed version before the CLI has written its list
// of plugins.
QJsonObject readObject(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The callers read an object, change one key and write the whole of it back, so keys they do not
// touch survive.
bool writeObject(const QString& path, const QJsonObject& object)
{
    return ZTest::writeAll(path, QJsonDocument(object).toJson());
}

// Mirrors the files below `from` under `to`: with from "/a/p", the file "/a/p/plugins/x.json"
// leaves "/plugins/x.json" after mid() and is appended to `to`. Both paths are expected without a
// trailing slash, or the separator is lost or doubled. Folders without files are not recreated.
bool copyTree(const QString& from, const QString& to)
{
    // The plugin's manifest lies in the dot folder .claude-plugin, which the iterator would pass
    // over without QDir::Hidden.
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + source.mid(from.size());
        // QFile::copy neither creates folders nor overwrites, so the parent is made first, and a
        // target that already exists ends the copy with false.
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(source, target))
            return false;
    }
    return true;
}

// An exit code of -1 stands for a run that did not start, did not end in time or crashed. In the
// first two cases the output stays empty.
struct CliRun
{
    int exitCode = -1;
    QString output;
};

// SetUp gives each test a copy of the plugin folder, so a test may rewrite the manifest there and
// leave the shipped one alone.
class ClaudeCode : public ::testing::Test
{
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so the bodies can rely on a CLI
    // that exists and a complete marketplace copy.
    void SetUp() override
    {
        cli = qEnvironmentVariable("ZM_CLAUDE_CLI");
        ASSERT_FALSE(cli.isEmpty()) << "ZM_CLAUDE_CLI is not set; run this test through ctest";
        ASSERT_TRUE(QFile::exists(cli)) << cli.toStdString();
        configDir = ZTest::scratchDir(QStringLiteral("claude config"));
        project = ZTest::scratchDir(QStringLiteral("project"));
        // A folder with a space, as on many machines.
        marketplace = ZTest::scratchDir(QStringLiteral("shipped plugins")) + QStringLiteral("/claude-code");
        ASSERT_TRUE(copyTree(QStringLiteral(ZM_MCP_PLUGIN_DIR), marketplace));
    }

    // Runs one CLI command to its end. The arguments go over as a list with no shell between, so a
    // path with a space remains one argument. The environment is changed for the child process
    // alone.
    CliRun claude(const QStringList& arguments, const QString& workingDir = QString())
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CLAUDE_CONFIG_DIR"), configDir);
        env.insert(QStringLiteral("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC"), QStringLiteral("1"));
        env.insert(QStringLiteral("DISABLE_TELEMETRY"), QStringLiteral("1"));
        env.insert(QStringLiteral("DISABLE_AUTOUPDATER"), QStringLiteral("1"));
        // The CLI keeps a folder per session under TMPDIR and leaves it there:
        // one in the scratch folder goes with the run.
        env.insert(QStringLiteral("TMPDIR"), ZTest::scratchDir(QStringLiteral("claude-tmp")));
        process.setProcessEnvironment(env);
        // Standard error is merged into the output, so the check in runSteps sees a complaint on
        // either channel.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setWorkingDirectory(workingDir.isEmpty() ? project : workingDir);
        process.start(cli, arguments);
        CliRun run;
        // The limits are 20 seconds to start and two minutes to finish. On the early return the
        // QProcess destructor kills a child that is still running.
        if (!process.waitForStarted(20000) || !process.waitForFinished(120000))
            return run;
        // exitCode() means nothing after a crash, so a crash is turned into -1 and cannot pass for
        // a success.
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.output = QString::fromUtf8(process.readAll());
        return run;
    }

    // Runs the steps as the program does and says what went wrong, if anything.
    QString runSteps(const QList<QStringList>& steps)
    {
        for (const QStringList& step : steps) {
            const CliRun run = claude(step);
            // Both checks are needed: a step can exit with 0 and still report in its output that
            // something was not applied. The first failing step ends the sequence.
            if (run.exitCode != 0)
                return QStringLiteral("exit %1: %2").arg(run.exitCode).arg(run.output);
            const QString problem = ZMcpCatalog::claudeCodeOutputProblem(run.output);
            if (!problem.isEmpty())
                return problem;
        }
        return {};
    }

    // Reads the record the CLI keeps in the throw-away configuration folder, so the answer
    // reflects what was really installed there.
    QString installedVersion() const
    {
        return ZMcpCatalog::claudeCodeInstalledVersion(
            readObject(configDir + QStringLiteral("/plugins/installed_plugins.json")));
    }
    QString manifestPath() const { return marketplace + QStringLiteral("/plugins/zelmor/.claude-plugin/plugin.json"); }
    // Reads the manifest anew on each call, so a version a test has just written there counts at
    // once.
    QString shippedVersion() const { return ZMcpCatalog::pluginManifestVersion(readObject(manifestPath())); }

    QString cli, configDir, project, marketplace;
};

} // namespace

TEST_F(ClaudeCode, InstallsTheShippedPluginWithTheBridgePathAndStartsTheBridge)
{
    // This literal has to move together with the version in the shipped manifest.
    EXPECT_EQ(shippedVersion(), QStringLiteral("1.13.49"));
    // The plugin states these tests rely on are 0 with nothing installed, 1 with equal versions
    // and 2 when the shipped version is newer than the installed one.
    EXPECT_EQ(ZMcpCatalog::claudeCodePluginState(shippedVersion(), installedVersion()), 0);
    ASSERT_EQ(runSteps(ZMcpCatalog::claudeCodeSetupSteps(marketplace, QStringLiteral(ZM_BRIDGE_PATH))), QString());
    EXPECT_EQ(installedVersion(), shippedVersion());
    EXPECT_EQ(ZMcpCatalog::claudeCodePluginState(shippedVersion(), installedVersion()), 1);

    // Claude Code starts the bridge the plugin names and completes the MCP handshake.
    QJsonObject state = readObject(configDir + QStringLiteral("/.claude.json"));
    QJsonObject projects = state.value(QStringLiteral("projects")).toObject();
    // The run below has nobody to answer a trust question, so the folder is marked beforehand. The
    // key has to be the same path that claude() uses as its working folder.
    projects.insert(project, QJsonObject{{QStringLiteral("hasTrustDialogAccepted"), true}});
    state.insert(QStringLiteral("projects"), projects);
    ASSERT_TRUE(writeObject(configDir + QStringLiteral("/.claude.json"), state));
    const CliRun list = claude({QStringLiteral("mcp"), QStringLiteral("list")});
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_TRUE(list.output.contains(QStringLiteral("plugin:zelmor:zelmor: %1").arg(QStringLiteral(ZM_BRIDGE_PATH))))
        << list.output.toStdString();
    EXPECT_TRUE(list.output.contains(QStringLiteral("Connected"))) << list.output.toStdString();
}

// Without userConfig the manifest no longer declares the option that set-up passes with --config.
// The steps are run one by one because runSteps would turn the complaint into a plain failure.
TEST_F(ClaudeCode, APluginWithoutTheOptionInstallsButIsReportedAsNotSetUp)
{
    QJsonObject manifest = readObject(manifestPath());
    ASSERT_TRUE(manifest.contains(QStringLiteral("userConfig")));
    manifest.remove(QStringLiteral("userConfig"));
    ASSERT_TRUE(writeObject(manifestPath(), manifest));
    // The bridge path has a space and need not exist, since this test does not start the bridge.
    const QList<QStringList> steps
        = ZMcpCatalog::claudeCodeSetupSteps(marketplace, QStringLiteral("/opt/x y/zelmor-mcp"));
    // Claude Code says all went well by its exit code...
    EXPECT_EQ(claude(steps[0]).exitCode, 0);
    const CliRun install = claude(steps[1]);
    EXPECT_EQ(install.exitCode, 0);
    // ...but not in its output.
    EXPECT_TRUE(ZMcpCatalog::claudeCodeOutputProblem(install.output).contains(QStringLiteral("--config not applied")))
        << install.output.toStdString();
}

TEST_F(ClaudeCode, RefreshBringsAnOlderInstalledPluginUpToDate)
{
    ASSERT_EQ(runSteps(ZMcpCatalog::claudeCodeSetupSteps(marketplace, QStringLiteral(ZM_BRIDGE_PATH))), QString());
    QJsonObject manifest = readObject(manifestPath());
    // The new version goes into the folder that set-up was given, which stands for a program
    // update: shipped 1.13.50 against installed 1.13.49 gives state 2.
    manifest.insert(QStringLiteral("version"), QStringLiteral("1.13.50"));
    ASSERT_TRUE(writeObject(manifestPath(), manifest));
    EXPECT_EQ(ZMcpCatalog::claudeCodePluginState(shippedVersion(), installedVersion()), 2);
    // The refresh steps take no marketplace path, so they build on what set-up left in the
    // configuration folder and cannot come before it.
    ASSERT_EQ(runSteps(ZMcpCatalog::claudeCodeRefreshSteps()), QString());
    EXPECT_EQ(installedVersion(), QStringLiteral("1.13.50"));
    EXPECT_EQ(ZMcpCatalog::claudeCodePluginState(shippedVersion(), installedVersion()), 1);
}
