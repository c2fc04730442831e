// The model clients' own cost over a bare exchange with the same server:
// a chat call against a raw socket sending the same request, the local
// client's probe and chat against the same two raw requests to the stand-in
// server, and the checked model download against a raw download that writes
// and hashes the same bytes.
#include "ZLlmClientLocal.h"
#include "ZLlmClientOpenAi.h"
#include "ZTestPorts.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <sys/resource.h>

#include <future>
#include <memory>
#include <thread>

namespace {

const QByteArray ChatReply = "{\"object\":\"chat.completion\",\"choices\":[{\"index\":0,\"message\":{\"role\":"
                             "\"assistant\",\"content\":\"[{\\\"verb\\\":\\\"noop\\\"}]\"}}]}";
constexpr qint64 BlockBytes = 1024 * 1024;
constexpr int DownloadBlocks = 200;

QByteArray block()
{
    QByteArray bytes(BlockBytes, '\0');
    for (qint64 i = 0; i < BlockBytes; ++i)
        bytes[i] = char((i * 131) % 251);
    bytes.replace(0, 4, "GGUF");
    return bytes;
}

// An HTTP server on a thread of its own: chat answers, and a model file of
// DownloadBlocks blocks written as the socket drains (never whole in memory).
class BenchServer
{
public:
    BenchServer()
    {
        std::promise<quint16> ready;
        auto port = ready.get_future();
        m_thread = std::thread([this, &ready] { run(ready); });
        m_port = port.get();
    }
    ~BenchServer()
    {
        QMetaObject::invokeMethod(m_loop, &QEventLoop::quit);
        m_thread.join();
    }
    quint16 port() const { return m_port; }

private:
    void run(std::promise<quint16>& ready)
    {
        QEventLoop loop;
        m_loop = &loop;
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        const QByteArray model = block();
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, buffer, &model] {
                    *buffer += socket->readAll();
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    const qsizetype at = buffer->toLower().indexOf("content-length:");
                    const qsizetype length
                        = at < 0 ? 0 : buffer->mid(at + 15).split('\r').first().trimmed().toLongLong();
                    if (buffer->size() < end + 4 + length)
                        return;
                    const bool download = buffer->startsWith("GET /model.gguf");
                    buffer->clear();
                    if (!download) {
                        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                                      "Content-Length: "
                            + QByteArray::number(ChatReply.size()) + "\r\n\r\n" + ChatReply);
                        socket->disconnectFromHost();
                        return;
                    }
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n"
                                  "Content-Length: "
                        + QByteArray::number(BlockBytes * DownloadBlocks) + "\r\n\r\n");
                    auto left = std::make_shared<int>(DownloadBlocks);
                    auto feed = [socket, left, &model] {
                        while (*left > 0 && socket->bytesToWrite() < 2 * BlockBytes) {
                            socket->write(model);
                            --*left;
                        }
                        if (*left == 0 && socket->bytesToWrite() == 0)
                            socket->disconnectFromHost();
                    };
                    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, feed);
                    feed();
                });
            }
        });
        ready.set_value(server.serverPort());
        loop.exec();
    }

    std::thread m_thread;
    QEventLoop* m_loop = nullptr;
    quint16 m_port = 0;
};

// The servers and the local client live on the heap and go with the
// application's post routines: a static destroyed after the application
// would post to a thread whose events no longer run, or ask the gone
// application for its thread.
template <typename T> T& untilApplicationEnds()
{
    static T* instance = [] {
        qAddPostRoutine([] {
            delete instance;
            instance = nullptr;
        });
        return new T;
    }();
    return *instance;
}

BenchServer& server()
{
    return untilApplicationEnds<BenchServer>();
}

QJsonArray messages()
{
    return QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
        {QStringLiteral("content"), QStringLiteral("Tag every poster of this board with its year")}}};
}

// One request on a new connection, read to the end of the reply.
QByteArray rawExchange(quint16 port, const QByteArray& request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    socket.waitForConnected(5000);
    socket.write(request);
    // Read to the end of the body its length announces (the server may keep
    // the connection open).
    QByteArray reply;
    qsizetype expected = -1;
    while ((expected < 0 || reply.size() < expected) && socket.waitForReadyRead(5000)) {
        reply += socket.readAll();
        const qsizetype end = reply.indexOf("\r\n\r\n");
        if (expected < 0 && end >= 0) {
            const qsizetype at = reply.left(end).toLower().indexOf("content-length:");
            if (at >= 0)
                expected = end + 4 + reply.mid(at + 15).split('\r').first().trimmed().toLongLong();
        }
    }
    return reply;
}

QByteArray post(quint16 port, const QByteArray& path, const QByteArray& body, const QByteArray& extra = {})
{
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
        + "\r\nContent-Type: application/json\r\n" + extra + "Content-Length: " + QByteArray::number(body.size())
        + "\r\n\r\n" + body;
}

QByteArray chatBody(bool local)
{
    QJsonArray all{QJsonObject{{QStringLiteral("role"), QStringLiteral("system")},
        {QStringLiteral("content"), QStringLiteral("You plan commands.")}}};
    for (const QJsonValue& message : messages())
        all.append(message);
    QJsonObject body{
        {QStringLiteral("messages"), all}, {QStringLiteral("max_tokens"), 2048}, {QStringLiteral("temperature"), 0}};
    if (!local)
        body.insert(QStringLiteral("model"), QStringLiteral("gpt-4o"));
    return QJsonDocument(body).toJson(QJsonDocument::Indented);
}

void LlmComplete_OpenAi(benchmark::State& state)
{
    ZLlmClientOpenAi client(QStringLiteral("bench-key"), QStringLiteral("http://127.0.0.1:%1/v1").arg(server().port()),
        QStringLiteral("gpt-4o"));
    for (auto _ : state) {
        if (client.complete(QStringLiteral("You plan commands."), messages(), 2048).isEmpty())
            state.SkipWithError("no reply");
    }
}

void LlmRawExchange(benchmark::State& state)
{
    const QByteArray request
        = post(server().port(), "/v1/chat/completions", chatBody(false), "Authorization: Bearer bench-key\r\n");
    for (auto _ : state) {
        if (!rawExchange(server().port(), request).endsWith(ChatReply))
            state.SkipWithError("no reply");
    }
}

// The stand-in llama-server, started once for both local benchmarks.
struct LocalServer
{
    LocalServer()
    {
        port = ZTest::portForAServer();
        model = QDir(qEnvironmentVariable("ZM_TEST_SCRATCH")).filePath(QStringLiteral("bench.gguf"));
        QDir().mkpath(QFileInfo(model).path());
        QFile file(model);
        if (file.open(QIODevice::WriteOnly))
            file.write("GGUF bench");
        file.close();
        QSettings().setValue(QStringLiteral("agent/llamaServerPath"), QStringLiteral(ZM_BENCH_STAND_IN));
        client = std::make_unique<ZLlmClientLocal>(model, port);
        started = client->start();
    }
    int port = 0;
    QString model;
    std::unique_ptr<ZLlmClientLocal> client;
    bool started = false;
};

LocalServer& localServer()
{
    return untilApplicationEnds<LocalServer>();
}

void LlmComplete_Local(benchmark::State& state)
{
    LocalServer& local = localServer();
    if (!local.started) {
        state.SkipWithError("the stand-in server did not start");
        return;
    }
    for (auto _ : state) {
        if (local.client->complete(QStringLiteral("You plan commands."), messages(), 2048).isEmpty())
            state.SkipWithError("no reply");
    }
}

void LlmRawExchange_Local(benchmark::State& state)
{
    LocalServer& local = localServer();
    if (!local.started) {
        state.SkipWithError("the stand-in server did not start");
        return;
    }
    QJsonObject body = QJsonDocument::fromJson(chatBody(true)).object();
    body.insert(QStringLiteral("repeat_penalty"), 1.15);
    body.insert(QStringLiteral("chat_template_kwargs"), QJsonObject{{QStringLiteral("enable_thinking"), false}});
    const quint16 port = quint16(local.port);
    const QByteArray health
        = "GET /health HTTP/1.1\r\nHost: localhost:" + QByteArray::number(port) + "\r\nConnection: close\r\n\r\n";
    const QByteArray chat = post(
        port, "/v1/chat/completions", QJsonDocument(body).toJson(QJsonDocument::Indented), "Connection: close\r\n");
    for (auto _ : state) {
        if (!rawExchange(port, health).startsWith("HTTP/1.1 200") || !rawExchange(port, chat).contains("choices"))
            state.SkipWithError("no reply");
    }
}

double peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

QString modelDigest()
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const QByteArray bytes = block();
    for (int i = 0; i < DownloadBlocks; ++i)
        hash.addData(bytes);
    return QString::fromLatin1(hash.result().toHex());
}

void LlmDownload(benchmark::State& state)
{
    ZLlmModelSpec spec;
    spec.id = QStringLiteral("bench");
    spec.url = QStringLiteral("http://127.0.0.1:%1/model.gguf").arg(server().port());
    spec.fileName = QStringLiteral("bench-download.gguf");
    spec.sha256 = modelDigest();
    spec.sizeBytes = BlockBytes * DownloadBlocks;
    const QString target = ZLlmClientLocal::modelDir() + spec.fileName;
    ZLlmClientLocal client(QString(), 0);
    const double before = peakRssMb();
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
        if (!client.downloadModel(spec, {}))
            state.SkipWithError("download failed");
    }
    state.counters["rss_growth_mb"] = peakRssMb() - before;
    state.SetBytesProcessed(state.iterations() * spec.sizeBytes);
    QFile::remove(target);
}

void LlmRawDownload(benchmark::State& state)
{
    const QString target = ZLlmClientLocal::modelDir() + QStringLiteral("bench-raw.gguf");
    const QString expected = modelDigest();
    const quint16 port = server().port();
    for (auto _ : state) {
        QFile file(target);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.waitForConnected(5000);
        socket.write("GET /model.gguf HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QByteArray head;
        bool inBody = false;
        while (socket.waitForReadyRead(5000)) {
            QByteArray chunk = socket.readAll();
            if (!inBody) {
                head += chunk;
                const qsizetype end = head.indexOf("\r\n\r\n");
                if (end < 0)
                    continue;
                chunk = head.mid(end + 4);
                inBody = true;
            }
            file.write(chunk);
            hash.addData(chunk);
        }
        file.flush();
        file.close();
        if (QString::fromLatin1(hash.result().toHex()) != expected)
            state.SkipWithError("digest differs");
    }
    state.SetBytesProcessed(state.iterations() * BlockBytes * DownloadBlocks);
    QFile::remove(target);
}

} // namespace

BENCHMARK(LlmComplete_OpenAi)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(LlmRawExchange)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(LlmComplete_Local)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(LlmRawExchange_Local)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(LlmDownload)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(LlmRawDownload)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true);
