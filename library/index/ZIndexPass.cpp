#include "ZIndexPass.h"

#include "ZLogging.h"

#include <QSqlError>

namespace {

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

void ZIndexPass::commitWindow()
{
    m_windowItems = 0;
    m_windowAge.restart();
    bool open = false;
    for (const auto& weak : m_batches) {
        if (auto batch = weak.lock(); batch && batch->began())
            open = true;
    }
    if (!open || !m_db.isOpen())
        return;
    // A commit that fails leaves the transaction open: the rows stay in it
    // and the outermost batch commits them at the pass's end.
    if (!m_db.commit()) {
        qCWarning(lcDb).noquote() << "index pass: a window's commit failed:" << m_db.lastError().text();
        return;
    }
    if (!m_db.transaction())
        qCWarning(lcDb).noquote() << "index pass: the next window did not open:" << m_db.lastError().text();
}
