#pragma once

#include "ZItemRepository.h"

#include <QElapsedTimer>
#include <QSqlDatabase>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

// The work of one rebuild or reconcile as a queue of small tasks (one file
// each, mostly), so the same pass can run straight through or a slice at a
// time from the event loop. A task may put further tasks at the front: a
// step lists its files when it starts and queues one task per file. Owned by
// the repository that runs it; GUI thread only.
class ZIndexPass
{
public:
    using Task = std::function<void()>;

    ZIndexPass() = default;
    ZIndexPass(const ZIndexPass&) = delete;
    ZIndexPass& operator=(const ZIndexPass&) = delete;
    // A pass given up before its end rolls its transaction back.
    ~ZIndexPass();

    void append(Task task) { m_tasks.push_back(std::move(task)); }
    // Puts the tasks before everything still queued, keeping their order.
    void prepend(std::vector<Task> tasks);
    // Runs the next task; false when none was left.
    bool runNext();
    bool isDone() const { return m_tasks.empty(); }

    // A batch that lives until `release` (normally the step's last task);
    // the pass rolls it back if it is given up first.
    std::shared_ptr<WriteBatch> openBatch(const QSqlDatabase& db);

    // The pass commits its rows in windows of a couple of seconds (or
    // `windowRows` items) rather than once at its end: a commit's cost grows
    // with what it wrote, and one commit of a whole library's rows stalled
    // the window for most of a second. An item's rows are always in one
    // window, so another connection sees whole items; the next reconcile
    // takes up whatever a pass given up part way left.
    // Counts one item written; true when the window is due to be committed.
    bool itemWritten();
    // Commits the outermost batch's transaction and opens the next window.
    void commitWindow();
    // Commits the open window and opens none until resumeWindow, so that
    // another connection may write meanwhile; false when the commit failed
    // and the window is still open.
    bool pauseWindow();
    void resumeWindow();
    // Whether the pass's rows go into a window of its own now, so that what
    // it writes stays unseen by other connections until the next commit.
    bool windowOpen() const;

    // Work the open window must hold before it is next committed, run
    // once: by the next commit, or by runBeforeCommit, whichever comes
    // first. A step that undoes something for a while (drops an index to
    // make it again at its end) puts it back here, so that no other
    // connection ever sees it undone.
    void setBeforeCommit(Task task) { m_beforeCommit = std::move(task); }
    void runBeforeCommit();

    // Items a window holds at most (0: only its age counts). Tests only.
    static void setWindowRows(int rows);

private:
    // Commits the open window, if one is; true when one was committed.
    bool commitOpenWindow();

    std::deque<Task> m_tasks;
    Task m_beforeCommit;
    std::vector<std::weak_ptr<WriteBatch>> m_batches;
    QSqlDatabase m_db;
    QElapsedTimer m_windowAge;
    int m_windowItems = 0;
    bool m_paused = false;
};
