#include "ZLocalEndpoint.h"
#include "ZTestHooks.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class Endpoint : public ::testing::Test
{
protected:
    void SetUp() override
    {
        base = ZTest::scratchDir(QStringLiteral("endpoint"));
        runRoot = base + QStringLiteral("/run-user");
        tempRoot = base + QStringLiteral("/tmp");
        QDir().mkpath(runRoot);
        QDir().mkpath(tempRoot);
        ZTestHooks::setLocalEndpointRoots(runRoot, tempRoot);
    }
    void TearDown() override { ZTestHooks::setLocalEndpointRoots(QString(), QString()); }

    QString uidText() const { return QString::number(::getuid()); }

    QString base, runRoot, tempRoot;
};

mode_t modeOf(const QString& path)
{
    struct stat st
    {
    };
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

} // namespace

TEST_F(Endpoint, UsesThePrivateRunUserFolder)
{
    const QString runDir = runRoot + QLatin1Char('/') + uidText();
    QDir().mkpath(runDir);
    ::chmod(QFile::encodeName(runDir).constData(), 0700);
    EXPECT_EQ(ZLocalEndpoint::runtimeDirectory(), runDir);
    EXPECT_EQ(ZLocalEndpoint::socketPath(QStringLiteral("zelmor-mcp-0123456789ab")),
        runDir + QStringLiteral("/zelmor-mcp-0123456789ab"));
    EXPECT_EQ(ZLocalEndpoint::lockFilePath(QStringLiteral("s")), runDir + QStringLiteral("/s.lock"));
}

TEST_F(Endpoint, FallsBackToAPrivateTempFolderWhenRunUserIsOpen)
{
    const QString runDir = runRoot + QLatin1Char('/') + uidText();
    QDir().mkpath(runDir);
    ::chmod(QFile::encodeName(runDir).constData(), 0755);
    const QString dir = ZLocalEndpoint::runtimeDirectory();
    EXPECT_EQ(dir, tempRoot + QStringLiteral("/zelmor-") + uidText());
    EXPECT_EQ(modeOf(dir), mode_t(0700));
}

TEST_F(Endpoint, TightensItsOwnLooseTempFolder)
{
    const QString dir = tempRoot + QStringLiteral("/zelmor-") + uidText();
    QDir().mkpath(dir);
    ::chmod(QFile::encodeName(dir).constData(), 0777);
    EXPECT_EQ(ZLocalEndpoint::runtimeDirectory(), dir);
    EXPECT_EQ(modeOf(dir), mode_t(0700));
}

TEST_F(Endpoint, RefusesASymbolicLinkInPlaceOfTheTempFolder)
{
    const QString target = base + QStringLiteral("/elsewhere");
    QDir().mkpath(target);
    ASSERT_TRUE(QFile::link(target, tempRoot + QStringLiteral("/zelmor-") + uidText()));
    QString error;
    EXPECT_TRUE(ZLocalEndpoint::runtimeDirectory(&error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(ZLocalEndpoint::socketPath(QStringLiteral("x")).isEmpty());
}

TEST_F(Endpoint, ServerSeesAPeerOfTheSameUser)
{
    const QString path = ZLocalEndpoint::socketPath(QStringLiteral("zelmor-test-peer"));
    ASSERT_FALSE(path.isEmpty());
    QLocalServer server;
    ASSERT_TRUE(server.listen(path)) << server.errorString().toStdString();
    EXPECT_TRUE(ZLocalEndpoint::ownedByCurrentUser(path));
    QLocalSocket client;
    client.connectToServer(path);
    ASSERT_TRUE(server.waitForNewConnection(60000));
    QLocalSocket* peer = server.nextPendingConnection();
    ASSERT_NE(peer, nullptr);
    EXPECT_TRUE(ZLocalEndpoint::peerIsSameUser(peer->socketDescriptor()));
    EXPECT_FALSE(ZLocalEndpoint::peerIsSameUser(-1));
}
