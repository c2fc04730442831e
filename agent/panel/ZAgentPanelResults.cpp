/*
 * Turns the result array of a finished run into a summary, a list of changed setting keys or a
 * chip plan, without touching a widget. Both renderers build the same result model from the array
 * and differ only in the last step. The other two functions walk the array themselves and pass
 * over entries whose status is not "ok".
 */
#include "ZAgentPanelResults.h"

#include "ZAgentResultModel.h"

#include <QJsonObject>

QString agentResultHtml(const QJsonArray& results)
{
    return ZAgentResultModel::toHtml(ZAgentResultModel::build(results));
}

QString agentResultText(const QJsonArray& results)
{
    return ZAgentResultModel::toPlainText(ZAgentResultModel::build(results));
}

QStringList changedSettingKeys(const QJsonArray& results)
{
    QStringList keys;
    for (const QJsonValue& value : results) {
        const QJsonObject result = value.toObject();
        if (result.value(QLatin1String("verb")).toString() != QLatin1String("adjustSetting")
            || result.value(QLatin1String("status")).toString() != QLatin1String("ok"))
            continue;
        const QString key = result.value(QLatin1String("key")).toString();
        if (!key.isEmpty())
            keys.append(key);
    }
    return keys;
}

ZFollowUpChipPlan followUpChipPlan(const QJsonArray& results, int tier)
{
    ZFollowUpChipPlan plan;
    bool metadata = false;
    bool images = false;
    for (const QJsonValue& value : results) {
        const QJsonObject result = value.toObject();
        if (result.value(QLatin1String("status")).toString() != QLatin1String("ok"))
            continue;
        const QString verb = result.value(QLatin1String("verb")).toString();
        if (verb == QLatin1String("patchItem") || verb == QLatin1String("fetchMeta")
            || verb == QLatin1String("optimizeNotes"))
            metadata = true;
        else if (verb == QLatin1String("searchImage") || verb == QLatin1String("setItemImage")
            || verb == QLatin1String("batchSearchImage"))
            images = true;
    }
    if (!metadata && !images)
        return plan;
    plan.show = true;
    // An image search is offered only when the run did metadata work and no image work: patchItem
    // alone sets it, patchItem plus setItemImage does not. A run with image work only still shows
    // the row, with both offers off.
    plan.findImages = metadata && !images;
    plan.optimizeNotes = metadata;
    plan.optimizeEnabled = metadata && tier > 2;
    return plan;
}
