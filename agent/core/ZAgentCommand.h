#pragma once

#include <QJsonObject>
#include <QString>

#include <atomic>

// Builders of the result objects every agent verb returns. A result repeats
// the command's verb, says how the step ended ("ok", "error", "partial" or
// "clarification_needed") and names its target. Pure functions; any thread.
QJsonObject makeResult(const QJsonObject& command, const QString& status);
QJsonObject makeOkResult(const QJsonObject& command);
QJsonObject makeErrorResult(const QJsonObject& command, const QString& reason);

// The stop request and progress count one run shares with the interface.
// The interface sets `stop`; the worker polls it before each command and
// each batch item. `limit` is fixed before the run starts (-1: no limit).
struct ZAgentRunProgress
{
    std::atomic<bool> stop{false};
    std::atomic<int> done{0};
    int limit = -1;
};

// Counts one finished command or batch item and sets `stop` once the limit
// is reached. A null record counts nothing.
void countAgentProgress(ZAgentRunProgress* progress);
// True when the record is not null and its `stop` is set.
bool agentStopRequested(const ZAgentRunProgress* progress);
