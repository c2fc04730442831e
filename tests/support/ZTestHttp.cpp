#include "ZTestHttp.h"

#include <QFile>
#include <QMetaObject>
#include <QMutex>
#include <QPointer>
#include <QProcess>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace ZTest {

namespace {

// What a cut or stalled answer promises beyond the bytes it sends.
constexpr qsizetype kUnsentBytes = 100000;
constexpr qint64 kEndlessBytes = qint64(64) * 1024 * 1024;

QByteArray reasonFor(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 404:
        return "Not Found";
    default:
        return "Status";
    }
}

HttpAnswer notFound()
{
    HttpAnswer answer;
    answer.status = 404;
    answer.body = "not found";
    answer.contentType = "text/plain";
    return answer;
}

} // namespace

const TestCertificate& throwAwayCertificate()
{
    static const TestCertificate made = [] {
        TestCertificate result;
        // The key never outlives the run.
        static QTemporaryDir folder;
        const QString dir = folder.path();
        const QString keyPath = dir + QStringLiteral("/key.pem");
        const QString certPath = dir + QStringLiteral("/cert.pem");
        QProcess openssl;
        openssl.setProcessChannelMode(QProcess::MergedChannels);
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
        return result;
    }();
    return made;
}

void trustThrowAwayCertificate()
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    if (!config.caCertificates().contains(throwAwayCertificate().certificate)) {
        config.addCaCertificate(throwAwayCertificate().certificate);
        QSslConfiguration::setDefaultConfiguration(config);
    }
}

QSslConfiguration throwAwayServerTls()
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(throwAwayCertificate().certificate);
    config.setPrivateKey(throwAwayCertificate().key);
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    return config;
}

// Everything that touches sockets runs on the core's thread; the recorded
// requests and the routes are shared with the test's thread under the lock.
class HttpServer::Core : public QObject
{
public:
    Core(HttpHandler handler, Options options)
        : m_handler(std::move(handler))
        , m_options(std::move(options))
    { }

    // On the core's thread.
    void listen()
    {
        if (m_options.tls) {
            auto* server = new QSslServer(this);
            server->setSslConfiguration(*m_options.tls);
            // A loaded machine can take a while over the handshake.
            server->setHandshakeTimeout(120000);
            m_server = server;
        } else {
            m_server = new QTcpServer(this);
        }
        QObject::connect(m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* socket = m_server->nextPendingConnection())
                adopt(socket);
        });
        m_server->listen(QHostAddress::LocalHost, 0);
        m_listening = m_server->isListening();
        m_port = m_server->serverPort();
    }

    // On the core's thread.
    void shutDown()
    {
        for (const QPointer<QTcpSocket>& socket : std::as_const(m_open)) {
            if (socket)
                socket->abort();
        }
        delete m_server;
        m_server = nullptr;
    }

    int openConnections() const
    {
        int open = 0;
        for (const QPointer<QTcpSocket>& socket : m_open)
            open += socket && socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
        return open;
    }

    void setRoute(const QByteArray& key, QList<HttpAnswer> answers)
    {
        QMutexLocker lock(&m_mutex);
        m_routes.insert(key, std::move(answers));
    }
    QList<HttpRequest> requests() const
    {
        QMutexLocker lock(&m_mutex);
        return m_requests;
    }
    int connectionsSeen() const
    {
        QMutexLocker lock(&m_mutex);
        return m_seen;
    }
    qint64 fillerBytesSent() const
    {
        QMutexLocker lock(&m_mutex);
        return m_filler;
    }

    bool m_listening = false;
    quint16 m_port = 0;
    Options m_options;

private:
    void adopt(QTcpSocket* socket)
    {
        {
            QMutexLocker lock(&m_mutex);
            ++m_seen;
        }
        m_open.append(socket);
        socket->setParent(m_server);
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            while (socket->state() == QAbstractSocket::ConnectedState) {
                const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
                if (headEnd < 0)
                    return;
                HttpRequest request;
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
                {
                    QMutexLocker lock(&m_mutex);
                    m_requests.append(request);
                }
                reply(socket, request.method == "HEAD", answerFor(request));
            }
        });
    }

    HttpAnswer answerFor(const HttpRequest& request)
    {
        {
            QMutexLocker lock(&m_mutex);
            auto it = m_routes.find(request.path);
            if (it == m_routes.end())
                it = m_routes.find(request.path.split('?').value(0));
            if (it != m_routes.end() && !it->isEmpty())
                return it->size() > 1 ? it->takeFirst() : it->first();
        }
        // The handler runs without the lock: it may look at the requests.
        return m_handler ? m_handler(request) : notFound();
    }

    void reply(QTcpSocket* socket, bool headOnly, const HttpAnswer& answer)
    {
        if (answer.mode == HttpAnswer::Hang)
            return;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reasonFor(answer.status) + "\r\n";
        if (!answer.contentType.isEmpty())
            head += "Content-Type: " + answer.contentType + "\r\n";
        for (const auto& [name, value] : answer.headers)
            head += name + ": " + value + "\r\n";
        const bool closes = m_options.closeAfterReply || answer.mode == HttpAnswer::Cut
            || answer.mode == HttpAnswer::NoLength || answer.mode == HttpAnswer::Trickle;
        if (answer.mode == HttpAnswer::Whole)
            head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
        else if (answer.mode == HttpAnswer::Cut || answer.mode == HttpAnswer::Stall)
            head += "Content-Length: " + QByteArray::number(answer.body.size() + kUnsentBytes) + "\r\n";
        else if (answer.mode == HttpAnswer::Endless)
            head += "Content-Length: " + QByteArray::number(kEndlessBytes) + "\r\n";
        if (closes)
            head += "Connection: close\r\n";
        head += "\r\n";
        if (headOnly) {
            socket->write(head);
        } else if (answer.mode == HttpAnswer::Trickle) {
            socket->write(head);
            trickle(socket, answer.body);
            return;
        } else if (answer.mode == HttpAnswer::Endless) {
            socket->write(head + answer.body);
            fill(socket, kEndlessBytes - answer.body.size());
            return;
        } else {
            socket->write(head + answer.body);
        }
        if (closes && answer.mode != HttpAnswer::Stall)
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

    // Keeps a little filler queued while the client reads, so what was sent
    // tells how far the client read before it went.
    void fill(QTcpSocket* socket, qint64 bytes)
    {
        auto left = std::make_shared<qint64>(bytes);
        const QPointer<QTcpSocket> guarded(socket);
        const auto more = [this, guarded, left] {
            while (guarded && guarded->state() == QAbstractSocket::ConnectedState && guarded->bytesToWrite() < 65536
                && *left > 0) {
                const qint64 piece = std::min<qint64>(*left, 65536);
                guarded->write(QByteArray(piece, 'x'));
                *left -= piece;
                QMutexLocker lock(&m_mutex);
                m_filler += piece;
            }
        };
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
        more();
    }

    HttpHandler m_handler;
    QTcpServer* m_server = nullptr;
    QList<QPointer<QTcpSocket>> m_open;
    mutable QMutex m_mutex;
    QHash<QByteArray, QList<HttpAnswer>> m_routes;
    QList<HttpRequest> m_requests;
    int m_seen = 0;
    qint64 m_filler = 0;
};

namespace {

template <class Work> void onThreadOf(QObject* core, QThread* thread, Work work)
{
    if (thread)
        QMetaObject::invokeMethod(core, work, Qt::BlockingQueuedConnection);
    else
        work();
}

} // namespace

HttpServer::HttpServer(HttpHandler handler)
    : HttpServer(std::move(handler), Options())
{ }

HttpServer::HttpServer(HttpHandler handler, Options options)
    : m_core(std::make_unique<Core>(std::move(handler), std::move(options)))
{
    if (m_core->m_options.ownThread) {
        m_thread = new QThread;
        m_core->moveToThread(m_thread);
        m_thread->start();
    }
    onThreadOf(m_core.get(), m_thread, [this] { m_core->listen(); });
}

HttpServer::~HttpServer()
{
    onThreadOf(m_core.get(), m_thread, [this] { m_core->shutDown(); });
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
        delete m_thread;
    }
}

void HttpServer::setRoute(const QByteArray& key, QList<HttpAnswer> answers)
{
    m_core->setRoute(key, std::move(answers));
}

bool HttpServer::isListening() const
{
    return m_core->m_listening;
}

quint16 HttpServer::port() const
{
    return m_core->m_port;
}

QString HttpServer::origin() const
{
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(m_core->m_options.tls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(port());
}

QString HttpServer::url(const QString& target) const
{
    return origin() + target;
}

QList<HttpRequest> HttpServer::requests() const
{
    return m_core->requests();
}

int HttpServer::openConnections() const
{
    int open = 0;
    onThreadOf(m_core.get(), m_thread, [this, &open] { open = m_core->openConnections(); });
    return open;
}

int HttpServer::connectionsSeen() const
{
    return m_core->connectionsSeen();
}

qint64 HttpServer::fillerBytesSent() const
{
    return m_core->fillerBytesSent();
}

} // namespace ZTest
