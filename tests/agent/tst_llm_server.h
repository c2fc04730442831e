#pragma once

// A recording HTTP(S) server on 127.0.0.1 for the model clients' tests. It
// lives on the test's thread: the clients wait in local event loops, which
// serve it. Every request is recorded (method, path, lower-case headers,
// body); the handler's answers are replayed, or withheld to make a client
// time out. HTTPS uses a throw-away certificate made by openssl for this
// run, which the test process then trusts.
#include "ZTestSupport.h"

#include <QByteArray>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <memory>

namespace LlmTest {

struct Request
{
    QByteArray method;
    QByteArray path;
    QHash<QByteArray, QByteArray> headers;
    QByteArray body;
};

struct Answer
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers;
    enum Mode { Whole, Hang, Cut, NoLength, Stall, Trickle };
    // Whole: the body with its length. Hang: nothing at all. Cut: a length
    // beyond the body, then the connection closes. NoLength: no length, the
    // end of the body is the close. Stall: the header and the body, then
    // nothing more although the length promises more. Trickle: no length,
    // the body in pieces 40 ms apart, then the close.
    Mode mode = Whole;
};

using Handler = std::function<Answer(const Request&)>;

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

inline Answer withMode(Answer answer, Answer::Mode mode)
{
    answer.mode = mode;
    return answer;
}

// The test certificate and key, made once per test binary.
struct TestCertificate
{
    QSslCertificate certificate;
    QSslKey key;
};

inline const TestCertificate& testCertificate()
{
    static const TestCertificate made = [] {
        TestCertificate result;
        const QString dir = ZTest::scratchDir(QStringLiteral("tls"));
        const QString keyPath = dir + QStringLiteral("/key.pem");
        const QString certPath = dir + QStringLiteral("/cert.pem");
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), certPath, QStringLiteral("-days"),
                QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
        openssl.waitForFinished(60000);
        QFile certFile(certPath);
        QFile keyFile(keyPath);
        if (certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly)) {
            result.certificate = QSslCertificate(certFile.readAll());
            result.key = QSslKey(keyFile.readAll(), QSsl::Ec);
        }
        // Every client of this process trusts it.
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.addCaCertificate(result.certificate);
        QSslConfiguration::setDefaultConfiguration(config);
        return result;
    }();
    return made;
}

class Server
{
public:
    explicit Server(Handler handler, bool tls = true)
        : m_handler(std::move(handler))
        , m_tls(tls)
    {
        if (tls) {
            auto* server = new QSslServer;
            QSslConfiguration config = QSslConfiguration::defaultConfiguration();
            config.setLocalCertificate(testCertificate().certificate);
            config.setPrivateKey(testCertificate().key);
            config.setPeerVerifyMode(QSslSocket::VerifyNone);
            server->setSslConfiguration(config);
            m_server.reset(server);
        } else {
            m_server = std::make_unique<QTcpServer>();
        }
        QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, m_server.get(), [this] {
            while (QTcpSocket* socket = m_server->nextPendingConnection())
                adopt(socket);
        });
        m_server->listen(QHostAddress::LocalHost, 0);
    }
    ~Server()
    {
        for (const QPointer<QTcpSocket>& socket : std::as_const(m_open)) {
            if (socket)
                socket->abort();
        }
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    bool isListening() const { return m_server->isListening(); }
    quint16 port() const { return m_server->serverPort(); }
    QString url(const QString& path) const
    {
        return QStringLiteral("%1://127.0.0.1:%2%3")
            .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
            .arg(port())
            .arg(path);
    }
    const QList<Request>& requests() const { return m_requests; }
    // Connections the server still sees open.
    int openConnections() const
    {
        int open = 0;
        for (const QPointer<QTcpSocket>& socket : m_open)
            open += socket && socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
        return open;
    }
    int connectionsSeen() const { return m_seen; }

private:
    void adopt(QTcpSocket* socket)
    {
        ++m_seen;
        m_open.append(socket);
        socket->setParent(m_server.get());
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            while (true) {
                const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
                if (headEnd < 0)
                    return;
                Request request;
                const QList<QByteArray> lines = buffer->left(headEnd).split('\n');
                const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
                request.method = first.value(0);
                request.path = first.value(1);
                for (qsizetype i = 1; i < lines.size(); ++i) {
                    const qsizetype colon = lines.at(i).indexOf(':');
                    if (colon > 0)
                        request.headers.insert(
                            lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed());
                }
                const qsizetype length = request.headers.value("content-length").toLongLong();
                if (buffer->size() < headEnd + 4 + length)
                    return;
                request.body = buffer->mid(headEnd + 4, length);
                buffer->remove(0, headEnd + 4 + length);
                m_requests.append(request);
                reply(socket, m_handler(request));
            }
        });
    }
    static void reply(QTcpSocket* socket, const Answer& answer)
    {
        if (answer.mode == Answer::Hang)
            return;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status)
            + " Status\r\nContent-Type: " + answer.contentType + "\r\n";
        for (const auto& [name, value] : answer.headers)
            head += name + ": " + value + "\r\n";
        if (answer.mode == Answer::Whole)
            head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
        else if (answer.mode == Answer::Cut || answer.mode == Answer::Stall)
            head += "Content-Length: " + QByteArray::number(answer.body.size() + 1000) + "\r\n";
        else
            head += "Connection: close\r\n";
        if (answer.mode == Answer::Trickle) {
            socket->write(head + "\r\n");
            trickle(socket, answer.body);
            return;
        }
        socket->write(head + "\r\n" + answer.body);
        if (answer.mode == Answer::Cut || answer.mode == Answer::NoLength)
            socket->disconnectFromHost();
    }

    static void trickle(QPointer<QTcpSocket> socket, QByteArray rest)
    {
        if (!socket)
            return;
        socket->write(rest.left(16 * 1024));
        rest.remove(0, 16 * 1024);
        if (rest.isEmpty()) {
            socket->disconnectFromHost();
            return;
        }
        QTimer::singleShot(40, socket, [socket, rest] { trickle(socket, rest); });
    }

    Handler m_handler;
    bool m_tls;
    std::unique_ptr<QTcpServer> m_server;
    QList<QPointer<QTcpSocket>> m_open;
    QList<Request> m_requests;
    int m_seen = 0;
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
