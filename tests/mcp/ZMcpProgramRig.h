#pragma once

// The built program started as a user starts it, yet apart from every other
// test (its own settings, home and socket folder), and the official MCP SDK
// client reaching it through the built zelmor-mcp. The test's build file
// names the programs and the client script (ZM_PROGRAM_PATH, ZM_BRIDGE_PATH,
// ZM_MCP_CLIENTS, ZM_HOST_SCRIPT).
#include "ZMcpTestResults.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSettings>
#include <QVariantMap>

#include <sys/stat.h>
#include <unistd.h>

namespace ZMcpProgramRig {

// Starts the SDK client over `calls` without waiting for its answers.
inline void startCalls(QProcess& node, const QString& runtimeRoot, const QJsonArray& calls)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZM_MCP_CLIENTS"), QStringLiteral(ZM_MCP_CLIENTS));
    env.insert(QStringLiteral("ZM_BRIDGE"), QStringLiteral(ZM_BRIDGE_PATH));
    env.insert(QStringLiteral("ZM_RUNTIME_ROOT"), runtimeRoot);
    env.insert(QStringLiteral("ZM_HOST_CALLS"), QString::fromUtf8(QJsonDocument(calls).toJson(QJsonDocument::Compact)));
    node.setProcessEnvironment(env);
    node.start(QStringLiteral("node"), {QStringLiteral(ZM_HOST_SCRIPT)});
}

// Runs the SDK client over `calls`; one result object a call, or none when
// the client failed.
inline QList<QJsonObject> callThroughBridge(const QString& runtimeRoot, const QJsonArray& calls, QString* error)
{
    QProcess node;
    startCalls(node, runtimeRoot, calls);
    if (!node.waitForFinished(120000) || node.exitStatus() != QProcess::NormalExit || node.exitCode() != 0) {
        *error = QString::fromUtf8(node.readAllStandardError());
        return {};
    }
    QList<QJsonObject> results;
    for (const QByteArray& line : node.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty())
            results.append(QJsonDocument::fromJson(line).object());
    }
    return results;
}

// One call through the bridge; its result, or an empty object (with a test
// failure) when the client failed.
inline QJsonObject callOne(const QString& runtimeRoot, const QString& name, const QJsonObject& arguments)
{
    QString error;
    const QList<QJsonObject> results = callThroughBridge(runtimeRoot, QJsonArray{QJsonArray{name, arguments}}, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return results.isEmpty() ? QJsonObject() : results.first();
}

// Writes the program's settings ("mcp/enabled" on, no update check, the
// modal first-run tips dismissed, plus `settings`) into a scratch folder and
// gives the environment the program runs in; `runtimeRoot` is its socket
// folder's root.
inline void prepare(const QVariantMap& settings, QString* runtimeRoot, QProcessEnvironment* env)
{
    const QString scratch = ZTest::scratchDir(QStringLiteral("program"));
    *runtimeRoot = ZTest::makePrivateRuntime(ZTest::socketScratchDir(QStringLiteral("rt")));
    ASSERT_TRUE(QFileInfo(*runtimeRoot + QLatin1Char('/') + QString::number(::getuid())).isDir());
    const QString config = scratch + QStringLiteral("/config");
    {
        QSettings file(config + QStringLiteral("/Zelmor Software/Zelmor.conf"), QSettings::IniFormat);
        file.setValue(QStringLiteral("mcp/enabled"), true);
        file.setValue(QStringLiteral("updates/indexUrl"), QStringLiteral("http://127.0.0.1:9/Updates.xml"));
        file.setValue(QStringLiteral("hideEditTip"), true);
        file.setValue(QStringLiteral("hideNavTip"), true);
        for (auto it = settings.begin(); it != settings.end(); ++it)
            file.setValue(it.key(), it.value());
        file.sync();
        ASSERT_EQ(file.status(), QSettings::NoError);
    }
    *env = QProcessEnvironment::systemEnvironment();
    env->insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env->insert(QStringLiteral("HOME"), scratch);
    env->insert(QStringLiteral("ZELMOR_TEST_RUNTIME_ROOT"), *runtimeRoot);
    env->insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--proxy-server=127.0.0.1:9"));
}

// Starts the program on the board file `env/<board>.env` and calls `call`
// ([tool, arguments]) until the host answers it: until the program's
// deferred start the bridge says Zelmor is not running. `results` holds the
// answer.
inline void startAndWait(QProcess& program, const QProcessEnvironment& env, const QString& runtimeRoot,
    const QString& board, const QJsonArray& call, QList<QJsonObject>* results)
{
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(ZM_PROGRAM_PATH), {ZTest::dataRoot() + QStringLiteral("/env/") + board + ".env"});
    ASSERT_TRUE(program.waitForStarted(20000));
    QString error;
    const QDeadlineTimer deadline(180000);
    do {
        *results = callThroughBridge(runtimeRoot, QJsonArray{call}, &error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        ASSERT_EQ(program.state(), QProcess::Running) << "the program ended early";
    } while (results->size() == 1 && results->first().value("isError").toBool() && !deadline.hasExpired());
    ASSERT_EQ(results->size(), 1);
    ASSERT_FALSE(results->first().value("isError").toBool()) << mcpResultText(results->first()).toStdString();
}

inline void stop(QProcess& program)
{
    if (program.state() != QProcess::NotRunning) {
        program.terminate();
        if (!program.waitForFinished(20000))
            program.kill();
        program.waitForFinished();
    }
}

} // namespace ZMcpProgramRig
