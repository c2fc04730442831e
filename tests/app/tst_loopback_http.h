#pragma once

// The preferences and update tests' view of the loopback server, on a
// thread of its own since some callers block the test's thread in a local
// event loop while they wait. Routes answer by path; a route may instead
// compute its answer from the request.
#include "ZTestHttp.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>

namespace AppTest {

class LoopbackHttp
{
public:
    struct Request
    {
        QString method;
        QString path;
        QHash<QByteArray, QByteArray> headers; // lower-case names
        QByteArray body;
    };
    struct Answer
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/octet-stream";
    };
    using Handler = std::function<Answer(const Request&)>;

    explicit LoopbackHttp(QHash<QString, Answer> routes = {}, Handler fallback = {})
        : m_server(sentBy(std::move(fallback)), options())
    {
        for (auto it = routes.cbegin(); it != routes.cend(); ++it)
            m_server.setRoute(it.key().toUtf8(), {toSent(it.value())});
    }

    QString url(const QString& path) const { return m_server.url(path); }
    QList<Request> requests() const
    {
        QList<Request> list;
        for (const ZTest::HttpRequest& seen : m_server.requests())
            list.append(toSeen(seen));
        return list;
    }

private:
    static ZTest::HttpServer::Options options()
    {
        ZTest::HttpServer::Options options;
        options.ownThread = true;
        options.closeAfterReply = true;
        return options;
    }
    static Request toSeen(const ZTest::HttpRequest& seen)
    {
        return Request{QString::fromLatin1(seen.method), QString::fromLatin1(seen.path), seen.headers, seen.body};
    }
    static ZTest::HttpAnswer toSent(const Answer& answer)
    {
        ZTest::HttpAnswer sent;
        sent.status = answer.status;
        sent.body = answer.body;
        sent.contentType = answer.contentType;
        return sent;
    }
    static ZTest::HttpHandler sentBy(Handler fallback)
    {
        if (!fallback)
            return {};
        return [fallback](const ZTest::HttpRequest& request) { return toSent(fallback(toSeen(request))); };
    }

    ZTest::HttpServer m_server;
};

} // namespace AppTest
