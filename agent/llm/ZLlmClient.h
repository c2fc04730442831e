#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// One language model behind one synchronous call. complete() makes its own
// network access manager on the calling thread and waits in a local event
// loop, so it works on the GUI thread and on a worker thread without an
// event loop of its own. One complete() at a time per client; the other
// queries may be asked from any thread meanwhile.
class ZLlmClient
{
public:
    virtual ~ZLlmClient() = default;

    // The reply text for a system prompt and messages of {role, content},
    // oldest first; empty with lastError() set on failure (empty with an
    // empty lastError() means the model answered with empty text).
    virtual QString complete(const QString& system, const QJsonArray& messages, int maxTokens) = 0;
    // No network traffic: only the key, or the model file and the server.
    virtual bool isAvailable() const = 0;
    virtual QString tierLabel() const = 0;
    // 2 local model, 3 cloud model (1, rules only, has no client).
    virtual int tier() = 0;
    virtual QString lastError() const = 0;
    // Empty when available, else what the user should do, in lower case.
    virtual QString unavailableReason() const = 0;
    // Whether messages may end with an "assistant" beginning to continue.
    virtual bool supportsAssistantPrefill() = 0;
    // Whether setResponseSchema holds the following replies to a schema; an
    // empty object clears it.
    virtual bool supportsResponseSchema() = 0;
    virtual void setResponseSchema(const QJsonObject& schema) = 0;
    // The tokens one request and its answer share; 0 when the provider's
    // window is far larger than anything sent here.
    virtual int contextTokens() const { return 0; }

    // A new client for `provider` ("anthropic", "local", "openai",
    // "openrouter", compared exactly; empty reads "agent/provider", default
    // "rules"), owned by the caller; null for rules only or an unknown name.
    // Looks at nothing but the name: contacts no server, starts nothing.
    static ZLlmClient* create(const QString& provider = QString());

    // Cloud requests give up after this long (scaled by ZTestHooks).
    static constexpr int CloudTimeoutMs = 120000;
};
