#include "ZSharedLlamaServer.h"

#include "ZChildProcess.h"
#include "ZLogging.h"
#include "ZTestHooks.h"

#include <QHash>
#include <QProcess>

namespace {

QHash<int, ZSharedLlamaServer::Entry>& table()
{
    static QHash<int, ZSharedLlamaServer::Entry> entries;
    return entries;
}

ZSharedLlamaServer::Entry* find(int port)
{
    auto it = table().find(port);
    return it == table().end() ? nullptr : &*it;
}

void stopNow(QProcess* process)
{
    process->terminate();
    if (!process->waitForFinished(ZTestHooks::scaledMs(ZSharedLlamaServer::TerminateWaitMs))) {
        process->kill();
        process->waitForFinished(ZTestHooks::scaledMs(ZSharedLlamaServer::KillWaitMs));
    }
}

} // namespace

QProcess* ZSharedLlamaServer::acquire(int port)
{
    Entry& entry = table()[port];
    if (!entry.process) {
        entry.process = new QProcess;
        entry.state = std::make_shared<std::atomic<int>>(QProcess::NotRunning);
        entry.process->setProcessChannelMode(QProcess::MergedChannels);
        // Acquired on the GUI thread, which lives as long as Zelmor.
        ZChildProcess::endWithZelmor(*entry.process);
        QObject::connect(entry.process, &QProcess::stateChanged, entry.process,
            [state = entry.state](QProcess::ProcessState now) { state->store(now); });
        QProcess* process = entry.process;
        QObject::connect(process, &QProcess::readyReadStandardOutput, process, [process, port] {
            const QByteArray output = process->readAllStandardOutput();
            Entry* owner = find(port);
            if (!owner || owner->process != process)
                return;
            owner->outputTail += output;
            if (owner->outputTail.size() > OutputTailBytes)
                owner->outputTail = owner->outputTail.right(OutputTailBytes);
        });
    }
    ++entry.holderCount;
    return entry.process;
}

void ZSharedLlamaServer::release(int port)
{
    Entry* entry = find(port);
    if (!entry)
        return;
    if (--entry->holderCount > 0)
        return;
    QProcess* process = entry->process;
    table().remove(port);
    if (!process)
        return;
    if (process->state() != QProcess::NotRunning)
        stopNow(process);
    delete process;
}

bool ZSharedLlamaServer::ensureRunning(
    int port, const QString& program, const QStringList& arguments, QString* errorText)
{
    Entry* entry = find(port);
    if (!entry || !entry->process) {
        if (errorText)
            *errorText = QStringLiteral("llama-server has no holder on port ") + QString::number(port);
        return false;
    }
    QProcess* process = entry->process;
    if (process->state() != QProcess::NotRunning) {
        if (process->program() == program && process->arguments() == arguments)
            return true;
        qCInfo(lcUI).noquote() << "llama-server on port" << port << "restarts with other arguments";
        stopNow(process);
    }
    entry->outputTail.clear();
    process->setProgram(program);
    process->setArguments(arguments);
    process->start(QIODevice::ReadWrite);
    if (process->waitForStarted(ZTestHooks::scaledMs(StartWaitMs)))
        return true;
    if (errorText)
        *errorText = QStringLiteral("llama-server failed to start: ") + process->errorString();
    return false;
}

void ZSharedLlamaServer::stop(int port)
{
    Entry* entry = find(port);
    if (entry && entry->process && entry->process->state() != QProcess::NotRunning)
        stopNow(entry->process);
}

void ZSharedLlamaServer::stopProcess(QProcess* process)
{
    if (process)
        stopNow(process);
}

int ZSharedLlamaServer::holders(int port)
{
    const Entry* entry = find(port);
    return entry ? entry->holderCount : 0;
}

bool ZSharedLlamaServer::isRunning(int port)
{
    const Entry* entry = find(port);
    return entry && entry->process && entry->process->state() == QProcess::Running;
}

QProcess* ZSharedLlamaServer::process(int port)
{
    const Entry* entry = find(port);
    return entry ? entry->process : nullptr;
}

std::shared_ptr<const std::atomic<int>> ZSharedLlamaServer::stateMirror(int port)
{
    const Entry* entry = find(port);
    return entry ? entry->state : nullptr;
}

QByteArray ZSharedLlamaServer::outputTail(int port)
{
    Entry* entry = find(port);
    if (!entry || !entry->process)
        return QByteArray();
    // Output still buffered in the pipe belongs to the tail too.
    entry->outputTail += entry->process->readAllStandardOutput();
    if (entry->outputTail.size() > OutputTailBytes)
        entry->outputTail = entry->outputTail.right(OutputTailBytes);
    return entry->outputTail;
}

QString ZSharedLlamaServer::lastOutputLine(int port)
{
    const QList<QByteArray> lines = outputTail(port).trimmed().split('\n');
    return QString::fromUtf8(lines.last().trimmed());
}

int ZSharedLlamaServer::exitCode(int port)
{
    const Entry* entry = find(port);
    return entry && entry->process ? entry->process->exitCode() : 0;
}
