// Which planned commands the user confirms, and the sentence each shows.
#include "ZAgentClarifier.h"
#include "ZAgentJson.h"
#include "ZAgentSettingsRegistry.h"
#include "ZItemRename.h"
#include "ZStandardFields.h"

#include <QSet>
#include <QSettings>

#include <algorithm>

namespace {

// A missing key and a value of another type, such as a number, both give an empty string, so
// callers need only one isEmpty() test.
QString text(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

// True when the filter holds neither a filename nor an "activeItems" entry. A missing filter reads
// as an empty object, so a batchPatch without one is wide, while {"activeItems": ["a.itm"]} is
// not. Other filter keys don't make a command narrow.
bool isWide(const QJsonObject& command)
{
    const QJsonObject filter = command.value(QLatin1String("filter")).toObject();
    return text(filter, "filename").isEmpty() && filter.value(QLatin1String("activeItems")).toArray().isEmpty();
}

// What a command would change about how its item opens: the keys and new
// values of "target", "targetType" and the "inputParameters" setting.
QList<QPair<QString, QString>> launchChanges(const QJsonObject& command)
{
    // The verb decides where the item's fields sit: the patch verbs nest them under "patch",
    // createItem carries them beside the verb. For patchItem the top-level "target" names the item
    // to update, so reading it here would report a launch change for every update.
    const QString verb = text(command, "verb");
    QJsonObject fields;
    if (verb == QLatin1String("patchItem") || verb == QLatin1String("batchPatch"))
        fields = command.value(QLatin1String("patch")).toObject();
    else if (verb == QLatin1String("createItem"))
        fields = command;
    else
        return {};
    QList<QPair<QString, QString>> changes;
    // Presence counts, not content: a patch that sets "target" to an empty string still changes
    // what the item opens and must be reported.
    for (const char* key : {"target", "targetType"}) {
        if (fields.contains(QLatin1String(key)))
            changes.append({QLatin1String(key), jsonValueDisplayText(fields.value(QLatin1String(key)))});
    }
    const QJsonObject settings = fields.value(QLatin1String("settings")).toObject();
    if (settings.contains(QLatin1String("inputParameters"))) {
        changes.append({QStringLiteral("inputParameters"),
            jsonValueDisplayText(settings.value(QLatin1String("inputParameters")))});
    }
    return changes;
}

// requiresConfirmation and baseSentence both rely on this test, so a command that must be
// confirmed as a safeguard is also worded as one.
bool touchesSafeguard(const QJsonObject& command)
{
    return text(command, "verb") == QLatin1String("adjustSetting")
        && ZAgentSettingsRegistry::isSafeguardKey(text(command, "key"));
}

// What a setting change would destroy or hide of what the user has; empty
// when the command is not such a change.
QString settingLoss(const QJsonObject& command)
{
    if (text(command, "verb") != QLatin1String("adjustSetting"))
        return QString();
    return ZAgentSettingsRegistry::changeLoss(text(command, "key"), command.value(QLatin1String("value")));
}

QString fieldName(const QString& uuid)
{
    // Built once on first use and only read afterwards. A UUID outside the table becomes "custom
    // field", so two such fields in one patch look alike in the sentence except for their values.
    static const QHash<QString, QString> names{
        {QLatin1String(ZStandardFields::Title), QStringLiteral("title")},
        {QLatin1String(ZStandardFields::Description), QStringLiteral("description")},
        {QLatin1String(ZStandardFields::Keywords), QStringLiteral("keywords")},
        {QLatin1String(ZStandardFields::Date), QStringLiteral("date")},
        {QLatin1String(ZStandardFields::Link), QStringLiteral("link")},
        {QLatin1String(ZStandardFields::Role), QStringLiteral("role")},
        {QLatin1String(ZStandardFields::Flagged), QStringLiteral("flag")},
    };
    return names.value(uuid, QStringLiteral("custom field"));
}

// What a patch sets, field by field: values, the label, settings (without
// those `leaveOut` names) and the item's other members. The target and its
// kind are said apart, as launch changes.
QStringList patchPhrases(const QJsonObject& patch, const QStringList& leaveOut = {})
{
    QStringList phrases;
    const QJsonObject values = patch.value(QLatin1String("datatagValues")).toObject();
    QStringList keys = values.keys();
    // The order follows the UUIDs, not the names shown; it keeps the sentence the same for the
    // same patch.
    std::sort(keys.begin(), keys.end());
    for (const QString& key : keys) {
        const QString shown = jsonValueDisplayText(values.value(key));
        // Both texts go into one arg() call, which fills the places in a single pass, so a value
        // that itself contains "%1" is shown as it is.
        phrases.append(shown.isEmpty() ? QStringLiteral("clear %1").arg(fieldName(key))
                                       : QStringLiteral("set %1 to '%2'").arg(fieldName(key), shown));
    }
    if (patch.contains(QLatin1String("label"))) {
        const QString label = jsonValueDisplayText(patch.value(QLatin1String("label")));
        phrases.append(
            label.isEmpty() ? QStringLiteral("clear label") : QStringLiteral("set label to '%1'").arg(label));
    }
    const QJsonObject settings = patch.value(QLatin1String("settings")).toObject();
    QStringList settingKeys = settings.keys();
    std::sort(settingKeys.begin(), settingKeys.end());
    for (const QString& key : settingKeys) {
        // `leaveOut` filters setting names only; a top-level member of the same name would still
        // be listed below.
        if (leaveOut.contains(key))
            continue;
        const QJsonValue value = settings.value(key);
        const QString shown = value.isBool() ? (value.toBool() ? QStringLiteral("on") : QStringLiteral("off"))
                                             : jsonValueDisplayText(value);
        phrases.append(QStringLiteral("set %1 to %2").arg(key, shown));
    }
    QStringList memberKeys = patch.keys();
    std::sort(memberKeys.begin(), memberKeys.end());
    for (const QString& key : memberKeys) {
        // Skips what the code above has already listed and what describeOperation adds as launch
        // changes. Any other member falls through to a phrase of its own, so a new patch member is
        // mentioned without a change here.
        if (key == QLatin1String("datatagValues") || key == QLatin1String("label") || key == QLatin1String("settings")
            || key == QLatin1String("target") || key == QLatin1String("targetType"))
            continue;
        const QJsonValue value = patch.value(key);
        const QString shown = jsonValueDisplayText(value);
        // Booleans are tested first so that they read as "on" or "off". Other values without
        // display text become "change <key>", which still tells the user that the member is
        // written.
        if (value.isBool())
            phrases.append(
                QStringLiteral("set %1 to %2").arg(key, value.toBool() ? QStringLiteral("on") : QStringLiteral("off")));
        else
            phrases.append(shown.isEmpty() ? QStringLiteral("change %1").arg(key)
                                           : QStringLiteral("set %1 to '%2'").arg(key, shown));
    }
    return phrases;
}

// Turns the phrases into one sentence for the whole filter: a patch with only the label 'New'
// gives "Set label to 'New' — for all items matching the filter".
QString batchPatchSentence(const QJsonObject& patch)
{
    const QStringList phrases = patchPhrases(patch);
    // This return must stay ahead of joined[0], which may not be used on an empty string. It is
    // reached when the patch is empty or holds only "target" or "targetType", which
    // describeOperation appends afterwards.
    if (phrases.isEmpty())
        return QStringLiteral("Update all items matching the filter");
    QString joined = phrases.join(QStringLiteral(", "));
    joined[0] = joined[0].toUpper();
    return QStringLiteral("%1 — for all items matching the filter").arg(joined);
}

// The environments that refer to the item are looked up while the sentence is built, so the user
// sees how far the rename reaches before agreeing to it.
QString renameSentence(const QJsonObject& command)
{
    QString name = text(command, "target");
    // The extension is dropped whatever its case, so "Photo.ITM" is both looked up and shown as
    // "Photo". The 4 is the length of ".itm".
    if (name.endsWith(QLatin1String(".itm"), Qt::CaseInsensitive))
        name.chop(4);
    const QStringList envs = ZItemRename::envsReferencing(name);
    QString suffix;
    if (envs.isEmpty())
        suffix = QStringLiteral(" (no environment uses it)");
    else if (envs.size() <= 5)
        suffix = QStringLiteral(" — also updates it in: %1").arg(envs.join(QStringLiteral(", ")));
    else
        suffix = QStringLiteral(" — also updates it in %1 environments").arg(envs.size());
    // The suffix is added after arg() has run, so a "%1" inside an environment name is not taken
    // for a place to fill.
    return QStringLiteral("Rename item '%1' to '%2'").arg(name, text(command, "newName")) + suffix;
}

// Tries the verbs one after another and returns at the first match. The result covers everything
// except launch changes, which describeOperation adds for every verb in one place.
QString baseSentence(const QJsonObject& command)
{
    const QString verb = text(command, "verb");
    const QString target = text(command, "target");
    // Each template has exactly one place, filled with the command's "target". A verb that needs
    // another member, such as "filename" or "query", gets its own branch below instead.
    static const QHash<QString, QString> byTarget{
        {QStringLiteral("patchItem"), QStringLiteral("Update item '%1'")},
        {QStringLiteral("patchEnv"), QStringLiteral("Update environment '%1'")},
        {QStringLiteral("auditEnv"), QStringLiteral("Audit environment '%1' for missing data")},
        {QStringLiteral("cleanTitles"),
            QStringLiteral("Update titles for items in environment '%1' from fetched "
                           "metadata (skips items without a title)")},
        {QStringLiteral("setItemImage"), QStringLiteral("Set image for item '%1'")},
        {QStringLiteral("setEnvBg"), QStringLiteral("Set background image for environment '%1'")},
        {QStringLiteral("searchEnvBg"), QStringLiteral("Search for and set a background photo for environment '%1'")},
        {QStringLiteral("searchImage"), QStringLiteral("Find and set an image for item '%1'")},
        {QStringLiteral("setItemIcon"), QStringLiteral("Set type icon for item '%1'")},
        {QStringLiteral("clearItemIcon"), QStringLiteral("Remove type icon from item '%1'")},
    };
    if (verb == QLatin1String("patchItem")) {
        // Every field the update writes is named; the input parameters are
        // said with the launch changes.
        const QStringList phrases
            = patchPhrases(command.value(QLatin1String("patch")).toObject(), {QStringLiteral("inputParameters")});
        const QString sentence = QStringLiteral("Update item '%1'").arg(target);
        return phrases.isEmpty() ? sentence : sentence + QStringLiteral(": ") + phrases.join(QStringLiteral(", "));
    }
    if (verb == QLatin1String("patchEnv")) {
        const QJsonObject patch = command.value(QLatin1String("patch")).toObject();
        QStringList phrases;
        QStringList keys = patch.keys();
        std::sort(keys.begin(), keys.end());
        for (const QString& key : keys) {
            const QJsonValue value = patch.value(key);
            // The items are counted rather than listed: an array of three gives "place or move 3
            // item(s)", and a value that is not an array counts as 0.
            if (key == QLatin1String("items"))
                phrases.append(QStringLiteral("place or move %1 item(s)").arg(value.toArray().size()));
            else if (const QString shown = jsonValueDisplayText(value); !shown.isEmpty())
                phrases.append(QStringLiteral("set %1 to '%2'").arg(key, shown));
            else
                phrases.append(QStringLiteral("change %1").arg(key));
        }
        const QString sentence = QStringLiteral("Update environment '%1'").arg(target);
        return phrases.isEmpty() ? sentence : sentence + QStringLiteral(": ") + phrases.join(QStringLiteral(", "));
    }
    if (const auto it = byTarget.constFind(verb); it != byTarget.constEnd())
        return it->arg(target);
    if (verb == QLatin1String("batchPatch"))
        return batchPatchSentence(command.value(QLatin1String("patch")).toObject());
    if (verb == QLatin1String("batchSearchImage"))
        return QStringLiteral("Search and set images for all items matching the filter");
    if (verb == QLatin1String("searchItems"))
        return QStringLiteral("Search items for '%1'").arg(text(command, "query"));
    if (verb == QLatin1String("createItem"))
        return QStringLiteral("Create new item '%1'").arg(text(command, "filename"));
    if (verb == QLatin1String("createEnv"))
        return QStringLiteral("Create new environment '%1'").arg(text(command, "filename"));
    if (verb == QLatin1String("applyTemplate"))
        return QStringLiteral("Apply template '%1' to item '%2'").arg(text(command, "template"), target);
    if (verb == QLatin1String("needsClarification"))
        return QStringLiteral("(awaiting clarification)");
    if (verb == QLatin1String("importFolder"))
        return QStringLiteral("Scan folder '%1' and create items for recognized files")
            .arg(text(command, "folderPath"));
    if (verb == QLatin1String("renameItem"))
        return renameSentence(command);
    if (verb == QLatin1String("batchFetchFavicon"))
        return QStringLiteral("Set favicons for matching web items");
    // Comes before the loss check, so a key that meets both tests is described as the agent's own
    // setting. The key is trimmed for display only; the registry check receives it untrimmed.
    if (touchesSafeguard(command)) {
        return QStringLiteral("Change the agent's own setting '%1' to '%2'")
            .arg(text(command, "key").trimmed(), jsonValueDisplayText(command.value(QLatin1String("value"))));
    }
    // No verb test is needed, since settingLoss returns an empty string for anything but
    // adjustSetting. The registry's label is shown when the key has an entry, otherwise the key
    // itself.
    if (const QString loss = settingLoss(command); !loss.isEmpty()) {
        const QString key = text(command, "key").trimmed();
        const auto entry = ZAgentSettingsRegistry::findByKey(key);
        return QStringLiteral("Change the setting '%1' to '%2'. %3")
            .arg(entry ? entry->label : key, jsonValueDisplayText(command.value(QLatin1String("value"))), loss);
    }
    // The fallback for a verb without wording of its own, for example "Execute 'chat' on ''" when
    // the command has no target. A new verb shows up like this until it gets a branch or a table
    // row.
    return QStringLiteral("Execute '%1' on '%2'").arg(verb, target);
}

} // namespace

// Decides in four steps, and the first that applies wins: verbs that never ask, verbs and changes
// that always ask, batch verbs judged by their filter alone, and finally the number of items. A
// verb in none of the sets is judged by the last step.
bool ZAgentClarifier::requiresConfirmation(const QJsonObject& command, qint32 count)
{
    static const QSet<QString> never{
        "auditEnv", "chat", "notice", "needsClarification", "restoreDecoration", "searchItems"};
    static const QSet<QString> always{"setEnvBg", "searchEnvBg", "importFolder", "cleanTitles", "renameItem",
        "optimizeNotes", "setItemIcon", "clearItemIcon", "setItemImage", "setFieldDecoration", "patchWaypoints",
        "patchPlaylists"};
    static const QSet<QString> batch{"batchPatch", "batchSearchImage", "batchFetchFavicon"};
    const QString verb = text(command, "verb");
    if (never.contains(verb))
        return false;
    // The command's content can force a question even when its verb is in no set: a patchItem that
    // changes one item's target is confirmed whatever the count or filter.
    if (always.contains(verb) || !launchChanges(command).isEmpty() || touchesSafeguard(command)
        || !settingLoss(command).isEmpty())
        return true;
    const bool wide = isWide(command);
    // The count plays no part for batch verbs, so a wide batchPatch asks even when the count is
    // -1, and one limited to a filename doesn't ask on this ground.
    if (batch.contains(verb))
        return wide;
    // Read on every call, so a changed threshold applies to the next command. With the default of
    // 3, a wide command on 3 items asks and one on 2 doesn't. The count >= 0 test keeps an unknown
    // count of -1 from asking even if the threshold is set below zero.
    const qint32 threshold = QSettings().value(QStringLiteral("agent/confirmThreshold"), 3).toInt();
    return wide && count >= 0 && count >= threshold;
}

// Joins the base sentence and the launch changes with a dash. Patching item 'A' with the label
// 'New' and the target 'x' gives "Update item 'A': set label to 'New' — it will open 'x'". The
// context is not used.
QString ZAgentClarifier::describeOperation(const QJsonObject& command, const QJsonObject&)
{
    QString sentence = baseSentence(command);
    QStringList launch;
    for (const auto& [key, value] : launchChanges(command)) {
        if (key == QLatin1String("target"))
            launch.append(QStringLiteral("it will open '%1'").arg(value));
        else if (key == QLatin1String("targetType"))
            launch.append(QStringLiteral("its target type becomes '%1'").arg(value));
        else
            launch.append(QStringLiteral("its input parameters become '%1'").arg(value));
    }
    if (!launch.isEmpty())
        sentence += QStringLiteral(" — ") + launch.join(QStringLiteral(", "));
    return sentence;
}
