// The main window's edit toolbar, menus and window shortcuts, the texts and
// check states that follow the docks, the undo stack and the theme, and the
// handlers of the settings and help entries.
#include "ZWindow.h"

#include "ZGamepadStartMenu.h"

#include "ZClipboardPayload.h"
#include "ZDatatagEditorMainWindow.h"
#include "ZDesktop.h"
#include "ZEnvironmentView.h"
#include "ZIconUtils.h"
#include "ZLogging.h"
#include "ZPathVariablesDialog.h"
#include "ZPrompt.h"
#include "ZSearchPanel.h"
#include "ZServiceHosts.h"
#include "ZTheme.h"
#include "ZUpdateChecker.h"
#include "ZWindowPreferences.h"
#include "ZWindowUpdates.h"

#include <QAction>
#include <QActionGroup>
#include <QClipboard>
#include <QCoreApplication>
#include <QDockWidget>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QInputDialog>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QSettings>
#include <QShortcut>
#include <QToolBar>
#include <QUndoStack>
#include <QUrl>

#include <cmath>

namespace {

constexpr int ToolBarIconSide = 24;
constexpr int DefaultItemLongEdge = 400;
constexpr int MaxItemLongEdge = 9999;

// The values that Reset to Default in the two zoom submenus goes back to.
constexpr double DefaultTakeOffPercent = 100;
constexpr double DefaultLandingPercent = 25;
// Bounds of the number field in askZoomPercent().
constexpr double MinZoomLevelPercent = 1;
constexpr double MaxZoomLevelPercent = 500;

// Each key is both the name of the stored setting and the object name of its menu entry. Changing
// one drops the user's stored choice back to the fallback.
const char* const LoadAllImagesKey = "performance/loadAllImagesInMemory";
const char* const Preload3dKey = "performance/preload3dViewer";
const char* const SmoothTextZoomKey = "performance/smoothTextZoom";

// A checkable entry whose state is the boolean setting `key`; toggling stores it.
QAction* addSettingToggle(QMenu* menu, const QString& text, const QString& key, bool fallback)
{
    QAction* action = menu->addAction(text);
    action->setCheckable(true);
    // The key doubles as the object name, so the entry can be found without knowing its text.
    action->setObjectName(key);
    action->setChecked(QSettings().value(key, fallback).toBool());
    // Connected after setChecked(), so building the menu writes nothing. With a fallback of true
    // and nothing stored, the entry starts checked and the key stays absent until the user toggles
    // it. The key is captured by value because the caller's string may be a temporary.
    QObject::connect(action, &QAction::toggled, action, [key](bool on) { QSettings().setValue(key, on); });
    return action;
}

// The platform's standard sequence, or `fallback` where the platform has
// none (Save As on desktops without a key scheme of their own).
QKeySequence standardKeyOr(QKeySequence::StandardKey key, const char* fallback)
{
    if (QKeySequence::keyBindings(key).isEmpty())
        return QKeySequence(QLatin1String(fallback));
    // This takes the platform's primary sequence; keyBindings() may list several more.
    return QKeySequence(key);
}

// The undo stack's step text is empty when there is nothing to undo or redo, or when the command
// has no text. The tooltip then shows the plain word.
QString toolTipOr(const QString& text, const QString& fallback)
{
    return text.isEmpty() ? fallback : text;
}

} // namespace

// The menu owns the action and the window merely lists it as well. It is one QAction in two
// places, so its key is not ambiguous. The caller connects the returned action itself.
QAction* ZWindow::addShortcutAction(QMenu* menu, const QString& text, const QKeySequence& keys)
{
    QAction* action = menu->addAction(text);
    action->setShortcut(keys);
    // The menu bar is hidden outside edit mode, and a hidden menu takes its
    // shortcuts with it; on the window they work in both modes.
    addAction(action);
    return action;
}

// Makes an action owned by the window but puts it nowhere: the caller adds it to the toolbar, the
// Edit menu or both. The board must already exist, because it is the receiver of the connection.
// The operation takes no arguments, so the checked flag of triggered() is dropped.
QAction* ZWindow::addToolAction(const QString& text, const QString& icon, void (ZEnvironmentView::*operation)())
{
    auto* action = new QAction(text, this);
    ZIconUtils::registerIcon(action, icon);
    connect(action, &QAction::triggered, m_board, operation);
    return action;
}

// Needs the toolbar, the board with its scene, and the undo stack. It has to run before
// buildMenus(), because the Edit menu reuses the cut, copy, paste, edit, delete and stacking
// actions created here.
void ZWindow::buildToolBar()
{
    m_editToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_editToolBar->setIconSize(QSize(ToolBarIconSide, ToolBarIconSide));

    // New items land at the centre of the view.
    m_editToolBar->addAction(
        addToolAction(QStringLiteral("New Item"), QStringLiteral("note_add"), &ZEnvironmentView::addNewItemAtCenter));
    m_editToolBar->addAction(addToolAction(
        QStringLiteral("Add Existing"), QStringLiteral("folder_open"), &ZEnvironmentView::addExistingItemAtCenter));
    m_editToolBar->addAction(addToolAction(
        QStringLiteral("Copy from Item"), QStringLiteral("add_box"), &ZEnvironmentView::addNewItemCopyAtCenter));
    m_editToolBar->addAction(addToolAction(QStringLiteral("Create from Template"), QStringLiteral("add_circle"),
        &ZEnvironmentView::addNewItemFromTemplateAtCenter));
    m_editToolBar->addSeparator();

    // The Edit menu has the stack's own undo and redo entries; these are
    // plain actions whose tooltips name the step.
    auto* undo = new QAction(tr("Undo"), this);
    ZIconUtils::registerIcon(undo, QStringLiteral("undo"));
    // The stack's signals report changes and not the present state, so enabled state and tooltip
    // are read once here before the connections take over.
    undo->setEnabled(m_undoStack->canUndo());
    undo->setToolTip(toolTipOr(m_undoStack->undoText(), tr("Undo")));
    connect(undo, &QAction::triggered, m_undoStack, &QUndoStack::undo);
    connect(m_undoStack, &QUndoStack::canUndoChanged, undo, &QAction::setEnabled);
    // The action is the context object, so the lambda that holds its pointer is disconnected when
    // the action is destroyed.
    connect(m_undoStack, &QUndoStack::undoTextChanged, undo,
        [undo](const QString& text) { undo->setToolTip(toolTipOr(text, tr("Undo"))); });

    auto* redo = new QAction(tr("Redo"), this);
    ZIconUtils::registerIcon(redo, QStringLiteral("redo"));
    redo->setEnabled(m_undoStack->canRedo());
    redo->setToolTip(toolTipOr(m_undoStack->redoText(), tr("Redo")));
    connect(redo, &QAction::triggered, m_undoStack, &QUndoStack::redo);
    connect(m_undoStack, &QUndoStack::canRedoChanged, redo, &QAction::setEnabled);
    connect(m_undoStack, &QUndoStack::redoTextChanged, redo,
        [redo](const QString& text) { redo->setToolTip(toolTipOr(text, tr("Redo"))); });

    m_editToolBar->addAction(undo);
    m_editToolBar->addAction(redo);
    m_editToolBar->addSeparator();

    // The entries from here on are shared with the Edit menu.
    m_editItemAction
        = addToolAction(QStringLiteral("Edit Item"), QStringLiteral("edit"), &ZEnvironmentView::editSelected);
    m_deleteAction
        = addToolAction(QStringLiteral("Delete"), QStringLiteral("delete"), &ZEnvironmentView::deleteSelected);
    // updateToolbarSelection() disables this action while nothing is selected, and a disabled
    // action does not claim its key.
    m_deleteAction->setShortcut(QKeySequence::Delete);
    m_cutAction = addToolAction(QStringLiteral("Cut"), QStringLiteral("content_cut"), &ZEnvironmentView::cutItems);
    m_copyAction = addToolAction(QStringLiteral("Copy"), QStringLiteral("content_copy"), &ZEnvironmentView::copyItems);
    m_pasteAction
        = addToolAction(QStringLiteral("Paste"), QStringLiteral("content_paste"), &ZEnvironmentView::pasteAtCenter);
    m_bringForwardAction = addToolAction(
        QStringLiteral("Bring Forward"), QStringLiteral("flip_to_front"), &ZEnvironmentView::bringSelectedForward);
    m_sendBackwardAction = addToolAction(
        QStringLiteral("Send Backward"), QStringLiteral("flip_to_back"), &ZEnvironmentView::sendSelectedBackward);

    m_editToolBar->addAction(m_editItemAction);
    m_editToolBar->addAction(m_deleteAction);
    m_editToolBar->addSeparator();
    m_editToolBar->addAction(m_cutAction);
    m_editToolBar->addAction(m_copyAction);
    m_editToolBar->addAction(m_pasteAction);
    m_editToolBar->addSeparator();
    m_editToolBar->addAction(m_bringForwardAction);
    m_editToolBar->addAction(m_sendBackwardAction);

    connect(m_board->scene(), &QGraphicsScene::selectionChanged, this, &ZWindow::updateToolbarSelection);
    // The clipboard also changes when another program copies something, so Paste has to follow
    // this signal as well as the selection.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &ZWindow::updateToolbarSelection);
    // Sets the first state, since neither signal has fired for the selection and clipboard as they
    // are now.
    updateToolbarSelection();
}

// Sets the enabled state of the shared actions, for toolbar and Edit menu at once. Six of them
// depend on a selection on the board; Paste depends on the clipboard alone. A missing board or
// scene counts as no selection.
void ZWindow::updateToolbarSelection()
{
    const bool selected = m_board && m_board->scene() && !m_board->scene()->selectedItems().isEmpty();
    for (QAction* action :
        {m_editItemAction, m_deleteAction, m_cutAction, m_copyAction, m_bringForwardAction, m_sendBackwardAction}) {
        if (action)
            action->setEnabled(selected);
    }
    if (m_pasteAction) {
        // Paste asks for the program's own format. Plain text copied from an editor leaves it
        // disabled, and so does a clipboard that returns no data object.
        const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        m_pasteAction->setEnabled(data && data->hasFormat(ZClipboardPayload::mimeType()));
    }
}

// The Edit, Settings, View and Help builders each append to the menu bar, so their order here is
// the order on screen. The last two calls must stay at the end: they fill in texts and checks of
// entries that buildViewMenu() creates.
void ZWindow::buildMenus()
{
    buildFileMenu();
    buildEditMenu();
    buildSettingsMenu();
    buildViewMenu();
    buildHelpMenu();
    updatePanelActionTexts();
    updateThemeChecks();
}

void ZWindow::buildFileMenu()
{
    QMenu* menu = m_fileMenu;
    m_newAction = addShortcutAction(menu, QStringLiteral("New"), QKeySequence::New);
    ZIconUtils::registerIcon(m_newAction, QStringLiteral("note_add"));
    connect(m_newAction, &QAction::triggered, this, &ZWindow::newEnvironment);

    m_openAction = addShortcutAction(menu, QStringLiteral("Open..."), QKeySequence::Open);
    ZIconUtils::registerIcon(m_openAction, QStringLiteral("folder_open"));
    // openEnvironment is overloaded; qOverload<>() picks the version without arguments.
    connect(m_openAction, &QAction::triggered, this, qOverload<>(&ZWindow::openEnvironment));

    m_saveAction = addShortcutAction(menu, QStringLiteral("Save"), QKeySequence::Save);
    ZIconUtils::registerIcon(m_saveAction, QStringLiteral("save"));
    connect(m_saveAction, &QAction::triggered, this, &ZWindow::saveEnvironmentInBackground);

    m_saveAsAction
        = addShortcutAction(menu, QStringLiteral("Save As..."), standardKeyOr(QKeySequence::SaveAs, "Ctrl+Shift+S"));
    ZIconUtils::registerIcon(m_saveAsAction, QStringLiteral("save_as"));
    connect(m_saveAsAction, &QAction::triggered, this, &ZWindow::saveAsEnvironment);

    menu->addSeparator();
    QAction* exportArchive = menu->addAction(QStringLiteral("Export Environment..."));
    connect(exportArchive, &QAction::triggered, this, &ZWindow::exportEnvironment);
    QAction* importArchive = menu->addAction(QStringLiteral("Import Environment..."));
    connect(importArchive, &QAction::triggered, this, &ZWindow::importEnvironment);
    QAction* exportCanvas = menu->addAction(QStringLiteral("Export JSON Canvas..."));
    exportCanvas->setToolTip(QStringLiteral("Save this environment as an Obsidian / JSON Canvas (.canvas) file"));
    connect(exportCanvas, &QAction::triggered, this, &ZWindow::exportJsonCanvas);
    QAction* importCanvas = menu->addAction(QStringLiteral("Import JSON Canvas..."));
    importCanvas->setToolTip(QStringLiteral("Open an Obsidian / JSON Canvas (.canvas) file as a new environment"));
    connect(importCanvas, &QAction::triggered, this, &ZWindow::importJsonCanvas);
    menu->addSeparator();
    QAction* background = menu->addAction(QStringLiteral("Change Background..."));
    connect(background, &QAction::triggered, this, &ZWindow::changeBackground);
    QAction* refresh = menu->addAction(QStringLiteral("Refresh Database"));
    // This entry and the next go straight to the board; the window has no handler of its own for
    // them.
    connect(refresh, &QAction::triggered, m_board, &ZEnvironmentView::refreshDb);
    QAction* clean = menu->addAction(QStringLiteral("Remove Unused Items"));
    connect(clean, &QAction::triggered, m_board, &ZEnvironmentView::cleanItemsDb);

    menu->addSeparator();
    m_exitAction = addShortcutAction(menu, QStringLiteral("Exit"), QKeySequence::Quit);
    // Exit takes its icon from the desktop's icon theme by its standard name, unlike the entries
    // that go through registerIcon(). A theme without that name leaves the entry without a
    // picture.
    m_exitAction->setIcon(QIcon::fromTheme(QStringLiteral("application-exit")));
    // Leaving closes every window the way its close button does, so no
    // unsaved change goes without the question.
    connect(m_exitAction, &QAction::triggered, this, [this] { closeAllWindows(); });
}

// Runs after buildToolBar(), which creates the shared actions added further down. Since they are
// the same objects as on the toolbar, one setEnabled() call covers both places.
void ZWindow::buildEditMenu()
{
    QMenu* menu = m_menuBar->addMenu(QStringLiteral("Edit"));
    // The stack keeps this action's text and enabled state current: with a last command called
    // Move it reads Undo Move. The toolbar has a separate action because its caption under the
    // icon should not change width with each step.
    QAction* undo = m_undoStack->createUndoAction(this, tr("&Undo"));
    undo->setShortcut(QKeySequence::Undo);
    ZIconUtils::registerIcon(undo, QStringLiteral("undo"));
    menu->addAction(undo);
    // On the window too, for the same reason as in addShortcutAction(): the key has to work while
    // the menu bar is hidden.
    addAction(undo);

    QAction* redo = m_undoStack->createRedoAction(this, tr("&Redo"));
    redo->setShortcut(QKeySequence::Redo);
    ZIconUtils::registerIcon(redo, QStringLiteral("redo"));
    menu->addAction(redo);
    addAction(redo);

    menu->addSeparator();
    menu->addAction(m_cutAction);
    menu->addAction(m_copyAction);
    menu->addAction(m_pasteAction);
    menu->addSeparator();
    menu->addAction(m_editItemAction);
    menu->addAction(m_deleteAction);
    menu->addSeparator();
    menu->addAction(m_bringForwardAction);
    menu->addAction(m_sendBackwardAction);
}

void ZWindow::buildSettingsMenu()
{
    QMenu* menu = m_menuBar->addMenu(QStringLiteral("Settings"));
    QAction* preferences = menu->addAction(QStringLiteral("Preferences…"));
    preferences->setObjectName(QStringLiteral("preferencesAction"));
    // The desktop's own Preferences key when it has one, else Ctrl+,.
    preferences->setShortcuts(QKeySequence::keyBindings(QKeySequence::Preferences).isEmpty()
            ? QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+,"))}
            : QKeySequence::keyBindings(QKeySequence::Preferences));
    connect(preferences, &QAction::triggered, this, [this] { ZWindowPreferences::openPreferences(this); });
    // Preferences may have several key sequences, so it cannot go through addShortcutAction(),
    // which sets one. It is added to the window by hand instead.
    addAction(preferences);
    menu->addSeparator();
    QAction* itemSize = menu->addAction(QStringLiteral("Default Item Size…"));
    connect(itemSize, &QAction::triggered, this, &ZWindow::askDefaultItemSize);
    QAction* variables = menu->addAction(QStringLiteral("Variables…"));
    connect(variables, &QAction::triggered, this, &ZWindow::editPathVariables);
    // The editor of the library's DataTag definitions and value lists: the
    // fields (and their value types) that every item editor offers.
    QAction* datatags = menu->addAction(QStringLiteral("Data Tag Editor…"));
    datatags->setObjectName(QStringLiteral("datatagEditorAction"));
    ZIconUtils::registerIcon(datatags, QStringLiteral("sell"));
    connect(datatags, &QAction::triggered, this, [this] { ZDatatagEditorMainWindow::openWindow(this); });

    menu->addSeparator();
    QMenu* performance = menu->addMenu(QStringLiteral("Performance"));
    // This entry and the next store their setting and do nothing else here; the third is also
    // applied at once to the open boards.
    m_loadAllImagesAction = addSettingToggle(performance, QStringLiteral("Load All Images at Startup (RAM-intensive)"),
        QLatin1String(LoadAllImagesKey), false);
    m_preload3dAction
        = addSettingToggle(performance, QStringLiteral("Preload 3D Viewer on Startup (faster first load, no flash)"),
            QLatin1String(Preload3dKey), false);
    m_smoothTextZoomAction = addSettingToggle(performance,
        QStringLiteral("Smooth Text Zoom (cache labels while zooming)"), QLatin1String(SmoothTextZoomKey), false);
    // addSettingToggle() connected its own handler first, and handlers run in the order of
    // connection, so the setting is already stored when the boards are told. The loop covers the
    // boards of all the windows that windows() returns, not just this one.
    connect(m_smoothTextZoomAction, &QAction::toggled, this, [](bool on) {
        for (ZWindow* window : windows()) {
            if (window->m_board)
                window->m_board->setSmoothTextZoom(on);
        }
    });
}

void ZWindow::buildViewMenu()
{
    QMenu* menu = m_menuBar->addMenu(QStringLiteral("View"));
    m_fullScreenAction = addShortcutAction(menu,
        isFullScreen() ? QStringLiteral("Exit Fullscreen") : QStringLiteral("Enter Fullscreen"),
        QKeySequence(Qt::Key_F11));
    connect(m_fullScreenAction, &QAction::triggered, this, &ZWindow::toggleFullScreen);

    menu->addSeparator();
    // The Show texts given to the three panel entries are starting values;
    // updatePanelActionTexts() replaces them at the end of buildMenus() according to what is
    // visible.
    m_navPanelAction
        = addShortcutAction(menu, QStringLiteral("Show Navigation Panel"), QKeySequence(QStringLiteral("Ctrl+\\")));
    connect(m_navPanelAction, &QAction::triggered, this, [this] { toggleDock(m_navDock); });
    m_agentPanelAction
        = addShortcutAction(menu, QStringLiteral("Show Agent Panel"), QKeySequence(QStringLiteral("Ctrl+Shift+A")));
    connect(m_agentPanelAction, &QAction::triggered, this, [this] { toggleDock(m_agentDock); });
    m_sidePanelsAction
        = addShortcutAction(menu, QStringLiteral("Show Side Panels"), QKeySequence(QStringLiteral("Ctrl+B")));
    connect(m_sidePanelsAction, &QAction::triggered, this, &ZWindow::toggleSidePanels);
    m_miniMapAction = addShortcutAction(menu, QStringLiteral("Hide Mini-Map"), QKeySequence(Qt::Key_M));
    connect(m_miniMapAction, &QAction::triggered, m_board, &ZEnvironmentView::toggleMiniMap);
    // The text follows the board's signal and not the click, so it stays right when the mini-map
    // is switched by some other route.
    connect(m_board, &ZEnvironmentView::miniMapVisibilityChanged, m_miniMapAction, [this](bool visible) {
        m_miniMapAction->setText(visible ? QStringLiteral("Hide Mini-Map") : QStringLiteral("Show Mini-Map"));
    });

    menu->addSeparator();
    m_findAction = addShortcutAction(menu, QStringLiteral("Find / Search"), QKeySequence::Find);
    connect(m_findAction, &QAction::triggered, this, &ZWindow::toggleFindSearch);

    menu->addSeparator();
    m_themeGroup = new QActionGroup(this);
    m_themeGroup->setExclusive(true);
    const std::pair<const char*, ZTheme::Mode> themes[]
        = {{"Light Mode", ZTheme::Light}, {"Dark Mode", ZTheme::Dark}, {"Match System Theme", ZTheme::System}};
    for (const auto& [text, mode] : themes) {
        QAction* action = menu->addAction(QLatin1String(text));
        action->setCheckable(true);
        // The mode is stored as an int so that updateThemeChecks() can find the entry again
        // without comparing texts.
        action->setData(int(mode));
        m_themeGroup->addAction(action);
        // Connected to triggered() and not toggled(): setChecked() in updateThemeChecks() emits
        // toggled() alone, so following a theme change does not set the mode a second time.
        connect(action, &QAction::triggered, this, [mode] { ZTheme::setMode(mode); });
    }
    // A mode chosen in one window reaches the menus of the others through this shared notifier.
    connect(ZTheme::notifier(), &ZThemeNotifier::themeChanged, this, &ZWindow::updateThemeChecks);

    menu->addSeparator();
    m_navigationModeGroup = new QActionGroup(this);
    m_navigationModeGroup->setExclusive(true);
    const std::pair<const char*, ZEnvironmentView::NavigationMode> modes[]
        = {{"Standard Navigation", ZEnvironmentView::StandardNavigation},
            {"Zelmor Navigation", ZEnvironmentView::ZelmorNavigation},
            {"Zelmor Navigation (Mouse Only)", ZEnvironmentView::ZelmorMouseOnly}};
    for (const auto& [text, mode] : modes) {
        QAction* action = menu->addAction(QLatin1String(text));
        action->setCheckable(true);
        action->setData(int(mode));
        m_navigationModeGroup->addAction(action);
        // As with the themes, triggered() answers the user's choice alone, and
        // updateNavigationModeChecks() can move the check mark without calling back into the
        // board.
        connect(action, &QAction::triggered, this, [this, mode] { m_board->setNavigationMode(mode); });
    }
    connect(m_board, &ZEnvironmentView::navigationModeChanged, this, &ZWindow::updateNavigationModeChecks);
    updateNavigationModeChecks();

    // The entry names the state in force, not what a click will do. With item navigation on it
    // reads Navigate Items, and choosing it switches to panning.
    const auto arrowKeysText = [](bool on) {
        return on ? QStringLiteral("Arrow Keys: Current: Navigate Items")
                  : QStringLiteral("Arrow Keys: Current: Pan Canvas");
    };
    m_arrowKeysAction = menu->addAction(arrowKeysText(m_board->arrowNavMode()));
    connect(
        m_arrowKeysAction, &QAction::triggered, this, [this] { m_board->setArrowNavMode(!m_board->arrowNavMode()); });
    // The click handler above leaves the text alone; it changes here once the board reports the
    // new mode.
    connect(m_board, &ZEnvironmentView::arrowNavModeChanged, m_arrowKeysAction,
        [this, arrowKeysText](bool on) { m_arrowKeysAction->setText(arrowKeysText(on)); });

    menu->addSeparator();
    // Builds two submenus with the same three entries, first takeoff and then landing. The flag is
    // captured by value because the loop variable is gone by the time an entry is chosen.
    for (const bool takeOff : {true, false}) {
        // Created without a title; updateZoomLevelLabels() at the end of this function supplies
        // it, percentage included.
        QMenu* levels = menu->addMenu(QString());
        (takeOff ? m_takeOffMenu : m_landingMenu) = levels;
        connect(levels->addAction(QStringLiteral("Set to Current Zoom")), &QAction::triggered, this, [this, takeOff] {
            // Read when the entry is chosen and passed on without rounding here. At a zoom of 33.4
            // the level is set to 33.4 while the label shows 33%.
            const double percent = m_board->currentZoomPercent();
            takeOff ? m_board->setTakeOffPercent(percent) : m_board->setLandingPercent(percent);
        });
        connect(levels->addAction(QStringLiteral("Manual…")), &QAction::triggered, this,
            [this, takeOff] { askZoomPercent(takeOff); });
        connect(levels->addAction(QStringLiteral("Reset to Default")), &QAction::triggered, this, [this, takeOff] {
            takeOff ? m_board->setTakeOffPercent(DefaultTakeOffPercent)
                    : m_board->setLandingPercent(DefaultLandingPercent);
        });
    }
    connect(m_board, &ZEnvironmentView::zoomLevelsChanged, this, &ZWindow::updateZoomLevelLabels);
    updateZoomLevelLabels();
}

// Asks for one of the two levels and hands it to the board. The field has no decimals, so a
// current level of 33.4 is offered as 33, and the result is a whole number from 1 to 500. The
// submenu title is not touched here: it follows the board's zoomLevelsChanged signal.
void ZWindow::askZoomPercent(bool takeOff)
{
    bool ok = false;
    const double value
        = QInputDialog::getDouble(this, takeOff ? QStringLiteral("Takeoff Zoom") : QStringLiteral("Landing Zoom"),
            takeOff ? QStringLiteral("Background % visible at takeoff:")
                    : QStringLiteral("Background % visible at landing:"),
            takeOff ? m_board->takeOffPercent() : m_board->landingPercent(), MinZoomLevelPercent, MaxZoomLevelPercent,
            0, &ok, Qt::WindowFlags(), 1);
    // On Cancel getDouble() returns the starting value, so the number alone cannot tell Cancel
    // from OK; the flag has to decide.
    if (!ok)
        return;
    if (takeOff)
        m_board->setTakeOffPercent(value);
    else
        m_board->setLandingPercent(value);
}

void ZWindow::updateZoomLevelLabels()
{
    // Halves round away from zero: 12.5 % reads 13 %.
    const auto whole = [](double percent) { return QString::number(qint64(std::round(percent))); };
    // The second percent sign is not followed by a digit, so arg() leaves it in place: 25 gives
    // "Landing Zoom (25%)".
    if (m_takeOffMenu)
        m_takeOffMenu->setTitle(QStringLiteral("Takeoff Zoom (%1%)").arg(whole(m_board->takeOffPercent())));
    if (m_landingMenu)
        m_landingMenu->setTitle(QStringLiteral("Landing Zoom (%1%)").arg(whole(m_board->landingPercent())));
}

// Checks the entry whose stored mode equals the board's. The group is exclusive, so checking one
// clears the previous one and no explicit uncheck is needed. If no entry matches, the check mark
// stays where it was.
void ZWindow::updateNavigationModeChecks()
{
    const int mode = m_board->navigationMode();
    const QList<QAction*> actions = m_navigationModeGroup->actions();
    for (QAction* action : actions) {
        if (action->data().toInt() == mode)
            action->setChecked(true);
    }
}

void ZWindow::buildHelpMenu()
{
    QMenu* menu = m_menuBar->addMenu(QStringLiteral("Help"));
    QAction* docs = addShortcutAction(menu, QStringLiteral("Online Documentation"), QKeySequence::HelpContents);
    ZIconUtils::registerIcon(docs, QStringLiteral("menu_book"));
    connect(docs, &QAction::triggered, this, &ZWindow::openDocumentation);

    menu->addSeparator();
    QAction* check = menu->addAction(QStringLiteral("Check for Updates"));
    // checkForUpdates() looks the entry up by this name, so the two strings must stay the same.
    check->setObjectName(QStringLiteral("checkForUpdatesAction"));
    connect(check, &QAction::triggered, this, &ZWindow::checkForUpdates);
    setupUpdateChecker(this);
    m_autoCheckUpdatesAction = addSettingToggle(
        menu, QStringLiteral("Auto-check for Updates on Startup"), QStringLiteral("autoCheckUpdates"), true);

    menu->addSeparator();
    m_verboseLoggingAction = menu->addAction(QStringLiteral("Verbose Logging"));
    m_verboseLoggingAction->setObjectName(QStringLiteral("verboseLoggingAction"));
    m_verboseLoggingAction->setCheckable(true);
    // Any stored level other than normal counts as verbose, debug included; with nothing stored
    // the entry is unchecked.
    m_verboseLoggingAction->setChecked(
        QSettings().value(QStringLiteral("logLevel"), QStringLiteral("normal")).toString() != QLatin1String("normal"));
    // Connected after the first setChecked(), so building the menu neither sets the log level nor
    // writes a message about it.
    connect(m_verboseLoggingAction, &QAction::toggled, this, &ZWindow::setVerboseLogging);
    QAction* log = menu->addAction(QStringLiteral("Show Log File…"));
    connect(log, &QAction::triggered, this, &ZWindow::showLogFile);

    menu->addSeparator();
    QAction* about = menu->addAction(QStringLiteral("About"));
    ZIconUtils::registerIcon(about, QStringLiteral("info"));
    connect(about, &QAction::triggered, this, &ZWindow::aboutMessageBox);
}

// Creates the window's keys that have no menu entry. The board must exist, since its modes are
// read here. Window context makes them work whichever widget of the window has the focus.
void ZWindow::buildShortcuts()
{
    auto* editMode = new QShortcut(QKeySequence(QStringLiteral("Ctrl+E")), this);
    editMode->setContext(Qt::WindowShortcut);
    connect(editMode, &QShortcut::activated, this, [this] { setBoardEditMode(!m_board->editMode()); });

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    // One press undoes one layer, and the order of the tests matters. In edit mode with no start
    // menu open, the first Escape leaves edit mode and the second opens the start menu. With the
    // start menu open, Escape dismisses it and edit mode stays as it is.
    connect(escape, &QShortcut::activated, this, [this] {
        if (m_startMenu)
            m_startMenu->dismiss();
        else if (m_board->editMode())
            setBoardEditMode(false);
        else
            openStartMenu();
    });
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_Menu), this);
    menuKey->setContext(Qt::WindowShortcut);
    // Toggles the start menu without looking at edit mode, in contrast to Escape.
    connect(menuKey, &QShortcut::activated, this, [this] {
        if (m_startMenu)
            dismissStartMenu();
        else
            openStartMenu();
    });
    // Two keys for each direction: Alt+Left and Page Up pass -1, Alt+Right and Page Down pass 1.
    const std::pair<QKeySequence, int> steps[]
        = {{QKeySequence(QStringLiteral("Alt+Left")), -1}, {QKeySequence(Qt::Key_PageUp), -1},
            {QKeySequence(QStringLiteral("Alt+Right")), 1}, {QKeySequence(Qt::Key_PageDown), 1}};
    for (const auto& [keys, direction] : steps) {
        auto* step = new QShortcut(keys, this);
        step->setContext(Qt::WindowShortcut);
        connect(step, &QShortcut::activated, m_board, [this, direction] { m_board->gamepadPrevNext(direction); });
    }
    for (const Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right}) {
        auto* arrow = new QShortcut(QKeySequence(key), this);
        arrow->setContext(Qt::WindowShortcut);
        connect(arrow, &QShortcut::activated, m_board, [this, key] { m_board->gamepadDpadPressed(key); });
        // Kept in a list because an enabled shortcut takes its arrow before the focused widget
        // sees it. Panning with the arrows needs these four switched off.
        m_dpadShortcuts.append(arrow);
    }
    // Arrows pan the board unless they navigate items.
    setDpadShortcutsEnabled(m_board->arrowNavMode());
    connect(m_board, &ZEnvironmentView::arrowNavModeChanged, this, &ZWindow::setDpadShortcutsEnabled);
}

// Switches the four arrow shortcuts together. The start menu is looked at when this is called and
// not afterwards, so once that menu has closed another call with the board's current mode is
// needed to give the arrows back.
void ZWindow::setDpadShortcutsEnabled(bool on)
{
    // The start menu takes the arrows while it is open.
    if (m_startMenu)
        on = false;
    // The const view keeps the range loop from detaching the shared Qt list, which would copy it.
    for (QShortcut* shortcut : std::as_const(m_dpadShortcuts)) {
        if (shortcut)
            shortcut->setEnabled(on);
    }
}

void ZWindow::toggleFindSearch()
{
    if (m_searchDock->isVisible()) {
        m_searchDock->hide();
        return;
    }
    // The cast gives null if the dock holds some other widget; the dock is then still shown,
    // without the steps on the panel.
    auto* panel = qobject_cast<ZSearchPanel*>(m_searchDock->widget());
    if (panel)
        panel->setBuilderVisible(true);
    m_searchDock->show();
    // show() alone can leave the dock hidden behind another one in the same tab group; raise()
    // brings its tab forward.
    m_searchDock->raise();
    // Comes last because a widget in a hidden dock cannot take the keyboard focus yet.
    if (panel)
        panel->focusBuilderInput();
}

void ZWindow::toggleDock(QDockWidget* dock)
{
    dock->setVisible(!dock->isVisible());
}

// These texts say what a click will do, so a visible dock gives Hide. An entry that does not exist
// is skipped, and the function can be called again after any change of the docks.
void ZWindow::updatePanelActionTexts()
{
    if (m_navPanelAction)
        m_navPanelAction->setText(
            m_navDock->isVisible() ? QStringLiteral("Hide Navigation Panel") : QStringLiteral("Show Navigation Panel"));
    if (m_agentPanelAction)
        m_agentPanelAction->setText(
            m_agentDock->isVisible() ? QStringLiteral("Hide Agent Panel") : QStringLiteral("Show Agent Panel"));
    if (m_sidePanelsAction)
        m_sidePanelsAction->setText(
            anySidePanelVisible() ? QStringLiteral("Hide Side Panels") : QStringLiteral("Show Side Panels"));
}

// Moves the check mark to the current mode in the same way as updateNavigationModeChecks().
// Without a theme group there is nothing to mark and it returns.
void ZWindow::updateThemeChecks()
{
    if (!m_themeGroup)
        return;
    const int mode = int(ZTheme::mode());
    const QList<QAction*> actions = m_themeGroup->actions();
    for (QAction* action : actions) {
        if (action->data().toInt() == mode)
            action->setChecked(true);
    }
}

void ZWindow::askDefaultItemSize()
{
    QSettings settings;
    // The same key is read for the starting value and written on OK.
    const QString key = QStringLiteral("display/defaultItemLongEdge");
    bool ok = false;
    // The field accepts 1 to 9999 and starts at 400 when nothing is stored. A stored value outside
    // the range is shown at the nearest bound, so 20000 would appear as 9999.
    const int value = QInputDialog::getInt(this, tr("Default Item Size"),
        tr("Long edge in pixels — applied when placing a new item.\nMost users never need to change this."),
        settings.value(key, DefaultItemLongEdge).toInt(), 1, MaxItemLongEdge, 1, &ok);
    // Cancel writes nothing, so a size that was not set before stays unset and the default goes on
    // applying.
    if (ok)
        settings.setValue(key, value);
}

void ZWindow::editPathVariables()
{
    ZPathVariablesDialog dialog(this);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // Done before the result is looked at, so the badges are refreshed after Cancel as well as
    // after OK.
    m_board->updatePathVarBadges();
    if (!accepted)
        return;
    const ZPathVariablesDialog::RenameList renames = dialog.renames();
    // Without a renamed variable, or without a scene holding items, there is no reference to
    // update and the question is left out.
    if (renames.isEmpty() || !m_board->scene())
        return;
    QStringList lines;
    // Both names go in with a single arg() call, so a name that itself contains %2 is not
    // substituted again. A rename from ROOT to LIBRARY gives the line "${ROOT}  →  ${LIBRARY}".
    for (const auto& [from, to] : renames)
        lines.append(QStringLiteral("  ${%1}  →  ${%2}").arg(from, to));
    // The prompt layer has no detail pane, so the renames follow the question.
    const QString text
        = QStringLiteral("%1 variable name(s) changed.\n\nUpdate all environment items that reference the old name(s)?")
              .arg(renames.size())
        + QStringLiteral("\n\n") + lines.join(QLatin1Char('\n'));
    // Yes is the default button. With any other answer the variables keep their new names and the
    // items are left as they are.
    if (ZPrompt::question(
            this, QStringLiteral("Update Item References?"), text, ZPrompt::Yes | ZPrompt::No, ZPrompt::Yes)
        == ZPrompt::Yes)
        m_board->applyVariableRenames(renames);
}

void ZWindow::setVerboseLogging(bool on)
{
    const QString level = on ? QStringLiteral("debug") : QStringLiteral("normal");
    // Set before the message is written, so the message itself passes through the new level.
    ZLogger::setLevel(level);
    qCInfo(lcUI).noquote() << "Log level changed to:" << level;
}

void ZWindow::openDocumentation()
{
    const QUrl url(QLatin1String(ZServiceHosts::DocumentationUrl));
    // With no browser the key would do nothing at all: say so, and give the
    // address to open by hand; the same when the browser could not be started.
    QPointer<ZWindow> self(this);
    // Window pointer and address are captured by value, because openUrl() is handed this function
    // and the locals may be gone if it is called later. The guarded pointer reads as null once the
    // window has been destroyed.
    const auto noBrowser = [self, url](const QString& reason) {
        QString text
            = QStringLiteral("No web browser could be started for the online documentation.\nIts address is:\n%1")
                  .arg(url.toString());
        if (!reason.isEmpty())
            text += QStringLiteral("\n\n") + reason;
        ZPrompt::warning(self, QStringLiteral("Online Documentation"), text);
    };
    // The test stops at the first failure: without a browser openUrl() is not called. Both cases
    // end in the message without a reason; openUrl() can supply a reason when it calls the handler
    // itself.
    if (!ZDesktop::hasWebBrowser() || !ZDesktop::openUrl(url, noBrowser))
        noBrowser(QString());
}

void ZWindow::showLogFile()
{
    const QString path = ZLogger::logFilePath();
    QPointer<ZWindow> self(this);
    // Built like the handler in openDocumentation(): it holds copies, and the window pointer turns
    // null if the window goes first.
    const auto nothingShowsIt = [self, path](const QString& reason) {
        QString text
            = QStringLiteral("No program could be started to show the log file.\nIt is kept at:\n%1").arg(path);
        if (!reason.isEmpty())
            text += QStringLiteral("\n\n") + reason;
        ZPrompt::warning(self, QStringLiteral("Show Log File"), text);
    };
    // fromLocalFile() turns the path into a file URL and keeps characters such as # as part of the
    // name, which parsing the path as a URL would not.
    if (!ZDesktop::openUrl(QUrl::fromLocalFile(path), nothingShowsIt))
        nothingShowsIt(QString());
}

void ZWindow::checkForUpdates()
{
    // Limited to direct children, so a checker that belongs to some widget further down is not
    // picked up.
    auto* checker = findChild<ZUpdateChecker*>(QString(), Qt::FindDirectChildrenOnly);
    // Without a checker the user is told the installed version and how to update by hand, and no
    // check is started.
    if (!checker) {
        ZPrompt::information(this, QStringLiteral("Up to Date"),
            QStringLiteral("Zelmor %1 is installed.\n\nNo update mechanism was found. Download the latest installer "
                           "from the Zelmor website to update manually.")
                .arg(QCoreApplication::applicationVersion()));
        return;
    }
    // This search goes through all levels, and has to: the action is a child of the Help menu, not
    // of the window itself.
    runManualUpdateCheck(this, checker, findChild<QAction*>(QStringLiteral("checkForUpdatesAction")));
}
