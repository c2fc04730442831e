#pragma once

// The checks the verb rules share. Private to the validator's files.
#include "ZAgentValidator.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace AgentChecks {

using Result = ZAgentValidator::Result;

inline Result refuse(const QString& text)
{
    return Result{false, text};
}
inline Result accept()
{
    return Result{};
}

// The value under the key as a string; anything but a string gives "".
QString str(const QJsonObject& object, const char* key);
QString trimmed(const QJsonObject& object, const char* key);

const QStringList& itemPatchFields();
const QStringList& envPatchFields();
const QStringList& filterKeys();
const QStringList& itemSettingsKeys();
const QStringList& searchSources();
const QStringList& fetchMetaSources();
const QStringList& decorationFields();

Result checkTarget(const QJsonObject& command, bool needsItem, bool needsEnv);
Result checkNonEmptyObject(const QJsonObject& command, const char* key);
// A name that becomes a path must be one plain file name.
QString plainNameError(const char* key, const QString& name);
QString fileNameError(const QString& name);
QString secureUrlError(const QString& url);
QString imagePathError(const QString& key, const QString& path);
QString fandomWikiError(const QString& name);
Result checkSources(const QJsonObject& command);
Result checkFilter(const QJsonObject& command);
Result checkLabelStyle(const QJsonObject& object);
bool itemFileExists(const QString& name);
bool envFileExists(const QString& name);
bool templateFileExists(const QString& name);
QString stripSuffix(const QString& text, const QString& suffix);
bool isBlankString(const QJsonValue& value);

Result runVerbRule(const QString& verb, const QJsonObject& command, int tier, ZAgentValidator::Origin origin);

} // namespace AgentChecks
