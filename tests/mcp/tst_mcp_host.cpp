// The MCP host as a bridge sees it: real local sockets in a scratch runtime
// folder, lines cut and answered, the service turned on and off.
#include "ZLocalEndpoint.h"
#include "ZMcpHost.h"
#include "ZMcpTestWindows.h"
#include "ZMcpWire.h"
#include "ZOtherUser.h"
#include "ZTestHooks.h"
#include "ZTestMcpWire.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace {

// Runs the event loop until `done` holds, waking on every event rather than
// polling in fixed steps; false after a generous limit.
bool spinUntil(const std::function<bool()>& done, int limitMs = 30000)
{
    QDeadlineTimer deadline(limitMs);
    // WaitForMoreEvents blocks until some event arrives. The 50 ms timer supplies one, so the loop
    // comes back to check the deadline even when no socket has anything to say.
    QTimer wake;
    wake.start(50);
    // The condition is tested before the deadline, so one that already holds returns true without
    // handling a single event.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// One bridge connection: collects reply lines as they arrive.
class Client
{
public:
    // The handler is connected before connectToServer, so no early line can be missed. It captures
    // `this`, so a Client has to stay where it was built.
    explicit Client(const QString& path)
    {
        QObject::connect(&socket, &QLocalSocket::readyRead, [this] {
            buffer += socket.readAll();
            qsizetype at;
            // One read may hold several lines or part of one. With two whole lines and a half in
            // the buffer, the loop appends two replies and leaves the half for the next readyRead
            // to complete.
            while ((at = buffer.indexOf('\n')) >= 0) {
                // A line that is not a JSON object is appended as an empty object. It still counts
                // in replies.size(), so a test that checks the count or the ids notices it.
                replies.append(QJsonDocument::fromJson(buffer.left(at)).object());
                buffer.remove(0, at + 1);
            }
        });
        socket.connectToServer(path);
    }

    // Needs no event loop: the system completes a local connect from the listening socket's queue,
    // before the host on this same thread has accepted it.
    bool connected() { return socket.waitForConnected(10000); }
    // flush() hands over what the system takes without blocking; the rest goes out only as the
    // event loop runs. A test that holds the thread afterwards has to use sendAll instead.
    void send(const QByteArray& bytes)
    {
        socket.write(bytes);
        socket.flush();
    }
    // The count is the total since the connection was made, not the number of new replies: after
    // one reply, waiting for the next one means passing 2.
    bool waitForReplies(int count)
    {
        return spinUntil([&] { return replies.size() >= count; });
    }
    // Waits on this socket alone, without running the event loop, so the
    // thread the host lives on stays held the while.
    bool waitHoldingTheHostThread(int count)
    {
        // waitForReadyRead emits readyRead itself, and that runs the constructor's handler, so
        // replies grows inside this loop although no events are processed. The 30 seconds apply to
        // each wait, not to the whole.
        while (replies.size() < count) {
            if (!socket.waitForReadyRead(30000))
                return false;
        }
        return true;
    }
    // Pushes everything into the system's buffers without running the event loop, so the host's
    // thread gets no turn during the sending. A failed write just returns; the wait for replies
    // that follows then reports it.
    void sendAll(const QByteArray& bytes)
    {
        socket.write(bytes);
        while (socket.bytesToWrite() > 0) {
            if (!socket.waitForBytesWritten(30000))
                return;
        }
    }
    // Ids in order of arrival. An id that is not a number reads as 0.
    QList<int> replyIds() const
    {
        QList<int> ids;
        for (const QJsonObject& reply : replies)
            ids.append(reply.value(QStringLiteral("id")).toInt());
        return ids;
    }
    // A socket that never connected is in this state too, so connected() has to be checked first
    // for the answer to mean that the host closed it.
    bool waitForClose()
    {
        return spinUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; });
    }

    QLocalSocket socket;
    QByteArray buffer;
    QList<QJsonObject> replies;
};

// The default tool does not exist, so the call is answered without any library content or window.
// The name goes into the JSON unescaped and must hold no quote or backslash. The newline ends the
// request; without it the host would keep waiting for the rest.
QByteArray request(int id, const QString& tool = QStringLiteral("no_such_tool"))
{
    return QStringLiteral("{\"wire\":1,\"id\":%1,\"op\":\"callTool\",\"name\":\"%2\"}\n").arg(id).arg(tool).toUtf8();
}

// Compared in full with the host's reply, so a change of wording there has to be made here too.
const char* const kVersionError = "zelmor-mcp and Zelmor are different versions. Reinstall Zelmor so both match.";

// Gives each test a listening host of its own in a private runtime folder, and takes the setting
// and the folder override away again afterwards.
class McpHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The order matters: the socket path is asked for once the private runtime is in place,
        // and the setting is written before applySettings reads it.
        root = ZTest::usePrivateRuntime();
        socketPath = ZLocalEndpoint::socketPath(ZMcpWire::serverName());
        QSettings().setValue(QStringLiteral("mcp/enabled"), true);
        host = new ZMcpHost(nullptr);
        host->applySettings();
        // A fatal failure here makes googletest skip the test body, but TearDown still runs.
        ASSERT_TRUE(host->isListening()) << host->statusText().toStdString();
    }
    void TearDown() override
    {
        // The host goes first, while the setting and the runtime folder it was started with are
        // still in place.
        delete host;
        QSettings().remove(QStringLiteral("mcp"));
        ZTestHooks::setLocalEndpointRoots(QString(), QString());
    }

    QString root, socketPath;
    ZMcpHost* host = nullptr;
};

struct FramingCase
{
    const char* name;
    // Each chunk is written on its own, with a short pause after it, so the borders between chunks
    // stand for borders between reads.
    QList<QByteArray> chunks;
    // The "id" of each reply in order, and its "error" text (empty: a result).
    QList<QPair<QJsonValue, QString>> replies;
};

class McpHostFraming : public McpHost, public ::testing::WithParamInterface<FramingCase>
{
};

TEST_P(McpHostFraming, AnswersWhatTheLinesAsk)
{
    const FramingCase& c = GetParam();
    Client client(socketPath);
    ASSERT_TRUE(client.connected());
    // The pump lets the host read this chunk before the next is sent. Without it the pieces could
    // join up in the socket, and a split request would be tested as a whole one.
    for (const QByteArray& chunk : c.chunks) {
        client.send(chunk);
        ZTest::pump(5);
    }
    // A last request fences the case: every reply the case owes comes first.
    client.send(request(999));
    ASSERT_TRUE(client.waitForReplies(int(c.replies.size()) + 1));
    // Gives a surplus reply time to arrive, so that the exact count below can catch it.
    ZTest::pump();
    ASSERT_EQ(client.replies.size(), c.replies.size() + 1);
    for (qsizetype i = 0; i < c.replies.size(); ++i) {
        const QJsonObject reply = client.replies.at(i);
        EXPECT_EQ(reply.value(QStringLiteral("wire")).toInt(), 1) << i;
        // The ids are compared as JSON values, not as numbers, so the text "abc" has to come back
        // as text.
        EXPECT_EQ(reply.value(QStringLiteral("id")), c.replies.at(i).first) << i;
        const QString error = c.replies.at(i).second;
        // A wire reply carries either a result or an error. An unknown tool such as "x" still
        // yields a result; the error member is for a request refused at the wire level, by its
        // version or its op.
        if (error.isEmpty()) {
            EXPECT_TRUE(reply.value(QStringLiteral("result")).isObject()) << i;
            EXPECT_FALSE(reply.contains(QStringLiteral("error"))) << i;
        } else {
            EXPECT_EQ(reply.value(QStringLiteral("error")).toString(), error) << i;
            EXPECT_FALSE(reply.contains(QStringLiteral("result"))) << i;
        }
    }
    EXPECT_EQ(client.replies.last().value(QStringLiteral("id")).toInt(), 999);
    // Even lines that got no answer must leave the connection open.
    EXPECT_EQ(client.socket.state(), QLocalSocket::ConnectedState);
}

// An id decides whether a bad request can be answered: the empty object gets silence, while the
// object with id 6, which lacks "wire" as well, gets the version error. The last argument turns
// the case name into the test name, so names must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Lines, McpHostFraming,
    ::testing::Values(FramingCase{"TwoRequestsInOneRead", {request(1) + request(2)}, {{1, {}}, {2, {}}}},
        FramingCase{"ARequestSplitAcrossReads",
            {QByteArray("{\"wire\":1,\"id\":3,"), QByteArray("\"op\":\"callTool\","), QByteArray("\"name\":\"x\"}\n")},
            {{3, {}}}},
        FramingCase{"CarriageReturnBeforeTheNewline", {request(4).chopped(1) + "\r\n"}, {{4, {}}}},
        FramingCase{"ALineOfSpacesIsIgnored", {QByteArray("     \n"), QByteArray("\t \r\n")}, {}},
        FramingCase{"ArrayNumberEmptyObjectAndTextGetNoReply",
            {QByteArray("[1,2]\n"), QByteArray("42\n"), QByteArray("{}\n"), QByteArray("not json\n"),
                QByteArray("{\"wire\":1,\n")},
            {}},
        FramingCase{"WireTwoGetsTheVersionError",
            {QByteArray("{\"wire\":2,\"id\":5,\"op\":\"callTool\",\"name\":\"x\"}\n")}, {{5, kVersionError}}},
        FramingCase{"MissingWireGetsTheVersionError", {QByteArray("{\"id\":6,\"op\":\"callTool\",\"name\":\"x\"}\n")},
            {{6, kVersionError}}},
        FramingCase{"AnUnknownOp", {QByteArray("{\"wire\":1,\"id\":7,\"op\":\"listTools\"}\n")}, {{7, "unknown op"}}},
        FramingCase{"AStringIdComesBackAsItCame",
            {QByteArray("{\"wire\":1,\"id\":\"abc\",\"op\":\"callTool\",\"name\":\"x\"}\n")},
            {{QStringLiteral("abc"), {}}}}),
    [](const ::testing::TestParamInfo<FramingCase>& info) { return std::string(info.param.name); });

TEST_F(McpHost, KeepsABufferOfExactlyTheLimitAndClosesOneByteMore)
{
    // The first client fills the buffer to kMaxLineBytes without a newline and has to stay
    // connected; the second sends the same and one space more, and has to be cut off.
    Client kept(socketPath);
    ASSERT_TRUE(kept.connected());
    // Spaces make the line blank once its newline comes, so it gets no reply.
    const QByteArray limit(ZMcpWire::kMaxLineBytes, ' ');
    for (qsizetype at = 0; at < limit.size(); at += 64 * 1024)
        kept.send(limit.mid(at, 64 * 1024));
    // The newline completes the blank line and empties the buffer, so the request after it is read
    // as a fresh line. Its reply shows that the connection survived a full buffer.
    kept.send("\n" + request(1));
    ASSERT_TRUE(kept.waitForReplies(1));
    EXPECT_EQ(kept.replies.first().value(QStringLiteral("id")).toInt(), 1);
    EXPECT_EQ(kept.socket.state(), QLocalSocket::ConnectedState);

    Client closed(socketPath);
    ASSERT_TRUE(closed.connected());
    for (qsizetype at = 0; at < limit.size(); at += 64 * 1024)
        closed.send(limit.mid(at, 64 * 1024));
    closed.send(" ");
    ASSERT_TRUE(closed.waitForClose());
    // The host closes without a word: no error line is sent first.
    EXPECT_TRUE(closed.replies.isEmpty());
}

TEST_F(McpHost, AToolCallIsAnsweredInsideResult)
{
    Client client(socketPath);
    ASSERT_TRUE(client.connected());
    client.send(request(1));
    ASSERT_TRUE(client.waitForReplies(1));
    const QJsonObject result = client.replies.first().value(QStringLiteral("result")).toObject();
    // A failed tool call is still a wire result, with the failure marked by isError and told in
    // the first content block. A bridge that looked only for a wire error would miss it.
    EXPECT_TRUE(result.value(QStringLiteral("isError")).toBool());
    EXPECT_EQ(result.value(QStringLiteral("content")).toArray().first().toObject().value(QStringLiteral("text")),
        QStringLiteral("Unknown tool: no_such_tool"));
}

TEST_F(McpHost, TurningOffClosesTheBridgesAndTheStatusReadsOff)
{
    Client client(socketPath);
    ASSERT_TRUE(client.connected());
    client.send(request(1));
    ASSERT_TRUE(client.waitForReplies(1));
    // The spy starts after SetUp has applied the settings once, so it counts only the calls made
    // here.
    QSignalSpy changed(host, &ZMcpHost::statusChanged);
    // Applying unchanged settings still emits statusChanged each time, hence 2 here and 3 after
    // turning off, and it must not stop the listening.
    host->applySettings();
    host->applySettings();
    EXPECT_EQ(changed.size(), 2);
    EXPECT_TRUE(host->isListening());
    EXPECT_EQ(host->statusText(), QStringLiteral("On — AI apps can connect."));

    QSettings().setValue(QStringLiteral("mcp/enabled"), false);
    host->applySettings();
    EXPECT_EQ(changed.size(), 3);
    EXPECT_FALSE(host->isListening());
    EXPECT_EQ(host->statusText(), QStringLiteral("Off."));
    EXPECT_TRUE(client.waitForClose());

    // On again: the same server listens again.
    QSettings().setValue(QStringLiteral("mcp/enabled"), true);
    host->applySettings();
    EXPECT_TRUE(host->isListening());
    // The first client stays closed; turning the service on again serves new connections only.
    Client again(socketPath);
    ASSERT_TRUE(again.connected());
    again.send(request(2));
    EXPECT_TRUE(again.waitForReplies(1));
}

TEST_F(McpHost, AReplyToABridgeThatLeftIsDropped)
{
    auto* socket = new QLocalSocket;
    socket->connectToServer(socketPath);
    ASSERT_TRUE(socket->waitForConnected(10000));
    ZMcpReplyContext context;
    context.socket = socket;
    context.id = 1;
    // Two ways for a bridge to be gone: first the socket is closed but still exists, then it is
    // deleted. A plain pointer in the context would dangle by the second call. There is nothing to
    // compare, so the test passes by getting through both calls.
    socket->abort();
    sendWireReply(context, {{QStringLiteral("result"), QJsonObject()}});
    delete socket;
    sendWireReply(context, {{QStringLiteral("result"), QJsonObject()}});
    SUCCEED();
}

// The library reads are answered by the connections thread and the pool
// while the thread the host and the windows live on is held; the answers
// are those the host gives on its own thread, and a call that needs the
// windows waits for that thread.
TEST_F(McpHost, LibraryReadsAreAnsweredWhileTheWindowsThreadIsHeld)
{
    Client client(socketPath);
    ASSERT_TRUE(client.connected());
    // The connection is taken on the host's thread, before it is held.
    client.send(request(1));
    ASSERT_TRUE(client.waitForReplies(1));

    // The last two reads are refusals, one for an item that does not exist and one for a name with
    // a path in it. Those too must come without the windows' thread and match the direct answer.
    const QList<QPair<QString, QJsonObject>> reads{{QStringLiteral("list_environments"), QJsonObject()},
        {QStringLiteral("list_templates"), QJsonObject()}, {QStringLiteral("get_guide"), QJsonObject()},
        {QStringLiteral("get_item"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Nothing here")}}},
        {QStringLiteral("get_item"), QJsonObject{{QStringLiteral("name"), QStringLiteral("../up")}}}};
    // get_context goes first in the batch, so the reads behind it are answered only if a waiting
    // call does not block the later ones of the same client.
    QByteArray lines = request(2, QStringLiteral("get_context"));
    for (qsizetype i = 0; i < reads.size(); ++i) {
        lines += ZMcpWire::encode({{QStringLiteral("wire"), 1}, {QStringLiteral("id"), int(10 + i)},
            {QStringLiteral("op"), QStringLiteral("callTool")}, {QStringLiteral("name"), reads.at(i).first},
            {QStringLiteral("arguments"), reads.at(i).second}});
    }
    client.sendAll(lines);
    ASSERT_TRUE(client.waitHoldingTheHostThread(1 + int(reads.size())));
    // mid(1) drops the reply to the opening request. The reads may finish in any order, so the ids
    // are sorted before they are compared.
    QList<int> answered = client.replyIds().mid(1);
    std::sort(answered.begin(), answered.end());
    EXPECT_EQ(answered, (QList<int>{10, 11, 12, 13, 14})) << "get_context waits for the windows' thread";
    for (const QJsonObject& reply : client.replies.mid(1)) {
        // Ids were given as 10 plus the index, so a reply with id 12 belongs to reads.at(2),
        // get_guide.
        const auto& [name, arguments] = reads.at(reply.value(QStringLiteral("id")).toInt() - 10);
        QJsonObject direct;
        // The callback has to run before callTool returns. Otherwise `direct` would still be empty
        // at the comparison, and it would be gone when the callback came.
        host->callTool(name, arguments, QString(), [&direct](const QJsonObject& result) { direct = result; });
        EXPECT_EQ(reply.value(QStringLiteral("result")).toObject(), direct) << name.toStdString();
    }

    // Only now does the event loop run, which lets the held get_context through as the seventh and
    // last reply.
    ASSERT_TRUE(client.waitForReplies(2 + int(reads.size())));
    EXPECT_EQ(client.replies.last().value(QStringLiteral("id")).toInt(), 2);
}

// A panel that notes which of its calls the host made, in order.
class OrderPanel : public TestPanel
{
public:
    // Mutable because the overridden functions are const and still have to note the call.
    mutable QStringList calls;
    QJsonObject contextJson() const override
    {
        calls.append(QStringLiteral("context"));
        return TestPanel::contextJson();
    }
    QJsonArray historyJson(int limit) const override
    {
        calls.append(QStringLiteral("history"));
        return TestPanel::historyJson(limit);
    }
};

// One client's burst of 1,000 calls that need the windows holds another
// client's call up for one turn at most, and every call of the burst is
// still answered, in order.
TEST_F(McpHost, OneClientsBurstHoldsAnothersCallUpForOneTurnAtMost)
{
    // Declared before the windows that are given its address, so it is destroyed after them.
    OrderPanel panel;
    TestWindows windows;
    windows.add(QStringLiteral("Desk"), &panel);
    Client burst(socketPath);
    Client other(socketPath);
    ASSERT_TRUE(burst.connected());
    ASSERT_TRUE(other.connected());
    // One round trip on each connection makes sure the host has taken both before its thread is
    // held.
    burst.send(request(1));
    other.send(request(1));
    ASSERT_TRUE(burst.waitForReplies(1));
    ASSERT_TRUE(other.waitForReplies(1));

    constexpr int kBurst = 1000;
    QByteArray lines;
    for (int i = 0; i < kBurst; ++i)
        lines += request(100 + i, QStringLiteral("get_context"));
    burst.sendAll(lines);
    // The library read after it is answered with the host's thread held, so
    // get_history has reached that thread's queue by then.
    other.sendAll(request(2, QStringLiteral("get_history")) + request(3, QStringLiteral("list_environments")));
    ASSERT_TRUE(other.waitHoldingTheHostThread(2));
    EXPECT_EQ(other.replies.last().value(QStringLiteral("id")).toInt(), 3);
    // Nothing reached the panel while the thread was held, so the order noted from here on is the
    // order in which the host serves the two clients.
    EXPECT_TRUE(panel.calls.isEmpty());

    ASSERT_TRUE(other.waitForReplies(3));
    EXPECT_EQ(other.replies.last().value(QStringLiteral("id")).toInt(), 2);
    // Only one history call is made, so its index is the number of burst calls served before it.
    // Strict order of arrival, with the burst in front, would give 1000; taking turns gives 0 or
    // 1. An index of -1 would mean that it was never served.
    const qsizetype turn = panel.calls.indexOf(QStringLiteral("history"));
    EXPECT_GE(turn, 0);
    EXPECT_LE(turn, 1) << "calls of the burst served before it: " << turn;

    ASSERT_TRUE(burst.waitForReplies(1 + kBurst));
    const QList<int> ids = burst.replyIds().mid(1);
    QList<int> expected;
    for (int i = 0; i < kBurst; ++i)
        expected.append(100 + i);
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(panel.calls.count(QStringLiteral("context")), kBurst);
}

// The helper half of the second-process test: run by the test below as a
// child process of this binary; skipped in a normal run.
TEST(McpHostSecondProcess, Child)
{
    const QString root = qEnvironmentVariable("ZM_HOST_CHILD_ROOT");
    if (root.isEmpty())
        GTEST_SKIP() << "runs only as the child of SecondProcessIsNotAvailable";
    // The parent's root makes this process aim at the socket the parent's host already holds.
    ZTestHooks::setLocalEndpointRoots(root, root);
    QSettings().setValue(QStringLiteral("mcp/enabled"), true);
    ZMcpHost child(nullptr);
    child.applySettings();
    QFile out(qEnvironmentVariable("ZM_HOST_CHILD_OUT"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The status is saved before the setting changes, because the next applySettings replaces it.
    out.write(child.statusText().toUtf8());
    // Turning off after the failed attempt leaves the status "Off.".
    QSettings().setValue(QStringLiteral("mcp/enabled"), false);
    child.applySettings();
    out.write("\n" + child.statusText().toUtf8());
}

TEST_F(McpHost, ASecondProcessIsNotAvailable)
{
    const QString out = ZTest::scratchDir(QStringLiteral("child")) + QStringLiteral("/status.txt");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZM_HOST_CHILD_ROOT"), root);
    env.insert(QStringLiteral("ZM_HOST_CHILD_OUT"), out);
    child.setProcessEnvironment(env);
    // The filter runs the Child test alone, and the root variable in its environment keeps it from
    // being skipped.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=McpHostSecondProcess.Child")});
    // Blocks without running this thread's event loop, so the child has to reach its verdict
    // without an answer from here.
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
    EXPECT_EQ(QString::fromUtf8(ZTest::readAll(out)),
        QStringLiteral("Not available: another Zelmor window process is already connected to AI apps\nOff."));
    // The child's failed attempt, and its turning off, must not take the socket away from the
    // first host.
    EXPECT_TRUE(host->isListening());
}

// A peer of another user reaches the socket only through permissions gone
// wrong; the host must still close it unread. Only root can run such a peer.
TEST(McpHostPeers, RefusesABridgeOfAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a peer as another user";
    if (!ZTest::nobodyCanEnterTheRootFolder())
        GTEST_SKIP() << "user nobody cannot enter the root folder here";
    // QTemporaryDir creates a folder only its owner may enter, so it is opened to 0755 to let the
    // other user pass through to the runtime folder.
    QTemporaryDir open(QStringLiteral("/tmp/zelmor-hostpeer-XXXXXX"));
    ASSERT_TRUE(open.isValid());
    ::chmod(QFile::encodeName(open.path()).constData(), 0755);
    ZTestHooks::setLocalEndpointRoots(open.path(), open.path());
    ZTest::makePrivateRuntime(open.path());
    const QString runtime = open.path() + QLatin1Char('/') + QString::number(::getuid());
    const QString path = ZLocalEndpoint::socketPath(ZMcpWire::serverName());
    QSettings().setValue(QStringLiteral("mcp/enabled"), true);
    ZMcpHost host(nullptr);
    host.applySettings();
    // The host starts while its folder is still private. Only then are the folder and the socket
    // opened up, so that the peer gets through to the host's own check instead of failing at
    // connect.
    ASSERT_TRUE(host.isListening());
    ::chmod(QFile::encodeName(runtime).constData(), 0711);
    ::chmod(QFile::encodeName(path).constData(), 0777);

    // Path and request are made before the fork. The child of a process with several threads
    // should stick to plain system calls, since another thread may have held the allocator's lock
    // at that moment.
    const QByteArray encoded = QFile::encodeName(path);
    const QByteArray line = request(1);
    const pid_t child = ::fork();
    if (child == 0) {
        // The group is changed first, because once the root user is given up the system refuses to
        // change it.
        if (::setgid(ZTest::NobodyId) != 0 || ::setuid(ZTest::NobodyId) != 0)
            ::_exit(10);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // Zeroed, so the path copied in below ends with a zero byte; the path has to leave room
        // for it.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
        // The exit code carries the verdict: 10 for no change of user, 11 for no connection, 12
        // for an answer received, 0 for being closed. _exit leaves without running the exit
        // handlers copied from the parent.
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
            ::_exit(11);
        if (::write(fd, line.constData(), size_t(line.size())) < 0)
            ::_exit(0); // already closed
        pollfd wait{fd, POLLIN, 0};
        ::poll(&wait, 1, 20000);
        // poll wakes for data and for a hang-up alike; the read tells them apart, with 0 or an
        // error for a closed connection and 1 for a byte of an answer.
        char c;
        ::_exit(::read(fd, &c, 1) <= 0 ? 0 : 12); // closed, never answered
    }
    int status = -1;
    // The host lives on this thread and needs its event loop to turn the peer away, so the child
    // is polled with WNOHANG while events run. A blocking waitpid would stop both sides.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 30000));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    QSettings().remove(QStringLiteral("mcp"));
    ZTestHooks::setLocalEndpointRoots(QString(), QString());
}

} // namespace
