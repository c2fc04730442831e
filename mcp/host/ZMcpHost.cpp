#include "ZMcpHost.h"

#include "ZExclusiveServer.h"
#include "ZLogging.h"
#include "ZMcpCatalog.h"
#include "ZMcpWire.h"
#include "ZTestHooks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTimer>

#include <memory>

namespace {

QJsonObject readObject(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > 4 * 1024 * 1024)
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

QString withoutColourCodes(QString text)
{
    static const QRegularExpression codes(QStringLiteral("\x1b\\[[0-9;?]*[A-Za-z]"));
    return text.remove(codes).trimmed();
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
            const QString output = withoutColourCodes(QString::fromUtf8(process->readAll()));
            process->deleteLater();
            if (status != QProcess::NormalExit) {
                run->done(QStringLiteral("Claude Code stopped without finishing."));
                return;
            }
            QString problem = exitCode != 0 ? output : ZMcpCatalog::claudeCodeOutputProblem(output);
            if (exitCode != 0 && problem.isEmpty())
                problem = QStringLiteral("Claude Code stopped without finishing.");
            if (!problem.isEmpty()) {
                run->done(problem);
                return;
            }
            runNextStep(context, run);
        });
    timer->start(ZTestHooks::scaledMs(ZMcpHost::ClaudeStepTimeoutMs));
    process->start(run->program, arguments);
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

} // namespace

void ZMcpHost::setPathsForTests(const QString& bridge, const QString& pluginDir)
{
    pathOverride() = {true, bridge, pluginDir};
}

void ZMcpHost::resetPathsForTests()
{
    pathOverride() = PathOverride();
}

ZMcpHost::ZMcpHost(QObject* parent)
    : QObject(parent)
{ }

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
    const QDir appDir(QCoreApplication::applicationDirPath());
    const QFileInfo beside(appDir.filePath(QStringLiteral("zelmor-mcp")));
    if (beside.isFile() && beside.isExecutable())
        return beside.absoluteFilePath();
    // A development tree: the build folder holds mcp/bridge/zelmor-mcp.
    QDir dir = appDir;
    for (int up = 0; up < 4 && dir.cdUp(); ++up) {
        const QFileInfo built(dir.filePath(QStringLiteral("mcp/bridge/zelmor-mcp")));
        if (built.isFile() && built.isExecutable())
            return built.absoluteFilePath();
    }
    return QString();
}

QString ZMcpHost::claudeCodePluginDir()
{
    if (pathOverride().active)
        return pathOverride().pluginDir;
    QDir dir(QCoreApplication::applicationDirPath());
    for (int up = 0; up < 5; ++up) {
        for (const char* relative : {"integrations/claude-code", "share/zelmor/integrations/claude-code"}) {
            const QString candidate = dir.filePath(QLatin1String(relative));
            if (QFileInfo::exists(candidate + QStringLiteral("/plugins/zelmor/.claude-plugin/plugin.json")))
                return QDir::cleanPath(candidate);
        }
        if (!dir.cdUp())
            break;
    }
    return QString();
}

QString ZMcpHost::shippedClaudeCodePluginVersion()
{
    const QString dir = claudeCodePluginDir();
    if (dir.isEmpty())
        return QString();
    return ZMcpCatalog::pluginManifestVersion(
        readObject(dir + QStringLiteral("/plugins/zelmor/.claude-plugin/plugin.json")));
}

QString ZMcpHost::installedClaudeCodePluginVersion()
{
    QString config = qEnvironmentVariable("CLAUDE_CONFIG_DIR");
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.claude");
    return ZMcpCatalog::claudeCodeInstalledVersion(
        readObject(config + QStringLiteral("/plugins/installed_plugins.json")));
}

int ZMcpHost::claudeCodePluginState()
{
    return ZMcpCatalog::claudeCodePluginState(shippedClaudeCodePluginVersion(), installedClaudeCodePluginVersion());
}

void ZMcpHost::applySettings()
{
    if (enabledSetting()) {
        if (!isListening()) {
            if (!m_server)
                m_server = new QLocalServer(this);
            bool busy = false;
            QString error;
            if (listenExclusive(m_server, ZMcpWire::serverName(), &busy, &error)) {
                m_error.clear();
                qCInfo(lcUI) << "MCP host: listening";
            } else {
                m_error = busy ? QStringLiteral("another Zelmor is already serving AI apps") : error;
                qCWarning(lcUI).noquote() << "MCP host: cannot listen:" << m_error;
            }
        }
    } else {
        if (m_server)
            releaseExclusive(m_server);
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
        return QStringLiteral("On — AI apps can connect.");
    if (m_error.isEmpty())
        return QStringLiteral("Off.");
    return QStringLiteral("Not available: %1").arg(m_error);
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
