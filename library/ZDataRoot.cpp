#include "ZDataRoot.h"

#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QStandardPaths>

QString computeDataRoot()
{
    const QString fromEnv = qEnvironmentVariable("ZELMOR_DATA_DIR");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .absoluteFilePath(QStringLiteral("Zelmor Data"));
}

QString ZM::dataRoot()
{
    static const QString root = computeDataRoot();
    return root;
}

bool ZM::dataRootRedirected()
{
    static const bool redirected = !qEnvironmentVariable("ZELMOR_DATA_DIR").isEmpty();
    return redirected;
}

QDir libraryFolder(const QString& name)
{
    QDir root(ZM::dataRoot());
    const QString path = name.isEmpty() ? root.path() : root.filePath(name);
    // Asked for on every item read: a folder made once is only looked at
    // again, and made again only when it has gone.
    static QMutex mutex;
    static QSet<QString> made;
    {
        QMutexLocker lock(&mutex);
        if (made.contains(path) && QFileInfo(path).isDir())
            return QDir(path);
    }
    if (QDir().mkpath(path)) {
        QMutexLocker lock(&mutex);
        made.insert(path);
    }
    return QDir(path);
}
