/*
 * Turns a command into the result object that answers it, and keeps a run's progress count and
 * stop flag in atomics, so threads can share them without a lock.
 */
#include "ZAgentCommand.h"

#include <QJsonValue>

QJsonObject makeResult(const QJsonObject& command, const QString& status)
{
    QJsonObject result;
    const QJsonValue verbValue = command.value(QStringLiteral("verb"));
    // A missing verb becomes an empty string, so the key is present in every result; a verb of
    // another JSON type is copied unchanged.
    result.insert(QStringLiteral("verb"), verbValue.isUndefined() ? QJsonValue(QString()) : verbValue);
    result.insert(QStringLiteral("status"), status);
    const QString verb = command.value(QStringLiteral("verb")).toString();
    // Creation verbs name the file they make; every other verb names what it
    // acts on and falls back to "filename" only when it has no target.
    const bool creates = verb == QLatin1String("createItem") || verb == QLatin1String("createTemplate");
    QJsonValue target;
    // Presence decides, not content: an empty or null "target" still wins over "filename" for
    // verbs that create nothing.
    if (creates && command.contains(QStringLiteral("filename")))
        target = command.value(QStringLiteral("filename"));
    else if (command.contains(QStringLiteral("target")))
        target = command.value(QStringLiteral("target"));
    else if (command.contains(QStringLiteral("filename")))
        target = command.value(QStringLiteral("filename"));
    else
        target = QString();
    result.insert(QStringLiteral("target"), target);
    return result;
}

QJsonObject makeOkResult(const QJsonObject& command)
{
    return makeResult(command, QStringLiteral("ok"));
}

QJsonObject makeErrorResult(const QJsonObject& command, const QString& reason)
{
    QJsonObject result = makeResult(command, QStringLiteral("error"));
    result.insert(QStringLiteral("reason"), reason);
    return result;
}

void countAgentProgress(ZAgentRunProgress* progress)
{
    if (!progress)
        return;
    // fetch_add returns the count before this call, so concurrent callers each get a different
    // number. With a limit of 3, the third call gets 2 and sets `stop`; a limit of 0 stops at the
    // first.
    const int before = progress->done.fetch_add(1);
    if (progress->limit >= 0 && before + 1 >= progress->limit)
        progress->stop.store(true);
}

bool agentStopRequested(const ZAgentRunProgress* progress)
{
    return progress && progress->stop.load();
}
