// An approved batch from the checks against the open board to its finish:
// the worker run with progress and Stop, the report, the undo entry and the
// run journal.

#include "ZAgentContext.h"
#include "ZAgentDispatcher.h"
#include "ZAgentJournal.h"
#include "ZAgentPanel.h"
#include "ZAgentPanelChecks.h"
#include "ZDataRoot.h"
#include "ZDatagTree.h"
#include "ZItemJsonApi.h"
#include "ZLlmClient.h"
#include "ZLogging.h"
#include "ZPathUtils.h"
#include "ZPrompt.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <utility>

namespace {

// What the worker hands back: the run body's results, or the text of the
// exception that ended it.
struct RunOutcome
{
    // Stays empty when the run failed, because the exception leaves before the results are
    // assigned.
    QJsonArray results;
    bool failed = false;
    QString error;
};

// The stop message counts the commands that started. A runner batch gives
// one result per command it reached; a work function may give more rows
// than it ran commands, so it is counted by the items it marked done.
// Set by the finish step right before it calls finishExecution.
int g_startedCommands = -1;

// One id serves both the run's journal and its undo entry, which ties the two together.
QString newRunId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The verb alone isn't enough: without mode "review" an image search runs like other commands.
bool isReviewImageSearch(const QJsonObject& command)
{
    const QString verb = command.value(QLatin1String("verb")).toString();
    return (verb == QLatin1String("batchSearchImage") || verb == QLatin1String("searchImage"))
        && command.value(QLatin1String("mode")).toString() == QLatin1String("review");
}

} // namespace

// Passes the batch through the save question, the image review and the title warning, in that
// order, and then moves the pending members into a request. Declining either question drops the
// commands and the chat message and enables the input again; the image review leaves with the
// batch still in its hands.
void ZAgentPanel::executeAfterConfirmation()
{
    // The origin goes with this batch only; whatever is planned next sets
    // its own.
    const ZAgentValidator::Origin origin = std::exchange(pendingOrigin, ZAgentValidator::Origin::Model);
    if (needsSaveFirst(pendingCommands)) {
        const ZPrompt::Button answer = ZPrompt::question(this, QStringLiteral("Unsaved Changes"),
            QStringLiteral("The agent reads from saved files.\nSave the environment before running this operation?"),
            ZPrompt::Save | ZPrompt::Cancel, ZPrompt::Save);
        if (answer != ZPrompt::Save) {
            appendAgentMessage(QStringLiteral("Cancelled — save the environment first."));
            pendingCommands = QJsonArray();
            pendingChatMessage.clear();
            setInputEnabled(true);
            return;
        }
        // Must come before the context is copied into the request below, because it refreshes
        // pendingContext in place.
        saveBoardFor(pendingContext);
    }

    // The first review search found is taken out and the order of the rest is kept: from A,
    // review, B the deferred commands are A, B.
    for (qsizetype i = 0; i < pendingCommands.size(); ++i) {
        const QJsonObject command = pendingCommands.at(i).toObject();
        if (!isReviewImageSearch(command))
            continue;
        // The image review takes over the batch; the other commands wait
        // for it instead of being dropped.
        QJsonArray others = pendingCommands;
        others.removeAt(i);
        deferredCommands = others;
        startImageSelection(command);
        return;
    }

    const QStringList envs = titleChangeAffectedEnvs(pendingCommands);
    // A list that isn't empty has at least two boards, since titleChangeBoards ignores an item
    // shown in one.
    if (!envs.isEmpty()) {
        const ZPrompt::Button answer = ZPrompt::warning(this, QStringLiteral("Update Title"),
            QStringLiteral("This item appears in %1. Changing its Title will update it everywhere.")
                .arg(affectedBoardsText(envs)),
            ZPrompt::Ok | ZPrompt::Cancel);
        if (answer != ZPrompt::Ok) {
            appendAgentMessage(QStringLiteral("Cancelled."));
            pendingCommands = QJsonArray();
            pendingChatMessage.clear();
            setInputEnabled(true);
            return;
        }
    }

    // The request carries its own copies, so the members can be emptied before the run starts and
    // the next plan doesn't inherit this one's commands, context or quick action flag.
    ExecutionRequest request;
    request.commands = pendingCommands;
    request.context = pendingContext;
    request.chatMessage = pendingChatMessage;
    request.showFollowUps = quickActionRun;
    request.promptSummary = runPromptSummary(session.history());
    request.origin = origin;
    pendingCommands = QJsonArray();
    pendingContext = QJsonObject();
    pendingChatMessage.clear();
    quickActionRun = false;
    startExecution(request);
}

// Saves through the host's callback and then overlays the context with the board as loaded from
// disk. Keys in the snapshot replace those in the context, and other keys stay. Without a board
// name just the save happens. The Apply button of an outside request uses this as well.
void ZAgentPanel::saveBoardFor(QJsonObject& context)
{
    if (saveFn)
        saveFn();
    // The run reads the board as just saved: a snapshot from before the
    // save would take the save for another writer's change.
    const QString board = contextEnvName(context);
    const QJsonObject saved = board.isEmpty() ? QJsonObject() : ZAgentContext::loadEnvSnapshot(board, false);
    for (auto it = saved.begin(); it != saved.end(); ++it)
        context.insert(it.key(), it.value());
}

// Without a dirty callback the board counts as having nothing unsaved, so no save is asked for.
bool ZAgentPanel::needsSaveFirst(const QJsonArray& commands) const
{
    if (!dirtyCheckFn || !dirtyCheckFn())
        return false;
    return commandsReadSavedBoard(commands);
}

QStringList ZAgentPanel::titleChangeAffectedEnvs(const QJsonArray& commands) const
{
    return titleChangeBoards(commands, envCheckFn);
}

// Uses the same two checks as executeAfterConfirmation but returns texts instead of opening
// dialogs, so an outside client's plan can be checked without stopping for the user.
QStringList ZAgentPanel::preflightWarnings(const QJsonArray& commands) const
{
    return preflightWarningTexts(needsSaveFirst(commands), titleChangeAffectedEnvs(commands));
}

// Registers the default values of DataTag files before the worker starts. Names come from three
// places: "standard", the .dtg files in the library folder, and the files named by the items in
// the context.
void ZAgentPanel::primeDtgDefaults(const QJsonObject& context)
{
    const QDir dtgDir = libraryFolder(QStringLiteral("dtg"));
    QStringList names = {QStringLiteral("standard")};
    const auto add = [&names](const QString& name) {
        // An item's DataTag file name is read from the item: only a plain
        // name may become a path in the dtg folder.
        if (!name.isEmpty() && ZPathUtils::isSafeFileName(name) && !names.contains(name))
            names.append(name);
    };
    for (const QFileInfo& info : dtgDir.entryInfoList({QStringLiteral("*.dtg")}, QDir::Files))
        add(info.completeBaseName());
    for (const QJsonValue& value : context.value(QLatin1String("items")).toArray()) {
        const QString file = value.toObject().value(QLatin1String("datatagFilename")).toString();
        // Drops the folder and the last suffix: "sub/a.b.dtg" becomes "a.b". The name check in add
        // then applies to what is left.
        if (!file.isEmpty())
            add(QFileInfo(file).completeBaseName());
    }
    for (const QString& name : std::as_const(names)) {
        // A name that already has defaults isn't read from disk again. A file that gave no
        // defaults isn't registered, so the next run tries it once more.
        if (!ZItemJsonApi::dtgDefaults(name).isEmpty())
            continue;
        const QHash<QString, QVariant> defaults
            = ZDatagTree::dtgDefaultValues(dtgDir.filePath(name + QStringLiteral(".dtg")));
        if (!defaults.isEmpty())
            ZItemJsonApi::registerDtgDefaults(name, ZItemJsonApi::workerSafeDefaults(defaults));
    }
}

// Takes the snapshots, switches the panel to its running state, and sends the commands to a worker
// thread; it returns before they have run. The snapshots must be taken first, because
// finishExecution finds what changed by comparing the state after the run with them.
void ZAgentPanel::startExecution(const ExecutionRequest& request)
{
    const QJsonObject beforeState = ZAgentDispatcher::captureBeforeState(request.commands, request.context);
    const QJsonArray iconRestoreCmds = ZAgentDispatcher::snapshotIconRestore(request.commands);
    primeDtgDefaults(request.context);

    // A request with a source runs at tier 3. The user's own runs take the tier of the language
    // model client, or 1 without a client.
    const int tier = !request.source.isEmpty() ? 3 : (llmClient ? llmClient->tier() : 1);
    const QString runId = newRunId();
    const QJsonObject journal = ZAgentJournal::makeJournal(runId, session.activeEnv(), request.promptSummary,
        request.commands, beforeState, iconRestoreCmds, request.source);

    executing = true;
    setInputEnabled(false);
    appendThinkingIndicator();

    // Shared by the worker, the panel and the finish handler. The worker passes on a raw pointer,
    // and its own captured copy keeps the counters alive for as long as the run needs them.
    auto runProgress = std::make_shared<ZAgentRunProgress>();
    progress = runProgress;

    // The send button doubles as Stop during a run, so it is enabled again after the input was
    // switched off above.
    if (sendButton) {
        sendButton->setEnabled(true);
        sendButton->setText(QStringLiteral("Stop"));
    }

    if (!progressTimer) {
        progressTimer = new QTimer(this);
        progressTimer->setInterval(250);
    }
    // The timer is kept from run to run. Without this, each run would add one more timeout handler
    // to it.
    progressTimer->disconnect();
    connect(progressTimer, &QTimer::timeout, this, [this] {
        // Once a stop is requested the label is left alone, so the progress text doesn't overwrite
        // what is shown then.
        if (progress && statusLabel && !progress->stop.load())
            statusLabel->setText(runProgressText(progress->done.load()));
    });
    progressTimer->start();

    auto* watcher = new QFutureWatcher<RunOutcome>(this);
    // A work function need not give one result per command, so its results can't tell which
    // commands ran, and the undo entry lists none.
    const bool recordCommands = !request.work;
    // Connected before setFuture is called, so that a run that ends at once can't finish
    // unnoticed.
    connect(watcher, &QFutureWatcher<RunOutcome>::finished, this,
        [this, watcher, beforeState, iconRestoreCmds, request, runId, runProgress, recordCommands] {
            // Cleared before the results are handled, so code called from here, onFinished
            // included, no longer finds this run counted as busy.
            executing = false;
            if (progressTimer)
                progressTimer->stop();
            progress.reset();
            if (sendButton)
                sendButton->setText(QStringLiteral("Send"));
            if (statusLabel)
                statusLabel->setText(buildStatusText());
            removeThinkingIndicator();

            const RunOutcome outcome = watcher->result();
            watcher->deleteLater();
            const bool stopped = runProgress->stop.load();
            // A failed run still goes through finishExecution: commands that ran before the
            // exception may have changed items, and those changes need their undo entry. Just the
            // chat message and the follow-ups are dropped.
            if (outcome.failed)
                appendErrorMessage(outcome.error);

            const int commandCount = int(request.commands.size());
            // With 5 commands and 3 results, 3 started. A work function that marked 7 items done
            // for 2 commands is held at 2, so the message can't say more ran than were planned.
            g_startedCommands = recordCommands ? std::min(int(outcome.results.size()), commandCount)
                                               : std::min(runProgress->done.load(), commandCount);
            const QString undoId = finishExecution(outcome.results, beforeState, iconRestoreCmds, request.commands,
                outcome.failed ? QString() : request.chatMessage, request.showFollowUps && !outcome.failed,
                request.promptSummary, request.source, recordCommands, runId, stopped);
            // Back to the unset value, so that a call of finishExecution from elsewhere counts the
            // results instead of reading this run's number.
            g_startedCommands = -1;

            setInputEnabled(true);
            if (request.onFinished)
                request.onFinished(ExecutionOutcome{outcome.results, undoId, stopped});
        });

    // The worker captures copies and not the panel itself, so it touches no widget from its
    // thread. The runner is a plain pointer and must stay alive until the run ends.
    ZAgentRunner* const runBody = runner;
    const QJsonArray commands = request.commands;
    const QJsonObject context = request.context;
    const auto work = request.work;
    const ZAgentValidator::Origin origin = request.origin;
    watcher->setFuture(QtConcurrent::run([runBody, commands, context, tier, journal, runProgress, work, runId, origin] {
        // Written before the first command, since a crash in the middle of the run can be
        // recovered only from a record that is already on disk. A failed write is logged and the
        // run goes on.
        if (!ZAgentJournal::writeJournal(journal))
            qCWarning(lcFileIO) << "agent run journal write FAILED for run" << runId
                                << "— a crash during this run will not be recoverable";
        RunOutcome outcome;
        // Exceptions are turned into an outcome here. One that escaped would be rethrown by
        // watcher->result() in the finish handler, before the input was enabled again.
        try {
            outcome.results = work ? work(runProgress.get())
                                   : runBody->executeCommandsAtTier(commands, context, tier, runProgress.get(), origin);
        } catch (const std::exception& e) {
            outcome.failed = true;
            outcome.error = QString::fromLocal8Bit(e.what());
        } catch (...) {
            outcome.failed = true;
            outcome.error = QStringLiteral("the run stopped on an unexpected failure.");
        }
        return outcome;
    }));
}

// Reports the results, works out what really changed, and stores it as an undo entry. Returns the
// id of that entry, or an empty string when there was nothing to undo. It also runs for stopped
// and failed runs, whose changes so far must be undoable too.
QString ZAgentPanel::finishExecution(const QJsonArray& results, const QJsonObject& beforeState,
    const QJsonArray& iconRestoreCmds, const QJsonArray& commands, const QString& chatMessage, bool showFollowUps,
    const QString& promptSummary, const QString& source, bool recordCommands, const QString& runId, bool stopped)
{
    emit agentCommandsExecuted(results);
    notifySettingResults(results);
    appendAgentHtml(buildResultHtml(results));

    if (stopped) {
        const int commandCount = int(commands.size());
        const int started = g_startedCommands >= 0 ? g_startedCommands : std::min(int(results.size()), commandCount);
        appendAgentMessage(runStoppedText(started, commandCount));
    } else {
        if (showFollowUps)
            appendPostRunChips(results);
        if (!chatMessage.isEmpty())
            appendAgentMessage(chatMessage);
    }

    // Compares the items as they are now with the state from before the run, so it must come after
    // the last command has finished.
    const QJsonArray deltas = ZAgentDispatcher::computeDeltas(beforeState);
    QString undoId;
    // Icon changes are kept as commands that restore them, so they justify an entry even without a
    // single changed field.
    if (!deltas.isEmpty() || !iconRestoreCmds.isEmpty()) {
        AgentUndoEntry entry;
        entry.id = runId.isEmpty() ? newRunId() : runId;
        entry.timestamp = QDateTime::currentDateTime();
        entry.promptSummary = promptSummary;
        if (recordCommands) {
            // Results match commands by position, one for each command reached: 3 results for 5
            // commands record the first three. The smaller size also keeps the index inside both
            // arrays.
            const qsizetype ran = std::min(results.size(), commands.size());
            for (qsizetype i = 0; i < ran; ++i)
                entry.executedCommands.append(commands.at(i));
        }
        entry.results = results;
        entry.deltas = deltas;
        entry.iconRestoreCmds = iconRestoreCmds;
        entry.canRestore = true;
        entry.source = source;
        session.addUndoEntry(entry);
        refreshUndoHistory();
        appendUndoLine(entry);
        undoId = entry.id;
    }

    // The journal goes only once the session holding the entry is on disk;
    // when that fails it stays for the next start to recover.
    if (!runId.isEmpty() && !ZAgentJournal::finishJournal(runId, session.activeEnv(), session))
        qCWarning(lcFileIO) << "agent run journal kept for run" << runId << "— the session could not be stored";

    session.addTurn(QStringLiteral("agent"), resultText(results));
    return undoId;
}
