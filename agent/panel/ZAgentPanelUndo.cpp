// The dock's side of undo: the "Changed … · Undo" line after a run, the
// link that restores it, the restore itself and the History list.

#include "ZAgentDispatcher.h"
#include "ZAgentPanel.h"
#include "ZAgentPanelUndoText.h"

#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextEdit>

// Where undoLineHtml finds nothing to undo it returns an empty string, and the transcript then
// gets neither a line nor a scroll.
void ZAgentPanel::appendUndoLine(const AgentUndoEntry& entry)
{
    const QString html = undoLineHtml(entry);
    if (html.isEmpty())
        return;
    transcript->append(html);
    scrollChatToBottom();
}

// Handles the mouse events of the transcript's viewport, where a scroll area receives them. True
// means the event was used up, which happens only for a left click on an undo link.
bool ZAgentPanel::undoLinkEvent(QObject* watched, QEvent* event)
{
    if (!transcript || watched != transcript->viewport())
        return false;
    if (event->type() == QEvent::MouseMove) {
        const auto* move = static_cast<QMouseEvent*>(event);
        const bool overUndo = transcript->anchorAt(move->position().toPoint()).startsWith(kUndoLinkScheme);
        transcript->viewport()->setCursor(overUndo ? Qt::PointingHandCursor : Qt::IBeamCursor);
        return false;
    }
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto* release = static_cast<QMouseEvent*>(event);
    // A drag that selects text also ends in a release, so a release with a selection in place is
    // not taken for a click.
    if (release->button() != Qt::LeftButton || transcript->textCursor().hasSelection())
        return false;
    const QString anchor = transcript->anchorAt(release->position().toPoint());
    if (!anchor.startsWith(kUndoLinkScheme))
        return false;
    const QString id = anchor.mid(kUndoLinkScheme.size());
    // Looked up by id, since the line stays in the transcript while restores and redos move
    // entries between the lists.
    for (const AgentUndoEntry& entry : session.undoHistory()) {
        if (entry.id == id) {
            restoreUndoEntry(entry);
            return true;
        }
    }
    appendAgentMessage(QStringLiteral("That change is no longer in the undo history."));
    return true;
}

// True means the caller must stop; the status line then shows the given text. restoreUndoEntry and
// redoEntry both ask before they write anything. A null runWatcher counts as no worker running.
bool ZAgentPanel::refuseWhileBusy(const QString& text)
{
    // A request task reads a copy of the session's turns and history on its
    // worker; moving entries under it would plan against a stale history.
    if (!executing && !(runWatcher && runWatcher->isRunning()))
        return false;
    if (statusLabel)
        statusLabel->setText(text);
    return true;
}

// Writes the old values back, then the old icons, and moves the entry from the undo to the redo
// list. An empty array comes back when the entry cannot be restored or a run is in progress, and
// then nothing has changed.
QJsonArray ZAgentPanel::restoreUndoEntry(const AgentUndoEntry& entry)
{
    if (!entry.canRestore)
        return {};
    if (refuseWhileBusy(QStringLiteral("A run is in progress — undo when it finishes.")))
        return {};
    QJsonArray results;
    // The flag picks the side of each delta: false writes the values from before the run, true in
    // redoEntry those from after it.
    if (!entry.deltas.isEmpty()) {
        for (const QJsonValue& value : ZAgentDispatcher::applyDeltas(entry.deltas, false))
            results.append(value);
    }
    if (!entry.iconRestoreCmds.isEmpty()) {
        for (const QJsonValue& value : runner->executeCommands(entry.iconRestoreCmds, QJsonObject()))
            results.append(value);
    }
    emit agentCommandsExecuted(results);
    notifySettingResults(results);

    // The entry changes lists whatever the statuses in the results say. The refresh comes last
    // because it saves the session and rebuilds the rows from both lists.
    session.removeUndoEntry(entry.id);
    session.addRedoEntry(entry);
    refreshUndoHistory();

    // Every value a delta holds counts, and each icon put back.
    int values = 0;
    // A bool adds 0 or 1, so a delta without a target or a fieldKey is left out. Three full deltas
    // and one icon command make 4, even if they all belong to one item.
    for (const QJsonValue& value : entry.deltas) {
        const QJsonObject delta = value.toObject();
        values += !delta.value(QStringLiteral("target")).toString().isEmpty()
            && !delta.value(QStringLiteral("fieldKey")).toString().isEmpty();
    }
    values += int(entry.iconRestoreCmds.size());
    appendAgentMessage(restoreSummaryText(results, values));
    return results;
}

// The counterpart of restoreUndoEntry: new values first, then icons, then the entry goes back to
// the undo side. A refusal or an entry with nothing to write leaves both lists as they were.
void ZAgentPanel::redoEntry(const AgentUndoEntry& entry)
{
    if (refuseWhileBusy(QStringLiteral("A run is in progress — redo when it finishes.")))
        return;
    // Icons are not captured as deltas, so only their commands can bring
    // them back; a run that left neither (an icon copied by a work function)
    // has nothing to write again and stays where it is.
    QJsonArray iconCommands;
    for (const QJsonValue& value : entry.executedCommands) {
        const QString verb = value.toObject().value(QLatin1String("verb")).toString();
        if (verb == QLatin1String("batchFetchFavicon") || verb == QLatin1String("setItemIcon"))
            iconCommands.append(value);
    }
    if (entry.deltas.isEmpty() && iconCommands.isEmpty()) {
        appendAgentMessage(QStringLiteral("Nothing could be re-applied."));
        return;
    }

    QJsonArray results;
    if (!entry.deltas.isEmpty()) {
        for (const QJsonValue& value : ZAgentDispatcher::applyDeltas(entry.deltas, true))
            results.append(value);
    }
    for (const QJsonValue& command : iconCommands) {
        for (const QJsonValue& value : runner->executeCommands(QJsonArray{command}, QJsonObject()))
            results.append(value);
    }
    emit agentCommandsExecuted(results);
    notifySettingResults(results);

    session.removeRedoEntry(entry.id);
    session.restackUndoEntry(entry);
    refreshUndoHistory();

    appendAgentMessage(redoSummaryText(results, entry.promptSummary));
}

// Saves first and draws second, so the histories are stored even while no list widget exists.
void ZAgentPanel::refreshUndoHistory()
{
    saveSessionState();
    if (!historyList)
        return;
    historyList->clear();
    const QPalette palette = historyList->palette();
    const auto rowText = [](const AgentUndoEntry& entry) {
        return QStringLiteral("[%1]  %2").arg(entry.timestamp.toString(QStringLiteral("hh:mm")), undoEntryLabel(entry));
    };

    const QList<AgentUndoEntry> undone = session.undoHistory();
    // Walked from the end, so the last entry stands at the top. Each row keeps the entry's index
    // in the session's list, not its row number: three entries give rows holding 2, 1 and 0.
    for (qsizetype i = undone.size() - 1; i >= 0; --i) {
        const AgentUndoEntry& entry = undone.at(i);
        auto* row = new QListWidgetItem(rowText(entry), historyList);
        row->setData(Qt::UserRole, int(i));
        row->setData(Qt::UserRole + 1, false);
        if (entry.canRestore) {
            row->setToolTip(QStringLiteral("Right-click to restore"));
        } else {
            row->setToolTip(QStringLiteral("Cannot restore — this run's changes were not tracked"));
            row->setForeground(palette.color(QPalette::Disabled, QPalette::Text));
        }
    }

    const QList<AgentUndoEntry> redo = session.redoHistory();
    if (!redo.isEmpty()) {
        // The separator carries no UserRole data, which is how showHistoryMenu knows to open no
        // menu on it.
        auto* separator = new QListWidgetItem(QStringLiteral("── redo ──"), historyList);
        separator->setFlags(Qt::NoItemFlags);
        separator->setForeground(palette.color(QPalette::PlaceholderText));
    }
    for (qsizetype i = 0; i < redo.size(); ++i) {
        auto* row = new QListWidgetItem(QStringLiteral("↩ ") + rowText(redo.at(i)), historyList);
        row->setData(Qt::UserRole, int(i));
        row->setData(Qt::UserRole + 1, true);
        row->setToolTip(QStringLiteral("Right-click to re-apply"));
    }

    historyList->setContextMenuPolicy(Qt::CustomContextMenu);
    // This runs on each refresh, so the old connection has to go first; otherwise one right-click
    // would open a menu for every refresh so far.
    disconnect(historyList, &QWidget::customContextMenuRequested, nullptr, nullptr);
    connect(historyList, &QWidget::customContextMenuRequested, this, &ZAgentPanel::showHistoryMenu);
}

void ZAgentPanel::showHistoryMenu(const QPoint& pos)
{
    QListWidgetItem* row = historyList->itemAt(pos);
    if (!row || !row->data(Qt::UserRole).isValid())
        return;
    const int index = row->data(Qt::UserRole).toInt();
    const bool undone = row->data(Qt::UserRole + 1).toBool();
    const QList<AgentUndoEntry> entries = undone ? session.redoHistory() : session.undoHistory();
    // The rows may be older than the lists, so a stored index is checked before use.
    if (index < 0 || index >= entries.size())
        return;
    // Copied here and again into the action's lambda, because the handlers take the entry out of
    // its list.
    const AgentUndoEntry entry = entries.at(index);

    QMenu menu(historyList);
    if (undone) {
        connect(
            menu.addAction(QStringLiteral("Re-apply")), &QAction::triggered, this, [this, entry] { redoEntry(entry); });
    } else {
        if (!entry.canRestore)
            return;
        connect(menu.addAction(QStringLiteral("Restore (undo this operation)")), &QAction::triggered, this,
            [this, entry] { restoreUndoEntry(entry); });
    }
    menu.exec(historyList->viewport()->mapToGlobal(pos));
}
