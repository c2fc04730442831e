#include "ZIsolatedRun.h"
#include "ZLocalEndpoint.h"
#include "ZTestHooks.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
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
        base = ZTest::socketScratchDir(QStringLiteral("ep"));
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

// A socket path holds a bounded number of bytes: a name that fits its
// folder is served and reached, one byte more is refused with a message
// naming the folder, not with Qt's bare "Name error".
TEST_F(Endpoint, ASocketPathUpToTheBoundIsServedAndALongerOneIsRefusedClearly)
{
    const QString runDir = runRoot + QLatin1Char('/') + uidText();
    QDir().mkpath(runDir);
    ::chmod(QFile::encodeName(runDir).constData(), 0700);
    const int room = ZLocalEndpoint::kMaxSocketPathBytes - int(QFile::encodeName(runDir).size()) - 1;
    ASSERT_GT(room, 1) << "the scratch folder leaves no room for a socket name";

    const QString fits(room, QLatin1Char('s'));
    const QString path = ZLocalEndpoint::socketPath(fits);
    ASSERT_EQ(QFile::encodeName(path).size(), ZLocalEndpoint::kMaxSocketPathBytes);
    QLocalServer server;
    ASSERT_TRUE(server.listen(path)) << server.errorString().toStdString();
    QLocalSocket client;
    client.connectToServer(path);
    EXPECT_TRUE(client.waitForConnected(60000)) << client.errorString().toStdString();

    QString error;
    EXPECT_TRUE(ZLocalEndpoint::socketPath(fits + QLatin1Char('s'), &error).isEmpty());
    EXPECT_TRUE(error.contains(runDir)) << error.toStdString();
    EXPECT_TRUE(error.contains(QString::number(ZLocalEndpoint::kMaxSocketPathBytes))) << error.toStdString();
}

// The session's runtime folder comes first, but only when it is a private
// folder of this user; anything else falls back to the folders found from
// the user id.
TEST_F(Endpoint, TakesTheSessionRuntimeFolderOnlyWhenItIsPrivate)
{
    const QString runDir = runRoot + QLatin1Char('/') + uidText();
    QDir().mkpath(runDir);
    ::chmod(QFile::encodeName(runDir).constData(), 0700);
    const QString xdg = base + QStringLiteral("/xdg");
    const QString linked = base + QStringLiteral("/xdg-link");
    QDir().mkpath(xdg);
    ASSERT_TRUE(QFile::link(xdg, linked));

    struct Case
    {
        const char* what;
        QString xdgDir;
        mode_t mode;
        QString expected;
    };
    const Case cases[] = {
        {"private", xdg, 0700, xdg},
        {"readable by others", xdg, 0755, runDir},
        {"group-writable", xdg, 0770, runDir},
        {"relative", QStringLiteral("xdg"), 0700, runDir},
        {"a link to a private folder", linked, 0700, runDir},
        {"missing", base + QStringLiteral("/none"), 0700, runDir},
        {"unset", QString(), 0700, runDir},
    };
    for (const Case& c : cases) {
        ::chmod(QFile::encodeName(xdg).constData(), c.mode);
        ZTestHooks::setLocalEndpointRoots(runRoot, tempRoot, c.xdgDir);
        EXPECT_EQ(ZLocalEndpoint::runtimeDirectory(), c.expected) << c.what;
    }
}

// With no roots named, the folder follows the variable as the session sets
// it, so a program started with another XDG_RUNTIME_DIR keeps its sockets
// apart from the user's running Zelmor.
TEST_F(Endpoint, ReadsXdgRuntimeDirFromTheEnvironmentWhenNoRootsAreNamed)
{
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    const QString xdg = base + QStringLiteral("/session");
    QDir().mkpath(xdg);
    ::chmod(QFile::encodeName(xdg).constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(xdg));
    ZTestHooks::setLocalEndpointRoots(QString(), QString());
    EXPECT_EQ(ZLocalEndpoint::socketPath(QStringLiteral("zelmor-x")), xdg + QStringLiteral("/zelmor-x"));
    qputenv("XDG_RUNTIME_DIR", saved);
}

// Every test binary runs in a folder of its own: its endpoints never meet
// those of a Zelmor the same user has open, and they lie short enough for
// the sockets the tests make below them whatever TMPDIR is.
TEST(IsolatedRun, LocalEndpointsLieInTheRunsOwnShortFolder)
{
    ZTestHooks::setLocalEndpointRoots(QString(), QString());
    const QString own = QFileInfo(qEnvironmentVariable("ZM_TEST_SOCKETS")).absolutePath();
    ASSERT_FALSE(own.isEmpty());
    const QString dir = ZLocalEndpoint::runtimeDirectory();
    EXPECT_TRUE(dir.startsWith(own + QLatin1Char('/'))) << dir.toStdString();
    EXPECT_LE(QFile::encodeName(own).size() + ZTest::IsolatedRun::kRoomForSockets,
        ZLocalEndpoint::kMaxSocketPathBytes)
        << own.toStdString();
    const QString scratch = QFileInfo(qEnvironmentVariable("ZM_TEST_SCRATCH")).absolutePath();
    EXPECT_TRUE(own == scratch || own.startsWith(QStringLiteral("/tmp/zm-rt-"))) << own.toStdString();
}
