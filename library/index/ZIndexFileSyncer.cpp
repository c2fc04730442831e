#include "ZIndexFileSyncer.h"

#include <QFile>
#include <QHash>
#include <QPair>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// One read-only descriptor for each index file (device and inode) this
// process has synced, kept until it exits; see the class comment.
int heldDescriptor(const QByteArray& path)
{
    static std::mutex mutex;
    static QHash<QPair<quint64, quint64>, int> held;
    struct stat status = {};
    if (::stat(path.constData(), &status) != 0)
        return -1;
    const QPair<quint64, quint64> key(quint64(status.st_dev), quint64(status.st_ino));
    std::lock_guard lock(mutex);
    const auto it = held.constFind(key);
    if (it != held.cend())
        return it.value();
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // Should another file have taken the path between the stat and the open,
    // this syncs that one under the old one's key: no harm, as neither is
    // ever closed.
    held.insert(key, fd);
    return fd;
}

void syncOnce(const QByteArray& database, const QByteArray& journal)
{
    const int fd = heldDescriptor(database);
    if (fd >= 0)
        ::fdatasync(fd);
    const int journalFd = ::open(journal.constData(), O_RDONLY | O_CLOEXEC);
    if (journalFd >= 0) {
        ::fdatasync(journalFd);
        ::close(journalFd);
    }
}

} // namespace

struct ZIndexFileSyncer::State
{
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    std::atomic<int> rounds{0};
};

ZIndexFileSyncer::ZIndexFileSyncer(const QString& databasePath, int intervalMs)
    : m_state(std::make_shared<State>())
{
    const QByteArray database = QFile::encodeName(databasePath);
    const QByteArray journal = database + "-journal";
    const auto interval = std::chrono::milliseconds(qMax(1, intervalMs));
    std::thread([state = m_state, database, journal, interval] {
        std::unique_lock lock(state->mutex);
        while (!state->wake.wait_for(lock, interval, [&] { return state->stop; })) {
            lock.unlock();
            syncOnce(database, journal);
            state->rounds.fetch_add(1);
            lock.lock();
        }
    }).detach();
}

ZIndexFileSyncer::~ZIndexFileSyncer()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stop = true;
    }
    m_state->wake.notify_all();
}

int ZIndexFileSyncer::roundsDone() const
{
    return m_state->rounds.load();
}
