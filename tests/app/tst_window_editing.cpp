// The main window with its board being edited: changes the board makes
// outside the undo stack keep the window modified when the stack returns to
// its clean state, changes on the stack do not, and Control+E in the search
// results dock toggles the board's edit mode and the dock's frame together.
#include "tst_window_fixtures.h"

#include "ZBoardCommands.h"
#include "ZGraphicsItem.h"
#include "ZMiniMap.h"

#include <QCursor>
#include <QGraphicsScene>
#include <QTest>
#include <QUndoStack>
#include <QVBoxLayout>

using namespace WindowFixture;

namespace {

class WindowEditing : public WindowTest
{
protected:
    // Opens a saved board with two items in edit mode, for the tests that then change it. The
    // second picture sits (100, 20) from the first, so two 120-pixel pictures share an area of 20
    // by 100 pixels and their stacking order matters. Pending events are run before the window is
    // returned, so a test starts from a settled board.
    ZWindow* openTwo()
    {
        writeItem(QStringLiteral("left"));
        writeItem(QStringLiteral("right"), Qt::darkRed);
        // 120-pixel pictures 100 apart overlap.
        QList<ZItemPlacement> placements{{QStringLiteral("left"), 1.0, QSize(-1, -1), QPointF(100, 100)},
            {QStringLiteral("right"), 1.0, QSize(-1, -1), QPointF(200, 120)}};
        const QString path = envPath(QStringLiteral("Edit.env"));
        ZEnvironmentFile::write(path, ZEnvironmentData(), placements);
        ZWindow* window = windowFor(path);
        window->board()->setEditMode(true);
        pump();
        return window;
    }
};

TEST_F(WindowEditing, ABringForwardFromTheItemMenuKeepsTheWindowModifiedAfterUndoingToClean)
{
    ZWindow* window = openTwo();
    ZEnvironmentView* board = window->board();
    ASSERT_FALSE(window->isWindowModified());
    // This change puts no command on the undo stack, so the stack's clean state can't tell that
    // the board differs from its file.
    board->boardItems().at(0)->bringForward();
    ZGraphicsItem* moved = board->boardItems().at(0);
    // Pushing runs the command at once, and undoing it takes the stack from unclean back to clean.
    // That return is the moment at which the modified mark could be lost; without it the test
    // would prove nothing.
    window->undoStack()->push(new ZMoveCommand(board, {moved}, {moved->pos()}, {moved->pos() + QPointF(30, 0)}));
    window->undoStack()->undo();
    ASSERT_TRUE(window->undoStack()->isClean());
    EXPECT_TRUE(window->isWindowModified());
}

TEST_F(WindowEditing, AnUndoneAddLeavesTheWindowUnmodifiedWhileItemAddedMarksIt)
{
    ZWindow* window = openTwo();
    ZEnvironmentView* board = window->board();
    board->itemAddedWithUndo(ZItem::getItemFromStore(QStringLiteral("left")), QStringLiteral("Add Existing Item"));
    EXPECT_TRUE(window->isWindowModified());
    window->undoStack()->undo();
    EXPECT_FALSE(window->isWindowModified());

    board->itemAdded(ZItem::getItemFromStore(QStringLiteral("right")));
    // itemAdded leaves the stack as it was, so a command is pushed and undone to bring about the
    // return to clean. The mark has to outlive it, unlike after the undone add above.
    window->undoStack()->push(new MarkCommand);
    window->undoStack()->undo();
    EXPECT_TRUE(window->isWindowModified());
}

TEST_F(WindowEditing, ControlEInTheSearchDockTogglesBoardAndDockFrameTogether)
{
    ZWindow* window = newWindow();
    ZEnvironmentView* board = window->board();
    // The search results dock comes with the search; a focusable stand-in of that name.
    auto* dock = new QWidget(window);
    dock->setObjectName(QStringLiteral("searchDock"));
    dock->setFocusPolicy(Qt::StrongFocus);
    // As an event filter the board sees the dock's key events before the dock does, which is how a
    // chord typed in the dock can reach it.
    dock->installEventFilter(board);
    dock->setGeometry(0, 0, 50, 50);
    dock->show();
    QApplication::setActiveWindow(window);
    dock->setFocus(Qt::OtherFocusReason);
    pump();
    ASSERT_EQ(QApplication::focusWidget(), dock);

    QTest::keyClick(dock, Qt::Key_E, Qt::ControlModifier);
    EXPECT_TRUE(board->editMode());
    EXPECT_TRUE(dock->styleSheet().contains(QStringLiteral("QScrollArea{border-width: 2px;")));
    EXPECT_TRUE(dock->styleSheet().contains(QStringLiteral("QTableView{border-width: 2px;")));
    QTest::keyClick(dock, Qt::Key_E, Qt::ControlModifier);
    EXPECT_FALSE(board->editMode());
    EXPECT_TRUE(dock->styleSheet().isEmpty());
}

TEST_F(WindowEditing, TheReferenceDotGoesWhenControlMadeAShortcutOrWasReleased)
{
    ZWindow* window = newWindow();
    ZEnvironmentView* board = window->board();
    QApplication::setActiveWindow(window);
    board->setFocus(Qt::OtherFocusReason);
    pump();
    ASSERT_EQ(QApplication::focusWidget(), board);
    QCursor::setPos(board->mapToGlobal(board->rect().center()));
    QWidget* dot = board->panZoomControl();
    ASSERT_NE(dot, nullptr);

    // Each case starts with Control held and the dot showing, then runs its keys. The flag tells
    // whether those keys are also expected to toggle the edit mode.
    const struct
    {
        const char* what;
        std::function<void()> keys;
        bool editModeToggles;
    } cases[] = {
        // Control is still held: the window's shortcut took the chord.
        {"Control+E", [&] { QTest::keyPress(board, Qt::Key_E, Qt::ControlModifier); }, true},
        // A chord the board handles itself.
        {"Control+C", [&] { QTest::keyPress(board, Qt::Key_C, Qt::ControlModifier); }, false},
        {"Control released without a move", [&] { QTest::keyRelease(board, Qt::Key_Control); }, false},
    };
    for (const auto& c : cases) {
        // Read again in each round, because the first case leaves the mode toggled and the later
        // ones must compare with that new state.
        const bool editMode = board->editMode();
        QTest::keyPress(board, Qt::Key_Control);
        ASSERT_TRUE(dot->isVisible()) << c.what << ": Control alone places the reference point";
        c.keys();
        EXPECT_FALSE(dot->isVisible()) << c.what;
        EXPECT_EQ(board->editMode(), c.editModeToggles ? !editMode : editMode) << c.what;
        // Lets go of Control for the next round, since the first two cases leave it pressed. For
        // the third it is a second release.
        QTest::keyRelease(board, Qt::Key_Control);
        pump();
    }
}

} // namespace
