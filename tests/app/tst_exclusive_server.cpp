/*
 * Checks that a local socket name has one server at a time, guarded by a lock file next to the
 * socket, and that a peer of another user is turned away. The fixture points the endpoint roots at
 * a scratch folder, so the tests know the exact socket and lock paths and can plant stale sockets,
 * links or a rival lock holder there before calling listenExclusive(). holdsExclusiveLock(),
 * releaseExclusive() and further servers on the same name then show whether the lock was kept or
 * let go. The peer tests do without the lock: they listen with a plain QLocalServer and pass its
 * pending connection to nextSameUserConnection().
 */
#include "ZExclusiveServer.h"
#include "ZLocalEndpoint.h"
#include "ZOtherUser.h"
#include "ZTestHooks.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The roots are set through a global hook, so TearDown() clears them again to keep one test's
// folders from reaching the next.
class ExclusiveServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        base = ZTest::socketScratchDir(QStringLiteral("ex"));
        runRoot = ZTest::makePrivateRuntime(base + QStringLiteral("/run-user"));
        ZTestHooks::setLocalEndpointRoots(runRoot, base + QStringLiteral("/tmp"));
        // The folder of the current user below the run root, for example run-user/1000 for user id
        // 1000. Some tests create files in it before listenExclusive() is called, so it must exist
        // once SetUp() is done.
        dir = runRoot + QLatin1Char('/') + QString::number(::getuid());
    }
    void TearDown() override { ZTestHooks::setLocalEndpointRoots(QString(), QString()); }

    QString base, runRoot, dir;
};

// lstat() reports on the entry itself and does not follow a link. The mask drops the file type,
// and a missing path gives 0 because the structure starts zeroed.
mode_t modeOf(const QString& path)
{
    struct stat st
    {
    };
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

// Leaves a socket file behind with nobody listening, as a crashed server does.
void makeStaleSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    // Strictly less, so that at least one zero byte of the cleared address remains as the end of
    // the path.
    ASSERT_LT(size_t(encoded.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    // bind() creates the socket file, and closing the descriptor does not remove it. As listen()
    // is never called, connecting to the file is refused.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
}

} // namespace

TEST_F(ExclusiveServer, ListensInThePrivateFolderWithAPrivateLockFile)
{
    QLocalServer server;
    // Starts as true to show that a successful call resets it.
    bool busy = true;
    ASSERT_TRUE(listenExclusive(&server, QStringLiteral("zelmor-test-a"), &busy));
    EXPECT_FALSE(busy);
    EXPECT_TRUE(holdsExclusiveLock(&server));
    EXPECT_EQ(server.fullServerName(), dir + QStringLiteral("/zelmor-test-a"));
    const QString lock = dir + QStringLiteral("/zelmor-test-a.lock");
    ASSERT_TRUE(QFile::exists(lock));
    // Neither the lock file nor the socket grants anything to the group or to others.
    EXPECT_EQ(modeOf(lock), mode_t(0600));
    EXPECT_EQ(modeOf(server.fullServerName()), mode_t(0700));
}

// Both servers live in the same process, so the lock must also conflict between two owners within
// one process, not just between processes.
TEST_F(ExclusiveServer, TheLockKeepsASecondServerFromTheName)
{
    QLocalServer first;
    ASSERT_TRUE(listenExclusive(&first, QStringLiteral("zelmor-test-b"), nullptr));

    QLocalServer second;
    bool busy = false;
    QString error;
    EXPECT_FALSE(listenExclusive(&second, QStringLiteral("zelmor-test-b"), &busy, &error));
    EXPECT_TRUE(busy);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(second.isListening());
    EXPECT_FALSE(holdsExclusiveLock(&second));

    // The first server still answers on the name.
    QLocalSocket client;
    client.connectToServer(first.fullServerName());
    ASSERT_TRUE(first.waitForNewConnection(60000));
}

TEST_F(ExclusiveServer, AnotherProcessHoldingTheLockMakesTheNameBusy)
{
    const QString lock = dir + QStringLiteral("/zelmor-test-c.lock");
    const int fd = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // The child inherits the open file, and an flock() lock belongs to that open file. The parent
    // can therefore close its own descriptor without dropping the child's lock, and the lock ends
    // when the child dies.
    const pid_t child = ::fork();
    if (child == 0) {
        // Holds the lock until the parent kills it.
        ::flock(fd, LOCK_EX);
        for (;;)
            ::pause();
    }
    ::close(fd);
    // The child holds the lock once a second open cannot take it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const int probe = ::open(QFile::encodeName(lock).constData(), O_RDWR);
            // Opens the file anew, since only a separate open file competes with the child's. If
            // the probe does get the lock, closing it gives the lock back so that the child can
            // take it.
            const bool held = ::flock(probe, LOCK_EX | LOCK_NB) != 0;
            ::close(probe);
            return held;
        },
        5000));

    QLocalServer server;
    bool busy = false;
    EXPECT_FALSE(listenExclusive(&server, QStringLiteral("zelmor-test-c"), &busy));
    EXPECT_TRUE(busy);

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // Released by the holder's death: the name can be served now.
    EXPECT_TRUE(listenExclusive(&server, QStringLiteral("zelmor-test-c"), &busy));
    EXPECT_FALSE(busy);
}

TEST_F(ExclusiveServer, ReleasingTheServerFreesTheNameForTheNextOne)
{
    // Stays alive until the end of the test, so it is releaseExclusive() and not the destructor
    // that frees the name.
    auto* first = new QLocalServer;
    ASSERT_TRUE(listenExclusive(first, QStringLiteral("zelmor-test-d"), nullptr));
    releaseExclusive(first);
    EXPECT_FALSE(first->isListening());
    EXPECT_FALSE(holdsExclusiveLock(first));

    QLocalServer second;
    EXPECT_TRUE(listenExclusive(&second, QStringLiteral("zelmor-test-d"), nullptr));
    delete first;
}

TEST_F(ExclusiveServer, DestroyingTheServerReleasesTheLock)
{
    {
        QLocalServer server;
        ASSERT_TRUE(listenExclusive(&server, QStringLiteral("zelmor-test-e"), nullptr));
    }
    QLocalServer again;
    EXPECT_TRUE(listenExclusive(&again, QStringLiteral("zelmor-test-e"), nullptr));
    // A leftover lock file does not mean that the name is busy; only a lock held on it does. The
    // second server has just locked this same file.
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/zelmor-test-e.lock"))); // the file stays
}

// bind() fails on a path that already exists, so listenExclusive() has to clear the dead socket
// away before it can listen.
TEST_F(ExclusiveServer, TakesOverAStaleSocketLeftByACrash)
{
    const QString path = dir + QStringLiteral("/zelmor-test-f");
    makeStaleSocket(path);
    ASSERT_TRUE(QFile::exists(path));

    QLocalServer server;
    bool busy = true;
    ASSERT_TRUE(listenExclusive(&server, QStringLiteral("zelmor-test-f"), &busy));
    EXPECT_FALSE(busy);
    QLocalSocket client;
    client.connectToServer(path);
    EXPECT_TRUE(server.waitForNewConnection(60000));
}

TEST_F(ExclusiveServer, RefusesASymbolicLinkInPlaceOfTheLockFile)
{
    const QString target = base + QStringLiteral("/victim");
    ASSERT_TRUE(ZTest::writeAll(target, "keep"));
    ASSERT_TRUE(QFile::link(target, dir + QStringLiteral("/zelmor-test-g.lock")));

    QLocalServer server;
    bool busy = true;
    QString error;
    EXPECT_FALSE(listenExclusive(&server, QStringLiteral("zelmor-test-g"), &busy, &error));
    // A refused lock file is an error and not a name in use, so busy must go from true to false
    // although the call fails.
    EXPECT_FALSE(busy);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(server.isListening());
    // The file behind the link must be neither emptied nor written to.
    EXPECT_EQ(ZTest::readAll(target), QByteArray("keep"));
}

TEST_F(ExclusiveServer, FailsWithoutASafeFolderAndHoldsNothing)
{
    // A symbolic link in place of the fallback folder, and no private run folder.
    ZTestHooks::setLocalEndpointRoots(base + QStringLiteral("/missing"), base + QStringLiteral("/tmp2"));
    // The "/missing" run root is deliberately not created, which leaves the fallback folder, for
    // example tmp2/zelmor-1000 for user id 1000. That one is a link to a real folder and must be
    // refused all the same.
    QDir().mkpath(base + QStringLiteral("/tmp2"));
    QDir().mkpath(base + QStringLiteral("/elsewhere"));
    ASSERT_TRUE(QFile::link(
        base + QStringLiteral("/elsewhere"), base + QStringLiteral("/tmp2/zelmor-") + QString::number(::getuid())));
    QLocalServer server;
    QString error;
    EXPECT_FALSE(listenExclusive(&server, QStringLiteral("zelmor-test-h"), nullptr, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(holdsExclusiveLock(&server));
}

TEST_F(ExclusiveServer, ASecondCallOnTheSameServerKeepsItsLock)
{
    QLocalServer server;
    ASSERT_TRUE(listenExclusive(&server, QStringLiteral("zelmor-test-i"), nullptr));
    // Ends the listening only; the lock stays with the server object.
    server.close();
    // The server already holds the lock, so it does not lock itself out.
    EXPECT_TRUE(listenExclusive(&server, QStringLiteral("zelmor-test-i"), nullptr));
    EXPECT_TRUE(holdsExclusiveLock(&server));
}

TEST_F(ExclusiveServer, AFailedCallStartsAgainFromTheLock)
{
    QLocalServer holder;
    ASSERT_TRUE(listenExclusive(&holder, QStringLiteral("zelmor-test-j"), nullptr));
    // The same object is used for the failed and the later successful call, so a failure must
    // leave nothing behind that blocks a new attempt.
    QLocalServer server;
    bool busy = false;
    EXPECT_FALSE(listenExclusive(&server, QStringLiteral("zelmor-test-j"), &busy));
    EXPECT_TRUE(busy);
    releaseExclusive(&holder);
    EXPECT_TRUE(listenExclusive(&server, QStringLiteral("zelmor-test-j"), &busy));
    EXPECT_FALSE(busy);
}

// A peer of another user, made for real: a child that becomes "nobody" and
// connects. Only root can do that; elsewhere the test is skipped.
TEST(ExclusiveServerPeers, RefusesAPeerOfAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a peer as another user";
    if (!ZTest::nobodyCanEnterTheRootFolder())
        GTEST_SKIP() << "user nobody cannot enter the root folder here";
    // A folder every user may enter, standing in for permissions gone wrong:
    // the peer check must hold on its own.
    QTemporaryDir open(QStringLiteral("/tmp/zelmor-peer-XXXXXX"));
    ASSERT_TRUE(open.isValid());
    ::chmod(QFile::encodeName(open.path()).constData(), 0777);
    const QString path = open.path() + QStringLiteral("/peer");
    QLocalServer server;
    // Opens the socket file to all users; otherwise the connect() of the child would already fail
    // on file permissions and the peer check would not be reached.
    server.setSocketOptions(QLocalServer::WorldAccessOption);
    ASSERT_TRUE(server.listen(path));

    // Encoded before the fork, so that the child needs little more than plain system calls.
    const QByteArray encoded = QFile::encodeName(path);
    const pid_t child = ::fork();
    if (child == 0) {
        // The group has to change first, because after setuid() the process may no longer change
        // it. Each failure in the child has its own exit code: 10 for the change of user, 11 for
        // the connection, 12 when the read does not report a closed connection. _exit() skips the
        // exit handlers inherited from the test program.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(10);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
            ::_exit(11);
        // A close by the server also wakes poll(), and read() then returns 0, which makes the
        // child exit with 0.
        pollfd wait{fd, POLLIN, 0};
        ::poll(&wait, 1, 10000);
        char c;
        ::_exit(::read(fd, &c, 1) == 0 ? 0 : 12); // closed by the server
    }
    ASSERT_TRUE(server.waitForNewConnection(60000));
    ASSERT_TRUE(server.hasPendingConnections());
    EXPECT_EQ(nextSameUserConnection(&server), nullptr);
    // The refused connection must be taken off the queue as well, not just left out of the result.
    EXPECT_FALSE(server.hasPendingConnections());

    int status = -1;
    // Polls without blocking, so the event loop keeps running and work queued on the server's side
    // can still be done while the child waits for the close.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 60000));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The counterpart of the test above: a check that refused everybody would pass that one but fail
// here.
TEST(ExclusiveServerPeers, HandsOutAPeerOfTheSameUser)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/peer");
    QLocalServer server;
    ASSERT_TRUE(server.listen(path));
    QLocalSocket client;
    client.connectToServer(path);
    ASSERT_TRUE(server.waitForNewConnection(60000));
    QLocalSocket* peer = nextSameUserConnection(&server);
    ASSERT_NE(peer, nullptr);
    // The peer belongs to the server and is deleted with it, so the caller need not delete it.
    EXPECT_EQ(peer->parent(), &server);
}
