#pragma once

#include "ZAgentSession.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// The run journal: one compact JSON file per executing agent run in
// agent_journal/ under the data root, holding what undoing the run needs
// (the before-state and the icon restore commands). It is written before the
// run's first command and removed once the run's undo entry is stored; a
// file a crashed process left behind becomes an undo entry of its board's
// saved session at the next start. Widget-free; see each function for its
// thread.
class ZAgentJournal
{
public:
    ZAgentJournal() = delete;

    // The journal folder (created when missing) joined with runId + ".json".
    static QString journalPath(const QString& runId);

    // The journal object of a run starting now: version 1, the run id, this
    // process's id and instance, the local start time to the second, and
    // "source" only when not empty. GUI thread.
    static QJsonObject makeJournal(const QString& runId, const QString& activeEnv, const QString& promptSummary,
        const QJsonArray& executedCommands, const QJsonObject& beforeState, const QJsonArray& iconRestoreCmds,
        const QString& source);

    // Writes the object compactly to the file of its "runId" through the
    // atomic writer; false for an empty or unsafe run id or a failed write.
    // Any thread (the run's worker).
    static bool writeJournal(const QJsonObject& journal);

    // Removes the journal of a run; a missing file (or an empty run id) is no
    // error. False only when the file stays. GUI thread.
    static bool removeJournal(const QString& runId);

    // Stores the session compactly under sessionSettingsKey(envName) and
    // syncs the settings; true only when the sync reported no error.
    static bool storeSession(const QString& envName, const ZAgentSession& session);

    // The end of a run: the session holding the run's undo entry is stored
    // and synced first, and the journal removed only when that succeeded, so
    // a failed store leaves the journal for the next start to recover.
    // Returns whether the journal is gone. GUI thread.
    static bool finishJournal(const QString& runId, const QString& envName, const ZAgentSession& session);

    // Turns every journal left by another process into an undo entry
    // "… (recovered)" of its board's saved session and removes the file;
    // returns how many entries it added. Files of this process (its pid and
    // instance) stay. GUI thread, before any run of the process starts.
    static int recoverInterruptedRuns();

    // The recovery once per process (later calls return 0 and do nothing),
    // with an info line in lcFileIO when it added entries. GUI thread.
    static int recoverInterruptedRunsOnce();

    // A random id of this process, so a journal of an earlier process that
    // had the same pid (pid reuse in containers) is still recovered.
    static QString instanceId();
};
