/*
 * Finds the folder for this user's sockets and lock files, builds paths in it, and checks who owns
 * a path or a connection. runtimeDirectory tries its candidates in order and asks the disk again
 * on each call; socketPath and lockFilePath build on its answer, so two processes meet only if
 * they see the same roots. Those roots are shared by the whole process and are replaced through
 * ZTestHooks::setLocalEndpointRoots.
 */
#include "ZLocalEndpoint.h"
#include "ZTestHooks.h"

#include <QFile>
#include <QMutex>
#include <QtGlobal>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Roots
{
    // Guards the fields below; runtimeDirectory copies them out and lets go before it touches the
    // file system.
    QMutex mutex;
    // While true the session's XDG_RUNTIME_DIR is read on every call; a
    // test that names its own roots names the runtime folder too.
    bool xdgFromEnvironment = true;
    QString xdg;
    QString runUser = QStringLiteral("/run/user");
    QString temp = QStringLiteral("/tmp");
};

Roots& roots()
{
    static Roots r;
    return r;
}

// Uses lstat, so a symbolic link fails even when it points at a private folder. Without
// requireExactMode only the group and other bits must be clear: 0500 passes, while 0750 fails
// because 0750 & 077 is 050.
bool isPrivateFolderOfUser(const QByteArray& path, uid_t uid, bool requireExactMode)
{
    struct stat st
    {
    };
    if (::lstat(path.constData(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != uid)
        return false;
    const mode_t permissions = st.st_mode & 0777;
    return requireExactMode ? permissions == 0700 : (permissions & 077) == 0;
}

} // namespace

QString ZLocalEndpoint::applyTestRuntimeRoot()
{
    const QString root = qEnvironmentVariable("ZELMOR_TEST_RUNTIME_ROOT");
    // Both roots get the same folder, so for user 1000 the places tried under it are <root>/1000
    // and then <root>/zelmor-1000.
    if (!root.isEmpty())
        ZTestHooks::setLocalEndpointRoots(root, root);
    return root;
}

QString ZLocalEndpoint::runtimeDirectory(QString* error)
{
    QString xdgDir, runUserRoot, tempRoot;
    {
        QMutexLocker lock(&roots().mutex);
        xdgDir = roots().xdgFromEnvironment ? qEnvironmentVariable("XDG_RUNTIME_DIR") : roots().xdg;
        runUserRoot = roots().runUser;
        tempRoot = roots().temp;
    }
    const uid_t uid = ::getuid();
    // The session's own runtime folder first, as the freedesktop rule has it,
    // but only an absolute one that is ours alone: a shared or foreign folder
    // would let another user reach the sockets.
    if (xdgDir.startsWith(QLatin1Char('/')) && isPrivateFolderOfUser(QFile::encodeName(xdgDir), uid, true))
        return xdgDir;
    const QString runDir = runUserRoot + QLatin1Char('/') + QString::number(uid);
    if (isPrivateFolderOfUser(QFile::encodeName(runDir), uid, true))
        return runDir;

    const QString tempDir = tempRoot + QStringLiteral("/zelmor-") + QString::number(uid);
    const QByteArray tempPath = QFile::encodeName(tempDir);
    // An existing entry is no error yet; the checks below decide whether it can be used.
    if (::mkdir(tempPath.constData(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = QStringLiteral("cannot create %1: %2").arg(tempDir, QString::fromLocal8Bit(std::strerror(errno)));
        return {};
    }
    struct stat st
    {
    };
    // The name may already belong to a file, a link or another user's folder. This has to come
    // before chmod, which would follow a link.
    if (::lstat(tempPath.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid) {
        if (error)
            *error = QStringLiteral("%1 is not a folder of this user").arg(tempDir);
        return {};
    }
    // Our own folder with looser rights (an old umask, say): tighten it.
    if ((st.st_mode & 077) != 0 && ::chmod(tempPath.constData(), 0700) != 0) {
        if (error)
            *error = QStringLiteral("cannot restrict %1").arg(tempDir);
        return {};
    }
    // Reads the mode afresh, since st still holds the one from before the chmod.
    if (!isPrivateFolderOfUser(tempPath, uid, false)) {
        if (error)
            *error = QStringLiteral("%1 is not private to this user").arg(tempDir);
        return {};
    }
    return tempDir;
}

QString ZLocalEndpoint::socketPath(const QString& name, QString* error)
{
    const QString dir = runtimeDirectory(error);
    if (dir.isEmpty())
        return {};
    const QString path = dir + QLatin1Char('/') + name;
    // Longer, Qt answers only "Name error" or an unknown one: say which
    // folder is too long instead.
    const qsizetype bytes = QFile::encodeName(path).size();
    // Counts encoded bytes, not characters. With /run/user/1000 the folder and the slash take 15
    // bytes, which leaves 91 for the name.
    if (bytes > kMaxSocketPathBytes) {
        if (error)
            *error = QStringLiteral("the socket folder %1 is too long: %2 would take %3 bytes, and a local socket "
                                    "takes at most %4; point XDG_RUNTIME_DIR at a shorter folder")
                         .arg(dir, name)
                         .arg(bytes)
                         .arg(kMaxSocketPathBytes);
        return {};
    }
    return path;
}

QString ZLocalEndpoint::lockFilePath(const QString& name, QString* error)
{
    const QString dir = runtimeDirectory(error);
    return dir.isEmpty() ? QString() : dir + QLatin1Char('/') + name + QStringLiteral(".lock");
}

bool ZLocalEndpoint::peerIsSameUser(qintptr socketDescriptor)
{
    struct ucred cred
    {
    };
    socklen_t length = sizeof(cred);
    // A failed call or an answer of another size counts as a different user.
    if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof(cred))
        return false;
    return cred.uid == ::getuid();
}

bool ZLocalEndpoint::ownedByCurrentUser(const QString& path)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    // lstat describes the link itself, so a link made by this user would pass the owner test
    // alone.
    return !S_ISLNK(st.st_mode) && st.st_uid == ::getuid();
}

void ZTestHooks::setLocalEndpointRoots(const QString& runUserRoot, const QString& tempRoot, const QString& xdgRuntimeDir)
{
    QMutexLocker lock(&roots().mutex);
    // Three empty arguments restore the defaults. Once one is given the environment is ignored,
    // and an empty xdgRuntimeDir then fails the leading-slash test, so the search starts at
    // runUserRoot.
    roots().xdgFromEnvironment = runUserRoot.isEmpty() && tempRoot.isEmpty() && xdgRuntimeDir.isEmpty();
    roots().xdg = xdgRuntimeDir;
    roots().runUser = runUserRoot.isEmpty() ? QStringLiteral("/run/user") : runUserRoot;
    roots().temp = tempRoot.isEmpty() ? QStringLiteral("/tmp") : tempRoot;
}
