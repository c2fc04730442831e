#pragma once

// A loopback HTTP server for download tests. It runs on a thread of its own
// with blocking sockets, because the code under test blocks the test's
// thread while it waits for the answer.
#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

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
        : m_routes(std::move(routes))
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
    // The request lines seen so far ("GET /path"), and their User-Agent headers.
    QStringList requests() const
    {
        QMutexLocker lock(&m_mutex);
        return m_requests;
    }
    QStringList userAgents() const
    {
        QMutexLocker lock(&m_mutex);
        return m_agents;
    }

private:
    void run(std::promise<quint16>& port)
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        port.set_value(server.serverPort());
        std::vector<std::unique_ptr<QTcpSocket>> stalled;
        while (!m_stop) {
            if (!server.waitForNewConnection(20))
                continue;
            std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
            QByteArray request;
            while (!request.contains("\r\n\r\n") && socket->waitForReadyRead(2000))
                request += socket->readAll();
            const QList<QByteArray> lines = request.split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            const QString path = QString::fromLatin1(first.value(1));
            {
                QMutexLocker lock(&m_mutex);
                m_requests.append(QString::fromLatin1(first.value(0)) + QLatin1Char(' ') + path);
                for (const QByteArray& line : lines) {
                    if (line.toLower().startsWith("user-agent:"))
                        m_agents.append(QString::fromLatin1(line.mid(11).trimmed()));
                }
            }
            const Answer answer = m_routes.value(path, Answer{404, QByteArrayLiteral("not found"), false});
            QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\nConnection: close\r\n";
            if (answer.stall) {
                reply += "Content-Length: 100000\r\n\r\n";
                socket->write(reply);
                socket->waitForBytesWritten(2000);
                stalled.push_back(std::move(socket));
                continue;
            }
            reply += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n\r\n" + answer.body;
            socket->write(reply);
            socket->waitForBytesWritten(2000);
            socket->disconnectFromHost();
            if (socket->state() != QAbstractSocket::UnconnectedState)
                socket->waitForDisconnected(2000);
        }
    }

    QHash<QString, Answer> m_routes;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    quint16 m_port = 0;
    mutable QMutex m_mutex;
    QStringList m_requests;
    QStringList m_agents;
};

} // namespace ExchangeTest
