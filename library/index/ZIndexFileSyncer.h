#pragma once

#include <QString>

#include <memory>

// Writes the index file's pages out to disk from a thread of its own, every
// `intervalMs`, for as long as it lives. A long transaction (a rebuild, the
// fill of the text indexes) leaves every page it wrote in the system's
// cache, and the commit's sync then writes all of them while the GUI thread
// waits; synced as they come, the commit finds little left to write. A sync
// only makes what was written durable sooner, so it changes nothing about
// what a transaction commits or rolls back.
//
// The file's descriptor is opened once for each file and never closed: a
// close of any descriptor of a file drops every lock this process holds on
// it, SQLite's included. The rollback journal beside it, which SQLite does
// not lock, is opened for each sync and closed again.
//
// Made and destroyed on any thread; destroying it never waits for a sync
// under way.
class ZIndexFileSyncer
{
public:
    static constexpr int DefaultIntervalMs = 500;

    explicit ZIndexFileSyncer(const QString& databasePath, int intervalMs = DefaultIntervalMs);
    ~ZIndexFileSyncer();
    ZIndexFileSyncer(const ZIndexFileSyncer&) = delete;
    ZIndexFileSyncer& operator=(const ZIndexFileSyncer&) = delete;

    // How many rounds of syncing have finished so far.
    int roundsDone() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};
