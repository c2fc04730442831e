// The verbs that hand one piece of work to another part of the program:
// changing an agent setting, importing a folder as items and rewriting an
// item's notes.
#include "ZAgentDispatcher.h"
#include "ZAgentSettingsRegistry.h"
#include "ZAgentUndoKeys.h"
#include "ZAgentVerbHandlers.h"

#include "ZItemJsonApi.h"

#include <QMutex>
#include <QSettings>

#include <cmath>
#include <limits>

namespace {

struct Importer
{
    QMutex mutex;
    ZAgentDispatcher::FolderImporter function;
};

Importer& importer()
{
    static Importer instance;
    return instance;
}

QString onOff(bool value)
{
    return value ? QStringLiteral("enabled") : QStringLiteral("disabled");
}

} // namespace

void ZAgentDispatcher::setFolderImporter(FolderImporter function)
{
    FolderImporter old;
    QMutexLocker lock(&importer().mutex);
    old.swap(importer().function);
    importer().function = std::move(function);
}

namespace ZAgentVerbs {

QJsonObject adjustSetting(const QJsonObject& command, ZAgentValidator::Origin origin)
{
    // The key is trimmed everywhere: the validator checks the trimmed key,
    // so writing the untrimmed one would change a setting nobody checked.
    const QString key = command.value(QStringLiteral("key")).toString().trimmed();
    const QJsonValue value = command.value(QStringLiteral("value"));
    if (key.isEmpty())
        return makeErrorResult(command, QStringLiteral("'key' is required for adjustSetting"));
    // Refused here again, also for commands that never passed the validator.
    if (origin != ZAgentValidator::Origin::UserTyped && ZAgentSettingsRegistry::isSafeguardKey(key)) {
        return makeErrorResult(command,
            QStringLiteral("setting '%1' guards the agent itself and is changed only in "
                           "Preferences, never by an agent command")
                .arg(key));
    }
    QVariant stored;
    QString shown;
    if (value.isBool()) {
        stored = value.toBool();
        shown = onOff(value.toBool());
    } else if (value.isDouble()) {
        const double d = value.toDouble();
        if (!(d == std::floor(d) && d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max()))
            return makeErrorResult(command, QStringLiteral("adjustSetting: '%1' takes a whole number").arg(key));
        stored = int(d);
        shown = QString::number(int(d));
    } else {
        stored = value.isString() ? value.toString() : QString();
        shown = stored.toString();
    }

    // Read back through the same conversion undo uses, so a value the
    // settings file keeps as text ("false", "12") is still a bool or number.
    const QJsonValue before = ZAgentUndo::readSetting(key);
    QJsonValue previous;
    if (before.isUndefined())
        previous = QJsonValue(QJsonValue::Null);
    else if (before.isBool())
        previous = before.toBool();
    else if (before.isDouble())
        previous = qint64(before.toDouble());
    else
        previous = before.toString();

    QSettings settings;
    settings.setValue(key, stored);
    settings.sync();
    if (settings.status() != QSettings::NoError)
        return makeErrorResult(command, QStringLiteral("adjustSetting: the settings file could not be written"));

    QJsonObject result{{QStringLiteral("verb"), command.value(QStringLiteral("verb"))},
        {QStringLiteral("status"), QStringLiteral("ok")}, {QStringLiteral("key"), key},
        {QStringLiteral("previousValue"), previous}};
    const auto entry = ZAgentSettingsRegistry::findByKey(key);
    const QString label = entry ? entry->label : key;
    if (previous.isBool()) {
        shown += QStringLiteral(" (was %1)").arg(onOff(previous.toBool()));
    } else if (!previous.isNull()) {
        const QString was = previous.isDouble() ? QString::number(previous.toInteger()) : previous.toString();
        if (!was.isEmpty())
            shown += QStringLiteral(" (was %1)").arg(was);
    }
    result.insert(QStringLiteral("patchedValues"), QJsonObject{{label, shown}});
    return result;
}

QJsonObject importFolder(const QJsonObject& command)
{
    ZAgentDispatcher::FolderImporter function;
    {
        QMutexLocker lock(&importer().mutex);
        function = importer().function;
    }
    if (!function)
        return makeErrorResult(command, QStringLiteral("importFolder: folder import is not available in this program"));
    QList<QString> created;
    const int n = function(command.value(QStringLiteral("folderPath")).toString(),
        command.value(QStringLiteral("topicLabel")).toString(), command.value(QStringLiteral("templateRef")).toString(),
        &created);
    QJsonObject result = makeOkResult(command);
    result.insert(QStringLiteral("created"), n);
    QJsonArray names;
    for (const QString& name : created)
        names.append(name);
    result.insert(QStringLiteral("createdItems"), names);
    const QString shown = n == 0 ? QStringLiteral("nothing — no file there of a kind Zelmor opens is without its item")
                                 : QStringLiteral("%1 item%2").arg(n).arg(n == 1 ? QString() : QStringLiteral("s"));
    result.insert(QStringLiteral("patchedValues"), QJsonObject{{QStringLiteral("imported"), shown}});
    return result;
}

QJsonObject optimizeNotes(const QJsonObject& command)
{
    const QString target = command.value(QStringLiteral("target")).toString();
    const QString notes = command.value(QStringLiteral("notes")).toString().trimmed();
    const QString format = command.value(QStringLiteral("notesFormat")).toString();
    // Stamped like every agent write of notes, so a later agent write knows
    // these notes are the agent's and a person's edit is still protected.
    const QJsonObject patch = applyAgentNotes(QJsonObject{{QStringLiteral("datatagValues"),
                                                  QJsonObject{{QLatin1String(ZItemJsonApi::NotesFieldUuid), notes}}}},
        format);
    if (!isUsableItemName(target) || !ZItemJsonApi::patchItem(target, patch))
        return makeErrorResult(command, QStringLiteral("optimizeNotes: failed to write item"));
    return makeOkResult(command);
}

} // namespace ZAgentVerbs
