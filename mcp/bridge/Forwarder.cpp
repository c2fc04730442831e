#include "Forwarder.h"

#include "ZLocalEndpoint.h"

#include <QDebug>
#include <QFile>
#include <QJsonObject>

#include <sys/stat.h>
#include <utility>

Forwarder::Forwarder(QObject* parent)
    : QObject(parent)
{
    connect(&socket, &QLocalSocket::readyRead, this, &Forwarder::readReplies);
    connect(&socket, &QLocalSocket::disconnected, this, &Forwarder::failPending);
}

Forwarder::~Forwarder()
{
    // Nobody listens for these answers any more; closing the socket must not
    // run failPending while the table goes away.
    disconnect(&socket, nullptr, this, nullptr);
    pending.clear();
    socket.abort();
}

QString Forwarder::notRunningText()
{
    return QStringLiteral("Zelmor is not running, or AI apps are not allowed to connect. Ask the user to open Zelmor "
                          "and turn on Preferences > AI > \"Let AI apps connect to Zelmor\", then try again.");
}

QString Forwarder::closedText()
{
    return QStringLiteral(u"Zelmor closed the connection before answering. If Zelmor was closed, ask the user to "
                          u"reopen it; a write may or may not have happened — check run_status or get_history before "
                          u"retrying.");
}

bool Forwarder::connectToProgram()
{
    socket.abort();
    buffer.clear();

    QString error;
    const QString path = ZLocalEndpoint::socketPath(ZMcpWire::serverName(), &error);
    if (path.isEmpty()) {
        qWarning("zelmor-mcp: no socket to reach Zelmor: %s", qUtf8Printable(error));
        return false;
    }
    struct stat st = {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false; // Nobody serves the name: the program is not running.
    // The folder is private to us, so a socket there that is not ours was
    // planted; never hand it the client's calls.
    if (!ZLocalEndpoint::ownedByCurrentUser(path)) {
        qWarning("zelmor-mcp: refusing %s: it does not belong to this user", qUtf8Printable(path));
        return false;
    }
    socket.connectToServer(path, QIODevice::ReadWrite);
    if (!socket.waitForConnected(kConnectTimeoutMs)) {
        socket.abort();
        return false;
    }
    if (!ZLocalEndpoint::peerIsSameUser(socket.socketDescriptor())) {
        qWarning("zelmor-mcp: refusing %s: its server runs as another user", qUtf8Printable(path));
        socket.abort();
        return false;
    }
    return true;
}

void Forwarder::forwardToolCall(
    const QString& name, const QJsonObject& arguments, const QString& client, const ZMcpProtocol::Completion& done)
{
    if (socket.state() != QLocalSocket::ConnectedState && !connectToProgram()) {
        done(ZMcpProtocol::errorResult(notRunningText()));
        return;
    }
    const int id = ++nextId;
    pending.insert(id, done);
    const QJsonObject request{{QStringLiteral("wire"), ZMcpWire::kWireVersion}, {QStringLiteral("id"), id},
        {QStringLiteral("op"), QStringLiteral("callTool")}, {QStringLiteral("name"), name},
        {QStringLiteral("arguments"), arguments}, {QStringLiteral("client"), client}};
    socket.write(ZMcpWire::encode(request));
    socket.flush();
}

void Forwarder::readReplies()
{
    bool overlong = false;
    buffer.feed(socket.readAll(), [this, &overlong](const QByteArray& line, bool tooLong) {
        if (overlong)
            return;
        if (tooLong) {
            overlong = true;
            return;
        }
        if (line.trimmed().isEmpty())
            return;
        const QJsonObject reply = ZMcpWire::parseLine(line);
        const auto found = pending.find(ZMcpWire::messageId(reply));
        if (found == pending.end())
            return;
        const ZMcpProtocol::Completion done = found.value();
        pending.erase(found);
        const QJsonValue result = reply.value(QLatin1String("result"));
        const QJsonValue error = reply.value(QLatin1String("error"));
        if (!result.isUndefined())
            done(result.toObject());
        else if (error.isString())
            done(ZMcpProtocol::errorResult(error.toString()));
        else
            done(ZMcpProtocol::errorResult(QStringLiteral("Zelmor could not run the tool.")));
    });
    if (overlong || buffer.overflowing()) {
        // A reply that never ends would hold our memory hostage; the calls
        // still open get the closed-connection answer.
        qWarning("zelmor-mcp: Zelmor sent a line longer than %lld bytes; disconnecting",
            static_cast<long long>(ZMcpWire::kMaxLineBytes));
        buffer.clear();
        socket.abort();
        failPending();
    }
}

void Forwarder::failPending()
{
    // Answers that arrived before the close still count.
    if (socket.bytesAvailable() > 0)
        readReplies();
    const QHash<int, ZMcpProtocol::Completion> open = std::exchange(pending, {});
    for (const ZMcpProtocol::Completion& done : open)
        done(ZMcpProtocol::errorResult(closedText()));
}
