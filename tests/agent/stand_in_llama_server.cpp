// Stands in for llama.cpp's server in the local model tests. It takes the
// real program's arguments, binds 127.0.0.1 on --port and answers GET
// /health (503 while "loading", then 200) and POST /v1/chat/completions.
// Environment variables a test sets:
//   ZM_STANDIN_LOAD_MS      loading time (default 50)
//   ZM_STANDIN_EXIT         "now": exit at once; "loading": exit while loading
//   ZM_STANDIN_IGNORE_TERM  "1": ignore the terminate signal
//   ZM_STANDIN_REJECT_SCHEMA "1": answer 400 to a request with response_format
//   ZM_STANDIN_HANG         "1": never answer a chat request
//   ZM_STANDIN_REPLY        the reply's content (default "OK")
//   ZM_STANDIN_REPLIES      a file holding a JSON array of reply contents:
//                           the n-th chat request gets the n-th, the last
//                           one repeats (before ZM_STANDIN_REPLY)
//   ZM_STANDIN_NOISE_KB     that many KiB of output lines at start
//   ZM_STANDIN_LOG          a file: one line with the arguments, then one
//                           line per request (method, path, base64 body)
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>

namespace {

void logLine(const QByteArray& line)
{
    const QString path = qEnvironmentVariable("ZM_STANDIN_LOG");
    if (path.isEmpty())
        return;
    QFile file(path);
    if (file.open(QIODevice::Append))
        file.write(line + '\n');
}

QByteArray jsonString(const QByteArray& text)
{
    QByteArray out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + '"';
}

// The scripted reply for the `index`-th chat request, if a script is set.
bool scriptedReply(int index, QByteArray* reply)
{
    const QString path = qEnvironmentVariable("ZM_STANDIN_REPLIES");
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonArray replies = QJsonDocument::fromJson(file.readAll()).array();
    if (replies.isEmpty())
        return false;
    *reply = replies.at(qMin<qsizetype>(index, replies.size() - 1)).toString().toUtf8();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (qgetenv("ZM_STANDIN_IGNORE_TERM") == "1")
        std::signal(SIGTERM, SIG_IGN);
    const QStringList args = app.arguments().mid(1);
    logLine("args " + args.join(QLatin1Char(' ')).toUtf8());
    const int noiseKb = qEnvironmentVariableIntValue("ZM_STANDIN_NOISE_KB");
    for (int i = 0; i < noiseKb * 64; ++i)
        std::fprintf(stdout, "load_tensors: layer %6d of the model\n", i); // 64-byte lines
    std::fflush(stdout);
    const QByteArray exitMode = qgetenv("ZM_STANDIN_EXIT");
    if (exitMode == "now") {
        std::fprintf(stderr, "error: the stand-in was told to exit\n");
        return 2;
    }
    const int at = args.indexOf(QStringLiteral("--port"));
    const quint16 port = at >= 0 ? args.value(at + 1).toUShort() : 8080;
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, port)) {
        std::fprintf(stderr, "loading model\nerror: couldn't bind HTTP server socket, port: %d\n", port);
        return 1;
    }
    bool ok = false;
    const int loadMs = qEnvironmentVariableIntValue("ZM_STANDIN_LOAD_MS", &ok);
    bool loaded = false;
    QTimer::singleShot(ok ? loadMs : 50, &app, [&] {
        if (exitMode == "loading") {
            std::fprintf(stderr, "loading model\nerror: failed to load model\n");
            std::fflush(stderr);
            QCoreApplication::exit(4);
            return;
        }
        loaded = true;
    });
    int chats = 0;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, buffer, &loaded, &chats] {
                *buffer += socket->readAll();
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                const QByteArray head = buffer->left(end);
                const qsizetype lengthAt = head.toLower().indexOf("content-length:");
                const qsizetype length
                    = lengthAt < 0 ? 0 : head.mid(lengthAt + 15).split('\r').first().trimmed().toLongLong();
                if (buffer->size() < end + 4 + length)
                    return;
                const QList<QByteArray> first = head.split('\n').first().trimmed().split(' ');
                const QByteArray path = first.value(1);
                const QByteArray body = buffer->mid(end + 4, length);
                buffer->clear();
                logLine("request " + first.value(0) + ' ' + path + ' ' + body.toBase64());
                QByteArray status = "404 Not Found";
                QByteArray answer = "{\"error\":{\"message\":\"not found\"}}";
                if (path == "/health") {
                    status = loaded ? "200 OK" : "503 Service Unavailable";
                    answer = loaded ? "{\"status\":\"ok\"}" : "{\"error\":{\"message\":\"Loading model\"}}";
                } else if (path == "/v1/chat/completions") {
                    if (qgetenv("ZM_STANDIN_HANG") == "1")
                        return;
                    if (qgetenv("ZM_STANDIN_REJECT_SCHEMA") == "1" && body.contains("\"response_format\"")) {
                        status = "400 Bad Request";
                        answer = "{\"error\":{\"message\":\"response_format is not supported\"}}";
                    } else {
                        QByteArray reply
                            = qEnvironmentVariableIsSet("ZM_STANDIN_REPLY") ? qgetenv("ZM_STANDIN_REPLY") : "OK";
                        scriptedReply(chats++, &reply);
                        status = "200 OK";
                        answer = "{\"object\":\"chat.completion\",\"choices\":[{\"index\":0,\"message\":{\"role\":"
                                 "\"assistant\",\"content\":"
                            + jsonString(reply) + "}}]}";
                    }
                }
                socket->write("HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: "
                    + QByteArray::number(answer.size()) + "\r\n\r\n" + answer);
            });
        }
    });
    return app.exec();
}
