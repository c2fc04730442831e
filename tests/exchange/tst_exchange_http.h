#pragma once

// The download tests' view of the loopback server, on a thread of its own
// because the code under test blocks the test's thread while it waits for
// the answer. Routes answer by path.
#include "ZTestHttp.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

namespace ExchangeTest {

class LoopbackHttp
{
public:
    struct Answer
    {
        int status = 200;
        QByteArray body;
        // Sends the headers, promises a body and never sends it.
        bool stall = false;
    };

    explicit LoopbackHttp(QHash<QString, Answer> routes)
        : m_server({}, options())
    {
        for (auto it = routes.cbegin(); it != routes.cend(); ++it) {
            ZTest::HttpAnswer sent;
            sent.status = it->status;
            sent.body = it->body;
            sent.contentType.clear();
            if (it->stall)
                sent.mode = ZTest::HttpAnswer::Stall;
            m_server.setRoute(it.key().toUtf8(), {sent});
        }
    }

    QString url(const QString& path) const { return m_server.url(path); }
    // The request lines seen so far ("GET /path"), and their User-Agent headers.
    QStringList requests() const
    {
        QStringList lines;
        for (const ZTest::HttpRequest& seen : m_server.requests())
            lines.append(QString::fromLatin1(seen.method + ' ' + seen.path));
        return lines;
    }
    QStringList userAgents() const
    {
        QStringList agents;
        for (const ZTest::HttpRequest& seen : m_server.requests()) {
            if (seen.headers.contains("user-agent"))
                agents.append(QString::fromLatin1(seen.headers.value("user-agent")));
        }
        return agents;
    }

private:
    static ZTest::HttpServer::Options options()
    {
        ZTest::HttpServer::Options options;
        options.ownThread = true;
        options.closeAfterReply = true;
        return options;
    }

    ZTest::HttpServer m_server;
};

} // namespace ExchangeTest
