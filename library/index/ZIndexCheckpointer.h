#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

// Copies the index's write-ahead log back into the index file from a thread
// and a connection of its own, every `intervalMs`, for as long as it lives.
// The index connection on the GUI thread never checkpoints (its commits only
// append to the log and never wait on the disk); this is where the log and
// then the file are synced. A checkpoint here is passive: it copies what is
// committed and never holds up a writer. Once the log has stayed the same
// for a while and all of it is in the file, the log is cut back to nothing,
// so that it does not keep the size of the largest pass; a writer busy at
// that moment makes it wait for a later round, never the writer.
//
// A file not in the write-ahead journal, or not there at all, is left alone.
// Made and destroyed on any thread; destroying it waits for a round under
// way to end.
class ZIndexCheckpointer
{
public:
    static constexpr int DefaultIntervalMs = 500;

    explicit ZIndexCheckpointer(const QString& databasePath, int intervalMs = DefaultIntervalMs);
    ~ZIndexCheckpointer();
    ZIndexCheckpointer(const ZIndexCheckpointer&) = delete;
    ZIndexCheckpointer& operator=(const ZIndexCheckpointer&) = delete;

    // Waits until at least `rounds` rounds have ended since it was made, or
    // `timeoutMs` has passed; whether they had.
    bool waitForRounds(int rounds, int timeoutMs) const;

    // A writer that wants its log copied soon (before it writes again, so
    // that its next transaction starts the log over from its beginning)
    // asks for a round now; the worker runs one at once rather than at the
    // end of its interval. Returns the rounds begun so far, to hand to
    // `copiedAllSince`.
    int roundNow();
    // Whether a round begun after the first `rounds` found all
    // of the log in the file: a writer's next transaction may then write
    // the log from its start (a reader still on an old snapshot may keep
    // it from that, never from going on).
    bool copiedAllSince(int rounds) const;
    // Waits, at most `timeoutMs`, until copiedAllSince(rounds) holds;
    // whether it did. Every round's end wakes it: no polling.
    bool waitCopiedAllSince(int rounds, int timeoutMs) const;

    // A waiter on a thread that must not block (the window's) is told of
    // each round's end instead: `ended` is called on the worker's thread
    // once a round has ended, after copiedAllSince sees it, until
    // stopListening with the id returned here; once that returns it is
    // never called again. It hands the news on and never blocks.
    int listenToRounds(std::function<void()> ended);
    void stopListening(int id);
    // Rounds ended since it was made.
    int roundsEnded() const;

private:
    struct State;
    static void run(State& state, const QByteArray& path, std::chrono::milliseconds interval);
    std::unique_ptr<State> m_state;
};
