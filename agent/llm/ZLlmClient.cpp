#include "ZLlmClient.h"

#include "ZCredentialStore.h"
#include "ZLlmClientLocal.h"
#include "ZLogging.h"
#include "ZNetworkAccess.h"
#include "ZTestHooks.h"
#include "ZServiceHosts.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QTimer>

namespace {

constexpr qint64 MaxAnswerBytes = 8 * 1024 * 1024;

} // namespace

QJsonObject ZLlmClient::postJson(const QUrl& url, const Headers& headers, const QJsonObject& body, int timeoutMs)
{
    m_lastError.clear();
    std::unique_ptr<QNetworkAccessManager> manager = ZNetworkAccess::createManager();
    QNetworkRequest request = ZNetworkAccess::request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    QNetworkReply* reply = manager->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(ZTestHooks::scaledMs(timeoutMs));
    if (!reply->isFinished())
        loop.exec();
    const QByteArray data = reply->read(MaxAnswerBytes);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorString = reply->errorString();
    reply->deleteLater();

    const QJsonObject answer = QJsonDocument::fromJson(data).object();
    if (timedOut) {
        m_lastError = QStringLiteral("The request timed out.");
    } else if (error != QNetworkReply::NoError || status >= 400) {
        QString message = answer.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString();
        if (message.isEmpty())
            message = answer.value(QStringLiteral("error")).toString();
        m_lastError = status > 0 ? QStringLiteral("HTTP %1").arg(status) : errorString;
        if (!message.isEmpty())
            m_lastError += QStringLiteral(": ") + message;
    } else if (answer.isEmpty()) {
        m_lastError = QStringLiteral("The answer was not JSON.");
    }
    if (!m_lastError.isEmpty()) {
        qCWarning(lcUI).noquote() << "language model request to" << zmLogSafeUrl(url) << "failed:" << m_lastError;
        return QJsonObject();
    }
    return answer;
}

ZLlmClient* ZLlmClient::create(const QString& provider)
{
    QSettings settings;
    const QString name = provider.isEmpty()
        ? settings.value(QStringLiteral("agent/provider"), QStringLiteral("rules")).toString().trimmed()
        : provider;
    if (name == QLatin1String("anthropic"))
        return new ZLlmClientAnthropic(ZCredentialStore::secret(QStringLiteral("agent/apiKey")),
            settings.value(QStringLiteral("agent/model"), QStringLiteral("claude-opus-4-7")).toString());
    if (name == QLatin1String("openai") || name == QLatin1String("openrouter")) {
        const QString prefix = QStringLiteral("agent/") + name;
        return new ZLlmClientOpenAi(ZCredentialStore::secret(prefix + QStringLiteral("/apiKey")),
            ZLlmClientOpenAi::defaultEndpoint(name),
            settings.value(prefix + QStringLiteral("/model"), ZLlmClientOpenAi::defaultModel(name)).toString());
    }
    if (name == QLatin1String("local")) {
        auto* local = new ZLlmClientLocal;
        local->setModelPath(ZLlmClientLocal::configuredModelPath());
        return local;
    }
    return nullptr;
}

ZLlmClientAnthropic::ZLlmClientAnthropic(const QString& apiKey, const QString& model)
    : m_apiKey(apiKey)
    , m_model(model)
{ }

QUrl ZLlmClientAnthropic::endpoint()
{
    return ZServiceHosts::effective(ZServiceHosts::AnthropicEndpointKey, ZServiceHosts::AnthropicEndpoint);
}

QString ZLlmClientAnthropic::complete(const QString& system, const QJsonArray& messages, int maxTokens)
{
    const QJsonObject body{{QStringLiteral("model"), m_model}, {QStringLiteral("max_tokens"), maxTokens},
        {QStringLiteral("system"), system}, {QStringLiteral("messages"), messages}};
    const QJsonObject answer = postJson(
        endpoint(), {{"x-api-key", m_apiKey.toUtf8()}, {"anthropic-version", "2023-06-01"}}, body, CloudTimeoutMs);
    QString text;
    for (const QJsonValue& part : answer.value(QStringLiteral("content")).toArray()) {
        if (part.toObject().value(QStringLiteral("type")).toString() == QLatin1String("text"))
            text += part.toObject().value(QStringLiteral("text")).toString();
    }
    if (text.isEmpty() && m_lastError.isEmpty())
        m_lastError = QStringLiteral("The answer held no text.");
    return text;
}

ZLlmClientOpenAi::ZLlmClientOpenAi(const QString& apiKey, const QString& baseUrl, const QString& model)
    : m_apiKey(apiKey)
    , m_baseUrl(baseUrl)
    , m_model(model)
{ }

QString ZLlmClientOpenAi::defaultEndpoint(const QString& profile)
{
    if (profile == QLatin1String("openrouter"))
        return ZServiceHosts::effective(ZServiceHosts::OpenRouterEndpointKey, ZServiceHosts::OpenRouterEndpoint)
            .toString();
    return ZServiceHosts::effective(ZServiceHosts::OpenAiEndpointKey, ZServiceHosts::OpenAiEndpoint).toString();
}

QString ZLlmClientOpenAi::defaultModel(const QString& profile)
{
    return profile == QLatin1String("openrouter") ? QStringLiteral("openai/gpt-4o") : QStringLiteral("gpt-4o");
}

QStringList ZLlmClientOpenAi::knownModels(const QString& profile)
{
    if (profile == QLatin1String("openai"))
        return {QStringLiteral("gpt-4o"), QStringLiteral("gpt-4o-mini"), QStringLiteral("o3-mini")};
    return {defaultModel(profile)};
}

QString ZLlmClientOpenAi::complete(const QString& system, const QJsonArray& messages, int maxTokens)
{
    QJsonArray all{
        QJsonObject{{QStringLiteral("role"), QStringLiteral("system")}, {QStringLiteral("content"), system}}};
    for (const QJsonValue& message : messages)
        all.append(message);
    const QJsonObject body{{QStringLiteral("model"), m_model}, {QStringLiteral("max_tokens"), maxTokens},
        {QStringLiteral("messages"), all}};
    Headers headers;
    if (!m_apiKey.isEmpty())
        headers.append({"Authorization", "Bearer " + m_apiKey.toUtf8()});
    QString base = m_baseUrl;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QJsonObject answer = postJson(QUrl(base + QStringLiteral("/chat/completions")), headers, body, m_timeoutMs);
    const QString text = answer.value(QStringLiteral("choices"))
                             .toArray()
                             .at(0)
                             .toObject()
                             .value(QStringLiteral("message"))
                             .toObject()
                             .value(QStringLiteral("content"))
                             .toString();
    if (text.isEmpty() && m_lastError.isEmpty())
        m_lastError = QStringLiteral("The answer held no text.");
    return text;
}
