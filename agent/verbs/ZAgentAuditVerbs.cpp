// The read-only verbs: the audit of a board's missing data, with a template
// suggestion for a group of alike items, and the hand-over of a search to
// the board's Search Results panel.
#include "ZAgentContext.h"
#include "ZAgentVerbHandlers.h"
#include "ZEnvJsonApi.h"
#include "ZItemJsonApi.h"

#include <QJsonArray>

#include <map>
#include <utility>

namespace {

// At this many placements sharing a target type and role a template is
// worth suggesting.
constexpr int TemplateOpportunityMinimum = 5;

QJsonObject templateOpportunity(const QString& envName)
{
    const QJsonObject env = ZEnvJsonApi::loadEnv(envName);
    // Sorted keys, so a tie goes to the first pair in (target type, role)
    // order whatever the placement order.
    std::map<std::pair<QString, QString>, int> counts;
    for (const QJsonValue& placement : env.value(QLatin1String("items")).toArray()) {
        const QString name = placement.toObject().value(QLatin1String("filename")).toString();
        if (name.isEmpty())
            continue;
        const QJsonObject item = ZItemJsonApi::loadItem(name, false);
        if (item.isEmpty())
            continue;
        const QString type = item.value(QLatin1String("targetType")).toString().trimmed();
        const QString role = item.value(QLatin1String("datatagValues"))
                                 .toObject()
                                 .value(QLatin1String(ZAgentContext::RoleField))
                                 .toString()
                                 .trimmed();
        if (!type.isEmpty() && !role.isEmpty())
            ++counts[{type, role}];
    }
    const std::pair<QString, QString>* best = nullptr;
    int bestCount = 0;
    for (const auto& [pair, count] : counts) {
        if (count > bestCount) {
            best = &pair;
            bestCount = count;
        }
    }
    if (!best || bestCount < TemplateOpportunityMinimum)
        return {};
    return QJsonObject{{QStringLiteral("targetType"), best->first}, {QStringLiteral("role"), best->second},
        {QStringLiteral("count"), bestCount}};
}

} // namespace

namespace ZAgentVerbs {

QJsonObject auditEnv(const QJsonObject& command, const QJsonObject& context)
{
    const QString env = command.value(QLatin1String("target")).toString();
    QStringList items;
    for (const QJsonValue& value : command.value(QLatin1String("activeItems")).toArray())
        items.append(value.toString());
    if (items.isEmpty()) {
        const QString one = command.value(QLatin1String("activeItem")).toString();
        if (!one.isEmpty())
            items.append(one);
    }
    QJsonObject audit = ZAgentContext::auditEnv(env, items);
    if (audit.isEmpty() && context.contains(QLatin1String("audit")))
        audit = context.value(QLatin1String("audit")).toObject();
    if (audit.isEmpty())
        return makeErrorResult(command, QStringLiteral("environment not found: '%1'").arg(env));
    QJsonObject result = makeOkResult(command);
    result.insert(QStringLiteral("audit"), audit);
    if (items.isEmpty()) {
        const QJsonObject opportunity = templateOpportunity(env);
        if (!opportunity.isEmpty())
            result.insert(QStringLiteral("templateOpportunity"), opportunity);
    }
    return result;
}

QJsonObject searchItems(const QJsonObject& command)
{
    QJsonObject result = makeOkResult(command);
    result.insert(QStringLiteral("query"), command.value(QLatin1String("query")).toString().trimmed());
    result.insert(QStringLiteral("scope"), command.value(QLatin1String("scope")).toString());
    return result;
}

} // namespace ZAgentVerbs
