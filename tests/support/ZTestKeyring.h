#pragma once

// The tests' keyrings. An in-memory one stands in for the Secret Service
// while it lives. The real one takes two halves: the outer run starts a
// private session bus with dbus-run-session and runs the test binary again
// inside it, with a home of its own; the inner run starts an unlocked
// gnome-keyring there.
#include "ZCredentialStore.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <initializer_list>

namespace ZTest {

// Every credential read and written while it lives goes to memory; the
// program's own store comes back when it goes, also when a test stops early.
class MemoryKeyring
{
public:
    MemoryKeyring()
    {
        auto memory = std::make_unique<ZMemoryCredentialStore>();
        m_store = memory.get();
        ZCredentialStore::setInstance(std::move(memory));
    }
    ~MemoryKeyring() { ZCredentialStore::setInstance(nullptr); }
    MemoryKeyring(const MemoryKeyring&) = delete;
    MemoryKeyring& operator=(const MemoryKeyring&) = delete;

    ZMemoryCredentialStore* store() const { return m_store; }

private:
    ZMemoryCredentialStore* m_store = nullptr;
};

// Runs `program` with `input` on its standard input; its standard output.
inline QString runTool(const QString& program, const QStringList& arguments, const QByteArray& input = QByteArray(),
    int* exitCode = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return QStringLiteral("<not started>");
    if (!input.isNull())
        process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(20000);
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput());
}

struct KeyringSessionRun
{
    QString skipped; // why the inner run could not happen or skipped itself
    bool finished = false;
    int exitCode = -1;
    QString output;
};

// The inner tests (`innerFilter`) run in a private session bus, told by
// `innerVariable` that they are the inner run.
inline KeyringSessionRun runInKeyringSession(
    const char* innerVariable, const QString& innerFilter, std::initializer_list<const char*> tools)
{
    KeyringSessionRun run;
    for (const char* tool : tools) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) {
            run.skipped = QLatin1String(tool) + QStringLiteral(" is not installed, so no keyring daemon can start");
            return run;
        }
    }
    const QString home = scratchDir(QStringLiteral("keyring-home"));
    QProcess inner;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(innerVariable), QStringLiteral("1"));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    // The keyring daemon's control socket lies in the runtime folder.
    const QString runtime = socketScratchDir(QStringLiteral("keyring"));
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    inner.setProcessEnvironment(environment);
    inner.setProcessChannelMode(QProcess::MergedChannels);
    inner.start(QStringLiteral("dbus-run-session"),
        {QStringLiteral("--"), QCoreApplication::applicationFilePath(),
            QStringLiteral("--gtest_filter=") + innerFilter});
    if (!inner.waitForStarted(10000)) {
        run.output = QStringLiteral("dbus-run-session did not start");
        return run;
    }
    run.finished = inner.waitForFinished(120000);
    run.exitCode = inner.exitCode();
    run.output = QString::fromUtf8(inner.readAll());
    if (run.output.contains(QStringLiteral("[  SKIPPED ]")) && run.output.contains(QStringLiteral("keyring daemon")))
        run.skipped = run.output.section(QStringLiteral("keyring daemon"), 1).left(300);
    return run;
}

// The whole body of an outer test: runs the inner tests in their own
// session with a keyring and expects them to pass; skips where the tools are
// missing, and inside the inner run itself.
inline void expectInnerKeyringRunPasses(
    const char* innerVariable, const QString& innerFilter, std::initializer_list<const char*> tools)
{
    if (qEnvironmentVariableIsSet(innerVariable))
        GTEST_SKIP() << "inner run";
    const KeyringSessionRun inner = runInKeyringSession(innerVariable, innerFilter, tools);
    if (!inner.skipped.isEmpty())
        GTEST_SKIP() << inner.skipped.toStdString();
    ASSERT_TRUE(inner.finished) << inner.output.toStdString();
    EXPECT_EQ(inner.exitCode, 0) << inner.output.toStdString();
    EXPECT_TRUE(inner.output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << inner.output.toStdString();
}

// Starts an unlocked gnome-keyring with its secrets component in this
// session and takes over the variables it prints; empty on success, else why
// it could not start.
inline QString startTestKeyring()
{
    int code = -1;
    const QString started = runTool(QStringLiteral("gnome-keyring-daemon"),
        {QStringLiteral("--unlock"), QStringLiteral("--components=secrets")}, QByteArrayLiteral("zm-test"), &code);
    if (code != 0)
        return QStringLiteral("keyring daemon could not start: exit %1 %2").arg(code).arg(started);
    for (const QString& line : started.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        qputenv(line.section(QLatin1Char('='), 0, 0).toUtf8(), line.section(QLatin1Char('='), 1).toUtf8());
    runTool(
        QStringLiteral("gnome-keyring-daemon"), {QStringLiteral("--start"), QStringLiteral("--components=secrets")});
    return QString();
}

} // namespace ZTest
