// The main window and its board's navigation and index: keys and the wheel
// reaching the board in view mode, the navigation-mode entries, the linked
// environment's waypoint, and the File menu's index commands across windows.
#include "tst_window_fixtures.h"

#include "ZBoardAnimation.h"
#include "ZBoardNavInput.h"
#include "ZBoardNavigation.h"
#include "ZGraphicsItem.h"
#include "ZItemRepository.h"
#include "ZTargetExecutor.h"
#include "ZUnusedItemsDialog.h"
#include "ZViewerRegistry.h"

#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QGraphicsScene>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimeLine>
#include <QTimer>
#include <QWheelEvent>

using namespace WindowFixture;

namespace {

// Looks at the entries directly in the named menu and does not go into submenus. The text has to
// match exactly, and nullptr means that no entry has it at the moment.
QAction* entry(ZWindow* window, const QString& menu, const QString& text)
{
    const QList<QAction*> bar = window->menuBar()->actions();
    for (QAction* top : bar) {
        if (!top->menu() || top->menu()->title() != menu)
            continue;
        const QList<QAction*> actions = top->menu()->actions();
        for (QAction* action : actions) {
            if (action->text() == text)
                return action;
        }
    }
    return nullptr;
}

// The limit counts rounds, not time: a round with nothing queued returns at once. The condition is
// tested before each round and once more at the end, so work finished in the last round still
// counts. It is called many times and should therefore have no side effects.
bool pumpUntil(const std::function<bool()>& done, int rounds = 2000)
{
    for (int i = 0; i < rounds && !done(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    return done();
}

// A pass that has not begun also reads as inactive, so pump() comes first to let a queued one
// start. A failed ASSERT leaves this helper but not the test that called it.
void waitForIndex(ZWindow* window)
{
    pump();
    ASSERT_TRUE(pumpUntil([window] { return !window->board()->itemIndex()->isPassActive(); }));
}

class WindowBoard : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // Items and environments left by earlier tests would show up in the index and upset the
        // exact lists of unused items below, so both folders go before each test.
        for (const char* folder : {"itm", "env"})
            QDir(QDir(ZM::dataRoot()).filePath(QLatin1String(folder))).removeRecursively();
    }
};

} // namespace

TEST_F(WindowBoard, KeysAndTheWheelReachTheBoardInViewMode)
{
    writeItem(QStringLiteral("kite"));
    // On a background, so that the wheel's step is not cut short by how far
    // out a board without one lets itself be zoomed (its items' own extent).
    QImage field(QSize(2000, 1000), QImage::Format_RGB32);
    field.fill(Qt::darkGreen);
    ASSERT_TRUE(field.save(envPath(QStringLiteral("field.png"))));
    ZEnvironmentData header;
    header.bgFilename = QStringLiteral("field.png");
    ZItemPlacement kite;
    kite.filename = QStringLiteral("kite");
    kite.pos = QPointF(100, 100);
    const QString path = envPath(QStringLiteral("Field.env"));
    ASSERT_TRUE(ZEnvironmentFile::write(path, header, {kite}));
    ZWindow* window = windowFor(path);
    QApplication::setActiveWindow(window);
    window->board()->setFocus(Qt::OtherFocusReason);
    pump();
    ZEnvironmentView* board = window->board();
    ASSERT_FALSE(board->editMode());
    // The keys below are sent to the window handle, from where Qt passes them to the focus widget.
    // Without the focus on the board they would not reach it.
    ASSERT_EQ(QApplication::focusWidget(), board);

    // Holding Shift starts a continuous zoom from the cursor, releasing it ends it.
    QTest::keyPress(window->windowHandle(), Qt::Key_Shift);
    EXPECT_TRUE(board->navInput()->panTimer()->isActive());
    QTest::keyRelease(window->windowHandle(), Qt::Key_Shift);
    EXPECT_FALSE(board->navInput()->panTimer()->isActive());
    // Control arms the land and take-off clicks.
    QTest::keyPress(window->windowHandle(), Qt::Key_Control);
    EXPECT_TRUE(board->navInput()->zoomClickArmed());
    QTest::keyRelease(window->windowHandle(), Qt::Key_Control);
    EXPECT_FALSE(board->navInput()->zoomClickArmed());

    const double before = board->currentScale();
    const QPoint at = board->viewport()->rect().center();
    // An angle delta of 120 is one notch of an ordinary wheel. Control is set in the event itself,
    // since the key was released above.
    QWheelEvent wheel(QPointF(at), QPointF(board->viewport()->mapToGlobal(at)), QPoint(), QPoint(0, 120), Qt::NoButton,
        Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(board->viewport(), &wheel);
    QTimeLine* line = board->navAnimation()->zoomTimeLine();
    // Jumps to the end of the zoom animation instead of waiting for it. One notch multiplies the
    // scale by 5/3, so 0.3 would become 0.5.
    line->setCurrentTime(line->duration());
    EXPECT_NEAR(board->currentScale(), before * 5.0 / 3.0, 1e-9);
}

TEST_F(WindowBoard, NavigationModeEntriesSwitchTheBoardAndFollowIt)
{
    ZWindow* window = newWindow();
    QAction* standard = entry(window, "View", "Standard Navigation");
    QAction* zelmor = entry(window, "View", "Zelmor Navigation");
    QAction* mouseOnly = entry(window, "View", "Zelmor Navigation (Mouse Only)");
    ASSERT_TRUE(standard && zelmor && mouseOnly);
    EXPECT_TRUE(zelmor->isChecked());

    mouseOnly->trigger();
    EXPECT_EQ(window->board()->navigationMode(), int(ZEnvironmentView::ZelmorMouseOnly));
    EXPECT_TRUE(mouseOnly->isChecked());
    // Here the mode changes on the board and not through an entry; the check mark and the stored
    // setting have to follow all the same.
    window->board()->setNavigationMode(ZEnvironmentView::StandardNavigation);
    EXPECT_TRUE(standard->isChecked());
    EXPECT_EQ(QSettings().value(QStringLiteral("navigationMode")).toInt(), 1);
}

TEST_F(WindowBoard, TheBoardHoldsTheWindowsPanelAndFullScreenActionsForItsViewModeMenu)
{
    ZWindow* window = newWindow();
    // The list holds guarded pointers, which turn null when an action is deleted, so each one is
    // checked before use.
    const QList<QPointer<QAction>>& held = window->board()->windowActions();
    ASSERT_EQ(held.size(), 4);
    // Navigation panel, agent panel, side panels, full screen: in that order.
    const QKeySequence keys[] = {QKeySequence(QStringLiteral("Ctrl+\\")), QKeySequence(QStringLiteral("Ctrl+Shift+A")),
        QKeySequence(QStringLiteral("Ctrl+B")), QKeySequence(Qt::Key_F11)};
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(held.at(i), nullptr) << i;
        EXPECT_EQ(held.at(i)->shortcut(), keys[i]) << i;
    }
    // The state before the trigger is kept and compared, so the check holds whether the dock
    // starts open or closed.
    const bool shown = window->navigationDock()->isVisible();
    held.at(0)->trigger();
    EXPECT_NE(window->navigationDock()->isVisible(), shown) << "the board's entry is the window's own action";
}

TEST_F(WindowBoard, ALinkedEnvironmentOpensAtItsWaypointOrJumpsThereWhenShown)
{
    ZWaypointStruct route;
    route.routeName = QStringLiteral("Walk");
    route.waypointOrder = {QStringLiteral("w1")};
    // The view is a zoom percentage and the scene point at its centre, as the checks below read
    // it: 10 percent around (300, 200).
    route.waypointViews.insert(QStringLiteral("w1"), {10.0, QPointF(300, 200)});
    QImage picture(QSize(2000, 1000), QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    ASSERT_TRUE(picture.save(envPath(QStringLiteral("sky.png"))));
    ZEnvironmentData header;
    header.bgFilename = QStringLiteral("sky.png");
    header.routes.insert(QStringLiteral("r1"), route);
    const QString path = envPath(QStringLiteral("Linked.env"));
    ASSERT_TRUE(ZEnvironmentFile::write(path, header, {}));
    // Route and waypoint are named by their keys in the header, "r1" and "w1", not by the route's
    // display name "Walk".
    const QHash<QString, QVariant> waypoint{
        {QStringLiteral("route"), QStringLiteral("r1")}, {QStringLiteral("waypoint"), QStringLiteral("w1")}};

    ZWindow* origin = newWindow();
    origin->openLinkedEnvironment(path, waypoint);
    ZWindow* linked = ZWindow::findByFilename(path);
    ASSERT_NE(linked, nullptr);
    ASSERT_NE(linked, origin);
    pump();
    ZEnvironmentView* board = linked->board();
    // Reads the scene point under the viewport's middle pixel, afresh at each call. Pixels count
    // from 0, so a width of 801 gives 400.
    const auto centre = [board] {
        const QWidget* vp = board->viewport();
        return board->mapToScene(QPoint((vp->width() - 1) / 2, (vp->height() - 1) / 2));
    };
    // The jump came before the scroll bars settled, which took a few pixels
    // of the viewport; the share shown is that of the waypoint all the same.
    EXPECT_NEAR(board->currentZoomPercent(), 10, 0.2);
    EXPECT_LE(QLineF(centre(), QPointF(300, 200)).length(), 3.0);

    // Moves the board away from the waypoint, so that opening the link again has something to
    // undo.
    board->jumpToWaypoint(QPointF(900, 500), 50);
    origin->openLinkedEnvironment(path, waypoint);
    // The environment is already open, so its window is used again and the count stays at two.
    // With no new window to lay out, the scale can be compared exactly and the centre more tightly
    // than before.
    EXPECT_EQ(ZWindow::windows().size(), 2);
    EXPECT_DOUBLE_EQ(board->currentScale(), board->computeScaleForPercent(10));
    EXPECT_LE(QLineF(centre(), QPointF(300, 200)).length(), 1.0);
}

TEST_F(WindowBoard, RefreshDatabaseEntryRebuildsTheIndexAfterTheQuestion)
{
    ZWindow* window = newWindow();
    // The first pass has to be over before the item is written; otherwise that pass might pick it
    // up and the refresh would prove nothing.
    waitForIndex(window);
    writeItem(QStringLiteral("late"));
    QAction* refresh = entry(window, "File", "Refresh Database");
    ASSERT_NE(refresh, nullptr);
    prompt->answers = {ZPrompt::Yes};
    refresh->trigger();
    // The rebuild goes on in the event loop after trigger() returns. The first question asks for
    // consent and the second message reports the end, so two of them mean that the index is ready.
    ASSERT_TRUE(pumpUntil([this] { return prompt->asked.size() == 2; }));
    EXPECT_EQ(questionTitles(), (QStringList{"Refresh Database", "Refresh Database"}));
    EXPECT_EQ(prompt->asked.at(1).text, QStringLiteral("Refresh Complete"));
    EXPECT_TRUE(window->board()->itemIndex()->envsContainingItem(QStringLiteral("late")).isEmpty());
    // No environment holds the new item, so it counts as unused. The index lists it without the
    // ".itm" ending.
    EXPECT_EQ(window->board()->itemIndex()->unusedItemFilenames(), (QList<QString>{"late"}));
}

TEST_F(WindowBoard, RemoveUnusedItemsEntrySparesAnItemThatAnotherWindowShows)
{
    writeItem(QStringLiteral("loose"));
    writeItem(QStringLiteral("shown"));
    ZWindow* first = newWindow();
    ZWindow* second = newWindow();
    waitForIndex(first);
    waitForIndex(second);
    // The other window shows the item on a board it never saved.
    ZEnvironmentView* otherBoard = second->board();
    ZItemPlacement placement;
    placement.filename = QStringLiteral("shown");
    ZGraphicsItem* graphic = otherBoard->createSceneItem(placement);
    ASSERT_NE(graphic, nullptr);
    // The scene takes over the item here. No environment file names "shown", so it is this open
    // board alone that can spare it.
    otherBoard->scene()->addItem(graphic);

    QStringList listed;
    // The handler is in place before the trigger, since the dialog runs inside it. No box is
    // touched before the click, so the listed item has to start out checked.
    onNextModal<ZUnusedItemsDialog>([&listed](ZUnusedItemsDialog* dialog) {
        for (int i = 0; i < dialog->list()->count(); ++i)
            listed.append(dialog->list()->item(i)->text());
        dialog->removeCheckedButton()->click();
    });
    QAction* clean = entry(first, "File", "Remove Unused Items");
    ASSERT_NE(clean, nullptr);
    clean->trigger();
    // The dialog shows file names with their ending, unlike the index. "shown" must be missing
    // from the list, not merely unchecked.
    EXPECT_EQ(listed, (QStringList{"loose.itm"}));
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_EQ(prompt->asked.at(0).title, QStringLiteral("Remove Unused Items"));
    EXPECT_EQ(prompt->asked.at(0).text, QStringLiteral("Removed 1 item(s)."));
    const QDir items = libraryFolder(QStringLiteral("itm"));
    EXPECT_FALSE(QFile::exists(items.filePath(QStringLiteral("loose.itm"))));
    EXPECT_TRUE(QFile::exists(items.filePath(QStringLiteral("shown.itm"))));
}
