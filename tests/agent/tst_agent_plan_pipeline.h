/*
 * Takes a typed prompt from parsing through scope binding, gap filling, query filling and
 * validation to the confirmation text, and records what each stage produced in one JSON object.
 * Work stops early when questions remain after the answers or when a command fails validation, so
 * "confirm" and "text" appear only once the earlier stages have passed.
 */
#pragma once

// One typed request planned the way a rules-only turn plans it; shared by
// the pipeline table and the planning benchmark.
#include "ZAgentClarifier.h"
#include "ZAgentParser.h"
#include "ZAgentRunner.h"
#include "ZAgentScope.h"
#include "ZAgentValidator.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

namespace PlanPipeline {

inline QJsonArray questionsJson(const QList<ClarificationRequest>& requests)
{
    QJsonArray out;
    for (const ClarificationRequest& r : requests)
        out.append(r.question);
    return out;
}

// {"commands", "questions" (asked before the answers), "again" (asked
// after them), "errors", "confirm", "text"}; keys with nothing to say are
// left out.
inline QJsonObject plan(
    const QString& prompt, const QJsonObject& context, const QStringList& answers, ZAgentValidator::Origin origin)
{
    QJsonObject out;
    const AgentParseResult parsed = ZAgentParser::parse(prompt, context);
    const ZAgentScope scope = ZAgentScope::resolve(prompt, context);
    qint32 outside = 0;
    QJsonArray commands = scope.bindAll(parsed.commands, &outside);
    if (outside > 0)
        out.insert("outside", outside);
    const QList<ClarificationRequest> asked = ZAgentClarifier::identifyGaps(commands, context);
    if (!asked.isEmpty()) {
        out.insert("questions", questionsJson(asked));
        QHash<QString, QString> byId;
        // Answers pair with questions by position. With two questions and one answer only the
        // first id is filled, and the second question can come back under "again"; surplus answers
        // are ignored.
        for (qsizetype i = 0; i < asked.size() && i < answers.size(); ++i)
            byId.insert(asked.at(i).id, answers.at(i));
        // Filling gaps can change a command's target, so the result is bound to the scope again.
        // No counter is passed here: "outside" keeps the count from the first binding.
        commands = scope.bindAll(ZAgentClarifier::fillGaps(commands, asked, byId, context));
        const QList<ClarificationRequest> again = ZAgentClarifier::identifyGaps(commands, context);
        if (!again.isEmpty()) {
            out.insert("again", questionsJson(again));
            out.insert("commands", commands);
            return out;
        }
    }
    commands = ZAgentRunner::fillFetchMetaQueries(commands);
    if (!commands.isEmpty())
        out.insert("commands", commands);
    QJsonArray errors;
    for (const QJsonValue& command : std::as_const(commands)) {
        // Validation uses tier 1 and goes on after a failure, so "errors" holds one entry for each
        // refused command.
        const ZAgentValidator::Result check = ZAgentValidator::validate(command.toObject(), 1, origin);
        if (!check.ok)
            errors.append(check.error);
    }
    if (!errors.isEmpty()) {
        out.insert("errors", errors);
        return out;
    }
    if (commands.isEmpty())
        return out;
    const ZAgentRunner::Confirmation confirmation = ZAgentRunner::buildConfirmation(commands, context, {});
    out.insert("confirm", confirmation.needsConfirmation);
    if (!confirmation.text.isEmpty())
        out.insert("text", confirmation.text);
    return out;
}

} // namespace PlanPipeline
