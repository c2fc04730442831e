#pragma once

// The tests' loopback HTTP(S) server on 127.0.0.1. It records every request
// (method, target with its raw query, lower-case headers, body) and answers
// from a table of routes, each with a queue of answers so retries can be
// scripted (the last answer repeats), or else from a handler; anything else
// is a 404. An answer can also be withheld, cut short, sent without a length,
// stalled or trickled, to make a client time out or fail half-way.
//
// By default it lives on the test's thread, served by whatever event loop
// the code under test turns while it waits. Code that blocks the test's
// thread instead needs `ownThread`: the server then turns an event loop of
// its own, and runs the handler there.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QThread;

namespace ZTest {

struct HttpRequest
{
    QByteArray method;
    QByteArray path; // the target as sent, with its query
    QHash<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;
};

struct HttpAnswer
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json"; // no header when empty
    QList<QPair<QByteArray, QByteArray>> headers;
    enum Mode { Whole, Hang, Cut, NoLength, Stall, Trickle, Endless };
    // Whole: the body with its length. Hang: nothing at all. Cut: a length
    // beyond the body, then the connection closes. NoLength: no length, the
    // end of the body is the close. Stall: the header and the body, then
    // nothing more although the length promises more. Trickle: no length,
    // the body in pieces 40 ms apart, then the close. Endless: a length of
    // 64 MiB, the body, then filler as fast as the client reads it until the
    // length is sent or the client goes (HttpServer::fillerBytesSent).
    Mode mode = Whole;
};

inline HttpAnswer withMode(HttpAnswer answer, HttpAnswer::Mode mode)
{
    answer.mode = mode;
    return answer;
}

using HttpHandler = std::function<HttpAnswer(const HttpRequest&)>;

// A self-signed certificate for 127.0.0.1 made by openssl once per test
// binary; null when openssl is missing. Nothing trusts it until a test says so.
struct TestCertificate
{
    QSslCertificate certificate;
    QSslKey key;
};
const TestCertificate& throwAwayCertificate();

// Makes every client of this process trust the throw-away certificate.
void trustThrowAwayCertificate();

// A server-side TLS configuration with the throw-away certificate.
QSslConfiguration throwAwayServerTls();

class HttpServer
{
public:
    struct Options
    {
        std::optional<QSslConfiguration> tls; // serves HTTPS with it
        bool ownThread = false;
        bool closeAfterReply = false; // one request per connection
    };

    explicit HttpServer(HttpHandler handler = {});
    HttpServer(HttpHandler handler, Options options);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // `key` is a target (path and query) or a bare path; the target wins.
    void setRoute(const QByteArray& key, QList<HttpAnswer> answers);

    bool isListening() const;
    quint16 port() const;
    QString origin() const;
    QString url(const QString& target) const;
    QList<HttpRequest> requests() const;
    // Connections the server still sees open, and all it accepted.
    int openConnections() const;
    int connectionsSeen() const;
    // Bytes of filler the Endless answers have sent, over all connections.
    qint64 fillerBytesSent() const;

private:
    class Core;
    std::unique_ptr<Core> m_core;
    QThread* m_thread = nullptr;
};

} // namespace ZTest
