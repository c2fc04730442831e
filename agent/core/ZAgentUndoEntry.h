#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// The record of one agent run that changed something, as the undo and redo
// stacks, the history view, the run journal and the session file keep it.
// The four arrays are opaque here: stored, copied and written unchanged.
struct AgentUndoEntry
{
    QString id;
    QDateTime timestamp;
    QString promptSummary;
    QJsonArray executedCommands;
    QJsonArray results;
    QJsonArray deltas;
    QJsonArray iconRestoreCmds;
    bool canRestore = false;
    QString source; // empty for a prompt typed in the panel, else the outside client's name

    // Field by field; two times at one instant compare equal however they are written.
    bool operator==(const AgentUndoEntry&) const = default;

    QJsonObject toJson() const;
    // Never fails: a missing or mistyped key reads as the empty value.
    static AgentUndoEntry fromJson(const QJsonObject& json);
};
