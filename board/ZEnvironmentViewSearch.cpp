// The board's search executor: the searches the search panel and the agent
// run on this board's index, and what a double click on a result asks of the
// board (open the target, reveal the item, open the item editor).
#include "ZEnvironmentView.h"

#include "ZItem.h"
#include "ZSearchExecutor.h"

void ZEnvironmentView::buildSearch()
{
    m_searchExecutor = new ZSearchExecutor(m_itemIndex, this);
    // The board's searches run on a worker: the window answers meanwhile.
    m_searchExecutor->setRunsInBackground(true);
    m_searchExecutor->setTargetUrlResolver([this](ZItem* item) { return setTargetUrl(item); });
    connect(m_searchExecutor, &ZSearchExecutor::executeTarget, this, [this](std::shared_ptr<ZItem> item) {
        if (item)
            executeTarget(std::move(item));
    });
    connect(m_searchExecutor, &ZSearchExecutor::requestEditModeToggle, this, &ZEnvironmentView::toggleEditMode);
    connect(m_searchExecutor, &ZSearchExecutor::zoomToItemInScene, this,
        [this](const QString& filename) { revealItem(filename); });
    connect(m_searchExecutor, &ZSearchExecutor::modifyItemInScene, this, &ZEnvironmentView::modifyItemInScene);
}

void ZEnvironmentView::runQuickSearch(const QHash<QString, QVariant>& criteria)
{
    if (!m_searchExecutor)
        return;
    m_searchExecutor->repository = m_itemIndex;
    m_searchExecutor->executeSearch(criteria, m_fileName, this, this, QString());
}

void ZEnvironmentView::updateSearchWindowItem(ZItem* item)
{
    if (m_searchExecutor)
        m_searchExecutor->updateSearchWindowItem(item);
}
