#pragma once

#include "ZAgentBatchFilter.h"
#include "ZAgentDispatcher.h"
#include "ZAgentRunner.h"

#include <QList>

#include <memory>
#include <optional>

// What a plan check learns about each command once: its batch preview and,
// when first asked, whether undo can restore it. Shared between the
// warnings, the confirmation text and the plan's restorability, so the
// library is walked once per question instead of once per use.
struct ZAgentPlanFacts
{
    QJsonObject envData;
    QList<ZAgentDispatcher::BatchPreview> previews;
    QList<std::optional<bool>> restorable;
    // Each batch command's selection, walked once for all of the above.
    std::unique_ptr<ZAgentSelectionMemo> selections;

    ZAgentPlanFacts(const QJsonArray& commands, const QJsonObject& envData);
    bool isRestorable(const QJsonArray& commands, qsizetype index);
};

ZAgentRunner::Confirmation confirmationFromFacts(
    const QJsonArray& commands, const QJsonObject& context, ZAgentPlanFacts& facts);
