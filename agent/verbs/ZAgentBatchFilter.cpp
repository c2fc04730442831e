#include "ZAgentBatchFilter.h"

#include "ZAgentCommand.h"
#include "ZAgentDispatcher.h"
#include "ZEnvJsonApi.h"
#include "ZItemJsonApi.h"
#include "ZPathUtils.h"
#include "ZStandardFields.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

const QString KeywordsUuid = QLatin1String(ZStandardFields::Keywords);
const QString RoleUuid = QLatin1String(ZStandardFields::Role);

QString fieldText(const QJsonObject& item, const QString& uuid)
{
    return item.value(QLatin1String("datatagValues")).toObject().value(uuid).toString();
}

bool boolKeyEquals(const QJsonObject& item, const QJsonObject& filter, QLatin1String key)
{
    return item.value(key).toBool(false) == filter.value(key).toBool(false);
}

bool stringKeyEquals(const QJsonObject& item, const QJsonObject& filter, QLatin1String key)
{
    return item.value(key).toString() == filter.value(key).toString();
}

} // namespace

bool itemMatchesBatchFilter(const QJsonObject& item, const QJsonObject& filter)
{
    if (filter.contains(QLatin1String("keywords"))
        && !fieldText(item, KeywordsUuid)
                .contains(filter.value(QLatin1String("keywords")).toString(), Qt::CaseInsensitive))
        return false;
    if (filter.contains(QLatin1String("role"))
        && fieldText(item, RoleUuid).compare(filter.value(QLatin1String("role")).toString(), Qt::CaseInsensitive) != 0)
        return false;
    for (const char* key : {"hasImage", "hasLabel"}) {
        if (filter.contains(QLatin1String(key)) && !boolKeyEquals(item, filter, QLatin1String(key)))
            return false;
    }
    for (const char* key : {"templateRef", "targetType", "filename"}) {
        if (filter.contains(QLatin1String(key)) && !stringKeyEquals(item, filter, QLatin1String(key)))
            return false;
    }
    if (filter.contains(QLatin1String("activeItems"))) {
        QSet<QString> names;
        for (const QJsonValue& value : filter.value(QLatin1String("activeItems")).toArray())
            names.insert(value.toString());
        if (!names.isEmpty() && !names.contains(item.value(QLatin1String("filename")).toString()))
            return false;
    }
    return true;
}

QSet<QString> envPlacedItemNames(const QJsonObject& filter)
{
    QSet<QString> names;
    const QString env = filter.value(QLatin1String("envFilename")).toString();
    if (env.isEmpty())
        return names;
    // The name comes from a plan, so it only reads a file when it is a plain
    // file name; anything else matches nothing.
    const QJsonArray placements = ZPathUtils::isSafeFileName(env)
        ? ZEnvJsonApi::loadEnv(env).value(QLatin1String("items")).toArray()
        : QJsonArray();
    for (const QJsonValue& placement : placements)
        names.insert(placement.toObject().value(QLatin1String("filename")).toString());
    if (names.isEmpty())
        names.insert(QString());
    return names;
}

QJsonObject faviconBatchFilter(const QJsonObject& command)
{
    QJsonObject filter = command.value(QLatin1String("filter")).toObject();
    if (!filter.contains(QLatin1String("targetType")))
        filter.insert(QStringLiteral("targetType"), QStringLiteral("website/webvideo"));
    return filter;
}

bool batchFilterHasScope(const QJsonObject& filter)
{
    if (!filter.value(QLatin1String("activeItems")).toArray().isEmpty())
        return true;
    if (!filter.value(QLatin1String("filename")).toString().isEmpty())
        return true;
    if (!filter.value(QLatin1String("envFilename")).toString().isEmpty())
        return true;
    return filter.value(QLatin1String("isGlobal")).toBool(false);
}

namespace {

// The walk, telling each visit also whether the item has an icon of its own,
// learnt from the same read when `icons` is set.
void walkItems(const QJsonObject& filter, const QSet<QString>& envNames, const std::function<bool()>& stopRequested,
    bool icons, const std::function<bool(const QString& name, const QJsonObject& item, bool customIcon)>& visit)
{
    // The names the filter holds its items to, tested before a file is read.
    QSet<QString> named;
    for (const QJsonValue& value : filter.value(QLatin1String("activeItems")).toArray())
        named.insert(value.toString());
    const QString one = filter.value(QLatin1String("filename")).toString();
    // Names only: the listing's summaries would read every file once more.
    for (const QString& name : ZItemJsonApi::listItemNames()) {
        if (stopRequested && stopRequested())
            return;
        if (name.isEmpty())
            continue;
        if (!envNames.isEmpty() && !envNames.contains(name))
            continue;
        if ((!named.isEmpty() && !named.contains(name)) || (filter.contains(QLatin1String("filename")) && name != one))
            continue;
        bool customIcon = false;
        const QJsonObject item = ZItemJsonApi::loadItem(name, false, icons ? &customIcon : nullptr);
        if (item.isEmpty() || !itemMatchesBatchFilter(item, filter))
            continue;
        if (!visit(name, item, customIcon))
            return;
    }
}

} // namespace

void walkBatchItems(const QJsonObject& filter, const QSet<QString>& envNames,
    const std::function<bool()>& stopRequested,
    const std::function<bool(const QString& name, const QJsonObject& item)>& visit)
{
    walkItems(filter, envNames, stopRequested, false,
        [&](const QString& name, const QJsonObject& item, bool) { return visit(name, item); });
}

bool walkBatchItemsOfRun(const QJsonObject& filter, ZAgentRunProgress* progress,
    const std::function<bool(const QString& name, const QJsonObject& item)>& visit)
{
    bool stopped = false;
    walkBatchItems(
        filter, envPlacedItemNames(filter),
        [&] {
            stopped = agentStopRequested(progress);
            return stopped;
        },
        visit);
    return stopped;
}

namespace {

thread_local ZAgentSelectionMemo* selectionMemo = nullptr;

} // namespace

ZAgentSelectionMemo::ZAgentSelectionMemo()
    : m_outer(selectionMemo)
{
    selectionMemo = this;
}

ZAgentSelectionMemo::~ZAgentSelectionMemo()
{
    selectionMemo = m_outer;
}

ZAgentSelectionMemo* ZAgentSelectionMemo::current()
{
    return selectionMemo;
}

QStringList ZAgentDispatcher::listBatchItems(const QJsonObject& command)
{
    const bool favicon = command.value(QLatin1String("verb")).toString() == QLatin1String("batchFetchFavicon");
    const QJsonObject filter
        = favicon ? faviconBatchFilter(command) : command.value(QLatin1String("filter")).toObject();
    ZAgentSelectionMemo* memo = ZAgentSelectionMemo::current();
    const QString key = memo ? QString::fromUtf8(QJsonDocument(filter).toJson(QJsonDocument::Compact))
            + (favicon ? QStringLiteral("\nfavicon") : QString())
                             : QString();
    if (memo) {
        const auto known = memo->selections.constFind(key);
        if (known != memo->selections.cend())
            return *known;
    }
    QStringList names;
    QSet<QString> seen;
    walkItems(filter, envPlacedItemNames(filter), nullptr, favicon,
        [&](const QString& name, const QJsonObject&, bool customIcon) {
        if (favicon && customIcon)
            return true;
        if (!seen.contains(name)) {
            seen.insert(name);
            names.append(name);
        }
        return true;
    });
    if (memo)
        memo->selections.insert(key, names);
    return names;
}
