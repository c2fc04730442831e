// The least of an approved run, its results and its undo entry that the
// chat needs: the batch runs on the GUI thread, its results are listed as
// plain lines, and the History tab lists the undo stack.

#include "ZAgentHtml.h"
#include "ZAgentPanel.h"

#include <QListWidget>

// Moves the approved batch from the pending members into a request. They are cleared before the
// run starts, so nothing the run triggers finds the same batch still pending.
void ZAgentPanel::executeAfterConfirmation()
{
    ExecutionRequest request;
    request.commands = pendingCommands;
    request.context = pendingContext;
    request.chatMessage = pendingChatMessage;
    request.showFollowUps = quickActionRun;
    pendingCommands = QJsonArray();
    pendingContext = QJsonObject();
    pendingChatMessage.clear();
    quickActionRun = false;
    startExecution(request);
}

bool ZAgentPanel::needsSaveFirst(const QJsonArray&) const
{
    return false;
}

QStringList ZAgentPanel::titleChangeAffectedEnvs(const QJsonArray&) const
{
    return {};
}

QStringList ZAgentPanel::preflightWarnings(const QJsonArray&) const
{
    return {};
}

void ZAgentPanel::primeDtgDefaults(const QJsonObject&) { }

// Runs the batch in place and returns only when it is done, including the callback. The results
// are in the transcript before onFinished is called, so messages from the callback follow them.
// The input is enabled before the callback, which can therefore switch it off again for a next
// step.
void ZAgentPanel::startExecution(const ExecutionRequest& request)
{
    executing = true;
    setInputEnabled(false);
    // A request with its own work function runs that in place of its commands.
    const QJsonArray results
        = request.work ? request.work(nullptr) : runner->executeCommands(request.commands, request.context);
    executing = false;
    const QString undoId = finishExecution(results, QJsonObject(), QJsonArray(), request.commands, request.chatMessage,
        request.showFollowUps, request.promptSummary, request.source, !request.work, QString(), false);
    setInputEnabled(true);
    // The outcome is reported as not stopped in every case, and the undo id is the empty one from
    // finishExecution().
    if (request.onFinished)
        request.onFinished(ExecutionOutcome{results, undoId, false});
}

// Listeners get the signal before the transcript and the session change. The session stores the
// plain text, not the HTML. The returned id is empty, as no undo entry is made here.
QString ZAgentPanel::finishExecution(const QJsonArray& results, const QJsonObject&, const QJsonArray&,
    const QJsonArray&, const QString& chatMessage, bool, const QString&, const QString&, bool, const QString&, bool)
{
    emit agentCommandsExecuted(results);
    appendAgentHtml(buildResultHtml(results));
    if (!chatMessage.isEmpty())
        appendAgentMessage(chatMessage);
    session.addTurn(QStringLiteral("agent"), resultText(results));
    return QString();
}

QString ZAgentPanel::buildResultHtml(const QJsonArray& results) const
{
    // appendAgentHtml() inserts its argument unescaped, so the plain lines are escaped here.
    return htmlEscape(resultText(results));
}

// One line per result, such as "patchItem: ok". A missing verb or status leaves its side of the
// colon empty, and no results give an empty string.
QString ZAgentPanel::resultText(const QJsonArray& results)
{
    QStringList lines;
    for (const QJsonValue& value : results) {
        const QJsonObject result = value.toObject();
        lines.append(result.value(QStringLiteral("verb")).toString() + QStringLiteral(": ")
            + result.value(QStringLiteral("status")).toString());
    }
    return lines.join(QLatin1Char('\n'));
}

QString ZAgentPanel::buildResultText(const QJsonArray& results) const
{
    return resultText(results);
}

void ZAgentPanel::appendResultSummary(const QJsonArray& results)
{
    appendAgentHtml(buildResultHtml(results));
}

void ZAgentPanel::notifySettingResults(const QJsonArray&) { }

void ZAgentPanel::appendPostRunChips(const QJsonArray&) { }

void ZAgentPanel::appendUndoLine(const AgentUndoEntry&) { }

bool ZAgentPanel::undoLinkEvent(QObject*, QEvent*)
{
    return false;
}

QJsonArray ZAgentPanel::restoreUndoEntry(const AgentUndoEntry&)
{
    return {};
}

// Rebuilds the whole list from the session, in the order of its undo history. Each refresh also
// saves the session state.
void ZAgentPanel::refreshUndoHistory()
{
    historyList->clear();
    for (const AgentUndoEntry& entry : session.undoHistory())
        historyList->addItem(entry.promptSummary);
    saveSessionState();
}
