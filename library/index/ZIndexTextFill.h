#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

struct sqlite3;
class ZIndexCheckpointer;

// Lets the window's writes to the index in ahead of the background fill,
// which writes the same file from a connection of its own. Installed as the
// busy handler of the window's connection: a write that finds the file held
// asks the fill to commit at its next step and waits for that commit (woken
// by it, not by polling), for at most WaitMs in all, as SQLite's own busy
// timeout of the connection did. The fill gives the writer a moment after
// such a commit before its next transaction, so that the window's write is
// never starved by the fill taking the file straight back.
class ZIndexWriteTurns
{
public:
    static constexpr int WaitMs = 5000;

    ZIndexWriteTurns() = default;
    ZIndexWriteTurns(const ZIndexWriteTurns&) = delete;
    ZIndexWriteTurns& operator=(const ZIndexWriteTurns&) = delete;

    // On the thread of `db`; `release` before this object goes.
    void install(sqlite3* db);
    static void release(sqlite3* db);

    // The fill's side: whether a writer waits for the file.
    bool asked() const { return m_asked.load(std::memory_order_acquire); }
    // After each of the fill's commits: a writer that asked is woken, and
    // the fill waits a moment for it to take the file.
    void committed();

private:
    static int busy(void* turns, int count);

    std::atomic<bool> m_asked{false};
    std::mutex m_mutex;
    std::condition_variable m_released;
    // When the waiting write first found the file held (its thread only).
    std::chrono::steady_clock::time_point m_since;
};

// Enters the value rows not yet in the text indexes into them, from a
// thread and a connection of its own, so that the window never waits on
// the text indexes' work (a step of theirs may take a few hundred
// milliseconds when FTS5 merges its segments). Each transaction is bounded
// by the time measured inside it and ends early when a writer waits (see
// ZIndexWriteTurns); each step moves the mark in the file with the rows it
// entered, so a fill stopped anywhere goes on from the mark when the index
// is opened again. When the log has outgrown its limit the next transaction
// waits for the checkpointer to copy it, so that it starts over.
//
// Made and destroyed on the window's thread; destroying it stops the fill
// at its next step and waits for its commit.
class ZIndexTextFill
{
public:
    enum class State { Running, Done, Failed, Stopped };
    // Called on the fill's thread after each transaction, and once at the
    // end with another state than Running.
    using Progress = std::function<void(int done, int total, State state)>;

    struct Settings
    {
        QString path;
        // A step's rows are sized to take about this.
        int stepMs = 30;
        // A transaction commits once it has run this long.
        int transactionMs = 250;
        qint64 logLimitBytes = 0;
        std::shared_ptr<ZIndexCheckpointer> checkpointer;
        std::shared_ptr<ZIndexWriteTurns> turns;
    };

    ZIndexTextFill(Settings settings, Progress progress);
    ~ZIndexTextFill();
    ZIndexTextFill(const ZIndexTextFill&) = delete;
    ZIndexTextFill& operator=(const ZIndexTextFill&) = delete;

private:
    void run();
    // Waits until the checkpointer copied the log in, or gives up.
    void awaitLogCopied();
    bool stopping() const { return m_stop.load(std::memory_order_acquire); }

    Settings m_settings;
    Progress m_progress;
    std::atomic<bool> m_stop{false};
    // When the last wait for the log gave up (a reader held it), 0 for none.
    std::chrono::steady_clock::time_point m_logGaveUp{};
    std::thread m_thread;
};
