// Editing a board as a user does, in a real window on the X server: edit
// mode with its red frame and the handles of the selected item, the item
// menu open, then a drag, undo, redo, save and reopen. Set
// ZM_EDIT_SCREENSHOT_DIR to a folder to keep the pictures.
#include "tst_board_edit_fixture.h"

#include "ZResizeHandles.h"

#include <QGraphicsSceneContextMenuEvent>
#include <QScreen>

using namespace BoardFixture;
using namespace BoardEdit;

namespace {

// Does nothing when the variable is unset or empty, or when the image is null. The result of the
// save is not checked, so a picture that cannot be written does not fail a test.
void keep(const QImage& image, const QString& name)
{
    const QString dir = qEnvironmentVariable("ZM_EDIT_SCREENSHOT_DIR");
    if (!dir.isEmpty() && !image.isNull())
        image.save(QDir(dir).filePath(name));
}

// Window id 0 grabs the whole screen. A popup menu is a top-level window of its own, so grabbing
// the board's window would leave it out.
QImage screenPicture()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

class BoardEditShowcase : public BoardEditTest
{
protected:
    void SetUp() override
    {
        BoardEditTest::SetUp();
        const struct
        {
            const char* name;
            QColor colour;
            QSize size;
            const char* label;
        } items[] = {
            {"Sunrise", QColor(240, 160, 60), QSize(240, 160), "Sunrise"},
            {"Harbour", QColor(60, 120, 200), QSize(200, 200), "Harbour"},
            {"Forest", QColor(50, 150, 80), QSize(160, 240), "Forest"},
        };
        for (const auto& spec : items) {
            ItemSpec item;
            item.image = solidImage(spec.size, spec.colour);
            item.label = QLatin1String(spec.label);
            item.labelForeground = Qt::white;
            writeItem(QLatin1String(spec.name), item);
        }
        // The tests pick items by their index in this list: 0 is Sunrise, 1 Harbour, 2 Forest.
        // Each size equals that of the item's image.
        openBoard({placedAt(QStringLiteral("Sunrise"), QPointF(80, 120), 1.0, QSize(240, 160)),
            placedAt(QStringLiteral("Harbour"), QPointF(400, 100), 1.0, QSize(200, 200)),
            placedAt(QStringLiteral("Forest"), QPointF(700, 150), 1.0, QSize(160, 240))});
        window->setWindowTitle(QStringLiteral("Zelmor - editing"));
        window->raise();
        window->activateWindow();
        pump();
    }
};

TEST_F(BoardEditShowcase, EditModeShowsTheFrameAndHandlesAndTheItemMenuOpensOverIt)
{
    ZGraphicsItem* harbour = graphic(1);
    click(viewPoint(harbour->sceneBoundingRect().center()));
    ASSERT_TRUE(harbour->isSelected());
    ASSERT_NE(harbour->sizeHandles(), nullptr);
    pump(50);
    const QImage edit = window->grab().toImage();
    // Kept before the colour checks, so the picture exists even when they fail.
    keep(edit, QStringLiteral("board-edit-mode.png"));
    // The red frame at the board's edge and a handle in the selection colour.
    const QColor edge = edit.pixelColor(1, ViewportHeight / 2);
    EXPECT_GT(edge.red(), 200);
    EXPECT_LT(edge.green(), 60);
    // The handle's scene point goes through viewport to window coordinates, because the picture
    // was grabbed from the window.
    const QPoint handle = board->mapTo(window.get(), viewPoint(handleScenePos(harbour, ZResizeHandle::BottomRight)));
    const QColor disc = edit.pixelColor(handle);
    EXPECT_EQ(disc, ZGraphicsItem::selectionColor());

    QStringList entries;
    // Must be armed before the event is sent: the menu's exec loop blocks sendEvent, and the timer
    // fires inside that loop, filling `entries` before the count is checked. If no menu shows, the
    // list stays empty and the count fails.
    onNextPopup([&](QMenu* menu) {
        pump(20);
        keep(screenPicture(), QStringLiteral("board-item-menu.png"));
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator())
                entries.append(action->text());
        }
    });
    // Sent straight to the scene, bypassing the view that would normally fill in both positions,
    // so they are set by hand.
    QGraphicsSceneContextMenuEvent event(QEvent::GraphicsSceneContextMenu);
    event.setScenePos(harbour->sceneBoundingRect().center());
    event.setScreenPos(board->viewport()->mapToGlobal(viewPoint(harbour->sceneBoundingRect().center())));
    QApplication::sendEvent(board->scene(), &event);
    EXPECT_EQ(entries.size(), 14);
}

TEST_F(BoardEditShowcase, EditUndoRedoSaveAndReopenKeepsWhatTheUserLastDid)
{
    ZGraphicsItem* forest = graphic(2);
    const QPoint from = viewPoint(forest->sceneBoundingRect().center());
    // At scale 1 a viewport pixel is one scene unit, so the four moves are (-25, 15) each. The
    // landing position is read back instead of assumed.
    drag(from, from + QPoint(-100, 60));
    const QPointF moved = forest->pos();
    ASSERT_NE(moved, QPointF(700, 150));
    stack->undo();
    EXPECT_EQ(forest->pos(), QPointF(700, 150));
    stack->redo();
    EXPECT_EQ(forest->pos(), moved);
    ZGraphicsItem* sunrise = graphic(0);
    sunrise->setSelected(true);
    // Drops whatever the drag left selected, so that the delete takes Sunrise alone.
    board->scene()->clearSelection();
    sunrise->setSelected(true);
    board->deleteSelected();
    ASSERT_TRUE(board->save());

    ASSERT_TRUE(board->open(board->fileName()));
    pump();
    QStringList names;
    for (ZGraphicsItem* g : board->boardItems())
        names.append(g->item()->filename);
    EXPECT_EQ(names, (QStringList{QStringLiteral("Harbour"), QStringLiteral("Forest")}));
    // Looked up by name, since `forest` points to an item from before the reopen.
    EXPECT_EQ(board->findSceneItem(QStringLiteral("Forest"))->pos(), moved);
    EXPECT_EQ(stack->count(), 0);
}

} // namespace
