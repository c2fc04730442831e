#pragma once

// The look-up tests' view of the loopback server. The code under test
// blocks the test's thread while it waits. It records every request (method, target with its
// raw query, headers) and answers from a table of paths, each path with a
// queue of answers so retries can be scripted (the last answer repeats).
// Given a TLS configuration it serves HTTPS.
#include "ZTestHttp.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>

#include <optional>

namespace MetaTest {

struct Answer
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QByteArray location;
    // Sends the headers, promises a body and never sends it.
    bool stall = false;
};

inline Answer reply(int status, QByteArray body, QByteArray contentType = "application/json")
{
    Answer a;
    a.status = status;
    a.body = std::move(body);
    a.contentType = std::move(contentType);
    return a;
}
inline Answer redirect(int status, const QString& location)
{
    Answer a;
    a.status = status;
    a.contentType.clear();
    a.location = location.toUtf8();
    return a;
}
inline Answer stalled()
{
    Answer a;
    a.stall = true;
    return a;
}

struct Request
{
    QString method;
    // The path with its raw query, as sent.
    QString target;
    QHash<QString, QString> headers; // lower-case names
};

// The tests' loopback server on a thread of its own, one request per
// connection.
class LoopbackHttp
{
public:
    // Keys are targets (path and query) or bare paths.
    explicit LoopbackHttp(QHash<QString, QList<Answer>> routes = {}, std::optional<QSslConfiguration> tls = {})
        : m_server({}, options(std::move(tls)))
    {
        for (auto it = routes.cbegin(); it != routes.cend(); ++it)
            setRoute(it.key(), it.value());
    }

    QString origin() const { return m_server.origin(); }
    QString url(const QString& target) const { return m_server.url(target); }
    void setRoute(const QString& key, QList<Answer> answers)
    {
        QList<ZTest::HttpAnswer> sent;
        for (const Answer& answer : answers)
            sent.append(toSent(answer));
        m_server.setRoute(key.toUtf8(), std::move(sent));
    }
    QList<Request> requests() const
    {
        QList<Request> list;
        for (const ZTest::HttpRequest& seen : m_server.requests()) {
            Request request{QString::fromLatin1(seen.method), QString::fromLatin1(seen.path), {}};
            for (auto it = seen.headers.cbegin(); it != seen.headers.cend(); ++it)
                request.headers.insert(QString::fromLatin1(it.key()), QString::fromUtf8(it.value()));
            list.append(request);
        }
        return list;
    }
    QStringList targets() const
    {
        QStringList list;
        for (const Request& r : requests())
            list.append(r.method + QLatin1Char(' ') + r.target);
        return list;
    }

private:
    static ZTest::HttpServer::Options options(std::optional<QSslConfiguration> tls)
    {
        ZTest::HttpServer::Options options;
        options.tls = std::move(tls);
        options.ownThread = true;
        options.closeAfterReply = true;
        return options;
    }
    static ZTest::HttpAnswer toSent(const Answer& answer)
    {
        ZTest::HttpAnswer sent;
        sent.status = answer.status;
        sent.body = answer.body;
        sent.contentType = answer.contentType;
        if (!answer.location.isEmpty())
            sent.headers.append({"Location", answer.location});
        if (answer.stall)
            sent.mode = ZTest::HttpAnswer::Stall;
        return sent;
    }

    ZTest::HttpServer m_server;
};

} // namespace MetaTest
