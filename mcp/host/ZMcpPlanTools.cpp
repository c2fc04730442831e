// The tools through which an outside application changes the library: plan
// (validate and keep a batch), apply (validate again and hand it to an agent
// panel for the user's approval), run_status, cancel_run and undo. Nothing
// here writes a file; every change runs in the panel.
#include "ZMcpHost.h"

#include "ZAgentContext.h"
#include "ZAgentResultModel.h"
#include "ZAgentRunner.h"
#include "ZMcpCatalog.h"
#include "ZMcpProtocol.h"
#include "ZMcpToolNames.h"

#include <QJsonDocument>
#include <QUuid>

namespace {

// Outside runs are validated at the cloud tier: the application is the
// planner, so nothing of the local model's limits applies.
constexpr int kOutsideTier = 3;
constexpr int kMaxErrorChars = 500;

// The validator's texts quote what they refuse; a text made long by a long
// value is cut to its start, so a refusal never echoes a whole argument.
QJsonArray shortErrors(const QJsonArray& errors)
{
    // Entries are copied with their other keys intact, so a command's index survives. A text of
    // 501 characters becomes its first 497 plus three dots, exactly 500.
    QJsonArray out;
    for (const QJsonValue& value : errors) {
        QJsonObject entry = value.toObject();
        const QString text = entry.value(QStringLiteral("error")).toString();
        if (text.size() > kMaxErrorChars)
            entry.insert(QStringLiteral("error"), text.left(kMaxErrorChars - 3) + QStringLiteral("..."));
        out.append(entry);
    }
    return out;
}

constexpr int kMaxEchoedChars = 500;
// Also caps the summary text that toolRunStatus builds, so a change here affects both answers.
constexpr int kMaxConfirmationChars = 20000;

// A plan's answer within what plan and apply may return: past it, the
// commands echo each long text only by its start ("commandsShortened"
// counts them), the card's text and the warnings are cut, and only then
// do trailing commands go ("commandsTruncated").
QJsonObject boundedPlanAnswer(const QString& tool, QJsonObject answer)
{
    // Room for the plan id, the flags and the message added after.
    constexpr int reserve = 2000;
    // A limit of zero or less after taking off the reserve is treated as no limit. Otherwise the
    // compact JSON size in bytes is compared: a tool limit of 40000 would leave 38000 for the
    // answer.
    const int limit = ZMcpHost::resultLimit(ZMcpCatalog::tool(tool)) - reserve;
    if (limit <= 0 || QJsonDocument(answer).toJson(QJsonDocument::Compact).size() <= limit)
        return answer;
    int cut = 0;
    // The counter is passed for the commands alone, so commandsShortened says nothing about
    // warnings, errors or preflight texts that were cut below.
    answer.insert(QStringLiteral("commands"), clippedStrings(answer.value(QStringLiteral("commands")), kMaxEchoedChars, &cut));
    if (cut > 0)
        answer.insert(QStringLiteral("commandsShortened"), cut);
    answer.insert(QStringLiteral("warnings"), clippedStrings(answer.value(QStringLiteral("warnings")), kMaxEchoedChars));
    // An error names the verb it refuses, which may be the client's whole text.
    answer.insert(QStringLiteral("errors"), clippedStrings(answer.value(QStringLiteral("errors")), kMaxEchoedChars));
    if (answer.contains(QStringLiteral("preflight")))
        answer.insert(
            QStringLiteral("preflight"), clippedStrings(answer.value(QStringLiteral("preflight")), kMaxEchoedChars));
    const QString confirmation = answer.value(QStringLiteral("confirmation")).toString();
    if (confirmation.size() > kMaxConfirmationChars)
        answer.insert(
            QStringLiteral("confirmation"), confirmation.left(kMaxConfirmationChars - 3) + QStringLiteral("..."));
    // fittedResult gives a whole tool result, but the callers still add keys and wrap the object
    // themselves, so just its structured part is taken out.
    return fittedResult(tool, answer, QStringLiteral("commands"), reserve)
        .value(QStringLiteral("structuredContent"))
        .toObject();
}

// Gives an empty string for a run whose state has no status yet, which matches none of the states
// compared against.
QString statusOf(const ZMcpHost::Run& run)
{
    return run.state.value(QStringLiteral("status")).toString();
}

// Null both when no window source is installed and when the source has no last active window, so
// callers need a single check.
ZMcpWindow* lastActiveWindow()
{
    ZMcpWindowSource* source = ZMcpHost::windowSource();
    return source ? source->lastActive() : nullptr;
}

} // namespace

// Any level other than items or environment is written as "global". Empty env and items are left
// out rather than sent as empty values.
QJsonObject scopeJson(const ZAgentScope& scope)
{
    QJsonObject out{{QStringLiteral("level"),
        scope.level == ZAgentScope::Items             ? QStringLiteral("items")
            : scope.level == ZAgentScope::Environment ? QStringLiteral("environment")
                                                      : QStringLiteral("global")}};
    if (!scope.env.isEmpty())
        out.insert(QStringLiteral("env"), scope.env);
    if (!scope.items.isEmpty())
        out.insert(QStringLiteral("items"), QJsonArray::fromStringList(scope.items));
    return out;
}

// Puts a readable message ahead of the content that structuredResult made, and keeps the
// structured object, so a client can show the sentence and still read the errors by index.
QJsonObject structuredErrorResult(const QString& message, const QJsonObject& object)
{
    QJsonObject result = ZMcpProtocol::structuredResult(object);
    QJsonArray content = result.value(QStringLiteral("content")).toArray();
    content.prepend(QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), message}});
    result.insert(QStringLiteral("content"), content);
    result.insert(QStringLiteral("isError"), true);
    return result;
}

// Validates commands against the current state without storing or running anything. toolPlan and
// toolApply both go through it, so a batch is judged by the same rules both times. It picks a
// snapshot, borrows a panel's context, runs the planner and packs the outcome twice: as fields for
// submit and as the JSON answer for the client.
ZMcpHost::PlanOutcome ZMcpHost::planNow(const QJsonArray& commands, const ZAgentScope& scope)
{
    PlanOutcome outcome;
    ZMcpWindow* window = windowForEnv(scope.env);
    if (!scope.env.isEmpty()) {
        // The open board comes first because it includes unsaved changes. If the window has no
        // panel or gives no board data, the environment is loaded by name instead, provided it
        // exists.
        const QJsonObject live = window && window->agentPanel() ? window->liveEnvData() : QJsonObject();
        if (!live.isEmpty())
            outcome.snapshot = ZAgentContext::buildSnapshot(live, false);
        else if (environmentExists(scope.env))
            outcome.snapshot = ZAgentContext::loadEnvSnapshot(scope.env, false);
    }
    // Just the environment level insists on a snapshot; an items scope goes on with an empty one.
    // Index -1 marks an error that belongs to no command in the array. This return comes before
    // outcome.ok is assigned, so the refusal rests on that field's default value.
    if (scope.level == ZAgentScope::Environment && outcome.snapshot.isEmpty()) {
        outcome.answer = {{QStringLiteral("errors"),
            QJsonArray{QJsonObject{{QStringLiteral("index"), -1},
                {QStringLiteral("error"), tr("No environment named '%1'.").arg(ZMcpProtocol::clipped(scope.env))}}}}};
        return outcome;
    }
    // An environment that is not open can still be planned for: the last active window then lends
    // its panel for context and preflight, while the snapshot stays that of the requested
    // environment.
    if (!window)
        window = lastActiveWindow();
    ZExternalRunPanel* panel = window ? window->agentPanel() : nullptr;
    QJsonObject context = panel ? panel->buildPopulatedContext() : QJsonObject();
    // The borrowed panel may belong to a window with another board, so the scope's environment
    // overrides whatever active one its context names.
    if (!scope.env.isEmpty())
        context.insert(QStringLiteral("activeEnv"), scope.env);

    const ZAgentRunner::PlanResult plan
        = ZAgentRunner::planCommands(commands, scope, context, outcome.snapshot, kOutsideTier);
    outcome.ok = plan.errors.isEmpty();
    outcome.commands = plan.commands;
    outcome.needsConfirmation = plan.needsConfirmation;
    outcome.confirmation = plan.confirmationText;
    outcome.restorable = plan.restorable;
    outcome.context = outcome.snapshot;
    // submit takes one context object, so snapshot and panel context are merged here. On a shared
    // key the snapshot wins, since the commands were validated against it; the panel's value only
    // fills gaps.
    for (auto it = context.begin(); it != context.end(); ++it) {
        if (!outcome.context.contains(it.key()))
            outcome.context.insert(it.key(), it.value());
    }

    outcome.answer = {{QStringLiteral("commands"), plan.commands}, {QStringLiteral("errors"), shortErrors(plan.errors)},
        {QStringLiteral("warnings"), plan.warnings}, {QStringLiteral("needsConfirmation"), plan.needsConfirmation},
        {QStringLiteral("restorable"), plan.restorable}};
    if (!plan.confirmationText.isEmpty())
        outcome.answer.insert(QStringLiteral("confirmation"), plan.confirmationText);
    // Preflight warnings are asked for only when the plan has no errors, because they describe
    // what running these commands would do first.
    if (outcome.ok && panel) {
        const QStringList preflight = panel->preflightWarnings(plan.commands);
        if (!preflight.isEmpty())
            outcome.answer.insert(QStringLiteral("preflight"), QJsonArray::fromStringList(preflight));
    }
    return outcome;
}

void ZMcpHost::purgeExpiredPlans(const QDateTime& current)
{
    // erase returns the next valid iterator, so the loop advances by hand only when an entry
    // stays. A plan whose age equals the lifetime exactly is still kept; it goes one second later.
    for (auto it = m_plans.begin(); it != m_plans.end();) {
        if (it->created.secsTo(current) > PlanLifetimeSeconds)
            it = m_plans.erase(it);
        else
            ++it;
    }
}

// Turns the arguments into a scope, validates the batch through planNow and stores it under a
// fresh id for toolApply. Names are checked before planning, and a batch with errors gets its
// errors back without an id, so nothing that failed validation can be applied.
QJsonObject ZMcpHost::toolPlan(const QJsonObject& args, const QString& client)
{
    const QJsonObject scopeArg = args.value(QStringLiteral("scope")).toObject();
    const QString level = scopeArg.value(QStringLiteral("level")).toString();
    ZAgentScope scope;
    if (level == QLatin1String("items"))
        scope.level = ZAgentScope::Items;
    else if (level == QLatin1String("environment"))
        scope.level = ZAgentScope::Environment;
    else if (level == QLatin1String("global"))
        scope.level = ZAgentScope::Global;
    else
        return ZMcpProtocol::errorResult(
            QStringLiteral("scope.level must be \"items\", \"environment\" or \"global\""));

    scope.env = trimmedBaseName(scopeArg.value(QStringLiteral("env")).toString(), QStringLiteral(".env"));
    if (!scope.env.isEmpty() && !isValidBaseName(scope.env))
        return ZMcpProtocol::errorResult(
            QStringLiteral("scope.env '%1' is not a valid environment name").arg(ZMcpProtocol::clipped(scope.env)));
    for (const QJsonValue& value : scopeArg.value(QStringLiteral("items")).toArray()) {
        const QString item = trimmedBaseName(value.toString(), QStringLiteral(".itm"));
        if (!isValidBaseName(item))
            return ZMcpProtocol::errorResult(QStringLiteral("scope.items contains '%1', which is not a valid item name")
                                                 .arg(ZMcpProtocol::clipped(item)));
        scope.items.append(item);
    }
    // A global scope drops its environment so that planNow takes no snapshot. This happens after
    // the name check, so an invalid env is refused even at this level.
    if (scope.level == ZAgentScope::Global)
        scope.env.clear();

    const QString intent = args.value(QStringLiteral("intent")).toString().simplified();
    if (intent.isEmpty())
        return ZMcpProtocol::errorResult(tr("intent is empty — say in one line what the plan does."));

    const QJsonArray commands = args.value(QStringLiteral("commands")).toArray();
    const PlanOutcome outcome = planNow(commands, scope);
    QJsonObject answer = outcome.answer;
    answer.insert(QStringLiteral("scope"), scopeJson(scope));
    // Shortening must come before planId, expiresInMinutes and willAskUser are inserted: those fit
    // in the reserve, and the id must not be open to cutting. It works on the answer alone, so the
    // stored commands stay whole.
    answer = boundedPlanAnswer(QStringLiteral("plan"), answer);
    if (!outcome.ok) {
        return structuredErrorResult(tr("The plan has errors — nothing was planned. Fix the listed commands (index = "
                                        "position in your array) and plan again."),
            answer);
    }

    // Makes room before inserting, so the map never ends up above MaxPlans through this method.
    // The oldest plan by creation time goes first, whichever client made it, and its id stops
    // working.
    while (m_plans.size() >= MaxPlans) {
        auto oldest = m_plans.begin();
        for (auto it = m_plans.begin(); it != m_plans.end(); ++it) {
            if (it->created < oldest->created)
                oldest = it;
        }
        m_plans.erase(oldest);
    }
    const QString planId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Keeps the client's own commands, not the planner's output, because toolApply plans them
    // again from the start. The intent is cut to 200 characters here, as it later becomes the
    // run's label.
    m_plans.insert(planId, Plan{commands, scope, intent.left(200), client, now()});
    answer.insert(QStringLiteral("planId"), planId);
    answer.insert(QStringLiteral("expiresInMinutes"), PlanLifetimeSeconds / 60);
    // True if any one reason holds: the user's setting, a plan that needs confirmation, one that
    // cannot be restored, or preflight warnings. A restorable plan without warnings may thus run
    // unasked when the setting is off.
    answer.insert(QStringLiteral("willAskUser"),
        askBeforeApplySetting() || outcome.needsConfirmation || !outcome.restorable
            || answer.contains(QStringLiteral("preflight")));
    return ZMcpProtocol::structuredResult(answer);
}

QJsonObject ZMcpHost::toolApply(const QJsonObject& args)
{
    // The lookup goes by id alone. Plans leave the map here, by age in purgeExpiredPlans, or when
    // toolPlan makes room for a new one.
    const auto found = m_plans.find(args.value(QStringLiteral("planId")).toString());
    if (found == m_plans.end()) {
        return ZMcpProtocol::errorResult(
            tr("No plan with that id — it was already applied, or it expired after %1 minutes. Plan again.")
                .arg(PlanLifetimeSeconds / 60));
    }
    // A plan is used up once found, whatever happens next.
    const Plan plan = *found;
    // The plan was copied out first because erase invalidates the iterator. Erasing before
    // validation also means a repeated call with the same id cannot start a second run.
    m_plans.erase(found);

    // The board may have changed since the plan was made, so the commands are checked against the
    // state as it is now. The newly planned commands, context and flags are what submit receives.
    const PlanOutcome outcome = planNow(plan.commands, plan.scope);
    if (!outcome.ok) {
        QJsonObject answer = outcome.answer;
        answer.insert(QStringLiteral("scope"), scopeJson(plan.scope));
        answer = boundedPlanAnswer(QStringLiteral("apply"), answer);
        return structuredErrorResult(
            tr("The plan no longer validates against the current state — nothing was applied. Plan again."), answer);
    }
    return submit(panelFor(plan.scope.env), plan.client, plan.intent, outcome.commands, outcome.context,
        outcome.needsConfirmation, outcome.confirmation, outcome.restorable);
}

QJsonObject ZMcpHost::toolRunStatus(const QJsonObject& args)
{
    const QString runId = args.value(QStringLiteral("runId")).toString();
    const auto found = m_runs.constFind(runId);
    if (found == m_runs.constEnd())
        return ZMcpProtocol::errorResult(
            tr("No run with that id (runs are kept for %1 hours after they end, at most the newest %2).")
                .arg(RunKeepHours)
                .arg(MaxKeptRuns));
    // Works on a copy, so the fields added for the answer do not enter the stored run and later
    // calls start from the same state.
    QJsonObject state = found->state;
    state.insert(QStringLiteral("runId"), runId);
    state.insert(QStringLiteral("intent"), found->intent);
    state.insert(QStringLiteral("elapsedSeconds"), found->started.secsTo(now()));
    // A run that gave up its results already holds its counts and summary.
    if (statusOf(*found) == QLatin1String("done") && !state.contains(QStringLiteral("counts"))) {
        const QJsonArray results = state.value(QStringLiteral("results")).toArray();
        // Counts and summary are taken from the full list before it is cut, so they cover results
        // the client does not see. If the cap were 100, a run with 130 results would return the
        // first 100 with resultsTruncated 30.
        addCountsAndSummary(state, results, kMaxConfirmationChars);
        if (results.size() > MaxReportedResults) {
            QJsonArray first;
            for (int i = 0; i < MaxReportedResults; ++i)
                first.append(results.at(i));
            state.insert(QStringLiteral("results"), first);
            state.insert(QStringLiteral("resultsTruncated"), int(results.size()) - MaxReportedResults);
        }
    }
    return fittedResult(QStringLiteral("run_status"), state, QStringLiteral("results"));
}

QJsonObject ZMcpHost::toolCancelRun(const QJsonObject& args)
{
    const QString runId = args.value(QStringLiteral("runId")).toString();
    const auto found = m_runs.constFind(runId);
    if (found == m_runs.constEnd())
        return ZMcpProtocol::errorResult(tr("No run with that id."));
    // A run the host itself still holds back is withdrawn here, without involving a panel.
    // Whatever is left has to be cancelled through the panel that took it.
    if (withdrawWaitingRun(runId))
        return ZMcpProtocol::structuredResult(
            {{QStringLiteral("runId"), runId}, {QStringLiteral("status"), QStringLiteral("declined")}});
    // Panel and status are copied because the cancel call below can change the runs through the
    // panel's report. The guarded pointer turns null if the panel was destroyed, and the request
    // then ends in the error at the bottom.
    const QPointer<ZExternalRunPanel> panel = found->panel;
    const QString before = statusOf(*found);
    // The panel withdraws a run only while it waits for approval, and then
    // reports "declined" before it returns; that report is the answer.
    if (panel && (before == QLatin1String("awaiting_user") || before == QLatin1String("submitted"))) {
        panel->cancelExternalRun(runId);
        // Looked up again instead of reusing the earlier iterator, which may no longer be valid or
        // show the new state. Any status other than "declined" means the panel did not withdraw
        // the run.
        const auto after = m_runs.constFind(runId);
        if (after != m_runs.constEnd() && statusOf(*after) == QLatin1String("declined"))
            return ZMcpProtocol::structuredResult(
                {{QStringLiteral("runId"), runId}, {QStringLiteral("status"), QStringLiteral("declined")}});
    }
    return ZMcpProtocol::errorResult(tr("That run is not waiting for approval any more — check run_status."));
}

// Finds the panel that holds the history entry, then lets it do the undo. The order matters, as
// each panel keeps its own history: first the panel of the run that reported this undo id, then
// the window showing the named environment, then the last active window.
QJsonObject ZMcpHost::toolUndo(const QJsonObject& args)
{
    const QString undoId = args.value(QStringLiteral("undoId")).toString();
    const QString env = trimmedBaseName(args.value(QStringLiteral("env")).toString(), QStringLiteral(".env"));
    if (!env.isEmpty() && !isValidBaseName(env))
        return invalidNameResult(env, QStringLiteral("environment"));

    ZExternalRunPanel* panel = nullptr;
    if (!undoId.isEmpty()) {
        for (const Run& run : std::as_const(m_runs)) {
            // A run whose panel was destroyed is passed over, so the search falls through to the
            // environment or the last active window.
            if (run.panel && run.state.value(QStringLiteral("undoId")).toString() == undoId) {
                panel = run.panel;
                break;
            }
        }
    }
    // Naming an environment that is not open is an error, not a reason to try another window. The
    // last active window steps in only if the open one has no agent panel.
    if (!panel && !env.isEmpty()) {
        ZMcpWindow* window = windowForEnv(env);
        if (!window)
            return ZMcpProtocol::errorResult(
                tr("Environment '%1' is not open in Zelmor.").arg(ZMcpProtocol::clipped(env)));
        panel = window->agentPanel();
        if (!panel && lastActiveWindow())
            panel = lastActiveWindow()->agentPanel();
    }
    if (!panel && lastActiveWindow())
        panel = lastActiveWindow()->agentPanel();
    if (!panel)
        return ZMcpProtocol::errorResult(tr("No Zelmor window is open."));

    QJsonArray results;
    QString error;
    // An empty undo id is passed on as it is, and the panel decides what to do with it. On failure
    // the panel's own message becomes the answer and the results are dropped.
    if (!panel->undoExternalRun(undoId, &results, &error))
        return ZMcpProtocol::errorResult(error);
    return ZMcpProtocol::structuredResult({{QStringLiteral("undone"), true},
        {QStringLiteral("summary"), ZAgentResultModel::toPlainText(ZAgentResultModel::build(results))},
        {QStringLiteral("results"), results}});
}
