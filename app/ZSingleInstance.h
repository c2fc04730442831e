#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;

// One running program per user and library folder: a later launch
// hands its file to the running one over a per-user local socket and exits.
// The singleton is a child of the application object; GUI thread only. The
// hand-off blocks the calling thread for its bounded waits.
class ZSingleInstance : public QObject
{
    Q_OBJECT
public:
    static ZSingleInstance* self();

    // "zelmor-app-" and 12 hex digits over the user and the library folder's
    // canonical path (links resolved; the part not made yet cleaned), so the
    // default folder named by ZELMOR_DATA_DIR, or through a link, is the
    // same library as the folder found without it, whichever copy of the
    // program opens it.
    static QString serverNameFor(const QString& dataRoot);
    // The folder `path` names with every link and "." or ".." resolved, as far
    // as it exists; the rest cleaned and appended.
    static QString canonicalFolder(const QString& path);
    static QString serverName();

    // {"open":path} and a line feed.
    static QByteArray encodeLaunch(const QString& path);
    // True for a JSON object whose "open" member is a string; sets *path only then.
    static bool decodeLaunch(const QByteArray& line, QString* path);
    // True only for a reply line that is a JSON object with "ok" set to true.
    static bool decodeReply(const QByteArray& line);

    // Client side of one connection: true when the running program answered
    // that it took the launch.
    bool handOff(const QString& path);
    // Hands the launch over, or else starts serving; true when handed over
    // (the caller exits). Fills status().
    bool handOffOrServe(const QString& path);

    // Passes a received path to the handler on the next event-loop turn, or
    // queues it while no handler is set.
    void deliver(const QString& path);
    // Installs the handler (kept for the life of the process) and calls it at
    // once for every queued path, in order of arrival. An empty handler makes
    // later paths queue again.
    void deliverTo(std::function<void(const QString&)> handler);

    QString status() const { return m_status; }
    // The serving socket, null until handOffOrServe created it.
    QLocalServer* server() const { return m_server; }

private:
    explicit ZSingleInstance(QObject* parent);
    void onNewConnection();

    QLocalServer* m_server = nullptr;
    std::function<void(const QString&)> m_handler;
    QList<QString> m_pending;
    QString m_status;
};
