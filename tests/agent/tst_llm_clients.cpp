// The provider factory and the two cloud clients against a recording HTTPS
// server on this machine: the exact requests, every failure row, the key
// safety rules and the connection handling.
#include "tst_llm_server.h"

#include "ZCredentialStore.h"
#include "ZLlmClientAnthropic.h"
#include "ZLlmClientLocal.h"
#include "ZLlmClientOpenAi.h"
#include "ZServiceHosts.h"
#include "ZTestHooks.h"
#include "ZTestKeyring.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QMutex>
#include <QSettings>
#include <QtConcurrent>

#include <memory>

using namespace LlmTest;

namespace {

const QString AnthropicKey = QStringLiteral("sk-ant-ZMTESTKEY-1");
const QString OpenAiKey = QStringLiteral("sk-ZMTESTKEY-openai");
const QString OpenRouterKey = QStringLiteral("sk-or-ZMTESTKEY-router");

QJsonArray hello()
{
    return QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                          {QStringLiteral("content"), QStringLiteral("Rename the poster")}},
        QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")},
            {QStringLiteral("content"), QStringLiteral("Which one?")}},
        QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
            {QStringLiteral("content"), QStringLiteral("The first")}}};
}

QByteArray golden(const char* name)
{
    QFile file(QStringLiteral(ZM_LLM_GOLDEN_DIR "/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing golden file");
}

QByteArray anthropicText(const QByteArray& blocks)
{
    return "{\"id\":\"msg_1\",\"type\":\"message\",\"content\":" + blocks + "}";
}

QByteArray choices(const QByteArray& list)
{
    return "{\"id\":\"c1\",\"object\":\"chat.completion\",\"choices\":" + list + "}";
}

class LlmClients : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings().clear();
        m_keyring = std::make_unique<ZTest::MemoryKeyring>();
        m_store = m_keyring->store();
        testCertificate();
    }
    void TearDown() override
    {
        ZTestHooks::setTimeScale(1.0);
        m_keyring.reset();
        QSettings().clear();
    }
    // Points every cloud address at `server`.
    void pointAt(const Server& server)
    {
        QSettings settings;
        settings.setValue(ZServiceHosts::AnthropicEndpointKey, server.url(QStringLiteral("/v1/messages")));
        settings.setValue(ZServiceHosts::OpenAiEndpointKey, server.url(QStringLiteral("/v1")));
        settings.setValue(ZServiceHosts::OpenRouterEndpointKey, server.url(QStringLiteral("/api/v1")));
    }
    void storeKeys()
    {
        m_store->entries.insert(QStringLiteral("agent/apiKey"), AnthropicKey);
        m_store->entries.insert(QStringLiteral("agent/openai/apiKey"), OpenAiKey);
        m_store->entries.insert(QStringLiteral("agent/openrouter/apiKey"), OpenRouterKey);
    }
    std::unique_ptr<ZTest::MemoryKeyring> m_keyring;
    ZMemoryCredentialStore* m_store = nullptr;
};

} // namespace

TEST_F(LlmClients, FactoryPicksTheClassByTheExactNameAndContactsNothing)
{
    Server server([](const Request&) { return json(200, "{}"); });
    pointAt(server);
    const QString noKey = QStringLiteral("no %1 API key is set (add one in Preferences → Agent)");
    const struct
    {
        const char* name;
        const char* kind; // "" for no client
        int tier;
        const char* label;
        QString reason;
    } cases[] = {
        {"", "", 0, "", {}},
        {"rules", "", 0, "", {}},
        {"Anthropic", "", 0, "", {}},
        {" anthropic", "", 0, "", {}},
        {"anthropic", "anthropic", 3, "Claude (Cloud)", noKey.arg(QStringLiteral("Anthropic"))},
        {"openai", "openai", 3, "OpenAI (Cloud)", noKey.arg(QStringLiteral("OpenAI"))},
        {"openrouter", "openai", 3, "OpenRouter (Cloud)", noKey.arg(QStringLiteral("OpenRouter"))},
        {"local", "local", 2, "Local model",
            QStringLiteral("no local model file is configured (download or select one in Preferences → Agent)")},
    };
    for (const auto& c : cases) {
        std::unique_ptr<ZLlmClient> client(ZLlmClient::create(QLatin1String(c.name)));
        const QString kind = QLatin1String(c.kind);
        ASSERT_EQ(client != nullptr, !kind.isEmpty()) << c.name;
        if (!client)
            continue;
        EXPECT_EQ(dynamic_cast<ZLlmClientAnthropic*>(client.get()) != nullptr, kind == QLatin1String("anthropic"));
        EXPECT_EQ(dynamic_cast<ZLlmClientOpenAi*>(client.get()) != nullptr, kind == QLatin1String("openai"));
        EXPECT_EQ(dynamic_cast<ZLlmClientLocal*>(client.get()) != nullptr, kind == QLatin1String("local"));
        EXPECT_EQ(client->tier(), c.tier) << c.name;
        EXPECT_EQ(client->tierLabel(), QString::fromUtf8(c.label)) << c.name;
        EXPECT_FALSE(client->isAvailable()) << c.name;
        EXPECT_EQ(client->unavailableReason(), c.reason) << c.name;
        EXPECT_EQ(client->supportsResponseSchema(), kind == QLatin1String("local")) << c.name;
        EXPECT_EQ(client->supportsAssistantPrefill(), kind == QLatin1String("local")) << c.name;
    }
    // The setting decides for an empty name.
    QSettings().setValue(QStringLiteral("agent/provider"), QStringLiteral("openrouter"));
    std::unique_ptr<ZLlmClient> chosen(ZLlmClient::create());
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->tierLabel(), QStringLiteral("OpenRouter (Cloud)"));
    ZTest::pump();
    EXPECT_EQ(server.connectionsSeen(), 0);
}

TEST_F(LlmClients, WithoutAKeyNothingIsSent)
{
    Server server([](const Request&) { return json(200, "{}"); });
    pointAt(server);
    const struct
    {
        std::function<ZLlmClient*()> make;
        const char* error;
    } cases[] = {
        {[] { return ZLlmClient::create(QStringLiteral("anthropic")); },
            "No Anthropic API key configured (agent/apiKey)"},
        {[] { return new ZLlmClientAnthropic(QString(), QStringLiteral("m")); },
            "No Anthropic API key configured (agent/apiKey)"},
        {[] { return ZLlmClient::create(QStringLiteral("openrouter")); },
            "No API key configured for provider: openrouter"},
        {[] { return new ZLlmClientOpenAi(QString(), QStringLiteral("https://x.example/v1"), QStringLiteral("m")); },
            "No API key configured for provider: "},
    };
    for (const auto& c : cases) {
        std::unique_ptr<ZLlmClient> client(c.make());
        EXPECT_TRUE(client->complete(QStringLiteral("s"), hello(), 2048).isEmpty());
        EXPECT_EQ(client->lastError(), QLatin1String(c.error));
    }
    ZTest::pump();
    EXPECT_EQ(server.connectionsSeen(), 0);
}

TEST_F(LlmClients, AnthropicSendsTheMessagesRequest)
{
    storeKeys();
    QSettings().setValue(QStringLiteral("agent/model"), QStringLiteral("claude-test-model"));
    Server server([](const Request&) { return json(200, anthropicText("[{\"type\":\"text\",\"text\":\"[]\"}]")); });
    pointAt(server);
    std::unique_ptr<ZLlmClient> client(ZLlmClient::create(QStringLiteral("anthropic")));
    EXPECT_EQ(client->complete(QStringLiteral("You plan commands."), hello(), 2048), QStringLiteral("[]"));
    EXPECT_EQ(client->lastError(), QString());
    // A schema changes nothing for a cloud client.
    client->setResponseSchema(QJsonObject{{QStringLiteral("type"), QStringLiteral("array")}});
    client->complete(QStringLiteral("You plan commands."), hello(), 2048);
    ASSERT_EQ(server.requests().size(), 2);
    const Request request = server.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/v1/messages");
    EXPECT_EQ(request.headers.value("content-type"), "application/json");
    EXPECT_EQ(request.headers.value("x-api-key"), AnthropicKey.toUtf8());
    EXPECT_EQ(request.headers.value("anthropic-version"), "2023-06-01");
    EXPECT_FALSE(request.headers.contains("authorization"));
    EXPECT_EQ(request.body, golden("anthropic_request.json"));
    EXPECT_EQ(server.requests().at(1).body, request.body);
}

TEST_F(LlmClients, AnthropicRepliesAndFailures)
{
    const struct
    {
        const char* what;
        Answer answer;
        const char* text;
        const char* error; // a prefix
    } cases[] = {
        {"two text blocks",
            json(
                200, anthropicText("[{\"type\":\"text\",\"text\":\"first\"},{\"type\":\"text\",\"text\":\"second\"}]")),
            "first", ""},
        {"thinking first",
            json(
                200, anthropicText("[{\"type\":\"thinking\",\"thinking\":\"hm\"},{\"type\":\"text\",\"text\":\"x\"}]")),
            "", "Unexpected content type: thinking"},
        {"block without type", json(200, anthropicText("[{\"text\":\"x\"}]")), "", "Unexpected content type: "},
        {"empty text", json(200, anthropicText("[{\"type\":\"text\",\"text\":\"\"}]")), "", ""},
        {"no content", json(200, "{\"id\":\"m\"}"), "", "Unexpected response format: missing content array"},
        {"empty content", json(200, anthropicText("[]")), "", "Unexpected response format: missing content array"},
        {"not json", json(200, "<html>hi</html>"), "", "Unexpected response format: missing content array"},
        {"401 with message",
            json(401,
                "{\"type\":\"error\",\"error\":{\"type\":\"authentication_error\",\"message\":\"invalid x-api-key\"}}"),
            "", "invalid x-api-key"},
        {"500 html", typed(500, "<html>oops</html>", "text/html"), "", "Error transferring https://127.0.0.1:"},
        {"over-large body", json(200, QByteArray(9 * 1024 * 1024, 'x')), "", "Response too large"},
    };
    for (const auto& c : cases) {
        Server server([&](const Request&) { return c.answer; });
        QSettings().setValue(ZServiceHosts::AnthropicEndpointKey, server.url(QStringLiteral("/v1/messages")));
        ZLlmClientAnthropic client(QStringLiteral("   "), QStringLiteral("m"));
        EXPECT_EQ(client.complete(QStringLiteral("s"), hello(), 10), QLatin1String(c.text)) << c.what;
        EXPECT_TRUE(*c.error ? client.lastError().startsWith(QLatin1String(c.error)) : client.lastError().isEmpty())
            << c.what << ": " << client.lastError().toStdString();
        // A key of blanks counts as set and goes as it is.
        ASSERT_EQ(server.requests().size(), 1) << c.what;
        EXPECT_EQ(server.requests().last().headers.value("x-api-key"), "") << c.what;
    }
}

TEST_F(LlmClients, ProfilesKeepOnlyHttpsEndpoints)
{
    const struct
    {
        const char* profile;
        const char* stored; // "" for none
        const char* expected; // "default" for the profile's default
    } cases[] = {
        {"openai", "", "default"},
        {"openai", "http://llm.example.org/v1", "default"},
        {"openai", "https:///v1", "default"},
        {"openai", "not a url at all", "default"},
        {"openai", "https://llm.example.org/v1", "https://llm.example.org/v1"},
        {"openrouter", "ftp://openrouter.example/api/v1", "default"},
        {"openrouter", "https://router.example/api/v1/", "https://router.example/api/v1/"},
    };
    for (const auto& c : cases) {
        const QString profile = QLatin1String(c.profile);
        QSettings().clear();
        if (*c.stored)
            QSettings().setValue(
                QStringLiteral("agent/") + profile + QStringLiteral("/endpoint"), QLatin1String(c.stored));
        ZLlmClientOpenAi client(profile);
        const QString expected = QLatin1String(c.expected) == QLatin1String("default")
            ? (profile == QLatin1String("openai") ? QStringLiteral("https://api.openai.com/v1")
                                                  : QStringLiteral("https://openrouter.ai/api/v1"))
            : QLatin1String(c.expected);
        EXPECT_EQ(client.endpointBase(), expected) << c.profile << " " << c.stored;
        EXPECT_EQ(client.profileName(), profile);
        EXPECT_EQ(client.modelName(), ZLlmClientOpenAi::defaultModel(profile));
    }
    // Without a profile the client keeps what it is given, the key included.
    const ZLlmClientOpenAi given(
        QStringLiteral("sk-given"), QStringLiteral("http://127.0.0.1:9/v1"), QStringLiteral("local-model"));
    EXPECT_EQ(given.apiKeyValue(), QStringLiteral("sk-given"));
    EXPECT_EQ(given.endpointBase(), QStringLiteral("http://127.0.0.1:9/v1"));
    EXPECT_EQ(given.modelName(), QStringLiteral("local-model"));
    EXPECT_EQ(given.profileName(), QString());
    EXPECT_TRUE(given.isAvailable());
    EXPECT_EQ(ZLlmClientOpenAi::knownModels(QStringLiteral("openrouter")).size(), 6);
    EXPECT_EQ(ZLlmClientOpenAi::knownModels(QStringLiteral("OpenAI")), QStringList());
    EXPECT_EQ(ZLlmClientOpenAi::defaultModel(QStringLiteral("other")), QString());
}

TEST_F(LlmClients, OpenRouterSendsTheChatRequestWithItsHeaders)
{
    storeKeys();
    QSettings().setValue(QStringLiteral("agent/openrouter/model"), QStringLiteral("meta-llama/llama-3.3-70b-instruct"));
    Server server([](const Request&) {
        return json(200,
            choices(
                "[{\"message\":{\"role\":\"assistant\",\"content\":\"one\"}},{\"message\":{\"content\":\"two\"}}]"));
    });
    // An https endpoint the profile keeps.
    QSettings().setValue(ZServiceHosts::OpenRouterEndpointKey, server.url(QStringLiteral("/api/v1")));
    std::unique_ptr<ZLlmClient> client(ZLlmClient::create(QStringLiteral("openrouter")));
    EXPECT_EQ(client->complete(QStringLiteral("You plan commands."), hello(), 2048), QStringLiteral("one"));
    EXPECT_EQ(client->lastError(), QString());
    ASSERT_EQ(server.requests().size(), 1);
    const Request request = server.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/api/v1/chat/completions");
    EXPECT_EQ(request.headers.value("content-type"), "application/json");
    EXPECT_EQ(request.headers.value("authorization"), "Bearer " + OpenRouterKey.toUtf8());
    EXPECT_EQ(request.headers.value("http-referer"), ZServiceHosts::HomePageUrl);
    EXPECT_EQ(request.headers.value("x-title"), "Zelmor");
    EXPECT_EQ(request.body, golden("openrouter_request.json"));
}

TEST_F(LlmClients, ExplicitClientSendsNoProviderHeadersAndKeepsTheEndpointAsGiven)
{
    Server server([](const Request&) { return json(200, choices("[{\"message\":{\"content\":\"ok\"}}]")); });
    ZLlmClientOpenAi client(OpenAiKey, server.url(QStringLiteral("/v1/")), QStringLiteral("gpt-4o-mini"));
    EXPECT_EQ(client.tierLabel(), QStringLiteral("OpenAI (Cloud)"));
    EXPECT_EQ(client.complete(QStringLiteral("s"), hello(), 5), QStringLiteral("ok"));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().path, "/v1//chat/completions");
    EXPECT_FALSE(server.requests().first().headers.contains("http-referer"));
    EXPECT_FALSE(server.requests().first().headers.contains("x-title"));
}

TEST_F(LlmClients, ChatRepliesAndFailures)
{
    const struct
    {
        const char* what;
        Answer answer;
        const char* text;
        const char* error; // a prefix
    } cases[] = {
        {"null content (a tool call)", json(200, choices("[{\"message\":{\"content\":null,\"tool_calls\":[]}}]")), "",
            ""},
        {"missing message", json(200, choices("[{}]")), "", ""},
        {"no choices", json(200, "{\"id\":\"x\"}"), "", "Unexpected response format: missing choices array"},
        {"empty choices", json(200, choices("[]")), "", "Unexpected response format: missing choices array"},
        {"not json", json(200, "nope"), "", "Unexpected response format: missing choices array"},
        {"429 with message", json(429, "{\"error\":{\"message\":\"Rate limit reached\",\"type\":\"requests\"}}"), "",
            "Rate limit reached"},
        {"400 with an empty message", json(400, "{\"error\":{\"message\":\"\"}}"), "", "Error transferring https://"},
        {"503 text", typed(503, "busy", "text/plain"), "", "Error transferring https://"},
        {"over-large body", json(200, QByteArray(8 * 1024 * 1024 + 1, ' ')), "", "Response too large"},
    };
    for (const auto& c : cases) {
        Server server([&](const Request&) { return c.answer; });
        ZLlmClientOpenAi client(OpenAiKey, server.url(QStringLiteral("/v1")), QStringLiteral("m"));
        EXPECT_EQ(client.complete(QStringLiteral("s"), hello(), 10), QLatin1String(c.text)) << c.what;
        EXPECT_TRUE(*c.error ? client.lastError().startsWith(QLatin1String(c.error)) : client.lastError().isEmpty())
            << c.what << ": " << client.lastError().toStdString();
    }
}

TEST_F(LlmClients, KeysNeverTravelInTheClearNorComeBackInErrors)
{
    // Plain http only to this machine.
    const struct
    {
        const char* endpoint;
        const char* refusal; // "" when the request may go
    } cases[] = {
        {"http://llm.example.org/v1", "Refusing to send an API key over plain http to llm.example.org"},
        {"http://10.0.0.5:8080/v1", "Refusing to send an API key over plain http to 10.0.0.5"},
        {"HTTP://llm.example.org/v1", "Refusing to send an API key over plain http to llm.example.org"},
    };
    for (const auto& c : cases) {
        ZLlmClientOpenAi client(OpenAiKey, QLatin1String(c.endpoint), QStringLiteral("m"));
        EXPECT_TRUE(client.complete(QStringLiteral("s"), hello(), 5).isEmpty());
        EXPECT_EQ(client.lastError(), QLatin1String(c.refusal)) << c.endpoint;
    }
    Server plain(
        [](const Request&) { return json(200, choices("[{\"message\":{\"content\":\"local ok\"}}]")); }, false);
    ZLlmClientOpenAi loopback(OpenAiKey, plain.url(QStringLiteral("/v1")), QStringLiteral("m"));
    EXPECT_EQ(loopback.complete(QStringLiteral("s"), hello(), 5), QStringLiteral("local ok"));

    // A provider that echoes the key in its error message.
    Server echo([](const Request& request) {
        return json(401,
            "{\"error\":{\"message\":\"Incorrect API key provided: " + request.headers.value("authorization").mid(7)
                + ". See the docs.\"}}");
    });
    ZLlmClientOpenAi client(OpenAiKey, echo.url(QStringLiteral("/v1")), QStringLiteral("m"));
    EXPECT_TRUE(client.complete(QStringLiteral("s"), hello(), 5).isEmpty());
    EXPECT_EQ(client.lastError(), QStringLiteral("Incorrect API key provided: [key hidden]. See the docs."));
}

TEST_F(LlmClients, NoKeyReachesTheLogOrTheSettingsFile)
{
    static QMutex logMutex;
    static QString logged;
    logged.clear();
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
    const QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
              QMutexLocker lock(&logMutex);
              logged += text + QLatin1Char('\n');
          });
    storeKeys();
    Server server([](const Request& request) {
        return json(401,
            "{\"error\":{\"message\":\"bad key " + request.headers.value("x-api-key")
                + request.headers.value("authorization") + "\"}}");
    });
    pointAt(server);
    for (const char* provider : {"anthropic", "openai", "openrouter"}) {
        std::unique_ptr<ZLlmClient> client(ZLlmClient::create(QLatin1String(provider)));
        client->complete(QStringLiteral("s"), hello(), 5);
        EXPECT_FALSE(client->lastError().contains(QLatin1String("ZMTESTKEY"))) << provider;
        EXPECT_TRUE(client->lastError().startsWith(QLatin1String("bad key"))) << provider;
    }
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    EXPECT_FALSE(logged.isEmpty());
    EXPECT_FALSE(logged.contains(QLatin1String("ZMTESTKEY"))) << logged.toStdString();
    QSettings settings;
    settings.sync();
    EXPECT_FALSE(ZTest::readAll(settings.fileName()).contains("ZMTESTKEY"));
}

TEST_F(LlmClients, ATimedOutRequestIsAbortedAndItsConnectionClosed)
{
    Server server([](const Request&) { return withMode(json(200, {}), Answer::Hang); });
    ZTestHooks::setTimeScale(0.002); // 120 s become 240 ms
    ZLlmClientOpenAi openAi(OpenAiKey, server.url(QStringLiteral("/v1")), QStringLiteral("m"));
    EXPECT_TRUE(openAi.complete(QStringLiteral("s"), hello(), 5).isEmpty());
    EXPECT_EQ(openAi.lastError(), QStringLiteral("Request timed out after 120 seconds"));
    QSettings().setValue(ZServiceHosts::AnthropicEndpointKey, server.url(QStringLiteral("/v1/messages")));
    ZLlmClientAnthropic anthropic(AnthropicKey, QStringLiteral("m"));
    EXPECT_TRUE(anthropic.complete(QStringLiteral("s"), hello(), 5).isEmpty());
    EXPECT_EQ(anthropic.lastError(), QStringLiteral("Request timed out after 120 seconds"));
    ASSERT_EQ(server.requests().size(), 2);
    // The server hears both closes without waiting.
    EXPECT_TRUE(spinUntil([&] { return server.openConnections() == 0; }, 2000));
}

TEST_F(LlmClients, CallsFromAPoolThreadLeaveNoConnectionOpen)
{
    Server server([](const Request&) { return json(200, choices("[{\"message\":{\"content\":\"ok\"}}]")); });
    ZLlmClientOpenAi client(OpenAiKey, server.url(QStringLiteral("/v1")), QStringLiteral("m"));
    QFuture<int> calls = QtConcurrent::run([&client] {
        int answered = 0;
        for (int i = 0; i < 50; ++i)
            answered += client.complete(QStringLiteral("s"), hello(), 5) == QLatin1String("ok") ? 1 : 0;
        return answered;
    });
    ASSERT_TRUE(spinUntil([&] { return calls.isFinished(); }));
    EXPECT_EQ(calls.result(), 50);
    EXPECT_EQ(server.requests().size(), 50);
    EXPECT_TRUE(spinUntil([&] { return server.openConnections() == 0; }, 2000)) << server.openConnections();
}
