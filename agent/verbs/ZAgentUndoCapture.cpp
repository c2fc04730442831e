// Recording, just before a run, every value its commands may change, so
// that the run can be undone by comparison afterwards.
#include "ZAgentDispatcher.h"
#include "ZAgentUndoKeys.h"
#include "ZAgentVerbHandlers.h"

#include "ZDatagValues.h"
#include "ZEnvJsonApi.h"
#include "ZItem.h"
#include "ZItemJsonApi.h"
#include "ZItemRename.h"
#include "ZStandardFields.h"

#include <QSettings>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace {

const QString TitleUuid = QLatin1String(ZStandardFields::Title);
const QString DescriptionUuid = QLatin1String(ZStandardFields::Description);
const QString KeywordsUuid = QLatin1String(ZStandardFields::Keywords);
const QString NotesUuid = QLatin1String(ZStandardFields::Notes);
const QString DateUuid = QLatin1String(ZStandardFields::Date);
const QString LinkUuid = QLatin1String(ZStandardFields::Link);
const QString NotesStamp = QStringLiteral("settings:agentNotes");

QString text(const QJsonObject& command, const char* key)
{
    return command.value(QLatin1String(key)).toString();
}

// The current value of one record key of an item, as capture and deltas
// read it; undefined when an item member is absent. DataTag values and item
// settings are recorded as stored, so undo gives back their type as well.
QJsonValue itemValue(const QJsonObject& item, const ZItem& stored, const QString& key)
{
    const QString field = ZAgentUndo::decorationField(key);
    if (!field.isEmpty())
        return ZItemJsonApi::decorationRecord(stored, field);
    if (ZAgentUndo::isItemFieldKey(key))
        return item.value(key);
    if (key.startsWith(QLatin1String(ZAgentUndo::ItemSettingPrefix))) {
        const QString setting = key.mid(int(qstrlen(ZAgentUndo::ItemSettingPrefix)));
        return ZItemJsonApi::valueRecord(stored.settings.value(setting), setting);
    }
    const QVariant held = stored.datatagValues.value(key);
    const bool bare = held.isValid() && held.typeId() != QMetaType::QVariantList;
    return ZItemJsonApi::valueRecord(datatagPlainValue(held), QString(), bare);
}

void recordItemFields(QJsonObject& state, const QString& name, const QStringList& keys)
{
    if (name.isEmpty() || !ZAgentVerbs::isUsableItemName(name))
        return;
    const QJsonObject item = ZItemJsonApi::loadItem(name, false);
    if (item.isEmpty())
        return;
    const ZItem stored = ZItemJsonApi::loadZItemByName(name);
    QJsonObject entry = state.value(name).toObject();
    for (const QString& key : keys) {
        if (key.isEmpty() || entry.contains(key))
            continue;
        const QJsonValue value = itemValue(item, stored, key);
        // An item member absent before the run is recorded as null, so that
        // undo removes what the run added (a label colour, a template).
        entry.insert(key, value.isUndefined() ? QJsonValue(QJsonValue::Null) : value);
    }
    if (!entry.isEmpty())
        state.insert(name, entry);
}

QStringList patchItemKeys(const QJsonObject& patch)
{
    QStringList keys;
    const QJsonObject values = patch.value(QStringLiteral("datatagValues")).toObject();
    keys += values.keys();
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        if (ZAgentUndo::isItemFieldKey(it.key()))
            keys.append(it.key());
    }
    if (patch.contains(QStringLiteral("labelStyleFrom"))) {
        keys += {QStringLiteral("labelFont"), QStringLiteral("labelForeground"), QStringLiteral("labelBackground"),
            QStringLiteral("labelAlignment"), QStringLiteral("labelPosition")};
    }
    // What is written is recorded: the item settings the patch carries, and
    // the agent's notes fingerprint the notes guard stamps.
    const QJsonObject settings = patch.value(QStringLiteral("settings")).toObject();
    for (auto it = settings.begin(); it != settings.end(); ++it)
        keys.append(QLatin1String(ZAgentUndo::ItemSettingPrefix) + it.key());
    if (values.contains(NotesUuid))
        keys.append(NotesStamp);
    return keys;
}

QStringList fetchKeys(const QJsonObject& command)
{
    QStringList names;
    for (const QJsonValue& v : command.value(QStringLiteral("fields")).toArray()) {
        if (v.isString())
            names.append(v.toString());
    }
    if (names.isEmpty()) {
        if (command.value(QStringLiteral("keywordsOnly")).toBool())
            names.append(QStringLiteral("keywords"));
        if (command.value(QStringLiteral("dateOnly")).toBool())
            names.append(QStringLiteral("date"));
        if (command.value(QStringLiteral("decorationOnly")).toBool())
            names.append(QStringLiteral("decoration"));
    }
    if (names.isEmpty())
        return {DescriptionUuid, LinkUuid, KeywordsUuid, QLatin1String(ZAgentUndo::DecorationKey), DateUuid};
    if (names.contains(QLatin1String("date")) && !names.contains(QLatin1String("description"))
        && !names.contains(QLatin1String("keywords")))
        return {DateUuid};
    QStringList keys;
    const std::pair<const char*, QString> order[] = {{"description", DescriptionUuid}, {"link", LinkUuid},
        {"keywords", KeywordsUuid}, {"decoration", QLatin1String(ZAgentUndo::DecorationKey)}, {"date", DateUuid}};
    for (const auto& [word, key] : order) {
        if (names.contains(QLatin1String(word)))
            keys.append(key);
    }
    return keys;
}

void recordEnv(QJsonObject& state, const QJsonObject& command)
{
    const QString target = text(command, "target");
    if (target.isEmpty() || !ZAgentVerbs::isUsableItemName(target))
        return;
    // The file is what undo must give back; the run's copy of the
    // environment is applied only while it equals the file, so it adds
    // nothing the file does not hold.
    const QJsonObject env = ZEnvJsonApi::loadEnv(target);
    if (env.isEmpty())
        return;
    const QString entryKey = QLatin1String(ZAgentUndo::EnvPrefix) + target;
    QJsonObject entry = state.value(entryKey).toObject();
    const QJsonObject patch = command.value(QStringLiteral("patch")).toObject();
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        if (it.key() == QLatin1String("items")) {
            const QJsonObject map = ZAgentUndo::placementMap(env.value(QStringLiteral("items")).toArray());
            for (const QJsonValue& element : it.value().toArray()) {
                const QJsonObject p = element.toObject();
                const QString key = ZAgentUndo::placementKey(
                    p.value(QStringLiteral("filename")).toString(), p.value(QStringLiteral("instance")).toInt(0));
                if (!entry.contains(key) && map.contains(key))
                    entry.insert(key, map.value(key));
            }
        } else if (!entry.contains(it.key()) && env.contains(it.key())) {
            entry.insert(it.key(), env.value(it.key()));
        }
    }
    state.insert(entryKey, entry);
}

void recordSetting(QJsonObject& state, const QString& key)
{
    QJsonObject settings = state.value(QLatin1String(ZAgentUndo::SettingsEntry)).toObject();
    if (!settings.contains(key)) {
        // A key not stored before is recorded as null: undo removes it.
        const QJsonValue value = ZAgentUndo::readSetting(key);
        settings.insert(key, value.isUndefined() ? QJsonValue(QJsonValue::Null) : value);
    }
    state.insert(QLatin1String(ZAgentUndo::SettingsEntry), settings);
}

void recordRename(QJsonObject& state, const QJsonObject& command)
{
    QString oldName = text(command, "target").trimmed();
    if (oldName.endsWith(QLatin1String(".itm"), Qt::CaseInsensitive))
        oldName.chop(4);
    const QString newName = text(command, "newName");
    if (!ZAgentVerbs::isUsableItemName(oldName) || !ZAgentVerbs::isUsableItemName(newName))
        return;
    if (!ZItemRename::refusalReason(oldName, newName).isEmpty())
        return;
    QJsonObject renames = state.value(QLatin1String(ZAgentUndo::RenamesEntry)).toObject();
    if (!renames.contains(oldName))
        renames.insert(oldName, newName);
    state.insert(QLatin1String(ZAgentUndo::RenamesEntry), renames);
}

bool hasRecord(const QJsonObject& state)
{
    for (auto it = state.begin(); it != state.end(); ++it) {
        if (!it.value().toObject().isEmpty())
            return true;
    }
    return false;
}

} // namespace

QJsonObject ZAgentDispatcher::captureBeforeState(const QJsonArray& commands, const QJsonObject& context)
{
    QJsonObject state;
    for (const QJsonValue& value : commands) {
        const QJsonObject command = value.toObject();
        const QString verb = text(command, "verb");
        const QString target = text(command, "target");
        if (verb == QLatin1String("patchItem")) {
            recordItemFields(state, target, patchItemKeys(command.value(QStringLiteral("patch")).toObject()));
        } else if (verb == QLatin1String("fetchMeta")) {
            recordItemFields(state, target, fetchKeys(command));
        } else if (verb == QLatin1String("applyTemplate")) {
            recordItemFields(state, target, {QStringLiteral("templateRef")});
        } else if (verb == QLatin1String("optimizeNotes")) {
            recordItemFields(state, target, {NotesUuid, NotesStamp});
        } else if (verb == QLatin1String("setFieldDecoration")) {
            const QString field = text(command, "fieldUuid");
            recordItemFields(state, target,
                {field.isEmpty() || field == TitleUuid ? QLatin1String(ZAgentUndo::DecorationKey)
                                                       : QLatin1String(ZAgentUndo::DecorationPrefix) + field});
        } else if (verb == QLatin1String("cleanTitles") && !target.isEmpty()) {
            QJsonArray items = context.value(QStringLiteral("items")).toArray();
            if (items.isEmpty() && ZAgentVerbs::isUsableItemName(target))
                items = ZEnvJsonApi::loadEnv(target).value(QStringLiteral("items")).toArray();
            for (const QJsonValue& item : items)
                recordItemFields(state, item.toObject().value(QStringLiteral("filename")).toString(), {TitleUuid});
        } else if (verb == QLatin1String("batchPatch")) {
            const QJsonObject values
                = command.value(QStringLiteral("patch")).toObject().value(QStringLiteral("datatagValues")).toObject();
            if (!values.isEmpty()) {
                for (const QString& name : batchSelection(command))
                    recordItemFields(state, name, values.keys());
            }
        } else if (verb == QLatin1String("patchEnv")) {
            recordEnv(state, command);
        } else if (verb == QLatin1String("adjustSetting")) {
            const QString key = text(command, "key").trimmed();
            if (!key.isEmpty())
                recordSetting(state, key);
        } else if (verb == QLatin1String("renameItem")) {
            recordRename(state, command);
        }
    }
    return state;
}

namespace {

// Each item whose icon a run of `commands` would set where it has none of
// its own, in the run's order, until `visit` returns false.
void visitIconRestores(const QJsonArray& commands, const std::function<bool(const QString&)>& visit)
{
    for (const QJsonValue& value : commands) {
        const QJsonObject command = value.toObject();
        const QString verb = text(command, "verb");
        if (verb == QLatin1String("setItemIcon")) {
            const QString target = text(command, "target");
            if (!target.isEmpty() && ZAgentVerbs::isUsableItemName(target) && !ZItemJsonApi::hasCustomIcon(target)
                && !visit(target))
                return;
        } else if (verb == QLatin1String("batchFetchFavicon")) {
            QJsonObject filter = command.value(QStringLiteral("filter")).toObject();
            if (!filter.contains(QStringLiteral("targetType")))
                filter.insert(QStringLiteral("targetType"), QStringLiteral("website/webvideo"));
            const QString one = filter.value(QStringLiteral("filename")).toString();
            if (!one.isEmpty()) {
                if (ZAgentVerbs::isUsableItemName(one) && !ZItemJsonApi::hasCustomIcon(one) && !visit(one))
                    return;
                continue;
            }
            QJsonObject selecting = command;
            selecting.insert(QStringLiteral("filter"), filter);
            // The selection of a favicon batch already leaves out the items
            // with an icon of their own.
            for (const QString& name : ZAgentDispatcher::batchSelection(selecting)) {
                if (!visit(name))
                    return;
            }
        }
    }
}

} // namespace

bool ZAgentDispatcher::commandIsRestorable(const QJsonObject& command, const QJsonObject& context)
{
    // A batch of values records each selected item it may name, read or
    // not; telling so needs only the selection, not every item read twice
    // before the plan's card shows.
    if (text(command, "verb") == QLatin1String("batchPatch")) {
        const QStringList keys = command.value(QStringLiteral("patch"))
                                     .toObject()
                                     .value(QStringLiteral("datatagValues"))
                                     .toObject()
                                     .keys();
        if (std::none_of(keys.cbegin(), keys.cend(), [](const QString& key) { return !key.isEmpty(); }))
            return false;
        const QStringList selected = batchSelection(command);
        return std::any_of(selected.cbegin(), selected.cend(),
            [](const QString& name) { return ZAgentVerbs::isUsableItemName(name); });
    }
    // Restorable means something is recorded, not merely an empty entry.
    if (hasRecord(captureBeforeState(QJsonArray{command}, context)))
        return true;
    // One item is enough to tell: the restore list of a library-wide
    // favicon batch would hold thousands.
    bool any = false;
    visitIconRestores(QJsonArray{command}, [&any](const QString&) {
        any = true;
        return false;
    });
    return any;
}

QJsonArray ZAgentDispatcher::snapshotIconRestore(const QJsonArray& commands)
{
    QJsonArray restore;
    visitIconRestores(commands, [&restore](const QString& name) {
        restore.append(
            QJsonObject{{QStringLiteral("verb"), QStringLiteral("clearItemIcon")}, {QStringLiteral("target"), name}});
        return true;
    });
    return restore;
}

namespace ZAgentUndo {

bool isItemFieldKey(const QString& key)
{
    // The target and its kind, the aspect lock and the DataTag file are
    // patched like the label members, so undo must give them back too: a
    // confirmed launch change that could not be taken back would leave the
    // item opening something the user never chose to keep.
    static const QStringList keys = {QStringLiteral("label"), QStringLiteral("hasLabel"), QStringLiteral("labelFont"),
        QStringLiteral("labelForeground"), QStringLiteral("labelBackground"), QStringLiteral("labelAlignment"),
        QStringLiteral("labelPosition"), QStringLiteral("templateRef"), QStringLiteral("target"),
        QStringLiteral("targetType"), QStringLiteral("lockAspectRatio"), QStringLiteral("datatagFilename")};
    return keys.contains(key);
}

QString placementKey(const QString& fileName, int instance)
{
    QString key = QLatin1String(PlacementPrefix) + fileName;
    if (instance >= 1)
        key += QStringLiteral("#%1").arg(instance);
    return key;
}

QJsonObject placementMap(const QJsonArray& placements)
{
    QJsonObject map;
    const QList<int> instances = ZEnvJsonApi::placementInstances(placements);
    for (qsizetype i = 0; i < placements.size(); ++i) {
        QJsonObject p = placements.at(i).toObject();
        const int instance = i < instances.size() ? instances.at(i) : 0;
        p.insert(QStringLiteral("instance"), instance);
        map.insert(placementKey(p.value(QStringLiteral("filename")).toString(), instance), p);
    }
    return map;
}

QString decorationField(const QString& key)
{
    if (key == QLatin1String(DecorationKey))
        return TitleUuid;
    if (key.startsWith(QLatin1String(DecorationPrefix)))
        return key.mid(int(qstrlen(DecorationPrefix)));
    return QString();
}

bool sameValue(const QJsonValue& a, const QJsonValue& b)
{
    const bool aAbsent = a.isUndefined() || a.isNull();
    const bool bAbsent = b.isUndefined() || b.isNull();
    if (aAbsent || bAbsent)
        return aAbsent && bAbsent;
    return a == b;
}

QJsonValue readSetting(const QString& key)
{
    QSettings settings;
    if (!settings.contains(key))
        return QJsonValue(QJsonValue::Undefined);
    const QVariant v = settings.value(key);
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return v.toDouble();
    default:
        break;
    }
    // The INI back end gives every value back as text: "true" and "false"
    // are booleans, whole-number text is a number.
    const QString s = v.toString();
    if (s == QLatin1String("true") || s == QLatin1String("false"))
        return s == QLatin1String("true");
    bool isInt = false;
    const qlonglong n = s.toLongLong(&isInt);
    if (isInt && QString::number(n) == s)
        return double(n);
    return s;
}

bool writeSetting(const QString& key, const QJsonValue& value)
{
    QSettings settings;
    if (value.isUndefined() || value.isNull()) {
        settings.remove(key);
    } else if (value.isBool()) {
        settings.setValue(key, value.toBool());
    } else if (value.isDouble()) {
        const double d = value.toDouble();
        // A fraction would be stored as a truncated number: refused.
        if (!(d == std::floor(d) && d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max()))
            return false;
        settings.setValue(key, int(d));
    } else {
        settings.setValue(key, value.toString());
    }
    settings.sync();
    return settings.status() == QSettings::NoError;
}

} // namespace ZAgentUndo
