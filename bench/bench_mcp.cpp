// zelmor-mcp's costs: one tools/call through the built bridge to a program
// that answers at once, beside the same round trip through a minimal MCP
// server written with the Node SDK; and the engine and line reader alone.
#include "ZLocalEndpoint.h"
#include "ZMcpProtocol.h"
#include "ZMcpWire.h"
#include "ZTestHooks.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The program's end of the wire on its own thread, answering every request
// line at once.
class InstantProgram : public QObject
{
public:
    void listen(const QString& path)
    {
        QLocalServer::removeServer(path);
        server = new QLocalServer(this);
        server->listen(path);
        connect(server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* socket = server->nextPendingConnection()) {
                auto reader = std::make_shared<ZMcpLineReader>();
                connect(socket, &QLocalSocket::readyRead, socket, [socket, reader] {
                    reader->feed(socket->readAll(), [socket](const QByteArray& line, bool) {
                        const QJsonObject request = ZMcpWire::parseLine(line);
                        socket->write(ZMcpWire::encode(
                            {{QStringLiteral("wire"), 1}, {QStringLiteral("id"), request.value(QStringLiteral("id"))},
                                {QStringLiteral("result"), ZMcpProtocol::textResult(QStringLiteral("[\"Studio\"]"))}}));
                    });
                    socket->flush();
                });
            }
        });
    }

private:
    QLocalServer* server = nullptr;
};

// An MCP server process driven line by line over its standard streams.
class StdioPeer
{
public:
    bool start(const QString& program, const QStringList& arguments, const QProcessEnvironment& env)
    {
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(program, arguments);
        return process.waitForStarted(10000);
    }

    // Writes one line and waits for one answer line.
    QByteArray roundTrip(const QByteArray& line)
    {
        process.write(line);
        process.waitForBytesWritten(5000);
        while (!process.canReadLine()) {
            if (!process.waitForReadyRead(10000))
                return {};
        }
        return process.readLine();
    }

    ~StdioPeer()
    {
        process.closeWriteChannel();
        if (!process.waitForFinished(3000)) {
            process.kill();
            process.waitForFinished(3000);
        }
    }

private:
    QProcess process;
};

QByteArray toolCall(int id)
{
    return R"({"jsonrpc":"2.0","id":)" + QByteArray::number(id)
        + R"(,"method":"tools/call","params":{"name":"list_environments","arguments":{}}})"
          "\n";
}

QByteArray initializeLine()
{
    return R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":)"
           R"("2025-11-25","capabilities":{},"clientInfo":{"name":"bench","version":"1"}}})"
           "\n";
}

// Times each call and reports the median and the 99th percentile.
void runRoundTrips(benchmark::State& state, StdioPeer& peer)
{
    if (peer.roundTrip(initializeLine()).isEmpty()) {
        state.SkipWithError("the server did not answer initialize");
        return;
    }
    std::vector<double> micros;
    int id = 1;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const QByteArray answer = peer.roundTrip(toolCall(id++));
        const double elapsed = double(timer.nsecsElapsed()) / 1000.0;
        if (!answer.contains("\"result\"")) {
            state.SkipWithError("a call got no result");
            return;
        }
        micros.push_back(elapsed);
        state.SetIterationTime(elapsed / 1e6);
    }
    std::sort(micros.begin(), micros.end());
    if (!micros.empty()) {
        state.counters["p50_us"] = micros[micros.size() / 2];
        state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    }
}

void BM_ToolCallThroughTheBridge(benchmark::State& state)
{
    QTemporaryDir root;
    const QString runtime = root.path() + QLatin1Char('/') + QString::number(::getuid());
    QDir().mkpath(runtime);
    ::chmod(QFile::encodeName(runtime).constData(), 0700);
    ZTestHooks::setLocalEndpointRoots(root.path(), root.path());
    const QString socketPath = ZLocalEndpoint::socketPath(ZMcpWire::serverName());
    ZTestHooks::setLocalEndpointRoots(QString(), QString());

    QThread thread;
    auto* program = new InstantProgram;
    program->moveToThread(&thread);
    QObject::connect(&thread, &QThread::finished, program, &QObject::deleteLater);
    thread.start();
    QMetaObject::invokeMethod(
        program, [program, socketPath] { program->listen(socketPath); }, Qt::BlockingQueuedConnection);

    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZELMOR_TEST_RUNTIME_ROOT"), root.path());
        StdioPeer bridge;
        if (!bridge.start(QStringLiteral(ZM_BRIDGE_PATH), {}, env))
            state.SkipWithError("zelmor-mcp did not start");
        else
            runRoundTrips(state, bridge);
    }
    thread.quit();
    thread.wait();
}
BENCHMARK(BM_ToolCallThroughTheBridge)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_ToolCallThroughANodeSdkServer(benchmark::State& state)
{
    const QString clients = QStringLiteral(ZM_MCP_CLIENTS);
    if (!QFile::exists(clients + QStringLiteral("/node_modules/@modelcontextprotocol/sdk/package.json"))) {
        state.SkipWithError("the Node SDK is not installed: run scripts/bench.sh, or `ctest -R mcp_clients_install` in "
                            "the build folder");
        return;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZM_MCP_CLIENTS"), clients);
    StdioPeer server;
    if (!server.start(QStringLiteral("node"), {QStringLiteral(ZM_MCP_NODE_SERVER)}, env))
        state.SkipWithError("node did not start");
    else
        runRoundTrips(state, server);
}
BENCHMARK(BM_ToolCallThroughANodeSdkServer)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

// The engine alone: a tools/list answer, copied and stripped for an old client.
void BM_EngineToolsList(benchmark::State& state)
{
    ZMcpProtocol engine(QStringLiteral("1.13.49"));
    qsizetype bytes = 0;
    engine.output = [&bytes](const QJsonValue& message) {
        bytes += QJsonDocument(message.toObject()).toJson(QJsonDocument::Compact).size();
    };
    engine.handleLine(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-03-26"}})");
    const QByteArray line = R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})";
    for (auto _ : state)
        engine.handleLine(line);
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EngineToolsList)->Unit(benchmark::kMicrosecond);

// A 16 MiB line arriving in 64 KiB reads: the reader must stay linear.
void BM_LineReaderLongLine(benchmark::State& state)
{
    const QByteArray chunk(64 * 1024, 'x');
    const qsizetype chunks = ZMcpWire::kMaxLineBytes / chunk.size();
    for (auto _ : state) {
        ZMcpLineReader reader;
        qsizetype got = 0;
        const auto sink = [&got](const QByteArray& line, bool) { got += line.size(); };
        for (qsizetype i = 0; i < chunks; ++i)
            reader.feed(chunk, sink);
        reader.feed(QByteArray("\n"), sink);
        benchmark::DoNotOptimize(got);
    }
    state.SetBytesProcessed(state.iterations() * ZMcpWire::kMaxLineBytes);
}
BENCHMARK(BM_LineReaderLongLine)->Unit(benchmark::kMillisecond);

} // namespace
