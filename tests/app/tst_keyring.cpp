// The outer test starts a private session bus with dbus-run-session and runs
// this binary again inside it; the inner run starts gnome-keyring there,
// stores a key through the program's keyring store and reads it back with
// secret-tool. Skipped (with the reason) only when the daemon cannot start.
#include "ZCredentialStore.h"
#include "ZTestKeyring.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>

namespace {

constexpr char InnerVariable[] = "ZM_KEYRING_INNER";

} // namespace

TEST(RealKeyring, StoresAndReadsBackThroughSecretService)
{
    ZTest::expectInnerKeyringRunPasses(InnerVariable, QStringLiteral("RealKeyringInner.*"),
        {"dbus-run-session", "gnome-keyring-daemon", "secret-tool"});
}

TEST(RealKeyringInner, KeyLivesInTheKeyring)
{
    if (!qEnvironmentVariableIsSet(InnerVariable))
        GTEST_SKIP() << "runs inside the outer test's session bus";
    const QString notStarted = ZTest::startTestKeyring();
    if (!notStarted.isEmpty())
        GTEST_SKIP() << notStarted.toStdString();

    ZKeychainCredentialStore store;
    const ZCredentialStore::Result written
        = store.write(QStringLiteral("agent/apiKey"), QStringLiteral("sk-ant-real-0042"));
    ASSERT_TRUE(written.ok) << written.error.toStdString();
    const QString looked = ZTest::runTool(QStringLiteral("secret-tool"),
        {QStringLiteral("lookup"), QStringLiteral("server"), ZKeychainCredentialStore::serviceName(),
            QStringLiteral("user"), QStringLiteral("agent/apiKey")});
    EXPECT_EQ(looked.trimmed(), QStringLiteral("sk-ant-real-0042"));
    const ZCredentialStore::Result read = store.read(QStringLiteral("agent/apiKey"));
    EXPECT_TRUE(read.ok);
    EXPECT_EQ(read.value, QStringLiteral("sk-ant-real-0042"));

    // Emptying the key removes the entry.
    EXPECT_TRUE(store.write(QStringLiteral("agent/apiKey"), QString()).ok);
    EXPECT_TRUE(ZTest::runTool(QStringLiteral("secret-tool"),
        {QStringLiteral("lookup"), QStringLiteral("server"), ZKeychainCredentialStore::serviceName(),
            QStringLiteral("user"), QStringLiteral("agent/apiKey")})
                    .trimmed()
                    .isEmpty());
    const ZCredentialStore::Result absent = store.read(QStringLiteral("agent/openai/apiKey"));
    EXPECT_TRUE(absent.ok);
    EXPECT_TRUE(absent.value.isEmpty());
}
