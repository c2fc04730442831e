// The main window as it is built: board, docks, toolbar, menus, shortcuts,
// command line, placement on screen, edit-mode chrome and the entries of the
// settings, view and help menus.
#include "tst_window_fixtures.h"

#include "ZLogging.h"
#include "ZScreenFit.h"
#include "ZTheme.h"

#include <QActionGroup>
#include <QCommandLineParser>
#include <QDockWidget>
#include <QFrame>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

using namespace WindowFixture;

namespace {

QStringList entryTexts(const QMenu* menu)
{
    QStringList texts;
    const QList<QAction*> actions = menu->actions();
    for (const QAction* action : actions)
        texts.append(action->isSeparator() ? QStringLiteral("—") : action->text());
    return texts;
}

// Searches the bar's own level and compares the title to the letter. A missing menu gives nullptr,
// which entry() hands on to the test.
QMenu* menuTitled(ZWindow* window, const QString& title)
{
    const QList<QAction*> actions = window->menuBar()->actions();
    for (QAction* action : actions) {
        // An action placed straight on the bar has no menu, so that is tested before a title is
        // read from it.
        if (action->menu() && action->menu()->title() == title)
            return action->menu();
    }
    return nullptr;
}

// Finds an entry by its exact text, going one level into submenus; a submenu's entries are tried
// before the entries that follow it, and the first match wins. Several entries change their text
// with the state, so finding "Hide Agent Panel" already shows that the menu counts the panel as
// open. An action needed across such a change has to be kept in a pointer, since its old text no
// longer finds it.
QAction* entry(ZWindow* window, const QString& menu, const QString& text)
{
    QMenu* found = menuTitled(window, menu);
    if (!found)
        return nullptr;
    const QList<QAction*> actions = found->actions();
    for (QAction* action : actions) {
        // The comparison takes in the ampersand of a mnemonic, so the Edit menu's undo is asked
        // for as "&Undo" and not as "Undo".
        if (action->text() == text)
            return action;
        if (action->menu()) {
            const QList<QAction*> inner = action->menu()->actions();
            for (QAction* sub : inner) {
                if (sub->text() == text)
                    return sub;
            }
        }
    }
    return nullptr;
}

// Goes by object name, not by title, and gives nullptr if there is no such dock. QMainWindow's
// saveState() and restoreState() identify docks by the same name, so renaming one breaks stored
// layouts as well as these lookups.
QDockWidget* dock(ZWindow* window, const QString& name)
{
    return window->findChild<QDockWidget*>(name);
}

QToolBar* editToolBar(ZWindow* window)
{
    return window->findChild<QToolBar*>(QStringLiteral("editToolBar"));
}

// Qt matches a window's shortcuts while that window is active, and show() alone does not promise
// that on every platform. Tests that send keys therefore call this first.
void activate(ZWindow* window)
{
    window->show();
    QApplication::setActiveWindow(window);
    pump();
}

void press(ZWindow* window, const QKeySequence& keys)
{
    // A sequence can hold up to four combinations and the first alone is sent, which is enough for
    // the single-chord shortcuts used here. A standard key such as QKeySequence::Save becomes the
    // platform's own binding when the sequence is built, so the tests need not spell it out.
    const QKeyCombination combination = keys[0];
    QTest::keyClick(window, combination.key(), combination.keyboardModifiers());
    pump();
}

using WindowConstruction = WindowTest;

// The list of windows has to hold exactly the new one, so this test also needs every window of an
// earlier test to be gone.
TEST_F(WindowConstruction, BuildsBoardBannerDocksAndToolbarAsTheWindowOfANewEnvironment)
{
    ZWindow* window = newWindow();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Untitled[*]"));
    EXPECT_TRUE(window->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(ZWindow::windows(), QList<ZWindow*>{window});
    EXPECT_EQ(window->environmentName(), QStringLiteral("Untitled"));

    QWidget* central = window->centralWidget();
    ASSERT_NE(central, nullptr);
    EXPECT_EQ(central->font().family(), QStringLiteral("Inter"));
    EXPECT_EQ(central->font().pointSize(), 10);
    auto* layout = qobject_cast<QVBoxLayout*>(central->layout());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_EQ(layout->spacing(), 0);
    // Asserted before the items are read, because itemAt() gives null past the end. The order
    // counts too: the update banner test further down also takes the banner from index 0.
    ASSERT_EQ(layout->count(), 2);
    auto* banner = qobject_cast<QFrame*>(layout->itemAt(0)->widget());
    ASSERT_NE(banner, nullptr);
    // A layout gives a hidden widget no space, so the height of 36 has to be set on the banner
    // itself.
    EXPECT_EQ(banner->height(), 36);
    EXPECT_FALSE(banner->isVisible());
    EXPECT_EQ(layout->itemAt(1)->widget(), window->board());

    auto* dismiss = banner->findChild<QPushButton*>(QStringLiteral("dismiss"));
    ASSERT_NE(dismiss, nullptr);
    EXPECT_EQ(dismiss->text(), QStringLiteral("✕"));
    EXPECT_EQ(dismiss->toolTip(), QStringLiteral("Dismiss"));

    const std::pair<const char*, const char*> docks[]
        = {{"navDock", "Navigation"}, {"agentDock", "Agent"}, {"searchDock", "Search Results"}};
    for (const auto& [name, title] : docks) {
        QDockWidget* side = dock(window, QLatin1String(name));
        ASSERT_NE(side, nullptr) << name;
        EXPECT_EQ(side->windowTitle(), QLatin1String(title));
        // A dock keeps its area while it is hidden, so nothing has to be shown for this check.
        EXPECT_EQ(window->dockWidgetArea(side), Qt::RightDockWidgetArea);
        EXPECT_EQ(side->minimumWidth(), 0);
        EXPECT_FALSE(side->isVisible()) << name;
    }

    QToolBar* toolBar = editToolBar(window);
    ASSERT_NE(toolBar, nullptr);
    EXPECT_FALSE(toolBar->isFloatable());
    EXPECT_FALSE(toolBar->isMovable());
    EXPECT_EQ(toolBar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_EQ(toolBar->iconSize(), QSize(24, 24));
}

// The whole menu bar is compared with its table in tst_window_commands.cpp.

TEST_F(WindowConstruction, EveryShortcutOfAMenuEntryAlsoActsOnTheWindow)
{
    ZWindow* window = newWindow();
    // Some platforms have no standard binding for Save As; keyBindings() is then empty and
    // Ctrl+Shift+S is expected instead. The texts are those of a window with no panel open and not
    // in full screen, hence "Show ..." and "Enter Fullscreen".
    const std::tuple<const char*, const char*, QKeySequence> shortcuts[] = {
        {"File", "New", QKeySequence(QKeySequence::New)},
        {"File", "Open...", QKeySequence(QKeySequence::Open)},
        {"File", "Save", QKeySequence(QKeySequence::Save)},
        {"File", "Save As...",
            QKeySequence::keyBindings(QKeySequence::SaveAs).isEmpty() ? QKeySequence(QStringLiteral("Ctrl+Shift+S"))
                                                                      : QKeySequence(QKeySequence::SaveAs)},
        {"File", "Exit", QKeySequence(QKeySequence::Quit)},
        {"Edit", "&Undo", QKeySequence(QKeySequence::Undo)},
        {"Edit", "&Redo", QKeySequence(QKeySequence::Redo)},
        {"View", "Enter Fullscreen", QKeySequence(Qt::Key_F11)},
        {"View", "Show Navigation Panel", QKeySequence(QStringLiteral("Ctrl+\\"))},
        {"View", "Show Agent Panel", QKeySequence(QStringLiteral("Ctrl+Shift+A"))},
        {"View", "Show Side Panels", QKeySequence(QStringLiteral("Ctrl+B"))},
    };
    // An action that sits in the menu bar alone loses its shortcut when the bar is hidden, as it
    // is in view mode. Being added to the window as well keeps the shortcut working, so membership
    // is checked along with the keys.
    const QList<QAction*> onWindow = window->actions();
    for (const auto& [menu, text, keys] : shortcuts) {
        QAction* action = entry(window, QLatin1String(menu), QLatin1String(text));
        ASSERT_NE(action, nullptr) << text;
        EXPECT_EQ(action->shortcut(), keys) << text;
        EXPECT_TRUE(onWindow.contains(action)) << text;
    }
}

TEST_F(WindowConstruction, ToolbarUndoAndRedoFollowTheStack)
{
    ZWindow* window = newWindow();
    // The toolbar's own undo and redo, next to each other after the adding entries.
    const QList<QAction*> tools = editToolBar(window)->actions();
    // The button's text stays "Undo" while its tooltip changes with the stack, so the search goes
    // by the text.
    const auto undoAt = std::find_if(
        tools.cbegin(), tools.cend(), [](const QAction* action) { return action->text() == QLatin1String("Undo"); });
    ASSERT_NE(undoAt, tools.cend());
    // Redo is read from the place after undo, so that place has to exist before it is
    // dereferenced.
    ASSERT_NE(undoAt + 1, tools.cend());
    QAction* undo = *undoAt;
    QAction* redo = *(undoAt + 1);
    EXPECT_EQ(redo->text(), QStringLiteral("Redo"));
    EXPECT_EQ(undo->text(), QStringLiteral("Undo"));
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(undo->toolTip(), QStringLiteral("Undo"));

    // Pushing runs the command's redo() at once, moves the index from 0 to 1 and gives the command
    // to the stack, which deletes it.
    window->undoStack()->push(new MarkCommand);
    EXPECT_TRUE(undo->isEnabled());
    // The tooltip names the command the button would act on. At index 1 undo shows "Mark"; after
    // the undo, at index 0, redo shows it; with nothing left to redo, that button goes back to its
    // plain word.
    EXPECT_EQ(undo->toolTip(), QStringLiteral("Mark"));
    undo->trigger();
    EXPECT_EQ(window->undoStack()->index(), 0);
    EXPECT_TRUE(redo->isEnabled());
    EXPECT_EQ(redo->toolTip(), QStringLiteral("Mark"));
    redo->trigger();
    EXPECT_EQ(window->undoStack()->index(), 1);
    EXPECT_EQ(redo->toolTip(), QStringLiteral("Redo"));
}

// A new stack is clean at index 0. The push moves it to 1 and the window counts as modified; the
// undo returns it to 0, which is clean again, so the flag goes off without a save.
TEST_F(WindowConstruction, ModifiedFlagFollowsTheUndoStack)
{
    ZWindow* window = newWindow();
    EXPECT_FALSE(window->isWindowModified());
    window->undoStack()->push(new MarkCommand);
    EXPECT_TRUE(window->isWindowModified());
    window->undoStack()->undo();
    EXPECT_FALSE(window->isWindowModified());
}

// --- edit mode and shortcuts ------------------------------------------------

using WindowEditMode = WindowTest;

TEST_F(WindowEditMode, NewEnvironmentStartsInEditModeWithMenuBarAndToolbar)
{
    ZWindow* window = newWindow();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->board()->editMode());
    EXPECT_TRUE(window->menuBar()->isVisible());
    EXPECT_TRUE(editToolBar(window)->isVisible());
}

// Ctrl+E switches edit mode both ways, while Escape just leaves it: the second Escape is pressed
// in view mode and must not bring edit mode back. The menu bar follows the board's mode at each
// step.
TEST_F(WindowEditMode, ControlEAndEscapeSwitchTheChrome)
{
    ZWindow* window = newWindow();
    activate(window);
    press(window, QKeySequence(QStringLiteral("Ctrl+E")));
    EXPECT_FALSE(window->board()->editMode());
    EXPECT_FALSE(window->menuBar()->isVisible());
    EXPECT_FALSE(editToolBar(window)->isVisible());

    press(window, QKeySequence(QStringLiteral("Ctrl+E")));
    EXPECT_TRUE(window->board()->editMode());
    EXPECT_TRUE(window->menuBar()->isVisible());

    press(window, QKeySequence(Qt::Key_Escape));
    EXPECT_FALSE(window->board()->editMode());
    EXPECT_FALSE(window->menuBar()->isVisible());
    press(window, QKeySequence(Qt::Key_Escape));
    EXPECT_FALSE(window->board()->editMode());
}

TEST_F(WindowEditMode, MenuShortcutsActWhileTheMenuBarIsHidden)
{
    writeItem(QStringLiteral("lamp"));
    const QString path = writeEnv(envPath(QStringLiteral("keys.env")), {QStringLiteral("lamp")});
    ZWindow* window = windowFor(path);
    activate(window);
    // The rest of the test means something only with the bar hidden. A window opened on a file
    // starts in view mode, which hides it.
    ASSERT_FALSE(window->menuBar()->isVisible());

    press(window, QKeySequence(QStringLiteral("Ctrl+Shift+A")));
    EXPECT_TRUE(dock(window, QStringLiteral("agentDock"))->isVisible());
    // The agent panel is open at this point, so Ctrl+B hides the side panels; with none open the
    // same keys would show some.
    press(window, QKeySequence(QStringLiteral("Ctrl+B")));
    EXPECT_FALSE(window->anySidePanelVisible());

    window->undoStack()->push(new MarkCommand);
    press(window, QKeySequence(QKeySequence::Undo));
    EXPECT_EQ(window->undoStack()->index(), 0);
    press(window, QKeySequence(QKeySequence::Redo));
    EXPECT_EQ(window->undoStack()->index(), 1);
    // Undo and redo have left the index at 1, away from the clean state, so the save below has a
    // flag to clear.
    ASSERT_TRUE(window->isWindowModified());

    UiLog log;
    press(window, QKeySequence(QKeySequence::Save));
    // The flag is off as soon as the keys are handled, although the log speaks of a save in the
    // background. That is why waitForSaves() has to report success before the test moves on to
    // Save As.
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_TRUE(log.contains(QStringLiteral("saveEnvironmentInBackground: writing: \"%1\"").arg(path)));
    EXPECT_TRUE(window->board()->waitForSaves());

    // The keys are read from the entry because the shortcut for Save As differs between platforms.
    press(window, entry(window, "File", "Save As...")->shortcut());
    // The count runs from the start of the test, so a single request also means that the plain
    // save of a named file asked for no file name. It is asserted because first() needs a list
    // that is not empty.
    ASSERT_EQ(prompt->fileRequests.size(), 1);
    EXPECT_EQ(prompt->fileRequests.first().mode, ZPrompt::FileRequest::Mode::Save);
}

// --- command line -----------------------------------------------------------

using WindowCommandLine = WindowTest;

TEST_F(WindowCommandLine, AFileOpensInViewModeAndOnlyTheFirstIsOpened)
{
    writeItem(QStringLiteral("pear"));
    const QString first = writeEnv(envPath(QStringLiteral("first.env")), {QStringLiteral("pear")});
    const QString second = writeEnv(envPath(QStringLiteral("second.env")));
    // The list begins with the program's name, as argv does, and mixes an option with two files.
    // Both byte arrays are empty, so there is no other window to cascade from or to take a dock
    // layout from.
    auto* window = new ZWindow(
        nullptr, {QStringLiteral("zelmor"), QStringLiteral("-n"), first, second}, QByteArray(), QByteArray());
    pump();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("first[*]"));
    EXPECT_EQ(window->board()->fileName(), first);
    EXPECT_FALSE(window->board()->isUntitled());
    EXPECT_FALSE(window->board()->editMode());
    EXPECT_FALSE(window->menuBar()->isVisible());
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_EQ(ZWindow::windows().size(), 1);
    EXPECT_EQ(ZWindow::findByFilename(second), nullptr);
}

namespace {

// Where a new window goes by default: 1280 x 800 centred on the primary
// screen, its frame then kept inside the free area (never below the
// window's least size; the test screen is smaller than 1280 x 800).
QRect defaultPlace(const QWidget* window)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    // The frame's thickness on each side. right() and bottom() are inclusive in both rectangles,
    // so the plain differences are exact; without a frame all four are 0.
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
        frame.bottom() - client.bottom());
    QRect wanted(0, 0, 1280, 800);
    wanted.moveCenter(available.center());
    // The order decides which limit wins: the screen cuts the size first, then the least sizes may
    // raise it again. With a free area of 800 x 600 and a frame of 2 pixels on each side, 1280 x
    // 800 becomes 796 x 596; a least width of 900 would then make it 900 x 596.
    const QSize size = wanted.size()
                           .boundedTo(available.size().shrunkBy(margins))
                           .expandedTo(window->minimumSize())
                           .expandedTo(window->minimumSizeHint());
    // The corner is still that of the uncut rectangle. For a free area of 800 x 600 at (0, 0) it
    // is (-240, -100), off the screen, and placedInside() has to bring it back.
    const QRect framed = QRect(wanted.topLeft(), size).marginsAdded(margins);
    // placedInside() is given the framed rectangle and its result is the frame's corner, while
    // callers compare with geometry(), which leaves the frame out. Adding the left and top margins
    // turns the one into the other.
    return QRect(ZScreenFit::placedInside(framed, available) + QPoint(margins.left(), margins.top()), size);
}

} // namespace

TEST_F(WindowCommandLine, FullscreenOptionEntersFullScreenAfterSavingTheWindowedGeometry)
{
    const QString path = writeEnv(envPath(QStringLiteral("wide.env")));
    auto* window
        = new ZWindow(nullptr, {QStringLiteral("zelmor"), QStringLiteral("-f"), path}, QByteArray(), QByteArray());
    // The constructor leaves the window windowed and the switch comes during pump(). That gap is
    // what gives the window a normal geometry to save and to return to.
    EXPECT_FALSE(window->isFullScreen());
    pump();
    EXPECT_TRUE(window->isFullScreen());
    // The default size, or less where the screen's free area is smaller.
    const QSize windowed = window->normalGeometryBeforeFullScreen().size();
    EXPECT_FALSE(windowed.isEmpty());
    // boundedTo() takes the smaller value of each dimension, so the two are equal just when both
    // fit: 796 x 596 stays as it is, while 1300 x 700 would become 1280 x 700 and fail.
    EXPECT_EQ(windowed, windowed.boundedTo(QSize(1280, 800)));
    // The 50 pixels above 800 leave room for a window frame. On a lower screen the size may be
    // cut, so no exact value is asked for there.
    if (QGuiApplication::primaryScreen()->availableGeometry().height() > 850) {
        EXPECT_EQ(windowed, QSize(1280, 800));
    }
    QSettings settings;
    // The option counts for this start. If it turned the stored flag on, a later start without -f
    // would come up in full screen too.
    EXPECT_FALSE(settings.value(QStringLiteral("windowFullScreen")).toBool());
    EXPECT_TRUE(settings.contains(QStringLiteral("windowGeometry")));
    EXPECT_TRUE(settings.contains(QStringLiteral("windowState")));

    // The pointer is kept because the same action reads "Enter Fullscreen" once it has been
    // triggered.
    QAction* full = entry(window, "View", "Exit Fullscreen");
    ASSERT_NE(full, nullptr);
    full->trigger();
    pump();
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_EQ(window->geometry().size(), windowed);
    EXPECT_EQ(full->text(), QStringLiteral("Enter Fullscreen"));
}

TEST_F(WindowCommandLine, LaunchOptionsNameTheProgramsOptions)
{
    QCommandLineParser parser;
    ZWindow::addLaunchOptions(parser);
    // parse() answers an unknown option with false, where process() would end the program. One
    // option is given by its long name and the other by its short one, and the checks below ask
    // for the opposite name each time, so both spellings must belong to the same option.
    ASSERT_TRUE(parser.parse({"zelmor", "--fullscreen", "-n", "a.env", "b.env"}));
    EXPECT_TRUE(parser.isSet("f"));
    EXPECT_TRUE(parser.isSet("no-minimap"));
    EXPECT_EQ(parser.positionalArguments(), (QStringList{"a.env", "b.env"}));
    EXPECT_EQ(parser.applicationDescription(),
        QStringLiteral("zelmor command line options with fullscreen, minimap, and edit mode options"));
    const QString help = parser.helpText();
    EXPECT_TRUE(help.contains(QStringLiteral("Start in fullscreen")));
    EXPECT_TRUE(help.contains(QStringLiteral("Disable the minimap display")));
}

// --- placement on screen ----------------------------------------------------

using WindowPlacement = WindowTest;

// Centred, and inside the free area: a screen smaller than the window
// (the test platform's is 800 x 600) gets the window shrunk to it.
TEST_F(WindowPlacement, FirstStartCentresA1280By800WindowInsideTheFreeArea)
{
    ZWindow* window = newWindow();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Just the corner is tested, since a window held at its least size may reach past the right or
    // bottom edge of a small screen.
    EXPECT_TRUE(available.contains(window->frameGeometry().topLeft()));
    // The limits leave 20 pixels in width and 50 in height for a frame. Below them the window may
    // be moved or cut, so the exact centre cannot be expected.
    if (available.width() > 1300 && available.height() > 850) {
        QRect expected(0, 0, 1280, 800);
        expected.moveCenter(available.center());
        EXPECT_EQ(window->geometry(), expected);
    } else {
        // Shrunk to the screen, never below the window's least size.
        EXPECT_LE(window->width(), std::max(available.width(), window->minimumSizeHint().width()));
        // The larger value is the limit: on a screen with 600 free pixels, a least height of 450
        // allows 600 and a least height of 700 allows 700.
        EXPECT_LE(window->height(), std::max(available.height(), window->minimumSizeHint().height()));
    }
    EXPECT_FALSE(window->isFullScreen());
}

TEST_F(WindowPlacement, AWindowSpawnedFromAnotherCascadesAndWaitsToBeShown)
{
    ZWindow* first = newWindow();
    // Gives the cascade known numbers: from (100, 120) the second window has to open at (140,
    // 160).
    first->setGeometry(100, 120, 500, 400);
    pump();
    auto* second = new ZWindow(nullptr, QStringList(), first->saveGeometry(), first->saveState());
    // A window built from another's geometry is not shown by its constructor, so whoever creates
    // it has to call show().
    EXPECT_FALSE(second->isVisible());
    EXPECT_EQ(second->geometry().topLeft(), first->geometry().topLeft() + QPoint(40, 40));
    EXPECT_EQ(second->geometry().size(), first->geometry().size());
}

// A board opened from a window near the screen's corner would cascade past
// its right and bottom edges: it stays inside the free area instead.
TEST_F(WindowPlacement, ACascadeNeverCarriesAWindowPastTheFreeArea)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    ZWindow* first = newWindow();
    // On a free area of 800 x 600 at (0, 0) this is a 400 x 300 window at (400, 300), touching the
    // right and bottom edges. A plain step of 40 would carry those edges to 840 and 640, so the
    // placement has to pull the new window back.
    first->setGeometry(QRect(available.topLeft() + QPoint(available.width() / 2, available.height() / 2),
        QSize(available.width() / 2, available.height() / 2)));
    pump();
    auto* second = new ZWindow(nullptr, QStringList(), first->saveGeometry(), first->saveState());
    EXPECT_TRUE(available.contains(second->frameGeometry()))
        << second->geometry().x() << "," << second->geometry().y() << " " << second->geometry().width() << "x"
        << second->geometry().height();
    // The window has to be moved back inside, not shrunk to fit.
    EXPECT_EQ(second->geometry().size(), first->geometry().size());
}

// Each board's window comes back where that board's window was last; a
// board without a place of its own takes the single remembered place (the
// setting every earlier start wrote) when it opens on its own, and the
// cascade from the window it is opened from.
TEST_F(WindowPlacement, EachBoardsWindowReopensAtItsOwnPlace)
{
    const QString north = writeEnv(envPath(QStringLiteral("north.env")));
    const QString south = writeEnv(envPath(QStringLiteral("south.env")));
    const QRect northPlace(60, 70, 420, 300);
    const QRect southPlace(240, 180, 380, 260);
    // Closing is what stores a place, both for the board itself and as the single remembered one.
    // South is closed last, so the single place ends up as 380 x 260 at (240, 180), which is what
    // the fresh board gets below.
    for (const auto& [path, place] : {std::pair{north, northPlace}, std::pair{south, southPlace}}) {
        ZWindow* window = windowFor(path);
        window->setGeometry(place);
        pump();
        ASSERT_TRUE(window->close());
        // With Qt::WA_DeleteOnClose the window is deleted through a deferred event, so this has it
        // gone before the next one opens.
        flushDeletes();
    }

    // This window stays open because later steps open other boards from it.
    ZWindow* again = windowFor(north);
    EXPECT_EQ(again->geometry(), northPlace) << "not where the other board was last";
    const QString fresh = writeEnv(envPath(QStringLiteral("fresh.env")));
    ZWindow* alone = windowFor(fresh);
    EXPECT_EQ(alone->geometry(), southPlace) << "the single remembered place: the last window closed";
    alone->close();
    flushDeletes();

    // The same file named another way is the same board.
    ZWindow* spelled = windowFor(QFileInfo(north).absolutePath() + QStringLiteral("/../env/north.env"));
    EXPECT_EQ(spelled->geometry(), northPlace);
    spelled->close();
    flushDeletes();

    // Opened from a window: a board with a place of its own goes there, one
    // without cascades from the window it came from.
    again->openInNewWindow(south);
    ZWindow* fromAgain = ZWindow::findByFilename(south);
    ASSERT_TRUE(fromAgain);
    EXPECT_EQ(fromAgain->geometry(), southPlace);
    const QString unseen = writeEnv(envPath(QStringLiteral("unseen.env")));
    again->openInNewWindow(unseen);
    ZWindow* cascaded = ZWindow::findByFilename(unseen);
    ASSERT_TRUE(cascaded);
    // (A frame's width either way on the test platform.)
    EXPECT_LE((cascaded->geometry().topLeft() - (northPlace.topLeft() + QPoint(40, 40))).manhattanLength(), 4)
        << cascaded->geometry().x() << "," << cascaded->geometry().y();

    // An unreadable place is no place: the window keeps the default one.
    again->close();
    // The window has to be closed before the torn value is written, because closing stores its
    // place and would replace that value.
    flushDeletes();
    {
        // A settings object of its own keeps the group prefix away from the other reads and writes
        // of the test.
        QSettings torn;
        torn.beginGroup(QLatin1String(BoardPlacesGroup));
        torn.setValue(ZWindow::boardPlaceKey(north), QByteArray("torn"));
    }
    // With the single remembered place still stored, the board could fall back to that one and the
    // default would not be reached.
    QSettings().remove(QLatin1String(WindowGeometryKey));
    ZWindow* defaulted = windowFor(north);
    EXPECT_EQ(defaulted->geometry().size(), defaultPlace(defaulted).size());
}

TEST_F(WindowPlacement, RestoredDockLayoutKeepsPanelsButAlwaysHidesSearchResults)
{
    ZWindow* first = newWindow();
    dock(first, QStringLiteral("navDock"))->show();
    dock(first, QStringLiteral("searchDock"))->show();
    pump();
    // Puts the layout straight under the key that a starting window reads, so the first window
    // need not be closed for it.
    QSettings().setValue(QStringLiteral("windowState"), first->saveState());

    ZWindow* second = newWindow();
    pump();
    EXPECT_TRUE(dock(second, QStringLiteral("navDock"))->isVisible());
    // The stored layout has this dock visible, so being hidden here shows that the window
    // overrides the layout for it.
    EXPECT_FALSE(dock(second, QStringLiteral("searchDock"))->isVisible());
    EXPECT_FALSE(dock(second, QStringLiteral("agentDock"))->isVisible());
}

TEST_F(WindowPlacement, SavedFullScreenGeometryStartsWindowedThenEntersFullScreen)
{
    {
        ZWindow* source = newWindow();
        source->showFullScreen();
        pump();
        ASSERT_TRUE(source->isFullScreen());
        const QByteArray fullGeometry = source->saveGeometry();
        // Closing stores settings of its own, so it comes before the two values below are written;
        // the other way round it could replace them.
        source->close();
        flushDeletes();
        QSettings().setValue(QStringLiteral("windowGeometry"), fullGeometry);
        // With the flag off, the request for full screen can come from the geometry alone:
        // saveGeometry() records that state along with the rectangles.
        QSettings().setValue(QStringLiteral("windowFullScreen"), false);
    }
    ZWindow* window = newWindow();
    // Worked out before pump(), while the window is still windowed and its frame can be measured.
    const QRect expected = defaultPlace(window);
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_EQ(window->geometry(), expected);
    pump();
    EXPECT_TRUE(window->isFullScreen());
    EXPECT_EQ(window->normalGeometryBeforeFullScreen(), expected);
}

TEST_F(WindowPlacement, StoredFullScreenFlagAsksForFullScreenButSpawnedWindowsIgnoreIt)
{
    QSettings().setValue(QStringLiteral("windowFullScreen"), true);
    ZWindow* window = newWindow();
    pump();
    EXPECT_TRUE(window->isFullScreen());
    window->setFullScreen(false);
    pump();
    ASSERT_FALSE(window->isFullScreen());
    auto* spawned = new ZWindow(nullptr, QStringList(), window->saveGeometry(), window->saveState());
    // A spawned window waits hidden, so it is shown and given its events first; otherwise its not
    // being in full screen would prove nothing.
    spawned->show();
    pump();
    EXPECT_FALSE(spawned->isFullScreen());
}

// --- side panels -----------------------------------------------------------

using WindowSidePanels = WindowTest;

TEST_F(WindowSidePanels, HidingAndShowingBringsBackExactlyTheDocksThatWereVisible)
{
    struct Case
    {
        QStringList visible;
    };
    const Case cases[] = {{{"navDock", "agentDock", "searchDock"}}, {{"agentDock"}}, {{"navDock", "searchDock"}}};
    for (const Case& c : cases) {
        // clear() wipes the whole store, so the two helpers below have to run again before the
        // next window reads it.
        QSettings().clear(); // the layout the previous window left
        ZTest::keepUpdateChecksLocal();
        ZTest::skipFirstUseTips();
        ZWindow* window = newWindow();
        for (const QString& name : c.visible)
            dock(window, name)->show();
        pump();
        // Each case has at least one dock open, so the entry reads "Hide Side Panels" here. The
        // pointer outlives the change of text that follows.
        QAction* toggle = entry(window, "View", "Hide Side Panels");
        ASSERT_NE(toggle, nullptr);
        toggle->trigger();
        pump();
        EXPECT_FALSE(window->anySidePanelVisible());
        EXPECT_EQ(toggle->text(), QStringLiteral("Show Side Panels"));
        toggle->trigger();
        pump();
        // All three docks are checked, not just those of the case: with "agentDock" alone, the
        // other two must stay hidden, so simply showing every dock would fail.
        for (const QString name : {"navDock", "agentDock", "searchDock"})
            EXPECT_EQ(dock(window, name)->isVisible(), c.visible.contains(name)) << name.toStdString();
        EXPECT_EQ(toggle->text(), QStringLiteral("Hide Side Panels"));
        window->close();
        flushDeletes();
    }
}

TEST_F(WindowSidePanels, WithNothingRememberedTheNavigationDockIsShown)
{
    ZWindow* window = newWindow();
    pump();
    // No dock has been open in this window, so there is no set to bring back and the navigation
    // dock stands in for it.
    window->toggleSidePanels();
    pump();
    EXPECT_TRUE(dock(window, QStringLiteral("navDock"))->isVisible());
    EXPECT_FALSE(dock(window, QStringLiteral("agentDock"))->isVisible());
    EXPECT_EQ(entry(window, "View", "Hide Navigation Panel")->text(), QStringLiteral("Hide Navigation Panel"));
}

TEST_F(WindowSidePanels, PanelEntriesToggleTheirDockAndFollowItsClosing)
{
    ZWindow* window = newWindow();
    pump();
    entry(window, "View", "Show Agent Panel")->trigger();
    pump();
    QDockWidget* agent = dock(window, QStringLiteral("agentDock"));
    EXPECT_TRUE(agent->isVisible());
    // The lookup is itself the check: the entry is found under this text only if it has changed
    // from "Show" to "Hide".
    EXPECT_NE(entry(window, "View", "Hide Agent Panel"), nullptr);
    EXPECT_NE(entry(window, "View", "Hide Side Panels"), nullptr);
    agent->close(); // the dock's own close button
    pump();
    // The dock was closed without its entry, so these texts can be right only if they follow the
    // dock and not the clicks on the menu.
    EXPECT_NE(entry(window, "View", "Show Agent Panel"), nullptr);
    EXPECT_NE(entry(window, "View", "Show Side Panels"), nullptr);
}

// --- settings, view and help entries ----------------------------------------

using WindowEntries = WindowTest;

TEST_F(WindowEntries, PerformanceTogglesStoreTheirSettingsAndSmoothZoomReachesEveryBoard)
{
    // Stored before the windows are built, since the entries take their check marks from the
    // settings. Triggering this one then has to turn it off, while the other two go from off to
    // on.
    QSettings().setValue(QStringLiteral("performance/preload3dViewer"), true);
    ZWindow* first = newWindow();
    ZWindow* second = newWindow();
    QAction* preload = entry(first, "Settings", "Preload 3D Viewer on Startup (faster first load, no flash)");
    QAction* loadAll = entry(first, "Settings", "Load All Images at Startup (RAM-intensive)");
    QAction* smooth = entry(first, "Settings", "Smooth Text Zoom (cache labels while zooming)");
    ASSERT_TRUE(preload && loadAll && smooth);
    EXPECT_TRUE(preload->isChecked());
    EXPECT_FALSE(loadAll->isChecked());

    preload->trigger();
    loadAll->trigger();
    smooth->trigger();
    QSettings settings;
    EXPECT_FALSE(settings.value(QStringLiteral("performance/preload3dViewer")).toBool());
    EXPECT_TRUE(settings.value(QStringLiteral("performance/loadAllImagesInMemory")).toBool());
    EXPECT_TRUE(settings.value(QStringLiteral("performance/smoothTextZoom")).toBool());
    // The entry was triggered in the first window's menu, and the second window's board has to
    // change with it.
    EXPECT_TRUE(first->board()->smoothTextZoom());
    EXPECT_TRUE(second->board()->smoothTextZoom());
}

TEST_F(WindowEntries, DefaultItemSizeOffersTheStoredLongEdgeWithinItsRange)
{
    ZWindow* window = newWindow();
    int offered = 0, minimum = 0, maximum = 0;
    QString title, label;
    // Set up before the trigger, because a modal dialog holds trigger() until it is closed. The
    // values are copied out so that they can be checked once the dialog is done.
    onNextModal<QInputDialog>([&](QInputDialog* dialog) {
        offered = dialog->intValue();
        minimum = dialog->intMinimum();
        maximum = dialog->intMaximum();
        title = dialog->windowTitle();
        label = dialog->labelText();
        dialog->setIntValue(777);
        dialog->accept();
    });
    entry(window, "Settings", "Default Item Size…")->trigger();
    EXPECT_EQ(offered, 400);
    EXPECT_EQ(minimum, 1);
    EXPECT_EQ(maximum, 9999);
    EXPECT_EQ(title, QStringLiteral("Default Item Size"));
    EXPECT_EQ(label,
        QStringLiteral("Long edge in pixels — applied when placing a new item.\nMost users never need to "
                       "change this."));
    EXPECT_EQ(QSettings().value(QStringLiteral("display/defaultItemLongEdge")).toInt(), 777);

    // A cancelled dialog must leave the stored 777 as it is.
    onNextModal<QInputDialog>([](QInputDialog* dialog) { dialog->reject(); });
    entry(window, "Settings", "Default Item Size…")->trigger();
    EXPECT_EQ(QSettings().value(QStringLiteral("display/defaultItemLongEdge")).toInt(), 777);
}

TEST_F(WindowEntries, ThemeEntriesFollowTheThemeMode)
{
    ZWindow* window = newWindow();
    EXPECT_TRUE(entry(window, "View", "Light Mode")->isChecked());
    entry(window, "View", "Dark Mode")->trigger();
    EXPECT_EQ(ZTheme::mode(), ZTheme::Dark);
    EXPECT_TRUE(entry(window, "View", "Dark Mode")->isChecked());
    // Changes the mode without the menu, and the check mark has to follow. It also puts the mode
    // back to Light, which matters because the mode belongs to the program and not to this window.
    ZTheme::setMode(ZTheme::Light);
    EXPECT_TRUE(entry(window, "View", "Light Mode")->isChecked());
    EXPECT_EQ(entry(window, "View", "Match System Theme")->data().toInt(), 2);
}

TEST_F(WindowEntries, VerboseLoggingFollowsTheStoredLevelAndSetsIt)
{
    // A stored level other than "debug" can count as verbose too: with this one the entry starts
    // checked.
    QSettings().setValue(QStringLiteral("logLevel"), QStringLiteral("zorder"));
    ZWindow* window = newWindow();
    QAction* verbose = entry(window, "Help", "Verbose Logging");
    ASSERT_NE(verbose, nullptr);
    EXPECT_TRUE(verbose->isChecked());
    UiLog log;
    verbose->trigger();
    // Switching off stores "normal" and switching on again stores "debug", so the earlier "zorder"
    // is not brought back.
    EXPECT_EQ(QSettings().value(QStringLiteral("logLevel")).toString(), QStringLiteral("normal"));
    EXPECT_TRUE(log.contains(QStringLiteral("Log level changed to: normal")));
    verbose->trigger();
    EXPECT_EQ(QSettings().value(QStringLiteral("logLevel")).toString(), QStringLiteral("debug"));
    // The level belongs to the logger, not to the window, so it is put back for whatever runs
    // next.
    ZLogger::setLevel(QStringLiteral("normal"));
}

TEST_F(WindowEntries, AutoCheckEntryStartsCheckedAndStoresItsSetting)
{
    ZWindow* window = newWindow();
    EXPECT_TRUE(entry(window, "Help", "Auto-check for Updates on Startup")->isChecked());
    entry(window, "Help", "Auto-check for Updates on Startup")->trigger();
    EXPECT_FALSE(QSettings().value(QStringLiteral("autoCheckUpdates")).toBool());
}

TEST_F(WindowEntries, UpdateBannerShowsTheReportedVersionUntilDismissed)
{
    // Set before the report arrives, because the banner's text quotes the running version.
    QCoreApplication::setApplicationVersion(QStringLiteral("1.13.49"));
    ZWindow* window = newWindow();
    auto* banner = qobject_cast<QFrame*>(window->centralWidget()->layout()->itemAt(0)->widget());
    auto* label = banner->findChild<QLabel*>();
    window->onUpdatesAvailable(QStringLiteral("2.0.1"));
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(label->text(), QStringLiteral("Zelmor 2.0.1 is available — you are running 1.13.49"));
    banner->findChild<QPushButton*>(QStringLiteral("dismiss"))->click();
    EXPECT_FALSE(banner->isVisible());
    // A report without a version number still counts: the wording leaves the number out, and the
    // banner comes back although it was dismissed before.
    window->onUpdatesAvailable(QString());
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(label->text(), QStringLiteral("A Zelmor update is available — you are running 1.13.49"));
}

} // namespace
