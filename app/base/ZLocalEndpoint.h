#pragma once

#include <QString>
#include <QtGlobal>

// Where the program's per-user local sockets and their lock files live, and
// the checks both ends make. The session's XDG_RUNTIME_DIR when it is set,
// absolute, ours and has mode 0700; else, since outside programs often start
// the bridge without that variable, a folder found from getuid() alone:
// /run/user/<uid> when it exists, is ours and has mode 0700, else
// /tmp/zelmor-<uid>, created 0700 and checked to be ours. In a desktop
// session XDG_RUNTIME_DIR is /run/user/<uid>, so both ends agree. Any thread.
class ZLocalEndpoint
{
public:
    // The per-user folder, or empty with `error` set when no safe folder exists.
    static QString runtimeDirectory(QString* error = nullptr);
    // The longest socket path, in bytes, QLocalServer and QLocalSocket take
    // here: the address holds 108 bytes with the closing zero, and Qt
    // refuses the last one too.
    static constexpr int kMaxSocketPathBytes = 106;

    // The full path for a socket name (QLocalServer::listen and
    // QLocalSocket::connectToServer take it as it is); empty on failure,
    // also when the folder's path leaves no room for the name.
    static QString socketPath(const QString& name, QString* error = nullptr);
    // The lock file that guards one socket name; empty on failure.
    static QString lockFilePath(const QString& name, QString* error = nullptr);

    // Whether the process at the other end of a connected local socket runs
    // as this user (SO_PEERCRED).
    static bool peerIsSameUser(qintptr socketDescriptor);
    // Whether `path` exists, is not a symbolic link and belongs to this user.
    static bool ownedByCurrentUser(const QString& path);

    // Test seam of the programs: when ZELMOR_TEST_RUNTIME_ROOT names a
    // folder, the per-user socket folder is looked for under it, so tests
    // can run the program and the bridge side by side with other tests.
    // Returns the root in use, or empty.
    static QString applyTestRuntimeRoot();
};
