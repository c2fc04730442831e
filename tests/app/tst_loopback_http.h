#pragma once

// A loopback HTTP server for the preferences and update tests. It runs on a
// thread of its own with blocking sockets, since some callers block the
// test's thread in a local event loop while they wait. Routes answer by
// path; a route may instead compute its answer from the request.
#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <thread>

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
        : m_routes(std::move(routes))
        , m_fallback(std::move(fallback))
    {
        std::promise<quint16> port;
        auto ready = port.get_future();
        m_thread = std::thread([this, &port] { run(port); });
        m_port = ready.get();
    }
    ~LoopbackHttp()
    {
        m_stop = true;
        m_thread.join();
    }
    LoopbackHttp(const LoopbackHttp&) = delete;
    LoopbackHttp& operator=(const LoopbackHttp&) = delete;

    QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path); }
    QList<Request> requests() const
    {
        QMutexLocker lock(&m_mutex);
        return m_requests;
    }

private:
    void run(std::promise<quint16>& port)
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        port.set_value(server.serverPort());
        while (!m_stop) {
            if (!server.waitForNewConnection(20))
                continue;
            std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
            QByteArray data;
            while (!data.contains("\r\n\r\n") && socket->waitForReadyRead(2000))
                data += socket->readAll();
            const qsizetype headEnd = data.indexOf("\r\n\r\n");
            Request request;
            const QList<QByteArray> lines = data.left(headEnd).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = QString::fromLatin1(first.value(0));
            request.path = QString::fromLatin1(first.value(1));
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            const qsizetype length = request.headers.value("content-length").toLongLong();
            request.body = headEnd >= 0 ? data.mid(headEnd + 4) : QByteArray();
            while (request.body.size() < length && socket->waitForReadyRead(2000))
                request.body += socket->readAll();
            {
                QMutexLocker lock(&m_mutex);
                m_requests.append(request);
            }
            Answer answer;
            const QString route = request.path.section(QLatin1Char('?'), 0, 0);
            if (m_routes.contains(route))
                answer = m_routes.value(route);
            else if (m_fallback)
                answer = m_fallback(request);
            else
                answer = Answer{404, QByteArrayLiteral("not found"), "text/plain"};
            QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\nConnection: close\r\n"
                + "Content-Type: " + answer.contentType
                + "\r\nContent-Length: " + QByteArray::number(answer.body.size()) + "\r\n\r\n" + answer.body;
            socket->write(reply);
            socket->waitForBytesWritten(2000);
            socket->disconnectFromHost();
            if (socket->state() != QAbstractSocket::UnconnectedState)
                socket->waitForDisconnected(2000);
        }
    }

    QHash<QString, Answer> m_routes;
    Handler m_fallback;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    quint16 m_port = 0;
    mutable QMutex m_mutex;
    QList<Request> m_requests;
};

} // namespace AppTest
