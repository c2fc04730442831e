#include "ZIndexPass.h"

ZIndexPass::~ZIndexPass()
{
    // Only the outermost batch began a transaction; rolling it back before
    // the queued tasks (which hold the batches) go keeps a half-done pass
    // out of the index.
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
    m_batches.push_back(batch);
    return batch;
}
