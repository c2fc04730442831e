// Stands in for opening targets from the board until that lands; it only
// records the request.
#include "ZEnvironmentView.h"

#include "ZItem.h"
#include "ZLogging.h"

void ZEnvironmentView::openItemTarget(std::shared_ptr<ZItem> item, ZGraphicsItem*)
{
    qCDebug(lcEnv).noquote() << "openItemTarget:" << (item ? item->filename : QString());
}
