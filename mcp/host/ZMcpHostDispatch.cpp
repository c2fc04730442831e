#include "ZMcpHost.h"

#include "ZLogging.h"
#include "ZMcpCatalog.h"
#include "ZMcpProtocol.h"
#include "ZTestHooks.h"

#include <QUuid>

namespace {

std::function<QDateTime()>& clockSlot()
{
    static std::function<QDateTime()> clock;
    return clock;
}

ZMcpWindowSource*& windowSourceSlot()
{
    static ZMcpWindowSource* source = nullptr;
    return source;
}

bool isOpenStatus(const QString& status)
{
    return status == QLatin1String("submitted") || status == QLatin1String("awaiting_user")
        || status == QLatin1String("running");
}

constexpr qint64 kRunKeepSeconds = 7200;
constexpr int kMaxRuns = 100;

} // namespace

void ZTestHooks::setMcpClock(std::function<QDateTime()> clock)
{
    clockSlot() = std::move(clock);
}

QDateTime ZMcpHost::now()
{
    return clockSlot() ? clockSlot()() : QDateTime::currentDateTime();
}

void ZMcpHost::setWindowSource(ZMcpWindowSource* source)
{
    windowSourceSlot() = source;
}

ZMcpWindowSource* ZMcpHost::windowSource()
{
    return windowSourceSlot();
}

QString ZMcpHost::clientLabel(const QString& client)
{
    if (client.trimmed().isEmpty())
        return tr("AI app");
    return client.left(40);
}

void ZMcpHost::callTool(const QString& name, const QJsonObject& arguments, const QString& client, const Reply& reply)
{
    const QJsonObject tool = ZMcpCatalog::tool(name);
    if (tool.isEmpty()) {
        reply(ZMcpProtocol::errorResult(tr("Unknown tool: %1").arg(name)));
        return;
    }
    const QStringList problems
        = ZMcpProtocol::checkArguments(tool.value(QStringLiteral("inputSchema")).toObject(), arguments);
    if (!problems.isEmpty()) {
        reply(ZMcpProtocol::errorResult(
            tr("Invalid arguments for %1: %2.").arg(name, problems.join(QStringLiteral("; ")))));
        return;
    }
    const QString label = clientLabel(client);
    purgeExpired();
    qCInfo(lcUI) << "MCP tool" << name << "from" << label;

    if (name == QLatin1String("find_art"))
        toolFindArt(arguments, reply);
    else if (name == QLatin1String("get_context"))
        reply(toolGetContext());
    else if (name == QLatin1String("get_guide"))
        reply(toolGetGuide());
    else if (name == QLatin1String("list_environments"))
        reply(toolListEnvironments());
    else if (name == QLatin1String("get_environment"))
        reply(toolGetEnvironment(arguments));
    else if (name == QLatin1String("get_item"))
        reply(toolGetItem(arguments));
    else if (name == QLatin1String("search_items"))
        reply(toolSearchItems(arguments));
    else if (name == QLatin1String("list_templates"))
        reply(toolListTemplates());
    else if (name == QLatin1String("get_history"))
        reply(toolGetHistory(arguments));
    else if (name == QLatin1String("import_canvas"))
        toolImportCanvas(arguments, label, reply);
    else if (name == QLatin1String("export_canvas"))
        reply(toolExportCanvas(arguments));
    else if (name == QLatin1String("set_item_image_from_file"))
        reply(toolSetItemImageFromFile(arguments, label));
    else if (name == QLatin1String("copy_item_icon"))
        reply(toolCopyItemIcon(arguments, label));
    else if (name == QLatin1String("export_image"))
        reply(toolExportImage(arguments));
    else if (name == QLatin1String("generate_item_image"))
        reply(toolGenerateItemImage(arguments, label));
    else if (name == QLatin1String("plan"))
        reply(toolPlan(arguments, label));
    else if (name == QLatin1String("apply"))
        reply(toolApply(arguments));
    else if (name == QLatin1String("run_status"))
        reply(toolRunStatus(arguments));
    else if (name == QLatin1String("cancel_run"))
        reply(toolCancelRun(arguments));
    else if (name == QLatin1String("undo"))
        reply(toolUndo(arguments));
    else
        reply(ZMcpProtocol::errorResult(tr("The tool %1 is not implemented in this version of Zelmor.").arg(name)));
}

void ZMcpHost::purgeExpired()
{
    const QDateTime current = now();
    purgeExpiredPlans(current);
    for (auto it = m_runs.begin(); it != m_runs.end();) {
        if (it->finished.isValid() && it->finished.secsTo(current) > kRunKeepSeconds)
            it = m_runs.erase(it);
        else
            ++it;
    }
    while (m_runs.size() > kMaxRuns) {
        auto oldest = m_runs.end();
        for (auto it = m_runs.begin(); it != m_runs.end(); ++it) {
            if (it->finished.isValid() && (oldest == m_runs.end() || it->finished < oldest->finished))
                oldest = it;
        }
        if (oldest == m_runs.end())
            break;
        m_runs.erase(oldest);
    }
}

QJsonObject ZMcpHost::submit(ZExternalRunPanel* panel, const QString& client, const QString& intent,
    const QJsonArray& commands, const QJsonObject& context, bool needsConfirmation, const QString& preview,
    bool restorable, const std::function<QJsonArray(ZAgentRunProgress*)>& work)
{
    // Every outside change waits for the user's approval in a window's
    // agent panel; with none to ask, nothing is written.
    if (!panel)
        return ZMcpProtocol::errorResult(tr("No Zelmor window is open."));
    watchPanel(panel);
    const QString runId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    Run run;
    run.panel = panel;
    run.panelKey = panel;
    run.client = client;
    run.intent = intent;
    run.started = now();
    run.state = {{QStringLiteral("status"), QStringLiteral("submitted")}};
    m_runs.insert(runId, run);

    ZExternalRun request;
    request.runId = runId;
    request.source = client;
    request.intent = intent;
    request.commands = commands;
    request.context = context;
    request.needsConfirmation = needsConfirmation;
    request.preview = preview;
    request.restorable = restorable;
    request.askBeforeApply = askBeforeApplySetting();
    request.work = work;

    QString reason;
    if (!panel->submitExternalRun(request, &reason)) {
        m_runs.remove(runId);
        return ZMcpProtocol::errorResult(reason);
    }
    // The panel may have reported, or even finished, the run already; a
    // panel destroyed inside the call has failed it.
    const QString status = m_runs.value(runId).state.value(QStringLiteral("status")).toString();
    return ZMcpProtocol::structuredResult({{QStringLiteral("runId"), runId}, {QStringLiteral("status"), status},
        {QStringLiteral("message"),
            status == QLatin1String("awaiting_user") ? tr("Waiting for the user to approve in Zelmor. Poll run_status.")
                                                     : tr("Running. Poll run_status.")}});
}

ZMcpWindow* ZMcpHost::windowForEnv(const QString& env)
{
    ZMcpWindowSource* source = windowSource();
    if (env.isEmpty() || !source)
        return nullptr;
    const QList<ZMcpWindow*> windows = source->windows();
    for (ZMcpWindow* window : windows) {
        if (window && window->environmentName().compare(env, Qt::CaseInsensitive) == 0)
            return window;
    }
    return nullptr;
}

ZExternalRunPanel* ZMcpHost::panelFor(const QString& env)
{
    ZMcpWindow* window = windowForEnv(env);
    if (!window && windowSource())
        window = windowSource()->lastActive();
    return window ? window->agentPanel() : nullptr;
}

void ZMcpHost::watchPanel(ZExternalRunPanel* panel)
{
    if (!panel || m_watchedPanels.contains(panel))
        return;
    m_watchedPanels.insert(panel);
    connect(panel, &ZExternalRunPanel::externalRunUpdated, this, &ZMcpHost::onRunUpdated);
    connect(panel, &QObject::destroyed, this, &ZMcpHost::panelGone);
}

void ZMcpHost::panelGone(QObject* panel)
{
    // The guarded pointers already read null here; runs are matched by the
    // identity kept beside them.
    m_watchedPanels.remove(static_cast<ZExternalRunPanel*>(panel));
    for (Run& run : m_runs) {
        if (run.panelKey == panel && isOpenStatus(run.state.value(QStringLiteral("status")).toString()))
            setRunState(run,
                {{QStringLiteral("status"), QStringLiteral("failed")},
                    {QStringLiteral("message"),
                        tr("The Zelmor window closed before the run finished. Check the items before retrying.")}});
    }
}

void ZMcpHost::onRunUpdated(const QString& runId, const QJsonObject& state)
{
    auto it = m_runs.find(runId);
    if (it != m_runs.end())
        setRunState(*it, state);
}

void ZMcpHost::setRunState(Run& run, const QJsonObject& state)
{
    run.state = state;
    const QString status = state.value(QStringLiteral("status")).toString();
    if (!run.finished.isValid()
        && (status == QLatin1String("done") || status == QLatin1String("declined")
            || status == QLatin1String("failed")))
        run.finished = now();
}
