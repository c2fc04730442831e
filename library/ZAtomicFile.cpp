#include "ZAtomicFile.h"

#include "ZDataRoot.h"
#include "ZLogging.h"
#include "ZTestHooks.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

QMutex& hookMutex()
{
    static QMutex m;
    return m;
}

std::function<bool(QSaveFile&)>& commitHook()
{
    static std::function<bool(QSaveFile&)> step;
    return step;
}

void syncFolder(const QString& absoluteFolder)
{
    const QByteArray folder = QFile::encodeName(absoluteFolder);
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void syncFolderOf(const QString& path)
{
    syncFolder(QFileInfo(path).absolutePath());
}

thread_local ZCommitOrder::Turn* currentTurn = nullptr;

// Why the last flush or sync of this thread failed ("No space left on
// device"): cancelling the save file replaces its own error text with one
// that says nothing of the cause.
thread_local QString failedSyncReason;

// Flushes and syncs the save file; on failure keeps the reason and cancels it.
bool flushAndSync(QSaveFile& file)
{
    if (!file.flush()) {
        failedSyncReason = file.errorString();
    } else if (::fsync(file.handle()) != 0) {
        failedSyncReason = QString::fromLocal8Bit(std::strerror(errno));
    } else {
        return true;
    }
    file.cancelWriting();
    return false;
}

} // namespace

ZCommitOrder::Turn::Turn(ZCommitOrder& order, qint64 first, int count)
    : m_order(order)
    , m_next(first)
    , m_end(first + std::max(count, 0))
    , m_outer(currentTurn)
{
    currentTurn = this;
}

ZCommitOrder::Turn::~Turn()
{
    m_order.finish(m_next, m_end);
    currentTurn = m_outer;
}

ZCommitOrder::~ZCommitOrder()
{
    syncFolders();
}

void ZCommitOrder::syncFolders()
{
    QSet<QString> folders;
    {
        QMutexLocker lock(&m_mutex);
        folders.swap(m_unsyncedFolders);
    }
    for (const QString& folder : std::as_const(folders))
        syncFolder(folder);
}

void ZCommitOrder::noteRenameIn(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    QMutexLocker lock(&m_mutex);
    m_unsyncedFolders.insert(folder);
}

void ZCommitOrder::giveUp(qint64 first, int count)
{
    finish(first, first + std::max(count, 0));
}

void ZCommitOrder::waitFor(qint64 number)
{
    QMutexLocker lock(&m_mutex);
    while (m_lowestOpen < number)
        m_changed.wait(&m_mutex);
}

bool ZCommitOrder::wasPutInPlace(qint64 number)
{
    QMutexLocker lock(&m_mutex);
    return m_putInPlace.contains(number);
}

void ZCommitOrder::finish(qint64 first, qint64 end, bool putInPlace)
{
    if (first >= end)
        return;
    QMutexLocker lock(&m_mutex);
    if (putInPlace)
        m_putInPlace.insert(first);
    for (qint64 n = first; n < end; ++n) {
        if (n >= m_lowestOpen)
            m_finished.insert(n);
    }
    while (m_finished.remove(m_lowestOpen))
        ++m_lowestOpen;
    m_changed.wakeAll();
}

bool ZTestHooks::defaultAtomicCommitStep(QSaveFile& file)
{
    // QSaveFile does not check that the data reached the disk; a failed sync
    // fails this attempt so the old file is kept.
    return flushAndSync(file) && file.commit();
}

void ZTestHooks::setAtomicCommitStep(std::function<bool(QSaveFile&)> step)
{
    QMutexLocker lock(&hookMutex());
    commitHook() = std::move(step);
}

bool writeFileAtomically(const QString& path, const std::function<bool(QIODevice*)>& writer, QString* error)
{
    static constexpr int retryDelaysMs[] = {25, 50, 100, 200, 400};
    std::function<bool(QSaveFile&)> step;
    {
        QMutexLocker lock(&hookMutex());
        step = commitHook();
    }
    // This write's number in its thread's commit order, if it has one; the
    // number is finished whatever becomes of the write.
    ZCommitOrder::Turn* turn = currentTurn;
    ZCommitOrder::Turn* const holder = turn;
    qint64 number = -1;
    bool last = false;
    if (turn && turn->m_next < turn->m_end) {
        number = turn->m_next++;
        last = std::exchange(turn->m_lastNext, false);
    } else {
        turn = nullptr;
    }
    bool putInPlace = false;
    const auto finishTurn = [&] {
        if (!turn)
            return;
        turn->m_order.finish(number, last ? turn->m_end : number + 1, putInPlace);
        if (last)
            turn->m_next = turn->m_end;
        turn = nullptr;
    };
    const auto finishOnReturn = qScopeGuard(finishTurn);
    // Says why an attempt failed, then waits before the next; false once the
    // attempts are spent.
    const auto retryAfter = [&](const QSaveFile& file, const QString& fallback, int attempt) {
        if (error) {
            const QString reason = std::exchange(failedSyncReason, QString());
            *error = !reason.isEmpty()  ? reason
                : file.errorString().isEmpty() ? fallback
                                               : file.errorString();
        }
        if (attempt >= int(std::size(retryDelaysMs)))
            return false;
        ZTestHooks::sleepMs(retryDelaysMs[attempt]);
        return true;
    };
    for (int attempt = 0;; ++attempt) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            if (error)
                *error = file.errorString();
            return false;
        }
        failedSyncReason.clear();
        if (!writer(&file)) {
            // A device error (a full disk) says more than the writer's refusal.
            const QString reason = file.error() != QFileDevice::NoError ? file.errorString() : QString();
            file.cancelWriting();
            if (error)
                *error = reason.isEmpty() ? QStringLiteral("stream error") : reason;
            return false;
        }
        bool synced = false;
        if (turn) {
            // The data reaches the disk beside the others; only the rename
            // waits. A failed sync fails this attempt, as in the commit step.
            synced = flushAndSync(file);
            if (!synced) {
                if (!retryAfter(file, QStringLiteral("sync failed"), attempt))
                    return false;
                continue;
            }
            turn->m_order.waitFor(number);
            if (turn->m_requires >= 0 && !turn->m_order.wasPutInPlace(turn->m_requires)) {
                file.cancelWriting();
                if (error)
                    *error = QStringLiteral("a file it depends on was not written");
                return false;
            }
        }
        // Data already synced is only renamed into place.
        const bool committed = step ? step(file) : synced ? file.commit() : ZTestHooks::defaultAtomicCommitStep(file);
        if (committed) {
            const bool ordered = turn != nullptr;
            putInPlace = true;
            finishTurn();
            // An ordered write's folder is synced with the others of its
            // order, so the sync holds up no rename after it and a folder
            // many files went to is synced once.
            if (ordered)
                holder->m_order.noteRenameIn(path);
            else
                syncFolderOf(path);
            return true;
        }
        if (!retryAfter(file, QStringLiteral("commit failed"), attempt))
            return false;
    }
}

bool isLeftoverSaveFile(const QString& fileName, const QStringList& suffixes)
{
    static const QRegularExpression pattern(QStringLiteral("\\.([A-Za-z0-9]+)\\.[A-Za-z0-9]{6}\\z"));
    const QRegularExpressionMatch match = pattern.match(fileName);
    return match.hasMatch() && match.capturedStart() > 0 && suffixes.contains(match.captured(1));
}

namespace {

// The files among `paths` some process of this user holds open, by the
// links of /proc/<pid>/fd; processes whose table cannot be read are passed
// over (the age guard covers them).
QSet<QString> heldOpen(const QSet<QString>& paths)
{
    QSet<QString> held;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (pid.isEmpty() || !pid.at(0).isDigit())
            continue;
        const QDir fds(proc.filePath(pid + QStringLiteral("/fd")));
        for (const QString& fd : fds.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
            const QString target = QFileInfo(fds.filePath(fd)).symLinkTarget();
            if (paths.contains(target))
                held.insert(target);
        }
    }
    return held;
}

} // namespace

int removeLeftoverSaveFiles(const QString& folder, const QStringList& suffixes, int minimumAgeSeconds)
{
    QDir dir(folder);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QSet<QString> candidates;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
        if (!isLeftoverSaveFile(name, suffixes))
            continue;
        const QFileInfo info(dir.filePath(name));
        if (info.isSymLink() || info.lastModified().toUTC().secsTo(now) < minimumAgeSeconds)
            continue;
        candidates.insert(info.canonicalFilePath());
    }
    if (candidates.isEmpty())
        return 0;
    const QSet<QString> inFlight = heldOpen(candidates);
    int removed = 0;
    for (const QString& path : std::as_const(candidates)) {
        if (!inFlight.contains(path) && QFile::remove(path))
            ++removed;
    }
    return removed;
}

int removeStaleLibrarySaveFiles()
{
    // Old enough that no save still at work can own it: a save of the
    // largest board takes seconds.
    constexpr int StaleAfterSeconds = 10 * 60;
    const QStringList suffixes{QStringLiteral("env"), QStringLiteral("itm"), QStringLiteral("dtg"),
        QStringLiteral("dtgh"), QStringLiteral("dtl")};
    int removed = 0;
    for (const char* folder : {"env", "itm", "itm/templates", "dtg"}) {
        const QString path = QDir(ZM::dataRoot()).filePath(QLatin1String(folder));
        const int here = removeLeftoverSaveFiles(path, suffixes, StaleAfterSeconds);
        if (here > 0)
            qCInfo(lcFileIO).noquote() << "removed" << here << "stale save file(s) a stopped save left in" << path;
        removed += here;
    }
    return removed;
}
