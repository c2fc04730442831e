#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

// One language model behind one request call. complete() blocks the caller
// in a local event loop until the answer arrives or the client gives up.
class ZLlmClient
{
public:
    virtual ~ZLlmClient() = default;

    // Sends one request: the system prompt, messages of {role, content} and
    // a token limit. The reply text, or empty with lastError() set.
    virtual QString complete(const QString& system, const QJsonArray& messages, int maxTokens) = 0;
    QString lastError() const { return m_lastError; }

    // A new client for `provider` (empty: the setting "agent/provider",
    // default "rules") owned by the caller; null for rules only.
    static ZLlmClient* create(const QString& provider = QString());

    // Cloud requests give up after this long (scaled by ZTestHooks).
    static constexpr int CloudTimeoutMs = 120000;

protected:
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    // POSTs `body` as JSON and returns the answer's JSON object; on failure
    // an empty object and lastError set (the HTTP status and the provider's
    // own message when it sent one). Keys travel in headers only and are
    // never logged.
    QJsonObject postJson(const QUrl& url, const Headers& headers, const QJsonObject& body, int timeoutMs);

    QString m_lastError;
};

// Anthropic's messages interface.
class ZLlmClientAnthropic : public ZLlmClient
{
public:
    ZLlmClientAnthropic(const QString& apiKey, const QString& model);
    QString complete(const QString& system, const QJsonArray& messages, int maxTokens) override;

    static QUrl endpoint();

private:
    QString m_apiKey;
    QString m_model;
};

// OpenAI-style chat completions (OpenAI, OpenRouter, the local server).
class ZLlmClientOpenAi : public ZLlmClient
{
public:
    // No provider profile: no provider-specific headers.
    ZLlmClientOpenAi(const QString& apiKey, const QString& baseUrl, const QString& model);
    QString complete(const QString& system, const QJsonArray& messages, int maxTokens) override;

    // "openai" or "openrouter".
    static QString defaultEndpoint(const QString& profile);
    static QString defaultModel(const QString& profile);
    static QStringList knownModels(const QString& profile);

protected:
    QString m_apiKey;
    QString m_baseUrl;
    QString m_model;
    int m_timeoutMs = CloudTimeoutMs;
    int m_port = 0;
};
