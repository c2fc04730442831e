// Runs asked for by outside applications: the busy test the host asks
// first, the request shown in the chat with its Apply/Cancel card, the run
// through the panel's own execution path, its state reports, and the
// context, history and undo the host may read or ask for at any time.

#include "ZAgentClarifier.h"
#include "ZAgentDispatcher.h"
#include "ZAgentHtml.h"
#include "ZAgentPanel.h"
#include "ZMcpProtocol.h"

#include <QApplication>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const QString kAwaitingMessage
    = QStringLiteral("Waiting for the user to approve the change in the Zelmor agent panel.");
const QString kDeclinedMessage = QStringLiteral("The user declined the change in Zelmor. Nothing was written.");
const QString kWithdrawnMessage = QStringLiteral("Withdrawn before the user decided. Nothing was written.");
const QString kStoppedMessage = QStringLiteral("The user pressed Stop. Only the commands listed in results ran.");
constexpr int kCardOperationLines = 8;

// The key "message" is left out when there is no text. Callers add further keys, such as the
// results, to the object returned.
QJsonObject stateObject(const QString& status, const QString& message = QString())
{
    QJsonObject state{{QStringLiteral("status"), status}};
    if (!message.isEmpty())
        state.insert(QStringLiteral("message"), message);
    return state;
}

// The panel as the MCP host sees it. The panel is a widget and the seam a
// plain QObject, so the seam is a child that forwards; it goes with the
// panel, which is what the host watches for.
class ExternalRunLink : public ZExternalRunPanel
{
public:
    explicit ExternalRunLink(ZAgentPanel* panel)
        : ZExternalRunPanel(panel)
        , m_panel(panel)
    {
        // externalRunPanel finds the link again by this name; with another name here, it would
        // create a new link on each call.
        setObjectName(QStringLiteral("zmExternalRunLink"));
        // Passes the panel's signal straight on, so the host can listen to the link alone.
        connect(panel, &ZAgentPanel::externalRunUpdated, this, &ZExternalRunPanel::externalRunUpdated);
    }

    bool isBusy() const override { return m_panel->isBusy(); }
    bool submitExternalRun(const ZExternalRun& run, QString* reason) override
    {
        return m_panel->submitExternalRun(run, reason);
    }
    void cancelExternalRun(const QString& runId) override { m_panel->cancelExternalRun(runId); }
    QJsonObject contextJson() const override { return m_panel->contextJson(); }
    QJsonArray historyJson(int limit) const override { return m_panel->historyJson(limit); }
    // Both undo calls end in the same panel method; this one has no use for the restored rows.
    bool undoExternalEntry(const QString& undoId, QString* message) override
    {
        return m_panel->undoExternalEntry(undoId, nullptr, message);
    }
    bool undoExternalRun(const QString& undoId, QJsonArray* results, QString* message) override
    {
        return m_panel->undoExternalEntry(undoId, results, message);
    }
    QJsonObject buildPopulatedContext() const override { return m_panel->buildPopulatedContext(); }
    QStringList preflightWarnings(const QJsonArray& commands) const override
    {
        return m_panel->preflightWarnings(commands);
    }

private:
    ZAgentPanel* m_panel;
};

// Lists each changed item once, while fieldChanges counts all deltas: two fields of A and one
// settings record give the target A and the count 3. An entry without a source was the user's own
// run. canUndo speaks of the entry's state alone; undoExternalEntry makes further checks.
QJsonObject historyRow(const AgentUndoEntry& entry, bool undone)
{
    QJsonArray targets;
    QSet<QString> seen;
    for (const QJsonValue& value : entry.deltas) {
        const QString target = value.toObject().value(QLatin1String("target")).toString();
        // Settings and rename records are kept under names starting with "_".
        if (target.isEmpty() || target.startsWith(QLatin1Char('_')) || seen.contains(target))
            continue;
        seen.insert(target);
        targets.append(target);
    }
    return QJsonObject{
        {QStringLiteral("undoId"), entry.id},
        {QStringLiteral("time"), entry.timestamp.toString(Qt::ISODate)},
        {QStringLiteral("summary"), entry.promptSummary},
        {QStringLiteral("source"), entry.source.isEmpty() ? QStringLiteral("user") : entry.source},
        {QStringLiteral("undone"), undone},
        {QStringLiteral("canUndo"), entry.canRestore && !undone},
        {QStringLiteral("fieldChanges"), int(entry.deltas.size())},
        {QStringLiteral("targets"), targets},
    };
}

} // namespace

// The link is created at the first call and returned by the later ones. Its parent is the panel,
// so the caller must not delete it.
ZExternalRunPanel* ZAgentPanel::externalRunPanel()
{
    auto* link = findChild<ExternalRunLink*>(QStringLiteral("zmExternalRunLink"), Qt::FindDirectChildrenOnly);
    return link ? link : new ExternalRunLink(this);
}

// A request waiting for approval counts as busy, which is why one pendingExternalRun is enough: a
// second request is refused until the first is decided. A modal dialog anywhere in the application
// counts as well.
bool ZAgentPanel::isBusy() const
{
    return (runWatcher && runWatcher->isRunning()) || executing || dataTagReviewActive || imageSelectionActive
        || !awaitingExternalRunId.isEmpty() || QApplication::activeModalWidget() != nullptr;
}

// Meant to be called when isBusy is true. The last text is the fallback for a run in progress and
// would also come back for an idle panel. The dialog is tested first because it is what the user
// has to close.
QString ZAgentPanel::busyReason() const
{
    if (QWidget* modal = QApplication::activeModalWidget()) {
        const QString title = modal->windowTitle().trimmed();
        if (!title.isEmpty())
            return QStringLiteral("The \"%1\" dialog is open in Zelmor. Ask the user to close it, then try again.")
                .arg(title);
        return QStringLiteral("A dialog is open in Zelmor. Ask the user to close it, then try again.");
    }
    if (!awaitingExternalRunId.isEmpty())
        return QStringLiteral("Another request is waiting for the user's approval in Zelmor.");
    if (dataTagReviewActive || imageSelectionActive)
        return QStringLiteral("The user is reviewing changes in the Zelmor agent panel. Try again when they finish.");
    return QStringLiteral("The Zelmor agent panel is busy with another run. Try again when it finishes.");
}

// True means the request was accepted, not that it has run; its fate is told later through
// externalRunUpdated. False means it was refused, with the text in reason if one is given, and no
// state is emitted.
bool ZAgentPanel::submitExternalRun(const ExternalRun& run, QString* reason)
{
    if (isBusy()) {
        if (reason)
            *reason = busyReason();
        return false;
    }
    if (run.commands.isEmpty()) {
        if (reason)
            *reason = QStringLiteral("The plan has no commands.");
        return false;
    }

    // Brings the chat into view before anything is asked, since the user may have the panel closed
    // or behind another one.
    if (auto* dock = qobject_cast<QDockWidget*>(parentWidget())) {
        dock->show();
        dock->raise();
    }
    tabs->setCurrentIndex(0);
    stack->setCurrentIndex(1);
    QApplication::alert(window(), 0);

    appendSourceMessage(run.source, run.intent);
    session.addTurn(QStringLiteral("user"), run.source + QStringLiteral(": ") + run.intent);

    const QStringList warnings = preflightWarnings(run.commands);
    // Approval is the user's: their own setting, the plan's own flags, or
    // anything the checks found. No caller can skip the card otherwise.
    const bool needsApproval = run.askBeforeApply || run.needsConfirmation || !run.restorable || !warnings.isEmpty();
    // Any single ground is enough. A restorable plan without warnings, for which neither the
    // user's setting nor the plan asks for confirmation, starts at once.
    if (needsApproval) {
        // The id must be set before the card appears: both buttons compare their own id with it
        // and do nothing when it differs.
        awaitingExternalRunId = run.runId;
        pendingExternalRun = run;
        setInputEnabled(false);
        showExternalConfirmCard(run, warnings);
        emit externalRunUpdated(run.runId, stateObject(QStringLiteral("awaiting_user"), kAwaitingMessage));
    } else {
        // No save is needed on this path: an open board that must be saved first gives a warning,
        // and a warning leads to the card.
        launchExternalRun(run);
    }
    return true;
}

// Shows what the request will do and puts Apply and Cancel below it. A preview that came with the
// request is shown as it is; otherwise the text is built from the commands.
void ZAgentPanel::showExternalConfirmCard(const ExternalRun& run, const QList<QString>& warnings)
{
    QString text = run.preview;
    if (text.isEmpty()) {
        const QJsonObject context = buildPopulatedContext();
        QStringList lines;
        // Ten commands give eight lines and "…and 2 more".
        const qsizetype shown = std::min<qsizetype>(run.commands.size(), kCardOperationLines);
        for (qsizetype i = 0; i < shown; ++i)
            lines.append(
                QStringLiteral("• ") + ZAgentClarifier::describeOperation(run.commands.at(i).toObject(), context));
        if (run.commands.size() > kCardOperationLines)
            lines.append(QStringLiteral("…and %1 more").arg(run.commands.size() - kCardOperationLines));
        text = lines.join(QLatin1Char('\n')) + QStringLiteral("\n\n")
            + (run.restorable ? QStringLiteral("Can be restored with undo.")
                              : QStringLiteral("Some of this cannot be undone."));
    }
    // Source, preview and warnings are escaped because the message is HTML and parts of it come
    // from another application. The source is filled in before escaping, so it is covered too.
    QString html = QStringLiteral("<b>") + htmlEscape(QStringLiteral("%1 wants to make changes:").arg(run.source))
        + QStringLiteral("</b><br>") + htmlEscape(text);
    for (const QString& warning : warnings)
        html += QStringLiteral("<br><span class='err'>") + htmlEscape(warning) + QStringLiteral("</span>");
    appendAgentHtml(html);

    if (externalConfirmCard)
        externalConfirmCard->deleteLater();
    auto* card = new QWidget(tabs->widget(0));
    card->setObjectName(QStringLiteral("externalConfirmCard"));
    auto* layout = new QHBoxLayout(card);
    layout->setContentsMargins(8, 2, 8, 4);
    layout->setSpacing(8);
    auto* apply = new QPushButton(QStringLiteral("Apply"), card);
    apply->setAccessibleName(QStringLiteral("Apply"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), card);
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    layout->addWidget(apply);
    layout->addWidget(cancel);
    layout->addStretch();
    insertCard(card);
    externalConfirmCard = card;
    scrollChatToBottom();

    const QString runId = run.runId;
    connect(apply, &QPushButton::clicked, this, [this, runId, card] {
        // A click on a card whose request has been decided or withdrawn does nothing.
        if (awaitingExternalRunId != runId)
            return;
        // The card stays in place here, so the user can press Apply again once the other run has
        // ended.
        if ((runWatcher && runWatcher->isRunning()) || executing) {
            if (statusLabel)
                statusLabel->setText(QStringLiteral("A run is in progress — apply when it finishes."));
            return;
        }
        card->hide();
        card->deleteLater();
        // The request is copied out and the waiting state cleared before the launch, because a
        // waiting id would keep the panel busy and the next request refused.
        ExternalRun taken = pendingExternalRun;
        pendingExternalRun = ExternalRun();
        awaitingExternalRunId.clear();
        // Tested again at the click, since the board may have been edited while the card waited.
        // The save refreshes the context of the copy that is about to run.
        if (needsSaveFirst(taken.commands))
            saveBoardFor(taken.context);
        launchExternalRun(taken);
    });
    connect(cancel, &QPushButton::clicked, this, [this, runId, card] {
        if (awaitingExternalRunId != runId)
            return;
        card->hide();
        card->deleteLater();
        awaitingExternalRunId.clear();
        pendingExternalRun = ExternalRun();
        appendAgentMessage(QStringLiteral("Cancelled — nothing was changed."));
        session.addTurn(QStringLiteral("agent"), QStringLiteral("Cancelled."));
        setInputEnabled(true);
        emit externalRunUpdated(runId, stateObject(QStringLiteral("declined"), kDeclinedMessage));
    });
}

// Reports "running" and hands the request to startExecution, the same path the user's own runs
// take. What sets it apart is the source, the OutsideClient origin and the handler that reports
// the end.
void ZAgentPanel::launchExternalRun(const ExternalRun& run)
{
    emit externalRunUpdated(run.runId, stateObject(QStringLiteral("running")));

    ExecutionRequest request;
    request.commands = run.commands;
    request.context = run.context;
    // The cut applies to the source and the intent together, so a long source name leaves less
    // room for the intent.
    request.promptSummary = (run.source + QStringLiteral(": ") + run.intent).left(80);
    request.source = run.source;
    request.origin = ZAgentValidator::Origin::OutsideClient;
    request.work = run.work;
    // The handler holds a guarded pointer, which turns null when the panel is destroyed, so a late
    // call returns without touching it.
    const QPointer<ZAgentPanel> self(this);
    const QString runId = run.runId;
    request.onFinished = [self, runId](const ExecutionOutcome& outcome) {
        if (!self)
            return;
        // "done" is reported for stopped runs and for runs ended by an exception as well; stopped
        // tells the first apart, and the second leaves results empty. undoId is present only when
        // something was changed.
        QJsonObject state = stateObject(QStringLiteral("done"));
        state.insert(QStringLiteral("results"), outcome.results);
        state.insert(QStringLiteral("stopped"), outcome.stopped);
        if (!outcome.undoId.isEmpty())
            state.insert(QStringLiteral("undoId"), outcome.undoId);
        if (outcome.stopped)
            state.insert(QStringLiteral("message"), kStoppedMessage);
        emit self->externalRunUpdated(runId, state);
    };
    startExecution(request);
}

// Withdraws a request that still waits for the user. It returns false for one that is already
// running, which this doesn't stop.
bool ZAgentPanel::cancelExternalRun(const QString& runId)
{
    // The test for an empty id matters: with no request waiting, awaitingExternalRunId is empty
    // too and would match it.
    if (runId.isEmpty() || runId != awaitingExternalRunId)
        return false;
    if (externalConfirmCard) {
        externalConfirmCard->hide();
        externalConfirmCard->deleteLater();
    }
    // Read before the pending request is reset, because the message below still names the source.
    const QString source = pendingExternalRun.source;
    awaitingExternalRunId.clear();
    pendingExternalRun = ExternalRun();
    appendAgentMessage(QStringLiteral("%1 withdrew the request — nothing was changed.").arg(source));
    setInputEnabled(true);
    emit externalRunUpdated(runId, stateObject(QStringLiteral("declined"), kWithdrawnMessage));
    return true;
}

// Undoes one change made from outside: the entry with the given id, or for an empty id the newest
// one that has a source. Each refusal returns false and puts its reason in error, leaving results
// untouched. Both pointers may be null.
bool ZAgentPanel::undoExternalEntry(const QString& undoId, QJsonArray* results, QString* error)
{
    const auto refuse = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (isBusy())
        return refuse(busyReason());

    // A local copy of the history; found points into it, so the list must stay unchanged and in
    // scope until the entry is used.
    const QList<AgentUndoEntry> entries = session.undoHistory();
    const AgentUndoEntry* found = nullptr;
    // Goes from the end of the list to its start, so the latest entry that fits wins.
    for (qsizetype i = entries.size() - 1; i >= 0 && !found; --i) {
        const AgentUndoEntry& entry = entries.at(i);
        if (undoId.isEmpty() ? !entry.source.isEmpty() : entry.id == undoId)
            found = &entry;
    }
    if (!found) {
        return refuse(undoId.isEmpty()
                ? QStringLiteral("No change made over MCP is in this environment's undo history.")
                : QStringLiteral("No undo entry with id %1 in this environment's history — it may already be undone, "
                                 "or belong to another environment.")
                      .arg(ZMcpProtocol::clipped(undoId)));
    }
    // Reached just for a given id, since the search with an empty id skips entries without a
    // source.
    if (found->source.isEmpty())
        return refuse(QStringLiteral("That change was made by the user in Zelmor. Only changes made over MCP can be "
                                     "undone from here; the user can undo it from the agent panel's History tab."));
    if (!found->canRestore)
        return refuse(QStringLiteral("That change was not tracked, so it cannot be undone."));

    // The values the run left, as a before-state: whatever differs from it
    // now was changed again afterwards, and undoing would overwrite it.
    QJsonObject snapshot;
    // Groups the changed fields by item: two deltas for A, on different fields, become one object
    // for A holding both values the run left. If a field occurs twice, the later delta counts.
    for (const QJsonValue& value : found->deltas) {
        const QJsonObject delta = value.toObject();
        const QString target = delta.value(QLatin1String("target")).toString();
        QJsonObject fields = snapshot.value(target).toObject();
        fields.insert(delta.value(QLatin1String("fieldKey")).toString(), delta.value(QLatin1String("after")));
        snapshot.insert(target, fields);
    }
    // An empty result means each field still holds what the run wrote. If the run set a field to 2
    // and it is now 3, the undo is refused instead of losing the 3.
    const QJsonArray changedAgain = ZAgentDispatcher::computeDeltas(snapshot);
    if (!changedAgain.isEmpty()) {
        QStringList targets;
        for (const QJsonValue& value : changedAgain) {
            const QString target = value.toObject().value(QLatin1String("target")).toString();
            // The message counts items, not fields: two fields changed on one item are reported as
            // 1 item. Up to five of them are named.
            if (!targets.contains(target))
                targets.append(target);
        }
        return refuse(QStringLiteral("Not undone: %1 item(s) changed again after that run (%2). Undoing would "
                                     "overwrite the newer values. The user can still undo it from the agent panel's "
                                     "History tab.")
                          .arg(targets.size())
                          .arg(QStringList(targets.mid(0, 5)).join(QStringLiteral(", "))));
    }

    const AgentUndoEntry entry = *found;
    appendSourceMessage(entry.source, QStringLiteral("Undo: %1").arg(entry.promptSummary));
    const QJsonArray restored = restoreUndoEntry(entry);
    if (results)
        *results = restored;
    return true;
}

QJsonObject ZAgentPanel::contextJson() const
{
    return QJsonObject{
        {QStringLiteral("activeEnvironment"), session.activeEnv()},
        {QStringLiteral("selection"), QJsonArray::fromStringList(session.activeItems())},
        {QStringLiteral("busy"), isBusy()},
        {QStringLiteral("awaitingApproval"), !awaitingExternalRunId.isEmpty()},
    };
}

// One limit covers both lists, with changes still in effect first and undone ones after them, both
// read from the end. With a limit of 5, three undo entries and four redo entries give three rows
// and then two. A limit of zero or less gives an empty array.
QJsonArray ZAgentPanel::historyJson(int limit) const
{
    QJsonArray rows;
    if (limit <= 0)
        return rows;
    const QList<AgentUndoEntry> undo = session.undoHistory();
    for (qsizetype i = undo.size() - 1; i >= 0 && rows.size() < limit; --i)
        rows.append(historyRow(undo.at(i), false));
    const QList<AgentUndoEntry> redo = session.redoHistory();
    for (qsizetype i = redo.size() - 1; i >= 0 && rows.size() < limit; --i)
        rows.append(historyRow(redo.at(i), true));
    return rows;
}
