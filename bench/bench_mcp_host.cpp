// The program's MCP host: a no-op tool call (get_context) through the built
// zelmor-mcp to the real host, beside a bare local-socket round trip in the
// same run; one get_environment page of a 2,000-placement board; a 16 MiB
// request line arriving in 64 KiB reads; and many clients at once, each
// through its own zelmor-mcp: get_context of one client while the others
// read (beside that client alone), get_context and search_items of one
// client while the others call those two, in a loop without a pause and at
// the pace of applications (each beside that client alone), and
// how evenly writing clients land their changes.
#include "ZDataRoot.h"
#include "ZEnvJsonApi.h"
#include "ZItemJsonApi.h"
#include "ZItemRepository.h"
#include "ZLocalEndpoint.h"
#include "ZMcpHost.h"
#include "ZMcpHostWindows.h"
#include "ZMcpWire.h"
#include "ZSearchExecutorBase.h"
#include "ZStandardDataTags.h"
#include "ZStandardFields.h"
#include "ZTestHooks.h"

#include <benchmark/benchmark.h>

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <numeric>
#include <random>
#include <sys/stat.h>
#include <thread>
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

// One outside application: its own zelmor-mcp, spoken to in JSON-RPC lines
// from the thread that made it (the blocking calls need no event loop).
class BridgeClient
{
public:
    bool start(const QString& runtimeRoot)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZELMOR_TEST_RUNTIME_ROOT"), runtimeRoot);
        m_bridge.setProcessEnvironment(env);
        m_bridge.setStandardErrorFile(QProcess::nullDevice());
        m_bridge.start(QStringLiteral(ZM_BRIDGE_PATH), {});
        if (!m_bridge.waitForStarted(20000))
            return false;
        return !roundTrip(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25",)"
                          R"("capabilities":{},"clientInfo":{"name":"bench","version":"1"}}})"
                          "\n")
                    .isEmpty();
    }
    ~BridgeClient()
    {
        m_bridge.closeWriteChannel();
        if (!m_bridge.waitForFinished(5000))
            m_bridge.kill();
    }
    // The tool call's result object; empty when no answer came.
    QJsonObject call(const char* name, const QJsonObject& arguments = {})
    {
        const QJsonObject request{{"jsonrpc", "2.0"}, {"id", ++m_id}, {"method", "tools/call"},
            {"params", QJsonObject{{"name", QLatin1String(name)}, {"arguments", arguments}}}};
        const QByteArray answer = roundTrip(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
        return QJsonDocument::fromJson(answer).object().value("result").toObject();
    }

private:
    QByteArray roundTrip(const QByteArray& line)
    {
        m_bridge.write(line);
        m_bridge.waitForBytesWritten(5000);
        while (!m_bridge.canReadLine()) {
            if (!m_bridge.waitForReadyRead(60000))
                return QByteArray();
        }
        return m_bridge.readLine();
    }

    QProcess m_bridge;
    int m_id = 0;
};

// Times each get_context of the state's iterations through `client` and
// reports the p50 and p99.
void timeGetContext(benchmark::State& state, BridgeClient& client)
{
    std::vector<double> micros;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const QJsonObject answer = client.call("get_context");
        const double elapsed = double(timer.nsecsElapsed()) / 1000.0;
        if (!answer.value("structuredContent").toObject().contains("zelmorVersion")) {
            state.SkipWithError("get_context got no answer from the host");
            break;
        }
        micros.push_back(elapsed);
        state.SetIterationTime(elapsed / 1e6);
    }
    reportPercentiles(state, micros);
}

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
        BridgeClient bridge;
        if (bridge.start(runtime.root.path()))
            timeGetContext(state, bridge);
        else
            state.SkipWithError("zelmor-mcp did not start");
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
        // The call reaches this thread from the connections thread and is
        // answered in its caller's turn, from the event loop.
        QElapsedTimer waited;
        waited.start();
        while (replies != 1 && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
        if (replies != 1) {
            state.SkipWithError("the long line got no reply");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * line.size());
}
BENCHMARK(BM_HostSixteenMiBLineIn64KiBChunks)->Unit(benchmark::kMillisecond);

// ---- Many clients at once ----

// An agent panel that takes every run it is free for, runs it for 2 ms and
// reports it done, as a quick approved change does.
class QuickPanel : public ZExternalRunPanel
{
public:
    bool isBusy() const override { return busy; }
    bool submitExternalRun(const ZExternalRun& run, QString* reason) override
    {
        if (busy) {
            *reason = QStringLiteral("Another request is running.");
            return false;
        }
        busy = true;
        emit externalRunUpdated(run.runId, {{QStringLiteral("status"), QStringLiteral("running")}});
        QTimer::singleShot(2, this, [this, id = run.runId] {
            busy = false;
            emit externalRunUpdated(
                id, {{QStringLiteral("status"), QStringLiteral("done")}, {QStringLiteral("results"), QJsonArray()}});
        });
        return true;
    }
    void cancelExternalRun(const QString&) override { }
    QJsonObject contextJson() const override { return {{QStringLiteral("selection"), QJsonArray{"item0", "item1"}}}; }
    QJsonArray historyJson(int) const override { return {}; }
    bool undoExternalEntry(const QString&, QString*) override { return false; }
    bool busy = false;
};

class BenchWindow : public ZMcpWindow
{
public:
    QuickPanel* panel = nullptr;
    ZSearchExecutorBase* executor = nullptr;
    QString environmentName() const override { return QStringLiteral("Desk"); }
    bool hasUnsavedChanges() const override { return false; }
    ZExternalRunPanel* agentPanel() const override { return panel; }
    QJsonObject liveEnvData() const override { return {}; }
    ZSearchExecutorBase* searchExecutor() const override { return executor; }
};

class BenchWindows : public ZMcpWindowSource
{
public:
    BenchWindow window;
    QList<ZMcpWindow*> windows() const override { return {const_cast<BenchWindow*>(&window)}; }
    ZMcpWindow* lastActive() const override { return const_cast<BenchWindow*>(&window); }
};

// The host listening on a thread of its own, which plays the program's GUI
// thread, with one window whose panel runs changes quickly.
struct HostOnThread
{
    Runtime runtime;
    QThread thread;
    ZMcpHost* host = nullptr;
    BenchWindows windows;
    QuickPanel* panel = nullptr;
    bool listening = false;

    HostOnThread()
    {
        QSettings().setValue(QStringLiteral("mcp/enabled"), true);
        QSettings().setValue(QStringLiteral("mcp/askBeforeApply"), false);
        host = new ZMcpHost(nullptr);
        panel = new QuickPanel;
        host->moveToThread(&thread);
        panel->moveToThread(&thread);
        windows.window.panel = panel;
        ZMcpHost::setWindowSource(&windows);
        QObject::connect(&thread, &QThread::finished, host, &QObject::deleteLater);
        QObject::connect(&thread, &QThread::finished, panel, &QObject::deleteLater);
        thread.start();
        QMetaObject::invokeMethod(
            host,
            [this] {
                host->applySettings();
                listening = host->isListening();
            },
            Qt::BlockingQueuedConnection);
    }
    ~HostOnThread()
    {
        thread.quit();
        thread.wait();
        ZMcpHost::setWindowSource(nullptr);
        QSettings().remove(QStringLiteral("mcp"));
    }
};

// A library of 50 items with pictures and a board of 300 placements, the
// reads an outside application makes while it looks around.
void writeReadLibrary()
{
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(QColor(40, 90, 160));
    QJsonArray placements;
    for (int i = 0; i < 50; ++i) {
        const QString name = QStringLiteral("item%1").arg(i);
        ZItemJsonApi::saveItem({{"filename", name}, {"label", QStringLiteral("Item %1").arg(i)}});
        ZItemJsonApi::setItemImage(name, picture);
    }
    for (int i = 0; i < 300; ++i)
        placements.append(QJsonObject{{"filename", QStringLiteral("item%1").arg(i % 50)}, {"x", i * 10}, {"y", 0},
            {"width", 100}, {"height", 80}});
    ZEnvJsonApi::saveEnv({{"filename", "Shelf"}, {"items", placements}});
}

// Starts `count` clients, each on a thread of its own running `work` until
// `stop` is set; returns once every client has connected.
class ClientCrowd
{
public:
    using Work = std::function<void(BridgeClient&, int index, const std::atomic<bool>& stop)>;
    ClientCrowd(int count, const QString& runtimeRoot, const Work& work)
    {
        for (int i = 0; i < count; ++i) {
            m_threads.emplace_back([this, i, runtimeRoot, work] {
                BridgeClient client;
                const bool started = client.start(runtimeRoot);
                ++m_ready;
                if (started)
                    work(client, i, m_stop);
                else
                    ++m_failed;
            });
        }
        while (m_ready.load() < count)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~ClientCrowd() { stop(); }
    void stop()
    {
        m_stop = true;
        for (std::thread& thread : m_threads) {
            if (thread.joinable())
                thread.join();
        }
    }
    int failed() const { return m_failed.load(); }

private:
    std::vector<std::thread> m_threads;
    std::atomic<int> m_ready{0};
    std::atomic<int> m_failed{0};
    std::atomic<bool> m_stop{false};
};

// A thread's time on a processor and waiting in the run queue, in ns.
struct SchedStat
{
    qint64 runNs = 0;
    qint64 waitNs = 0;
};

SchedStat schedStat(pid_t thread)
{
    QFile file(QStringLiteral("/proc/self/task/%1/schedstat").arg(thread));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> fields = file.readAll().simplified().split(' ');
    if (fields.size() < 2)
        return {};
    return {fields.at(0).toLongLong(), fields.at(1).toLongLong()};
}

// How long an event posted to the host's thread waits before it runs,
// sampled every millisecond from start() to report(): the queue a
// window-side call stands in. With it, the host thread's time on a
// processor and waiting for one, from the kernel's scheduler counters: a
// long wait is a starved thread, not a busy one.
class HostLagSampler
{
public:
    explicit HostLagSampler(ZMcpHost* host)
        : m_host(host)
    {
        QMetaObject::invokeMethod(
            host, [this] { m_thread = pid_t(::gettid()); }, Qt::BlockingQueuedConnection);
        m_before = schedStat(m_thread);
        m_sampler = std::thread([this] {
            while (m_sampling) {
                const auto posted = std::chrono::steady_clock::now();
                QMetaObject::invokeMethod(
                    m_host,
                    [posted, lags = m_lags] {
                        const double micros
                            = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - posted)
                                  .count();
                        const std::lock_guard<std::mutex> lock(lags->mutex);
                        lags->micros.push_back(micros);
                    },
                    Qt::QueuedConnection);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~HostLagSampler() { stop(); }
    // Stops sampling and sets host_run_ms, host_wait_ms and the lags' p50
    // and p99.
    void report(benchmark::State& state)
    {
        const SchedStat after = schedStat(m_thread);
        stop();
        state.counters["host_run_ms"] = double(after.runNs - m_before.runNs) / 1e6;
        state.counters["host_wait_ms"] = double(after.waitNs - m_before.waitNs) / 1e6;
        const std::lock_guard<std::mutex> lock(m_lags->mutex);
        std::vector<double> micros = m_lags->micros;
        std::sort(micros.begin(), micros.end());
        if (!micros.empty()) {
            state.counters["host_lag_p50_us"] = micros[micros.size() / 2];
            state.counters["host_lag_p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
        }
    }

private:
    struct Lags
    {
        std::mutex mutex;
        std::vector<double> micros;
    };
    void stop()
    {
        m_sampling = false;
        if (m_sampler.joinable())
            m_sampler.join();
    }

    ZMcpHost* m_host;
    pid_t m_thread = 0;
    SchedStat m_before;
    std::shared_ptr<Lags> m_lags = std::make_shared<Lags>();
    std::atomic<bool> m_sampling{true};
    std::thread m_sampler;
};

// get_context of one client while N others read the library in a loop
// (get_item with its picture, list_environments, a page of get_environment);
// N = 0 is that client alone, the floor.
void BM_GetContextWhileClientsRead(benchmark::State& state)
{
    writeReadLibrary();
    HostOnThread host;
    if (!host.listening) {
        state.SkipWithError("the host did not listen");
        return;
    }
    std::atomic<qint64> reads{0};
    ClientCrowd crowd(int(state.range(0)), host.runtime.root.path(),
        [&reads](BridgeClient& client, int index, const std::atomic<bool>& stop) {
            for (int turn = index; !stop; ++turn) {
                const QString item = QStringLiteral("item%1").arg(turn % 50);
                switch (turn % 3) {
                case 0:
                    client.call("get_item", {{"name", item}, {"includeImage", true}});
                    break;
                case 1:
                    client.call("list_environments");
                    break;
                default:
                    client.call("get_environment", {{"env", "Shelf"}, {"offset", (turn * 7) % 300}});
                }
                ++reads;
            }
        });
    BridgeClient probe;
    if (crowd.failed() > 0 || !probe.start(host.runtime.root.path())) {
        state.SkipWithError("a client did not start");
        return;
    }
    HostLagSampler lags(host.host);
    timeGetContext(state, probe);
    lags.report(state);
    crowd.stop();
    state.counters["readers"] = double(state.range(0));
    state.counters["reads"] = double(reads.load());
}
BENCHMARK(BM_GetContextWhileClientsRead)
    ->Arg(0)
    ->Arg(1)
    ->Arg(5)
    ->Arg(20)
    ->Arg(100)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(1000);

// ---- Many clients looking around the library ----

// Words of item texts, a few of them common to most items.
const char* const kWords[]
    = {"lamp", "brass", "river", "garden", "winter", "paper", "stone", "letter", "harbour", "window", "copper",
        "meadow", "candle", "violin", "orchard", "lantern", "compass", "ribbon", "saddle", "thimble"};
constexpr int kWordCount = int(sizeof(kWords) / sizeof(kWords[0]));
// What the clients search for: words most items hold in one field or
// another, and a word of a few items' titles.
const char* const kSearchWords[] = {"the", "old", "lamp", "river", "of", "garden", "kept", "copper"};
constexpr int kSearchedItems = 2000;

QString wordAt(int item, int slot)
{
    const quint32 roll = quint32(item) * 2654435761u ^ quint32(slot + 1) * 40503u;
    return QLatin1String(kWords[(roll >> 7) % kWordCount]);
}

// A library of 2,000 distinct items, every standard field filled (title,
// description, keywords, notes, date, link, role and flag), placed on a
// board, and its index as the program's board makes it.
void writeSearchLibrary()
{
    ZStandardDataTags::installMissing();
    QJsonArray placements;
    for (int i = 0; i < kSearchedItems; ++i) {
        const QString name = QStringLiteral("piece%1").arg(i, 4, 10, QLatin1Char('0'));
        const QString title
            = QStringLiteral("The old %1 of the %2 %3").arg(wordAt(i, 0), wordAt(i, 1)).arg(i);
        ZItemJsonApi::saveItem({{"filename", name}, {"label", title}, {"datatagFilename", "standard"},
            {"datatagValues",
                QJsonObject{{QLatin1String(ZStandardFields::Title), title},
                    {QLatin1String(ZStandardFields::Description),
                        QStringLiteral("A %1 and a %2 from the %3, kept with the %4 of item %5")
                            .arg(wordAt(i, 2), wordAt(i, 3), wordAt(i, 4), wordAt(i, 5))
                            .arg(i)},
                    {QLatin1String(ZStandardFields::Keywords),
                        QStringLiteral("%1;%2;%3").arg(wordAt(i, 6), wordAt(i, 7), wordAt(i, 8))},
                    {QLatin1String(ZStandardFields::Notes),
                        QStringLiteral("A note of the %1, the %2 and the %3.").arg(wordAt(i, 9), wordAt(i, 10),
                            wordAt(i, 11))},
                    {QLatin1String(ZStandardFields::Date), QStringLiteral("2024-%1-%2T10:00:00")
                                                               .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                                                               .arg(1 + i % 28, 2, 10, QLatin1Char('0'))},
                    {QLatin1String(ZStandardFields::Link),
                        QJsonArray{QStringLiteral("Source %1").arg(i), QStringLiteral("https://example.com/%1").arg(i)}},
                    {QLatin1String(ZStandardFields::Role), QStringLiteral("Reference")},
                    {QLatin1String(ZStandardFields::Flagged), QStringLiteral("Review")}}},
            {"datatagTypes", QJsonObject{{QLatin1String(ZStandardFields::Date), "QDateTime"}}}});
        if (i % 4 == 0)
            placements.append(QJsonObject{
                {"filename", name}, {"x", (i % 40) * 110}, {"y", (i / 40) * 90}, {"width", 100}, {"height", 80}});
    }
    ZEnvJsonApi::saveEnv({{"filename", "Desk"}, {"items", placements}});
}

// Idle p99 of get_context and search_items, from each benchmark's N = 0
// row; its rows with clients report theirs over it.
struct IdleFloor
{
    double contextP99 = 0;
    double searchP99 = 0;
};
IdleFloor g_closedLoopFloor;
IdleFloor g_appPaceFloor;

double percentile(std::vector<double> micros, int percent)
{
    if (micros.empty())
        return 0;
    std::sort(micros.begin(), micros.end());
    return micros[std::min(micros.size() - 1, micros.size() * size_t(percent) / 100)];
}

QJsonObject searchFor(int turn)
{
    return QJsonObject{{"query", QLatin1String(kSearchWords[turn % int(std::size(kSearchWords))])}};
}

// The calls of the crowd's clients, each timed from when it was due.
struct CrowdTimes
{
    std::mutex mutex;
    std::vector<double> context;
    std::vector<double> search;
};

// get_context and search_items of one client, called back to back, while
// `clients` others call the same two tools as `crowd` has them, searching the
// library for common words; the window searches the index the board opened
// on its thread. With no clients it is that client alone, the floor; the
// rows with clients give their p99 over the floor's, and every row how long
// the host's thread, the windows' one, waited meanwhile.
void timeContextAndSearch(
    benchmark::State& state, int clients, IdleFloor& floor, const ClientCrowd::Work& crowd, CrowdTimes* crowdTimes)
{
    writeSearchLibrary();
    HostOnThread host;
    if (!host.listening) {
        state.SkipWithError("the host did not listen");
        return;
    }
    std::unique_ptr<ZItemRepository> index;
    std::unique_ptr<ZSearchExecutorBase> executor;
    QMetaObject::invokeMethod(
        host.host,
        [&index, &executor] {
            index = std::make_unique<ZItemRepository>();
            if (!index->open(QDir(ZM::dataRoot()).filePath(QStringLiteral("zm_db"))))
                return;
            index->fullRebuild();
            executor = std::make_unique<ZSearchExecutorBase>(index.get());
        },
        Qt::BlockingQueuedConnection);
    host.windows.window.executor = executor.get();
    {
        ClientCrowd others(clients, host.runtime.root.path(), crowd);
        BridgeClient probe;
        if (!executor || others.failed() > 0 || !probe.start(host.runtime.root.path())) {
            state.SkipWithError("the index did not open or a client did not start");
        } else {
            std::vector<double> context;
            std::vector<double> search;
            int turn = 0;
            HostLagSampler lags(host.host);
            for (auto _ : state) {
                QElapsedTimer timer;
                timer.start();
                const QJsonObject answer = probe.call("get_context");
                const double contextMicros = double(timer.nsecsElapsed()) / 1000.0;
                timer.restart();
                const QJsonObject found = probe.call("search_items", searchFor(turn++));
                const double searchMicros = double(timer.nsecsElapsed()) / 1000.0;
                if (!answer.value("structuredContent").toObject().contains("zelmorVersion")
                    || found.value("structuredContent").toObject().value("count").toInt() == 0) {
                    state.SkipWithError("get_context or search_items gave no answer");
                    break;
                }
                context.push_back(contextMicros);
                search.push_back(searchMicros);
                state.SetIterationTime((contextMicros + searchMicros) / 1e6);
            }
            lags.report(state);
            const double contextP99 = percentile(context, 99);
            const double searchP99 = percentile(search, 99);
            state.counters["context_p50_us"] = percentile(context, 50);
            state.counters["context_p99_us"] = contextP99;
            state.counters["search_p50_us"] = percentile(search, 50);
            state.counters["search_p99_us"] = searchP99;
            if (clients == 0) {
                floor = IdleFloor{contextP99, searchP99};
            } else if (floor.contextP99 > 0 && floor.searchP99 > 0) {
                state.counters["context_p99_over_idle"] = contextP99 / floor.contextP99;
                state.counters["search_p99_over_idle"] = searchP99 / floor.searchP99;
            }
        }
        others.stop();
    }
    if (crowdTimes && clients > 0) {
        const std::lock_guard<std::mutex> lock(crowdTimes->mutex);
        state.counters["crowd_context_p99_us"] = percentile(crowdTimes->context, 99);
        state.counters["crowd_search_p99_us"] = percentile(crowdTimes->search, 99);
        state.counters["crowd_search_p50_us"] = percentile(crowdTimes->search, 50);
        if (floor.contextP99 > 0 && floor.searchP99 > 0) {
            state.counters["crowd_context_p99_over_idle"] = percentile(crowdTimes->context, 99) / floor.contextP99;
            state.counters["crowd_search_p99_over_idle"] = percentile(crowdTimes->search, 99) / floor.searchP99;
        }
    }
    host.windows.window.executor = nullptr;
    QMetaObject::invokeMethod(
        host.host,
        [&index, &executor] {
            executor.reset();
            index.reset();
        },
        Qt::BlockingQueuedConnection);
    state.counters["clients"] = double(clients);
}

// The N others call the two tools in a closed loop with no pause: each
// asks again the moment it has its answer. This measures the host saturated
// (21 clients that never wait keep every processor busy, however cheap a
// call is), not the service 20 applications get; it stays as the worst case.
void BM_ContextAndSearchWhileClientsSearch(benchmark::State& state)
{
    std::atomic<qint64> calls{0};
    timeContextAndSearch(
        state, int(state.range(0)), g_closedLoopFloor,
        [&calls](BridgeClient& client, int index, const std::atomic<bool>& stop) {
            for (int turn = index; !stop; ++turn) {
                if (turn % 2 == 0)
                    client.call("get_context");
                else
                    client.call("search_items", searchFor(turn / 2));
                ++calls;
            }
        },
        nullptr);
    state.counters["calls"] = double(calls.load());
}
BENCHMARK(BM_ContextAndSearchWhileClientsSearch)
    ->Arg(0)
    ->Arg(20)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(500);

// The mean pause of an application between its calls. An outside app calls
// a tool when its model has written the call, and a model's turn takes from
// a few hundred milliseconds to seconds; 100 ms is faster than any of them,
// so 20 such apps ask more than 20 real ones do.
constexpr double kAppPauseMs = 100;

// The N others as applications: each calls get_context and search_items in
// turn, at moments drawn as a model's calls come (a Poisson process of mean
// gap kAppPauseMs, so calls of many apps now and then bunch up), whether or
// not its last answer was slow: a late answer makes the next call late
// too, and each call is timed from when it was due, so a slow host shows
// in the crowd's own figures instead of slowing the crowd down.
void BM_ContextAndSearchWhileAppsSearch(benchmark::State& state)
{
    CrowdTimes times;
    std::atomic<qint64> calls{0};
    timeContextAndSearch(
        state, int(state.range(0)), g_appPaceFloor,
        [&calls, &times](BridgeClient& client, int index, const std::atomic<bool>& stop) {
            std::mt19937 random(quint32(index) * 7919u + 1u);
            std::exponential_distribution<double> pause(1.0 / kAppPauseMs);
            using Clock = std::chrono::steady_clock;
            const auto gap = [&] {
                return std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double, std::milli>(pause(random)));
            };
            Clock::time_point due = Clock::now() + gap();
            for (int turn = index; !stop; ++turn) {
                // Sleeps in short steps so that the crowd stops promptly.
                while (!stop && Clock::now() < due)
                    std::this_thread::sleep_for(
                        std::min<Clock::duration>(due - Clock::now(), std::chrono::milliseconds(20)));
                if (stop)
                    break;
                const bool searching = turn % 2 != 0;
                if (searching)
                    client.call("search_items", searchFor(turn / 2));
                else
                    client.call("get_context");
                const double micros = std::chrono::duration<double, std::micro>(Clock::now() - due).count();
                {
                    const std::lock_guard<std::mutex> lock(times.mutex);
                    (searching ? times.search : times.context).push_back(micros);
                }
                ++calls;
                due += gap();
            }
        },
        &times);
    state.counters["calls"] = double(calls.load());
}
BENCHMARK(BM_ContextAndSearchWhileAppsSearch)
    ->Arg(0)
    ->Arg(20)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(500);

// N clients each plan, apply and poll until done, over and over for 10 s
// (a minute scaled down; the counts are per 10 s): the fewest, mean and most
// changes a client landed, and the fewest over the mean (the goal is at
// least 0.5).
void BM_ChangesEachClientLands(benchmark::State& state)
{
    HostOnThread host;
    if (!host.listening) {
        state.SkipWithError("the host did not listen");
        return;
    }
    const int count = int(state.range(0));
    std::vector<std::atomic<int>> landed(static_cast<size_t>(count));
    const QJsonObject plan{
        {"commands", QJsonArray{QJsonObject{{"verb", "adjustSetting"}, {"key", "darkMode"}, {"value", false}}}},
        {"scope", QJsonObject{{"level", "global"}}}, {"intent", "bench"}};
    for (auto _ : state) {
        ClientCrowd crowd(count, host.runtime.root.path(),
            [&landed, &plan](BridgeClient& client, int index, const std::atomic<bool>& stop) {
                while (!stop) {
                    const QString planId
                        = client.call("plan", plan).value("structuredContent").toObject().value("planId").toString();
                    const QString runId = client.call("apply", {{"planId", planId}})
                                              .value("structuredContent")
                                              .toObject()
                                              .value("runId")
                                              .toString();
                    if (runId.isEmpty())
                        continue;
                    while (!stop) {
                        const QString status = client.call("run_status", {{"runId", runId}})
                                                   .value("structuredContent")
                                                   .toObject()
                                                   .value("status")
                                                   .toString();
                        if (status == QLatin1String("done")) {
                            ++landed[size_t(index)];
                            break;
                        }
                        if (status != QLatin1String("submitted") && status != QLatin1String("running"))
                            break;
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    }
                }
            });
        for (std::atomic<int>& counter : landed)
            counter = 0;
        std::this_thread::sleep_for(std::chrono::seconds(10));
        std::vector<int> counts;
        for (const std::atomic<int>& counter : landed)
            counts.push_back(counter.load());
        crowd.stop();
        const auto [fewest, most] = std::minmax_element(counts.begin(), counts.end());
        const double mean = double(std::accumulate(counts.begin(), counts.end(), 0)) / double(counts.size());
        state.counters["fewest"] = *fewest;
        state.counters["mean"] = mean;
        state.counters["most"] = *most;
        state.counters["fewest_over_mean"] = mean > 0 ? *fewest / mean : 0;
        state.counters["total"] = double(std::accumulate(counts.begin(), counts.end(), 0));
    }
    state.counters["writers"] = count;
}
BENCHMARK(BM_ChangesEachClientLands)->Arg(1)->Arg(5)->Arg(20)->Arg(100)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
