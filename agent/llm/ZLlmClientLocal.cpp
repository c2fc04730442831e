#include "ZLlmClientLocal.h"

#include "ZDataRoot.h"
#include "ZLogging.h"
#include "ZNetworkAccess.h"
#include "ZTestHooks.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
#include <QtConcurrent>

namespace {

constexpr int DefaultPort = 8080;

struct SharedServer
{
    QPointer<QProcess> process;
    int holders = 0;
};

QMutex& serversMutex()
{
    static QMutex mutex;
    return mutex;
}

QHash<int, SharedServer>& servers()
{
    static QHash<int, SharedServer> table;
    return table;
}

QList<ZLlmModelSpec>& catalogueOverride()
{
    static QList<ZLlmModelSpec> models;
    return models;
}

// Runs `work` on the application's thread, where the server processes live.
void onGuiThread(const std::function<void()>& work)
{
    if (QThread::currentThread() == qApp->thread())
        work();
    else
        QMetaObject::invokeMethod(qApp, work, Qt::BlockingQueuedConnection);
}

QString folderInDataRoot(const QString& name)
{
    const QString path = QDir(ZM::dataRoot()).filePath(name);
    QDir().mkpath(path);
    return QDir::cleanPath(path) + QLatin1Char('/');
}

bool serverAnswersHealth(int port)
{
    std::unique_ptr<QNetworkAccessManager> manager = ZNetworkAccess::createManager();
    QNetworkRequest request = ZNetworkAccess::request(QUrl(QStringLiteral("http://127.0.0.1:%1/health").arg(port)));
    request.setTransferTimeout(ZTestHooks::scaledMs(2000));
    QNetworkReply* reply = manager->get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    const bool ok = reply->error() == QNetworkReply::NoError
        && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
    delete reply;
    return ok;
}

} // namespace

ZLlmClientLocal::ZLlmClientLocal()
    : ZLlmClientOpenAi(QString(), QStringLiteral("http://127.0.0.1:%1/v1").arg(DefaultPort), QStringLiteral("local"))
{
    m_port = DefaultPort;
    m_timeoutMs = CloudTimeoutMs;
}

ZLlmClientLocal::~ZLlmClientLocal()
{
    // A start still running uses this client; it hands work to the GUI
    // thread, so that thread keeps serving events until the start ends.
    while (m_start.isRunning()) {
        if (QThread::currentThread() == qApp->thread())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        else
            m_start.waitForFinished();
    }
    release();
}

void ZLlmClientLocal::setPort(int port)
{
    m_port = port;
    m_baseUrl = QStringLiteral("http://127.0.0.1:%1/v1").arg(port);
}

QList<ZLlmModelSpec> ZLlmClientLocal::availableModels()
{
    if (!catalogueOverride().isEmpty())
        return catalogueOverride();
    return {
        {QStringLiteral("qwen2.5-1.5b-instruct"), QStringLiteral("Qwen 2.5 1.5B Instruct (about 1.1 GB)"),
            QStringLiteral("qwen2.5-1.5b-instruct-q4_k_m.gguf"),
            QStringLiteral("https://huggingface.co/Qwen/Qwen2.5-1.5B-Instruct-GGUF/resolve/main/"
                           "qwen2.5-1.5b-instruct-q4_k_m.gguf"),
            QString()},
        {QStringLiteral("llama-3.2-1b-instruct"), QStringLiteral("Llama 3.2 1B Instruct (about 0.8 GB)"),
            QStringLiteral("Llama-3.2-1B-Instruct-Q4_K_M.gguf"),
            QStringLiteral("https://huggingface.co/bartowski/Llama-3.2-1B-Instruct-GGUF/resolve/main/"
                           "Llama-3.2-1B-Instruct-Q4_K_M.gguf"),
            QString()},
    };
}

void ZLlmClientLocal::setCatalogueForTests(const QList<ZLlmModelSpec>& models)
{
    catalogueOverride() = models;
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
    const QString id = settings.value(QStringLiteral("agent/localModelId")).toString();
    if (!id.isEmpty()) {
        for (const ZLlmModelSpec& spec : availableModels()) {
            if (spec.id == id)
                return modelDir() + spec.fileName;
        }
    }
    return settings.value(QStringLiteral("agent/localModelPath")).toString();
}

bool ZLlmClientLocal::downloadModel(const ZLlmModelSpec& spec, const std::function<void(qint64, qint64)>& progress)
{
    m_lastError.clear();
    const QString path = modelDir() + spec.fileName;
    if (QFileInfo::exists(path))
        return true;
    // The transfer goes to a side file, so an interrupted download never
    // looks like a model that is there.
    const QString partial = path + QStringLiteral(".part");
    QFile file(partial);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_lastError = QStringLiteral("Cannot write model file to: ") + path;
        return false;
    }
    const ZNetworkAccess::Download download = ZNetworkAccess::downloadTo(QUrl(spec.url), &file, progress);
    file.close();
    if (download.writeFailed) {
        QFile::remove(partial);
        m_lastError = QStringLiteral("Cannot write model file to: ") + path;
        return false;
    }
    if (!download.ok) {
        QFile::remove(partial);
        m_lastError = download.error;
        return false;
    }
    if (!spec.sha256.isEmpty() && download.sha256 != spec.sha256.toLower()) {
        QFile::remove(partial);
        m_lastError = QStringLiteral("The downloaded model does not match its checksum; it was removed.");
        qCWarning(lcUI).noquote() << "model download: checksum mismatch for" << spec.fileName;
        return false;
    }
    QFile::remove(path);
    if (!QFile::rename(partial, path)) {
        QFile::remove(partial);
        m_lastError = QStringLiteral("Cannot write model file to: ") + path;
        return false;
    }
    return true;
}

QString ZLlmClientLocal::findLlamaServer() const
{
    const QStringList names{QStringLiteral("llama-server"), QStringLiteral("llama-server.exe")};
    const QDir appDir(QCoreApplication::applicationDirPath());
    for (const QString& name : names) {
        const QFileInfo beside(appDir.filePath(name));
        if (beside.isFile() && beside.isExecutable())
            return beside.absoluteFilePath();
    }
    const QFileInfo configured(QSettings().value(QStringLiteral("agent/llamaServerPath")).toString());
    if (!configured.filePath().isEmpty() && configured.isFile() && configured.isExecutable())
        return configured.absoluteFilePath();
    QDirIterator it(serverBinDir(), names, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo found(it.next());
        if (found.isExecutable())
            return found.absoluteFilePath();
    }
    for (const QString& name : names) {
        const QString onPath = QStandardPaths::findExecutable(name);
        if (!onPath.isEmpty())
            return onPath;
    }
    return QString();
}

QFuture<bool> ZLlmClientLocal::startAsync()
{
    m_start = QtConcurrent::run([this] { return start(); });
    return m_start;
}

bool ZLlmClientLocal::start()
{
    m_lastError.clear();
    if (m_modelPath.isEmpty() || !QFileInfo::exists(m_modelPath)) {
        m_lastError = QStringLiteral("Model file not found: ") + m_modelPath;
        return false;
    }
    const QString program = findLlamaServer();
    if (program.isEmpty()) {
        m_lastError
            = QStringLiteral("llama-server executable not found — place it in the app directory or add it to PATH");
        return false;
    }
    QPointer<QProcess> process;
    onGuiThread([&] {
        QMutexLocker lock(&serversMutex());
        SharedServer& shared = servers()[m_port];
        if (!shared.process || shared.process->state() == QProcess::NotRunning) {
            delete shared.process;
            shared.process = new QProcess(qApp);
            shared.process->setProcessChannelMode(QProcess::MergedChannels);
            shared.process->setStandardOutputFile(QProcess::nullDevice());
            shared.process->start(program,
                {QStringLiteral("-m"), m_modelPath, QStringLiteral("--host"), QStringLiteral("127.0.0.1"),
                    QStringLiteral("--port"), QString::number(m_port)});
            shared.process->waitForStarted(5000);
            shared.holders = 0;
        }
        if (!m_holdsServer) {
            m_holdsServer = true;
            ++shared.holders;
        }
        process = shared.process;
    });
    QElapsedTimer clock;
    clock.start();
    const int limit = ZTestHooks::scaledMs(ReadyTimeoutMs);
    while (true) {
        bool running = false;
        onGuiThread([&] { running = process && process->state() == QProcess::Running; });
        if (!running) {
            m_lastError = QStringLiteral("llama-server stopped before it became ready");
            return false;
        }
        if (serverAnswersHealth(m_port))
            return true;
        if (clock.elapsed() >= limit)
            break;
        ZTestHooks::sleepMs(500);
    }
    m_lastError = QStringLiteral("llama-server did not become ready within 30 seconds");
    return false;
}

void ZLlmClientLocal::stop()
{
    if (!m_holdsServer)
        return;
    m_holdsServer = false;
    onGuiThread([this] {
        QMutexLocker lock(&serversMutex());
        SharedServer shared = servers().take(m_port);
        if (shared.process) {
            shared.process->terminate();
            if (!shared.process->waitForFinished(3000)) {
                shared.process->kill();
                shared.process->waitForFinished(3000);
            }
            delete shared.process;
        }
    });
}

void ZLlmClientLocal::release()
{
    if (!m_holdsServer)
        return;
    bool last = false;
    {
        QMutexLocker lock(&serversMutex());
        auto it = servers().find(m_port);
        last = it == servers().end() || --it->holders <= 0;
    }
    if (last)
        stop();
    m_holdsServer = false;
}

bool ZLlmClientLocal::isRunning() const
{
    if (!m_holdsServer)
        return false;
    QMutexLocker lock(&serversMutex());
    const auto it = servers().constFind(m_port);
    return it != servers().constEnd() && it->process && it->process->state() == QProcess::Running;
}
