/*
 * Drives the main window by emitting the gamepad manager's signals, without a device, and checks
 * who gets each input: the open start menu, the widget holding the controller, a modal dialog or
 * the board. Every window listens to the same manager, so the active window decides which of them
 * reacts, and the tests activate a window and pump events before they send anything. Small
 * recorders note the calls and keys that arrive, while selection, scroll bars and dock widths show
 * what the board and window did. The later tests cover the panel widths, the back history, Escape,
 * quitting and the pointer.
 */
#include "tst_window_fixtures.h"

#include "ZControllerCursor.h"
#include "ZGamepadFocus.h"
#include "ZGamepadManager.h"
#include "ZGamepadReceiver.h"
#include "ZGamepadStartMenu.h"
#include "ZGraphicsItem.h"

#include <QDialog>
#include <QDockWidget>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace WindowFixture;

namespace {

// A viewer that records every controller call it gets.
class Recorder : public QWidget, public ZGamepadReceiver
{
public:
    QStringList calls;
    // The answer gamepadView() gives: true keeps the View button for the viewer, false hands it on
    // to the window, which then shows its panel.
    bool consumeView = false;
    void gamepadUp() override { calls << "up"; }
    void gamepadDown() override { calls << "down"; }
    void gamepadLeft() override { calls << "left"; }
    void gamepadRight() override { calls << "right"; }
    void gamepadA() override { calls << "a"; }
    void gamepadX() override { calls << "x"; }
    void gamepadY() override { calls << "y"; }
    void gamepadLB() override { calls << "lb"; }
    void gamepadRB() override { calls << "rb"; }
    bool gamepadView() override
    {
        calls << "view";
        return consumeView;
    }
    // Only the arrival of a stick or trigger call is noted, not its values.
    void gamepadLeftStick(float, float) override { calls << "leftStick"; }
    void gamepadRightStick(float, float) override { calls << "rightStick"; }
    void gamepadLeftTrigger(float) override { calls << "leftTrigger"; }
    void gamepadRightTrigger(float) override { calls << "rightTrigger"; }
};

// Overrides only the analogue calls, as the 3D viewers do at the least.
class AnalogueOnly : public QWidget, public ZGamepadReceiver
{
public:
    // Counts left stick calls only; the triggers are overridden but not counted.
    int sticks = 0;
    void gamepadLeftStick(float, float) override { ++sticks; }
    void gamepadLeftTrigger(float) override { }
    void gamepadRightTrigger(float) override { }
};

// Records the keys that reach a widget.
class KeyLog : public QObject
{
public:
    QStringList keys;
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Only presses are noted, so a press with its release gives one entry.
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            // The name comes from the key alone and Shift is added by hand, so Tab with Shift held
            // reads "Shift+Tab". A Backtab key would give a different name and fail the
            // comparison.
            QString name = QKeySequence(key->key()).toString();
            if (key->modifiers() & Qt::ShiftModifier)
                name.prepend(QStringLiteral("Shift+"));
            keys << name;
        }
        // The event is passed on, so Tab really moves the focus and Escape really closes the
        // dialog.
        return false;
    }
};

ZGamepadManager* pad()
{
    return ZGamepadManager::instance();
}

// Lets the tests put inputs into tables and loops. The stick clicks are not among them; tests that
// need those emit the signals themselves.
enum class Input {
    Up,
    Down,
    Left,
    Right,
    A,
    B,
    X,
    Y,
    LB,
    RB,
    View,
    Start,
    LeftStick,
    RightStick,
    LeftTrigger,
    RightTrigger
};

// Emits the signal that the manager would send for a real press. `rightStickHeld` goes only with
// the four d-pad signals and is ignored for everything else.
void send(Input input, bool rightStickHeld = false)
{
    ZGamepadManager* m = pad();
    switch (input) {
    case Input::Up:
        emit m->dpadUpPressed(rightStickHeld);
        break;
    case Input::Down:
        emit m->dpadDownPressed(rightStickHeld);
        break;
    case Input::Left:
        emit m->dpadLeftPressed(rightStickHeld);
        break;
    case Input::Right:
        emit m->dpadRightPressed(rightStickHeld);
        break;
    case Input::A:
        emit m->aPressed();
        break;
    case Input::B:
        emit m->bPressed();
        break;
    case Input::X:
        emit m->xPressed();
        break;
    case Input::Y:
        emit m->yPressed();
        break;
    case Input::LB:
        emit m->leftBumperPressed();
        break;
    case Input::RB:
        emit m->rightBumperPressed();
        break;
    case Input::View:
        emit m->viewPressed();
        break;
    case Input::Start:
        emit m->startPressed();
        break;
    case Input::LeftStick:
        // Half way to the right with no vertical part, so only the horizontal scroll bar is
        // expected to move.
        emit m->leftStickMoved(0.5f, 0.0f);
        break;
    case Input::RightStick:
        emit m->rightStickMoved(0.5f, 0.0f);
        break;
    case Input::LeftTrigger:
        emit m->leftTriggerMoved(0.5f);
        break;
    case Input::RightTrigger:
        emit m->rightTriggerMoved(0.5f);
        break;
    }
}

class WindowGamepad : public WindowTest
{
protected:
    ZWindow* shownWindow()
    {
        ZWindow* window = newWindow();
        // A fixed, wide window leaves room for the dock widths asked for in the tests, up to 640,
        // beside the board.
        window->setGeometry(50, 50, 1600, 900);
        window->show();
        // Input goes only to an active window, so one that is merely shown would ignore all that
        // is sent.
        QApplication::setActiveWindow(window);
        pump();
        return window;
    }

    // Two items left and right of the view's centre; "left" selected.
    void placeTwo(ZWindow* window)
    {
        // The items are written first, because the placements below refer to them only by name.
        writeItem(QStringLiteral("left"));
        writeItem(QStringLiteral("right"));
        ZEnvironmentView* board = window->board();
        // Both rectangles are made far larger than the two items. Otherwise the scene would fit
        // into the view, and neither centring on the origin nor scrolling by stick would have any
        // room.
        board->setSceneRect(-20000, -20000, 40000, 40000);
        board->scene()->setSceneRect(-20000, -20000, 40000, 40000);
        for (const auto& [name, x] :
            {std::pair{QStringLiteral("left"), -300.0}, std::pair{QStringLiteral("right"), 200.0}}) {
            ZItemPlacement placement;
            placement.filename = name;
            placement.pos = QPointF(x, -40);
            ZGraphicsItem* graphic = board->createSceneItem(placement);
            ASSERT_NE(graphic, nullptr);
            // From here on the scene owns the item, and selecting it works only once it is in a
            // scene.
            board->scene()->addItem(graphic);
            if (name == QLatin1String("left"))
                graphic->setSelected(true);
        }
        board->centerOn(0, 0);
        pump();
    }

    static QString selected(ZWindow* window)
    {
        // Gives the file name when exactly one item is selected and otherwise the count in
        // brackets, such as "<0>" for none. One comparison thus also catches a second item that
        // stayed selected.
        const QList<QGraphicsItem*> items = window->board()->scene()->selectedItems();
        auto* graphic = items.size() == 1 ? dynamic_cast<ZGraphicsItem*>(items.first()) : nullptr;
        return graphic ? graphic->item()->filename : QStringLiteral("<%1>").arg(items.size());
    }
};

} // namespace

TEST_F(WindowGamepad, AHeldReceiverGetsItsOperationsAndTheRestIsDropped)
{
    struct Case
    {
        Input input;
        QStringList calls;
    };
    const Case cases[] = {{Input::Up, {"up"}}, {Input::Down, {"down"}}, {Input::Left, {"left"}},
        {Input::Right, {"right"}}, {Input::Left, {"left"}}, {Input::A, {"a"}}, {Input::X, {"x"}}, {Input::Y, {"y"}},
        {Input::LB, {"lb"}}, {Input::RB, {"rb"}}, {Input::View, {"view"}}, {Input::LeftStick, {"leftStick"}},
        {Input::RightStick, {"rightStick"}}, {Input::LeftTrigger, {"leftTrigger"}},
        {Input::RightTrigger, {"rightTrigger"}}};
    ZWindow* window = shownWindow();
    placeTwo(window);
    // Lives on the stack and so is destroyed before TearDown() closes the window that holds it as
    // target.
    Recorder viewer;
    viewer.consumeView = true;
    window->acquireGamepad(&viewer);
    // Taken before the sticks are sent, since on a free board they would scroll it.
    const int scroll = window->board()->horizontalScrollBar()->value();
    for (const Case& c : cases) {
        viewer.calls.clear();
        // Sent as if the right stick were clicked in. The viewer must still get the plain d-pad
        // call, and the navigation panel must not react instead.
        send(c.input, true);
        EXPECT_EQ(viewer.calls, c.calls);
    }
    // The interface calls recorded here include none for stick clicks, so the check is that the
    // window does not act on them itself.
    emit pad()->leftStickClicked();
    emit pad()->rightStickClicked();
    EXPECT_EQ(selected(window), QStringLiteral("left")) << "the board got none of it";
    EXPECT_EQ(window->board()->horizontalScrollBar()->value(), scroll);
    EXPECT_FALSE(window->navigationDock()->isVisible())
        << "stick clicks do nothing while a viewer holds the controller";

    send(Input::Start);
    EXPECT_NE(window->startMenu(), nullptr) << "Start opens the menu over a held viewer";
    viewer.calls.clear();
    // Down moves the menu to its next entry, and the trigger must not slip past the menu to the
    // viewer.
    send(Input::Down);
    send(Input::LeftTrigger);
    EXPECT_TRUE(viewer.calls.isEmpty()) << "the open menu comes first";
    EXPECT_EQ(window->startMenu()->currentId(), QStringLiteral("playlist"));
    // B closes only the menu; the viewer beneath keeps the controller.
    send(Input::B);
    EXPECT_EQ(window->startMenu(), nullptr);
}

TEST_F(WindowGamepad, AReceiverOfOnlyTheAnalogueCallsIgnoresButtonsAndViewFallsThrough)
{
    ZWindow* window = shownWindow();
    AnalogueOnly viewer;
    window->acquireGamepad(&viewer);
    for (Input input : {Input::Up, Input::A, Input::X, Input::LB})
        send(input);
    // Makes sure that the panel seen next was opened by the View button.
    ASSERT_FALSE(window->anySidePanelVisible());
    send(Input::View);
    EXPECT_TRUE(window->navigationDock()->isVisible()) << "the default answer lets the window show its panel";
    // About 62 stick calls in a second of 16 ms ticks.
    for (int tick = 0; tick < 1000 / ZGamepadManager::PollIntervalMs; ++tick)
        send(Input::LeftStick);
    // 1000 / 16 is 62.5, which integer division cuts to 62. An exact count shows that no stick
    // call is dropped or merged with another.
    EXPECT_EQ(viewer.sticks, 62);
}

TEST_F(WindowGamepad, AModalDialogGetsTabShiftTabReturnAndEscapeWhileUpAndDownReachTheBoard)
{
    ZWindow* window = shownWindow();
    placeTwo(window);
    QDialog dialog(window);
    auto* layout = new QVBoxLayout(&dialog);
    auto* first = new QLineEdit(&dialog);
    auto* second = new QLineEdit(&dialog);
    layout->addWidget(first);
    layout->addWidget(second);
    KeyLog log;
    // Both fields are watched, because the keys go to whichever has the focus and the focus moves
    // during the test.
    first->installEventFilter(&log);
    second->installEventFilter(&log);
    dialog.setModal(true);
    // Shown without exec(), which would block; the test can then send input while the dialog is
    // modal.
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    first->setFocus();
    pump();
    ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
    ASSERT_TRUE(window->gamepadActive()) << "a window parented to the main window passes the gate";

    // Events are pumped after each input that should become a key, so that the key has arrived and
    // taken effect before it is checked.
    send(Input::Right);
    pump();
    EXPECT_EQ(log.keys, QStringList{"Tab"});
    EXPECT_EQ(dialog.focusWidget(), second);
    send(Input::Left);
    pump();
    EXPECT_EQ(dialog.focusWidget(), first);
    EXPECT_EQ(log.keys.last(), QStringLiteral("Shift+Tab"));
    send(Input::A);
    pump();
    EXPECT_EQ(log.keys.last(), QStringLiteral("Return"));
    send(Input::Up);
    send(Input::Down);
    // The three entries are Tab, Shift+Tab and Return from the steps before.
    EXPECT_EQ(log.keys.size(), 3) << "up and down are not keys for the dialog";
    // A line edit has no use for Escape and lets it travel up to the dialog, which rejects itself.
    send(Input::B);
    pump();
    EXPECT_EQ(log.keys.last(), QStringLiteral("Esc"));
    EXPECT_FALSE(dialog.isVisible()) << "Escape rejected the dialog";
}

TEST_F(WindowGamepad, AAnswersAMessageBoxWithItsDefaultButtonAndBCancelsIt)
{
    struct Case
    {
        Input input;
        QMessageBox::StandardButton result;
    };
    ZWindow* window = shownWindow();
    for (const Case c : {Case{Input::A, QMessageBox::No}, Case{Input::B, QMessageBox::Cancel}}) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Save Changes?"), QStringLiteral("Save?"),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, window);
        // The default is deliberately not the first button, so the result No shows that A follows
        // the default and not the order of the buttons.
        box.setDefaultButton(QMessageBox::No);
        int result = -1;
        // Registered before exec(), which does not return until the box has been answered from
        // inside this callback.
        ZTest::onNextModal<QMessageBox>([&](QMessageBox* shown) {
            // The box must be the active window before the input is sent, as the window checks
            // this before it lets anything through.
            QApplication::setActiveWindow(shown);
            send(c.input);
        });
        result = box.exec();
        EXPECT_EQ(result, c.result);
    }
}

TEST_F(WindowGamepad, TheBoardGetsTheRestAndTheRightStickClickModifiesTheDpad)
{
    ZWindow* window = shownWindow();
    placeTwo(window);
    ZEnvironmentView* board = window->board();
    // The same d-pad press is sent twice, first with the stick held and then without. The
    // selection moves only the second time.
    send(Input::Right, true);
    EXPECT_EQ(selected(window), QStringLiteral("left")) << "right with the right stick held nudges the dock";
    send(Input::Right);
    EXPECT_EQ(selected(window), QStringLiteral("right"));
    send(Input::Left);
    EXPECT_EQ(selected(window), QStringLiteral("left"));
    const int h = board->horizontalScrollBar()->value();
    send(Input::LeftStick);
    // Both sums count from the same starting value: the left stick scrolls by 11 and the right
    // stick then adds 2, for an equal deflection.
    EXPECT_EQ(board->horizontalScrollBar()->value(), h + 11);
    send(Input::RightStick);
    EXPECT_EQ(board->horizontalScrollBar()->value(), h + 13);
    send(Input::B);
    EXPECT_EQ(selected(window), QStringLiteral("<0>"));
    send(Input::View);
    EXPECT_TRUE(window->navigationDock()->isVisible());
    send(Input::Start);
    ASSERT_NE(window->startMenu(), nullptr);
    // The menu covers the whole inside of the window, not just the board.
    EXPECT_EQ(window->startMenu()->geometry(), window->rect());
}

TEST_F(WindowGamepad, InputBelongsOnlyToTheActiveWindowItsChildrenOrTheHolder)
{
    ZWindow* window = shownWindow();
    ZWindow* other = shownWindow();
    placeTwo(window);
    // Has no parent, so the window can accept it only as the holder of the controller, not as one
    // of its own children. The test deletes it below.
    auto* viewer = new Recorder;
    viewer->setWindowTitle(QStringLiteral("viewer"));
    viewer->show();

    QApplication::setActiveWindow(other);
    pump();
    EXPECT_FALSE(window->gamepadActive());
    // The signal reaches both windows, and the inactive one has to ignore it.
    send(Input::Right);
    EXPECT_EQ(selected(window), QStringLiteral("left")) << "another main window is active";

    window->acquireGamepad(viewer);
    QApplication::setActiveWindow(viewer);
    pump();
    EXPECT_TRUE(window->gamepadActive()) << "the holder's own window";
    EXPECT_FALSE(other->gamepadActive());
    send(Input::A);
    EXPECT_EQ(viewer->calls, QStringList{"a"});

    // B closes the holder and forgets it; the next B reaches the board.
    send(Input::B);
    EXPECT_FALSE(viewer->isVisible());
    EXPECT_EQ(window->gamepadTarget(), nullptr);
    // The viewer that was active is now hidden, so the main window is activated again before it
    // can take the second B.
    QApplication::setActiveWindow(window);
    pump();
    send(Input::B);
    EXPECT_EQ(selected(window), QStringLiteral("<0>"));
    delete viewer;

    // With none of the program's windows active, input is refused.
    QApplication::setActiveWindow(nullptr);
    EXPECT_FALSE(window->gamepadActive());
}

TEST_F(WindowGamepad, TheWidthCycleStepsThroughTheTableAndTheNudgeIsClamped)
{
    ZWindow* window = shownWindow();
    QDockWidget* dock = window->navigationDock();
    // The dock takes its new width only when the layout has run, so events are pumped before each
    // reading.
    const auto width = [dock] {
        pump();
        return dock->width();
    };
    window->cycleNavPanelWidth();
    ASSERT_TRUE(dock->isVisible());
    // Sets a known start for the cycle: 200, 320, 480, hidden, and then 200 again. The panel
    // restarts at the narrowest step, not at the width it had when it was hidden.
    window->resizeDocks({dock}, {200}, Qt::Horizontal);
    ASSERT_EQ(width(), 200);
    window->cycleNavPanelWidth();
    EXPECT_EQ(width(), 320);
    window->cycleNavPanelWidth();
    EXPECT_EQ(width(), 480);
    window->cycleNavPanelWidth();
    pump();
    EXPECT_FALSE(window->anySidePanelVisible()) << "past 400 every side panel hides";
    window->cycleNavPanelWidth();
    EXPECT_TRUE(dock->isVisible());
    EXPECT_EQ(width(), 200);

    window->resizeDocks({dock}, {630}, Qt::Horizontal);
    ASSERT_EQ(width(), 630);
    // 630 + 20 would be 650 and is held at 640; a second nudge at the limit changes nothing.
    window->nudgeNavPanelWidth(+20);
    EXPECT_EQ(width(), 640);
    window->nudgeNavPanelWidth(+20);
    EXPECT_EQ(width(), 640);
    window->resizeDocks({dock}, {170}, Qt::Horizontal);
    ASSERT_EQ(width(), 170);
    // 170 - 20 would be 150 and is held at 160.
    window->nudgeNavPanelWidth(-20);
    EXPECT_EQ(width(), 160);

    // Through the controller: d-pad left with the right stick click held widens.
    send(Input::Left, true);
    // Continues from the lower limit: 160 + 20 = 180.
    EXPECT_EQ(width(), 180);
}

TEST_F(WindowGamepad, TheBackHistoryRemembersTheShownEnvironmentOnly)
{
    const QString harbour = writeEnv(envPath(QStringLiteral("Harbour.env")));
    const QString pier = writeEnv(envPath(QStringLiteral("Pier.env")));
    ZWindow* window = windowFor(harbour);
    pump();
    ASSERT_EQ(window->board()->fileName(), harbour);
    // Opening the environment already shown must add nothing, or going back would lead to the same
    // place.
    window->openEnvironmentFromMenu(harbour);
    EXPECT_TRUE(window->backHistory().isEmpty()) << "the environment already shown";
    window->openEnvironmentFromMenu(pier);
    pump();
    // What is remembered is the environment being left, not the one being opened.
    EXPECT_EQ(window->backHistory(), QStringList{harbour});
    EXPECT_EQ(window->board()->fileName(), pier);

    window->openStartMenu();
    ASSERT_NE(window->startMenu(), nullptr);
    const QListWidget* list = window->startMenu()->mainList();
    EXPECT_EQ(list->count(), 11) << "the go-back entry is there";
    window->dismissStartMenu();
    flushDeletes();
    EXPECT_EQ(window->startMenu(), nullptr);

    window->goBack();
    pump();
    EXPECT_EQ(window->board()->fileName(), harbour);
    // Going back takes the entry off the list and does not add Pier in its place, so repeated
    // calls cannot swing between the two.
    EXPECT_TRUE(window->backHistory().isEmpty());
    window->goBack();
    EXPECT_EQ(window->board()->fileName(), harbour) << "an empty history does nothing";
}

TEST_F(WindowGamepad, EscapeLeavesEditModeBeforeItOpensTheStartMenu)
{
    ZWindow* window = shownWindow();
    window->board()->setEditMode(true);
    window->activateWindow();
    pump();
    // Each Escape does one thing: the first only ends edit mode, and the next one opens the menu.
    QTest::keyClick(window, Qt::Key_Escape);
    pump();
    EXPECT_FALSE(window->board()->editMode());
    EXPECT_EQ(window->startMenu(), nullptr);
    QTest::keyClick(window, Qt::Key_Escape);
    pump();
    ASSERT_NE(window->startMenu(), nullptr);
    // Sent to the menu itself, since the open menu handles its own Escape.
    QTest::keyClick(window->startMenu(), Qt::Key_Escape);
    flushDeletes();
    EXPECT_EQ(window->startMenu(), nullptr);
}

TEST_F(WindowGamepad, QuitAsksAboutUnsavedChangesAndCancelKeepsTheProgram)
{
    const QString harbour = writeEnv(envPath(QStringLiteral("Harbour.env")));
    ZWindow* window = windowFor(harbour);
    QApplication::setActiveWindow(window);
    pump();
    // The command does nothing, but pushing it leaves the stack no longer clean, which marks the
    // window as modified. The stack owns the command.
    window->undoStack()->push(new MarkCommand);
    ASSERT_TRUE(window->isWindowModified());
    // Scripted before the menu is used, because the question is answered at once when it is asked.
    prompt->answers = {ZPrompt::Cancel};
    send(Input::Start);
    ASSERT_NE(window->startMenu(), nullptr);
    send(Input::Up); // from the first row: stays
    // Nine steps lead from the first row to "quit" while the back history is empty; the go-back
    // entry would make the list longer.
    for (int i = 0; i < 9; ++i)
        send(Input::Down);
    ASSERT_EQ(window->startMenu()->currentId(), QStringLiteral("quit"));
    send(Input::A);
    EXPECT_TRUE(prompt->asked.isEmpty()) << "the first A only arms";
    send(Input::A);
    // A window that had closed in spite of Cancel would be destroyed here, so the checks below
    // would notice it.
    flushDeletes();
    EXPECT_EQ(questionTitles(), QStringList{"Save Changes?"});
    EXPECT_TRUE(ZWindow::windows().contains(window)) << "Cancel keeps the window and the program";
    EXPECT_TRUE(window->isVisible());
}

TEST_F(WindowGamepad, ActivityHidesThePointerClaimsShowThePillAndSuspensionReachesTheManager)
{
    ZWindow* window = shownWindow();
    ZWindow* other = shownWindow();
    ZControllerCursor* cursor = ZControllerCursor::instance();
    // The cursor object is shared by all windows, so each part of the test shows it again before
    // checking whether input hides it.
    cursor->show();

    QApplication::setActiveWindow(nullptr);
    pump();
    emit pad()->inputActivity();
    EXPECT_FALSE(cursor->isHidden()) << "no window of ours is active";
    QApplication::setActiveWindow(window);
    pump();
    emit pad()->inputActivity();
    EXPECT_TRUE(cursor->isHidden());
    cursor->show();

    ASSERT_EQ(ZWindow::lastActive(), window);
    // Both windows hear the claim, but only the last active one may show the pill.
    emit pad()->controllerClaimed(QStringLiteral("Second Pad"));
    EXPECT_TRUE(window->board()->contextPill()->isVisible());
    EXPECT_EQ(window->board()->contextPill()->text(), QStringLiteral("Second Pad has control"));
    EXPECT_FALSE(other->board()->contextPill()->isVisible()) << "only the last active window shows it";

    // The request starts at the board and must travel through the window to the manager, where
    // resuming the focus lifts it again.
    emit window->board()->gamepadSuspendRequested(true);
    EXPECT_TRUE(pad()->isSuspended());
    ZGamepadFocus::resume();
    EXPECT_FALSE(pad()->isSuspended()) << "taking the focus after the chord lets the controller in";
}
