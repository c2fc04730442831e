#pragma once

// The model clients' tests serve from the tests' loopback server on the
// test's thread: the clients wait in local event loops, which serve it.
#include "ZTestHttp.h"
#include "ZTestSupport.h"

#include <QByteArray>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <functional>

namespace LlmTest {

using Request = ZTest::HttpRequest;
using Answer = ZTest::HttpAnswer;
using Handler = ZTest::HttpHandler;

inline Answer typed(int status, const QByteArray& body, const QByteArray& contentType)
{
    Answer answer;
    answer.status = status;
    answer.body = body;
    answer.contentType = contentType;
    return answer;
}

inline Answer json(int status, const QByteArray& body)
{
    return typed(status, body, "application/json");
}

// An OpenAI-style chat completion whose one choice says `content`.
inline Answer chatCompletion(const QString& content)
{
    const QJsonObject message{
        {QStringLiteral("role"), QStringLiteral("assistant")}, {QStringLiteral("content"), content}};
    const QJsonObject body{{QStringLiteral("choices"), QJsonArray{QJsonObject{{QStringLiteral("message"), message}}}}};
    return json(200, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

using ZTest::withMode;

// The throw-away certificate, which every client of this process trusts.
inline const ZTest::TestCertificate& testCertificate()
{
    ZTest::trustThrowAwayCertificate();
    return ZTest::throwAwayCertificate();
}

// Speaks TLS with the test certificate unless told otherwise.
class Server : public ZTest::HttpServer
{
public:
    explicit Server(Handler handler, bool tls = true)
        : ZTest::HttpServer(std::move(handler), options(tls))
    { }

private:
    static Options options(bool tls)
    {
        Options options;
        if (tls) {
            testCertificate();
            options.tls = ZTest::throwAwayServerTls();
        }
        return options;
    }
};

// Runs the event loop until `done` holds, looking every 20 ms of event-loop
// time; gives up after a generous limit (never a fixed sleep).
template <class Done> bool spinUntil(Done done, int limitMs = 60000)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer tick;
    int left = limitMs / 20;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done() || --left <= 0)
            loop.quit();
    });
    tick.start(20);
    loop.exec();
    return done();
}

} // namespace LlmTest
