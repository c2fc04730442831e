/*
 * Builds the same key string as ZAgentSession::settingsKey, so change both together.
 */
#include "ZAgentSessionKey.h"

QString sessionSettingsKey(const QString& envName)
{
    const QString name = envName.isEmpty() ? QStringLiteral("_none_") : envName;
    return QStringLiteral("agent/session/") + QString::fromLatin1(name.toUtf8().toBase64());
}
