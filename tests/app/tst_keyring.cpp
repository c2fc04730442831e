// The outer test starts a private session bus with dbus-run-session and runs
// this binary again inside it; the inner run starts gnome-keyring there,
// stores a key through the program's keyring store and reads it back with
// secret-tool. Skipped (with the reason) only when the daemon cannot start.
#include "ZCredentialStore.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>

namespace {

constexpr char InnerVariable[] = "ZM_KEYRING_INNER";

QString run(const QString& program, const QStringList& arguments, const QByteArray& input = QByteArray(),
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

} // namespace

TEST(RealKeyring, StoresAndReadsBackThroughSecretService)
{
    if (qEnvironmentVariableIsSet(InnerVariable))
        GTEST_SKIP() << "inner run";
    for (const char* tool : {"dbus-run-session", "gnome-keyring-daemon", "secret-tool"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed, so no keyring daemon can start";
    }
    const QString home = ZTest::scratchDir(QStringLiteral("keyring-home"));
    QProcess inner;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(InnerVariable), QStringLiteral("1"));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
    QDir().mkpath(home + QStringLiteral("/run"));
    inner.setProcessEnvironment(environment);
    inner.setProcessChannelMode(QProcess::MergedChannels);
    inner.start(QStringLiteral("dbus-run-session"),
        {QStringLiteral("--"), QCoreApplication::applicationFilePath(),
            QStringLiteral("--gtest_filter=RealKeyringInner.*")});
    ASSERT_TRUE(inner.waitForStarted(10000));
    ASSERT_TRUE(inner.waitForFinished(120000));
    const QString output = QString::fromUtf8(inner.readAll());
    if (output.contains(QStringLiteral("[  SKIPPED ]")) && output.contains(QStringLiteral("keyring daemon")))
        GTEST_SKIP() << output.section(QStringLiteral("keyring daemon"), 1).left(300).toStdString();
    EXPECT_EQ(inner.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

TEST(RealKeyringInner, KeyLivesInTheKeyring)
{
    if (!qEnvironmentVariableIsSet(InnerVariable))
        GTEST_SKIP() << "runs inside the outer test's session bus";
    int code = -1;
    const QString started = run(QStringLiteral("gnome-keyring-daemon"),
        {QStringLiteral("--unlock"), QStringLiteral("--components=secrets")}, QByteArrayLiteral("zm-test"), &code);
    if (code != 0)
        GTEST_SKIP() << "keyring daemon could not start: exit " << code << " " << started.toStdString();
    for (const QString& line : started.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        qputenv(line.section(QLatin1Char('='), 0, 0).toUtf8(), line.section(QLatin1Char('='), 1).toUtf8());
    run(QStringLiteral("gnome-keyring-daemon"), {QStringLiteral("--start"), QStringLiteral("--components=secrets")});

    ZKeychainCredentialStore store;
    const ZCredentialStore::Result written
        = store.write(QStringLiteral("agent/apiKey"), QStringLiteral("sk-ant-real-0042"));
    ASSERT_TRUE(written.ok) << written.error.toStdString();
    const QString looked = run(QStringLiteral("secret-tool"),
        {QStringLiteral("lookup"), QStringLiteral("server"), ZKeychainCredentialStore::serviceName(),
            QStringLiteral("user"), QStringLiteral("agent/apiKey")});
    EXPECT_EQ(looked.trimmed(), QStringLiteral("sk-ant-real-0042"));
    const ZCredentialStore::Result read = store.read(QStringLiteral("agent/apiKey"));
    EXPECT_TRUE(read.ok);
    EXPECT_EQ(read.value, QStringLiteral("sk-ant-real-0042"));

    // Emptying the key removes the entry.
    EXPECT_TRUE(store.write(QStringLiteral("agent/apiKey"), QString()).ok);
    EXPECT_TRUE(run(QStringLiteral("secret-tool"),
        {QStringLiteral("lookup"), QStringLiteral("server"), ZKeychainCredentialStore::serviceName(),
            QStringLiteral("user"), QStringLiteral("agent/apiKey")})
                    .trimmed()
                    .isEmpty());
    const ZCredentialStore::Result absent = store.read(QStringLiteral("agent/openai/apiKey"));
    EXPECT_TRUE(absent.ok);
    EXPECT_TRUE(absent.value.isEmpty());
}
