// Runs an agent probe program for a test: the probe reads this test's data
// root and a settings file of its own, gets the request lines on standard
// input, and its answer lines come back parsed.
#pragma once

#include "ZTestSupport.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTimer>

namespace ProbeRun {

struct Run
{
    QString program;
    QList<QByteArray> requests;
    QVariantMap settings;
    // Variables taken out of the probe's environment.
    QStringList unset;
};

// This thread's event loop keeps serving while the probe runs, so servers the
// test runs on it answer the probe. No answers when the probe did not start
// or end.
inline QList<QJsonObject> answers(const Run& run)
{
    const QString config = ZTest::scratchDir("probe-config");
    {
        QSettings file(config + "/Zelmor Software/Zelmor.conf", QSettings::IniFormat);
        for (auto it = run.settings.begin(); it != run.settings.end(); ++it)
            file.setValue(it.key(), it.value());
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", config);
    env.insert("ZELMOR_DATA_DIR", ZTest::dataRoot());
    for (const QString& name : run.unset)
        env.remove(name);
    QProcess probe;
    probe.setProcessEnvironment(env);
    QEventLoop loop;
    QObject::connect(&probe, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&probe, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer guard; // a generous limit against a hung probe, never a timing assumption
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    probe.start(run.program, {});
    for (const QByteArray& r : run.requests)
        probe.write(r + '\n');
    probe.closeWriteChannel();
    guard.start(240000);
    if (probe.state() != QProcess::NotRunning)
        loop.exec();
    if (probe.state() != QProcess::NotRunning) {
        probe.kill();
        probe.waitForFinished();
        return {};
    }
    QList<QJsonObject> answers;
    for (const QByteArray& line : probe.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            answers << QJsonDocument::fromJson(line).object();
    return answers;
}

} // namespace ProbeRun
