#include "ZIndexCheckpointer.h"

#include "ZLogging.h"

#include <QFile>

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace {

// Rounds in a row the log must stay the same, all of it checkpointed,
// before it is cut back: a pass or the fill that pauses between two commits
// for a moment is not taken for the end of the work.
constexpr int QuietRoundsBeforeTruncate = 2;

} // namespace

struct ZIndexCheckpointer::State
{
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool stop = false;
    bool asked = false;
    int rounds = 0;
    // Rounds begun, and the last of them that found all of the log in the
    // file (0 for none).
    int begun = 0;
    int copiedAllRound = 0;
    // Told at each round's end; called under the mutex, so that one
    // removed is never called after.
    std::map<int, std::function<void()>> listeners;
    int lastListener = 0;
    std::thread worker;
};

ZIndexCheckpointer::ZIndexCheckpointer(const QString& databasePath, int intervalMs)
    : m_state(std::make_unique<State>())
{
    const QByteArray path = QFile::encodeName(databasePath);
    const auto interval = std::chrono::milliseconds(qMax(1, intervalMs));
    m_state->worker = std::thread([state = m_state.get(), path, interval] { run(*state, path, interval); });
}

ZIndexCheckpointer::~ZIndexCheckpointer()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stop = true;
    }
    m_state->changed.notify_all();
    m_state->worker.join();
}

int ZIndexCheckpointer::roundNow()
{
    int begun = 0;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->asked = true;
        begun = m_state->begun;
    }
    m_state->changed.notify_all();
    return begun;
}

bool ZIndexCheckpointer::copiedAllSince(int rounds) const
{
    std::lock_guard lock(m_state->mutex);
    // A round already under way when the writer asked may have begun before
    // its commit: only the ones begun after it count.
    return m_state->copiedAllRound > rounds;
}

bool ZIndexCheckpointer::waitCopiedAllSince(int rounds, int timeoutMs) const
{
    std::unique_lock lock(m_state->mutex);
    return m_state->changed.wait_for(lock, std::chrono::milliseconds(qMax(0, timeoutMs)), [&] {
        return m_state->copiedAllRound > rounds || m_state->stop;
    }) && m_state->copiedAllRound > rounds;
}

int ZIndexCheckpointer::listenToRounds(std::function<void()> ended)
{
    std::lock_guard lock(m_state->mutex);
    const int id = ++m_state->lastListener;
    m_state->listeners.emplace(id, std::move(ended));
    return id;
}

void ZIndexCheckpointer::stopListening(int id)
{
    std::lock_guard lock(m_state->mutex);
    m_state->listeners.erase(id);
}

int ZIndexCheckpointer::roundsEnded() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->rounds;
}

bool ZIndexCheckpointer::waitForRounds(int rounds, int timeoutMs) const
{
    std::unique_lock lock(m_state->mutex);
    return m_state->changed.wait_for(
        lock, std::chrono::milliseconds(timeoutMs), [&] { return m_state->rounds >= rounds; });
}

void ZIndexCheckpointer::run(State& state, const QByteArray& path, std::chrono::milliseconds interval)
{
    sqlite3* db = nullptr;
    // Never made here: a file that is not there is not this one's to make.
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        qCWarning(lcDb).noquote() << "The index's log cannot be checkpointed:" << sqlite3_errmsg(db);
        sqlite3_close(db);
        db = nullptr;
    }
    // No waiting on a lock: whatever is busy now is tried again next round.
    if (db)
        sqlite3_busy_timeout(db, 0);
    int lastLog = -1;
    int quietRounds = 0;
    std::unique_lock lock(state.mutex);
    for (;;) {
        state.changed.wait_for(lock, interval, [&] { return state.stop || state.asked; });
        if (state.stop)
            break;
        state.asked = false;
        const int round = ++state.begun;
        lock.unlock();
        bool copiedAll = false;
        if (db) {
            int log = -1;
            int done = -1;
            // A connection finds the file's log when it first reads it.
            sqlite3_exec(db, "SELECT 1 FROM sqlite_master LIMIT 1", nullptr, nullptr, nullptr);
            const int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &done);
            copiedAll = rc == SQLITE_OK && done == log;
            quietRounds = rc == SQLITE_OK && log > 0 && done == log && log == lastLog ? quietRounds + 1 : 0;
            lastLog = log;
            if (quietRounds >= QuietRoundsBeforeTruncate
                && sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &log, &done) == SQLITE_OK) {
                quietRounds = 0;
                lastLog = 0;
            }
        }
        lock.lock();
        ++state.rounds;
        if (copiedAll)
            state.copiedAllRound = round;
        state.changed.notify_all();
        for (const auto& [id, ended] : state.listeners)
            ended();
    }
    lock.unlock();
    sqlite3_close(db);
}
