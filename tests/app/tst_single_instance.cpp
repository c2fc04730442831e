#include "ZExclusiveServer.h"
#include "ZLocalEndpoint.h"
#include "ZOsUser.h"
#include "ZOtherUser.h"
#include "ZProbe.h"
#include "ZSingleInstance.h"
#include "ZTestHooks.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "ZTestLog.h"
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QString sha1Name(const QString& key)
{
    const QByteArray digest = QCryptographicHash::hash(
        (QString::number(::getuid()) + QLatin1Char('\n') + key).toUtf8(), QCryptographicHash::Sha1)
                                  .toHex();
    return QStringLiteral("zelmor-app-") + QString::fromLatin1(digest.left(12));
}

// Collects the "zm.ui" log lines while alive.
class LogCapture : public ZTest::LogCapture
{
public:
    LogCapture()
        : ZTest::LogCapture("zm.ui")
    { }
};

} // namespace

// --- the socket name and the wire ---------------------------------------

TEST(SingleInstanceName, HashesTheUserAndTheLibraryFoldersCanonicalPath)
{
    const QString base = ZTest::scratchDir(QStringLiteral("si-names"));
    const QString real = base + QStringLiteral("/real/Zelmor Data");
    ASSERT_TRUE(QDir().mkpath(real));
    ASSERT_TRUE(QFile::link(base + QStringLiteral("/real"), base + QStringLiteral("/link")));
    const QString canonical = QFileInfo(real).canonicalFilePath();

    const QString name = ZSingleInstance::serverNameFor(real);
    EXPECT_EQ(name, sha1Name(canonical));
    EXPECT_EQ(name, ZOsUser::socketName(QStringLiteral("zelmor-app-"), canonical));
    EXPECT_EQ(name.size(), QStringLiteral("zelmor-app-").size() + 12);

    struct Case
    {
        const char* what;
        QString folder;
        bool same;
    };
    const Case cases[] = {
        {"a trailing slash", real + QStringLiteral("/"), true},
        {"dots and doubled slashes", base + QStringLiteral("/real/./x/..//Zelmor Data"), true},
        {"a link to its parent", base + QStringLiteral("/link/Zelmor Data"), true},
        {"another folder", base + QStringLiteral("/real/Other Data"), false},
        {"a folder beside the link", base + QStringLiteral("/Zelmor Data"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZSingleInstance::serverNameFor(c.folder) == name, c.same) << c.what;

    // A folder not made yet is named as it will be, through the link too.
    const QString later = ZSingleInstance::serverNameFor(base + QStringLiteral("/link/new/library"));
    EXPECT_EQ(later, sha1Name(QFileInfo(base + QStringLiteral("/real")).canonicalFilePath() + "/new/library"));
    EXPECT_EQ(later, ZSingleInstance::serverNameFor(base + QStringLiteral("/real/new/library")));
}

TEST(SingleInstanceName, UsesTheDataFolder)
{
    // The test main redirects the data folder.
    EXPECT_EQ(ZSingleInstance::serverName(), ZSingleInstance::serverNameFor(ZTest::dataRoot()));
}

TEST(SingleInstanceWire, EncodesOneCompactUtf8Line)
{
    EXPECT_EQ(ZSingleInstance::encodeLaunch(QStringLiteral("/b\u00fcro/\u00e9 \"x\".env")),
        QByteArray("{\"open\":\"/b\xc3\xbcro/\xc3\xa9 \\\"x\\\".env\"}\n"));
    EXPECT_EQ(ZSingleInstance::encodeLaunch(QString()), QByteArray("{\"open\":\"\"}\n"));
}

TEST(SingleInstanceWire, DecodesOnlyObjectsWithAStringOpenMember)
{
    struct Case
    {
        QByteArray line;
        bool ok;
        QString path;
    };
    const Case cases[] = {
        {"{\"open\":\"/a/b.env\"}\n", true, QStringLiteral("/a/b.env")},
        {"  \t{\"open\":\"/a/b.env\"}  \r\n", true, QStringLiteral("/a/b.env")},
        {"{\"open\":\"\"}\n", true, QString()},
        {"{\"open\":\"/\xc3\xa9.env\",\"x\":1}", true, QStringLiteral("/\u00e9.env")},
        {"{\"open\":5}\n", false, QStringLiteral("untouched")},
        {"{\"open\":null}\n", false, QStringLiteral("untouched")},
        {"{\"other\":\"/a\"}\n", false, QStringLiteral("untouched")},
        {"[\"/a\"]\n", false, QStringLiteral("untouched")},
        {"\"/a\"\n", false, QStringLiteral("untouched")},
        {"open /a\n", false, QStringLiteral("untouched")},
        {"", false, QStringLiteral("untouched")},
    };
    for (const Case& c : cases) {
        QString path = QStringLiteral("untouched");
        EXPECT_EQ(ZSingleInstance::decodeLaunch(c.line, &path), c.ok) << c.line.constData();
        EXPECT_EQ(path, c.path) << c.line.constData();
    }
}

TEST(SingleInstanceWire, OnlyAnExplicitOkTrueCountsAsTaken)
{
    const std::pair<QByteArray, bool> cases[] = {
        {"{\"ok\":true}\n", true},
        {" {\"ok\":true} \r\n", true},
        {"{\"ok\":false}\n", false},
        {"{\"ok\":\"true\"}\n", false},
        {"{\"ok\":1}\n", false},
        {"{}\n", false},
        {"[true]\n", false},
        {"ok\n", false},
        {"", false},
    };
    for (const auto& [line, taken] : cases)
        EXPECT_EQ(ZSingleInstance::decodeReply(line), taken) << line.constData();
}

// --- the serving side, in this process ----------------------------------

class SingleInstanceServer : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // A folder other users may enter, so the peer test below can reach
        // the socket; the peer check has to hold on its own.
        s_root = new QTemporaryDir(QStringLiteral("/tmp/zelmor-si-XXXXXX"));
        ::chmod(QFile::encodeName(s_root->path()).constData(), 0711);
        ZTest::makePrivateRuntime(s_root->path());
        ZTestHooks::setLocalEndpointRoots(s_root->path(), s_root->path() + QStringLiteral("/tmp"));
        ZSingleInstance::self()->deliverTo({});
        ASSERT_FALSE(ZSingleInstance::self()->handOffOrServe(QString()));
    }
    static void TearDownTestSuite()
    {
        releaseExclusive(ZSingleInstance::self()->server());
        ZTestHooks::setLocalEndpointRoots(QString(), QString());
        delete s_root;
    }
    void SetUp() override
    {
        delivered.clear();
        ZSingleInstance::self()->deliverTo([this](const QString& path) { delivered.append(path); });
    }
    void TearDown() override
    {
        ZSingleInstance::self()->deliverTo({});
        ZTestHooks::setTimeScale(1.0);
    }

    static QString socketPath() { return ZSingleInstance::self()->server()->fullServerName(); }

    // Sends raw bytes and returns the reply line (empty when none came).
    static QByteArray exchange(const QByteArray& request)
    {
        QLocalSocket client;
        client.connectToServer(socketPath());
        if (!client.waitForConnected(60000))
            return "not connected";
        client.write(request);
        client.flush();
        (void)QTest::qWaitFor(
            [&] { return client.canReadLine() || client.state() != QLocalSocket::ConnectedState; }, 60000);
        return client.readLine();
    }

    QStringList delivered;
    static QTemporaryDir* s_root;
};

QTemporaryDir* SingleInstanceServer::s_root = nullptr;

TEST_F(SingleInstanceServer, ServesItsNameWhenNoOneElseDoes)
{
    EXPECT_EQ(ZSingleInstance::self()->status(),
        QStringLiteral("Single instance: serving %1").arg(ZSingleInstance::serverName()));
    EXPECT_TRUE(holdsExclusiveLock(ZSingleInstance::self()->server()));
    EXPECT_EQ(socketPath(), ZLocalEndpoint::socketPath(ZSingleInstance::serverName()));
}

TEST_F(SingleInstanceServer, AnswersOkAndDeliversOnTheNextTurn)
{
    LogCapture log;
    EXPECT_EQ(exchange(ZSingleInstance::encodeLaunch(QStringLiteral("/boards/\u00e9t\u00e9.env"))),
        QByteArray("{\"ok\":true}\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delivered.isEmpty(); }, 60000));
    EXPECT_EQ(delivered, QStringList{QStringLiteral("/boards/\u00e9t\u00e9.env")});
    EXPECT_TRUE(
        log.lines().contains(QStringLiteral("Single instance: launch handed over: /boards/\u00e9t\u00e9.env")));
}

TEST_F(SingleInstanceServer, AnIndependentClientSpeakingTheLineProtocolIsAnswered)
{
    // socat stands in for a second launch written by someone else: one JSON
    // line in, one JSON line back.
    const QString socat = QStandardPaths::findExecutable(QStringLiteral("socat"));
    if (socat.isEmpty())
        GTEST_SKIP() << "socat is not installed (scripts/install-deps.sh installs it)";
    QProcess client;
    client.start(socat,
        {QStringLiteral("-t"), QStringLiteral("5"), QStringLiteral("-"),
            QStringLiteral("UNIX-CONNECT:") + socketPath()});
    ASSERT_TRUE(client.waitForStarted(60000));
    client.write("{\"open\":\"/boards/from-socat.env\"}\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.canReadLine(); }, 60000))
        << client.readAllStandardError().constData();
    EXPECT_EQ(client.readLine(), QByteArray("{\"ok\":true}\n"));
    client.closeWriteChannel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delivered.isEmpty(); }, 60000));
    EXPECT_EQ(delivered, QStringList{QStringLiteral("/boards/from-socat.env")});
    client.kill();
    client.waitForFinished(5000);
}

TEST_F(SingleInstanceServer, QueuesLaunchesUntilTheHandlerThenDeliversInOrder)
{
    LogCapture log;
    ZSingleInstance::self()->deliverTo({});
    EXPECT_EQ(exchange(ZSingleInstance::encodeLaunch(QStringLiteral("/first.env"))), QByteArray("{\"ok\":true}\n"));
    EXPECT_EQ(exchange(ZSingleInstance::encodeLaunch(QString())), QByteArray("{\"ok\":true}\n"));
    EXPECT_EQ(exchange(ZSingleInstance::encodeLaunch(QStringLiteral("/third.env"))), QByteArray("{\"ok\":true}\n"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(delivered.isEmpty());
    EXPECT_TRUE(log.lines().contains(
        QStringLiteral("Single instance: launch handed over: (no file) (queued until the first window exists)")));

    // Queued launches are handled at once, in order of arrival.
    ZSingleInstance::self()->deliverTo([this](const QString& path) { delivered.append(path); });
    EXPECT_EQ(delivered, (QStringList{QStringLiteral("/first.env"), QString(), QStringLiteral("/third.env")}));
}

TEST_F(SingleInstanceServer, RefusesMalformedRequestsAndDeliversNothing)
{
    const QByteArray requests[] = {"{\"open\":5}\n", "[\"/x.env\"]\n", "hello\n", "{}\n"};
    for (const QByteArray& request : requests)
        EXPECT_EQ(exchange(request), QByteArray("{\"ok\":false}\n")) << request.constData();
    QCoreApplication::processEvents();
    EXPECT_TRUE(delivered.isEmpty());
}

TEST_F(SingleInstanceServer, APartialLineWaitsForTheRest)
{
    QLocalSocket client;
    client.connectToServer(socketPath());
    ASSERT_TRUE(client.waitForConnected(60000));
    client.write("{\"open\":");
    client.flush();
    // Nothing is answered while the line is incomplete.
    EXPECT_FALSE(QTest::qWaitFor([&] { return client.bytesAvailable() > 0; }, 200));
    client.write("\"/later.env\"}\n");
    client.flush();
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.canReadLine(); }, 60000));
    EXPECT_EQ(client.readLine(), QByteArray("{\"ok\":true}\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delivered.isEmpty(); }, 60000));
    EXPECT_EQ(delivered, QStringList{QStringLiteral("/later.env")});
}

TEST_F(SingleInstanceServer, RefusesAnOverlongRequestWithoutKeepingIt)
{
    EXPECT_EQ(exchange(QByteArray(100 * 1024, 'x')), QByteArray("{\"ok\":false}\n"));
    const QByteArray longLine = "{\"open\":\"" + QByteArray(80 * 1024, 'a') + "\"}\n";
    EXPECT_EQ(exchange(longLine), QByteArray("{\"ok\":false}\n"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(delivered.isEmpty());
}

TEST_F(SingleInstanceServer, DropsAClientThatNeverFinishesItsLine)
{
    ZTestHooks::setTimeScale(0.01); // the 5 s limit becomes 50 ms
    QLocalSocket client;
    client.connectToServer(socketPath());
    ASSERT_TRUE(client.waitForConnected(60000));
    client.write("{\"open\":\"/never");
    client.flush();
    EXPECT_TRUE(QTest::qWaitFor([&] { return client.state() == QLocalSocket::UnconnectedState; }, 60000));
    EXPECT_FALSE(client.canReadLine());
    EXPECT_TRUE(delivered.isEmpty());
}

TEST_F(SingleInstanceServer, RefusesAPeerOfAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a peer as another user";
    if (!ZTest::nobodyCanEnterTheRootFolder())
        GTEST_SKIP() << "user nobody cannot enter the root folder here";
    // Loosen the socket itself so that "nobody" can connect at all.
    ::chmod(QFile::encodeName(QFileInfo(socketPath()).absolutePath()).constData(), 0711);
    ::chmod(QFile::encodeName(socketPath()).constData(), 0777);

    const QByteArray encoded = QFile::encodeName(socketPath());
    const QByteArray request = ZSingleInstance::encodeLaunch(QStringLiteral("/from-nobody.env"));
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(10);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
            ::_exit(11);
        if (::write(fd, request.constData(), size_t(request.size())) < 0) {
            // A refused connection may already be gone; that is fine.
        }
        pollfd wait{fd, POLLIN, 0};
        ::poll(&wait, 1, 10000);
        char reply[64];
        const ssize_t n = ::read(fd, reply, sizeof(reply));
        ::_exit(n <= 0 ? 0 : 12); // closed without an answer
    }
    int status = -1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 60000));
    ::chmod(QFile::encodeName(socketPath()).constData(), 0700);
    ::chmod(QFile::encodeName(QFileInfo(socketPath()).absolutePath()).constData(), 0700);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(delivered.isEmpty());
}

// --- two real processes -------------------------------------------------

class SingleInstanceProcesses : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString base = ZTest::scratchDir(QStringLiteral("si-proc"));
        const QString sockets = ZTest::socketScratchDir(QStringLiteral("si"));
        runRoot = ZTest::makePrivateRuntime(sockets + QStringLiteral("/run"));
        tempRoot = sockets + QStringLiteral("/tmp");
        QDir().mkpath(tempRoot);
        dataDir = base + QStringLiteral("/data"); // its own data folder: its own socket name
        files = base + QStringLiteral("/files");
        QDir().mkpath(files);
    }
    void TearDown() override { ZTestHooks::setLocalEndpointRoots(QString(), QString()); }

    std::unique_ptr<ZTest::Probe> probe()
    {
        auto p = std::make_unique<ZTest::Probe>();
        p->set(QStringLiteral("ZM_PROBE_RUN_ROOT"), runRoot);
        p->set(QStringLiteral("ZM_PROBE_TEMP_ROOT"), tempRoot);
        p->set(QStringLiteral("ZELMOR_DATA_DIR"), dataDir);
        return p;
    }

    // The socket name the probes use, as one of them computes it.
    QString probeName()
    {
        auto p = probe();
        p->set(QStringLiteral("ZM_PROBE_PRINT_NAME"), QStringLiteral("1"));
        p->start();
        return p->waitFor(QStringLiteral("name")).value(QStringLiteral("name")).toString();
    }

    QString runRoot, tempRoot, dataDir, files;
};

TEST_F(SingleInstanceProcesses, ALaterLaunchHandsItsFileOverAndExitsZero)
{
    auto first = probe();
    first->set(QStringLiteral("ZM_PROBE_LAUNCHES"), QStringLiteral("2"));
    first->start();
    const QJsonObject started = first->waitFor(QStringLiteral("started"));
    ASSERT_TRUE(
        started.value(QStringLiteral("status")).toString().startsWith(QStringLiteral("Single instance: serving")))
        << first->errors().constData();

    // A relative path with characters outside ASCII arrives absolute and unchanged.
    QDir().mkpath(files + QStringLiteral("/b\u00fcro"));
    auto second = probe();
    second->setWorkingDirectory(files);
    second->start({QStringLiteral("b\u00fcro/\u00e9t\u00e9 2.env")});
    EXPECT_EQ(second->finish(), 0) << second->errors().constData();
    EXPECT_TRUE(second->events(QStringLiteral("createWindow")).isEmpty());
    EXPECT_FALSE(QDir(second->logFolder()).exists()); // nothing logged by the handed-off launch

    auto third = probe();
    third->start();
    EXPECT_EQ(third->finish(), 0);
    EXPECT_TRUE(third->events(QStringLiteral("createWindow")).isEmpty());

    EXPECT_EQ(first->finish(), 0);
    const QList<QJsonObject> opened = first->events(QStringLiteral("openInNewWindow"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().value(QStringLiteral("path")).toString(),
        files + QStringLiteral("/b\u00fcro/\u00e9t\u00e9 2.env"));
    EXPECT_EQ(first->events(QStringLiteral("bringToFront")).size(), 1);
    EXPECT_EQ(first->events(QStringLiteral("createWindow")).size(), 1);
}

// A launch that names the default library folder in ZELMOR_DATA_DIR, or
// reaches it through a link, finds the program that opened it without the
// variable, and hands its file over.
TEST_F(SingleInstanceProcesses, TheDefaultLibraryNamedOrFoundIsOneProgram)
{
    auto first = probe();
    first->set(QStringLiteral("ZELMOR_DATA_DIR"), QString());
    first->set(QStringLiteral("ZM_PROBE_LAUNCHES"), QStringLiteral("2"));
    const QString documents = first->home() + QStringLiteral("/Documents");
    ASSERT_TRUE(QDir().mkpath(documents));
    const QString link = ZTest::scratchDir(QStringLiteral("si-link")) + QStringLiteral("/docs");
    ASSERT_TRUE(QFile::link(documents, link));
    first->start();
    const QJsonObject started = first->waitFor(QStringLiteral("started"));
    ASSERT_TRUE(
        started.value(QStringLiteral("status")).toString().startsWith(QStringLiteral("Single instance: serving")))
        << first->errors().constData();

    const QString named[] = {documents + QStringLiteral("/Zelmor Data"), link + QStringLiteral("/Zelmor Data/")};
    for (const QString& folder : named) {
        auto later = probe();
        later->set(QStringLiteral("ZELMOR_DATA_DIR"), folder);
        later->start({files + QStringLiteral("/a.env")});
        EXPECT_EQ(later->finish(), 0) << later->errors().constData();
        EXPECT_TRUE(later->events(QStringLiteral("createWindow")).isEmpty()) << folder.toStdString();
    }
    EXPECT_EQ(first->finish(), 0);
    EXPECT_EQ(first->events(QStringLiteral("openInNewWindow")).size(), 2);
}

TEST_F(SingleInstanceProcesses, OfTwoLaunchesAtOnceExactlyOneServes)
{
    auto a = probe();
    auto b = probe();
    a->set(QStringLiteral("ZM_PROBE_LAUNCHES"), QStringLiteral("1"));
    b->set(QStringLiteral("ZM_PROBE_LAUNCHES"), QStringLiteral("1"));
    a->start();
    b->start();
    EXPECT_EQ(a->finish(), 0);
    EXPECT_EQ(b->finish(), 0);
    const qsizetype windows
        = a->events(QStringLiteral("createWindow")).size() + b->events(QStringLiteral("createWindow")).size();
    const qsizetype raised
        = a->events(QStringLiteral("bringToFront")).size() + b->events(QStringLiteral("bringToFront")).size();
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(raised, 1);
}

TEST_F(SingleInstanceProcesses, HelpVersionAndBadOptionsAreNotHandedOver)
{
    auto first = probe();
    first->set(QStringLiteral("ZM_PROBE_LAUNCHES"), QStringLiteral("1"));
    first->start();
    ASSERT_FALSE(first->waitFor(QStringLiteral("started")).isEmpty());

    const QStringList options[] = {{QStringLiteral("--version")}, {QStringLiteral("-h"), QStringLiteral("x.env")},
        {QStringLiteral("--help-all")}, {QStringLiteral("--no-such-option"), QStringLiteral("x.env")}};
    for (const QStringList& args : options) {
        auto other = probe();
        other->start(args);
        EXPECT_EQ(other->finish(), 0) << args.join(' ').toStdString();
        // It went on by itself, to its own window, without serving.
        const QList<QJsonObject> windows = other->events(QStringLiteral("createWindow"));
        ASSERT_EQ(windows.size(), 1) << args.join(' ').toStdString();
        EXPECT_EQ(windows.first().value(QStringLiteral("args")).toArray().at(1).toString(), args.first());
        EXPECT_EQ(
            other->events(QStringLiteral("started")).value(0).value(QStringLiteral("status")).toString(), QString());
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(first->events(QStringLiteral("openInNewWindow")).isEmpty());
    EXPECT_TRUE(first->events(QStringLiteral("bringToFront")).isEmpty());
}

// With no safe socket folder, or one whose path leaves no room for the
// socket's name, the launch opens its own window and the log says why.
TEST_F(SingleInstanceProcesses, WithoutAUsableSocketItRunsOnItsOwnAndSaysWhy)
{
    const QString deep = ZTest::makePrivateRuntime(
        runRoot + QLatin1Char('/') + QString(ZLocalEndpoint::kMaxSocketPathBytes, QLatin1Char('d')));
    const struct
    {
        const char* what;
        QString runRoot, tempRoot, reason;
    } cases[] = {
        {"no safe folder", runRoot + QStringLiteral("/missing"), tempRoot + QStringLiteral("/missing"),
            QStringLiteral("cannot create ") + tempRoot + QStringLiteral("/missing/zelmor-")},
        {"a folder too long for a socket", deep, tempRoot,
            QStringLiteral("the socket folder ") + deep + QLatin1Char('/') + QString::number(::getuid())
                + QStringLiteral(" is too long")},
    };
    for (const auto& c : cases) {
        auto alone = probe();
        alone->set(QStringLiteral("ZM_PROBE_RUN_ROOT"), c.runRoot);
        alone->set(QStringLiteral("ZM_PROBE_TEMP_ROOT"), c.tempRoot);
        alone->start({files + QStringLiteral("/a.env")});
        EXPECT_EQ(alone->finish(), 0) << c.what;
        const QString status
            = alone->events(QStringLiteral("started")).value(0).value(QStringLiteral("status")).toString();
        EXPECT_TRUE(status.startsWith(QStringLiteral("Single instance: could not serve zelmor-app-")))
            << c.what << ": " << status.toStdString();
        EXPECT_TRUE(status.contains(c.reason)) << c.what << ": " << status.toStdString();
        EXPECT_TRUE(status.endsWith(QStringLiteral("; running on its own"))) << c.what;
        EXPECT_EQ(alone->events(QStringLiteral("createWindow")).size(), 1) << c.what;
    }
}

// A running program that holds the name but does not take the launch: the
// later launch must open its file itself.
enum class Answer { Refuses, Garbled, HangsUp, Silent };

class NotTaken : public SingleInstanceProcesses, public ::testing::WithParamInterface<Answer>
{
};

TEST_P(NotTaken, TheLaterLaunchOpensTheFileItself)
{
    const QString name = probeName();
    ASSERT_TRUE(name.startsWith(QStringLiteral("zelmor-app-")));
    ZTestHooks::setLocalEndpointRoots(runRoot, tempRoot);
    QLocalServer fake;
    ASSERT_TRUE(listenExclusive(&fake, name, nullptr));
    QList<QByteArray> requests;
    QList<QLocalSocket*> held;
    int accepted = 0;
    QObject::connect(&fake, &QLocalServer::newConnection, &fake, [&] {
        while (QLocalSocket* socket = fake.nextPendingConnection()) {
            ++accepted;
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [&, socket] {
                if (!socket->canReadLine())
                    return;
                requests.append(socket->readLine());
                switch (GetParam()) {
                case Answer::Refuses:
                    socket->write("{\"ok\":false}\n");
                    break;
                case Answer::Garbled:
                    socket->write("sure\n");
                    break;
                case Answer::HangsUp:
                    break;
                case Answer::Silent:
                    held.append(socket);
                    return;
                }
                socket->flush();
                socket->disconnectFromServer();
            });
        }
    });

    auto later = probe();
    later->set(QStringLiteral("ZM_PROBE_NO_SLEEP"), QStringLiteral("1"));
    later->set(QStringLiteral("ZM_PROBE_TIME_SCALE"), QStringLiteral("0.01"));
    const QString file = files + QStringLiteral("/mine.env");
    later->start({file});
    EXPECT_EQ(later->finish(60000), 0) << later->errors().constData();

    const QList<QJsonObject> windows = later->events(QStringLiteral("createWindow"));
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows.first().value(QStringLiteral("args")).toArray().at(1).toString(), file);
    EXPECT_EQ(later->events(QStringLiteral("started")).value(0).value(QStringLiteral("status")).toString(),
        QStringLiteral("Single instance: %1 is held by a Zelmor that did not take the launch; running on its own")
            .arg(name));
    // Every one of its 20 attempts asked, and it never took the name over.
    EXPECT_EQ(requests.size(), 20);
    EXPECT_EQ(requests.value(0), ZSingleInstance::encodeLaunch(file));
    EXPECT_TRUE(fake.isListening());
    const int before = accepted;
    QLocalSocket check;
    check.connectToServer(fake.fullServerName());
    EXPECT_TRUE(QTest::qWaitFor([&] { return accepted == before + 1; }, 60000));
    qDeleteAll(held);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, NotTaken, ::testing::Values(Answer::Refuses, Answer::Garbled, Answer::HangsUp, Answer::Silent));
