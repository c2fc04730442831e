// Stands in for llama.cpp's server in tests: listens on 127.0.0.1 at the
// port given with --port and answers /health and /v1/chat/completions.
#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>

// Exits with 3 when it cannot listen on the port; otherwise it serves until the event loop or the
// process is ended from outside.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int at = args.indexOf(QStringLiteral("--port"));
    // value(at + 1) gives an empty string when --port is the last argument, and toUShort() turns
    // that into 0, which lets the system pick a free port. 8080 is used when --port is absent.
    const quint16 port = at >= 0 ? args.value(at + 1).toUShort() : 8080;
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, port))
        return 3;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            // One buffer per connection, owned by the readyRead handler and freed with the socket.
            // It gathers a request that arrives in several pieces.
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, buffer] {
                *buffer += socket->readAll();
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                const QByteArray head = buffer->left(end);
                const qsizetype lengthAt = head.toLower().indexOf("content-length:");
                // 15 is the length of "content-length:". From "Content-Length: 42" the rest up to
                // the carriage return is " 42", trimmed to 42. A request without the header counts
                // as having no body.
                const qsizetype length
                    = lengthAt < 0 ? 0 : head.mid(lengthAt + 15).split('\r').first().trimmed().toLongLong();
                // The 4 is the blank line that ends the head: a head of 100 bytes with a body of
                // 42 needs 146 bytes before an answer is sent.
                if (buffer->size() < end + 4 + length)
                    return;
                // The second word of the request line, so "GET /health HTTP/1.1" gives "/health".
                // The method is not looked at.
                const QByteArray path = head.split(' ').value(1);
                QByteArray body = "{\"error\":\"not found\"}";
                QByteArray status = "404 Not Found";
                if (path == "/health") {
                    body = "{\"status\":\"ok\"}";
                    status = "200 OK";
                } else if (path == "/v1/chat/completions") {
                    body = "{\"choices\":[{\"message\":{\"role\":\"assistant\",\"content\":\"OK\"}}]}";
                    status = "200 OK";
                }
                socket->write("HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nConnection: close\r\n"
                    + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                // Closes only after the pending answer is written; the disconnected signal then
                // deletes the socket.
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    return app.exec();
}
