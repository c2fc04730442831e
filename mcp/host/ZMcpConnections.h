#pragma once

#include "ZMcpHost.h"
#include "ZMcpTurnQueue.h"
#include "ZMcpWire.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QLocalSocket;
class QThreadPool;

// The MCP host's bridge connections, on a thread of their own: each
// socket's reading, line cutting, JSON parsing and wire checks, and the
// writing of every reply. Reads of the library's files go to the host's
// pool from here, one connection's read after another's, so no client's
// burst queues ahead of another's call (searches the same way, on a pool of
// their own); only the calls that need the
// windows reach the host on its thread. Lives on its own thread; the host
// owns it.
class ZMcpConnections : public QObject
{
    Q_OBJECT

public:
    ZMcpConnections(ZMcpHost* host, QThreadPool* readers, QThreadPool* searchers);

    // Takes a bridge connection the host accepted (its peer checked) and
    // moved to this thread; the connection's number tells its calls apart.
    void adopt(QLocalSocket* socket, quint64 connection);
    // Closes every connection (the service was turned off).
    void closeAll();
    // Closes every connection and starts no more reads (the host goes).
    void shutDown();

    // Cuts `bytes` into lines and handles each; false when the line being
    // read has passed the 16 MiB limit. This thread only.
    bool feed(ZMcpLineReader& reader, const QByteArray& bytes, const ZMcpReplyContext& base);
    // Queues a read of the library's files for the context's connection;
    // started on the pool when that connection's turn comes.
    void queueRead(const ZMcpReplyContext& context, const QString& name, const QJsonObject& arguments);
    // Queues a search the host handed over, whose result answers the call;
    // started on the searchers' pool when the connection's turn comes.
    void queueWork(const ZMcpReplyContext& context, const std::function<QJsonObject()>& work);
    // Writes a reply line to the connection; dropped when it has gone.
    void write(quint64 connection, const QByteArray& line);

    // How many bytes one connection's turn reads before the others' turns.
    static constexpr qsizetype kTurnBytes = 64 * 1024;

private:
    friend class ZTestHooks;

    struct Connection
    {
        QLocalSocket* socket = nullptr;
        ZMcpLineReader reader;
        bool readScheduled = false;
    };
    struct Read
    {
        ZMcpReplyContext context;
        QString name;
        QJsonObject arguments;
        std::function<QJsonObject()> work; // a search's, in place of the read
    };

    void readFrom(quint64 connection);
    void handleWireMessage(const ZMcpReplyContext& context, const QJsonObject& request);
    void dropConnection(quint64 connection);
    // Starts the first waiting read of the next connection in turn while
    // the pool has a thread free.
    void startReads();
    // The same for the waiting searches, on the searchers' pool.
    void startSearches();

    ZMcpHost* m_host;
    QThreadPool* m_readers;
    QHash<quint64, Connection> m_connections;
    ZMcpTurnQueue<quint64, Read> m_reads; // by connection
    int m_readsRunning = 0;
    QThreadPool* m_searchers;
    ZMcpTurnQueue<quint64, Read> m_searches; // by connection
    int m_searchesRunning = 0;
    bool m_shutDown = false;
};
