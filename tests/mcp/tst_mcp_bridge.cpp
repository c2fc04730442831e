/*
 * Checks the bridge that links an AI client's standard streams to the running program over a local
 * socket. The first group of tests drives a Forwarder in this process against FakeProgram, which
 * records request lines and replies when told to, with Answer counting what each completion
 * receives. The next tests feed the input reader and the line writer through pipes. The last group
 * starts the built bridge as a child process and compares its JSON lines. Socket tests share a
 * private runtime directory, set up before each test, so both ends agree on a path apart from any
 * real one.
 */
#include "Forwarder.h"
#include "StdinReader.h"
#include "ZLocalEndpoint.h"
#include "ZMcpBridge.h"
#include "ZMcpCatalog.h"
#include "ZMcpWire.h"
#include "ZTestHooks.h"
#include "ZTestMcpWire.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QProcess>
#include <QTest>

#include <cstring>
#include <memory>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// Text that is not a JSON object gives an empty object, so a typing error in an expected value
// shows up as a failed comparison.
QJsonObject json(const QByteArray& text)
{
    return QJsonDocument::fromJson(text).object();
}

// The running program's end of the wire: records request lines and answers
// when the test says so.
class FakeProgram : public QObject
{
public:
    explicit FakeProgram(const QString& path)
    {
        // On Unix a leftover socket file at this path would make listen() fail.
        QLocalServer::removeServer(path);
        listening = server.listen(path);
        connect(&server, &QLocalServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting connections, so the queue is
            // emptied each time.
            while (QLocalSocket* socket = server.nextPendingConnection()) {
                connections << socket;
                // Each connection has its own reader, kept alive by the lambda below, so that half
                // a line from one connection never joins bytes from another.
                auto reader = std::make_shared<ZMcpLineReader>();
                connect(socket, &QLocalSocket::readyRead, this, [this, socket, reader] {
                    reader->feed(socket->readAll(), [this](const QByteArray& line, bool) { lines << line; });
                });
            }
        });
    }

    // Counts the lines since the start over all connections, not the new ones: after three calls,
    // a fourth line is awaited with 4.
    bool waitForLines(int count)
    {
        return QTest::qWaitFor([&] { return lines.size() >= count; }, 60000);
    }

    void send(const QByteArray& bytes)
    {
        // Writes to the newest connection, so one must have been accepted before; the tests make
        // sure of it by waiting for a request line first.
        QLocalSocket* socket = connections.last();
        socket->write(bytes);
        socket->flush();
    }

    QLocalServer server;
    bool listening = false;
    // Guarded pointers, which turn null when a socket object is deleted, so tests may still ask
    // about a connection that has ended.
    QList<QPointer<QLocalSocket>> connections;
    QList<QByteArray> lines;
};

// What a completion received, once.
struct Answer
{
    // Keeps "no answer yet" apart from an answer that is an empty object.
    std::optional<QJsonObject> result;
    int calls = 0;

    // The returned function holds a pointer to this Answer, which therefore must stay in place for
    // as long as the call is open. Each call is counted, so a second completion does not go
    // unnoticed.
    ZMcpProtocol::Completion completion()
    {
        return [this](const QJsonObject& r) {
            result = r;
            ++calls;
        };
    }
    QString text() const
    {
        return result ? result->value(QStringLiteral("content"))
                            .toArray()
                            .at(0)
                            .toObject()
                            .value(QStringLiteral("text"))
                            .toString()
                      : QString();
    }
    // Also false while no answer has come, so a test has to check for the answer itself as well.
    bool isError() const { return result && result->value(QStringLiteral("isError")).toBool(); }
    bool wait()
    {
        return QTest::qWaitFor([&] { return calls > 0; }, 60000);
    }
};

class Bridge : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = ZTest::usePrivateRuntime();
        runtimeDir = root + QLatin1Char('/') + QString::number(::getuid());
        socketPath = ZLocalEndpoint::socketPath(ZMcpWire::serverName());
        // Makes sure the path lies in the private directory, as in <root>/1000/<server name> for
        // user 1000, before any test connects, deletes or binds there.
        ASSERT_EQ(socketPath, runtimeDir + QLatin1Char('/') + ZMcpWire::serverName());
    }
    void TearDown() override { ZTestHooks::setLocalEndpointRoots(QString(), QString()); }

    QString root, runtimeDir, socketPath;
};

const QJsonObject kArguments{{QStringLiteral("name"), QStringLiteral("Dune")}};

} // namespace

TEST_F(Bridge, AnswersAtOnceThatTheProgramIsNotRunning)
{
    Forwarder forwarder;
    Answer answer;
    forwarder.forwardToolCall(QStringLiteral("get_item"), kArguments, QStringLiteral("Codex"), answer.completion());
    // No event loop has run since the call, so the refusal must have been given inside
    // forwardToolCall.
    ASSERT_EQ(answer.calls, 1);
    EXPECT_TRUE(answer.isError());
    EXPECT_EQ(answer.text(),
        QStringLiteral("Zelmor is not running, or AI apps are not allowed to connect. Ask the user "
                       "to open Zelmor and turn on Preferences > AI > \"Let AI apps connect to "
                       "Zelmor\", then try again."));

    // A socket file left behind by a program that is gone refuses at once too.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socketPath);
    // sun_path is a small fixed array. Strictly less leaves room for the closing zero byte, which
    // the zeroed address already supplies.
    ASSERT_LT(size_t(path.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    // Binding creates the socket file, and closing the descriptor does not remove it. Nobody
    // listens behind it, so a connection attempt is refused.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    Answer stale;
    forwarder.forwardToolCall(QStringLiteral("get_item"), kArguments, QStringLiteral("Codex"), stale.completion());
    ASSERT_EQ(stale.calls, 1);
    EXPECT_EQ(stale.text(), answer.text());
    // Calls refused at once must not stay behind in the list of open calls.
    EXPECT_EQ(forwarder.pendingCount(), 0);
}

TEST_F(Bridge, WritesOneWireLinePerCallAndMatchesAnswersById)
{
    FakeProgram program(socketPath);
    ASSERT_TRUE(program.listening);
    Forwarder forwarder;
    Answer first, second;
    forwarder.forwardToolCall(
        QStringLiteral("get_item"), kArguments, QStringLiteral("Claude Code"), first.completion());
    forwarder.forwardToolCall(
        QStringLiteral("list_environments"), QJsonObject(), QStringLiteral("AI app"), second.completion());
    ASSERT_TRUE(program.waitForLines(2));
    EXPECT_EQ(program.connections.size(), 1);
    // Qt writes object keys in sorted order, which makes a comparison byte by byte possible.
    EXPECT_EQ(program.lines[0],
        QByteArray(R"({"arguments":{"name":"Dune"},"client":"Claude Code","id":1,)"
                   R"("name":"get_item","op":"callTool","wire":1})"));
    // A call without arguments still sends an empty object.
    EXPECT_EQ(program.lines[1],
        QByteArray(R"({"arguments":{},"client":"AI app","id":2,"name":"list_environments",)"
                   R"("op":"callTool","wire":1})"));

    // The second answer comes first, and in two pieces.
    program.send(R"({"wire":1,"id":2,"result":{"content":[{"type":"text","text":"two"}],"isError":false}})"
                 "\r\n  \n"
                 R"({"wire":1,"id":1,"res)");
    // Only the second answer is complete so far. Its line ends in a carriage return and line feed,
    // the line of blanks after it is skipped, and the start of the first answer waits for its
    // remainder.
    ASSERT_TRUE(second.wait());
    EXPECT_EQ(second.text(), QStringLiteral("two"));
    EXPECT_EQ(first.calls, 0);
    // Completes the line: "res" from the earlier piece and "ult" from this one make the key
    // "result".
    program.send(R"(ult":{"content":[{"type":"text","text":"one"}],"isError":false}})"
                 "\n");
    ASSERT_TRUE(first.wait());
    EXPECT_EQ(first.text(), QStringLiteral("one"));
    EXPECT_FALSE(first.isError());
    EXPECT_EQ(forwarder.pendingCount(), 0);
}

TEST_F(Bridge, MapsRepliesWithoutAResultAndDropsLinesThatNameNoCall)
{
    FakeProgram program(socketPath);
    Forwarder forwarder;
    Answer noResult, withError, oddResult;
    forwarder.forwardToolCall(QStringLiteral("get_context"), {}, QStringLiteral("x"), noResult.completion());
    forwarder.forwardToolCall(QStringLiteral("get_context"), {}, QStringLiteral("x"), withError.completion());
    forwarder.forwardToolCall(QStringLiteral("get_context"), {}, QStringLiteral("x"), oddResult.completion());
    ASSERT_TRUE(program.waitForLines(3));
    // The first seven lines name no open call: broken JSON, no id, 0, a fraction, a string, an
    // unknown number and an array. The rest answer id 1 twice, id 2 with an error and id 3 with a
    // result that is not an object.
    program.send("not json\n"
                 R"({"wire":1,"result":{}})"
                 "\n"
                 R"({"wire":1,"id":0,"result":{}})"
                 "\n"
                 R"({"wire":1,"id":2.5,"result":{}})"
                 "\n"
                 R"({"wire":1,"id":"2","result":{}})"
                 "\n"
                 R"({"wire":1,"id":99,"result":{}})"
                 "\n"
                 R"([{"wire":1,"id":1}])"
                 "\n"
                 R"({"wire":1,"id":1})"
                 "\n"
                 R"({"wire":1,"id":1,"result":{"content":[{"type":"text","text":"again"}]}})"
                 "\n"
                 R"({"wire":1,"id":2,"error":"Unsupported wire version 2."})"
                 "\n"
                 R"({"wire":1,"id":3,"result":"text","error":"ignored"})"
                 "\n");
    // Id 3 is answered by the last line, so by then all the earlier ones have been dealt with.
    ASSERT_TRUE(oddResult.wait());
    // The first line for id 1 closed the call, so the second, with the text "again", finds nothing
    // to answer.
    EXPECT_EQ(noResult.calls, 1);
    EXPECT_TRUE(noResult.isError());
    EXPECT_EQ(noResult.text(), QStringLiteral("Zelmor could not run the tool."));
    EXPECT_EQ(withError.text(), QStringLiteral("Unsupported wire version 2."));
    EXPECT_TRUE(withError.isError());
    // Once a "result" key is there the error beside it is not used; a result of the wrong type
    // becomes an empty object.
    EXPECT_EQ(oddResult.result, QJsonObject());
    EXPECT_EQ(forwarder.pendingCount(), 0);
}

TEST_F(Bridge, AClosedConnectionFailsOpenCallsAndTheNextCallReconnects)
{
    FakeProgram program(socketPath);
    Forwarder forwarder;
    Answer answered, open1, open2;
    forwarder.forwardToolCall(QStringLiteral("get_context"), {}, QStringLiteral("x"), answered.completion());
    forwarder.forwardToolCall(QStringLiteral("apply"), {}, QStringLiteral("x"), open1.completion());
    forwarder.forwardToolCall(QStringLiteral("apply"), {}, QStringLiteral("x"), open2.completion());
    ASSERT_TRUE(program.waitForLines(3));
    // An answer written just before the close still reaches its call.
    program.send(R"({"wire":1,"id":1,"result":{"content":[{"type":"text","text":"made it"}]}})"
                 "\n");
    // disconnectFromServer() sends what is still buffered before it closes, so the answer to id 1
    // arrives ahead of the end of the connection.
    program.connections.last()->disconnectFromServer();
    ASSERT_TRUE(open1.wait());
    ASSERT_TRUE(open2.wait());
    EXPECT_EQ(answered.text(), QStringLiteral("made it"));
    // Both open calls get the same text. The bridge can't know whether the program carried them
    // out, so the client is told to check before trying again.
    const QString closed = QString::fromUtf8(
        "Zelmor closed the connection before answering. If Zelmor was closed, ask the user to reopen it; a write may "
        "or may not have happened \xE2\x80\x94 check run_status or get_history before retrying.");
    EXPECT_EQ(open1.text(), closed);
    EXPECT_EQ(open2.text(), closed);
    EXPECT_TRUE(open1.isError());
    // Each of the three has been answered by now, so a sum of 3 means exactly once each.
    EXPECT_EQ(answered.calls + open1.calls + open2.calls, 3);

    // The same Forwarder is used again with no reset in between; the new call alone has to open
    // the second connection.
    Answer later;
    forwarder.forwardToolCall(QStringLiteral("run_status"), {}, QStringLiteral("x"), later.completion());
    ASSERT_TRUE(program.waitForLines(4));
    EXPECT_EQ(program.connections.size(), 2);
    // Ids keep growing across connections.
    EXPECT_EQ(ZMcpWire::messageId(ZMcpWire::parseLine(program.lines[3])), 4);
    // This result has no isError key, and that counts as success.
    program.send(R"({"wire":1,"id":4,"result":{}})"
                 "\n");
    ASSERT_TRUE(later.wait());
    EXPECT_FALSE(later.isError());
}

TEST_F(Bridge, AnOverlongReplyDropsTheConnection)
{
    FakeProgram program(socketPath);
    Forwarder forwarder;
    Answer open;
    forwarder.forwardToolCall(QStringLiteral("get_guide"), {}, QStringLiteral("x"), open.completion());
    ASSERT_TRUE(program.waitForLines(1));
    const QPointer<QLocalSocket> connection = program.connections.last();
    // One byte past the limit and no line feed: the connection has to be given up on length alone,
    // as the end of the line never comes.
    program.send(QByteArray(ZMcpWire::kMaxLineBytes + 1, 'x'));
    ASSERT_TRUE(open.wait());
    EXPECT_TRUE(open.text().startsWith(QStringLiteral("Zelmor closed the connection")));
    // Either sign will do: the socket object is already deleted, or it still exists but is
    // disconnected.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !connection || connection->state() == QLocalSocket::UnconnectedState; }, 10000));
}

TEST_F(Bridge, RefusesASocketThatBelongsToAnotherUser)
{
    // Only root may give a file to another user, so under an ordinary account the case can't be
    // set up.
    if (::getuid() != 0)
        GTEST_SKIP() << "handing the socket to another user needs root";
    FakeProgram program(socketPath);
    ASSERT_EQ(::lchown(QFile::encodeName(socketPath).constData(), 65534, 65534), 0);
    Forwarder forwarder;
    Answer answer;
    forwarder.forwardToolCall(QStringLiteral("get_context"), {}, QStringLiteral("x"), answer.completion());
    // The refusal comes inside the call and with the same opening words as for a program that is
    // not running.
    ASSERT_EQ(answer.calls, 1);
    EXPECT_TRUE(answer.text().startsWith(QStringLiteral("Zelmor is not running")));
    // Lets the fake accept a connection if one was made; the empty list then shows that the bridge
    // turned away without connecting.
    QCoreApplication::processEvents();
    EXPECT_TRUE(program.connections.isEmpty());
}

// Unlike a closed connection, which fails its open calls with a message, destroying the Forwarder
// must leave the completion uncalled, since whatever it refers to may be going away too.
TEST_F(Bridge, ADestroyedForwarderAnswersNothing)
{
    FakeProgram program(socketPath);
    Answer open;
    {
        Forwarder forwarder;
        forwarder.forwardToolCall(QStringLiteral("apply"), {}, QStringLiteral("x"), open.completion());
        ASSERT_TRUE(program.waitForLines(1));
    }
    // Runs events still queued from the destroyed object, in case one of them would answer late.
    QCoreApplication::processEvents();
    EXPECT_EQ(open.calls, 0);
}

TEST(McpStdinReader, DeliversEveryLineInOrderThenEnds)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    QObject context;
    QList<QByteArray> lines;
    bool ended = false;
    StdinReader reader(fds[0], &context);
    // Both callbacks are set before start(). They change locals without a lock while this thread
    // waits in its event loop, so the reader has to deliver them on this thread.
    reader.onLine = [&](const QByteArray& line) {
        EXPECT_FALSE(ended);
        lines << line;
    };
    reader.onEnd = [&] { ended = true; };
    reader.start();
    // Four lines: one ending in a carriage return and line feed, an empty one, one ten bytes over
    // the limit, and a last one that ends only because the input does.
    const QByteArray input
        = QByteArray("{\"a\":1}\r\n\n") + QByteArray(ZMcpWire::kMaxLineBytes + 10, 'x') + "\nlast without a line feed";
    // A write larger than the pipe's buffer blocks until the other end reads, so it is kept off
    // the thread that runs the event loop. Closing the descriptor afterwards is what gives the
    // reader its end of input.
    std::thread writer([&] {
        const char* data = input.constData();
        qsizetype left = input.size();
        while (left > 0) {
            // A write may take only part of the data, so the loop moves on by the number of bytes
            // accepted.
            const ssize_t n = ::write(fds[1], data, size_t(left));
            if (n <= 0)
                break;
            data += n;
            left -= n;
        }
        ::close(fds[1]);
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended; }, 60000));
    writer.join();
    ASSERT_EQ(lines.size(), 4);
    // Only the line feed is removed; the carriage return stays for whoever parses the line.
    EXPECT_EQ(lines[0], QByteArray("{\"a\":1}\r"));
    EXPECT_EQ(lines[1], QByteArray());
    // Ten bytes too many were sent, but the line is cut at one past the limit: enough to show that
    // it was too long without keeping the rest.
    EXPECT_EQ(lines[2].size(), ZMcpWire::kMaxLineBytes + 1);
    EXPECT_EQ(lines[3], QByteArray("last without a line feed"));
    EXPECT_TRUE(reader.wait(60000));
    ::close(fds[0]);
}

// Nothing is written and the write end stays open, so the read sees neither data nor an end. Only
// stop() can let the reader finish.
TEST(McpStdinReader, StopEndsAReadThatWouldWaitForever)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    QObject context;
    StdinReader reader(fds[0], &context);
    reader.start();
    reader.stop();
    EXPECT_TRUE(reader.wait(60000));
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(McpStdout, WritesOneCompactLinePerMessage)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The line feed inside the text must leave as the two characters \n; a raw one would split the
    // message in two for the client.
    EXPECT_TRUE(writeJsonLine(fds[1], json(R"({"id":1,"result":{"text":"a\nb"}})")));
    EXPECT_TRUE(writeJsonLine(fds[1], QJsonArray{1, QJsonObject()}));
    ::close(fds[1]);
    // The two messages come to 41 bytes, so they fit into the pipe before anyone reads, and one
    // read returns both.
    QByteArray out(256, 0);
    const ssize_t n = ::read(fds[0], out.data(), size_t(out.size()));
    ::close(fds[0]);
    EXPECT_EQ(out.left(n), QByteArray("{\"id\":1,\"result\":{\"text\":\"a\\nb\"}}\n[1,{}]\n"));
}

// The built program, driven through its standard streams.
class BridgeProgram : public Bridge
{
protected:
    // The child finds the private directory through the environment. The two variables that could
    // point it to the user's real runtime or temporary directory are removed.
    void start()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZELMOR_TEST_RUNTIME_ROOT"), root);
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        env.remove(QStringLiteral("TMPDIR"));
        bridge.setProcessEnvironment(env);
        bridge.start(QStringLiteral(ZM_BRIDGE_PATH), QStringList());
        ASSERT_TRUE(bridge.waitForStarted(60000));
        // Output is gathered as it arrives; answers() and waitForAnswers() look only at this
        // buffer and never at the process.
        QObject::connect(
            &bridge, &QProcess::readyReadStandardOutput, &bridge, [this] { output += bridge.readAllStandardOutput(); });
    }
    void write(const QByteArray& bytes) { bridge.write(bytes); }
    // Answers are compact JSON lines; anything else on standard output fails the test.
    QList<QJsonObject> answers() const
    {
        QList<QJsonObject> result;
        for (const QByteArray& line : output.split('\n')) {
            if (line.isEmpty())
                continue;
            QJsonParseError error{};
            const QJsonDocument document = QJsonDocument::fromJson(line, &error);
            EXPECT_EQ(error.error, QJsonParseError::NoError) << line.left(200).constData();
            // Writing the parsed document out again must give the same bytes, which rules out
            // extra spaces as well as unsorted keys.
            EXPECT_EQ(document.toJson(QJsonDocument::Compact), line);
            result << document.object();
        }
        return result;
    }
    bool waitForAnswers(int count)
    {
        // Counts line feeds, so an answer that is only partly there is not counted.
        return QTest::qWaitFor([&] { return output.count('\n') >= count; }, 60000);
    }
    void TearDown() override
    {
        // A test that stops early at a failed ASSERT leaves the child running; it is killed here
        // before the base class resets the socket location.
        if (bridge.state() != QProcess::NotRunning) {
            bridge.kill();
            bridge.waitForFinished(5000);
        }
        Bridge::TearDown();
    }

    QProcess bridge;
    QByteArray output;
};

TEST_F(BridgeProgram, ForwardsACallAndEndsCleanlyWhenInputEnds)
{
    FakeProgram program(socketPath);
    start();
    write(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18",)"
          R"("clientInfo":{"name":"claude-code"}}})"
          "\n"
          R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
          "\n"
          R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"get_item","arguments":{"name":"x"}}})"
          "\n");
    ASSERT_TRUE(program.waitForLines(1));
    // The client name from initialize, "claude-code", goes over the wire as "Claude Code". The id
    // is the Forwarder's own first number, not the client's request id, though both happen to be
    // 1.
    EXPECT_EQ(program.lines[0],
        QByteArray(R"({"arguments":{"name":"x"},"client":"Claude Code","id":1,)"
                   R"("name":"get_item","op":"callTool","wire":1})"));
    program.send(R"({"wire":1,"id":1,"result":{"content":[{"type":"text","text":"{}"}],"structuredContent":{},)"
                 R"("isError":false}})"
                 "\n");
    // Initialize and the tool call are answered; the notification between them has no id and gets
    // no answer.
    ASSERT_TRUE(waitForAnswers(2));
    // An overlong line is refused and the next one is read; the last has no line feed.
    write(QByteArray(ZMcpWire::kMaxLineBytes + 5, ' ') + "\n");
    write(R"({"jsonrpc":"2.0","id":2,"method":"ping"})");
    // Ends the child's input after the pending bytes are sent. This also completes the ping, which
    // has no line feed.
    bridge.closeWriteChannel();
    ASSERT_TRUE(bridge.waitForFinished(60000));
    output += bridge.readAllStandardOutput();
    EXPECT_EQ(bridge.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(bridge.exitCode(), 0);

    const QList<QJsonObject> got = answers();
    // Initialize, the tool call, the refusal of the overlong line, and the ping.
    ASSERT_EQ(got.size(), 4);
    EXPECT_EQ(got[0].value(QStringLiteral("result")).toObject().value(QStringLiteral("serverInfo")).toObject(),
        json(R"({"name":"zelmor","title":"Zelmor","version":"1.13.49"})"));
    EXPECT_EQ(got[1],
        json(R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":"{}"}],)"
             R"("structuredContent":{},"isError":false}})"));
    // The overlong line is all blanks and holds no request to refer to, so it gets JSON-RPC's
    // parse error.
    EXPECT_EQ(got[2].value(QStringLiteral("error")).toObject().value(QStringLiteral("code")), QJsonValue(-32700));
    EXPECT_EQ(got[3], json(R"({"jsonrpc":"2.0","id":2,"result":{}})"));
    const QString log = QString::fromUtf8(bridge.readAllStandardError());
    EXPECT_TRUE(log.contains(QStringLiteral("zelmor-mcp 1.13.49 ready (server %1)\n").arg(ZMcpWire::serverName())))
        << log.toStdString();
}

TEST_F(BridgeProgram, KeepsAnsweringWithoutTheProgramAndLogsOnlyToStandardError)
{
    start();
    // A planted socket makes the bridge warn; the warning must not reach standard output.
    const bool root = ::getuid() == 0;
    std::unique_ptr<FakeProgram> planted;
    // As root, a socket owned by somebody else is put in place; otherwise there is none. The
    // client must get the same answers either way, and only the log differs.
    if (root) {
        planted = std::make_unique<FakeProgram>(socketPath);
        ::lchown(QFile::encodeName(socketPath).constData(), 65534, 65534);
    }
    write(R"({"jsonrpc":"2.0","id":"i","method":"initialize","params":{"protocolVersion":"2025-11-25"}})"
          "\n"
          R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"list_environments"}})"
          "\n"
          R"({"jsonrpc":"2.0","id":2,"method":"ping"})"
          "\n"
          R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"list_templates"}})"
          "\n");
    ASSERT_TRUE(waitForAnswers(4));
    bridge.closeWriteChannel();
    ASSERT_TRUE(bridge.waitForFinished(60000));
    EXPECT_EQ(bridge.exitCode(), 0);
    const QList<QJsonObject> got = answers();
    ASSERT_EQ(got.size(), 4);
    // Answers 1 and 3 belong to the tool calls. The ping between them succeeds, so a failed call
    // does not stop the bridge from serving.
    for (int i : {1, 3}) {
        const QJsonObject result = got[i].value(QStringLiteral("result")).toObject();
        EXPECT_TRUE(result.value(QStringLiteral("isError")).toBool());
        EXPECT_TRUE(result.value(QStringLiteral("content"))
                        .toArray()
                        .at(0)
                        .toObject()
                        .value(QStringLiteral("text"))
                        .toString()
                        .startsWith(QStringLiteral("Zelmor is not running")));
    }
    EXPECT_EQ(got[2], json(R"({"jsonrpc":"2.0","id":2,"result":{}})"));
    if (root) {
        EXPECT_TRUE(QString::fromUtf8(bridge.readAllStandardError()).contains(QStringLiteral("does not belong")));
        // The foreign socket was noticed and logged, but never connected to.
        EXPECT_TRUE(planted->connections.isEmpty());
    }
}

// No FakeProgram is started, so the list has to come from the bridge itself. Comparing the whole
// arrays covers the order and each tool's full description.
TEST_F(BridgeProgram, ListsTheSameCatalogueAsTheProgram)
{
    start();
    write(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25"}})"
          "\n"
          R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"
          "\n");
    ASSERT_TRUE(waitForAnswers(2));
    bridge.closeWriteChannel();
    ASSERT_TRUE(bridge.waitForFinished(60000));
    const QList<QJsonObject> got = answers();
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[1].value(QStringLiteral("result")).toObject().value(QStringLiteral("tools")).toArray(),
        ZMcpCatalog::tools());
}

// A client told its version is refused retries with one the refusal lists;
// each listed version must then be served, and discovery offers the same.
TEST_F(BridgeProgram, ARefusedVersionListsOnlyVersionsARequestMayName)
{
    start();
    // Builds a request that names its protocol version in its own _meta, with no initialize before
    // it; the same method can so be tried with different versions.
    const auto perRequest = [](int id, const QString& method, const QString& version) {
        const QJsonObject meta{{QStringLiteral("io.modelcontextprotocol/protocolVersion"), version},
            {QStringLiteral("io.modelcontextprotocol/clientCapabilities"), QJsonObject()}};
        return QJsonDocument(QJsonObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")}, {QStringLiteral("id"), id},
                                 {QStringLiteral("method"), method},
                                 {QStringLiteral("params"), QJsonObject{{QStringLiteral("_meta"), meta}}}})
                   .toJson(QJsonDocument::Compact)
            + '\n';
    };
    // A version of a megabyte is quoted by its start only.
    write(perRequest(1, QStringLiteral("tools/list"), QStringLiteral("2025-11-25"))
        + perRequest(2, QStringLiteral("server/discover"), QStringLiteral("2026-07-28"))
        + perRequest(3, QStringLiteral("tools/list"), QString(1 << 20, QLatin1Char('9'))));
    ASSERT_TRUE(waitForAnswers(3));
    QList<QJsonObject> got = answers();
    ASSERT_EQ(got.size(), 3);
    const QJsonObject refusal = got[0].value(QStringLiteral("error")).toObject();
    EXPECT_EQ(refusal.value(QStringLiteral("code")), QJsonValue(-32022));
    const QJsonArray supported
        = refusal.value(QStringLiteral("data")).toObject().value(QStringLiteral("supported")).toArray();
    EXPECT_EQ(supported, QJsonArray{QStringLiteral("2026-07-28")});
    // Other tests open a session with this version through initialize. Named in a single request
    // it is refused, so listing it would send the client round in circles.
    EXPECT_FALSE(supported.contains(QStringLiteral("2025-11-25")));
    EXPECT_EQ(got[1].value(QStringLiteral("result")).toObject().value(QStringLiteral("supportedVersions")).toArray(),
        supported);
    const QString requested = got[2]
                                  .value(QStringLiteral("error"))
                                  .toObject()
                                  .value(QStringLiteral("data"))
                                  .toObject()
                                  .value("requested")
                                  .toString();
    // 57 digits and three dots make 60 characters, however long the version that was sent.
    EXPECT_EQ(requested, QString(57, QLatin1Char('9')) + QStringLiteral("..."));

    QByteArray retries;
    // Retries get ids from 10 upwards, clear of the three used above.
    for (qsizetype i = 0; i < supported.size(); ++i)
        retries += perRequest(int(10 + i), QStringLiteral("tools/list"), supported.at(i).toString());
    write(retries);
    // The output buffer is never emptied, so the count includes the first three answers; with one
    // supported version it waits for 4.
    ASSERT_TRUE(waitForAnswers(int(3 + supported.size())));
    got = answers();
    for (qsizetype i = 3; i < got.size(); ++i) {
        EXPECT_FALSE(got[i].contains(QStringLiteral("error"))) << QJsonDocument(got[i]).toJson().left(300).constData();
        EXPECT_EQ(got[i].value(QStringLiteral("result")).toObject().value(QStringLiteral("tools")).toArray().size(),
            ZMcpCatalog::tools().size());
    }
}

namespace {

// A 17 MiB call as the official clients write one: the Python client puts
// the id first, the TypeScript client last.
QByteArray hugeCall(const QByteArray& idFirst, const QByteArray& idLast)
{
    // The two pieces go straight into the object, so idFirst has to end with a comma and idLast to
    // begin with one; an unused one is empty. The query alone is 17,825,792 bytes, past the limit
    // of 16,777,216.
    return "{" + idFirst + R"("method":"tools/call","params":{"name":"search_items","arguments":{"query":")"
        + QByteArray(17 * 1024 * 1024, 'q') + "\"}}" + idLast + "}\n";
}

} // namespace

// A line past the limit is answered under its id, at once, and the next
// call is read; a call whose id the line does not show ends the connection
// at once, saying why, instead of leaving the call to wait its timeout.
TEST_F(BridgeProgram, AnOverlongCallIsAnsweredUnderItsIdOrTheConnectionEnds)
{
    FakeProgram program(socketPath);
    start();
    write(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18",)"
          R"("capabilities":{},"clientInfo":{"name":"x","version":"1"}}})"
          "\n");
    ASSERT_TRUE(waitForAnswers(1));
    write(hugeCall(R"("jsonrpc":"2.0","id":5,)", ""));
    write(hugeCall("", R"(,"jsonrpc":"2.0","id":6)"));
    write(R"({"jsonrpc":"2.0","id":7,"method":"ping"})"
          "\n");
    // Four lines: initialize, a refusal for each of the two long calls, and the ping, which shows
    // that reading goes on after them.
    ASSERT_TRUE(waitForAnswers(4));
    const QList<QJsonObject> got = answers();
    ASSERT_EQ(got.size(), 4);
    for (int i : {1, 2}) {
        // Answer 1 must carry id 5 and answer 2 id 6, so the id is found at the start of a long
        // line as well as at its end.
        EXPECT_EQ(got[i].value("id"), QJsonValue(i + 4));
        // JSON-RPC's code for an invalid request. Unlike the parse error for a long blank line, it
        // comes with an id the client can match.
        EXPECT_EQ(got[i].value("error").toObject().value("code"), QJsonValue(-32600));
        EXPECT_EQ(got[i].value("error").toObject().value("message").toString(),
            "Request too large: the line is longer than 16777216 bytes (16 MiB). Send less in one call.");
    }
    EXPECT_EQ(got[3], json(R"({"jsonrpc":"2.0","id":7,"result":{}})"));
    EXPECT_TRUE(program.lines.isEmpty()) << "nothing of it reached Zelmor";

    // The 8 sits in an inner object and is not the id of the request, so it must not be used to
    // answer.
    write(hugeCall("", R"(,"params2":{"id":8}})"));
    // The input is still open here, so the bridge has to end by itself; its exit code 1 sets this
    // apart from the 0 given when the input ends.
    ASSERT_TRUE(bridge.waitForFinished(60000)) << "the connection ends without waiting for more input";
    EXPECT_EQ(bridge.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(bridge.readAllStandardError())
                    .contains("a request line longer than 16777216 bytes (16 MiB) names no id at its start or end"));
}
