// How a main window ends and keeps its state: the close sequence with its
// question and log lines, the three window settings, full screen with the
// geometry restored, and the docks that double clicks cannot float.
#include "tst_window_fixtures.h"

#include "ZBoardCommands.h"
#include "ZGraphicsItem.h"
#include "ZItemRepository.h"
#include "ZTestHooks.h"

#include <QDockWidget>
#include <QFile>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <optional>

using namespace WindowFixture;

namespace {

// Each call builds a fresh QSettings with the application's default organisation and name.
// Returning the unnamed temporary works because C++17 builds it directly in the caller; QSettings
// can be neither copied nor moved.
QSettings settings()
{
    return QSettings();
}

// Looks through all descendants by object name, not by title, and gives null when no dock carries
// that name.
QDockWidget* dock(ZWindow* window, const QString& name)
{
    return window->findChild<QDockWidget*>(name);
}

using WindowClose = WindowTest;

TEST_F(WindowClose, AnUnmodifiedWindowClosesWithoutQuestionAndWritesItsSettings)
{
    const QString path = writeEnv(envPath(QStringLiteral("calm.env")));
    ZWindow* window = windowFor(path);
    pump();
    window->setGeometry(60, 70, 640, 480);
    pump();
    // Both snapshots are taken before the close, in the final position, because the stored bytes
    // are compared with them exactly.
    const QByteArray geometry = window->saveGeometry();
    const QByteArray state = window->saveState();
    UiLog log;
    // The pointer turns null when the window is destroyed. That is checked after flushDeletes(),
    // since a closed window may be deleted later than close() returns.
    QPointer<ZWindow> guard(window);
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(prompt->asked.isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("closeEvent: no unsaved changes, closing: \"%1\"").arg(path)));
    EXPECT_EQ(settings().value(QStringLiteral("windowGeometry")).toByteArray(), geometry);
    EXPECT_FALSE(settings().value(QStringLiteral("windowFullScreen")).toBool());
    // A missing key also reads as false through toBool(), so this line is what proves that the
    // flag was written.
    EXPECT_TRUE(settings().contains(QStringLiteral("windowFullScreen")));
    EXPECT_EQ(settings().value(QStringLiteral("windowState")).toByteArray(), state);
    flushDeletes();
    EXPECT_TRUE(guard.isNull());
}

// A window without a file goes through the same log line, with nothing between the quotes.
TEST_F(WindowClose, ANewWindowLogsAnEmptyPath)
{
    ZWindow* window = newWindow();
    UiLog log;
    window->close();
    EXPECT_TRUE(log.contains(QStringLiteral("closeEvent: no unsaved changes, closing: \"\"")));
}

TEST_F(WindowClose, CancelKeepsTheWindowOpenModifiedAndWritesNothing)
{
    const QString path = writeEnv(envPath(QStringLiteral("busy.env")));
    ZWindow* window = windowFor(path);
    pump();
    window->undoStack()->push(new MarkCommand);
    // The answer has to be in place before close(), which asks the question before it returns.
    prompt->answers = {ZPrompt::Cancel};
    UiLog log;
    EXPECT_FALSE(window->close());
    // Pending deletions run first, so a window wrongly queued for deletion would be missing from
    // the list compared next.
    flushDeletes();
    ASSERT_EQ(ZWindow::windows(), QList<ZWindow*>{window});
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_TRUE(log.contains(QStringLiteral("closeEvent: close cancelled by user for: \"%1\"").arg(path)));
    // A refused close must leave the settings alone. The keys are tested for absence, so the test
    // depends on starting without them.
    EXPECT_FALSE(settings().contains(QStringLiteral("windowState")));
    EXPECT_FALSE(settings().contains(QStringLiteral("windowGeometry")));
    EXPECT_FALSE(settings().contains(QStringLiteral("windowFullScreen")));
}

TEST_F(WindowClose, AnsweringNoDiscardsAndCloses)
{
    const QString path = writeEnv(envPath(QStringLiteral("drop.env")));
    // The bytes on disk before the change are the reference: answering No closes the window and
    // writes its settings, yet must leave the file identical.
    const QByteArray before = ZTest::readAll(path);
    ZWindow* window = windowFor(path);
    pump();
    window->undoStack()->push(new MarkCommand);
    prompt->answers = {ZPrompt::No};
    UiLog log;
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(log.contains(QStringLiteral("closeEvent: changes saved/discarded, closing: \"%1\"").arg(path)));
    EXPECT_TRUE(settings().contains(QStringLiteral("windowState")));
    EXPECT_EQ(ZTest::readAll(path), before);
}

TEST_F(WindowClose, AMinimisedWindowWritesOnlyItsDockLayout)
{
    ZWindow* window = newWindow();
    pump();
    window->showMinimized();
    pump();
    // Without a really minimised window the missing geometry below would prove nothing, so the
    // test stops here if the platform did not minimise it.
    ASSERT_TRUE(window->isMinimized());
    window->close();
    EXPECT_TRUE(settings().contains(QStringLiteral("windowState")));
    EXPECT_FALSE(settings().contains(QStringLiteral("windowGeometry")));
    EXPECT_FALSE(settings().contains(QStringLiteral("windowFullScreen")));
}

TEST_F(WindowClose, AFullScreenWindowKeepsTheLastWindowedGeometry)
{
    ZWindow* window = newWindow();
    window->setGeometry(30, 40, 700, 500);
    pump();
    // The geometry has to be taken before entering full screen, as saveGeometry() also records the
    // full screen state.
    const QByteArray windowed = window->saveGeometry();
    window->setFullScreen(true);
    pump();
    ASSERT_TRUE(window->isFullScreen());
    // Entering full screen already stores the windowed geometry, while the flag still reads false.
    // The flag turns true at the close, which leaves the stored geometry as it was.
    EXPECT_EQ(settings().value(QStringLiteral("windowGeometry")).toByteArray(), windowed);
    EXPECT_FALSE(settings().value(QStringLiteral("windowFullScreen")).toBool());

    window->close();
    EXPECT_TRUE(settings().value(QStringLiteral("windowFullScreen")).toBool());
    EXPECT_EQ(settings().value(QStringLiteral("windowGeometry")).toByteArray(), windowed);
}

TEST_F(WindowClose, WindowFillCoverCountsAsWindowed)
{
    ZWindow* window = newWindow();
    window->setFullScreen(true);
    pump();
    window->setProperty("zwindowfill_cover", true);
    // The settings are saved directly, without a close. With the property set, the saved flag
    // reads false although full screen was requested.
    window->saveWindowSettings();
    EXPECT_FALSE(settings().value(QStringLiteral("windowFullScreen")).toBool());
}

// --- full screen -------------------------------------------------------------

// A board of thousands of graphics, changed and saved on the way out: the
// file the window leaves holds every placement in the board's order with the
// change, and the index is closed whole, with no log or shared memory beside
// it.
TEST_F(WindowClose, ALargeBoardIsSavedWholeAndTheIndexClosedCleanWhenTheWindowGoes)
{
    constexpr int Items = 40;
    // The names repeat in a cycle, so each of the 40 items is placed 50 times; placement 1999 uses
    // large-39.
    constexpr int Placements = 2000;
    QStringList names;
    // The hue steps by 9 and ends at 39 * 9 = 351, within the 0 to 359 that fromHsv() accepts.
    for (int i = 0; i < Items; ++i)
        writeItem(QStringLiteral("large-%1").arg(i), QColor::fromHsv(i * 9, 200, 200));
    for (int i = 0; i < Placements; ++i)
        names.append(QStringLiteral("large-%1").arg(i % Items));
    const QString path = writeEnv(envPath(QStringLiteral("large.env")), names);
    ZWindow* window = windowFor(path);
    ZEnvironmentView* board = window->board();
    // The count of graphics is the sign that the board is complete; last() below is the final
    // placement only once all 2000 have joined.
    ASSERT_TRUE(QTest::qWaitFor([&] { return board->boardItems().size() == Placements; }, 60000));
    pump();

    // The topmost graphic moved, as a drag leaves it.
    ZGraphicsItem* moved = board->boardItems().last();
    const QPointF from = moved->pos();
    const QPointF to = from + QPointF(35, 60);
    moved->setPos(to);
    // Pushing a command runs its redo() at once, here on a graphic already at its target, so that
    // must leave it at the same place. The push also marks the window modified, which brings up
    // the question at the close.
    window->undoStack()->push(new ZMoveCommand(board, {moved}, {from}, {to}));
    ASSERT_TRUE(window->isWindowModified());
    prompt->answers = {ZPrompt::Yes};
    const QString index = ZItemRepository::libraryIndexPath();
    QPointer<ZWindow> guard(window);
    EXPECT_TRUE(window->close());
    flushDeletes();
    ASSERT_TRUE(guard.isNull());

    const std::optional<ZEnvironmentFile> saved = ZEnvironmentFile::read(path);
    ASSERT_TRUE(saved.has_value());
    ASSERT_EQ(saved->placements.size(), Placements);
    // Names are compared by position, so a lost, doubled or reordered placement shows up. ASSERT
    // stops at the first mismatch instead of reporting up to 2000.
    for (int i = 0; i < Placements; ++i)
        ASSERT_EQ(saved->placements.at(i).filename, names.at(i)) << "placement " << i;
    EXPECT_EQ(saved->placements.last().pos, to);
    // The neighbour of the moved graphic must keep its place: placement 1998 lies at x = 100 + 200
    // * 1998 = 399700, y = 100.
    EXPECT_EQ(saved->placements.at(Placements - 2).pos, QPointF(100 + 200 * (Placements - 2), 100));
    EXPECT_TRUE(QFile::exists(index));
    // SQLite keeps these two side files in write-ahead mode and removes them when the last
    // connection closes cleanly; a leftover points to a connection still open.
    EXPECT_FALSE(QFile::exists(index + QStringLiteral("-wal")));
    EXPECT_FALSE(QFile::exists(index + QStringLiteral("-shm")));
}

// A window closed while its board still opens goes once the open has
// stopped, never under it: the board gives up at its next turn.
TEST_F(WindowClose, AWindowClosedWhileItsBoardOpensGoesAfterTheOpenStops)
{
    constexpr int Items = 10;
    constexpr int Placements = 300;
    QStringList names;
    for (int i = 0; i < Items; ++i)
        writeItem(QStringLiteral("opening-%1").arg(i), QColor::fromHsv(i * 30, 200, 200));
    for (int i = 0; i < Placements; ++i)
        names.append(QStringLiteral("opening-%1").arg(i % Items));
    const QString path = writeEnv(envPath(QStringLiteral("opening.env")), names);
    // A graphic a slice: the window is closed while they join the board.
    ZTestHooks::setBoardEventTurnMs(0);
    // Serves as result and as guard: once it is set, further timer turns leave both the window and
    // the recorded count alone.
    QPointer<ZWindow> closed;
    qsizetype joinedAtClose = 0;
    QTimer turn;
    // With interval 0 the timer fires whenever the event loop gets a turn, which lets it run
    // between the slices of the open.
    turn.setInterval(0);
    QObject::connect(&turn, &QTimer::timeout, [&] {
        if (closed || ZWindow::windows().isEmpty())
            return;
        ZWindow* window = ZWindow::windows().first();
        // A window can be listed before it has a board, so the timer waits for a later turn.
        if (!window->board())
            return;
        joinedAtClose = window->board()->boardItems().size();
        // The limit is 300 / 3 = 100, so the close comes with at least 101 graphics joined,
        // clearly inside the open.
        if (joinedAtClose > Placements / 3) {
            // Set before close(), so that a timer turn during the close would return at the guard.
            closed = window;
            EXPECT_TRUE(window->close());
        }
    });
    // The timer has to run before windowFor(), because the board opens inside that call.
    turn.start();
    QPointer<ZWindow> window(windowFor(path));
    turn.stop();
    // The hook outlives this test, so it is set back ahead of the ASSERTs, which could leave the
    // function early.
    ZTestHooks::setBoardEventTurnMs(-1);
    ASSERT_TRUE(closed && closed == window.data()) << "closed while the board opened";
    // Still there when the open has returned; the graphics stopped joining
    // where the window was closed.
    ASSERT_FALSE(window.isNull());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->board()->boardItems().size(), joinedAtClose);
    EXPECT_TRUE(prompt->asked.isEmpty()) << "the given-up open tells nothing";
    // The window goes in a later turn of the event loop, so its end is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 10000));
    EXPECT_TRUE(ZWindow::windows().isEmpty());
    EXPECT_FALSE(ZItem::isItemInStore(QStringLiteral("opening-0")));
}

using WindowFullScreen = WindowTest;

TEST_F(WindowFullScreen, LeavingRestoresTheGeometryFromBeforeEntering)
{
    ZWindow* window = newWindow();
    const QRect windowed(50, 60, 720, 540);
    window->setGeometry(windowed);
    pump();
    window->toggleFullScreen();
    pump();
    ASSERT_TRUE(window->isFullScreen());
    // While the window is full screen geometry() describes the screen-filling size, so the earlier
    // rectangle is asked for separately.
    EXPECT_EQ(window->normalGeometryBeforeFullScreen(), windowed);
    window->toggleFullScreen();
    pump();
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_EQ(window->geometry(), windowed);
}

TEST_F(WindowFullScreen, RequestsForTheCurrentStateChangeNothing)
{
    ZWindow* window = newWindow();
    const QRect windowed(10, 20, 600, 400);
    window->setGeometry(windowed);
    pump();
    // Leaving full screen while windowed must do nothing, not even store a geometry.
    window->setFullScreen(false);
    pump();
    EXPECT_EQ(window->geometry(), windowed);
    EXPECT_FALSE(settings().contains(QStringLiteral("windowGeometry")));

    window->setFullScreen(true);
    pump();
    const QByteArray stored = settings().value(QStringLiteral("windowGeometry")).toByteArray();
    // A second request must not be taken as a new entry: that would record the full screen
    // rectangle as the one to restore.
    window->setFullScreen(true);
    pump();
    EXPECT_EQ(window->normalGeometryBeforeFullScreen(), windowed);
    EXPECT_EQ(settings().value(QStringLiteral("windowGeometry")).toByteArray(), stored);
}

TEST_F(WindowFullScreen, ScrollBarsAreOffOnlyInFullScreen)
{
    ZWindow* window = newWindow();
    pump();
    window->setFullScreen(true);
    pump();
    EXPECT_EQ(window->board()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(window->board()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    window->setFullScreen(false);
    pump();
    EXPECT_EQ(window->board()->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

// --- docks and activation ----------------------------------------------------

using WindowDocks = WindowTest;

TEST_F(WindowDocks, DoubleClicksOnADockNeverFloatIt)
{
    ZWindow* window = newWindow();
    pump();
    for (const char* name : {"navDock", "agentDock", "searchDock"}) {
        QDockWidget* side = dock(window, QLatin1String(name));
        side->show();
        pump();
        // A point near the top left corner, in the dock's title bar, where a double click normally
        // floats a QDockWidget.
        const QPointF title(10, 5);
        QMouseEvent click(QEvent::MouseButtonDblClick, title, side->mapToGlobal(title), Qt::LeftButton, Qt::LeftButton,
            Qt::NoModifier);
        // sendEvent() delivers straight to the dock and takes no ownership, so the event can live
        // on the stack.
        QApplication::sendEvent(side, &click);
        pump();
        EXPECT_FALSE(side->isFloating()) << name;
    }
}

TEST_F(WindowDocks, TheLastActivatedWindowIsTheLastActive)
{
    EXPECT_EQ(ZWindow::lastActive(), nullptr);
    ZWindow* first = newWindow();
    ZWindow* second = newWindow();
    QApplication::setActiveWindow(first);
    // Each activation is processed before the next, so the windows become active in a known order:
    // first, then second.
    pump();
    QApplication::setActiveWindow(second);
    pump();
    EXPECT_EQ(ZWindow::lastActive(), second);
    second->close();
    flushDeletes();
    // Closing the most recent window falls back to the one active before it, and to null when none
    // is left.
    EXPECT_EQ(ZWindow::lastActive(), first);
    first->close();
    flushDeletes();
    EXPECT_EQ(ZWindow::lastActive(), nullptr);
}

} // namespace
