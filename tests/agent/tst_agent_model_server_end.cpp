// The built program as a user runs it, its local model served by the
// stand-in llama server it starts itself, ended as a desktop session or a
// crash ends it: the server it started ends too, so the next start finds
// the port free.
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QThread>

#include <signal.h>

namespace {

// The children of `pid`, read from each of its threads.
QList<qint64> childrenOf(qint64 pid)
{
    QList<qint64> found;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task + QStringLiteral("/children")));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& child : file.readAll().simplified().split(' '))
            if (!child.isEmpty())
                found.append(child.toLongLong());
    }
    return found;
}

// True while `pid` runs: a zombie waiting for its reaper has ended.
bool running(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && close + 2 < text.size() && text.at(close + 2) != 'Z';
}

class ModelServerEnd : public ::testing::TestWithParam<int>
{
protected:
    void TearDown() override
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
        if (server > 0 && running(server))
            ::kill(pid_t(server), SIGKILL);
    }

    QProcess program;
    qint64 server = 0;
};

TEST_P(ModelServerEnd, TheModelServerEndsWithZelmor)
{
    const QString root = ZTest::scratchDir(QStringLiteral("server-end"));
    for (const char* folder : {"data", "home", "config/Zelmor Software"})
        ASSERT_TRUE(QDir().mkpath(root + QLatin1Char('/') + QLatin1String(folder)));
    const QString runtime = ZTest::socketScratchDir(QStringLiteral("rt"));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString model = root + QStringLiteral("/model.gguf");
    ASSERT_TRUE(ZTest::writeAll(model, "GGUF stand-in model"));
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    {
        QSettings conf(root + QStringLiteral("/config/Zelmor Software/Zelmor.conf"), QSettings::IniFormat);
        conf.setValue(QStringLiteral("hideEditTip"), true);
        conf.setValue(QStringLiteral("hideNavTip"), true);
        conf.setValue(QStringLiteral("agent/provider"), QStringLiteral("local"));
        conf.setValue(QStringLiteral("agent/localModelPath"), model);
        conf.setValue(QStringLiteral("agent/llamaServerPath"), QStringLiteral(ZM_STAND_IN_LLAMA_SERVER));
        conf.setValue(QStringLiteral("agent/llamaServerPort"), port);
        conf.setValue(QStringLiteral("updates/indexUrl"), QStringLiteral("http://127.0.0.1:9/Updates.xml"));
        conf.sync();
        ASSERT_EQ(conf.status(), QSettings::NoError);
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZELMOR_DATA_DIR"), root + QStringLiteral("/data"));
    env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("ZM_STANDIN_LOG"), root + QStringLiteral("/stand-in.log"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(ZM_PROGRAM_PATH), {});
    ASSERT_TRUE(program.waitForStarted(20000));

    // The program starts its model's server on its own.
    const QDeadlineTimer started(180000);
    while (server == 0 && !started.hasExpired()) {
        ASSERT_EQ(program.state(), QProcess::Running) << "the program ended early";
        for (qint64 child : childrenOf(program.processId())) {
            if (QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(child))
                == QFileInfo(QStringLiteral(ZM_STAND_IN_LLAMA_SERVER)).canonicalFilePath())
                server = child;
        }
        program.waitForFinished(100);
    }
    ASSERT_GT(server, 0) << "the model server was never started";

    ASSERT_EQ(::kill(pid_t(program.processId()), GetParam()), 0);
    ASSERT_TRUE(program.waitForFinished(60000));
    const QDeadlineTimer ended(60000);
    while (running(server) && !ended.hasExpired())
        QThread::msleep(50);
    EXPECT_FALSE(running(server)) << "the model server outlived Zelmor";
}

INSTANTIATE_TEST_SUITE_P(Signals, ModelServerEnd, ::testing::Values(SIGTERM, SIGKILL),
    [](const ::testing::TestParamInfo<int>& info) {
        return std::string(info.param == SIGTERM ? "Terminated" : "Killed");
    });

} // namespace
