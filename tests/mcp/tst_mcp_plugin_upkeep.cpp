// Finding the bridge and the shipped Claude Code plugin, running the claude
// command line step by step, and the one automatic plugin refresh per
// shipped version, with a fake `claude` script standing in for the real one.
#include "ZMcpCatalog.h"
#include "ZMcpHost.h"
#include "ZTestHooks.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

namespace {

// Checks how the host finds its bridge and plugin folders, runs command line steps in turn and
// decides whether to refresh an installed plugin. Executable shell scripts written here stand in
// for the real program and log their arguments, so a test can read what ran and in which order, or
// that nothing ran. runSteps() turns the callback of runClaudeCli() into a plain return value, and
// refreshRuns() does the same for the refresh signal. The tests change environment variables, test
// hooks and settings that hold for the whole process, so they have to put them back.
bool writeScript(const QString& path, const QByteArray& body)
{
    if (!ZTest::writeAll(path, "#!/bin/sh\n" + body))
        return false;
    return ::chmod(QFile::encodeName(path).constData(), 0755) == 0;
}

// Runs the steps and waits for the one answer.
QString runSteps(const QString& program, const QList<QStringList>& steps, int* calls = nullptr)
{
    QObject context;
    // An empty answer means success, so the starting text must differ from it, or a missing answer
    // would look like a run that went well.
    QString error = QStringLiteral("<no answer>");
    int answers = 0;
    ZMcpHost::runClaudeCli(&context, program, steps, [&](const QString& text) {
        error = text;
        ++answers;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answers > 0; }, 60000));
    // Gives a wrong second answer the chance to arrive, so that callers can check for exactly one.
    ZTest::pump();
    if (calls)
        *calls = answers;
    return error;
}

// The search covers the starting folder and seven above it. From d7 the marker in d0 is just
// within reach, and from d8 it is one folder too far.
TEST(McpPluginPaths, SearchesAtMostSevenFoldersUp)
{
    const QString root = ZTest::scratchDir(QStringLiteral("tree"));
    QString deep = root;
    for (int i = 0; i < 8; ++i)
        deep += QStringLiteral("/d%1").arg(i);
    ASSERT_TRUE(QDir().mkpath(deep));
    ASSERT_TRUE(ZTest::writeAll(root + QStringLiteral("/d0/marker.txt"), "x"));
    // d0/d1/.../d7 is seven folders below d0; d0/.../d7 plus one more is eight.
    EXPECT_EQ(findUpFrom(deep, QStringLiteral("marker.txt")), root + QStringLiteral("/d0/marker.txt"));
    ASSERT_TRUE(QDir().mkpath(deep + QStringLiteral("/d8")));
    EXPECT_EQ(findUpFrom(deep + QStringLiteral("/d8"), QStringLiteral("marker.txt")), QString());
    EXPECT_EQ(findUpFrom(root, QStringLiteral("nothing/here")), QString());
}

TEST(McpPluginPaths, OnlyABuildTreeProgramLooksAboveItsFolder)
{
    // Clears paths a test may have set through the hooks, so that the real lookup runs.
    ZTestHooks::resetMcpPaths();
    // The test binary runs inside the build tree, like a developer's program.
    EXPECT_TRUE(ZMcpHost::isDeveloperBuild());
    const QString bridge = ZMcpHost::bridgePath();
    EXPECT_TRUE(bridge.endsWith(QStringLiteral("/mcp/bridge/zelmor-mcp"))) << bridge.toStdString();
    EXPECT_EQ(
        ZMcpHost::claudeCodePluginDir(), QDir::cleanPath(QStringLiteral(ZM_SOURCE_TREE "/integrations/claude-code")));

    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/zelmor-mcp");
    ASSERT_TRUE(writeScript(beside, "exit 0\n"));
    EXPECT_EQ(ZMcpHost::bridgePath(), QDir::cleanPath(beside)) << "the bridge beside the program wins";
    // Has to go before the next check, which expects no bridge and would otherwise find this one
    // beside the program.
    QFile::remove(beside);

    // With the developer build switched off, the folders above the program are not searched, so
    // both lookups come back empty although the files exist in the tree.
    ZTestHooks::setMcpDeveloperBuild(0);
    EXPECT_EQ(ZMcpHost::bridgePath(), QString());
    EXPECT_EQ(ZMcpHost::claudeCodePluginDir(), QString());
    ZTestHooks::setMcpDeveloperBuild(-1);
}

TEST(McpPluginPaths, TheInstalledVersionComesFromClaudeConfigDir)
{
    const QString config = ZTest::scratchDir(QStringLiteral("claude"));
    ASSERT_TRUE(QDir().mkpath(config + QStringLiteral("/plugins")));
    // The version is read from the entry of this one plugin, below the folder that
    // CLAUDE_CONFIG_DIR names.
    ASSERT_TRUE(ZTest::writeAll(config + QStringLiteral("/plugins/installed_plugins.json"),
        R"({"version":2,"plugins":{"zelmor@zelmor-local":[{"scope":"user","version":"1.4.0"}]}})"));
    qputenv("CLAUDE_CONFIG_DIR", config.toUtf8());
    EXPECT_EQ(ZMcpHost::installedClaudeCodePluginVersion(), QStringLiteral("1.4.0"));
    qunsetenv("CLAUDE_CONFIG_DIR");
    EXPECT_EQ(ZMcpHost::installedClaudeCodePluginVersion(), QString()) << "the test's home has no Claude Code";
    // A missing file reads as an empty object, so callers need no separate check for it.
    EXPECT_TRUE(readJsonObjectFile(config + QStringLiteral("/missing.json")).isEmpty());
}

TEST(McpClaudeCli, RunsStepsInOrderAndReportsTheLastLineOfAFailure)
{
    // The blank in the folder name is deliberate: the program must start from such a path, and the
    // script quotes its log file for the same reason.
    const QString dir = ZTest::scratchDir(QStringLiteral("fake claude"));
    const QString log = dir + QStringLiteral("/calls.log");
    const QString fake = dir + QStringLiteral("/claude");
    // Each run records its arguments; "fail" fails with coloured output,
    // "silent" fails without any.
    ASSERT_TRUE(writeScript(fake,
        QStringLiteral(
            "echo \"$*\" >> '%1'\n"
            "case \"$1\" in\n"
            "  fail) printf 'working\\n\\033[31m\\342\\234\\230 Failed to update plugin\\033[0m \\n'; exit 1;;\n"
            "  silent) exit 3;;\n"
            "esac\n"
            "echo done\n")
            .arg(log)
            .toUtf8()));

    struct Case
    {
        QList<QStringList> steps;
        QString error;
        QStringList calls;
    };
    // No steps at all count as success. A failing step stops the ones after it, so "never" is not
    // logged. Its error is the last line of output, without "working", the colour codes or the
    // trailing blank, and a silent failure gets a fixed sentence.
    const QList<Case> cases = {
        {{}, QString(), {}},
        {{{"plugin", "a"}, {"plugin", "b"}}, QString(), {"plugin a", "plugin b"}},
        {{{"fail", "x"}, {"plugin", "never"}}, QStringLiteral("✘ Failed to update plugin"), {"fail x"}},
        {{{"silent"}}, QStringLiteral("Claude Code stopped without finishing."), {"silent"}},
    };
    for (const Case& c : cases) {
        // The script only appends, so the log is removed to keep one row's calls out of the next.
        QFile::remove(log);
        int calls = 0;
        EXPECT_EQ(runSteps(fake, c.steps, &calls), c.error);
        EXPECT_EQ(calls, 1);
        const QString ran = QString::fromUtf8(ZTest::readAll(log)).trimmed();
        // Splitting an empty string gives a list with one empty entry, not an empty list, so the
        // case without calls is handled separately.
        EXPECT_EQ(ran.isEmpty() ? QStringList() : ran.split(QLatin1Char('\n')), c.calls);
    }
    // Only the start is compared, because the text in the parentheses depends on the system.
    EXPECT_TRUE(runSteps(dir + QStringLiteral("/no-such-claude"),
        {{"x"}}).startsWith(QStringLiteral("Claude Code could not be started (")));
}

// Sets up a shipped plugin of version 2.0.0 and a fake program that logs its arguments. install()
// then decides which version counts as installed, and without it there is none.
class McpPluginRefresh : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString dir = ZTest::scratchDir(QStringLiteral("refresh"));
        marketplace = dir + QStringLiteral("/claude-code");
        ASSERT_TRUE(QDir().mkpath(marketplace + QStringLiteral("/plugins/zelmor/.claude-plugin")));
        ASSERT_TRUE(ZTest::writeAll(marketplace + QStringLiteral("/plugins/zelmor/.claude-plugin/plugin.json"),
            R"({"name":"zelmor","version":"2.0.0"})"));
        config = dir + QStringLiteral("/config");
        ASSERT_TRUE(QDir().mkpath(config + QStringLiteral("/plugins")));
        bin = dir + QStringLiteral("/bin");
        ASSERT_TRUE(QDir().mkpath(bin));
        log = dir + QStringLiteral("/calls.log");
        ASSERT_TRUE(writeScript(
            bin + QStringLiteral("/claude"), QStringLiteral("echo \"$*\" >> '%1'\nexit 0\n").arg(log).toUtf8()));
        ZTestHooks::setMcpPaths(QStringLiteral("/opt/zelmor/zelmor-mcp"), marketplace);
        qputenv("CLAUDE_CONFIG_DIR", config.toUtf8());
        // Kept to restore the variable later, and used by one test to take the fake program off
        // the PATH again.
        path = qgetenv("PATH");
        // The fake's folder comes first, so it is chosen over a real program of that name.
        qputenv("PATH", bin.toUtf8() + ':' + path);
    }
    void TearDown() override
    {
        qputenv("PATH", path);
        qunsetenv("CLAUDE_CONFIG_DIR");
        ZTestHooks::resetMcpPaths();
        // Also forgets which version was tried, which would otherwise keep the next test's refresh
        // from running.
        QSettings().remove(QStringLiteral("mcp"));
    }

    void install(const char* version)
    {
        ASSERT_TRUE(ZTest::writeAll(config + QStringLiteral("/plugins/installed_plugins.json"),
            QStringLiteral(R"({"version":2,"plugins":{"zelmor@zelmor-local":[{"scope":"user","version":"%1"}]}})")
                .arg(QLatin1String(version))
                .toUtf8()));
    }
    // Lets the zero-delay timer fire; when it started `claude`, waits for
    // the refresh to end and keeps its error text.
    bool refreshRuns(ZMcpHost& host)
    {
        // Must exist before the refresh is started, or a quick end could go unnoticed.
        QSignalSpy finished(&host, &ZMcpHost::claudeCodeRefreshFinished);
        // Only the 20 s delay is stepped; each step keeps its real 60 s limit.
        ZTestHooks::setTimeScale(0.0);
        host.refreshClaudeCodePluginLater();
        ZTestHooks::setTimeScale(1.0);
        ZTest::pump();
        // Neither a child process nor a finished signal after the timer has fired means that the
        // host decided against a refresh.
        if (host.findChildren<QProcess*>().isEmpty() && finished.isEmpty())
            return false;
        // wait() only sees signals that arrive from now on, so one already recorded while pumping
        // is accepted as well.
        EXPECT_TRUE(finished.wait(60000) || !finished.isEmpty());
        error = finished.isEmpty() ? QStringLiteral("<none>") : finished.first().first().toString();
        return true;
    }
    QString tried() const { return QSettings().value(QStringLiteral("mcp/claudeCodeRefreshTried")).toString(); }

    QString marketplace, config, bin, log, error;
    QByteArray path;
};

TEST_F(McpPluginRefresh, AnOutdatedPluginIsRefreshedOncePerShippedVersion)
{
    install("1.0.0");
    ZMcpHost* host = ZMcpHost::instance();
    EXPECT_TRUE(refreshRuns(*host));
    EXPECT_EQ(error, QString());
    // The shipped version is recorded, not the installed 1.0.0, so a later shipped version gets
    // its own try.
    EXPECT_EQ(tried(), QStringLiteral("2.0.0"));
    QStringList expected;
    for (const QStringList& step : ZMcpCatalog::claudeCodeRefreshSteps())
        expected.append(step.join(QLatin1Char(' ')));
    EXPECT_EQ(QString::fromUtf8(ZTest::readAll(log)).trimmed().split(QLatin1Char('\n')), expected);

    // The same shipped version is not tried again, whatever came of it.
    QFile::remove(log);
    // The fake program changed nothing, so 1.0.0 still counts as installed. Only the recorded
    // version prevents a second run.
    EXPECT_FALSE(refreshRuns(*host));
    EXPECT_FALSE(QFile::exists(log));
}

TEST_F(McpPluginRefresh, NothingRunsForAnUpToDateOrMissingPluginOrWithoutClaude)
{
    ZMcpHost* host = ZMcpHost::instance();
    EXPECT_FALSE(refreshRuns(*host)) << "not installed";
    install("2.0.0");
    EXPECT_FALSE(refreshRuns(*host)) << "up to date";
    install("1.0.0");
    // Puts back the original PATH, so this check relies on the machine having no such program
    // there.
    qputenv("PATH", path);
    EXPECT_FALSE(refreshRuns(*host)) << "no claude on the PATH";
    // None of the three cases may record the version, or the refresh would be skipped once the
    // plugin and the program are there.
    EXPECT_EQ(tried(), QString()) << "a later start tries again";
    EXPECT_FALSE(QFile::exists(log));
}

} // namespace
