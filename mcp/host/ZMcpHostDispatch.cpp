/*
 * Turns a tool name with JSON arguments into one answer, and keeps the table of changes that
 * outside clients asked an agent panel to make. A call is looked up in the catalogue, checked
 * against its schema and passed to its tool through a reply that enforces the size limit. A change
 * goes from submit either straight to the panel or into that panel's queue; the panel's signals
 * then drive its state, and the end of one run hands over the next waiting one. The run table, the
 * queues and the byte total of ended runs must agree, so a run that has ended changes its state
 * only together with its byte count.
 */
#include "ZMcpHost.h"

#include "ZLogging.h"
#include "ZMcpCatalog.h"
#include "ZMcpProtocol.h"
#include "ZTestHooks.h"

#include "ZAgentResultModel.h"

#include <QJsonDocument>
#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <algorithm>

namespace {

// A function-local static, built on first use and returned by reference, so that the setter and
// now() share one slot without depending on static initialisation order.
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

// The statuses of a run that has not ended. A change still waiting in a queue holds "submitted"
// too, so code that wants only the runs a panel has taken must tell the two apart itself, as
// handOverWaitingRun does.
bool isOpenStatus(const QString& status)
{
    return status == QLatin1String("submitted") || status == QLatin1String("awaiting_user")
        || status == QLatin1String("running");
}

// 2 hours give 7200 s. The test against it is a strict "greater than" on whole seconds, so a run
// ended 7200 s ago stays and one ended 7201 s ago goes.
constexpr qint64 kRunKeepSeconds = qint64(ZMcpHost::RunKeepHours) * 3600;
constexpr int kHandOverRetryMs = 200;
constexpr int kMaxRememberedCallers = 200;
constexpr int kBriefSummaryChars = 500;

// The length of the state as compact UTF-8 JSON, a measure of its memory and not the exact figure.
// It encodes the whole state, so it is taken when a run has ended or is shortened, not on each
// progress report.
qsizetype stateBytes(const QJsonObject& state)
{
    return QJsonDocument(state).toJson(QJsonDocument::Compact).size();
}

// The characters of an answer's text blocks, which a client holds to the
// tool's declared result size.
qsizetype textChars(const QJsonObject& result)
{
    qsizetype chars = 0;
    for (const QJsonValue& block : result.value(QLatin1String("content")).toArray()) {
        // Blocks of other types do not count, nor does anything outside "content". The size is in
        // UTF-16 units, so a character beyond the basic plane, such as most emoji, counts as two.
        if (block.toObject().value(QLatin1String("type")) == QLatin1String("text"))
            chars += block.toObject().value(QLatin1String("text")).toString().size();
    }
    return chars;
}

} // namespace

// A missing entry at any level reads as 0, which withinLimit and callTool take as "no limit".
int ZMcpHost::resultLimit(const QJsonObject& tool)
{
    return tool.value(QLatin1String("_meta")).toObject().value(QLatin1String("anthropic/maxResultSizeChars")).toInt();
}

QJsonObject ZMcpHost::withinLimit(const QString& name, int limit, const QJsonObject& result)
{
    const qsizetype chars = textChars(result);
    // The limit itself is still allowed: with 1000 declared, 1000 characters pass and 1001 are
    // replaced by the error. The answer is never cut, since half a JSON text would be of no use to
    // the client.
    if (limit <= 0 || chars <= limit)
        return result;
    qCWarning(lcUI) << "MCP tool" << name << "answer of" << chars << "characters refused, over" << limit;
    return ZMcpProtocol::errorResult(tr("The answer of %1 would be %2 characters, more than the %3 this tool may "
                                        "return. Ask for less (a smaller limit, or another offset).")
                                         .arg(name)
                                         .arg(chars)
                                         .arg(limit));
}

void ZTestHooks::setMcpClock(std::function<QDateTime()> clock)
{
    clockSlot() = std::move(clock);
}

// An empty clock function, the state before a test sets one, falls back to the system time. Run
// ages are computed from this clock alone, so a test can let runs expire without waiting.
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

// Trimming only decides whether the text is blank; the label itself is cut from the text as it
// came, leading spaces included.
QString ZMcpHost::clientLabel(const QString& client)
{
    if (client.trimmed().isEmpty())
        return tr("AI app");
    return client.left(40);
}

// get_environment is left out because its name does not settle the matter: a board shown in a
// window has to be answered from that window.
bool ZMcpHost::readsFilesOnly(const QString& name)
{
    return name == QLatin1String("get_guide") || name == QLatin1String("list_environments")
        || name == QLatin1String("get_item") || name == QLatin1String("list_templates");
}

// Repeats callTool's schema check and size limit, because calls answered here never pass through
// callTool. It is static and calls static tools only, so it can touch neither the run table nor
// m_caller, which belong to the GUI thread. A tool added to readsFilesOnly needs a branch here as
// well, or it ends in the "Unknown tool" error.
QJsonObject ZMcpHost::answerFileRead(const QString& name, const QJsonObject& arguments)
{
    const QJsonObject tool = ZMcpCatalog::tool(name);
    const QStringList problems
        = ZMcpProtocol::checkArguments(tool.value(QStringLiteral("inputSchema")).toObject(), arguments);
    if (!problems.isEmpty())
        return ZMcpProtocol::errorResult(
            tr("Invalid arguments for %1: %2.").arg(name, problems.join(QStringLiteral("; "))));
    qCInfo(lcUI) << "MCP tool" << name << "read on the pool";
    QJsonObject result;
    if (name == QLatin1String("get_guide"))
        result = toolGetGuide();
    else if (name == QLatin1String("list_environments"))
        result = toolListEnvironments();
    else if (name == QLatin1String("get_item"))
        result = toolGetItem(arguments);
    else if (name == QLatin1String("list_templates"))
        result = toolListTemplates();
    else if (name == QLatin1String("get_environment"))
        result = savedEnvironmentPage(arguments);
    else
        return ZMcpProtocol::errorResult(tr("Unknown tool: %1").arg(ZMcpProtocol::clipped(name)));
    return withinLimit(name, resultLimit(tool), result);
}

QJsonObject ZMcpHost::schemaRefusal(const QJsonObject& tool, const QString& name, const QJsonObject& args)
{
    const QStringList problems
        = ZMcpProtocol::checkArguments(tool.value(QStringLiteral("inputSchema")).toObject(), args);
    if (problems.isEmpty())
        return {};
    return ZMcpProtocol::errorResult(
        tr("Invalid arguments for %1: %2.").arg(name, problems.join(QStringLiteral("; "))));
}

void ZMcpHost::callTool(const QString& name, const QJsonObject& arguments, const QString& client, const Reply& answer,
    const QString& caller)
{
    const QJsonObject tool = ZMcpCatalog::tool(name);
    if (tool.isEmpty()) {
        // The name is the client's own text of any length, so it is clipped before it is echoed.
        answer(ZMcpProtocol::errorResult(tr("Unknown tool: %1").arg(ZMcpProtocol::clipped(name))));
        return;
    }
    // Every answer keeps to the size the catalogue declares for the tool.
    const int limit = resultLimit(tool);
    // Captures by value, since find_art and import_canvas call it after callTool has returned and
    // its arguments are gone. From here on the tools must use `reply`; calling `answer` directly
    // would skip the size check.
    const Reply reply = limit <= 0
        ? answer
        : Reply([answer, name, limit](const QJsonObject& result) { answer(withinLimit(name, limit, result)); });
    if (const QJsonObject refused = schemaRefusal(tool, name, arguments); !refused.isEmpty()) {
        reply(refused);
        return;
    }
    const QString label = clientLabel(client);
    // Calls answer at once, so the caller holds for this call only.
    m_caller = caller.isEmpty() ? label : caller;
    // Runs before the tool, so no tool sees an expired run or plan. There is no timer in this
    // function's path: old entries go when the next call comes.
    purgeExpired();
    qCInfo(lcUI) << "MCP tool" << name << "from" << label;

    // The two tools that answer later get `reply` itself; the others return their result, which is
    // passed on at once. The last branch catches a tool that the catalogue lists but this chain
    // does not handle.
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

// Works in three steps: runs past their keeping time go, then the oldest ended runs lose their
// results while the byte total is too high, then the oldest ended runs go while there are too
// many. Open runs have no valid end time, so no step touches them, even if the table then stays
// above its limit.
void ZMcpHost::purgeExpired()
{
    const QDateTime current = now();
    purgeExpiredPlans(current);
    for (auto it = m_runs.begin(); it != m_runs.end();) {
        if (it->finished.isValid() && it->finished.secsTo(current) > kRunKeepSeconds) {
            // Each removal takes the run's bytes off the total first; otherwise the total would
            // creep up and later runs would lose their results too early.
            m_endedRunBytes -= it->bytes;
            it = m_runs.erase(it);
        } else {
            ++it;
        }
    }
    if (m_endedRunBytes <= EndedRunBytes && m_runs.size() <= MaxKeptRuns)
        return;
    // Oldest ended first: they give up their results, then, past the
    // count, themselves.
    // By key: erasing from a hash moves its other entries.
    QList<QPair<QDateTime, QString>> ended;
    for (auto it = m_runs.cbegin(); it != m_runs.cend(); ++it) {
        if (it->finished.isValid())
            ended.append({it->finished, it.key()});
    }
    // Pairs sort by end time and then by run id, which gives runs that ended at the same moment a
    // fixed order.
    std::sort(ended.begin(), ended.end());
    for (const auto& [finished, key] : std::as_const(ended)) {
        // Checked before each run, so no more results are given up than needed: with 18 MiB in
        // total and an oldest run that shrinks from 3 MiB to 1 KiB, the total falls just above 15
        // MiB and the loop stops.
        if (m_endedRunBytes <= EndedRunBytes)
            break;
        Run& run = m_runs[key];
        // A run already shortened has no "results" left. Shortening it again would count an empty
        // list and overwrite its true counts with zeros.
        if (!run.state.contains(QLatin1String("results")))
            continue;
        run.state = briefState(run.state);
        m_endedRunBytes -= run.bytes;
        run.bytes = stateBytes(run.state);
        m_endedRunBytes += run.bytes;
    }
    for (const auto& [finished, key] : std::as_const(ended)) {
        // With 10003 runs the three that ended first are removed.
        if (m_runs.size() <= MaxKeptRuns)
            break;
        m_endedRunBytes -= m_runs.value(key).bytes;
        m_runs.remove(key);
    }
}

// Whatever is neither "ok" nor "partial" counts as failed, a result without a status included: 10
// results with 6 ok and 1 partial give 3 failed. The three dots are part of the allowed length, so
// a limit of 500 keeps 497 characters and adds them; `summaryChars` must therefore be at least 3.
void ZMcpHost::addCountsAndSummary(QJsonObject& state, const QJsonArray& results, int summaryChars)
{
    int ok = 0;
    int partial = 0;
    for (const QJsonValue& result : results) {
        const QString status = result.toObject().value(QStringLiteral("status")).toString();
        ok += status == QLatin1String("ok");
        partial += status == QLatin1String("partial");
    }
    state.insert(QStringLiteral("counts"),
        QJsonObject{{QStringLiteral("ok"), ok}, {QStringLiteral("partial"), partial},
            {QStringLiteral("failed"), int(results.size()) - ok - partial}});
    const QString summary = ZAgentResultModel::toPlainText(ZAgentResultModel::build(results));
    state.insert(QStringLiteral("summary"),
        summary.size() <= summaryChars ? summary : summary.left(summaryChars - 3) + QStringLiteral("..."));
}

QJsonObject ZMcpHost::briefState(const QJsonObject& state)
{
    QJsonObject brief = state;
    // take() removes the results from the copy while handing them over, so counts and summary are
    // still built from the full list. "resultsTruncated" then tells how many there were.
    const QJsonArray results = brief.take(QStringLiteral("results")).toArray();
    addCountsAndSummary(brief, results, kBriefSummaryChars);
    if (!results.isEmpty())
        brief.insert(QStringLiteral("resultsTruncated"), int(results.size()));
    return brief;
}

// Registers the change as a run, then either queues it behind others or offers it to the panel at
// once. A refusal by the panel removes the run again and answers with the reason, so that client
// never gets a run id; a change refused later, out of the queue, has an id already and is marked
// failed instead.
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
    // The guarded pointer turns null when the panel dies, so this plain address is what panelGone
    // matches the run by.
    run.panelKey = panel;
    run.client = client;
    run.intent = intent;
    run.started = now();
    run.state = {{QStringLiteral("status"), QStringLiteral("submitted")}};
    // Must come before the panel is called: the panel may report during that call, and
    // onRunUpdated drops reports for ids it does not find.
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
    // Read now and kept in the request, so a change that waits in the queue goes by the setting as
    // it was when submitted.
    request.askBeforeApply = askBeforeApplySetting();
    request.work = work;

    // Another outside run holds the panel: this one waits for its turn
    // instead of being refused, so callers that retry quickest do not take
    // every turn.
    const QString caller = m_caller.isEmpty() ? client : m_caller;
    // The new run is in the table as "submitted" already, so it has to be excepted or it would
    // wait for itself. The queue is checked too, because between the end of one run and the
    // hand-over from the event loop a newcomer could otherwise overtake those waiting.
    if (hasOpenRun(panel, runId) || !m_runQueues.value(panel).runs.isEmpty()) {
        const QString message = tr("Waiting for the change of another AI app to finish; it goes to the user in "
                                   "turn. Poll run_status.");
        m_runs[runId].state.insert(QStringLiteral("message"), message);
        m_runQueues[panel].runs.append(WaitingRun{caller, request});
        return ZMcpProtocol::structuredResult({{QStringLiteral("runId"), runId},
            {QStringLiteral("status"), QStringLiteral("submitted")}, {QStringLiteral("message"), message}});
    }
    QString reason;
    // A refused change does not use up the caller's turn here, as serve is reached only after the
    // panel has accepted.
    if (!panel->submitExternalRun(request, &reason)) {
        m_runs.remove(runId);
        return ZMcpProtocol::errorResult(reason);
    }
    // Looked up again: the panel's reports may have run host code meanwhile.
    m_runQueues[panel].serve(caller);
    // The panel may have reported, or even finished, the run already; a
    // panel destroyed inside the call has failed it.
    const QString status = m_runs.value(runId).state.value(QStringLiteral("status")).toString();
    return ZMcpProtocol::structuredResult({{QStringLiteral("runId"), runId}, {QStringLiteral("status"), status},
        {QStringLiteral("message"),
            status == QLatin1String("awaiting_user") ? tr("Waiting for the user to approve in Zelmor. Poll run_status.")
                                                     : tr("Running. Poll run_status.")}});
}

// Compares the kept address and never dereferences it. Waiting runs count as open too, since they
// hold "submitted".
bool ZMcpHost::hasOpenRun(const QObject* panel, const QString& except) const
{
    for (auto it = m_runs.cbegin(); it != m_runs.cend(); ++it) {
        if (it->panelKey == panel && it.key() != except
            && isOpenStatus(it->state.value(QStringLiteral("status")).toString()))
            return true;
    }
    return false;
}

void ZMcpHost::scheduleHandOver(ZExternalRunPanel* panel, int delayMs)
{
    // The panel may be destroyed before the timer fires; the guard then reads null and nothing
    // happens. With the host as context object, the timer also does nothing once the host is gone.
    const QPointer<ZExternalRunPanel> guarded = panel;
    QTimer::singleShot(delayMs, this, [this, guarded] {
        if (guarded)
            handOverWaitingRun(guarded);
    });
}

// Gives the panel at most one change per call and may be called at any time: with an empty queue
// or a run still open it returns without effect. In the second case no timer is needed, because
// the end of that run schedules the next attempt through onRunUpdated.
void ZMcpHost::handOverWaitingRun(ZExternalRunPanel* panel)
{
    const auto queue = m_runQueues.find(panel);
    if (queue == m_runQueues.end() || queue->runs.isEmpty())
        return;
    // A waiting run holds the "submitted" state too; only the runs the
    // panel has taken count here.
    for (auto it = m_runs.cbegin(); it != m_runs.cend(); ++it) {
        if (it->panelKey != panel || !isOpenStatus(it->state.value(QStringLiteral("status")).toString()))
            continue;
        const bool waiting = std::any_of(queue->runs.cbegin(), queue->runs.cend(),
            [&it](const WaitingRun& run) { return run.request.runId == it.key(); });
        if (!waiting)
            return;
    }
    if (panel->isBusy()) {
        // Busy with the user's own work or a dialog: look again shortly.
        scheduleHandOver(panel, ZTestHooks::scaledMs(kHandOverRetryMs));
        return;
    }
    // A caller never served reads as 0 and so goes first; on a tie the strict comparison keeps the
    // one queued earlier. With a queue of A, B, A and turns A = 3, B = 1, B is picked, however
    // many changes A has waiting.
    qsizetype next = 0;
    for (qsizetype i = 1; i < queue->runs.size(); ++i) {
        if (queue->served.value(queue->runs.at(i).caller) < queue->served.value(queue->runs.at(next).caller))
            next = i;
    }
    // Copied out and removed before the panel is called, since its reports may come back into the
    // host and change the queues. `queue` must not be used after that call.
    const WaitingRun run = queue->runs.takeAt(next);
    queue->serve(run.caller);
    const auto found = m_runs.find(run.request.runId);
    if (found != m_runs.end())
        found->state = {{QStringLiteral("status"), QStringLiteral("submitted")}};
    QString reason;
    if (!panel->submitExternalRun(run.request, &reason)) {
        // Looked up afresh, because the earlier iterator may not have survived what ran inside the
        // panel's call.
        auto failed = m_runs.find(run.request.runId);
        if (failed != m_runs.end())
            setRunState(
                *failed, {{QStringLiteral("status"), QStringLiteral("failed")}, {QStringLiteral("message"), reason}});
        // This failure is set here and not reported by the panel, so onRunUpdated does not
        // schedule the next one. Without this line the remaining changes would stay in the queue.
        scheduleHandOver(panel, 0);
    }
}

// Searches the queues of all panels, as the id alone does not tell which one holds the change. A
// run the panel has already taken is in no queue, gives false and keeps its state. The change
// leaves the queue before it is marked, so it can no longer be handed over.
bool ZMcpHost::withdrawWaitingRun(const QString& runId)
{
    for (auto queue = m_runQueues.begin(); queue != m_runQueues.end(); ++queue) {
        for (qsizetype i = 0; i < queue->runs.size(); ++i) {
            if (queue->runs.at(i).request.runId != runId)
                continue;
            queue->runs.removeAt(i);
            auto found = m_runs.find(runId);
            if (found != m_runs.end())
                setRunState(*found,
                    {{QStringLiteral("status"), QStringLiteral("declined")},
                        {QStringLiteral("message"), tr("Withdrawn before the user decided. Nothing was written.")}});
            return true;
        }
    }
    return false;
}

void ZMcpHost::RunQueue::serve(const QString& caller)
{
    // The count starts at 1, which leaves 0 to mean "never served". It only orders the callers and
    // is not a time.
    served.insert(caller, ++turns);
    // Callers that left long ago are forgotten: they count as never served.
    while (served.size() > kMaxRememberedCallers) {
        auto oldest = served.begin();
        for (auto it = served.begin(); it != served.end(); ++it) {
            if (it.value() < oldest.value())
                oldest = it;
        }
        // The 201st caller pushes out the one served longest ago. If that one returns it goes to
        // the front, which costs the others one turn at most before it is counted again.
        served.erase(oldest);
    }
}

ZMcpWindow* ZMcpHost::windowForEnv(const QString& env)
{
    ZMcpWindowSource* source = windowSource();
    if (env.isEmpty() || !source)
        return nullptr;
    const QList<ZMcpWindow*> windows = source->windows();
    for (ZMcpWindow* window : windows) {
        // The first match wins when several windows show the same environment, so the order of the
        // source's list decides.
        if (window && window->environmentName().compare(env, Qt::CaseInsensitive) == 0)
            return window;
    }
    return nullptr;
}

// Falls back to the last active window also when `env` names a board that no window shows, so a
// panel returned here does not prove that its window shows that board.
ZExternalRunPanel* ZMcpHost::panelFor(const QString& env)
{
    ZMcpWindow* window = windowForEnv(env);
    if (!window && windowSource())
        window = windowSource()->lastActive();
    return window ? window->agentPanel() : nullptr;
}

void ZMcpHost::watchPanel(ZExternalRunPanel* panel)
{
    // Connecting the same panel twice would deliver each report twice, so a panel is connected
    // only on its first submission.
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
    m_runQueues.remove(panel);
    // Changes that were still waiting are failed here as well, as they hold "submitted" and the
    // same panel key; their queue has just been dropped and nothing else would ever end them.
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
    // A report for a run that was refused or purged finds no entry and is ignored.
    auto it = m_runs.find(runId);
    if (it == m_runs.end())
        return;
    setRunState(*it, state);
    // The panel reports the end before it is free again: the next waiting
    // change goes to it from the event loop.
    auto* panel = qobject_cast<ZExternalRunPanel*>(sender());
    // Only a report that leaves the run ended starts a hand-over; progress reports do not. The
    // iterator is still valid, as setRunState changes the run in place and leaves the table alone.
    if (panel && it->finished.isValid() && !m_runQueues.value(panel).runs.isEmpty())
        scheduleHandOver(panel, 0);
}

void ZMcpHost::setRunState(Run& run, const QJsonObject& state)
{
    run.state = state;
    const QString status = state.value(QStringLiteral("status")).toString();
    // The end time is set once, so a further report after the end neither moves it nor prolongs
    // how long the run is kept.
    if (!run.finished.isValid()
        && (status == QLatin1String("done") || status == QLatin1String("declined")
            || status == QLatin1String("failed")))
        run.finished = now();
    // The old size comes off before the new one goes on, which keeps the total right however often
    // an ended run is reported: a state going from 4000 to 3000 bytes lowers it by 1000. An open
    // run counts 0, so its first subtraction changes nothing.
    m_endedRunBytes -= run.bytes;
    run.bytes = run.finished.isValid() ? stateBytes(run.state) : 0;
    m_endedRunBytes += run.bytes;
}
