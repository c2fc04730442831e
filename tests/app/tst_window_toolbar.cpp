// The main window's edit toolbar and the Edit menu entries it shares: their
// order, icons and shortcuts, the board command behind each entry, the
// enabled states that follow the selection and the clipboard; and the
// minimap's place below the bars above the board.
#include "tst_window_fixtures.h"

#include "ZClipboardPayload.h"
#include "ZGraphicsItem.h"
#include "ZMiniMap.h"
#include "ZNewItemMainWindow.h"
#include "ZTestHooks.h"

#include <QAction>
#include <QClipboard>
#include <QFrame>
#include <QGraphicsScene>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTest>
#include <QToolBar>
#include <QUndoStack>
#include <QVBoxLayout>

#include <algorithm>

using namespace WindowFixture;

namespace {

// The lookup goes by object name and gives null when no child toolbar carries it. Callers use the
// result without a check, so the name here must stay in step with the one the window sets.
QToolBar* editToolBar(ZWindow* window)
{
    return window->findChild<QToolBar*>(QStringLiteral("editToolBar"));
}

// Finds the menu by its exact title, "Edit" without a mnemonic mark. Menu bar actions that open no
// menu are skipped, and null comes back when nothing matches.
QMenu* editMenu(ZWindow* window)
{
    const QList<QAction*> bar = window->menuBar()->actions();
    for (QAction* top : bar) {
        if (top->menu() && top->menu()->title() == QLatin1String("Edit"))
            return top->menu();
    }
    return nullptr;
}

// Returns the first action whose text matches exactly, or null. Mnemonic marks count as text, so
// "Undo" finds the toolbar's entry but not the menu's "&Undo".
QAction* named(const QList<QAction*>& actions, const QString& text)
{
    for (QAction* action : actions) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// Gives null for an unknown text, and most callers dereference the result at once, so the text
// must be that of an existing toolbar entry.
QAction* tool(ZWindow* window, const QString& text)
{
    return named(editToolBar(window)->actions(), text);
}

// Separators become "|", so a single list comparison covers both the order of the entries and
// their grouping.
QStringList texts(const QList<QAction*>& actions)
{
    QStringList result;
    for (const QAction* action : actions)
        result.append(action->isSeparator() ? QStringLiteral("|") : action->text());
    return result;
}

// The list is built afresh from the application's top-level widgets on each call, so it holds no
// editor that was deleted before. Editors that exist but are hidden are left out.
QList<ZNewItemMainWindow*> shownEditors()
{
    QList<ZNewItemMainWindow*> result;
    const QList<QWidget*> tops = QApplication::topLevelWidgets();
    for (QWidget* widget : tops) {
        if (auto* editor = qobject_cast<ZNewItemMainWindow*>(widget); editor && editor->isVisible())
            result.append(editor);
    }
    return result;
}

bool clipboardHoldsItems()
{
    // The clipboard owns the returned data, and the pointer may be null, hence the test before the
    // format is asked for.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    return data && data->hasFormat(ZClipboardPayload::mimeType());
}

// These entries depend on the selection; Paste is absent because it depends on the clipboard. The
// order matters where the list is compared with the result of a filter that keeps the order it was
// given.
const QStringList SelectionEntries = {QStringLiteral("Edit Item"), QStringLiteral("Delete"), QStringLiteral("Cut"),
    QStringLiteral("Copy"), QStringLiteral("Bring Forward"), QStringLiteral("Send Backward")};

class WindowToolbar : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // The "Create from Template" case expects the "No Templates" message, so templates left by
        // another test must be gone before a window is used.
        QDir(ZItem::templateDir()).removeRecursively();
        ZItem::clearTemplateStore();
        // The clipboard outlives a single test. Clearing it here gives the check that Paste starts
        // disabled a known starting point.
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override
    {
        // Editors are top-level windows that a test may leave open; they are deleted before the
        // base fixture takes down the rest.
        qDeleteAll(shownEditors());
        QApplication::restoreOverrideCursor();
        WindowTest::TearDown();
    }

    // Two overlapping items on a board in edit mode, "right" above "left".
    ZWindow* openTwo()
    {
        writeItem(QStringLiteral("left"));
        writeItem(QStringLiteral("right"), Qt::darkRed);
        // The second item lies 60 to the right of the first and 20 lower. The stacking tests start
        // from "right" being the upper one.
        QList<ZItemPlacement> placements{{QStringLiteral("left"), 1.0, QSize(-1, -1), QPointF(100, 100)},
            {QStringLiteral("right"), 1.0, QSize(-1, -1), QPointF(160, 120)}};
        const QString path = envPath(QStringLiteral("Tools.env"));
        ZEnvironmentFile::write(path, ZEnvironmentData(), placements);
        ZWindow* window = windowFor(path);
        // Edit mode is set explicitly, so the tests do not depend on the mode in which a board
        // loaded from a file opens.
        window->board()->setEditMode(true);
        pump();
        return window;
    }
};

TEST_F(WindowToolbar, ToolbarAndEditMenuHoldTheItemEntriesAndShareTheirActions)
{
    ZWindow* window = newWindow();
    const QList<QAction*> tools = editToolBar(window)->actions();
    EXPECT_EQ(texts(tools),
        (QStringList{"New Item", "Add Existing", "Copy from Item", "Create from Template", "|", "Undo", "Redo", "|",
            "Edit Item", "Delete", "|", "Cut", "Copy", "Paste", "|", "Bring Forward", "Send Backward"}));

    // Each entry shows its icon from the program's set, re-coloured with the theme.
    const std::pair<const char*, const char*> icons[] = {{"New Item", "note_add"}, {"Add Existing", "folder_open"},
        {"Copy from Item", "add_box"}, {"Create from Template", "add_circle"}, {"Undo", "undo"}, {"Redo", "redo"},
        {"Edit Item", "edit"}, {"Delete", "delete"}, {"Cut", "content_cut"}, {"Copy", "content_copy"},
        {"Paste", "content_paste"}, {"Bring Forward", "flip_to_front"}, {"Send Backward", "flip_to_back"}};
    for (const auto& [text, icon] : icons) {
        QAction* action = named(tools, QLatin1String(text));
        // A missing entry ends the test here, before the null pointer would be used below.
        ASSERT_NE(action, nullptr) << text;
        EXPECT_EQ(action->property("iconName").toString(), QLatin1String(icon)) << text;
        // The name property alone would not show that a picture was made from it, so the icon
        // itself is checked too.
        EXPECT_FALSE(action->icon().isNull()) << text;
    }

    QMenu* menu = editMenu(window);
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> entries = menu->actions();
    EXPECT_EQ(texts(entries),
        (QStringList{"&Undo", "&Redo", "|", "Cut", "Copy", "Paste", "|", "Edit Item", "Delete", "|", "Bring Forward",
            "Send Backward"}));
    // The pointers are compared, not the texts: menu and toolbar must hold the same QAction
    // object, which is what gives both places one enabled state and one shortcut.
    for (const char* text : {"Edit Item", "Delete", "Cut", "Copy", "Paste", "Bring Forward", "Send Backward"})
        EXPECT_EQ(named(entries, QLatin1String(text)), named(tools, QLatin1String(text))) << text;
    // The toolbar's undo and redo are plain actions of their own.
    EXPECT_NE(named(tools, QStringLiteral("Undo")), entries.at(0));
    EXPECT_NE(named(tools, QStringLiteral("Redo")), entries.at(1));

    // The standard key resolves to the platform's own delete binding, so the expectation is not
    // tied to one key code.
    EXPECT_EQ(tool(window, QStringLiteral("Delete"))->shortcut(), QKeySequence(QKeySequence::Delete));
    for (const char* text : {"New Item", "Edit Item", "Cut", "Copy", "Paste", "Bring Forward"})
        EXPECT_TRUE(tool(window, QLatin1String(text))->shortcut().isEmpty()) << text;
}

TEST_F(WindowToolbar, SelectionEntriesFollowTheSelectionAndPasteTheClipboard)
{
    ZWindow* window = openTwo();
    ZEnvironmentView* board = window->board();
    // Returns the enabled names in the order asked. A full list therefore means that all of them
    // are on, an empty one that none is, and a failed comparison prints the names that differ.
    const auto enabled = [window](const QStringList& names) {
        QStringList on;
        for (const QString& text : names) {
            if (tool(window, text)->isEnabled())
                on.append(text);
        }
        return on;
    };
    EXPECT_EQ(enabled(SelectionEntries), QStringList());
    EXPECT_FALSE(tool(window, QStringLiteral("Paste"))->isEnabled()) << "an empty clipboard";
    // The entries that add items need no selection.
    EXPECT_EQ(enabled({"New Item", "Add Existing", "Copy from Item", "Create from Template"}).size(), 4);

    // A single selected item is enough to enable all six entries, including the two that change
    // the stacking.
    board->findSceneItem(QStringLiteral("left"))->setSelected(true);
    EXPECT_EQ(enabled(SelectionEntries), SelectionEntries);
    board->scene()->clearSelection();
    EXPECT_EQ(enabled(SelectionEntries), QStringList());

    // setMimeData hands the object over to the clipboard, so it is not deleted here. One default
    // placement serves as content because this test pastes nothing.
    auto* items = new QMimeData;
    items->setData(ZClipboardPayload::mimeType(), ZClipboardPayload::write({ZItemPlacement{}}));
    QGuiApplication::clipboard()->setMimeData(items);
    // No events are pumped between the clipboard change and this check, so the entry has to be up
    // to date as soon as the change has been made.
    EXPECT_TRUE(tool(window, QStringLiteral("Paste"))->isEnabled());
    QGuiApplication::clipboard()->setText(QStringLiteral("plain words"));
    EXPECT_FALSE(tool(window, QStringLiteral("Paste"))->isEnabled()) << "text is no board items";
}

TEST_F(WindowToolbar, EachEntryRunsItsBoardCommand)
{
    ZWindow* window = openTwo();
    ZEnvironmentView* board = window->board();
    QUndoStack* stack = window->undoStack();
    // This item is written to the library but not placed on the board, so finding it in the scene
    // later shows that a command added it.
    writeItem(QStringLiteral("extra"), Qt::darkGreen);
    const QString extraFile = libraryFolder(QStringLiteral("itm")).filePath(QStringLiteral("extra.itm"));
    // Clearing first leaves exactly the named item selected, whatever the previous case left
    // behind. The name must exist on the board, as the result is used unchecked.
    const auto select = [board](const char* name) {
        board->scene()->clearSelection();
        board->findSceneItem(QLatin1String(name))->setSelected(true);
    };
    const auto stackingOf = [board](const char* name) {
        // Index among the board items from the bottom.
        QList<QGraphicsItem*> order = board->scene()->items(Qt::AscendingOrder);
        // The scene may hold other graphics as well, so these are dropped before indexes are
        // compared. With "left" below "right" the indexes are 0 and 1 among those two; after Bring
        // Forward "left" must have the larger one.
        order.erase(std::remove_if(order.begin(), order.end(),
                        [](QGraphicsItem* item) { return !dynamic_cast<ZGraphicsItem*>(item); }),
            order.end());
        return order.indexOf(board->findSceneItem(QLatin1String(name)));
    };

    // The cases run in this order on one board and build on each other. Copy fills the clipboard
    // for Paste, and Paste expects 4 items: the 2 from the file, "extra" from Add Existing, and
    // the pasted copy. Moving or inserting a case can change these numbers.
    const struct
    {
        const char* entry;
        // Prepares the selection or the scripted file answer that the entry needs, before the
        // entry is triggered.
        std::function<void()> before;
        // Polled until it is true or the time runs out, so it must be free of side effects and
        // must tolerate a command that is only half done.
        std::function<bool()> done;
    } cases[] = {
        {"New Item", [] {}, [] { return shownEditors().size() == 1 && shownEditors().first()->isNewItem; }},
        {"Add Existing", [&] { prompt->fileAnswers = {{extraFile}}; },
            [&] { return board->findSceneItem(QStringLiteral("extra")) && stack->undoText() == "Add Existing Item"; }},
        {"Copy from Item", [&] { prompt->fileAnswers = {{extraFile}}; },
            [&] {
                // The undo text is still the one left by the previous case: opening an editor on a
                // copy puts no differently named command on the stack.
                return shownEditors().size() == 1 && shownEditors().first()->editedItem()->filename == "extra"
                    && stack->undoText() == "Add Existing Item";
            }},
        {"Create from Template", [] {},
            [&] { return !prompt->asked.isEmpty() && prompt->asked.last().title == "No Templates"; }},
        {"Edit Item", [&] { select("left"); },
            [&] {
                // The flag tells an editor on the existing item from one opened for a new item,
                // and the filename ties it to the selected one.
                return shownEditors().size() == 1 && !shownEditors().first()->isNewItem
                    && shownEditors().first()->editedItem()->filename == "left";
            }},
        {"Bring Forward", [&] { select("left"); },
            [&] { return stack->undoText() == "Change Z-Order" && stackingOf("left") > stackingOf("right"); }},
        {"Send Backward", [&] { select("left"); },
            [&] { return stack->undoText() == "Change Z-Order" && stackingOf("left") < stackingOf("right"); }},
        {"Copy", [&] { select("right"); },
            [&] { return clipboardHoldsItems() && board->findSceneItem(QStringLiteral("right")); }},
        {"Paste", [] {}, [&] { return stack->undoText() == "Paste Item(s)" && board->boardItems().size() == 4; }},
        {"Cut", [&] { select("left"); },
            [&] {
                return stack->undoText() == "Cut Item(s)" && !board->findSceneItem(QStringLiteral("left"))
                    && clipboardHoldsItems();
            }},
    };
    for (const auto& c : cases) {
        // Several conditions expect exactly one shown editor, so those opened by the previous case
        // must go first.
        qDeleteAll(shownEditors());
        c.before();
        pump();
        QAction* action = tool(window, QLatin1String(c.entry));
        ASSERT_NE(action, nullptr) << c.entry;
        // A disabled QAction ignores trigger(). Stopping here reports the real cause at once
        // instead of waiting out the timeout, and keeps later cases from running on a board in the
        // wrong state.
        ASSERT_TRUE(action->isEnabled()) << c.entry;
        action->trigger();
        pump();
        // A paste places its graphics between turns of the event loop.
        EXPECT_TRUE(QTest::qWaitFor(c.done, 10000)) << c.entry;
    }
}

TEST_F(WindowToolbar, DeleteTakesTheSelectedItemAwayAndUndoBringsItBack)
{
    ZWindow* window = openTwo();
    ZEnvironmentView* board = window->board();
    board->findSceneItem(QStringLiteral("right"))->setSelected(true);
    QAction* remove = tool(window, QStringLiteral("Delete"));
    remove->trigger();
    // The item is looked up again by name after each step; the pointer selected above is not
    // reused once the command has run.
    EXPECT_EQ(board->findSceneItem(QStringLiteral("right")), nullptr);
    EXPECT_NE(board->findSceneItem(QStringLiteral("left")), nullptr);
    EXPECT_FALSE(remove->isEnabled()) << "nothing is selected any more";
    EXPECT_TRUE(window->isWindowModified());

    tool(window, QStringLiteral("Undo"))->trigger();
    EXPECT_NE(board->findSceneItem(QStringLiteral("right")), nullptr);
    // The count shows that undo restored one item and left no duplicate.
    EXPECT_EQ(board->boardItems().size(), 2);
}

// --- the minimap below the bars ---------------------------------------------

class WindowMiniMapPlace : public WindowTest
{
protected:
    // Relies on the banner being the first entry of the central widget's vertical layout. A widget
    // put above it would make this return the wrong frame, or null if it is no QFrame.
    static QFrame* banner(ZWindow* window)
    {
        auto* layout = qobject_cast<QVBoxLayout*>(window->centralWidget()->layout());
        return qobject_cast<QFrame*>(layout->itemAt(0)->widget());
    }
};

TEST_F(WindowMiniMapPlace, TheMiniMapTopFollowsEveryShownOrHiddenBar)
{
    ZWindow* window = newWindow();
    window->show();
    pump();
    ZMinimapView* map = window->board()->miniMap();
    ASSERT_NE(map, nullptr);
    QMenuBar* menuBar = window->menuBar();
    QToolBar* toolBar = editToolBar(window);
    QFrame* updateBanner = banner(window);

    // The three low bits choose the bars, giving all 8 combinations. For example 5 is binary 101:
    // menu and banner shown, toolbar hidden. Going from 3 to 4 also hides two bars and shows the
    // third in one step.
    for (int shown = 0; shown < 8; ++shown) {
        const bool withMenu = shown & 1;
        const bool withTools = shown & 2;
        const bool withBanner = shown & 4;
        menuBar->setVisible(withMenu);
        toolBar->setVisible(withTools);
        if (withBanner)
            window->onUpdatesAvailable(QStringLiteral("9.9"));
        else
            window->dismissUpdateBanner();
        // The layout must settle before any height or position is read.
        pump();
        const QString what
            = QStringLiteral("menu %1, toolbar %2, banner %3").arg(withMenu).arg(withTools).arg(withBanner);
        // A hidden bar can still report a height though it takes no room, so each height counts
        // only while its bar is shown.
        const int expected = (withMenu ? menuBar->height() : 0) + (withTools ? toolBar->height() : 0)
            + (withBanner ? updateBanner->height() : 0);
        // The minimap lies in the board's top corner, its top edge shown
        // under a bar and past the window's edge without one.
        const int boardTop = window->board()->viewport()->mapTo(window, QPoint(0, 0)).y();
        // A lower bound, which leaves room for pixels between the bars and the viewport that
        // belong to neither.
        EXPECT_GE(boardTop, expected) << what.toStdString();
        // With no bar, as for 0, the map sits at -1 and its top edge line falls outside the view.
        // With any bar it sits at 0 and the line shows.
        EXPECT_EQ(map->y(), expected > 0 ? 0 : -1) << what.toStdString();
        EXPECT_EQ(map->mapTo(window, QPoint(0, 0)).y(), expected > 0 ? boardTop : boardTop - 1) << what.toStdString();
        // The minimap floats over the board and never over a bar.
        const QPoint centre = map->mapTo(window, map->rect().center());
        EXPECT_EQ(window->childAt(centre)->window(), window);
        // childAt returns the deepest widget at the point, which may be a child inside the
        // minimap, so both the map and its descendants are accepted.
        EXPECT_TRUE(map == window->childAt(centre) || map->isAncestorOf(window->childAt(centre))) << what.toStdString();
        if (withMenu) {
            // A point near the left end of the menu bar must still reach the menu bar, which shows
            // that the minimap does not cover it there.
            EXPECT_EQ(window->childAt(QPoint(10, menuBar->height() / 2)), menuBar) << what.toStdString();
        }
    }
}

TEST_F(WindowMiniMapPlace, EditModeOffPutsTheMiniMapInTheCornerAndOnBringsItBelowTheBars)
{
    ZWindow* window = newWindow();
    window->show();
    pump();
    ZMinimapView* map = window->board()->miniMap();
    // The banner is left out of the sum because this test does not raise it.
    const int heightBars = window->menuBar()->height() + editToolBar(window)->height();
    EXPECT_EQ(map->y(), 0) << "a new board starts in edit mode";
    EXPECT_GE(map->mapTo(window, QPoint(0, 0)).y(), heightBars);
    // Kept to show that switching modes moves the minimap without resizing it.
    const QSize size = map->size();

    window->board()->setEditMode(false);
    pump();
    EXPECT_EQ(map->pos(), QPoint(-1, -1));
    // The position is the same relative to the window as to the map's parent, so the board must
    // start at the window's own corner, with no bar above it.
    EXPECT_EQ(map->mapTo(window, QPoint(0, 0)), QPoint(-1, -1));
    EXPECT_EQ(map->size(), size);

    window->board()->setEditMode(true);
    pump();
    // The left edge stays one pixel outside; only the vertical position changes between the modes.
    EXPECT_EQ(map->pos(), QPoint(-1, 0));
    EXPECT_GE(map->mapTo(window, QPoint(0, 0)).y(), heightBars);
    EXPECT_EQ(map->size(), size);
}

// Answers like the scripted prompt, after running the events a modal box
// runs while it is open.
class ModalPrompt : public ZScriptedPrompt
{
public:
    // The events run before the answer is given, so code that asks during construction can be
    // re-entered by its own pending events, as it would be with a real box.
    ZPrompt::Button message(const ZPrompt::Message& message) override
    {
        pump();
        return ZScriptedPrompt::message(message);
    }
};

TEST_F(WindowMiniMapPlace, ANewEmptyBoardShowsItsBackgroundInTheMiniMap)
{
    // The first-use tips are modal boxes shown while the window is built.
    ZPrompt::setHandler(std::make_unique<ModalPrompt>());
    // The fixture's pointer refers to the handler that was just replaced, so it is cleared and
    // must not be used in the rest of this test.
    prompt = nullptr;
    // Both settings are removed before the window is built, since a stored value could keep the
    // tips, and the event handling they cause, from happening.
    QSettings().remove(QStringLiteral("hideEditTip"));
    QSettings().remove(QStringLiteral("hideNavTip"));
    ZTestHooks::setTimeScale(0);
    ZWindow* window = newWindow();
    ZMinimapView* map = window->board()->miniMap();
    // Grabbing renders the widget into an image, so this works although the test itself does not
    // call show().
    const auto drawn = [map] {
        // Anything but black and the blue outline: the background picture.
        const QImage shot = map->grab().toImage();
        // Every fourth pixel in each direction is sampled, about one in 16, which keeps repeated
        // polling cheap; a picture that fills an area is still hit.
        for (int y = 0; y < shot.height(); y += 4) {
            for (int x = 0; x < shot.width(); x += 4) {
                const QColor colour = shot.pixelColor(x, y);
                // Black (0, 0, 0) and pure blue (0, 0, 255) both have no red or green, so any
                // sample with either must come from something else.
                if (colour.red() > 0 || colour.green() > 0)
                    return true;
            }
        }
        return false;
    };
    // Processes events while polling and returns as soon as a sample matches, so the five seconds
    // are spent only when nothing appears.
    const bool shown = QTest::qWaitFor(drawn, 5000);
    // The scale is set through a static hook and would carry over to later tests, so it is put
    // back before the result is checked.
    ZTestHooks::setTimeScale(1.0);
    EXPECT_TRUE(shown);
}

} // namespace
