// Item operations other parts call on the board: opening an item's target,
// the search results' edit request, reloading graphics from their files.
#include "ZEnvironmentView.h"

#include "ZGraphicsItem.h"
#include "ZItem.h"
#include "ZNewItemMainWindow.h"

#include <QGraphicsScene>

void ZEnvironmentView::executeTarget(std::shared_ptr<ZItem> item)
{
    openItemTarget(std::move(item), nullptr);
}

void ZEnvironmentView::modifyItemInScene(const QString& filename, bool addIfMissing)
{
    ZGraphicsItem* found = placed->topmostShowing(filename);
    if (!found) {
        if (!addIfMissing)
            return;
        std::shared_ptr<ZItem> item = ZItem::getItemFromStore(filename);
        if (!item)
            return;
        // Outside the scene: the editor works on it, the board does not show
        // it, and it goes with the editor.
        auto* offBoard = new ZGraphicsItem(item, &editMode, currentScale, this);
        offBoard->modifyItem(false);
        const QList<ZNewItemMainWindow*> editors = window()->findChildren<ZNewItemMainWindow*>();
        for (ZNewItemMainWindow* editor : editors) {
            if (editor->graphic() == offBoard) {
                connect(editor, &QObject::destroyed, this, [offBoard] { delete offBoard; });
                return;
            }
        }
        delete offBoard;
        return;
    }
    found->modifyItem(false);
}

void ZEnvironmentView::reloadAllSceneItems()
{
    const QList<ZGraphicsItem*> all = placed->allGraphicsTopmostFirst();
    for (ZGraphicsItem* graphic : all) {
        graphic->reloadItem();
        trimHeldPictures({graphic});
    }
}
