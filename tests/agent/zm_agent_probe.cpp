// Answers agent requests for end-to-end checks: one JSON request per line on
// standard input, one line {"result": ...} per request on standard output.
// Uses the library under ZELMOR_DATA_DIR and the program's settings file.
#include "ZAgentContext.h"
#include "ZAgentSession.h"
#include "zm_agent_probe_audit.h"
#include "zm_probe_lines.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <functional>

namespace {

QStringList stringList(const QJsonValue& value)
{
    if (value.isString())
        return value.toString().isEmpty() ? QStringList() : QStringList{value.toString()};
    QStringList out;
    for (const QJsonValue& v : value.toArray())
        out << v.toString();
    return out;
}

AgentTaskCategory category(const QJsonValue& value)
{
    static const QStringList names{
        "General", "GuideQuestion", "Settings", "Audit", "Images", "Enrichment", "Creative", "Search"};
    if (value.isDouble())
        return AgentTaskCategory(value.toInt());
    const qsizetype index = names.indexOf(value.toString());
    return index < 0 ? AgentTaskCategory::General : AgentTaskCategory(index);
}

QJsonValue prompt(const QJsonObject& request)
{
    ZAgentSession session = ZAgentSession::fromJson(request.value("state").toObject());
    if (request.contains("activeItems"))
        session.setActiveItems(stringList(request.value("activeItems")));
    if (request.contains("dtlOptions"))
        session.setDtlOptions(request.value("dtlOptions").toObject());
    const QJsonObject scopeJson = request.value("scope").toObject();
    ZAgentScope scope;
    scope.level = scopeJson.value("level").toInt(ZAgentScope::Environment);
    scope.items = stringList(scopeJson.value("items"));
    scope.env = scopeJson.value("env").toString();
    const QString env = request.value("env").toString();
    const QJsonObject snapshot = env.isEmpty() ? QJsonObject() : ZAgentContext::loadEnvSnapshot(env, false);
    return session.buildSystemPrompt(category(request.value("category")), snapshot, scope);
}

using Handler = std::function<QJsonValue(const QJsonObject&)>;

const QHash<QString, Handler>& handlers()
{
    static const QHash<QString, Handler> table{
        {"audit",
            [](const QJsonObject& r) {
                return QJsonValue(ZAgentContext::auditEnv(r.value("env").toString(), stringList(r.value("items"))));
            }},
        {"gaps",
            [](const QJsonObject& r) {
                return QJsonValue(QJsonArray::fromStringList(
                    ZAgentContext::itemsWithFetchableGaps(r.value("env").toString(), stringList(r.value("filter")))));
            }},
        {"snapshot",
            [](const QJsonObject& r) {
                return QJsonValue(ZAgentContext::loadEnvSnapshot(r.value("env").toString(), false));
            }},
        {"guide", [](const QJsonObject&) { return QJsonValue(ZAgentSession::referenceGuide()); }},
        {"prompt", prompt},
    };
    static const QHash<QString, Handler> all = [] {
        QHash<QString, Handler> t = table;
        addAuditProbeHandlers(t);
        return t;
    }();
    return all;
}

std::optional<QJsonObject> answer(const QString& op, const QJsonObject& request)
{
    const auto handler = handlers().constFind(op);
    if (handler == handlers().constEnd())
        return std::nullopt;
    return QJsonObject{{"result", (*handler)(request)}};
}

} // namespace

int main(int argc, char** argv)
{
    return ProbeLines::serve(argc, argv, answer);
}
