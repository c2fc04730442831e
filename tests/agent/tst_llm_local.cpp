// The shared llama-server table and the local model client, with a
// stand-in server program built beside the tests.
#include "tst_llm_server.h"

#include "ZLlmClientLocal.h"
#include "ZSharedLlamaServer.h"
#include "ZTestHooks.h"
#include "ZTestPorts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QSemaphore>
#include <QSettings>
#include <QtConcurrent>

#include <atomic>
#include <csignal>
#include <memory>

using namespace LlmTest;

namespace {

const QString StandIn = QStringLiteral(ZM_STAND_IN_LLAMA_SERVER);
const char* const StandInVariables[] = {"ZM_STANDIN_NOISE_KB", "ZM_STANDIN_LOAD_MS", "ZM_STANDIN_EXIT",
    "ZM_STANDIN_IGNORE_TERM", "ZM_STANDIN_REJECT_SCHEMA", "ZM_STANDIN_HANG", "ZM_STANDIN_REPLY", "ZM_STANDIN_LOG"};

QJsonArray hello()
{
    return QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                          {QStringLiteral("content"), QStringLiteral("Tag the poster")}},
        QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")},
            {QStringLiteral("content"), QStringLiteral("[{\"verb\":")}}};
}

QByteArray golden(const char* name)
{
    QFile file(QStringLiteral(ZM_LLM_GOLDEN_DIR "/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing golden file");
}

struct Logged
{
    QByteArray method;
    QByteArray path;
    QByteArray body;
};

class LlmLocal : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings().clear();
        for (const char* name : StandInVariables)
            qunsetenv(name);
        m_log = ZTest::scratchDir(QStringLiteral("standin")) + QStringLiteral("/log.txt");
        qputenv("ZM_STANDIN_LOG", m_log.toUtf8());
        QSettings().setValue(QStringLiteral("agent/llamaServerPath"), StandIn);
        m_model = ZLlmClientLocal::modelDir() + QStringLiteral("mine.gguf");
        ZTest::writeAll(m_model, "GGUF model");
        m_port = ZTest::portForAServer();
        // One readiness cycle becomes 250 ms, a probe 500 ms.
        ZTestHooks::setTimeScale(0.25);
    }
    void TearDown() override
    {
        ZTestHooks::setTimeScale(1.0);
        ZTestHooks::setLocalServerStartPause({});
        ZTestHooks::setLocalModelCatalogue({});
        for (const char* name : StandInVariables)
            qunsetenv(name);
        // Every client is gone: nothing holds the port, no server is left.
        EXPECT_EQ(ZSharedLlamaServer::holders(m_port), 0);
        EXPECT_EQ(ZSharedLlamaServer::process(m_port), nullptr);
        QDir(ZLlmClientLocal::modelDir()).removeRecursively();
        QSettings().clear();
    }
    QList<QByteArray> logLines() const
    {
        QByteArray text = ZTest::readAll(m_log);
        return text.isEmpty() ? QList<QByteArray>() : text.trimmed().split('\n');
    }
    QList<QByteArray> startedArguments() const
    {
        QList<QByteArray> found;
        for (const QByteArray& line : logLines()) {
            if (line.startsWith("args "))
                found.append(line.mid(5));
        }
        return found;
    }
    QList<Logged> requests(const QByteArray& path = QByteArray()) const
    {
        QList<Logged> found;
        for (const QByteArray& line : logLines()) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.value(0) == "request" && (path.isEmpty() || parts.value(2) == path))
                found.append({parts.value(1), parts.value(2), QByteArray::fromBase64(parts.value(3))});
        }
        return found;
    }
    QByteArray expectedArguments(const QString& model, int context = 8192) const
    {
        return QStringLiteral("--model %1 --port %2 --ctx-size %3 --log-disable --jinja --reasoning-budget 0")
            .arg(model)
            .arg(m_port)
            .arg(context)
            .toUtf8();
    }

    QString m_log;
    QString m_model;
    int m_port = 0;
};

} // namespace

TEST_F(LlmLocal, HoldersShareOneProcessUntilTheLastLetsGo)
{
    const QStringList arguments{QStringLiteral("--port"), QString::number(m_port)};
    QProcess* first = ZSharedLlamaServer::acquire(m_port);
    QProcess* second = ZSharedLlamaServer::acquire(m_port);
    EXPECT_EQ(first, second);
    EXPECT_EQ(ZSharedLlamaServer::holders(m_port), 2);
    ASSERT_TRUE(ZSharedLlamaServer::ensureRunning(m_port, StandIn, arguments));
    const qint64 pid = first->processId();
    // The same program and arguments again: left alone.
    ASSERT_TRUE(spinUntil([&] { return startedArguments().size() == 1; }));
    EXPECT_TRUE(ZSharedLlamaServer::ensureRunning(m_port, StandIn, arguments));
    EXPECT_EQ(first->processId(), pid);
    ZTest::pump();
    EXPECT_EQ(startedArguments().size(), 1);

    ZSharedLlamaServer::release(m_port);
    EXPECT_TRUE(ZSharedLlamaServer::isRunning(m_port));
    EXPECT_EQ(ZSharedLlamaServer::holders(m_port), 1);
    ZSharedLlamaServer::release(m_port);
    EXPECT_FALSE(ZSharedLlamaServer::isRunning(m_port));
    EXPECT_EQ(ZSharedLlamaServer::holders(m_port), 0);
    EXPECT_EQ(::kill(pid_t(pid), 0), -1) << "the server process is still there";
}

TEST_F(LlmLocal, ChangedArgumentsRestartAndStopKeepsTheHolders)
{
    ZSharedLlamaServer::acquire(m_port);
    const QStringList arguments{
        QStringLiteral("--port"), QString::number(m_port), QStringLiteral("--ctx-size"), QStringLiteral("8192")};
    QStringList other = arguments;
    other.last() = QStringLiteral("16384");
    QStringList otherCase = arguments;
    otherCase[2] = QStringLiteral("--CTX-SIZE");
    // Each start is waited for until the program has written its arguments.
    auto started = [&](int count) { return spinUntil([&] { return startedArguments().size() == count; }); };
    ASSERT_TRUE(ZSharedLlamaServer::ensureRunning(m_port, StandIn, arguments));
    ASSERT_TRUE(started(1));
    const qint64 pid = ZSharedLlamaServer::process(m_port)->processId();
    ASSERT_TRUE(ZSharedLlamaServer::ensureRunning(m_port, StandIn, other));
    ASSERT_TRUE(started(2));
    const qint64 restarted = ZSharedLlamaServer::process(m_port)->processId();
    EXPECT_NE(restarted, pid);
    ASSERT_TRUE(ZSharedLlamaServer::ensureRunning(m_port, StandIn, otherCase));
    ASSERT_TRUE(started(3));
    EXPECT_NE(ZSharedLlamaServer::process(m_port)->processId(), restarted);
    EXPECT_EQ(startedArguments().last(), otherCase.join(QLatin1Char(' ')).toUtf8());

    ZSharedLlamaServer::stop(m_port);
    EXPECT_FALSE(ZSharedLlamaServer::isRunning(m_port));
    EXPECT_EQ(ZSharedLlamaServer::holders(m_port), 1);
    ASSERT_TRUE(ZSharedLlamaServer::ensureRunning(m_port, StandIn, otherCase));
    EXPECT_TRUE(ZSharedLlamaServer::isRunning(m_port));
    EXPECT_EQ(ZSharedLlamaServer::holders(m_port), 1);
    EXPECT_TRUE(started(4));
    ZSharedLlamaServer::release(m_port);
}

TEST_F(LlmLocal, SharedServerFailuresAndUnknownPorts)
{
    QString error;
    EXPECT_FALSE(ZSharedLlamaServer::ensureRunning(m_port, StandIn, {}, &error));
    EXPECT_EQ(error, QStringLiteral("llama-server has no holder on port %1").arg(m_port));
    // Unknown ports are no error.
    ZSharedLlamaServer::release(m_port);
    ZSharedLlamaServer::stop(m_port);
    EXPECT_EQ(ZSharedLlamaServer::holders(m_port), 0);
    EXPECT_FALSE(ZSharedLlamaServer::isRunning(m_port));

    ZSharedLlamaServer::acquire(m_port);
    EXPECT_FALSE(ZSharedLlamaServer::ensureRunning(m_port, QStringLiteral("/nonexistent/llama-server"), {}, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("llama-server failed to start: "))) << error.toStdString();
    EXPECT_GT(error.size(), int(strlen("llama-server failed to start: ")));
    EXPECT_EQ(ZSharedLlamaServer::holders(m_port), 1);
    ZSharedLlamaServer::release(m_port);
}

TEST_F(LlmLocal, AServerThatIgnoresTerminateIsKilled)
{
    qputenv("ZM_STANDIN_IGNORE_TERM", "1");
    QProcess* process = ZSharedLlamaServer::acquire(m_port);
    ASSERT_TRUE(
        ZSharedLlamaServer::ensureRunning(m_port, StandIn, {QStringLiteral("--port"), QString::number(m_port)}));
    // It has set its signal disposition once it has written its arguments.
    ASSERT_TRUE(spinUntil([&] { return !startedArguments().isEmpty(); }));
    ZSharedLlamaServer::stop(m_port);
    EXPECT_EQ(process->state(), QProcess::NotRunning);
    EXPECT_EQ(process->exitStatus(), QProcess::CrashExit);
    ZSharedLlamaServer::release(m_port);
}

TEST_F(LlmLocal, FindsTheServerProgramInItsOrder)
{
    ZLlmClientLocal client(m_model, m_port);
    const QString binDir = ZLlmClientLocal::serverBinDir();
    EXPECT_TRUE(binDir.endsWith(QStringLiteral("/llama-server/")));
    auto executable = [](const QString& path) {
        QDir().mkpath(QFileInfo(path).path());
        QFile::copy(StandIn, path);
        QFile(path).setPermissions(QFile(path).permissions() | QFileDevice::ExeOwner);
        return QFileInfo(path).absoluteFilePath();
    };
    const QString nested = executable(binDir + QStringLiteral("b1/build/bin/LLAMA-SERVER"));
    const QString onPathDir = ZTest::scratchDir(QStringLiteral("path"));
    const QString onPath = executable(onPathDir + QStringLiteral("/llama-server"));
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", onPathDir.toUtf8());

    EXPECT_EQ(client.findLlamaServer(), QFileInfo(StandIn).absoluteFilePath()); // the setting
    QSettings().setValue(QStringLiteral("agent/llamaServerPath"), QStringLiteral("/nonexistent/llama-server"));
    EXPECT_EQ(client.findLlamaServer(), nested); // the server folder, letter case ignored
    QFile::remove(nested);
    // A link below the server folder is not followed, to a file or a folder.
    QFile::link(onPath, binDir + QStringLiteral("llama-server"));
    QFile::link(onPathDir, binDir + QStringLiteral("linked"));
    EXPECT_EQ(client.findLlamaServer(), onPath); // PATH
    qputenv("PATH", QByteArray("/nonexistent"));
    EXPECT_EQ(client.findLlamaServer(), QString());
    qputenv("PATH", savedPath);
    QDir(binDir).removeRecursively();
}

TEST_F(LlmLocal, StartsWithTheArgumentsAndSendsTheChatRequest)
{
    qputenv("ZM_STANDIN_REPLY", "<think>\nplanning\n</think>\n\n\n[{\"verb\":\"noop\"}]");
    ZLlmClientLocal client(m_model, m_port);
    EXPECT_EQ(
        client.unavailableReason(), QStringLiteral("llama-server is not running at http://localhost:%1").arg(m_port));
    ASSERT_TRUE(client.start()) << client.lastError().toStdString();
    EXPECT_EQ(client.lastError(), QString());
    EXPECT_EQ(startedArguments(), QList<QByteArray>{expectedArguments(m_model)});
    EXPECT_TRUE(client.isRunning());
    EXPECT_TRUE(client.isAvailable());
    EXPECT_EQ(client.unavailableReason(), QString());
    EXPECT_EQ(ZSharedLlamaServer::holders(m_port), 1);

    client.setResponseSchema(
        QJsonObject{{QStringLiteral("type"), QStringLiteral("array")}, {QStringLiteral("maxItems"), 200}});
    EXPECT_EQ(
        client.complete(QStringLiteral("You plan commands."), hello(), 2048), QStringLiteral("[{\"verb\":\"noop\"}]"));
    EXPECT_EQ(client.lastError(), QString());
    const QList<Logged> chats = requests("/v1/chat/completions");
    ASSERT_EQ(chats.size(), 1);
    EXPECT_EQ(chats.first().method, "POST");
    EXPECT_EQ(chats.first().body, golden("local_request.json"));
    // The schema cleared: no response_format.
    client.setResponseSchema(QJsonObject());
    client.complete(QStringLiteral("You plan commands."), hello(), 2048);
    ASSERT_EQ(requests("/v1/chat/completions").size(), 2);
    EXPECT_FALSE(QJsonDocument::fromJson(requests("/v1/chat/completions").last().body)
                     .object()
                     .contains(QStringLiteral("response_format")));

    client.stop();
    EXPECT_FALSE(client.isRunning());
    EXPECT_EQ(ZSharedLlamaServer::holders(m_port), 1);
    EXPECT_EQ(
        client.unavailableReason(), QStringLiteral("llama-server is not running at http://localhost:%1").arg(m_port));
    EXPECT_TRUE(client.complete(QStringLiteral("s"), hello(), 5).isEmpty());
    EXPECT_EQ(client.lastError(), QStringLiteral("llama-server is not running — call start() first"));
}

TEST_F(LlmLocal, RepliesLoseOnlyALeadingThinkBlock)
{
    const struct
    {
        const char* reply;
        const char* text;
    } cases[] = {
        {"<think>a</think>\n\n[1]", "[1]"},
        {"  \n<think>\nx\n</think>  answer", "answer"},
        {"<think>one</think><think>two</think>rest", "<think>two</think>rest"},
        {"before <think>x</think> after", "before <think>x</think> after"},
        {"<think>never closed", "<think>never closed"},
        {"", ""},
    };
    ZLlmClientLocal client(m_model, m_port);
    for (const auto& c : cases) {
        qputenv("ZM_STANDIN_REPLY", c.reply);
        client.stop();
        ASSERT_TRUE(client.start()) << client.lastError().toStdString();
        EXPECT_EQ(client.complete(QStringLiteral("s"), hello(), 5), QString::fromUtf8(c.text)) << c.reply;
        EXPECT_EQ(client.lastError(), QString());
    }
}

TEST_F(LlmLocal, A400ToTheSchemaIsRetriedOnceWithoutIt)
{
    qputenv("ZM_STANDIN_REJECT_SCHEMA", "1");
    ZLlmClientLocal client(m_model, m_port);
    ASSERT_TRUE(client.start()) << client.lastError().toStdString();
    client.setResponseSchema(QJsonObject{{QStringLiteral("type"), QStringLiteral("array")}});
    EXPECT_EQ(client.complete(QStringLiteral("s"), hello(), 5), QStringLiteral("OK"));
    EXPECT_EQ(client.lastError(), QString());
    const QList<Logged> chats = requests("/v1/chat/completions");
    ASSERT_EQ(chats.size(), 2);
    EXPECT_TRUE(chats.at(0).body.contains("\"response_format\""));
    EXPECT_FALSE(chats.at(1).body.contains("\"response_format\""));
}

TEST_F(LlmLocal, ATimeoutIsNotRetried)
{
    qputenv("ZM_STANDIN_HANG", "1");
    ZLlmClientLocal client(m_model, m_port);
    ASSERT_TRUE(client.start()) << client.lastError().toStdString();
    client.setResponseSchema(QJsonObject{{QStringLiteral("type"), QStringLiteral("array")}});
    ZTestHooks::setTimeScale(0.1); // 60 s become 6 s, the probe 200 ms
    EXPECT_TRUE(client.complete(QStringLiteral("s"), hello(), 5).isEmpty());
    EXPECT_EQ(client.lastError(), QStringLiteral("Request timed out after 60 seconds"));
    EXPECT_EQ(requests("/v1/chat/completions").size(), 1);
}

TEST_F(LlmLocal, ProbesOnlyFromOneSecondOn)
{
    ZLlmClientLocal client(m_model, m_port);
    ASSERT_TRUE(client.start()) << client.lastError().toStdString();
    const int probes = requests("/health").size();
    EXPECT_FALSE(client.waitForReady(999));
    EXPECT_EQ(requests("/health").size(), probes);
    EXPECT_TRUE(client.waitForReady(1500));
    EXPECT_EQ(requests("/health").size(), probes + 1);
}

TEST_F(LlmLocal, AServerThatEndsSaysWhyAndKeepsTheHold)
{
    const struct
    {
        const char* mode;
        const char* error;
    } cases[] = {
        {"loading", "llama-server did not become ready within 30 seconds (exit code 4: error: failed to load model)"},
        {"now",
            "llama-server did not become ready within 30 seconds (exit code 2: error: the stand-in was told to exit)"},
    };
    for (const auto& c : cases) {
        qputenv("ZM_STANDIN_EXIT", c.mode);
        ZLlmClientLocal client(m_model, m_port);
        EXPECT_FALSE(client.start()) << c.mode;
        EXPECT_EQ(client.lastError(), QLatin1String(c.error)) << c.mode;
        EXPECT_FALSE(client.isRunning());
        EXPECT_EQ(ZSharedLlamaServer::holders(m_port), 1);
    }
}

TEST_F(LlmLocal, OnlyTheTailOfTheServerOutputIsKept)
{
    qputenv("ZM_STANDIN_NOISE_KB", "256");
    qputenv("ZM_STANDIN_EXIT", "loading");
    qputenv("ZM_STANDIN_LOAD_MS", "300");
    ZLlmClientLocal client(m_model, m_port);
    EXPECT_FALSE(client.start());
    EXPECT_EQ(client.lastError(),
        QStringLiteral(
            "llama-server did not become ready within 30 seconds (exit code 4: error: failed to load model)"));
    const QByteArray tail = ZSharedLlamaServer::outputTail(m_port);
    EXPECT_EQ(tail.size(), ZSharedLlamaServer::OutputTailBytes);
    EXPECT_TRUE(tail.endsWith("loading model\nerror: failed to load model\n"));
}

TEST_F(LlmLocal, AForeignServerOnThePortGetsNoPrompt)
{
    ZTestHooks::setTimeScale(1.0);
    Server foreign(
        [](const Request&) { return json(200, "{\"choices\":[{\"message\":{\"content\":\"[]\"}}]}"); }, false);
    ZLlmClientLocal client(m_model, foreign.port());
    EXPECT_FALSE(client.start());
    EXPECT_EQ(client.lastError(),
        QStringLiteral("llama-server did not become ready within 30 seconds (exit code 1: error: couldn't bind HTTP "
                       "server socket, port: %1)")
            .arg(foreign.port()));
    EXPECT_TRUE(client.complete(QStringLiteral("s"), hello(), 5).isEmpty());
    EXPECT_EQ(client.lastError(), QStringLiteral("llama-server is not running — call start() first"));
    ZTest::pump();
    for (const Request& request : foreign.requests())
        EXPECT_NE(request.path, "/v1/chat/completions");
}

TEST_F(LlmLocal, ANotAnsweringServerIsReported)
{
    ZLlmClientLocal client(m_model, m_port);
    ASSERT_TRUE(client.start()) << client.lastError().toStdString();
    QProcess* process = ZSharedLlamaServer::process(m_port);
    ::kill(pid_t(process->processId()), SIGSTOP);
    EXPECT_TRUE(client.complete(QStringLiteral("s"), hello(), 5).isEmpty());
    EXPECT_EQ(client.lastError(),
        QStringLiteral("llama-server is not responding — it may have crashed. Call start() to restart it."));
    ::kill(pid_t(process->processId()), SIGCONT);
}

TEST_F(LlmLocal, MissingPiecesFailTheStart)
{
    {
        ZLlmClientLocal client(ZLlmClientLocal::modelDir() + QStringLiteral("absent.gguf"), m_port);
        EXPECT_FALSE(client.start());
        EXPECT_EQ(client.lastError(), QStringLiteral("Model file not found: ") + client.modelPath());
        EXPECT_TRUE(client.complete(QStringLiteral("s"), hello(), 5).isEmpty());
        EXPECT_EQ(client.lastError(), QStringLiteral("Model file not found: ") + client.modelPath());
        EXPECT_EQ(client.unavailableReason(),
            QStringLiteral("no local model file is configured (download or select one in Preferences → Agent)"));
    }
    QSettings().remove(QStringLiteral("agent/llamaServerPath"));
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", QByteArray("/nonexistent"));
    ZLlmClientLocal client(m_model, m_port);
    EXPECT_FALSE(client.start());
    qputenv("PATH", savedPath);
    EXPECT_EQ(client.lastError(),
        QStringLiteral("llama-server executable not found — place it in the app directory or add it to PATH"));
    EXPECT_EQ(ZSharedLlamaServer::holders(m_port), 0);
}

TEST_F(LlmLocal, TheDefaultClientRereadsTheModelAtEveryStart)
{
    ZTest::writeAll(ZLlmClientLocal::modelDir() + QStringLiteral("a.gguf"), "GGUF a");
    ZTest::writeAll(ZLlmClientLocal::modelDir() + QStringLiteral("b.gguf"), "GGUF b");
    ZLlmModelSpec a;
    a.id = QStringLiteral("a");
    a.fileName = QStringLiteral("a.gguf");
    a.contextSize = 16384;
    ZLlmModelSpec b = a;
    b.id = QStringLiteral("b");
    b.fileName = QStringLiteral("b.gguf");
    ZTestHooks::setLocalModelCatalogue({a, b});
    QSettings().setValue(QStringLiteral("agent/localModelId"), QStringLiteral("a"));

    ZLlmClientLocal rereading;
    rereading.setPort(m_port);
    ZLlmClientLocal fixed(m_model, m_port);
    ASSERT_TRUE(rereading.start()) << rereading.lastError().toStdString();
    QSettings().setValue(QStringLiteral("agent/localModelId"), QStringLiteral("b"));
    ASSERT_TRUE(rereading.start()) << rereading.lastError().toStdString();
    // Another client's model restarts the shared server under both.
    ASSERT_TRUE(fixed.start()) << fixed.lastError().toStdString();
    EXPECT_EQ(startedArguments(),
        (QList<QByteArray>{expectedArguments(ZLlmClientLocal::modelDir() + QStringLiteral("a.gguf"), 16384),
            expectedArguments(ZLlmClientLocal::modelDir() + QStringLiteral("b.gguf"), 16384),
            expectedArguments(m_model)}));
    EXPECT_EQ(ZSharedLlamaServer::holders(m_port), 2);
    EXPECT_EQ(rereading.complete(QStringLiteral("s"), hello(), 5), QStringLiteral("OK"));
}

TEST_F(LlmLocal, TheDefaultClientServesOnThePortOfTheSettings)
{
    const struct
    {
        QVariant stored;
        int port;
    } cases[] = {
        {QVariant(), ZLlmClientLocal::DefaultPort},
        {QVariant(18081), 18081},
        {QVariant(QStringLiteral("18082")), 18082},
        {QVariant(0), ZLlmClientLocal::DefaultPort},
        {QVariant(65536), ZLlmClientLocal::DefaultPort},
        {QVariant(QStringLiteral("http")), ZLlmClientLocal::DefaultPort},
    };
    for (const auto& c : cases) {
        if (c.stored.isValid())
            QSettings().setValue(QStringLiteral("agent/llamaServerPort"), c.stored);
        else
            QSettings().remove(QStringLiteral("agent/llamaServerPort"));
        EXPECT_EQ(ZLlmClientLocal::configuredPort(), c.port) << c.stored.toString().toStdString();
        EXPECT_EQ(ZLlmClientLocal().port(), c.port) << c.stored.toString().toStdString();
    }

    // The server is started on that port and the client talks to it there.
    QSettings().setValue(QStringLiteral("agent/llamaServerPort"), m_port);
    QSettings().setValue(QStringLiteral("agent/localModelPath"), m_model);
    ZLlmClientLocal client;
    ASSERT_TRUE(client.start()) << client.lastError().toStdString();
    EXPECT_EQ(startedArguments(), QList<QByteArray>{expectedArguments(m_model)});
    EXPECT_EQ(client.serverUrl(), QStringLiteral("http://localhost:%1").arg(m_port));
    EXPECT_EQ(client.complete(QStringLiteral("s"), hello(), 5), QStringLiteral("OK"));
}

TEST_F(LlmLocal, DestroyingTheClientWhileItsStartIsParkedLeavesNothing)
{
    QSemaphore parked;
    QSemaphore resume;
    ZTestHooks::setLocalServerStartPause([&] {
        parked.release();
        resume.acquire();
    });
    auto client = std::make_unique<ZLlmClientLocal>(m_model, m_port);
    QFuture<bool> start = client->startAsync();
    parked.acquire();
    // Let the start go on only once the destructor waits for it.
    QTimer::singleShot(0, [&] { resume.release(); });
    client.reset();
    EXPECT_TRUE(start.isFinished());
    EXPECT_FALSE(start.result());
    EXPECT_TRUE(startedArguments().isEmpty());
}

TEST_F(LlmLocal, AvailabilityIsReadFromAPoolThreadDuringRestarts)
{
    ZLlmClientLocal first(m_model, m_port);
    ZTest::writeAll(ZLlmClientLocal::modelDir() + QStringLiteral("other.gguf"), "GGUF other");
    ZLlmClientLocal second(ZLlmClientLocal::modelDir() + QStringLiteral("other.gguf"), m_port);
    QFuture<bool> started = first.startAsync();
    std::atomic<bool> done{false};
    std::atomic<int> seenRunning{0};
    QFuture<void> reader = QtConcurrent::run([&] {
        while (!done) {
            if (first.isAvailable() && first.isRunning())
                ++seenRunning;
            first.unavailableReason();
        }
    });
    // The reader ends with the test, also when an assertion returns early.
    const std::shared_ptr<void> stopReader(nullptr, [&](void*) {
        done = true;
        reader.waitForFinished();
    });
    ASSERT_TRUE(spinUntil([&] { return started.isFinished(); }));
    ASSERT_TRUE(started.result()) << first.lastError().toStdString();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(second.start()) << second.lastError().toStdString();
        ASSERT_TRUE(first.start()) << first.lastError().toStdString();
    }
    done = true;
    reader.waitForFinished();
    EXPECT_GT(seenRunning.load(), 0);
    EXPECT_EQ(startedArguments().size(), 7);
}
