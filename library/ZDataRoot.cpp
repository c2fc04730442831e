#include "ZDataRoot.h"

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
    QDir().mkpath(path);
    return QDir(path);
}
