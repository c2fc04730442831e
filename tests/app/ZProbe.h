#pragma once

// Runs zm_app_probe (the real start-up sequence with reporting windows) as a
// child process and collects the JSON lines it prints.
#include "ZTestSupport.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <memory>

namespace ZTest {

class Probe
{
public:
    // A probe with its own home, data, configuration and socket folders.
    explicit Probe(const QProcessEnvironment& base = QProcessEnvironment::systemEnvironment())
        : m_home(scratchDir(QStringLiteral("probe-home")))
    {
        m_env = base;
        m_env.insert(QStringLiteral("HOME"), m_home);
        m_env.insert(QStringLiteral("XDG_DATA_HOME"), m_home + QStringLiteral("/share"));
        m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home + QStringLiteral("/config"));
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Sockets and lock files in a folder of this probe, never the user's.
        const QString sockets = socketScratchDir(QStringLiteral("probe"));
        QDir().mkpath(sockets + QStringLiteral("/tmp"));
        m_env.insert(QStringLiteral("ZM_PROBE_RUN_ROOT"), sockets + QStringLiteral("/run"));
        m_env.insert(QStringLiteral("ZM_PROBE_TEMP_ROOT"), sockets + QStringLiteral("/tmp"));
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
    }

    void set(const QString& name, const QString& value) { m_env.insert(name, value); }
    void setWorkingDirectory(const QString& dir) { m_process.setWorkingDirectory(dir); }
    QString home() const { return m_home; }
    QString logFolder() const { return m_home + QStringLiteral("/share/Zelmor Software/Zelmor/logs"); }

    void start(const QStringList& args = {})
    {
        m_process.setProcessEnvironment(m_env);
        m_process.start(QStringLiteral(ZM_APP_PROBE), args);
    }

    // Waits (running the event loop) for an event of that name; returns it, or
    // an empty object once the program has ended without it, or after `ms`
    // (a hang: a start on a busy machine may take long).
    QJsonObject waitFor(const QString& event, int ms = 120000)
    {
        QJsonObject found;
        (void)QTest::qWaitFor(
            [&] {
                readLines();
                for (const QJsonObject& e : m_events) {
                    if (e.value(QStringLiteral("event")).toString() == event) {
                        found = e;
                        return true;
                    }
                }
                return m_process.state() == QProcess::NotRunning && !m_process.bytesAvailable();
            },
            ms);
        return found;
    }

    // Waits for the end; returns the exit code, or -1 when it did not end normally.
    int finish(int ms = 120000)
    {
        (void)QTest::qWaitFor([&] { return m_process.state() == QProcess::NotRunning; }, ms);
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
            return -1;
        }
        readLines();
        m_stderr += m_process.readAllStandardError();
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

    void kill()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    QList<QJsonObject> events(const QString& name)
    {
        readLines();
        QList<QJsonObject> found;
        for (const QJsonObject& e : m_events) {
            if (e.value(QStringLiteral("event")).toString() == name)
                found.append(e);
        }
        return found;
    }
    QByteArray errors() const { return m_stderr; }

    ~Probe() { kill(); }

private:
    void readLines()
    {
        m_buffer += m_process.readAllStandardOutput();
        qsizetype end;
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            const QByteArray line = m_buffer.left(end);
            m_buffer.remove(0, end + 1);
            const QJsonDocument doc = QJsonDocument::fromJson(line);
            if (doc.isObject())
                m_events.append(doc.object());
        }
    }

    QString m_home;
    QProcessEnvironment m_env;
    QProcess m_process;
    QByteArray m_buffer;
    QByteArray m_stderr;
    QList<QJsonObject> m_events;
};

} // namespace ZTest
