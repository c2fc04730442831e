// The board's search executor: the searches the search panel and the agent
// run on this board's index, and what a double click on a result asks of the
// board (open the target, reveal the item, open the item editor).
#include "ZEnvironmentView.h"

#include "ZItem.h"
#include "ZSearchExecutor.h"

void ZEnvironmentView::buildSearch()
{
    searchExecutor = new ZSearchExecutor(itemIndex, this);
    searchExecutor->setTargetUrlResolver([this](ZItem* item) { return setTargetUrl(item); });
    connect(searchExecutor, &ZSearchExecutor::executeTarget, this, [this](std::shared_ptr<ZItem> item) {
        if (item)
            executeTarget(std::move(item));
    });
    connect(searchExecutor, &ZSearchExecutor::requestEditModeToggle, this, &ZEnvironmentView::toggleEditMode);
    connect(searchExecutor, &ZSearchExecutor::zoomToItemInScene, this,
        [this](const QString& filename) { revealItem(filename); });
    connect(searchExecutor, &ZSearchExecutor::modifyItemInScene, this, &ZEnvironmentView::modifyItemInScene);
}

void ZEnvironmentView::runQuickSearch(const QHash<QString, QVariant>& criteria)
{
    if (!searchExecutor)
        return;
    searchExecutor->repository = itemIndex;
    searchExecutor->executeSearch(criteria, fileName, this, this, QString());
}

void ZEnvironmentView::updateSearchWindowItem(ZItem* item)
{
    if (searchExecutor)
        searchExecutor->updateSearchWindowItem(item);
}
