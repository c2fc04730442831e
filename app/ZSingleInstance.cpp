#include "ZSingleInstance.h"

#include "ZDataRoot.h"
#include "ZExclusiveServer.h"
#include "ZLocalEndpoint.h"
#include "ZLogging.h"
#include "ZOsUser.h"
#include "ZTestHooks.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <utility>

namespace {

constexpr int ConnectMs = 500;
constexpr int WriteMs = 5000;
constexpr int ReplyMs = 5000;
constexpr int ConnectionLifeMs = 5000;
constexpr int Attempts = 20;
constexpr int BusyPauseMs = 100;
// A path of PATH_MAX bytes, every byte escaped, fits easily; anything longer
// is not a launch of ours.
constexpr qint64 MaxRequestBytes = 64 * 1024;
constexpr qint64 MaxReplyBytes = 1024;

QString cleanedPath(const QString& path)
{
    return QDir::cleanPath(QDir::fromNativeSeparators(path));
}

QByteArray compactLine(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace

ZSingleInstance* ZSingleInstance::self()
{
    static QPointer<ZSingleInstance> instance;
    if (!instance)
        instance = new ZSingleInstance(QCoreApplication::instance());
    return instance;
}

ZSingleInstance::ZSingleInstance(QObject* parent)
    : QObject(parent)
{ }

QString ZSingleInstance::canonicalFolder(const QString& path)
{
    const QString absolute = cleanedPath(QDir(QDir::fromNativeSeparators(path)).absolutePath());
    QString existing = absolute;
    QStringList missing;
    while (!existing.isEmpty()) {
        const QString canonical = QFileInfo(existing).canonicalFilePath();
        if (!canonical.isEmpty()) {
            missing.prepend(canonical);
            return cleanedPath(missing.join(QLatin1Char('/')));
        }
        const int slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            break;
        missing.prepend(existing.mid(slash + 1));
        existing.truncate(slash);
    }
    return absolute;
}

QString ZSingleInstance::serverNameFor(const QString& dataRoot)
{
    return ZOsUser::socketName(QStringLiteral("zelmor-app-"), canonicalFolder(dataRoot));
}

QString ZSingleInstance::serverName()
{
    return serverNameFor(ZM::dataRoot());
}

QByteArray ZSingleInstance::encodeLaunch(const QString& path)
{
    return compactLine(QJsonObject{{QStringLiteral("open"), path}});
}

bool ZSingleInstance::decodeLaunch(const QByteArray& line, QString* path)
{
    const QJsonDocument doc = QJsonDocument::fromJson(line.trimmed());
    if (!doc.isObject())
        return false;
    const QJsonValue open = doc.object().value(QStringLiteral("open"));
    if (!open.isString())
        return false;
    if (path)
        *path = open.toString();
    return true;
}

bool ZSingleInstance::decodeReply(const QByteArray& line)
{
    const QJsonDocument doc = QJsonDocument::fromJson(line.trimmed());
    return doc.isObject() && doc.object().value(QStringLiteral("ok")) == QJsonValue(true);
}

bool ZSingleInstance::handOff(const QString& path)
{
    const QString socketPath = ZLocalEndpoint::socketPath(serverName());
    if (socketPath.isEmpty())
        return false;

    QLocalSocket socket;
    socket.connectToServer(socketPath, QIODevice::ReadWrite);
    if (!socket.waitForConnected(ZTestHooks::scaledMs(ConnectMs)))
        return false;
    if (!ZLocalEndpoint::peerIsSameUser(socket.socketDescriptor())) {
        qCWarning(lcUI) << "Single instance: the socket is served by another user; not handing over";
        socket.abort();
        return false;
    }

    socket.write(encodeLaunch(path));
    const QDeadlineTimer writeDeadline(ZTestHooks::scaledMs(WriteMs));
    while (socket.bytesToWrite() > 0) {
        if (writeDeadline.hasExpired() || !socket.waitForBytesWritten(int(writeDeadline.remainingTime())))
            return false;
    }

    // The launch counts as handed over only when the running program says it
    // took it; a refusal, a garbled answer or silence means this process
    // opens the file itself.
    const QDeadlineTimer replyDeadline(ZTestHooks::scaledMs(ReplyMs));
    while (!socket.canReadLine()) {
        if (socket.bytesAvailable() > MaxReplyBytes || replyDeadline.hasExpired()
            || !socket.waitForReadyRead(int(replyDeadline.remainingTime())))
            break;
    }
    if (!socket.canReadLine())
        return false;
    return decodeReply(socket.readLine(MaxReplyBytes + 1));
}

bool ZSingleInstance::handOffOrServe(const QString& path)
{
    const QString name = serverName();
    for (int attempt = 1; attempt <= Attempts; ++attempt) {
        if (handOff(path))
            return true;

        if (!m_server) {
            m_server = new QLocalServer(this);
            connect(m_server, &QLocalServer::newConnection, this, &ZSingleInstance::onNewConnection);
        }
        bool busy = false;
        QString error;
        if (listenExclusive(m_server, name, &busy, &error)) {
            connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, m_server,
                [server = m_server] { releaseExclusive(server); });
            m_status = QStringLiteral("Single instance: serving %1").arg(name);
            return false;
        }
        if (!busy) {
            m_status = QStringLiteral("Single instance: could not serve %1 (%2); running on its own").arg(name, error);
            return false;
        }
        if (attempt < Attempts)
            ZTestHooks::sleepMs(BusyPauseMs);
    }
    m_status
        = QStringLiteral("Single instance: %1 is held by a Zelmor that did not take the launch; running on its own")
              .arg(name);
    return false;
}

void ZSingleInstance::onNewConnection()
{
    while (QLocalSocket* socket = nextSameUserConnection(m_server)) {
        socket->setReadBufferSize(MaxRequestBytes + 1);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(ZTestHooks::scaledMs(ConnectionLifeMs), socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            QByteArray line;
            if (socket->canReadLine())
                line = socket->readLine(MaxRequestBytes + 1);
            else if (socket->bytesAvailable() <= MaxRequestBytes)
                return; // a partial line waits for the rest
            // An over-long request is answered like a malformed one.
            QString path;
            const bool ok = line.endsWith('\n') && decodeLaunch(line, &path);
            disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
            socket->write(compactLine(QJsonObject{{QStringLiteral("ok"), ok}}));
            socket->flush();
            socket->disconnectFromServer();
            if (ok)
                deliver(path);
        });
    }
}

void ZSingleInstance::deliver(const QString& path)
{
    const QString shown = path.isEmpty() ? QStringLiteral("(no file)") : path;
    if (m_handler)
        qCInfo(lcUI).noquote() << "Single instance: launch handed over:" << shown;
    else
        qCInfo(lcUI).noquote() << "Single instance: launch handed over:" << shown
                               << "(queued until the first window exists)";

    if (m_handler)
        QTimer::singleShot(0, this, [this, path] { m_handler(path); });
    else
        m_pending.append(path);
}

void ZSingleInstance::deliverTo(std::function<void(const QString&)> handler)
{
    m_handler = std::move(handler);
    if (!m_handler)
        return; // back to queueing
    const QList<QString> taken = std::exchange(m_pending, {});
    for (const QString& path : taken)
        m_handler(path);
}
