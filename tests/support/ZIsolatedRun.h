// Keeps a test, benchmark or preview run away from the user's files and
// settings, and from every other run's: its data root, scratch folder, home
// and XDG folders all lie in one temporary folder of its own.
#pragma once

#include "ZLocalEndpoint.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace ZTest {

class IsolatedRun
{
public:
    // The bytes a run's socket folder leaves for what the tests build below
    // it: a scratch folder, a per-user folder and a socket name.
    static constexpr int kRoomForSockets = 64;

    // Before the application exists: the data root and the settings' place are
    // read at start-up. Test mode sends settings and application data under the
    // home folder's .qttest, so pointing HOME at the scratch folder keeps runs
    // from sharing them or leaving them behind.
    IsolatedRun() { m_valid = isolate(); }

    // False when a folder could not be made.
    bool isValid() const { return m_valid; }

private:
    bool isolate()
    {
        if (!m_root.isValid())
            return false;
        const QString root = m_root.path();
        qputenv("ZELMOR_DATA_DIR", (root + QStringLiteral("/data")).toUtf8());
        qputenv("ZM_TEST_SCRATCH", (root + QStringLiteral("/scratch")).toUtf8());
        qputenv("HOME", root.toUtf8());
        qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toUtf8());
        qputenv("XDG_DATA_HOME", (root + QStringLiteral("/share")).toUtf8());
        // The local sockets follow XDG_RUNTIME_DIR: a private one per run keeps
        // single-instance and AI-app endpoints apart from a Zelmor the user has
        // open, for this process and every program it starts. A socket's path
        // is short, so under a long TMPDIR the run's sockets go to a short
        // folder of their own in /tmp.
        // A run started by another run's test makes its folder inside that
        // run's, which goes with it even when the test kills this one.
        QString sockets = root;
        if (QFile::encodeName(root).size() + kRoomForSockets > ZLocalEndpoint::kMaxSocketPathBytes) {
            const QString inherited = qEnvironmentVariable("ZM_TEST_SOCKETS");
            const QString outer = inherited.isEmpty() ? QString() : QFileInfo(inherited).path();
            const QString folder = !outer.isEmpty() && QFileInfo(outer).isDir()
                    && QFile::encodeName(outer).size() + 13 + kRoomForSockets <= ZLocalEndpoint::kMaxSocketPathBytes
                ? outer
                : QStringLiteral("/tmp");
            m_sockets = std::make_unique<QTemporaryDir>(folder + QStringLiteral("/zm-rt-XXXXXX"));
            if (!m_sockets->isValid())
                return false;
            sockets = m_sockets->path();
        }
        qputenv("ZM_TEST_SOCKETS", (sockets + QStringLiteral("/sockets")).toUtf8());
        const QString runtime = sockets + QStringLiteral("/runtime");
        if (!QDir().mkpath(runtime)
            || !QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
            return false;
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
        QStandardPaths::setTestModeEnabled(true);
        return true;
    }

    QTemporaryDir m_root;
    std::unique_ptr<QTemporaryDir> m_sockets;
    bool m_valid = false;
};

} // namespace ZTest
