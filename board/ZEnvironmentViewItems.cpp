// Item operations other parts call on the board: opening an item's target,
// the search results' edit request, reloading graphics from their files,
// the DataTag Viewer window of the view-mode right click.
#include "ZEnvironmentView.h"

#include "ZGraphicsItem.h"
#include "ZItem.h"
#include "ZNewItemMainWindow.h"
#include "ZTreeView.h"

#include <QGraphicsScene>
#include <QMainWindow>
#include <QStyleFactory>

namespace {

constexpr int DataTagViewerMinWidth = 280;
constexpr int DataTagViewerMinHeight = 150;

} // namespace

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
        auto* offBoard = new ZGraphicsItem(item, m_currentScale, this);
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

ZTreeView* ZEnvironmentView::ensureDataTagViewer()
{
    if (m_dataTagWindow)
        return m_dataTagView;
    auto* window = new QMainWindow(this, Qt::Window);
    window->setWindowTitle(QStringLiteral("DataTag Viewer"));
    window->setMinimumSize(DataTagViewerMinWidth, DataTagViewerMinHeight);
    auto* tree = new ZTreeView(window);
    window->setCentralWidget(tree);
    // A widget does not own its style; this one goes with the window.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        fusion->setParent(window);
        tree->setStyle(fusion);
    }
    tree->installEventFilter(this);
    m_dataTagWindow = window;
    m_dataTagView = tree;
    return tree;
}
