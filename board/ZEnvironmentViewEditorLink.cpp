// The board's side of an item editor's save: archiving, indexing, placing
// copies, following renames and refreshing the edited graphic. The editor
// library sits below the board, so the editor asks through its signals.

#include "ZEnvironmentView.h"

#include "ZBoardCommands.h"
#include "ZGraphicsItem.h"
#include "ZItem.h"
#include "ZItemRepository.h"
#include "ZNewItemMainWindow.h"

#include <QApplication>
#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QPointer>

namespace {

void refreshGraphic(ZGraphicsItem* graphic, bool showLabel, bool showImage)
{
    if (graphic && graphic->item())
        graphic->refreshAfterEdit(showLabel, showImage);
}

} // namespace

void ZEnvironmentView::connectItemEditor(ZNewItemMainWindow* editor)
{
    if (!editor)
        return;
    const QPointer<ZNewItemMainWindow> guarded = editor;
    connect(editor, &ZNewItemMainWindow::webArchiveRequested, this, &ZEnvironmentView::captureWebPage);
    connect(editor, &ZNewItemMainWindow::itemFileWritten, this, [this, guarded](std::shared_ptr<ZItem> item) {
        if (!item)
            return;
        if (m_itemIndex)
            m_itemIndex->upsertItem(item.get());
        // An item edited from the search results without being on this board
        // does not become part of this environment by its save.
        bool offBoard = false;
        if (guarded && guarded->graphic())
            offBoard = !holdsGraphic(guarded->graphic());
        if (!offBoard || (guarded && guarded->isNewItem))
            insertItemDbEnv(item->filename);
        updateSearchWindowItem(item.get());
        if (offBoard)
            guarded->forgetGraphic();
    });
    connect(editor, &ZNewItemMainWindow::itemCopySaved, this, [this](std::shared_ptr<ZItem> copy) {
        if (!copy)
            return;
        if (m_itemIndex)
            m_itemIndex->upsertItem(copy.get());
        itemAdded(copy);
    });
    connect(editor, &ZNewItemMainWindow::itemRenamed, this, [](const QString& oldName, const QString& newName) {
        // Every open board follows, not only the one that opened the editor.
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget* window : windows) {
            const QList<ZEnvironmentView*> boards = window->findChildren<ZEnvironmentView*>();
            for (ZEnvironmentView* board : boards)
                if (!board->m_offscreen)
                    board->adoptItemRename(oldName, newName);
        }
    });
    connect(editor, &ZNewItemMainWindow::itemEditSaved, this,
        [this](const QString& oldName, const QByteArray& oldBytes, const QString& newName, const QByteArray& newBytes) {
            // The save is one step of the board's history, so Undo gives it
            // back. The environment on disk already holds the step (a rename
            // rewrote it), so a board without unsaved changes stays so.
            if (m_undoStack && (oldName != newName || oldBytes != newBytes)) {
                const bool clean = m_undoStack->isClean();
                m_undoStack->push(new ZEditItemCommand(this, oldName, oldBytes, newName, newBytes));
                if (clean)
                    m_undoStack->setClean();
            }
        });
    connect(editor, &ZNewItemMainWindow::graphicRefreshRequested, this, &refreshGraphic);
}
