// Answers agent planning requests for end-to-end checks: one JSON request
// per line on standard input, one JSON line per request on standard output.
// Uses the library under ZELMOR_DATA_DIR and the program's settings file.
#include "ZAgentClarifier.h"
#include "ZAgentParser.h"
#include "ZAgentRunner.h"
#include "ZAgentScope.h"
#include "ZAgentValidator.h"
#include "zm_probe_lines.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

namespace {

QJsonArray requestsJson(const QList<ClarificationRequest>& requests)
{
    QJsonArray out;
    for (const ClarificationRequest& r : requests) {
        out.append(QJsonObject{{"question", r.question}, {"options", QJsonArray::fromStringList(r.options)},
            {"commandIndex", r.commandIndex}, {"gapType", r.gapType}});
    }
    return out;
}

// The parse result's fields by name, the category as its number.
QJsonObject parse(const QJsonObject& request)
{
    const AgentParseResult r
        = ZAgentParser::parse(request.value("prompt").toString(), request.value("context").toObject());
    return QJsonObject{{"commands", r.commands}, {"trace", QJsonArray::fromStringList(r.trace)},
        {"imageSources", QJsonArray::fromStringList(r.imageSources)}, {"reply", r.answer},
        {"guideSource", r.answerSource}, {"guidePassages", r.passages}, {"isQuestion", r.isQuestion},
        {"auditFocus", r.wantsEnrichment}, {"verifyLinks", r.verifyLinks}, {"category", qint32(r.category)},
        {"requiresCloud", r.cloudOnly}, {"fieldScope", QJsonArray::fromStringList(r.requestedFields)},
        {"notesEdit", r.wantsNotesEdit}};
}

QJsonObject scope(const QJsonObject& request)
{
    const ZAgentScope s = ZAgentScope::resolve(request.value("prompt").toString(), request.value("context").toObject());
    qint32 outside = 0;
    const QJsonArray commands = s.bindAll(request.value("commands").toArray(), &outside);
    return QJsonObject{{"level", s.level}, {"items", QJsonArray::fromStringList(s.items)}, {"env", s.env},
        {"widened", s.widened}, {"commands", commands}, {"outside", outside}};
}

QJsonObject gaps(const QJsonObject& request)
{
    const QJsonArray commands = request.value("commands").toArray();
    const QJsonObject context = request.value("context").toObject();
    const QList<ClarificationRequest> asked = ZAgentClarifier::identifyGaps(commands, context);
    QJsonObject out{{"requests", requestsJson(asked)}};
    if (request.contains("answers")) {
        // Answers come in request order; the ids are the clarifier's own.
        const QJsonArray answers = request.value("answers").toArray();
        QHash<QString, QString> byId;
        for (qsizetype i = 0; i < asked.size() && i < answers.size(); ++i) {
            if (answers.at(i).isString())
                byId.insert(asked.at(i).id, answers.at(i).toString());
        }
        const QJsonArray filled = ZAgentClarifier::fillGaps(commands, asked, byId, context);
        out.insert("filled", filled);
        out.insert("again", requestsJson(ZAgentClarifier::identifyGaps(filled, context)));
    }
    return out;
}

QJsonObject confirm(const QJsonObject& request)
{
    const QJsonObject command = request.value("command").toObject();
    return QJsonObject{{"required", ZAgentClarifier::requiresConfirmation(command, request.value("count").toInt(-1))},
        {"text", ZAgentClarifier::describeOperation(command, {})}};
}

QJsonObject validate(const QJsonObject& request)
{
    const QJsonObject command = request.value("command").toObject();
    const auto result = request.contains("tier") ? ZAgentValidator::validate(command, request.value("tier").toInt(1))
                                                 : ZAgentValidator::validate(command);
    return QJsonObject{{"ok", result.ok}, {"error", result.error}};
}

// The two edit distances, for checking them against other implementations.
QJsonObject distance(const QJsonObject& request)
{
    const QString a = request.value("a").toString();
    const QString b = request.value("b").toString();
    return QJsonObject{{"levenshtein", levenshteinDistance(a, b)}, {"alignment", optimalAlignmentDistance(a, b)}};
}

std::optional<QJsonObject> answer(const QString& op, const QJsonObject& request)
{
    using Handler = std::function<QJsonObject(const QJsonObject&)>;
    static const QHash<QString, Handler> handlers{{"parse", parse}, {"scope", scope}, {"gaps", gaps},
        {"confirm", confirm}, {"validate", validate}, {"distance", distance}};
    const auto handler = handlers.constFind(op);
    if (handler == handlers.constEnd())
        return std::nullopt;
    return (*handler)(request);
}

} // namespace

int main(int argc, char** argv)
{
    return ProbeLines::serve(argc, argv, answer);
}
