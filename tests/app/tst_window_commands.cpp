// The main window's menu bar compared with its command table, the entry texts
// that follow the board, the docks and the undo stack, the take-off and
// landing levels, "Find / Search", the help entries and the window shortcuts.
#include "tst_window_fixtures.h"

#include "ZSearchPanel.h"
#include "ZServiceHosts.h"
#include "ZTheme.h"

#include <QAction>
#include <QDesktopServices>
#include <QDockWidget>
#include <QInputDialog>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>

#include <cmath>

using namespace WindowFixture;

namespace {

// One row per entry: "Menu ▸ Submenu | text | shortcut | checkable | checked".
QString row(const QString& path, const QAction* action)
{
    // A separator has no text, shortcut or state to show, so its row ends after the path and a
    // dash.
    if (action->isSeparator())
        return path + QStringLiteral(" | —");
    // Empty fields keep their bars, as in "File | Change Background... |  |  | ". All five values
    // go into one arg() call, so text inserted for one field is not searched for place markers of
    // another.
    return QStringLiteral("%1 | %2 | %3 | %4 | %5")
        .arg(path, action->menu() ? QStringLiteral("▸ ") + action->menu()->title() : action->text(),
            action->shortcut().toString(), action->isCheckable() ? QStringLiteral("checkable") : QString(),
            action->isChecked() ? QStringLiteral("checked") : QString());
}

// Depth first: the row of a submenu comes directly before the rows of its entries, and the path
// grows by its title, as from "Settings" to "Settings ▸ Performance".
void walk(const QString& path, const QMenu* menu, QStringList& rows)
{
    const QList<QAction*> actions = menu->actions();
    for (const QAction* action : actions) {
        rows.append(row(path, action));
        if (action->menu())
            walk(path + QStringLiteral(" ▸ ") + action->menu()->title(), action->menu(), rows);
    }
}

// Flattens the whole bar from left to right. Every action on the bar must carry a menu, since its
// title starts the path.
QStringList menuBarRows(ZWindow* window)
{
    QStringList rows;
    const QList<QAction*> bar = window->menuBar()->actions();
    for (const QAction* top : bar)
        walk(top->menu()->title(), top->menu(), rows);
    return rows;
}

// Returns the first entry with exactly this text, looking into each submenu before going on to the
// next entry. Mnemonics count as text, so "&Undo" is not found as "Undo". Null when nothing
// matches.
QAction* findEntry(const QMenu* menu, const QString& text)
{
    const QList<QAction*> actions = menu->actions();
    for (QAction* action : actions) {
        if (action->text() == text)
            return action;
        if (action->menu()) {
            if (QAction* inner = findEntry(action->menu(), text))
                return inner;
        }
    }
    return nullptr;
}

// The title is compared whole; null when no menu on the bar has it.
QMenu* topMenu(ZWindow* window, const QString& title)
{
    const QList<QAction*> bar = window->menuBar()->actions();
    for (QAction* top : bar) {
        if (top->menu()->title() == title)
            return top->menu();
    }
    return nullptr;
}

// Passes on null for an unknown menu as well as an unknown entry. The lookup uses the text of the
// moment, so an entry whose text follows a state must be asked for by its current text.
QAction* entry(ZWindow* window, const QString& menu, const QString& text)
{
    QMenu* found = topMenu(window, menu);
    return found ? findEntry(found, text) : nullptr;
}

// The submenu whose title starts with `prefix`.
QMenu* submenu(ZWindow* window, const QString& menu, const QString& prefix)
{
    // A prefix is needed because these titles carry a changing level, as in "Takeoff Zoom (100%)".
    // Just the direct entries of the menu are looked at, and the menu itself must exist.
    const QList<QAction*> actions = topMenu(window, menu)->actions();
    for (QAction* action : actions) {
        if (action->menu() && action->menu()->title().startsWith(prefix))
            return action->menu();
    }
    return nullptr;
}

// The platform decides the keys, so expected rows take them from Qt instead of spelling them out.
// The text is empty where the platform has no binding.
QString keys(QKeySequence::StandardKey key)
{
    return QKeySequence(key).toString();
}

// Finds a QShortcut object owned somewhere below the window; shortcuts set on actions are not
// QShortcut children. Null when no object has exactly this key sequence.
QShortcut* windowShortcut(ZWindow* window, const QKeySequence& keys)
{
    const QList<QShortcut*> shortcuts = window->findChildren<QShortcut*>();
    for (QShortcut* shortcut : shortcuts) {
        if (shortcut->key() == keys)
            return shortcut;
    }
    return nullptr;
}

// Collects https addresses that would otherwise go to a browser. QDesktopServices calls the slot
// by its name, which is why the class needs Q_OBJECT and the moc file included at the end. The
// handler is registered for the whole process, so the object's lifetime marks how long it applies.
class OpenedUrls : public QObject
{
    Q_OBJECT
public:
    OpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open"); }
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.append(url); }
};

using WindowCommands = WindowTest;

} // namespace

TEST_F(WindowCommands, MenuBarMatchesTheCommandTable)
{
    // Set before the window is built, so the checked row is "Light Mode" whatever theme the
    // desktop uses.
    ZTheme::setMode(ZTheme::Light);
    ZWindow* window = newWindow();
    // Some platforms define no standard key for Save As; the menu is then expected to show
    // Ctrl+Shift+S. Preferences gets the same treatment with Ctrl+, as its fallback.
    const QString saveAs = QKeySequence::keyBindings(QKeySequence::SaveAs).isEmpty() ? QStringLiteral("Ctrl+Shift+S")
                                                                                     : keys(QKeySequence::SaveAs);
    const QString preferences = QKeySequence::keyBindings(QKeySequence::Preferences).isEmpty()
        ? QStringLiteral("Ctrl+,")
        : keys(QKeySequence::Preferences);
    // The table describes a new window, with panels hidden, the mini-map shown and the default
    // levels. Order counts as well as content: a new menu entry needs its row at the same
    // position, and a separator needs one too.
    const QStringList expected = {
        "File | New | " + keys(QKeySequence::New) + " |  | ",
        "File | Open... | " + keys(QKeySequence::Open) + " |  | ",
        "File | Save | " + keys(QKeySequence::Save) + " |  | ",
        "File | Save As... | " + saveAs + " |  | ",
        "File | —",
        "File | Export Environment... |  |  | ",
        "File | Import Environment... |  |  | ",
        "File | Export JSON Canvas... |  |  | ",
        "File | Import JSON Canvas... |  |  | ",
        "File | —",
        "File | Change Background... |  |  | ",
        "File | Refresh Database |  |  | ",
        "File | Remove Unused Items |  |  | ",
        "File | —",
        "File | Exit | " + keys(QKeySequence::Quit) + " |  | ",
        "Edit | &Undo | " + keys(QKeySequence::Undo) + " |  | ",
        "Edit | &Redo | " + keys(QKeySequence::Redo) + " |  | ",
        "Edit | —",
        "Edit | Cut |  |  | ",
        "Edit | Copy |  |  | ",
        "Edit | Paste |  |  | ",
        "Edit | —",
        "Edit | Edit Item |  |  | ",
        "Edit | Delete | " + keys(QKeySequence::Delete) + " |  | ",
        "Edit | —",
        "Edit | Bring Forward |  |  | ",
        "Edit | Send Backward |  |  | ",
        "Settings | Preferences… | " + preferences + " |  | ",
        "Settings | —",
        "Settings | Default Item Size… |  |  | ",
        "Settings | Variables… |  |  | ",
        "Settings | Data Tag Editor… |  |  | ",
        "Settings | —",
        "Settings | ▸ Performance |  |  | ",
        "Settings ▸ Performance | Load All Images at Startup (RAM-intensive) |  | checkable | ",
        "Settings ▸ Performance | Preload 3D Viewer on Startup (faster first load, no flash) |  | checkable | ",
        "Settings ▸ Performance | Smooth Text Zoom (cache labels while zooming) |  | checkable | ",
        "View | Enter Fullscreen | F11 |  | ",
        "View | —",
        "View | Show Navigation Panel | Ctrl+\\ |  | ",
        "View | Show Agent Panel | Ctrl+Shift+A |  | ",
        "View | Show Side Panels | Ctrl+B |  | ",
        "View | Hide Mini-Map | M |  | ",
        "View | —",
        "View | Find / Search | " + keys(QKeySequence::Find) + " |  | ",
        "View | —",
        "View | Light Mode |  | checkable | checked",
        "View | Dark Mode |  | checkable | ",
        "View | Match System Theme |  | checkable | ",
        "View | —",
        "View | Standard Navigation |  | checkable | ",
        "View | Zelmor Navigation |  | checkable | checked",
        "View | Zelmor Navigation (Mouse Only) |  | checkable | ",
        "View | Arrow Keys: Current: Pan Canvas |  |  | ",
        "View | —",
        "View | ▸ Takeoff Zoom (100%) |  |  | ",
        "View ▸ Takeoff Zoom (100%) | Set to Current Zoom |  |  | ",
        "View ▸ Takeoff Zoom (100%) | Manual… |  |  | ",
        "View ▸ Takeoff Zoom (100%) | Reset to Default |  |  | ",
        "View | ▸ Landing Zoom (25%) |  |  | ",
        "View ▸ Landing Zoom (25%) | Set to Current Zoom |  |  | ",
        "View ▸ Landing Zoom (25%) | Manual… |  |  | ",
        "View ▸ Landing Zoom (25%) | Reset to Default |  |  | ",
        "Help | Online Documentation | " + keys(QKeySequence::HelpContents) + " |  | ",
        "Help | —",
        "Help | Check for Updates |  |  | ",
        "Help | Auto-check for Updates on Startup |  | checkable | checked",
        "Help | —",
        "Help | Verbose Logging |  | checkable | ",
        "Help | Show Log File… |  |  | ",
        "Help | —",
        "Help | About |  |  | ",
    };
    // A mismatch prints all actual rows, one per line, ready to compare with the table.
    const QStringList rows = menuBarRows(window);
    EXPECT_EQ(rows, expected) << rows.join(QLatin1Char('\n')).toStdString();

    // Every shortcut of an entry also acts while the menu bar is hidden.
    const QList<QAction*> onWindow = window->actions();
    // An action's shortcut acts through the widgets the action was added to, so the entries must
    // be found among the window's own actions and not just in a menu.
    for (const char* text : {"Hide Mini-Map", "Find / Search"})
        EXPECT_TRUE(onWindow.contains(entry(window, "View", text))) << text;
    EXPECT_TRUE(onWindow.contains(entry(window, "Help", "Online Documentation")));
}

TEST_F(WindowCommands, EntryTextsFollowTheSignalsOfBoardDocksAndUndoStack)
{
    ZWindow* window = newWindow();
    ZEnvironmentView* board = window->board();
    auto* navDock = window->findChild<QDockWidget*>(QStringLiteral("navDock"));
    auto* agentDock = window->findChild<QDockWidget*>(QStringLiteral("agentDock"));
    QAction* undoTool = nullptr;
    QAction* redoTool = nullptr;
    // The tool bar has its own texts without mnemonics. The two actions are looked up once, before
    // any command is pushed, and the pointers are kept for the tool tip checks.
    const QList<QAction*> tools = window->findChild<QToolBar*>(QStringLiteral("editToolBar"))->actions();
    for (QAction* tool : tools) {
        if (tool->text() == QLatin1String("Undo"))
            undoTool = tool;
        else if (tool->text() == QLatin1String("Redo"))
            redoTool = tool;
    }
    ASSERT_TRUE(undoTool && redoTool);
    // Reads the menu anew at each call, so the conditions below see the texts as they are after
    // their step. A submenu contributes its title, which holds the level.
    const auto viewTexts = [window] {
        QStringList texts;
        const QList<QAction*> actions = topMenu(window, QStringLiteral("View"))->actions();
        for (const QAction* action : actions)
            texts.append(action->menu() ? action->menu()->title() : action->text());
        return texts;
    };

    // Each case changes one thing at its source and states what the menu or tool bar must then
    // show. The cases share one window and run in order, and some build on the one before: "redo
    // text" undoes the command that "undo text" pushed, and each dock is hidden after being shown.
    const struct
    {
        const char* what;
        std::function<void()> drive;
        std::function<bool()> holds;
    } cases[] = {
        {"minimap hidden", [&] { emit board->miniMapVisibilityChanged(false); },
            [&] { return viewTexts().contains("Show Mini-Map") && !viewTexts().contains("Hide Mini-Map"); }},
        {"minimap shown", [&] { emit board->miniMapVisibilityChanged(true); },
            [&] { return viewTexts().contains("Hide Mini-Map"); }},
        {"arrow keys navigate items", [&] { board->setArrowNavMode(true); },
            [&] { return viewTexts().contains("Arrow Keys: Current: Navigate Items"); }},
        {"arrow keys pan", [&] { board->setArrowNavMode(false); },
            [&] { return viewTexts().contains("Arrow Keys: Current: Pan Canvas"); }},
        {"standard navigation", [&] { board->setNavigationMode(ZEnvironmentView::StandardNavigation); },
            [&] {
                // Checking that the former mode is unchecked as well shows that the navigation
                // entries exclude each other.
                return entry(window, "View", "Standard Navigation")->isChecked()
                    && !entry(window, "View", "Zelmor Navigation")->isChecked();
            }},
        {"mouse-only navigation", [&] { board->setNavigationMode(ZEnvironmentView::ZelmorMouseOnly); },
            [&] { return entry(window, "View", "Zelmor Navigation (Mouse Only)")->isChecked(); }},
        // Halves round away from zero: 12.5 reads 13 and 2.5 reads 3.
        {"take-off level with a half", [&] { board->setTakeOffPercent(12.5); },
            [&] { return viewTexts().contains("Takeoff Zoom (13%)"); }},
        {"landing level with a half", [&] { board->setLandingPercent(2.5); },
            [&] { return viewTexts().contains("Landing Zoom (3%)"); }},
        {"navigation dock shown", [&] { navDock->show(); },
            [&] { return viewTexts().contains("Hide Navigation Panel") && viewTexts().contains("Hide Side Panels"); }},
        {"navigation dock hidden", [&] { navDock->hide(); },
            [&] { return viewTexts().contains("Show Navigation Panel") && viewTexts().contains("Show Side Panels"); }},
        {"agent dock shown", [&] { agentDock->show(); },
            [&] { return viewTexts().contains("Hide Agent Panel") && viewTexts().contains("Hide Side Panels"); }},
        {"agent dock closed by its own button", [&] { agentDock->close(); },
            [&] { return viewTexts().contains("Show Agent Panel") && viewTexts().contains("Show Side Panels"); }},
        {"undo text", [&] { window->undoStack()->push(new MarkCommand); },
            [&] { return undoTool->toolTip() == QStringLiteral("Mark"); }},
        {"redo text", [&] { window->undoStack()->undo(); },
            [&] { return redoTool->toolTip() == QStringLiteral("Mark") && undoTool->toolTip() == "Undo"; }},
    };
    for (const auto& c : cases) {
        c.drive();
        // Lets queued events, such as those from showing or hiding a dock, arrive before the texts
        // are read.
        pump();
        EXPECT_TRUE(c.holds()) << c.what << ": " << viewTexts().join(QStringLiteral(", ")).toStdString();
    }
}

TEST_F(WindowCommands, TakeOffAndLandingLevelsAreSetFromTheirSubmenus)
{
    ZWindow* window = newWindow();
    ZEnvironmentView* board = window->board();
    // Both levels go through the same steps. The value is read through a function, since it
    // changes with each step, and the last field is what a reset must bring back.
    const struct
    {
        const char* prefix;
        const char* title;
        const char* label;
        std::function<double()> value;
        double defaultValue;
    } levels[] = {
        {"Takeoff Zoom", "Takeoff Zoom", "Background % visible at takeoff:", [&] { return board->takeOffPercent(); },
            100},
        {"Landing Zoom", "Landing Zoom", "Background % visible at landing:", [&] { return board->landingPercent(); },
            25},
    };
    for (const auto& level : levels) {
        // The submenu is found once by its prefix; the pointer stays usable while its title
        // changes with the level.
        QMenu* menu = submenu(window, QStringLiteral("View"), QLatin1String(level.prefix));
        ASSERT_TRUE(menu) << level.prefix;

        // Starts from the current zoom, which need not be a whole number, so the dialog's rounding
        // below has something to act on.
        findEntry(menu, QStringLiteral("Set to Current Zoom"))->trigger();
        EXPECT_DOUBLE_EQ(level.value(), board->currentZoomPercent()) << level.prefix;

        // The starting values are ones the expected dialog cannot report, such as a maximum of 0
        // and -1 decimals, so a dialog that did not open fails the checks.
        double offered = 0, minimum = 0, maximum = 0;
        int decimals = -1;
        QString title, label;
        const double before = level.value();
        // Has to be set up before the entry is triggered: the dialog is modal and holds up
        // trigger() until it is closed. The values are copied out because the dialog is not
        // available afterwards.
        onNextModal<QInputDialog>([&](QInputDialog* dialog) {
            offered = dialog->doubleValue();
            minimum = dialog->doubleMinimum();
            maximum = dialog->doubleMaximum();
            decimals = dialog->doubleDecimals();
            title = dialog->windowTitle();
            label = dialog->labelText();
            // With 0 decimals the dialog rounds 321.4 to 321, the level expected below.
            dialog->setDoubleValue(321.4);
            dialog->accept();
        });
        findEntry(menu, QStringLiteral("Manual…"))->trigger();
        // The dialog offers the present level rounded to a whole number; a level of 12.5 would be
        // offered as 13.
        EXPECT_DOUBLE_EQ(offered, std::round(before)) << level.prefix;
        EXPECT_EQ(minimum, 1);
        EXPECT_EQ(maximum, 500);
        EXPECT_EQ(decimals, 0);
        EXPECT_EQ(title, QLatin1String(level.title));
        EXPECT_EQ(label, QLatin1String(level.label));
        EXPECT_DOUBLE_EQ(level.value(), 321) << "whole numbers only";
        // The title follows at once, without a pump. The percent sign in the pattern stays as it
        // is, since arg() replaces only a percent sign followed by a number.
        EXPECT_EQ(menu->title(), QStringLiteral("%1 (321%)").arg(QLatin1String(level.prefix)));

        // The dialog is armed again because the earlier handler was for one dialog. Rejecting it
        // must leave 321 in place.
        onNextModal<QInputDialog>([](QInputDialog* dialog) { dialog->reject(); });
        findEntry(menu, QStringLiteral("Manual…"))->trigger();
        EXPECT_DOUBLE_EQ(level.value(), 321) << "cancel keeps the level";

        findEntry(menu, QStringLiteral("Reset to Default"))->trigger();
        EXPECT_DOUBLE_EQ(level.value(), level.defaultValue) << level.prefix;
    }
    // Changing the levels counts as a change to the window, even though both ended at their
    // defaults.
    EXPECT_TRUE(window->isWindowModified());
}

TEST_F(WindowCommands, ArrowKeysReachTheBoardOnlyWhileTheyNavigateItems)
{
    ZWindow* window = newWindow();
    window->activateWindow();
    // A shortcut with window context fires just in the active window. activateWindow() is a
    // request to the window system, so Qt is also told directly.
    QApplication::setActiveWindow(window);
    pump();
    // Every pass of the loop starts and ends in panning mode, so each key is tested from the same
    // state.
    window->board()->setArrowNavMode(false);
    for (const Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right}) {
        QShortcut* arrow = windowShortcut(window, QKeySequence(key));
        ASSERT_TRUE(arrow) << key;
        EXPECT_EQ(arrow->context(), Qt::WindowShortcut);
        EXPECT_FALSE(arrow->isEnabled());
        // The spy counts over both key presses of a pass: still 0 after the one while panning, 1
        // after the one while navigating items.
        QSignalSpy pressed(arrow, &QShortcut::activated);
        QTest::keyClick(window->board(), key);
        EXPECT_EQ(pressed.count(), 0) << "panning keeps the arrow keys for the board view";

        // The same entry switches both ways but changes its text, so it is looked up by the text
        // of the current mode each time.
        entry(window, "View", "Arrow Keys: Current: Pan Canvas")->trigger();
        EXPECT_TRUE(window->board()->arrowNavMode());
        EXPECT_TRUE(arrow->isEnabled());
        QTest::keyClick(window->board(), key);
        EXPECT_EQ(pressed.count(), 1);
        entry(window, "View", "Arrow Keys: Current: Navigate Items")->trigger();
        EXPECT_FALSE(arrow->isEnabled());
    }
    // The loop has left the board panning, and these shortcuts must be enabled even so, unlike the
    // plain arrow keys.
    for (const char* keys : {"Alt+Left", "PgUp", "Alt+Right", "PgDown"}) {
        QShortcut* step = windowShortcut(window, QKeySequence(QLatin1String(keys)));
        ASSERT_TRUE(step) << keys;
        EXPECT_TRUE(step->isEnabled());
        EXPECT_EQ(step->context(), Qt::WindowShortcut);
    }
}

TEST_F(WindowCommands, FindSearchOpensTheCriteriaBuilderOrHidesTheDock)
{
    ZWindow* window = newWindow();
    auto* dock = window->findChild<QDockWidget*>(QStringLiteral("searchDock"));
    // The cast gives null if the dock holds another kind of widget, and the test then stops before
    // using the panel.
    auto* panel = qobject_cast<ZSearchPanel*>(dock->widget());
    ASSERT_TRUE(panel);
    // The builder is hidden first, so that finding it visible later is the work of the entry.
    panel->setBuilderVisible(false);
    QAction* find = entry(window, "View", "Find / Search");
    find->trigger();
    pump();
    EXPECT_TRUE(dock->isVisible());
    EXPECT_TRUE(panel->isBuilderVisible());
    // With the dock now visible, the same entry hides it instead.
    find->trigger();
    pump();
    EXPECT_FALSE(dock->isVisible());
}

TEST_F(WindowCommands, OnlineDocumentationOpensTheDocsPageOfTheSite)
{
    // A browser named for the desktop (the handler below takes the address).
    qputenv("BROWSER", "zm-test-browser");
    // Takes over https before the entry is triggered and gives it back when the test function
    // ends.
    OpenedUrls opened;
    ZWindow* window = newWindow();
    entry(window, "Help", "Online Documentation")->trigger();
    // Exactly one address is required, and the list must not be empty before first() is called.
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(opened.urls.first(), QUrl(QLatin1String(ZServiceHosts::DocumentationUrl)));
    // The path is written out here, so a change of the shared constant to another page is noticed
    // too.
    EXPECT_EQ(opened.urls.first().path(), QStringLiteral("/docs/"));
    // The variable belongs to the whole process and would otherwise reach the tests that follow.
    qunsetenv("BROWSER");
}

#include "tst_window_commands.moc"
