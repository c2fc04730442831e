// The dock's side of undo: the "Changed … · Undo" line after a run, the
// link that restores it, the restore itself and the History list.

#include "ZAgentDispatcher.h"
#include "ZAgentPanel.h"
#include "ZAgentPanelUndoText.h"

#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextEdit>

void ZAgentPanel::appendUndoLine(const AgentUndoEntry& entry)
{
    const QString html = undoLineHtml(entry);
    if (html.isEmpty())
        return;
    transcript->append(html);
    scrollChatToBottom();
}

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
    if (release->button() != Qt::LeftButton || transcript->textCursor().hasSelection())
        return false;
    const QString anchor = transcript->anchorAt(release->position().toPoint());
    if (!anchor.startsWith(kUndoLinkScheme))
        return false;
    const QString id = anchor.mid(kUndoLinkScheme.size());
    for (const AgentUndoEntry& entry : session.undoHistory()) {
        if (entry.id == id) {
            restoreUndoEntry(entry);
            return true;
        }
    }
    appendAgentMessage(QStringLiteral("That change is no longer in the undo history."));
    return true;
}

QJsonArray ZAgentPanel::restoreUndoEntry(const AgentUndoEntry& entry)
{
    if (!entry.canRestore)
        return {};
    if (executing) {
        if (statusLabel)
            statusLabel->setText(QStringLiteral("A run is in progress — undo when it finishes."));
        return {};
    }
    QJsonArray results;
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

    session.removeUndoEntry(entry.id);
    session.addRedoEntry(entry);
    refreshUndoHistory();

    appendAgentMessage(restoreSummaryText(results));
    return results;
}

void ZAgentPanel::refreshUndoHistory()
{
    saveSessionState();
    if (!historyList)
        return;
    // The plain list of the undo stack, newest first; labels, the redo rows
    // and the right-click menu come with the full History tab.
    historyList->clear();
    const QList<AgentUndoEntry> entries = session.undoHistory();
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        const AgentUndoEntry& entry = entries.at(i);
        auto* row = new QListWidgetItem(
            QStringLiteral("[%1]  %2")
                .arg(entry.timestamp.toString(QStringLiteral("hh:mm")), entry.promptSummary.trimmed()),
            historyList);
        row->setData(Qt::UserRole, int(i));
        row->setData(Qt::UserRole + 1, false);
    }
}
