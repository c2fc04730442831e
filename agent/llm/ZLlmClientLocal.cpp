#include "ZLlmClientLocal.h"

#include "ZDataRoot.h"
#include "ZLlmHttp.h"
#include "ZLlmReplies.h"
#include "ZLogging.h"
#include "ZNetworkAccess.h"
#include "ZPathUtils.h"
#include "ZSharedLlamaServer.h"
#include "ZTestHooks.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtConcurrent>

#include <unistd.h>

namespace {

QList<ZLlmModelSpec>& catalogueOverride()
{
    static QList<ZLlmModelSpec> models;
    return models;
}

std::function<void()>& startPause()
{
    static std::function<void()> pause;
    return pause;
}

bool onGuiThreadNow()
{
    // Once the application is gone (a client that outlives it) no other
    // thread can take the work: it runs where it is asked.
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// Runs `work` on the GUI thread, where the server processes live, and
// returns when it has run.
void onGuiThread(const std::function<void()>& work)
{
    if (onGuiThreadNow())
        work();
    else
        QMetaObject::invokeMethod(QCoreApplication::instance(), work, Qt::BlockingQueuedConnection);
}

QString folderInDataRoot(const QString& name)
{
    const QString path = QDir(ZM::dataRoot()).filePath(name);
    QDir().mkpath(path);
    return QDir::cleanPath(path) + QLatin1Char('/');
}

void waitMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

ZLlmModelSpec hubModel(const char* id, const char* label, const char* repository, const char* fileName,
    const char* sha256, qint64 sizeBytes)
{
    return {QLatin1String(id), QString::fromUtf8(label),
        QStringLiteral("https://huggingface.co/%1/resolve/main/%2")
            .arg(QLatin1String(repository), QLatin1String(fileName)),
        QLatin1String(fileName), QLatin1String(sha256), sizeBytes, 16384};
}

} // namespace

ZLlmClientLocal::ZLlmClientLocal()
    : m_modelPath(configuredModelPath())
    , m_port(configuredPort())
    , m_network(ZNetworkAccess::createManager())
{ }

ZLlmClientLocal::ZLlmClientLocal(const QString& modelPath, int port)
    : m_modelPath(modelPath)
    , m_port(port)
    , m_rereadsModelPath(false)
    , m_network(ZNetworkAccess::createManager())
{ }

ZLlmClientLocal::~ZLlmClientLocal()
{
    m_shuttingDown = true;
    if (m_pendingStart.isRunning()) {
        if (onGuiThreadNow()) {
            // The start may be about to hand its process step to this
            // thread: keep delivering events until it has ended, or the two
            // would wait for each other.
            QFutureWatcher<bool> watcher;
            QEventLoop loop;
            QObject::connect(&watcher, &QFutureWatcher<bool>::finished, &loop, &QEventLoop::quit);
            watcher.setFuture(m_pendingStart);
            if (!watcher.isFinished())
                loop.exec();
        } else {
            m_pendingStart.waitForFinished();
        }
    }
    if (m_holdsServer)
        onGuiThread([this] { ZSharedLlamaServer::release(m_port); });
    m_serverProcess = nullptr;
}

// ---- Catalogue.

QList<ZLlmModelSpec> ZLlmClientLocal::availableModels()
{
    if (!catalogueOverride().isEmpty())
        return catalogueOverride();
    // The digests could not be looked up when this was written; without one
    // a download is held to the file's size and GGUF header.
    return {
        hubModel("qwen3-4b-instruct-2507", "Qwen3 4B Instruct 2507 (Q4_K_M, ~2.4 GB) — recommended, best quality",
            "unsloth/Qwen3-4B-Instruct-2507-GGUF", "Qwen3-4B-Instruct-2507-Q4_K_M.gguf", "", 2497281120),
        hubModel("llama-3.2-3b-instruct", "Llama 3.2 3B Instruct (Q4_K_M, ~1.9 GB) — balanced",
            "bartowski/Llama-3.2-3B-Instruct-GGUF", "Llama-3.2-3B-Instruct-Q4_K_M.gguf", "", 2019377696),
        hubModel("qwen3-1.7b", "Qwen3 1.7B (Q8_0, ~1.7 GB) — fast, strong for its size", "Qwen/Qwen3-1.7B-GGUF",
            "Qwen3-1.7B-Q8_0.gguf", "", 1834426016),
        hubModel("llama-3.2-1b-instruct", "Llama 3.2 1B Instruct (Q4_K_M, ~0.8 GB) — smallest option",
            "bartowski/Llama-3.2-1B-Instruct-GGUF", "Llama-3.2-1B-Instruct-Q4_K_M.gguf", "", 807694464),
    };
}

void ZTestHooks::setLocalModelCatalogue(const QList<ZLlmModelSpec>& models)
{
    catalogueOverride() = models;
}

bool ZLlmClientLocal::specForId(const QString& id, ZLlmModelSpec& spec)
{
    if (id.isEmpty())
        return false;
    for (const ZLlmModelSpec& entry : availableModels()) {
        if (entry.id == id) {
            spec = entry;
            return true;
        }
    }
    return false;
}

QString ZLlmClientLocal::modelDir()
{
    return folderInDataRoot(QStringLiteral("models"));
}

QString ZLlmClientLocal::serverBinDir()
{
    return folderInDataRoot(QStringLiteral("llama-server"));
}

QString ZLlmClientLocal::configuredModelPath()
{
    QSettings settings;
    ZLlmModelSpec spec;
    if (specForId(settings.value(QStringLiteral("agent/localModelId")).toString(), spec))
        return modelDir() + spec.fileName;
    return settings.value(QStringLiteral("agent/localModelPath")).toString();
}

int ZLlmClientLocal::configuredPort()
{
    bool ok = false;
    const int port = QSettings().value(QStringLiteral("agent/llamaServerPort")).toInt(&ok);
    return ok && port >= 1 && port <= 65535 ? port : DefaultPort;
}

int ZLlmClientLocal::contextSizeForPath(const QString& path)
{
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (name.isEmpty())
        return 8192;
    for (const ZLlmModelSpec& spec : availableModels()) {
        if (spec.fileName == name)
            return spec.contextSize;
    }
    return 8192;
}

// ---- Download.

bool ZLlmClientLocal::downloadModel(const ZLlmModelSpec& spec, const std::function<void(qint64, qint64)>& progress)
{
    m_lastError.clear();
    if (!ZPathUtils::isSafeFileName(spec.fileName)) {
        m_lastError = QStringLiteral("Unsafe model file name: ") + spec.fileName;
        return false;
    }
    const QString target = modelDir() + spec.fileName;
    const QFileInfo present(target);
    if (present.isFile() && (spec.sizeBytes <= 0 || present.size() == spec.sizeBytes))
        return true;
    // The transfer goes to a side file, so an interrupted download never
    // looks like a model that is there, and a leftover of another size is
    // replaced only by a checked file.
    const QString partial = target + QStringLiteral(".part");
    QFile file(partial);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_lastError = QStringLiteral("Cannot write model file to: ") + target;
        return false;
    }
    QNetworkRequest request = ZNetworkAccess::request(QUrl(spec.url));
    request.setTransferTimeout(0);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    m_network->setTransferTimeout(0);
    std::unique_ptr<QNetworkReply> reply(m_network->get(request));
    reply->setReadBufferSize(1024 * 1024);

    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 written = 0;
    QString failure;
    QEventLoop loop;
    QTimer stall;
    stall.setSingleShot(true);
    stall.setInterval(ZTestHooks::scaledMs(DownloadStallMs));
    QObject::connect(&stall, &QTimer::timeout, &loop, [&] {
        failure = QStringLiteral("Download stalled for 60 seconds");
        loop.quit();
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        stall.start();
        while (failure.isEmpty() && reply->bytesAvailable() > 0) {
            const QByteArray chunk = reply->read(256 * 1024);
            if (spec.sizeBytes > 0 && written + chunk.size() > spec.sizeBytes) {
                failure = QStringLiteral("Checksum mismatch: ") + spec.fileName;
                break;
            }
            if (file.write(chunk) != chunk.size()) {
                failure = QStringLiteral("Cannot write model file to: ") + target;
                break;
            }
            hash.addData(chunk);
            written += chunk.size();
        }
        if (!failure.isEmpty())
            loop.quit();
    });
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64 total) {
        stall.start();
        if (progress)
            progress(received, total);
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    stall.start();
    if (!reply->isFinished())
        loop.exec();
    stall.stop();
    if (failure.isEmpty() && !reply->isFinished())
        failure = QStringLiteral("Download stalled for 60 seconds");
    if (failure.isEmpty() && reply->error() != QNetworkReply::NoError)
        failure = reply->errorString();
    if (!failure.isEmpty())
        reply->abort();
    reply.reset();

    if (failure.isEmpty() && (!file.flush() || ::fsync(file.handle()) != 0))
        failure = QStringLiteral("Cannot write model file to: ") + target;
    file.close();
    if (failure.isEmpty() && !verifyDownload(spec, partial, written, QString::fromLatin1(hash.result().toHex())))
        failure = QStringLiteral("Checksum mismatch: ") + spec.fileName;
    if (failure.isEmpty()) {
        QFile::remove(target);
        if (!QFile::rename(partial, target))
            failure = QStringLiteral("Cannot write model file to: ") + target;
    }
    if (!failure.isEmpty()) {
        QFile::remove(partial);
        m_lastError = failure;
        qCWarning(lcUI).noquote() << "model download of" << spec.fileName << "failed:" << failure;
        return false;
    }
    return true;
}

bool ZLlmClientLocal::verifyDownload(
    const ZLlmModelSpec& spec, const QString& partial, qint64 written, const QString& digest)
{
    if (spec.sizeBytes > 0 && written != spec.sizeBytes)
        return false;
    if (!spec.sha256.isEmpty())
        return digest == spec.sha256.toLower();
    // No digest to hold it to: it must at least be a GGUF file.
    QFile file(partial);
    return file.open(QIODevice::ReadOnly) && file.read(4) == "GGUF";
}

// ---- Server.

QString ZLlmClientLocal::findLlamaServer() const
{
    const QDir appDir(QCoreApplication::applicationDirPath());
    for (const char* name : {"llama-server", "llama-server.exe"}) {
        const QFileInfo beside(appDir.filePath(QLatin1String(name)));
        if (beside.isFile() && beside.isExecutable())
            return beside.absoluteFilePath();
    }
    const QString configuredPath = QSettings().value(QStringLiteral("agent/llamaServerPath")).toString();
    const QFileInfo configured(configuredPath);
    if (!configuredPath.isEmpty() && configured.isFile() && configured.isExecutable())
        return configured.absoluteFilePath();
    // Links are skipped both as folders and as files: whatever runs from
    // here must really lie below the program's own folder.
    QDirIterator it(serverBinDir(), QDir::Files | QDir::NoSymLinks | QDir::Dirs | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo found(it.next());
        if (found.isSymLink() || !found.isFile())
            continue;
        if (found.fileName().compare(QLatin1String("llama-server"), Qt::CaseInsensitive) == 0 && found.isExecutable())
            return found.absoluteFilePath();
    }
    return QStandardPaths::findExecutable(QStringLiteral("llama-server"));
}

void ZTestHooks::setLocalServerStartPause(std::function<void()> pause)
{
    startPause() = std::move(pause);
}

void ZLlmClientLocal::setModelPath(const QString& path)
{
    QMutexLocker lock(&m_pathMutex);
    m_modelPath = path;
}

QString ZLlmClientLocal::modelPath() const
{
    QMutexLocker lock(&m_pathMutex);
    return m_modelPath;
}

QFuture<bool> ZLlmClientLocal::startAsync()
{
    m_pendingStart = QtConcurrent::run([this] { return start(); });
    return m_pendingStart;
}

bool ZLlmClientLocal::start()
{
    m_lastError.clear();
    if (m_rereadsModelPath)
        setModelPath(configuredModelPath());
    const QString path = modelPath();
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        m_lastError = QStringLiteral("Model file not found: ") + path;
        return false;
    }
    const QString program = findLlamaServer();
    if (program.isEmpty()) {
        m_lastError
            = QStringLiteral("llama-server executable not found — place it in the app directory or add it to PATH");
        return false;
    }
    if (m_shuttingDown)
        return false;
    if (startPause() && !onGuiThreadNow())
        startPause()();
    bool ok = false;
    onGuiThread([&] { ok = serverStep(program); });
    if (!ok)
        return false;
    if (waitForReady(ReadyTimeoutMs))
        return true;
    if (m_shuttingDown) {
        m_lastError = QStringLiteral("llama-server did not become ready within 30 seconds");
        return false;
    }
    // Say why: the program's exit code and the last line it wrote.
    QString detail;
    bool exited = false;
    onGuiThread([&] {
        if (!m_serverProcess || m_serverProcess->state() != QProcess::NotRunning)
            return;
        exited = true;
        detail = QStringLiteral("exit code %1").arg(ZSharedLlamaServer::exitCode(m_port));
        const QString line = ZSharedLlamaServer::lastOutputLine(m_port);
        if (!line.isEmpty())
            detail += QStringLiteral(": ") + line;
    });
    m_lastError = QStringLiteral("llama-server did not become ready within 30 seconds");
    if (exited)
        m_lastError += QStringLiteral(" (") + detail + QLatin1Char(')');
    if (onGuiThreadNow()) {
        ZSharedLlamaServer::stop(m_port);
    } else {
        const int port = m_port;
        QProcess* process = m_serverProcess;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [port, process] {
            // The process may have been let go meanwhile: stop it only when
            // it is still the port's.
            if (ZSharedLlamaServer::process(port) == process)
                ZSharedLlamaServer::stopProcess(process);
        });
    }
    return false;
}

bool ZLlmClientLocal::serverStep(const QString& program)
{
    // A destructor already waiting: take no hold and start nothing.
    if (m_shuttingDown)
        return false;
    if (!m_serverProcess) {
        m_serverProcess = ZSharedLlamaServer::acquire(m_port);
        m_serverState = ZSharedLlamaServer::stateMirror(m_port);
        m_holdsServer.store(true, std::memory_order_release);
    }
    const QString path = modelPath();
    const QStringList arguments{QStringLiteral("--model"), path, QStringLiteral("--port"), QString::number(m_port),
        QStringLiteral("--ctx-size"), QString::number(contextSizeForPath(path)), QStringLiteral("--log-disable"),
        QStringLiteral("--jinja"), QStringLiteral("--reasoning-budget"), QStringLiteral("0")};
    return ZSharedLlamaServer::ensureRunning(m_port, program, arguments, &m_lastError);
}

void ZLlmClientLocal::stop()
{
    if (m_holdsServer)
        onGuiThread([this] { ZSharedLlamaServer::stop(m_port); });
}

bool ZLlmClientLocal::isRunning() const
{
    return m_holdsServer.load(std::memory_order_acquire) && m_serverState && m_serverState->load() == QProcess::Running;
}

bool ZLlmClientLocal::isHealthy() const
{
    return probe(nullptr);
}

bool ZLlmClientLocal::probe(QNetworkAccessManager* manager) const
{
    const ZLlmHttp::Result result = ZLlmHttp::exchange(
        QUrl(serverUrl() + QStringLiteral("/health")), {}, nullptr, ZTestHooks::scaledMs(HealthTimeoutMs), manager);
    return !result.timedOut && !result.tooLarge && result.networkError.isEmpty();
}

bool ZLlmClientLocal::waitForReady(int timeoutMs)
{
    if (timeoutMs < 1000)
        return false;
    const int cycles = timeoutMs / 1000;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        if (m_shuttingDown)
            return false;
        waitMs(ZTestHooks::scaledMs(1000));
        if (m_shuttingDown)
            return false;
        // A held process that has ended will not become ready, and whatever
        // else answers on the port is not our server.
        if (m_holdsServer.load(std::memory_order_acquire) && m_serverState
            && m_serverState->load() == QProcess::NotRunning)
            return false;
        if (isHealthy())
            return true;
    }
    return false;
}

// ---- Client interface.

bool ZLlmClientLocal::isAvailable() const
{
    const QString path = modelPath();
    return !path.isEmpty() && QFileInfo(path).isFile() && isRunning();
}

QString ZLlmClientLocal::unavailableReason() const
{
    const QString path = modelPath();
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return QStringLiteral("no local model file is configured (download or select one in Preferences → Agent)");
    if (isRunning())
        return QString();
    return QStringLiteral("llama-server is not running at %1").arg(serverUrl());
}

QString ZLlmClientLocal::complete(const QString& system, const QJsonArray& messages, int maxTokens)
{
    m_lastError.clear();
    if (!isAvailable()) {
        const QString path = modelPath();
        m_lastError = !path.isEmpty() && QFileInfo(path).isFile()
            ? QStringLiteral("llama-server is not running — call start() first")
            : QStringLiteral("Model file not found: ") + path;
        return QString();
    }
    // The probe and the request go through this thread's manager, so they
    // share a connection.
    if (!probe(nullptr)) {
        m_lastError
            = QStringLiteral("llama-server is not responding — it may have crashed. Call start() to restart it.");
        return QString();
    }
    QJsonArray all{
        QJsonObject{{QStringLiteral("role"), QStringLiteral("system")}, {QStringLiteral("content"), system}}};
    for (const QJsonValue& message : messages)
        all.append(message);
    QJsonObject body{{QStringLiteral("messages"), all}, {QStringLiteral("max_tokens"), maxTokens},
        {QStringLiteral("temperature"), 0.0}, {QStringLiteral("repeat_penalty"), 1.15},
        {QStringLiteral("chat_template_kwargs"), QJsonObject{{QStringLiteral("enable_thinking"), false}}}};
    if (!m_responseSchema.isEmpty()) {
        body.insert(QStringLiteral("response_format"),
            QJsonObject{{QStringLiteral("type"), QStringLiteral("json_schema")},
                {QStringLiteral("json_schema"),
                    QJsonObject{{QStringLiteral("name"), QStringLiteral("commands")},
                        {QStringLiteral("schema"), m_responseSchema}}}});
    }
    const QUrl url(serverUrl() + QStringLiteral("/v1/chat/completions"));
    int status = 0;
    auto send = [&]() -> QByteArray {
        const QByteArray bytes = QJsonDocument(body).toJson(QJsonDocument::Indented);
        const ZLlmHttp::Result result = ZLlmHttp::exchange(url, {}, &bytes, ZTestHooks::scaledMs(RequestTimeoutMs));
        status = result.status;
        if (result.timedOut) {
            status = 0;
            m_lastError = QStringLiteral("Request timed out after 60 seconds");
            return QByteArray();
        }
        if (result.tooLarge) {
            m_lastError = QStringLiteral("Response too large");
            return QByteArray();
        }
        if (!result.networkError.isEmpty()) {
            m_lastError = ZLlmReplies::localError(result);
            return QByteArray();
        }
        return result.body;
    };
    QByteArray answer = send();
    if (answer.isEmpty() && status == 400 && body.contains(QStringLiteral("response_format"))) {
        // An older server that cannot hold replies to a schema: once more without.
        body.remove(QStringLiteral("response_format"));
        m_lastError.clear();
        answer = send();
    }
    if (answer.isEmpty()) {
        if (!m_lastError.isEmpty())
            qCWarning(lcUI).noquote() << "local model request failed:" << m_lastError;
        return QString();
    }
    const ZLlmReplies::Reply reply = ZLlmReplies::localChoices(answer);
    m_lastError = reply.error;
    return reply.text;
}
