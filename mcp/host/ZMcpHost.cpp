#include "ZMcpHost.h"

#include "ZBuildTree.h"
#include "ZChildProcess.h"
#include "ZMcpConnections.h"
#include "ZExclusiveServer.h"
#include "ZLogging.h"
#include "ZMcpCatalog.h"
#include "ZMcpToolNames.h"
#include "ZMcpWire.h"
#include "ZTestHooks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

// The last line of a step's output, without colour codes: what Claude Code
// printed as its error.
QString lastOutputLine(const QString& output)
{
    static const QRegularExpression codes(QStringLiteral("\x1b\\[[0-9;?]*[A-Za-z]"));
    const QString trimmed = output.trimmed();
    QString line = trimmed.mid(trimmed.lastIndexOf(QLatin1Char('\n')) + 1).trimmed();
    return line.remove(codes).trimmed();
}

struct ClaudeRun
{
    QString program;
    QList<QStringList> steps;
    std::function<void(const QString&)> done;
    int next = 0;
};

void runNextStep(QObject* context, std::shared_ptr<ClaudeRun> run)
{
    if (run->next >= run->steps.size()) {
        run->done(QString());
        return;
    }
    const QStringList arguments = run->steps.at(run->next++);
    auto* process = new QProcess(context);
    process->setProcessChannelMode(QProcess::MergedChannels);
    ZChildProcess::endWithZelmor(*process);
    auto* timer = new QTimer(process);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, process, [process] { process->kill(); });
    QObject::connect(process, &QProcess::errorOccurred, context, [process, run](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        run->done(QStringLiteral("Claude Code could not be started (%1).").arg(process->errorString()));
    });
    QObject::connect(
        process, &QProcess::finished, context, [context, process, run](int exitCode, QProcess::ExitStatus status) {
            const QString output = QString::fromUtf8(process->readAll());
            process->deleteLater();
            const bool failed = status != QProcess::NormalExit || exitCode != 0;
            // Exit code 0 with the plugin installed but its bridge path not
            // applied is no success either.
            QString problem = failed ? lastOutputLine(output) : ZMcpCatalog::claudeCodeOutputProblem(output);
            if (failed && problem.isEmpty())
                problem = QStringLiteral("Claude Code stopped without finishing.");
            if (!problem.isEmpty()) {
                run->done(problem);
                return;
            }
            runNextStep(context, run);
        });
    timer->start(ZTestHooks::scaledMs(ZMcpHost::ClaudeStepTimeoutMs));
    process->start(run->program, arguments, QIODevice::ReadWrite);
}

struct PathOverride
{
    bool active = false;
    QString bridge;
    QString pluginDir;
};

PathOverride& pathOverride()
{
    static PathOverride paths;
    return paths;
}

int& developerOverride()
{
    static int developer = -1;
    return developer;
}

} // namespace

void ZTestHooks::setMcpPaths(const QString& bridge, const QString& pluginDir)
{
    pathOverride() = {true, bridge, pluginDir};
}

void ZTestHooks::resetMcpPaths()
{
    pathOverride() = PathOverride();
}

ZMcpHost::ZMcpHost(QObject* parent)
    : QObject(parent)
{
    // File reads of many clients at once; the disk, not the processor, is
    // what they wait for.
    m_readers.setMaxThreadCount(4);
    // Searches are work for a processor: one thread for each but the one
    // the windows keep.
    m_searchers.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
}

ZMcpHost::~ZMcpHost()
{
    if (m_connections) {
        // No read starts once the connections have shut down; the running
        // ones end before the thread their answers go to.
        ZMcpConnections* connections = m_connections;
        QMetaObject::invokeMethod(
            connections, [connections] { connections->shutDown(); }, Qt::BlockingQueuedConnection);
        m_readers.waitForDone();
        m_searchers.waitForDone();
        m_connectionsThread->quit();
        m_connectionsThread->wait();
        delete m_connections;
        delete m_connectionsThread;
    }
    m_readers.waitForDone();
    m_searchers.waitForDone();
}

ZMcpConnections* ZMcpHost::connections()
{
    if (!m_connections) {
        m_connectionsThread = new QThread;
        m_connectionsThread->setObjectName(QStringLiteral("MCP bridges"));
        m_connections = new ZMcpConnections(this, &m_readers, &m_searchers);
        m_connections->moveToThread(m_connectionsThread);
        m_connectionsThread->start();
    }
    return m_connections;
}

ZMcpHost* ZMcpHost::instance()
{
    static QPointer<ZMcpHost> host;
    if (!host)
        host = new ZMcpHost(QCoreApplication::instance());
    return host;
}

bool ZMcpHost::enabledSetting()
{
    return QSettings().value(QStringLiteral("mcp/enabled"), false).toBool();
}

bool ZMcpHost::askBeforeApplySetting()
{
    return QSettings().value(QStringLiteral("mcp/askBeforeApply"), true).toBool();
}

QString ZMcpHost::bridgePath()
{
    if (pathOverride().active)
        return pathOverride().bridge;
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("zelmor-mcp"));
    if (QFileInfo(beside).isFile())
        return QDir::fromNativeSeparators(QDir::cleanPath(beside));
    // Only a program run from its build tree looks above its own folder: in
    // an installed copy a planted zelmor-mcp there would be registered as
    // the MCP server command.
    if (!isDeveloperBuild())
        return QString();
    const QString release = findUpFromAppDir(QStringLiteral("mcp/bridge/release/zelmor-mcp"));
    return release.isEmpty() ? findUpFromAppDir(QStringLiteral("mcp/bridge/zelmor-mcp")) : release;
}

QString ZMcpHost::claudeCodePluginDir()
{
    if (pathOverride().active)
        return pathOverride().pluginDir;
    static const QString manifest = QStringLiteral("/.claude-plugin/marketplace.json");
    // Installed: <prefix>/bin/zelmor beside <prefix>/share/zelmor/integrations/claude-code.
    const QString installed = QDir(QCoreApplication::applicationDirPath())
                                  .filePath(QStringLiteral("../share/zelmor/integrations/claude-code"));
    if (QFileInfo::exists(installed + manifest))
        return QDir::fromNativeSeparators(QDir::cleanPath(installed));
    if (!isDeveloperBuild())
        return QString();
    const QString found = findUpFromAppDir(QStringLiteral("integrations/claude-code") + manifest);
    return found.isEmpty() ? QString() : found.chopped(manifest.size());
}

bool ZMcpHost::isDeveloperBuild()
{
    if (developerOverride() >= 0)
        return developerOverride() == 1;
#ifdef ZM_BUILD_TREE
    return zmRunsFromBuildTree(QStringLiteral(ZM_BUILD_TREE));
#else
    return false;
#endif
}

void ZTestHooks::setMcpDeveloperBuild(int developer)
{
    developerOverride() = developer;
}

QString findUpFrom(const QString& start, const QString& relative)
{
    QDir dir(start);
    for (int level = 0; level < 8; ++level) {
        const QString candidate = dir.filePath(relative);
        if (QFileInfo::exists(candidate))
            return QDir::fromNativeSeparators(QDir::cleanPath(candidate));
        if (!dir.cdUp())
            return QString();
    }
    return QString();
}

QString findUpFromAppDir(const QString& relative)
{
    return findUpFrom(QCoreApplication::applicationDirPath(), relative);
}

QJsonObject readJsonObjectFile(const QString& path)
{
    QFile file(path);
    // Claude Code's own files are small; a huge one is not read whole.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 16 * 1024 * 1024)
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

QString ZMcpHost::shippedClaudeCodePluginVersion()
{
    const QString dir = claudeCodePluginDir();
    if (dir.isEmpty())
        return QString();
    return ZMcpCatalog::pluginManifestVersion(
        readJsonObjectFile(dir + QStringLiteral("/plugins/zelmor/.claude-plugin/plugin.json")));
}

QString ZMcpHost::installedClaudeCodePluginVersion()
{
    // Set, even to an empty text, the variable names the folder.
    const QString config = qEnvironmentVariableIsSet("CLAUDE_CONFIG_DIR")
        ? qEnvironmentVariable("CLAUDE_CONFIG_DIR")
        : QDir::homePath() + QStringLiteral("/.claude");
    return ZMcpCatalog::claudeCodeInstalledVersion(
        readJsonObjectFile(QDir(config).filePath(QStringLiteral("plugins/installed_plugins.json"))));
}

int ZMcpHost::claudeCodePluginState()
{
    return ZMcpCatalog::claudeCodePluginState(shippedClaudeCodePluginVersion(), installedClaudeCodePluginVersion());
}

void ZMcpHost::applySettings()
{
    if (enabledSetting()) {
        if (isListening()) {
            // A running service is not restarted.
            emit statusChanged();
            return;
        }
        if (!m_server) {
            m_server = new QLocalServer(this);
            connect(m_server, &QLocalServer::newConnection, this, &ZMcpHost::onNewConnection);
        }
        const QString name = ZMcpWire::serverName();
        bool busy = false;
        QString error;
        if (listenExclusive(m_server, name, &busy, &error)) {
            m_error.clear();
            qCInfo(lcUI) << "MCP host"
                         << "listening on" << name << m_error;
        } else {
            m_error = busy ? tr("another Zelmor window process is already connected to AI apps")
                           : (error.isEmpty() ? m_server->errorString() : error);
            qCInfo(lcUI) << "MCP host"
                         << "could not listen on" << name << m_error;
        }
    } else {
        if (isListening()) {
            releaseExclusive(m_server);
            ZMcpConnections* open = connections();
            QMetaObject::invokeMethod(open, [open] { open->closeAll(); }, Qt::QueuedConnection);
            qCInfo(lcUI) << "MCP host stopped";
        }
        m_error.clear();
    }
    emit statusChanged();
}

bool ZMcpHost::isListening() const
{
    return m_server && m_server->isListening();
}

QString ZMcpHost::statusText() const
{
    if (isListening())
        return tr("On — AI apps can connect.");
    if (m_error.isEmpty())
        return tr("Off.");
    return tr("Not available: %1").arg(m_error);
}

void ZMcpHost::onNewConnection()
{
    // Peers of another user are closed here before a byte of theirs is read.
    while (QLocalSocket* socket = nextSameUserConnection(m_server)) {
        // From here on the connection is read and written on the connections
        // thread, so no client's traffic waits for the windows.
        ZMcpConnections* open = connections();
        const quint64 connection = ++m_lastConnection;
        socket->setParent(nullptr);
        socket->moveToThread(open->thread());
        QMetaObject::invokeMethod(
            open, [open, socket, connection] { open->adopt(socket, connection); }, Qt::QueuedConnection);
        qCInfo(lcUI) << "MCP bridge connected";
    }
}

bool ZTestHooks::feedMcpHost(ZMcpHost& host, ZMcpLineReader& reader, const QByteArray& bytes,
    const std::function<void(const QByteArray&)>& write)
{
    // The lines go through the connections thread as a bridge's do; the
    // replies come back to `write` on the host's thread.
    ZMcpReplyContext base;
    base.write = write;
    base.home = &host;
    ZMcpConnections* connections = host.connections();
    bool kept = false;
    QMetaObject::invokeMethod(
        connections, [&] { kept = connections->feed(reader, bytes, base); }, Qt::BlockingQueuedConnection);
    return kept;
}

void ZTestHooks::settleMcpHost(ZMcpHost& host)
{
    // A read ends on the pool and hands its answer to the connections
    // thread, which may start the next one; the replies and the window
    // calls then wait on the host's thread, and a window call may queue a
    // read again.
    ZMcpConnections* connections = host.connections();
    const auto readsIdle = [connections] {
        bool idle = false;
        QMetaObject::invokeMethod(
            connections,
            [&] {
                idle = connections->m_reads.isEmpty() && connections->m_readsRunning == 0
                    && connections->m_searches.isEmpty() && connections->m_searchesRunning == 0;
            },
            Qt::BlockingQueuedConnection);
        return idle;
    };
    for (;;) {
        do {
            host.m_readers.waitForDone();
            host.m_searchers.waitForDone();
        } while (!readsIdle());
        QCoreApplication::processEvents();
        if (host.m_pendingCalls.isEmpty() && !host.m_callsScheduled && readsIdle())
            return;
    }
}

void ZMcpHost::takeCall(
    const ZMcpReplyContext& context, const QString& name, const QJsonObject& arguments, const QString& client)
{
    // A board no window shows is read from its files like the library.
    if (name == QLatin1String("get_environment")
        && !windowForEnv(trimmedBaseName(arguments.value(QStringLiteral("env")).toString(), QStringLiteral(".env")))) {
        ZMcpConnections* open = connections();
        QMetaObject::invokeMethod(
            open, [open, context, name, arguments] { open->queueRead(context, name, arguments); },
            Qt::QueuedConnection);
        return;
    }
    // A search is checked here once. Refused, it is answered at once, as
    // callTool words it; else it reads the window's index on a pool thread
    // of its own connection: the windows and the other callers wait for
    // none of it.
    if (name == QLatin1String("search_items")) {
        const QJsonObject tool = ZMcpCatalog::tool(name);
        SearchCall call;
        QJsonObject refused = schemaRefusal(tool, name, arguments);
        if (refused.isEmpty())
            refused = checkSearch(arguments, &call);
        if (!refused.isEmpty()) {
            sendWireReply(context, {{QStringLiteral("result"), withinLimit(name, resultLimit(tool), refused)}});
            return;
        }
        if (std::function<QJsonObject()> search = searchAwayFromTheWindows(call, client)) {
            ZMcpConnections* open = connections();
            QMetaObject::invokeMethod(
                open, [open, context, search] { open->queueWork(context, search); }, Qt::QueuedConnection);
            return;
        }
    }
    // Each bridge connection is one caller; the window-side calls are taken
    // one per caller in turn, so a client that sends many waits behind
    // nobody but itself.
    const QString caller = QString::number(context.connection);
    m_pendingCalls.append(caller, PendingCall{context, name, arguments, client});
    scheduleCalls();
}

void ZMcpHost::connectionClosed(quint64 connection)
{
    const QString caller = QString::number(connection);
    m_pendingCalls.remove(caller);
}

void ZMcpHost::scheduleCalls()
{
    if (m_callsScheduled || m_pendingCalls.isEmpty())
        return;
    m_callsScheduled = true;
    QMetaObject::invokeMethod(this, &ZMcpHost::answerNextCall, Qt::QueuedConnection);
}

void ZMcpHost::answerNextCall()
{
    m_callsScheduled = false;
    if (m_pendingCalls.isEmpty())
        return;
    const auto [caller, call] = m_pendingCalls.takeNext();
    const ZMcpReplyContext context = call.context;
    callTool(
        call.name, call.arguments, call.client,
        [context](const QJsonObject& result) {
            sendWireReply(context, {{QStringLiteral("result"), result}});
        },
        caller);
    scheduleCalls();
}

QByteArray wireReplyLine(const ZMcpReplyContext& context, const QJsonObject& reply)
{
    QJsonObject message = reply;
    message.insert(QStringLiteral("wire"), ZMcpWire::kWireVersion);
    message.insert(QStringLiteral("id"), context.id);
    return ZMcpWire::encode(message);
}

namespace {

// Whether the context's reply belongs to another thread than this one.
bool awayFromHome(const ZMcpReplyContext& context)
{
    return context.home && context.home->thread() != QThread::currentThread();
}

} // namespace

void writeWireLine(const ZMcpReplyContext& context, const QByteArray& line)
{
    if (awayFromHome(context)) {
        QMetaObject::invokeMethod(
            context.home, [context, line] { writeWireLine(context, line); }, Qt::QueuedConnection);
        return;
    }
    if (context.write) {
        context.write(line);
        return;
    }
    if (!context.socket || context.socket->state() != QLocalSocket::ConnectedState)
        return;
    context.socket->write(line);
    context.socket->flush();
}

void sendWireReply(const ZMcpReplyContext& context, const QJsonObject& reply)
{
    // Encoded where it is written: a long answer costs the windows nothing.
    if (awayFromHome(context)) {
        QMetaObject::invokeMethod(
            context.home, [context, reply] { sendWireReply(context, reply); }, Qt::QueuedConnection);
        return;
    }
    writeWireLine(context, wireReplyLine(context, reply));
}

void ZMcpHost::refreshClaudeCodePluginLater()
{
    QTimer::singleShot(ZTestHooks::scaledMs(RefreshDelayMs), this, [this] {
        const QString shipped = shippedClaudeCodePluginVersion();
        const QString installed = installedClaudeCodePluginVersion();
        if (ZMcpCatalog::claudeCodePluginState(shipped, installed) != 2)
            return;
        QSettings settings;
        if (settings.value(QStringLiteral("mcp/claudeCodeRefreshTried")).toString() == shipped)
            return;
        const QString program = QStandardPaths::findExecutable(QStringLiteral("claude"));
        if (program.isEmpty())
            return;
        // Recorded first: a refresh that fails is not tried again for this version.
        settings.setValue(QStringLiteral("mcp/claudeCodeRefreshTried"), shipped);
        qCInfo(lcUpdate) << "Claude Code has the Zelmor plugin from" << installed << "- refreshing it to" << shipped;
        runClaudeCli(this, program, ZMcpCatalog::claudeCodeRefreshSteps(), [installed, shipped](const QString& error) {
            if (!error.isEmpty())
                qCWarning(lcUpdate) << "Claude Code plugin refresh did not finish:" << error;
            else
                qCInfo(lcUpdate) << "Claude Code plugin refreshed from" << installed << "to" << shipped;
            emit instance()->claudeCodeRefreshFinished(error);
        });
    });
}

void ZMcpHost::runClaudeCli(QObject* context, const QString& program, const QList<QStringList>& steps,
    const std::function<void(const QString&)>& done)
{
    auto run = std::make_shared<ClaudeRun>();
    run->program = program;
    run->steps = steps;
    run->done = done;
    runNextStep(context, run);
}
