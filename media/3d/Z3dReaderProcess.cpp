#include "Z3dReaderProcess.h"

#include "ZChildProcess.h"

#include "Z3dModelStream.h"
#include "Z3dReaderProgram.h"
#include "ZBuildTree.h"
#include "ZLogging.h"
#include "ZTestHooks.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>

#include <sys/resource.h>

namespace {

// How often a waiting load looks at its cancel flag and at the program
// closing down; the reader's output and its end wake it at once.
constexpr int kPollMilliseconds = 50;

struct Hooks
{
    QMutex mutex;
    Z3dReaderProcess::Limits limits;
    bool ownProgram = false;
    QString program;
    // By path; the empty path stands for every file.
    QHash<QString, QString> faults;
};

Hooks& hooks()
{
    static Hooks h;
    return h;
}

Z3dModel unreadable()
{
    Z3dModel model;
    model.error = Z3dLoader::unreadableText();
    return model;
}

QString quoted(const QString& path)
{
    return QLatin1Char('"') + path + QLatin1Char('"');
}

bool isWithinBuildTree()
{
#ifdef ZM_BUILD_TREE
    return zmRunsFromBuildTree(QStringLiteral(ZM_BUILD_TREE));
#else
    return false;
#endif
}

QString describeEnd(const QProcess& process)
{
    if (process.exitStatus() == QProcess::CrashExit) {
        // QProcess gives the signal as the exit code of a crash.
        switch (process.exitCode()) {
        case SIGXCPU:
            return QStringLiteral("reached its CPU-time limit");
        case SIGABRT:
            return QStringLiteral("aborted");
        case SIGSEGV:
            return QStringLiteral("crashed (segmentation fault)");
        default:
            return QStringLiteral("died of signal %1").arg(process.exitCode());
        }
    }
    if (process.exitCode() == Z3dReaderProgram::kExitOutOfMemory)
        return QStringLiteral("reached its address-space limit");
    return QStringLiteral("ended with status %1").arg(process.exitCode());
}

// The import allocates and touches a hundred megabytes for a large model;
// in a fresh process every page of that is a fault. glibc's allocator asks
// for huge pages where the system gives them (transparent huge pages on
// request) and ignores the setting elsewhere.
QProcessEnvironment readerEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    static const QString key = QStringLiteral("GLIBC_TUNABLES");
    static const QString hugePages = QStringLiteral("glibc.malloc.hugetlb=1");
    const QString tunables = env.value(key);
    if (!tunables.contains(QLatin1String("glibc.malloc.hugetlb")))
        env.insert(key, tunables.isEmpty() ? hugePages : tunables + QLatin1Char(':') + hugePages);
    return env;
}

// The reader's output as the form's decoder takes it: waits for what is not
// there yet, and gives up when the load is cancelled, runs out of time or
// the reader has ended.
class ReaderOutput : public Z3dModelStream::Source
{
public:
    enum class End { Open, Closed, Cancelled, OutOfTime };

    ReaderOutput(QProcess& process, const QDeadlineTimer& deadline, const Z3dLoadCancel& cancel)
        : m_process(process)
        , m_deadline(deadline)
        , m_cancel(cancel)
    { }

    bool read(char* out, qsizetype size) override
    {
        while (size > 0) {
            if (m_process.bytesAvailable() > 0) {
                const qint64 got = m_process.read(out, size);
                if (got <= 0) {
                    m_end = End::Closed;
                    return false;
                }
                out += got;
                size -= qsizetype(got);
                continue;
            }
            if (!waitForMore())
                return false;
        }
        return true;
    }

    // Waits until the reader has more to say or has ended; false, with why,
    // when no more can come.
    bool waitForMore()
    {
        for (;;) {
            if ((m_cancel && m_cancel->load()) || QCoreApplication::closingDown()) {
                m_end = End::Cancelled;
                return false;
            }
            if (m_deadline.hasExpired()) {
                m_end = End::OutOfTime;
                return false;
            }
            const int wait = int(qMin(qint64(kPollMilliseconds), qMax(qint64(1), m_deadline.remainingTime())));
            if (m_process.waitForReadyRead(wait) || m_process.bytesAvailable() > 0)
                return true;
            if (m_process.state() == QProcess::NotRunning) {
                m_end = End::Closed;
                return false;
            }
        }
    }

    End end() const { return m_end; }

private:
    QProcess& m_process;
    const QDeadlineTimer& m_deadline;
    const Z3dLoadCancel& m_cancel;
    End m_end = End::Open;
};

void stop(QProcess& process)
{
    process.kill();
    process.waitForFinished(-1);
}

} // namespace

namespace Z3dReaderProcess {

QString programPath()
{
    {
        QMutexLocker lock(&hooks().mutex);
        if (hooks().ownProgram)
            return hooks().program;
    }
    static const QString name = QStringLiteral("zelmor-model-reader");
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(name);
    if (QFileInfo(beside).isExecutable())
        return QDir::cleanPath(beside);
#ifdef ZM_MODEL_READER_BUILT
    // Tests and benchmarks live elsewhere in the build tree; an installed
    // copy never looks outside its own folder.
    if (isWithinBuildTree() && QFileInfo(QStringLiteral(ZM_MODEL_READER_BUILT)).isExecutable())
        return QStringLiteral(ZM_MODEL_READER_BUILT);
#endif
    return QString();
}

Z3dModel read(const QString& path, const Z3dLoadCancel& cancel)
{
    Limits limits;
    QString fault;
    {
        QMutexLocker lock(&hooks().mutex);
        limits = hooks().limits;
        fault = hooks().faults.value(path, hooks().faults.value(QString()));
    }
    const QString program = programPath();
    if (program.isEmpty()) {
        qCWarning(lc3d).noquote() << "Z3dLoader: no zelmor-model-reader beside"
                                  << QCoreApplication::applicationFilePath() << "- cannot read" << quoted(path);
        return unreadable();
    }
    QStringList arguments;
    if (!fault.isEmpty())
        arguments << QStringLiteral("--test-fault=") + fault;
    // Whatever the file is called, it is not taken for an option.
    arguments << QStringLiteral("--") << path;

    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessEnvironment(readerEnvironment());
    // The reader's log lines join this program's; nothing piles up unread.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Started and waited for on this thread, so it ends with Zelmor.
    process.setChildProcessModifier([limits, parent = ::getpid()] {
        // Between fork and exec: only async-signal-safe calls.
        ZChildProcess::endWithParentInChild(parent);
        const rlimit space{rlim_t(limits.addressSpaceBytes), rlim_t(limits.addressSpaceBytes)};
        setrlimit(RLIMIT_AS, &space);
        // SIGXCPU at the soft limit, SIGKILL a second later.
        const rlimit cpu{rlim_t(limits.cpuSeconds), rlim_t(limits.cpuSeconds + 1)};
        setrlimit(RLIMIT_CPU, &cpu);
        const rlimit core{0, 0};
        setrlimit(RLIMIT_CORE, &core);
    });
    const QDeadlineTimer deadline(limits.wallMilliseconds);
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(qMax(qint64(1), deadline.remainingTime()))) {
        qCWarning(lc3d).noquote() << "Z3dLoader: could not start" << program << "-" << process.errorString();
        stop(process);
        return unreadable();
    }

    ReaderOutput output(process, deadline, cancel);
    Z3dModel model;
    qint64 length = 0;
    QString formFault = Z3dModelStream::decode(output, limits.formBytes, model, &length);
    if (formFault.isEmpty()) {
        // The form is whole: the reader has only to end, with nothing more
        // to say.
        while (output.end() == ReaderOutput::End::Open) {
            if (process.bytesAvailable() > 0) {
                formFault = QStringLiteral("bytes after the model");
                break;
            }
            output.waitForMore();
        }
    }
    switch (output.end()) {
    case ReaderOutput::End::Cancelled:
        stop(process);
        return unreadable();
    case ReaderOutput::End::OutOfTime:
        stop(process);
        qCWarning(lc3d).noquote() << "Z3dLoader: the reader of" << quoted(path) << "ran out of time after"
                                  << limits.wallMilliseconds << "ms";
        return unreadable();
    case ReaderOutput::End::Open:
        // The form was refused while the reader still ran.
        stop(process);
        break;
    case ReaderOutput::End::Closed:
        process.waitForFinished(-1);
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            qCWarning(lc3d).noquote() << "Z3dLoader: the reader of" << quoted(path) << describeEnd(process);
            return unreadable();
        }
        break;
    }
    if (!formFault.isEmpty()) {
        qCWarning(lc3d).noquote() << "Z3dLoader: refused the reader's answer for" << quoted(path) << "-" << formFault;
        if (length <= limits.formBytes)
            return unreadable();
        // A sound model, only too large: the user is told so.
        Z3dModel tooLarge;
        tooLarge.error = QStringLiteral("The model holds %1 MB of pictures and meshes, more than the %2 MB the viewer "
                                        "takes.")
                             .arg((length + (1 << 20) - 1) >> 20)
                             .arg(limits.formBytes >> 20);
        return tooLarge;
    }
    // The reader keeps its own log quiet; the failure goes into this
    // program's log.
    if (!model.error.isEmpty())
        qCWarning(lc3d).noquote() << "Z3dLoader: failed to load" << quoted(path) << "-" << model.error;
    return model;
}

} // namespace Z3dReaderProcess

void ZTestHooks::set3dReaderLimits(const Z3dReaderProcess::Limits& limits)
{
    QMutexLocker lock(&hooks().mutex);
    hooks().limits = limits;
}

void ZTestHooks::set3dReaderProgram(const QString& program)
{
    QMutexLocker lock(&hooks().mutex);
    hooks().ownProgram = true;
    hooks().program = program;
}

void ZTestHooks::set3dReaderFault(const QString& fault, const QString& forPath)
{
    QMutexLocker lock(&hooks().mutex);
    if (fault.isEmpty())
        hooks().faults.remove(forPath);
    else
        hooks().faults.insert(forPath, fault);
}

void ZTestHooks::reset3dReader()
{
    QMutexLocker lock(&hooks().mutex);
    hooks().limits = Z3dReaderProcess::Limits();
    hooks().ownProgram = false;
    hooks().program.clear();
    hooks().faults.clear();
}
