// The view-mode right click on an item graphic: the item's DataTag values
// in the board's DataTag Viewer window, placed at the pointer and sized for
// its first rows.
#include "ZGraphicsItem.h"

#include "ZEnvironmentView.h"
#include "ZItem.h"
#include "ZTreeModel.h"
#include "ZTreeModelMime.h"
#include "ZTreeView.h"

#include <QApplication>
#include <QGraphicsSceneContextMenuEvent>
#include <QHeaderView>
#include <QMainWindow>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionViewItem>

#include <algorithm>

namespace {

// Rows past this count add nothing to the window height and are reached by scrolling.
constexpr int MaxSizedRows = 10;
constexpr int MaxHeight = 600;
constexpr int RowProbeHeight = 24;

} // namespace

// Reuses the board's one viewer window: old view state is cleared, the model refilled, the window
// shown, and only then are columns and rows measured for the final size.
void ZGraphicsItem::viewModeMenu(QGraphicsSceneContextMenuEvent* event)
{
    if (event->modifiers() != Qt::NoModifier || !m_view || !m_item) {
        event->ignore();
        return;
    }
    event->accept();
    ZEnvironmentView* board = m_view;
    // A visible side panel shows the item in its Info tab instead of the
    // floating viewer.
    if (ZBoardNavPanel* panel = board->navPanel(); panel && panel->panelWidget()->isVisible()) {
        panel->showItemDatatag(ZItem::peekItemFromStore(m_item->filename));
        return;
    }
    ZTreeView* tree = board->ensureDataTagViewer();
    QMainWindow* window = board->dataTagWindow();
    const QPoint at = event->screenPos();

    // The tree still has the scroll position and selection of the item shown before.
    tree->horizontalScrollBar()->setValue(0);
    tree->verticalScrollBar()->setValue(0);
    window->resize(100, 100);
    window->move(at + QPoint(10, 10));
    tree->clearSelection();

    ZTreeModel* model = tree->treeModel();
    const QString definition
        = libraryDir(QStringLiteral("dtg")).absoluteFilePath(m_item->datatagFilename + QStringLiteral(".dtg"));
    // The definition is loaded first, because the item's values are then inserted into that model.
    model->openFile(definition, 0, -1, QModelIndex(), false);
    model->insertItemData(m_item->effectiveDatatagValues());

    window->setWindowTitle(m_item->filename);
    tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    tree->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    window->showNormal();
    tree->resizeColumnToContents(0);

    // screenAt gives null for a point that lies on no screen.
    QScreen* screen = QApplication::screenAt(at);
    if (!screen)
        screen = QApplication::primaryScreen();
    const QRect available = screen->availableGeometry();
    const int c0 = tree->columnWidth(0);
    const int d = available.width() - c0;
    // With 1920 available and a first column of 150, d is 1770, so c1 is 400 - 40 = 360 and the
    // width 150 + 360 + 40 = 550. When d is 240 or less, c1 is a flat 200.
    const int c1 = d > 240 ? std::min(d, 400) - 40 : 200;
    const int width = std::min(c0 + c1 + 40, available.width());
    int height = tree->header()->height() + 25;
    QAbstractItemModel* proxy = tree->model();
    const int rows = std::min(model->rowCount(QModelIndex()), MaxSizedRows);
    for (int row = 0; row < rows; ++row) {
        QStyleOptionViewItem option;
        option.initFrom(tree);
        option.rect = QRect(0, 0, c0, RowProbeHeight);
        // Rows are counted in the source model but measured through the tree's own model, whose
        // indexes the delegate expects.
        const QModelIndex first = proxy->index(row, 0);
        const int h0 = tree->itemDelegate()->sizeHint(option, first).height();
        option.rect = QRect(0, 0, c1, RowProbeHeight);
        const int h1 = tree->itemDelegate()->sizeHint(option, proxy->index(row, 1)).height();
        // A row is as tall as its taller cell.
        height += std::max(h0, h1);
    }
    // For a right edge at 1919, a click at x 1700 and a width of 550, the window moves to 1369.
    // The outer max keeps its left edge on the screen.
    if (at.x() + width > available.right())
        window->move(std::max(available.right() - width, available.left()), window->y());
    // With the screen bottom at 1079, a click at y 900 and a height of 300, the result is 1079 -
    // 900 - 40 = 139.
    const int finalHeight
        = at.y() + height > available.bottom() ? available.bottom() - at.y() - 40 : std::min(height, MaxHeight);
    tree->setMinimumWidth(c0 + 160);
    window->resize(width, finalHeight);
    window->raise();
    window->activateWindow();
}
