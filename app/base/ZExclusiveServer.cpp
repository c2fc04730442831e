/*
 * Lets one process at a time listen on a named local socket, using a locked file beside the socket
 * to decide who may. The lock is taken first and is held by a child object of the server, so it
 * lasts until release, a failed listen or the server's end. Only under the lock is a leftover
 * socket removed and replaced. Accepted connections are then filtered by the user at the other
 * end.
 */
#include "ZExclusiveServer.h"

#include "ZLocalEndpoint.h"
#include "ZLogging.h"
#include "ZTestHooks.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ZPrivateLocalServer::detail {

// Takes ownership of the descriptor; the object name is how lockOwnerOf finds it again.
LockOwner::LockOwner(int fd, QObject* parent)
    : QObject(parent)
    , m_fd(fd)
{
    setObjectName(QLatin1String(ObjectName));
}

// Closing the descriptor drops the lock; the lock file itself stays on disk for the next holder.
LockOwner::~LockOwner()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace ZPrivateLocalServer::detail

namespace {

using ZPrivateLocalServer::detail::LockOwner;

constexpr int ProbeMs = 300;

QObject* lockOwnerOf(const QLocalServer* server)
{
    return server->findChild<QObject*>(QLatin1String(LockOwner::ObjectName), Qt::FindDirectChildrenOnly);
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// Opens and locks the lock file. Returns the descriptor, or -1 with `busy`
// set when another process holds the lock.
int takeLock(const QString& name, bool* busy, QString* error)
{
    QString why;
    const QString path = ZLocalEndpoint::lockFilePath(name, &why);
    if (path.isEmpty()) {
        setError(error, why);
        return -1;
    }
    const QByteArray encoded = QFile::encodeName(path);
    // O_NOFOLLOW: a symbolic link planted in place of the lock file is refused,
    // never followed to somewhere else.
    const int fd = ::open(encoded.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        setError(error, QStringLiteral("cannot open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        return -1;
    }
    struct stat st
    {
    };
    // Checks the opened descriptor rather than the path, so the file tested is the very one that
    // gets locked.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
        ::close(fd);
        setError(error, QStringLiteral("%1 is not a lock file of this user").arg(path));
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved at once, because close may overwrite errno.
        const int lockErrno = errno;
        ::close(fd);
        if (lockErrno == EWOULDBLOCK) {
            if (busy)
                *busy = true;
            setError(error, QStringLiteral("%1 is locked by another process").arg(path));
        } else {
            setError(error,
                QStringLiteral("cannot lock %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(lockErrno))));
        }
        return -1;
    }
    return fd;
}

} // namespace

bool listenExclusive(QLocalServer* server, const QString& name, bool* busy, QString* error)
{
    if (busy)
        *busy = false;
    if (!server)
        return false;

    // A server that already has the lock keeps it. Opening and locking the file a second time
    // would conflict with its own first lock and report busy.
    if (!lockOwnerOf(server)) {
        const int fd = takeLock(name, busy, error);
        if (fd < 0)
            return false;
        new LockOwner(fd, server);
    }

    QString why;
    const QString path = ZLocalEndpoint::socketPath(name, &why);
    if (path.isEmpty()) {
        setError(error, why);
        delete lockOwnerOf(server);
        return false;
    }

    // Has to be set before listen, which creates the socket with these permissions.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (server->listen(path))
        return true;

    // The address is in use both when a process is listening and when only a socket file remains;
    // a connection attempt tells them apart.
    if (server->serverError() == QAbstractSocket::AddressInUseError) {
        QLocalSocket probe;
        probe.connectToServer(path, QIODevice::ReadWrite);
        const bool answered = probe.waitForConnected(ZTestHooks::scaledMs(ProbeMs));
        probe.abort();
        // Possible even with the lock held, when the listener did not take the lock.
        if (answered) {
            if (busy)
                *busy = true;
            setError(error, QStringLiteral("another process answers on %1").arg(name));
        } else {
            // Left behind by a process that died; only the lock holder may take it over.
            QLocalServer::removeServer(path);
            if (server->listen(path))
                return true;
            setError(error, server->errorString());
        }
    } else {
        setError(error, server->errorString());
    }

    // Any failed listen gives the lock back at once, so another process, or a later call, can try.
    delete lockOwnerOf(server);
    return false;
}

void releaseExclusive(QLocalServer* server)
{
    if (!server)
        return;
    // The socket closes before the lock goes, so the next holder does not meet a socket still in
    // use.
    server->close();
    delete lockOwnerOf(server);
}

bool holdsExclusiveLock(const QLocalServer* server)
{
    return server && lockOwnerOf(server);
}

// Returns the first waiting connection from the same user and drops others on the way; null means
// none is left. Call it until it returns null, as several may be waiting.
QLocalSocket* nextSameUserConnection(QLocalServer* server)
{
    while (server && server->hasPendingConnections()) {
        QLocalSocket* socket = server->nextPendingConnection();
        if (!socket)
            return nullptr;
        if (ZLocalEndpoint::peerIsSameUser(socket->socketDescriptor()))
            return socket;
        qCWarning(lcUI).noquote() << "Local server: refused a connection from another user on" << server->serverName();
        socket->abort();
        socket->deleteLater();
    }
    return nullptr;
}
