/*
 * Converts an undo record to a JSON object and back; toJson and fromJson have to agree on the key
 * names.
 */
#include "ZAgentUndoEntry.h"

QJsonObject AgentUndoEntry::toJson() const
{
    // ISODate text has whole seconds, so a time of 12:00:05.250 reads back as 12:00:05.000.
    QJsonObject json{
        {QStringLiteral("id"), id},
        {QStringLiteral("timestamp"), timestamp.toString(Qt::ISODate)},
        {QStringLiteral("promptSummary"), promptSummary},
        {QStringLiteral("executedCommands"), executedCommands},
        {QStringLiteral("results"), results},
        {QStringLiteral("canRestore"), canRestore},
        {QStringLiteral("deltas"), deltas},
        {QStringLiteral("iconRestoreCmds"), iconRestoreCmds},
    };
    // An absent key already means a prompt typed in the panel, and fromJson reads it back as the
    // empty string.
    if (!source.isEmpty())
        json.insert(QStringLiteral("source"), source);
    return json;
}

AgentUndoEntry AgentUndoEntry::fromJson(const QJsonObject& json)
{
    AgentUndoEntry entry;
    entry.id = json.value(QLatin1String("id")).toString();
    entry.promptSummary = json.value(QLatin1String("promptSummary")).toString();
    entry.source = json.value(QLatin1String("source")).toString();
    entry.timestamp = QDateTime::fromString(json.value(QLatin1String("timestamp")).toString(), Qt::ISODate);
    entry.executedCommands = json.value(QLatin1String("executedCommands")).toArray();
    entry.results = json.value(QLatin1String("results")).toArray();
    entry.deltas = json.value(QLatin1String("deltas")).toArray();
    entry.iconRestoreCmds = json.value(QLatin1String("iconRestoreCmds")).toArray();
    // A missing or non-boolean value counts as not restorable.
    entry.canRestore = json.value(QLatin1String("canRestore")).toBool(false);
    // Older sessions stored the icon commands under their earlier name.
    if (entry.iconRestoreCmds.isEmpty()) {
        // The earlier key is consulted only when the current one gave nothing; the next toJson
        // writes these commands under iconRestoreCmds.
        const QJsonArray older = json.value(QLatin1String("restoreCommands")).toArray();
        if (!older.isEmpty())
            entry.iconRestoreCmds = older;
    }
    return entry;
}
