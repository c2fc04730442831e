#include "ZIndexPass.h"

#include "ZLogging.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QVariant>

#include <sqlite3.h>

#include <utility>

namespace {

bool inTransaction(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return false;
    sqlite3* own = *static_cast<sqlite3* const*>(handle.constData());
    return own && sqlite3_get_autocommit(own) == 0;
}

int& windowRowsLimit()
{
    static int rows = 0;
    return rows;
}

} // namespace

ZIndexPass::~ZIndexPass()
{
    // Only the outermost batch began a transaction; rolling it back before
    // the queued tasks (which hold the batches) go keeps the open window's
    // half-written rows out of the index. The windows committed before stay,
    // whole items each, and the next reconcile indexes the rest.
    for (const auto& weak : m_batches) {
        if (auto batch = weak.lock())
            batch->rollback();
    }
    m_tasks.clear();
}

void ZIndexPass::prepend(std::vector<Task> tasks)
{
    for (auto it = tasks.rbegin(); it != tasks.rend(); ++it)
        m_tasks.push_front(std::move(*it));
}

bool ZIndexPass::runNext()
{
    if (m_tasks.empty())
        return false;
    // Take the task out first: it may queue more in front of the rest.
    Task task = std::move(m_tasks.front());
    m_tasks.pop_front();
    task();
    return true;
}

std::shared_ptr<WriteBatch> ZIndexPass::openBatch(const QSqlDatabase& db)
{
    auto batch = std::make_shared<WriteBatch>(db);
    if (batch->began()) {
        m_db = db;
        m_windowAge.start();
        m_windowItems = 0;
    }
    m_batches.push_back(batch);
    return batch;
}

void ZIndexPass::setWindowRows(int rows)
{
    windowRowsLimit() = qMax(0, rows);
}

bool ZIndexPass::itemWritten()
{
    // Long enough that a window's commit stays a small part of its time,
    // short enough that no commit holds the window up noticeably.
    constexpr qint64 WindowMs = 2000;
    ++m_windowItems;
    if (!m_windowAge.isValid())
        return false;
    const int rows = windowRowsLimit();
    return (rows > 0 && m_windowItems >= rows) || m_windowAge.elapsed() >= WindowMs;
}

bool ZIndexPass::windowOpen() const
{
    if (m_paused || !m_db.isOpen())
        return false;
    for (const auto& weak : m_batches) {
        if (auto batch = weak.lock(); batch && batch->began())
            return true;
    }
    return false;
}

void ZIndexPass::runBeforeCommit()
{
    // Taken out before it runs: whatever it calls runs it no second time.
    if (Task task = std::exchange(m_beforeCommit, nullptr))
        task();
}

bool ZIndexPass::commitOpenWindow()
{
    m_windowItems = 0;
    m_windowAge.restart();
    if (!windowOpen())
        return false;
    runBeforeCommit();
    // A commit that fails leaves a window open: the rows stay in it and the
    // outermost batch commits them at the pass's end. Where SQLite rolled
    // the window back with its failure (a write error of the disk), a new
    // one opens, so that the rest of the pass is still written whole items
    // at a time rather than a statement at a time.
    if (!m_db.commit()) {
        qCWarning(lcDb).noquote() << "index pass: a window's commit failed:" << m_db.lastError().text();
        if (!inTransaction(m_db) && !m_db.transaction())
            qCWarning(lcDb).noquote() << "index pass: the next window did not open:" << m_db.lastError().text();
        return false;
    }
    return true;
}

void ZIndexPass::commitWindow()
{
    if (commitOpenWindow() && !m_db.transaction())
        qCWarning(lcDb).noquote() << "index pass: the next window did not open:" << m_db.lastError().text();
}

bool ZIndexPass::pauseWindow()
{
    if (!windowOpen())
        return m_db.isOpen() && !inTransaction(m_db);
    if (!commitOpenWindow())
        return false;
    m_paused = true;
    return true;
}

void ZIndexPass::resumeWindow()
{
    if (!m_paused)
        return;
    m_paused = false;
    m_windowItems = 0;
    m_windowAge.restart();
    // Until the outermost batch ends: it commits what the pass writes next.
    if (!m_db.transaction())
        qCWarning(lcDb).noquote() << "index pass: the next window did not open:" << m_db.lastError().text();
}
