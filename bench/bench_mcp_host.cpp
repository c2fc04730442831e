// The program's MCP host: a no-op tool call (get_context) through the built
// zelmor-mcp to the real host, beside a bare local-socket round trip in the
// same run; one get_environment page of a 2,000-placement board; and a
// 16 MiB request line arriving in 64 KiB reads.
#include "ZEnvJsonApi.h"
#include "ZItemJsonApi.h"
#include "ZLocalEndpoint.h"
#include "ZMcpHost.h"
#include "ZMcpWire.h"
#include "ZTestHooks.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

void reportPercentiles(benchmark::State& state, std::vector<double>& micros)
{
    std::sort(micros.begin(), micros.end());
    if (micros.empty())
        return;
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

// A per-user runtime folder of its own, so the bench never meets a running program.
struct Runtime
{
    QTemporaryDir root;
    QString socketPath;
    Runtime()
    {
        const QString folder = root.path() + QLatin1Char('/') + QString::number(::getuid());
        QDir().mkpath(folder);
        ::chmod(QFile::encodeName(folder).constData(), 0700);
        ZTestHooks::setLocalEndpointRoots(root.path(), root.path());
        socketPath = ZLocalEndpoint::socketPath(ZMcpWire::serverName());
    }
    ~Runtime() { ZTestHooks::setLocalEndpointRoots(QString(), QString()); }
};

void BM_GetContextThroughTheBridgeToTheHost(benchmark::State& state)
{
    Runtime runtime;
    QSettings().setValue(QStringLiteral("mcp/enabled"), true);
    QThread thread;
    auto* host = new ZMcpHost(nullptr);
    host->moveToThread(&thread);
    QObject::connect(&thread, &QThread::finished, host, &QObject::deleteLater);
    thread.start();
    bool listening = false;
    QMetaObject::invokeMethod(
        host,
        [host, &listening] {
            host->applySettings();
            listening = host->isListening();
        },
        Qt::BlockingQueuedConnection);
    if (!listening) {
        state.SkipWithError("the host did not listen");
    } else {
        QProcess bridge;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZELMOR_TEST_RUNTIME_ROOT"), runtime.root.path());
        bridge.setProcessEnvironment(env);
        bridge.setStandardErrorFile(QProcess::nullDevice());
        bridge.start(QStringLiteral(ZM_BRIDGE_PATH), {});
        const auto roundTrip = [&bridge](const QByteArray& line) {
            bridge.write(line);
            bridge.waitForBytesWritten(5000);
            while (!bridge.canReadLine()) {
                if (!bridge.waitForReadyRead(10000))
                    return QByteArray();
            }
            return bridge.readLine();
        };
        roundTrip(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25",)"
                  R"("capabilities":{},"clientInfo":{"name":"bench","version":"1"}}})"
                  "\n");
        std::vector<double> micros;
        int id = 1;
        for (auto _ : state) {
            const QByteArray line = R"({"jsonrpc":"2.0","id":)" + QByteArray::number(id++)
                + R"(,"method":"tools/call","params":{"name":"get_context","arguments":{}}})"
                  "\n";
            QElapsedTimer timer;
            timer.start();
            const QByteArray answer = roundTrip(line);
            const double elapsed = double(timer.nsecsElapsed()) / 1000.0;
            if (!answer.contains("zelmorVersion")) {
                state.SkipWithError("get_context got no answer from the host");
                break;
            }
            micros.push_back(elapsed);
            state.SetIterationTime(elapsed / 1e6);
        }
        reportPercentiles(state, micros);
        bridge.closeWriteChannel();
        if (!bridge.waitForFinished(5000))
            bridge.kill();
    }
    thread.quit();
    thread.wait();
    QSettings().remove(QStringLiteral("mcp"));
}
BENCHMARK(BM_GetContextThroughTheBridgeToTheHost)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1000);

// The same socket with nothing in between: one line out, one line back.
void BM_BareLocalSocketRoundTrip(benchmark::State& state)
{
    Runtime runtime;
    QThread thread;
    auto* server = new QLocalServer;
    server->moveToThread(&thread);
    QObject::connect(&thread, &QThread::finished, server, &QObject::deleteLater);
    thread.start();
    QMetaObject::invokeMethod(
        server,
        [server, &runtime] {
            server->listen(runtime.socketPath);
            QObject::connect(server, &QLocalServer::newConnection, server, [server] {
                while (QLocalSocket* socket = server->nextPendingConnection()) {
                    QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
                        socket->write(socket->readAll());
                        socket->flush();
                    });
                }
            });
        },
        Qt::BlockingQueuedConnection);
    QLocalSocket client;
    client.connectToServer(runtime.socketPath);
    client.waitForConnected(5000);
    std::vector<double> micros;
    const QByteArray line = R"({"wire":1,"id":1,"op":"callTool","name":"get_context"})"
                            "\n";
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        client.write(line);
        client.waitForBytesWritten(5000);
        while (!client.canReadLine()) {
            if (!client.waitForReadyRead(10000))
                break;
        }
        client.readLine();
        const double elapsed = double(timer.nsecsElapsed()) / 1000.0;
        micros.push_back(elapsed);
        state.SetIterationTime(elapsed / 1e6);
    }
    reportPercentiles(state, micros);
    client.disconnectFromServer();
    thread.quit();
    thread.wait();
}
BENCHMARK(BM_BareLocalSocketRoundTrip)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1000);

// One page of get_environment over a saved board of 2,000 placements of
// 200 items: each item is loaded once per call.
void BM_GetEnvironmentPageOf2000Placements(benchmark::State& state)
{
    QJsonArray items;
    for (int i = 0; i < 200; ++i)
        ZItemJsonApi::saveItem(
            {{"filename", QStringLiteral("item%1").arg(i)}, {"label", QStringLiteral("Item %1").arg(i)}});
    for (int i = 0; i < 2000; ++i)
        items.append(QJsonObject{{"filename", QStringLiteral("item%1").arg(i % 200)}, {"x", i}, {"y", i % 50},
            {"width", 100}, {"height", 80}});
    ZEnvJsonApi::saveEnv({{"filename", "Big"}, {"items", items}});
    ZMcpHost host(nullptr);
    for (auto _ : state) {
        QJsonObject answer;
        host.callTool(QStringLiteral("get_environment"), {{"env", "Big"}, {"offset", 1000}, {"limit", 300}}, QString(),
            [&answer](const QJsonObject& result) { answer = result; });
        if (answer.value("structuredContent").toObject().value("itemCount").toInt() != 2000) {
            state.SkipWithError("the page did not list the board");
            break;
        }
    }
}
BENCHMARK(BM_GetEnvironmentPageOf2000Placements)->Unit(benchmark::kMillisecond);

// A 16 MiB request line in 64 KiB reads through the host's splitter and
// wire checks (the line is a request with a long text argument).
void BM_HostSixteenMiBLineIn64KiBChunks(benchmark::State& state)
{
    QByteArray line = R"({"wire":1,"id":1,"op":"callTool","name":"no_such_tool","arguments":{"text":")";
    line += QByteArray(ZMcpWire::kMaxLineBytes - line.size() - 4, 'x');
    line += "\"}}\n";
    const qsizetype chunk = 64 * 1024;
    ZMcpHost host(nullptr);
    for (auto _ : state) {
        ZMcpLineReader reader;
        qsizetype replies = 0;
        const auto write = [&replies](const QByteArray&) { ++replies; };
        for (qsizetype at = 0; at < line.size(); at += chunk)
            ZTestHooks::feedMcpHost(host, reader, line.mid(at, chunk), write);
        if (replies != 1) {
            state.SkipWithError("the long line got no reply");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * line.size());
}
BENCHMARK(BM_HostSixteenMiBLineIn64KiBChunks)->Unit(benchmark::kMillisecond);

} // namespace
