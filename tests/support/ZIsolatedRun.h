// Keeps a test, benchmark or preview run away from the user's files and
// settings, and from every other run's: its data root, scratch folder, home
// and XDG folders all lie in one temporary folder of its own.
#pragma once

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

namespace ZTest {

// Before the application exists: the data root and the settings' place are
// read at start-up. Test mode sends settings and application data under the
// home folder's .qttest, so pointing HOME at the scratch folder keeps runs
// from sharing them or leaving them behind. False when the folder is missing.
inline bool isolateRun(const QTemporaryDir& scratch)
{
    if (!scratch.isValid())
        return false;
    const QString root = scratch.path();
    qputenv("ZELMOR_DATA_DIR", (root + QStringLiteral("/data")).toUtf8());
    qputenv("ZM_TEST_SCRATCH", (root + QStringLiteral("/scratch")).toUtf8());
    qputenv("HOME", root.toUtf8());
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (root + QStringLiteral("/share")).toUtf8());
    // The local sockets follow XDG_RUNTIME_DIR: a private one per run keeps
    // single-instance and AI-app endpoints apart from a Zelmor the user has
    // open, for this process and every program it starts.
    const QString runtime = root + QStringLiteral("/runtime");
    if (!QDir().mkpath(runtime)
        || !QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return false;
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    return true;
}

} // namespace ZTest
