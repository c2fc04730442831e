#pragma once

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

// Serving a per-user local socket name from one process at a time. The lock
// file and the socket live in ZLocalEndpoint's per-user folder; whoever holds
// the lock is the only process that may listen on the name. GUI thread only
// (the probe of a taken name blocks for at most 300 ms).

namespace ZPrivateLocalServer::detail {

// Holds the lock file's descriptor for the server it is a child of; deleting
// it closes the descriptor and so releases the lock. The file stays on disk.
class LockOwner : public QObject
{
    Q_OBJECT
public:
    LockOwner(int fd, QObject* parent);
    ~LockOwner() override;

    static constexpr const char* ObjectName = "kPrivateLocalServerOwner";

private:
    int m_fd;
};

} // namespace ZPrivateLocalServer::detail

// Takes the lock for `name` (unless `server` already holds it), then listens
// on the name with user-only access. `busy` (may be null) is set when another
// process holds the lock or answers on the name; `error` (may be null) gets a
// reason for any failure. On failure the server holds no lock.
bool listenExclusive(QLocalServer* server, const QString& name, bool* busy, QString* error = nullptr);

// Closes the server and releases its lock (the owner's way of stopping).
void releaseExclusive(QLocalServer* server);

// Whether `server` currently holds the lock of the name it serves.
bool holdsExclusiveLock(const QLocalServer* server);

// The next pending connection whose peer runs as this user; connections of
// other users are aborted and deleted on the way. Null when none is left.
// The returned socket is a child of `server`, as nextPendingConnection gives it.
QLocalSocket* nextSameUserConnection(QLocalServer* server);
