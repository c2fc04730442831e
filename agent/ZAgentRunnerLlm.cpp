#include "ZAgentRunner.h"

#include "ZLlmClient.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace {

constexpr int ReplyTokenLimit = 2048;
// The chat a cloud model is sent: enough to follow the conversation, far
// less than any cloud window, so a long session does not grow every bill.
constexpr int CloudHistoryTokens = 32000;
// The request's own wrapping (roles, template tokens).
constexpr int FramingTokens = 64;

// The tokens a text takes at most, by a rule that holds for prose and JSON
// alike: a token covers about four characters, seldom fewer than three.
int tokensFor(const QString& text)
{
    return int(text.size() / 3) + 4;
}

// An array parsed from `text`, or nothing when the text is not one.
bool parseArray(const QString& text, QJsonArray* out)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return false;
    *out = doc.array();
    return true;
}

bool parseBracketSpan(const QString& text, QJsonArray* out)
{
    const qsizetype first = text.indexOf(QLatin1Char('['));
    const qsizetype last = text.lastIndexOf(QLatin1Char(']'));
    if (first < 0 || last <= first)
        return false;
    return parseArray(text.mid(first, last - first + 1), out);
}

const QRegularExpression& codeFencePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("```(?:json)?\\s*\\n([\\s\\S]*?)```"), QRegularExpression::DotMatchesEverythingOption);
    return pattern;
}

} // namespace

QJsonObject ZAgentRunner::commandResponseSchema()
{
    QJsonObject verb{{QStringLiteral("type"), QStringLiteral("string")}};
    QJsonObject items{{QStringLiteral("type"), QStringLiteral("object")},
        {QStringLiteral("properties"), QJsonObject{{QStringLiteral("verb"), verb}}},
        {QStringLiteral("required"), QJsonArray{QStringLiteral("verb")}},
        {QStringLiteral("additionalProperties"), true}};
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("array")}, {QStringLiteral("maxItems"), MaxCommands},
        {QStringLiteral("items"), items}};
}

QJsonArray ZAgentRunner::callLlm(
    const QString& userText, const QJsonArray& history, const QString& systemPrompt, const QString& replyPrefix)
{
    // Held for the whole request, so replacing the client meanwhile only
    // affects the next call.
    const std::shared_ptr<ZLlmClient> client = llmClient();
    if (!client)
        return QJsonArray();
    return callClient(*client, userText, history, systemPrompt, replyPrefix);
}

QJsonArray ZAgentRunner::historyWithin(const QJsonArray& history, int tokens)
{
    QJsonArray kept;
    int used = 0;
    for (qsizetype i = history.size() - 1; i >= 0; --i) {
        const int cost = tokensFor(history.at(i).toObject().value(QStringLiteral("content")).toString());
        if (used + cost > tokens)
            break;
        used += cost;
        kept.prepend(history.at(i));
    }
    // A conversation opens with the user's turn.
    while (!kept.isEmpty() && kept.first().toObject().value(QStringLiteral("role")).toString() != QLatin1String("user"))
        kept.removeFirst();
    return kept;
}

QJsonArray ZAgentRunner::callClient(ZLlmClient& llm, const QString& userText, const QJsonArray& history,
    const QString& systemPrompt, const QString& replyPrefix)
{
    ZLlmClient* client = &llm;

    // The newest turns that fit beside the system prompt, the request, the
    // schema and the answer's room in the model's window.
    const bool schemaSent = client->supportsResponseSchema();
    const int window = client->contextTokens() > 0 ? client->contextTokens()
                                                   : CloudHistoryTokens + ReplyTokenLimit + tokensFor(systemPrompt);
    const int room = window - ReplyTokenLimit - FramingTokens - tokensFor(systemPrompt) - tokensFor(userText)
        - tokensFor(replyPrefix)
        - (schemaSent ? tokensFor(QString::fromUtf8(QJsonDocument(commandResponseSchema()).toJson(QJsonDocument::Compact)))
                      : 0);
    QJsonArray messages = historyWithin(history, qMax(room, 0));
    messages.append(
        QJsonObject{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), userText}});
    const bool schema = client->supportsResponseSchema();
    bool prefillSent = false;
    if (schema) {
        client->setResponseSchema(commandResponseSchema());
    } else if (!replyPrefix.isEmpty() && client->supportsAssistantPrefill()) {
        messages.append(QJsonObject{
            {QStringLiteral("role"), QStringLiteral("assistant")}, {QStringLiteral("content"), replyPrefix}});
        prefillSent = true;
    }
    const QString reply = client->complete(systemPrompt, messages, ReplyTokenLimit);
    if (schema)
        client->setResponseSchema(QJsonObject());

    if (reply.isEmpty())
        return QJsonArray();
    QString working = reply;
    if (prefillSent && !reply.trimmed().startsWith(replyPrefix.trimmed()))
        working = replyPrefix + reply;
    working = working.trimmed();

    QJsonArray result;
    if (parseArray(working, &result))
        return result;
    const QRegularExpressionMatch fence = codeFencePattern().match(working);
    if (fence.hasMatch() && parseArray(fence.captured(1).trimmed(), &result))
        return result;
    if (parseBracketSpan(working, &result) || parseBracketSpan(reply.trimmed(), &result))
        return result;
    if (!working.isEmpty() && !working.contains(QLatin1String("{\"verb\":"))) {
        if (working.startsWith(QLatin1Char('[')) || working.startsWith(QLatin1Char('{')))
            return QJsonArray();
        return QJsonArray{
            QJsonObject{{QStringLiteral("verb"), QStringLiteral("chat")}, {QStringLiteral("message"), working}}};
    }
    return QJsonArray();
}
