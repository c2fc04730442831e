#include "ZMcpConnections.h"

#include "ZLogging.h"
#include "ZTestHooks.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocalSocket>
#include <QThreadPool>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

// Outside applications' reads yield the processor to the windows: a pool
// thread runs them at a lower priority (nice 10) than the program's other
// threads, so when many clients read at once on a busy machine the
// window's thread is served first.
void yieldToTheWindows()
{
#ifdef Q_OS_LINUX
    thread_local bool lowered = false;
    if (!lowered) {
        lowered = true;
        ::setpriority(PRIO_PROCESS, id_t(::gettid()), 10);
    }
#endif
}

// What a test runs on a search's pool thread before the search reads.
std::function<void()>& searchGate()
{
    static std::function<void()> gate;
    return gate;
}

} // namespace

void ZTestHooks::setMcpSearchGate(std::function<void()> gate)
{
    searchGate() = std::move(gate);
}

ZMcpConnections::ZMcpConnections(ZMcpHost* host, QThreadPool* readers, QThreadPool* searchers)
    : m_host(host)
    , m_readers(readers)
    , m_searchers(searchers)
{
}

void ZMcpConnections::adopt(QLocalSocket* socket, quint64 connection)
{
    if (m_shutDown) {
        delete socket;
        return;
    }
    socket->setParent(this);
    Connection& entry = m_connections[connection];
    entry.socket = socket;
    connect(socket, &QLocalSocket::readyRead, this, [this, connection] { readFrom(connection); });
    // Queued: a write that finds the peer gone reports it from inside the
    // reading of this connection's lines, which still need its reader.
    connect(
        socket, &QLocalSocket::disconnected, this, [this, connection] { dropConnection(connection); },
        Qt::QueuedConnection);
    // Bytes that came before the connection reached this thread.
    if (socket->bytesAvailable() > 0)
        readFrom(connection);
    if (socket->state() != QLocalSocket::ConnectedState)
        dropConnection(connection);
}

void ZMcpConnections::readFrom(quint64 connection)
{
    const auto found = m_connections.find(connection);
    if (found == m_connections.end())
        return;
    found->readScheduled = false;
    QLocalSocket* socket = found->socket;
    ZMcpReplyContext base;
    base.home = this;
    base.connection = connection;
    base.write = [this, connection](const QByteArray& line) { write(connection, line); };
    // One turn reads a slice; the rest waits behind the other connections'
    // turns, so a client's burst of lines holds nobody else up.
    const QByteArray bytes = socket->read(kTurnBytes);
    if (!feed(found->reader, bytes, base)) {
        qCWarning(lcUI) << "MCP bridge sent an oversized line; disconnecting";
        socket->disconnectFromServer();
        return;
    }
    const auto still = m_connections.find(connection);
    if (still != m_connections.end() && !still->readScheduled && still->socket->bytesAvailable() > 0) {
        still->readScheduled = true;
        QMetaObject::invokeMethod(this, [this, connection] { readFrom(connection); }, Qt::QueuedConnection);
    }
}

bool ZMcpConnections::feed(ZMcpLineReader& reader, const QByteArray& bytes, const ZMcpReplyContext& base)
{
    // The reader scans only the new bytes and holds at most 16 MiB of the
    // line being read, so neither a long line in many chunks nor a peer that
    // never sends a newline costs more than that.
    bool oversized = false;
    reader.feed(bytes, [this, &base, &oversized](const QByteArray& line, bool overlong) {
        if (oversized)
            return;
        if (overlong) {
            oversized = true;
            return;
        }
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty())
            return;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(trimmed, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject() || document.object().isEmpty())
            return;
        handleWireMessage(base, document.object());
    });
    return !oversized && !reader.overflowing();
}

void ZMcpConnections::handleWireMessage(const ZMcpReplyContext& base, const QJsonObject& request)
{
    ZMcpReplyContext context = base;
    context.id = request.value(QStringLiteral("id"));
    const QJsonValue wire = request.value(QStringLiteral("wire"));
    if (!wire.isDouble() || wire.toDouble() != ZMcpWire::kWireVersion) {
        sendWireReply(context,
            {{QStringLiteral("error"),
                ZMcpHost::tr("zelmor-mcp and Zelmor are different versions. Reinstall Zelmor so both match.")}});
        return;
    }
    if (request.value(QStringLiteral("op")).toString() != QLatin1String("callTool")) {
        sendWireReply(context, {{QStringLiteral("error"), QStringLiteral("unknown op")}});
        return;
    }
    const QString name = request.value(QStringLiteral("name")).toString();
    const QJsonValue value = request.value(QStringLiteral("arguments"));
    const QJsonObject arguments = value.isObject() ? value.toObject() : QJsonObject();
    if (ZMcpHost::readsFilesOnly(name)) {
        // Answered on the pool: a client reading the library waits neither
        // for the windows nor for the other clients' calls.
        queueRead(context, name, arguments);
        return;
    }
    const QString client = request.value(QStringLiteral("client")).toString();
    ZMcpHost* host = m_host;
    QMetaObject::invokeMethod(
        host, [host, context, name, arguments, client] { host->takeCall(context, name, arguments, client); },
        Qt::QueuedConnection);
}

void ZMcpConnections::queueRead(const ZMcpReplyContext& context, const QString& name, const QJsonObject& arguments)
{
    if (m_shutDown)
        return;
    m_reads.append(context.connection, Read{context, name, arguments, {}});
    startReads();
}

void ZMcpConnections::queueWork(const ZMcpReplyContext& context, const std::function<QJsonObject()>& work)
{
    if (m_shutDown)
        return;
    m_searches.append(context.connection, Read{context, QString(), QJsonObject(), work});
    startSearches();
}

void ZMcpConnections::startSearches()
{
    // On a pool a processor smaller than the machine, yielding to the
    // windows as the reads do: the windows' thread is served first however
    // many clients search.
    while (!m_shutDown && !m_searches.isEmpty() && m_searchesRunning < m_searchers->maxThreadCount()) {
        const Read search = m_searches.takeNext().second;
        ++m_searchesRunning;
        m_searchers->start([this, search] {
            yieldToTheWindows();
            if (const std::function<void()>& gate = searchGate())
                gate();
            const QByteArray line = wireReplyLine(search.context, {{QStringLiteral("result"), search.work()}});
            QMetaObject::invokeMethod(
                this,
                [this, search, line] {
                    --m_searchesRunning;
                    writeWireLine(search.context, line);
                    startSearches();
                },
                Qt::QueuedConnection);
        });
    }
}

void ZMcpConnections::startReads()
{
    while (!m_shutDown && !m_reads.isEmpty() && m_readsRunning < m_readers->maxThreadCount()) {
        const Read read = m_reads.takeNext().second;
        ++m_readsRunning;
        m_readers->start([this, read] {
            yieldToTheWindows();
            const QByteArray line = wireReplyLine(
                read.context, {{QStringLiteral("result"), ZMcpHost::answerFileRead(read.name, read.arguments)}});
            QMetaObject::invokeMethod(
                this,
                [this, read, line] {
                    --m_readsRunning;
                    writeWireLine(read.context, line);
                    startReads();
                },
                Qt::QueuedConnection);
        });
    }
}

void ZMcpConnections::write(quint64 connection, const QByteArray& line)
{
    const auto found = m_connections.constFind(connection);
    if (found == m_connections.cend() || found->socket->state() != QLocalSocket::ConnectedState)
        return;
    found->socket->write(line);
    found->socket->flush();
}

void ZMcpConnections::dropConnection(quint64 connection)
{
    const auto found = m_connections.find(connection);
    if (found == m_connections.end())
        return;
    found->socket->deleteLater();
    m_connections.erase(found);
    // Calls of a bridge that left are not answered.
    m_reads.remove(connection);
    m_searches.remove(connection);
    ZMcpHost* host = m_host;
    QMetaObject::invokeMethod(
        host, [host, connection] { host->connectionClosed(connection); }, Qt::QueuedConnection);
}

void ZMcpConnections::closeAll()
{
    const QList<quint64> open = m_connections.keys();
    for (quint64 connection : open) {
        const auto found = m_connections.constFind(connection);
        if (found != m_connections.cend())
            found->socket->disconnectFromServer();
    }
}

void ZMcpConnections::shutDown()
{
    m_shutDown = true;
    m_reads.clear();
    m_searches.clear();
    m_connections.clear();
    // The sockets are deleted on their own thread, those of bridges that
    // already left included.
    const QList<QLocalSocket*> sockets = findChildren<QLocalSocket*>(Qt::FindDirectChildrenOnly);
    for (QLocalSocket* socket : sockets) {
        disconnect(socket, nullptr, this, nullptr);
        socket->abort();
        delete socket;
    }
}
