// After a run: what changed since its before-state, and undo and redo of
// those changes.
#include "ZAgentDispatcher.h"
#include "ZAgentUndoKeys.h"
#include "ZAgentVerbHandlers.h"

#include "ZDataRoot.h"
#include "ZDatagValues.h"
#include "ZEnvJsonApi.h"
#include "ZItem.h"
#include "ZItemJsonApi.h"
#include "ZStandardFields.h"

#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSet>

namespace {

const QString NotesUuid = QLatin1String(ZStandardFields::Notes);

// Keeps "absent" apart on both sides: a missing before value is written as null, a missing after
// value leaves the member out. Reading "after" then gives undefined, which applyDeltas turns into
// null or a removal.
QJsonObject delta(const QString& target, const QString& key, const QJsonValue& before, const QJsonValue& after)
{
    QJsonObject d{{QStringLiteral("target"), target}, {QStringLiteral("fieldKey"), key},
        {QStringLiteral("before"), before.isUndefined() ? QJsonValue(QJsonValue::Null) : before}};
    if (!after.isUndefined())
        d.insert(QStringLiteral("after"), after);
    return d;
}

// Board entries share one list with items and are told apart by this prefix alone, so it has to be
// tested before an entry is taken for an item.
bool isEnvName(const QString& entry)
{
    return entry.startsWith(QLatin1String(ZAgentUndo::EnvPrefix));
}

QString envNameOf(const QString& entry)
{
    return entry.mid(int(qstrlen(ZAgentUndo::EnvPrefix)));
}

// Reads one recorded key from the item as it is now. Plain members come from the JSON form, while
// settings and DataTag values come from the stored item, whose variants still have their types.
// The tests run from special keys to general ones; whatever matches none is taken as a DataTag
// field.
QJsonValue currentItemValue(const QString& name, const QJsonObject& item, const ZItem& stored, const QString& key)
{
    const QString field = ZAgentUndo::decorationField(key);
    if (!field.isEmpty())
        return ZItemJsonApi::decorationRecord(stored, field);
    if (key == QLatin1String("filename"))
        return name;
    if (ZAgentUndo::isItemFieldKey(key))
        return item.value(key);
    if (key.startsWith(QLatin1String(ZAgentUndo::ItemSettingPrefix))) {
        const QString setting = key.mid(int(qstrlen(ZAgentUndo::ItemSettingPrefix)));
        const QVariant value = stored.settings.value(setting);
        // Undefined, not null, marks a setting the item does not have, so the delta made from it
        // carries no after value.
        return value.isValid() ? ZItemJsonApi::valueRecord(value, setting) : QJsonValue(QJsonValue::Undefined);
    }
    const QVariant held = stored.datatagValues.value(key);
    // Notes whether the value was held directly or inside a list. Undo needs this to put back the
    // same shape, since datatagPlainValue hands on only the plain content.
    const bool bare = held.isValid() && held.typeId() != QMetaType::QVariantList;
    return ZItemJsonApi::valueRecord(datatagPlainValue(held), QString(), bare);
}

// Collects all changes of one item, sorted by the way they must be written, so that each kind goes
// out in one write instead of one per field. Plain JSON values go through the patch verb; the
// stored ones carry their types and bypass it.
struct ItemGroup
{
    QJsonObject fields;
    QJsonObject values;
    QJsonObject settings;
    // Values recorded as stored, put back as they are.
    QHash<QString, QVariant> storedValues;
    // Keys of storedValues that were held directly and not in a list.
    QSet<QString> bareValues;
    QHash<QString, QVariant> storedSettings;
    QMap<QString, QJsonValue> decorations;
    // A separate flag is needed because null is a meaningful value for notes: it says that there
    // were none before.
    bool hasNotes = false;
    QJsonValue notes;
};

QJsonObject simpleResult(const char* verb, const QString& target, bool ok, const QString& reason = QString())
{
    QJsonObject r{{QStringLiteral("verb"), QLatin1String(verb)}, {QStringLiteral("target"), target},
        {QStringLiteral("status"), ok ? QStringLiteral("ok") : QStringLiteral("error")}};
    if (!ok && !reason.isEmpty())
        r.insert(QStringLiteral("reason"), reason);
    return r;
}

// Sends each rename as an ordinary renameItem command, in list order, with an empty context. A
// refused step shows up in the results and does not stop the steps after it.
void runRenameSteps(const QList<QPair<QString, QString>>& steps, QJsonArray& results)
{
    for (const auto& [from, to] : steps) {
        const QJsonObject command{{QStringLiteral("verb"), QStringLiteral("renameItem")},
            {QStringLiteral("target"), from}, {QStringLiteral("newName"), to}};
        results.append(ZAgentDispatcher::executeOne(command, QJsonObject(), nullptr));
    }
}

} // namespace

// Compares the before-state with the library as it is now and returns one delta for each
// difference. Only keys recorded beforehand are looked at, so a change to anything unrecorded
// stays invisible here. Renames are worked out first because the other entries are still filed
// under the old names.
QJsonArray ZAgentDispatcher::computeDeltas(const QJsonObject& beforeState)
{
    QJsonArray deltas;
    const QDir itemFolder = libraryFolder(QStringLiteral("itm"));
    QHash<QString, QString> renames;
    const QJsonObject recordedRenames = beforeState.value(QLatin1String(ZAgentUndo::RenamesEntry)).toObject();
    for (auto it = recordedRenames.begin(); it != recordedRenames.end(); ++it) {
        const QString oldName = it.key();
        const QString newName = it.value().toString();
        if (!ZAgentVerbs::isUsableItemName(oldName) || !ZAgentVerbs::isUsableItemName(newName))
            continue;
        // A recorded rename counts only if the disk agrees: the old file gone and the new one
        // present. Otherwise the entry keeps its old name in all that follows.
        if (!QFileInfo::exists(itemFolder.filePath(oldName + QStringLiteral(".itm")))
            && QFileInfo::exists(itemFolder.filePath(newName + QStringLiteral(".itm")))) {
            renames.insert(oldName, newName);
            // The delta is filed under the new name, like the item's other deltas, so applyDeltas
            // can group them by the file that exists after the run.
            deltas.append(delta(newName, QStringLiteral("filename"), oldName, newName));
        }
    }

    for (auto entryIt = beforeState.begin(); entryIt != beforeState.end(); ++entryIt) {
        if (entryIt.key() == QLatin1String(ZAgentUndo::RenamesEntry))
            continue;
        // An item's records are looked up under its current name; without this a renamed item
        // would fail to load and its other changes would be lost.
        const QString name = renames.value(entryIt.key(), entryIt.key());
        const QJsonObject records = entryIt.value().toObject();
        if (name == QLatin1String(ZAgentUndo::SettingsEntry)) {
            for (auto it = records.begin(); it != records.end(); ++it) {
                const QJsonValue now = ZAgentUndo::readSetting(it.key());
                if (!ZAgentUndo::sameValue(it.value(), now))
                    deltas.append(delta(name, it.key(), it.value(), now));
            }
        } else if (isEnvName(name)) {
            const QString envName = envNameOf(name);
            if (!ZAgentVerbs::isUsableItemName(envName))
                continue;
            const QJsonObject env = ZEnvJsonApi::loadEnv(envName);
            const QJsonObject map = ZAgentUndo::placementMap(env.value(QStringLiteral("items")).toArray());
            for (auto it = records.begin(); it != records.end(); ++it) {
                QString key = it.key();
                QJsonValue recorded = it.value();
                const bool isPlacement = key.startsWith(QLatin1String(ZAgentUndo::PlacementPrefix));
                if (isPlacement && recorded.isObject()) {
                    QJsonObject p = recorded.toObject();
                    const QString file = p.value(QStringLiteral("filename")).toString();
                    // A placement recorded under an old item name is moved to the new one, in its
                    // record and in its key. If "a" became "b", the record for "a" is compared
                    // with the board's placement of "b" of the same instance; otherwise the rename
                    // alone would look like a placement that vanished.
                    if (renames.contains(file)) {
                        p.insert(QStringLiteral("filename"), renames.value(file));
                        key = ZAgentUndo::placementKey(
                            renames.value(file), p.value(QStringLiteral("instance")).toInt(0));
                        recorded = p;
                    }
                }
                // Placements are found through the keyed map because their order in the board's
                // list is no identity; other keys are plain members of the board.
                const QJsonValue now = isPlacement ? map.value(key) : env.value(key);
                if (now.isUndefined() || recorded != now)
                    deltas.append(delta(name, key, recorded, now));
            }
        } else {
            if (!ZAgentVerbs::isUsableItemName(name))
                continue;
            const QJsonObject item = ZItemJsonApi::loadItem(name, false);
            // An item that can no longer be loaded gives no deltas, since there is nothing to
            // compare with.
            if (item.isEmpty())
                continue;
            const ZItem stored = ZItemJsonApi::loadZItemByName(name);
            for (auto it = records.begin(); it != records.end(); ++it) {
                const QJsonValue now = currentItemValue(name, item, stored, it.key());
                if (!ZAgentUndo::sameValue(it.value(), now))
                    deltas.append(delta(name, it.key(), it.value(), now));
            }
        }
    }
    return deltas;
}

// Sorts the whole list into groups first and writes afterwards, so the order of deltas in the list
// does not decide the order of writes. Undo takes the before values and redo the after values.
// Entries without a target or key, or with an unusable name, are passed over without a result.
QJsonArray ZAgentDispatcher::applyDeltas(const QJsonArray& deltas, bool redo)
{
    QJsonArray results;
    QList<QPair<QString, QString>> renameSteps;
    QMap<QString, ItemGroup> items;
    QMap<QString, QJsonObject> envFields;
    QMap<QString, QMap<QString, QJsonObject>> envPlacements;
    QMap<QString, QJsonValue> settings;

    for (const QJsonValue& element : deltas) {
        if (!element.isObject())
            continue;
        const QJsonObject d = element.toObject();
        const QString target = d.value(QStringLiteral("target")).toString();
        const QString key = d.value(QStringLiteral("fieldKey")).toString();
        if (target.isEmpty() || key.isEmpty())
            continue;
        const QJsonValue value = d.value(redo ? QStringLiteral("after") : QStringLiteral("before"));
        if (key == QLatin1String("filename") && target != QLatin1String(ZAgentUndo::SettingsEntry)
            && !isEnvName(target)) {
            // The rename runs from the state that exists now to the wanted one. For a delta with
            // before "a" and after "b", undo goes from "b" to "a" and redo from "a" to "b".
            const QString from = d.value(redo ? QStringLiteral("before") : QStringLiteral("after")).toString();
            const QString to = value.toString();
            if (ZAgentVerbs::isUsableItemName(from) && ZAgentVerbs::isUsableItemName(to))
                renameSteps.append({from, to});
        } else if (target == QLatin1String(ZAgentUndo::SettingsEntry)) {
            settings.insert(key, value);
        } else if (isEnvName(target)) {
            const QString env = envNameOf(target);
            // Names from a delta list are outside bytes: one that is not a
            // plain file name would reach outside the library.
            if (!ZAgentVerbs::isUsableItemName(env))
                continue;
            if (key.startsWith(QLatin1String(ZAgentUndo::PlacementPrefix)))
                envPlacements[env].insert(key.mid(int(qstrlen(ZAgentUndo::PlacementPrefix))), value.toObject());
            else if (value.isUndefined())
                envFields[env].remove(key);
            else
                envFields[env].insert(key, value);
        } else {
            if (!ZAgentVerbs::isUsableItemName(target))
                continue;
            // Creates the group on first use, so all deltas of one target meet in it whatever
            // stands between them in the list.
            ItemGroup& group = items[target];
            const QString field = ZAgentUndo::decorationField(key);
            QVariant stored;
            bool bare = false;
            if (!field.isEmpty()) {
                group.decorations.insert(field, value);
            } else if (!key.startsWith(QLatin1String(ZAgentUndo::ItemSettingPrefix)) && !ZAgentUndo::isItemFieldKey(key)
                && ZItemJsonApi::storedValueOfRecord(value, &stored, &bare)) {
                // A DataTag value recorded as stored, notes included.
                group.storedValues.insert(key, stored);
                if (bare)
                    group.bareValues.insert(key);
            } else if (key == NotesUuid) {
                group.hasNotes = true;
                group.notes = value.isUndefined() ? QJsonValue(QJsonValue::Null) : value;
            } else if (key.startsWith(QLatin1String(ZAgentUndo::ItemSettingPrefix))) {
                const QString setting = key.mid(int(qstrlen(ZAgentUndo::ItemSettingPrefix)));
                // The record itself tells whether it carries a typed value. If it does not, it is
                // plain JSON and goes through the patch verb with the other plain settings.
                if (ZItemJsonApi::storedValueOfRecord(value, &stored))
                    group.storedSettings.insert(setting, stored);
                else
                    group.settings.insert(setting, value.isUndefined() ? QJsonValue(QJsonValue::Null) : value);
            } else if (ZAgentUndo::isItemFieldKey(key)) {
                // Absent in the list means the member was absent: null
                // removes it.
                group.fields.insert(key, value.isUndefined() ? QJsonValue(QJsonValue::Null) : value);
            } else {
                group.values.insert(key, value.isUndefined() ? QJsonValue(QJsonValue::Null) : value);
            }
        }
    }

    // Item and placement deltas use the names that hold after the run. Redo starts with the old
    // names on disk, so it must rename first: with "a" renamed to "b" and its label changed, "a"
    // becomes "b" and only then is "b" patched.
    if (redo)
        runRenameSteps(renameSteps, results);

    for (auto it = items.begin(); it != items.end(); ++it) {
        const QString& name = it.key();
        const ItemGroup& group = it.value();
        if (!group.fields.isEmpty() || !group.values.isEmpty() || !group.settings.isEmpty()) {
            // Item members stand at the top level of the patch, while DataTag values and settings
            // are nested under their own members. Empty groups are left out so that the patch
            // names just what changes.
            QJsonObject patch = group.fields;
            if (!group.values.isEmpty())
                patch.insert(QStringLiteral("datatagValues"), group.values);
            if (!group.settings.isEmpty())
                patch.insert(QStringLiteral("settings"), group.settings);
            const QJsonObject command{{QStringLiteral("verb"), QStringLiteral("patchItem")},
                {QStringLiteral("target"), name}, {QStringLiteral("patch"), patch}};
            results.append(executeOne(command, QJsonObject(), nullptr));
        }
        // Written past the patch verb so that the values keep their types and their list or direct
        // shape.
        if (!group.storedValues.isEmpty() || !group.storedSettings.isEmpty()) {
            QString why;
            const bool ok = ZItemJsonApi::restoreStoredValues(
                name, group.storedValues, group.bareValues, group.storedSettings, &why);
            results.append(simpleResult("patchItem", name, ok, why));
        }
        // Notes go back as they were stored, beside the rest of the item, so
        // the notes guard of the patch verb can neither refuse them nor take
        // the item's other fields down with them. Their fingerprint travels
        // with the item settings above.
        if (group.hasNotes) {
            const bool ok = ZItemJsonApi::patchItem(
                name, QJsonObject{{QStringLiteral("datatagValues"), QJsonObject{{NotesUuid, group.notes}}}});
            QJsonObject r = simpleResult("patchItem", name, ok, QStringLiteral("failed to restore notes"));
            if (ok)
                r.insert(QStringLiteral("patchedValues"),
                    QJsonObject{{QStringLiteral("notes"), QStringLiteral("restored")}});
            results.append(r);
        }
        for (auto d = group.decorations.begin(); d != group.decorations.end(); ++d) {
            const bool ok = ZItemJsonApi::restoreDecoration(name, d.key(), d.value());
            // An empty string as the recorded decoration means that there was none, so the restore
            // is a removal. This affects only the wording of a failure.
            const bool none = d.value().isString() && d.value().toString().isEmpty();
            results.append(simpleResult("restoreDecoration", name, ok,
                none ? QStringLiteral("failed to clear decoration") : QStringLiteral("failed to restore decoration")));
        }
    }

    // Builds the union of boards with changed members and boards with changed placements, so a
    // board with both gets a single patch and a single result.
    QStringList envs = envFields.keys();
    for (const QString& env : envPlacements.keys()) {
        if (!envs.contains(env))
            envs.append(env);
    }
    for (const QString& env : envs) {
        QJsonObject patch = envFields.value(env);
        if (envPlacements.contains(env)) {
            QJsonArray placements;
            for (const QJsonObject& p : envPlacements.value(env))
                placements.append(p);
            patch.insert(QStringLiteral("items"), placements);
        }
        // There is no context here to serve as a base; with an empty one the placements in the
        // file that the patch does not name stay.
        const bool ok = ZEnvJsonApi::patchEnv(env, patch, QJsonObject());
        results.append(simpleResult("patchEnv", env, ok));
    }

    // Settings belong to no item or board, so their results carry the key in place of a target.
    for (auto it = settings.begin(); it != settings.end(); ++it) {
        const bool ok = ZAgentUndo::writeSetting(it.key(), it.value());
        QJsonObject r{{QStringLiteral("verb"), QStringLiteral("adjustSetting")}, {QStringLiteral("key"), it.key()},
            {QStringLiteral("status"), ok ? QStringLiteral("ok") : QStringLiteral("error")}};
        if (!ok)
            r.insert(QStringLiteral("reason"), QStringLiteral("failed to write setting"));
        results.append(r);
    }

    // Undo starts with the new names on disk, so the item must be restored under its new name
    // before it is renamed back. Renaming first would leave the patches above without a file to
    // act on.
    if (!redo)
        runRenameSteps(renameSteps, results);
    return results;
}
