#include "ZAgentRunner.h"

#include "ZLlmClient.h"

#include <QSet>

namespace {

QString questionKey(const ClarificationRequest& request)
{
    return QString::number(request.commandIndex) + QLatin1Char(':') + request.gapType;
}

} // namespace

ZAgentRunner::RunResult ZAgentRunner::applyClarification(const QHash<QString, QString>& answers,
    const QJsonArray& pendingCommands, const QList<ClarificationRequest>& requests, const QJsonObject& context,
    const QString& prompt, ZAgentValidator::Origin origin)
{
    const QJsonArray filled = ZAgentClarifier::fillGaps(pendingCommands, requests, answers, context);
    // The scope is the one of the request that asked; the answers take no
    // part in it.
    const ZAgentScope scope = ZAgentScope::resolve(prompt, context);
    qint32 outside = 0;
    QJsonArray commands = scope.bindAll(filled, &outside);
    if (outside > 0) {
        commands.append(QJsonObject{{QStringLiteral("verb"), QStringLiteral("notice")},
            {QStringLiteral("message"),
                QStringLiteral("Couldn't place %1 suggested change%2 \u2014 the AI named items outside your selection. "
                               "Select the items you mean, or name them in the prompt.")
                    .arg(outside)
                    .arg(outside == 1 ? QString() : QStringLiteral("s"))}});
    }
    const std::shared_ptr<ZLlmClient> client = llmClient();
    RunResult result = processCommandsAtTier(commands, context, QJsonObject(), client ? client->tier() : 1, origin);
    if (result.clarifications.isEmpty())
        return result;
    QSet<QString> asked;
    for (const ClarificationRequest& request : requests)
        asked.insert(questionKey(request));
    for (const ClarificationRequest& request : std::as_const(result.clarifications)) {
        if (!asked.contains(questionKey(request)))
            return result;
    }
    result.clarifications.clear();
    result.error = QStringLiteral(
        "I couldn't resolve that from your answer \u2014 please use the exact environment or item name as it appears "
        "in Zelmor.");
    return result;
}
