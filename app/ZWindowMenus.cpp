// The main window's edit toolbar, menus and window shortcuts, the texts and
// check states that follow the docks, the undo stack and the theme, and the
// handlers of the settings and help entries.
#include "ZWindow.h"

#include "ZEnvironmentView.h"
#include "ZIconUtils.h"
#include "ZLogging.h"
#include "ZPathVariablesDialog.h"
#include "ZPrompt.h"
#include "ZTheme.h"
#include "ZUpdateChecker.h"
#include "ZWindowPreferences.h"
#include "ZWindowUpdates.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDockWidget>
#include <QGraphicsScene>
#include <QInputDialog>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QShortcut>
#include <QToolBar>
#include <QUndoStack>
#include <QUrl>

namespace {

constexpr int ToolBarIconSide = 24;
constexpr int DefaultItemLongEdge = 400;
constexpr int MaxItemLongEdge = 9999;

const char* const LoadAllImagesKey = "performance/loadAllImagesInMemory";
const char* const Preload3dKey = "performance/preload3dViewer";
const char* const SmoothTextZoomKey = "performance/smoothTextZoom";

// A checkable entry whose state is the boolean setting `key`; toggling stores it.
QAction* addSettingToggle(QMenu* menu, const QString& text, const QString& key, bool fallback)
{
    QAction* action = menu->addAction(text);
    action->setCheckable(true);
    action->setObjectName(key);
    action->setChecked(QSettings().value(key, fallback).toBool());
    QObject::connect(action, &QAction::toggled, action, [key](bool on) { QSettings().setValue(key, on); });
    return action;
}

// The platform's standard sequence, or `fallback` where the platform has
// none (Save As on desktops without a key scheme of their own).
QKeySequence standardKeyOr(QKeySequence::StandardKey key, const char* fallback)
{
    if (QKeySequence::keyBindings(key).isEmpty())
        return QKeySequence(QLatin1String(fallback));
    return QKeySequence(key);
}

QString toolTipOr(const QString& text, const QString& fallback)
{
    return text.isEmpty() ? fallback : text;
}

} // namespace

QAction* ZWindow::addShortcutAction(QMenu* menu, const QString& text, const QKeySequence& keys)
{
    QAction* action = menu->addAction(text);
    action->setShortcut(keys);
    // The menu bar is hidden outside edit mode, and a hidden menu takes its
    // shortcuts with it; on the window they work in both modes.
    addAction(action);
    return action;
}

void ZWindow::buildToolBar()
{
    m_editToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_editToolBar->setIconSize(QSize(ToolBarIconSide, ToolBarIconSide));

    // The item entries (add, edit, delete, clipboard, stacking) join the
    // toolbar with the board's editing commands.
    auto* undo = new QAction(tr("Undo"), this);
    ZIconUtils::registerIcon(undo, QStringLiteral("undo"));
    undo->setEnabled(m_undoStack->canUndo());
    undo->setToolTip(toolTipOr(m_undoStack->undoText(), tr("Undo")));
    connect(undo, &QAction::triggered, m_undoStack, &QUndoStack::undo);
    connect(m_undoStack, &QUndoStack::canUndoChanged, undo, &QAction::setEnabled);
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
}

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
    connect(m_openAction, &QAction::triggered, this, qOverload<>(&ZWindow::openEnvironment));

    m_saveAction = addShortcutAction(menu, QStringLiteral("Save"), QKeySequence::Save);
    ZIconUtils::registerIcon(m_saveAction, QStringLiteral("save"));
    connect(m_saveAction, &QAction::triggered, this, &ZWindow::saveEnvironment);

    m_saveAsAction
        = addShortcutAction(menu, QStringLiteral("Save As..."), standardKeyOr(QKeySequence::SaveAs, "Ctrl+Shift+S"));
    ZIconUtils::registerIcon(m_saveAsAction, QStringLiteral("save_as"));
    connect(m_saveAsAction, &QAction::triggered, this, &ZWindow::saveAsEnvironment);

    menu->addSeparator();
    // Archive and canvas exchange join this menu with their subsystem.
    QAction* background = menu->addAction(QStringLiteral("Change Background..."));
    connect(background, &QAction::triggered, this, &ZWindow::changeBackground);
    QAction* refresh = menu->addAction(QStringLiteral("Refresh Database"));
    connect(refresh, &QAction::triggered, m_board, &ZEnvironmentView::refreshDb);
    QAction* clean = menu->addAction(QStringLiteral("Remove Unused Items"));
    connect(clean, &QAction::triggered, m_board, &ZEnvironmentView::cleanItemsDb);

    menu->addSeparator();
    m_exitAction = addShortcutAction(menu, QStringLiteral("Exit"), QKeySequence::Quit);
    m_exitAction->setIcon(QIcon::fromTheme(QStringLiteral("application-exit")));
    // Leaving closes every window the way its close button does, so no
    // unsaved change goes without the question.
    connect(m_exitAction, &QAction::triggered, this, [this] { closeAllWindows(); });
}

void ZWindow::buildEditMenu()
{
    QMenu* menu = m_menuBar->addMenu(QStringLiteral("Edit"));
    QAction* undo = m_undoStack->createUndoAction(this, tr("&Undo"));
    undo->setShortcut(QKeySequence::Undo);
    ZIconUtils::registerIcon(undo, QStringLiteral("undo"));
    menu->addAction(undo);
    addAction(undo);

    QAction* redo = m_undoStack->createRedoAction(this, tr("&Redo"));
    redo->setShortcut(QKeySequence::Redo);
    ZIconUtils::registerIcon(redo, QStringLiteral("redo"));
    menu->addAction(redo);
    addAction(redo);
    // Clipboard, item editing and stacking entries come with the board's
    // editing commands.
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
    addAction(preferences);
    menu->addSeparator();
    QAction* itemSize = menu->addAction(QStringLiteral("Default Item Size…"));
    connect(itemSize, &QAction::triggered, this, &ZWindow::askDefaultItemSize);
    QAction* variables = menu->addAction(QStringLiteral("Variables…"));
    connect(variables, &QAction::triggered, this, &ZWindow::editPathVariables);

    menu->addSeparator();
    QMenu* performance = menu->addMenu(QStringLiteral("Performance"));
    m_loadAllImagesAction = addSettingToggle(performance, QStringLiteral("Load All Images at Startup (RAM-intensive)"),
        QLatin1String(LoadAllImagesKey), false);
    m_preload3dAction
        = addSettingToggle(performance, QStringLiteral("Preload 3D Viewer on Startup (faster first load, no flash)"),
            QLatin1String(Preload3dKey), false);
    m_smoothTextZoomAction = addSettingToggle(performance,
        QStringLiteral("Smooth Text Zoom (cache labels while zooming)"), QLatin1String(SmoothTextZoomKey), false);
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
    m_navPanelAction
        = addShortcutAction(menu, QStringLiteral("Show Navigation Panel"), QKeySequence(QStringLiteral("Ctrl+\\")));
    connect(m_navPanelAction, &QAction::triggered, this, [this] { toggleDock(m_navDock); });
    m_agentPanelAction
        = addShortcutAction(menu, QStringLiteral("Show Agent Panel"), QKeySequence(QStringLiteral("Ctrl+Shift+A")));
    connect(m_agentPanelAction, &QAction::triggered, this, [this] { toggleDock(m_agentDock); });
    m_sidePanelsAction
        = addShortcutAction(menu, QStringLiteral("Show Side Panels"), QKeySequence(QStringLiteral("Ctrl+B")));
    connect(m_sidePanelsAction, &QAction::triggered, this, &ZWindow::toggleSidePanels);
    // The mini-map, search, arrow-key and zoom-level entries join this menu
    // with the board parts they drive.

    menu->addSeparator();
    m_themeGroup = new QActionGroup(this);
    m_themeGroup->setExclusive(true);
    const std::pair<const char*, ZTheme::Mode> themes[]
        = {{"Light Mode", ZTheme::Light}, {"Dark Mode", ZTheme::Dark}, {"Match System Theme", ZTheme::System}};
    for (const auto& [text, mode] : themes) {
        QAction* action = menu->addAction(QLatin1String(text));
        action->setCheckable(true);
        action->setData(int(mode));
        m_themeGroup->addAction(action);
        connect(action, &QAction::triggered, this, [mode] { ZTheme::setMode(mode); });
    }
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
        connect(action, &QAction::triggered, this, [this, mode] { m_board->setNavigationMode(mode); });
    }
    connect(m_board, &ZEnvironmentView::navigationModeChanged, this, &ZWindow::updateNavigationModeChecks);
    updateNavigationModeChecks();
}

void ZWindow::updateNavigationModeChecks()
{
    const int mode = m_board->navigationMode;
    const QList<QAction*> actions = m_navigationModeGroup->actions();
    for (QAction* action : actions) {
        if (action->data().toInt() == mode)
            action->setChecked(true);
    }
}

void ZWindow::buildHelpMenu()
{
    QMenu* menu = m_menuBar->addMenu(QStringLiteral("Help"));
    // The online documentation and the About box join this menu with the
    // web site's address and the About box.
    QAction* check = menu->addAction(QStringLiteral("Check for Updates"));
    check->setObjectName(QStringLiteral("checkForUpdatesAction"));
    connect(check, &QAction::triggered, this, &ZWindow::checkForUpdates);
    setupUpdateChecker(this);
    m_autoCheckUpdatesAction = addSettingToggle(
        menu, QStringLiteral("Auto-check for Updates on Startup"), QStringLiteral("autoCheckUpdates"), true);

    menu->addSeparator();
    m_verboseLoggingAction = menu->addAction(QStringLiteral("Verbose Logging"));
    m_verboseLoggingAction->setObjectName(QStringLiteral("verboseLoggingAction"));
    m_verboseLoggingAction->setCheckable(true);
    m_verboseLoggingAction->setChecked(
        QSettings().value(QStringLiteral("logLevel"), QStringLiteral("normal")).toString() != QLatin1String("normal"));
    connect(m_verboseLoggingAction, &QAction::toggled, this, &ZWindow::setVerboseLogging);
    QAction* log = menu->addAction(QStringLiteral("Show Log File…"));
    connect(log, &QAction::triggered, this, &ZWindow::showLogFile);
}

void ZWindow::buildShortcuts()
{
    auto* editMode = new QShortcut(QKeySequence(QStringLiteral("Ctrl+E")), this);
    editMode->setContext(Qt::WindowShortcut);
    connect(editMode, &QShortcut::activated, this, [this] { setBoardEditMode(!m_board->editMode); });

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        // The controller start menu takes Escape outside edit mode once it exists.
        if (m_board->editMode)
            setBoardEditMode(false);
    });
    // The controller shortcuts (start menu, previous and next, arrow-key
    // item navigation) come with the board's controller input.
}

void ZWindow::toggleDock(QDockWidget* dock)
{
    dock->setVisible(!dock->isVisible());
}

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
    const QString key = QStringLiteral("display/defaultItemLongEdge");
    bool ok = false;
    const int value = QInputDialog::getInt(this, tr("Default Item Size"),
        tr("Long edge in pixels — applied when placing a new item.\nMost users never need to change this."),
        settings.value(key, DefaultItemLongEdge).toInt(), 1, MaxItemLongEdge, 1, &ok);
    if (ok)
        settings.setValue(key, value);
}

void ZWindow::editPathVariables()
{
    ZPathVariablesDialog dialog(this);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    m_board->updatePathVarBadges();
    if (!accepted)
        return;
    const ZPathVariablesDialog::RenameList renames = dialog.renames();
    if (renames.isEmpty() || !m_board->scene())
        return;
    QStringList lines;
    for (const auto& [from, to] : renames)
        lines.append(QStringLiteral("  ${%1}  →  ${%2}").arg(from, to));
    // The prompt layer has no detail pane, so the renames follow the question.
    const QString text
        = QStringLiteral("%1 variable name(s) changed.\n\nUpdate all environment items that reference the old name(s)?")
              .arg(renames.size())
        + QStringLiteral("\n\n") + lines.join(QLatin1Char('\n'));
    if (ZPrompt::question(
            this, QStringLiteral("Update Item References?"), text, ZPrompt::Yes | ZPrompt::No, ZPrompt::Yes)
        == ZPrompt::Yes)
        m_board->applyVariableRenames(renames);
}

void ZWindow::setVerboseLogging(bool on)
{
    const QString level = on ? QStringLiteral("debug") : QStringLiteral("normal");
    ZLogger::setLevel(level);
    qCInfo(lcUI).noquote() << "Log level changed to:" << level;
}

void ZWindow::showLogFile()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(ZLogger::logFilePath()));
}

void ZWindow::checkForUpdates()
{
    auto* checker = findChild<ZUpdateChecker*>(QString(), Qt::FindDirectChildrenOnly);
    if (!checker) {
        ZPrompt::information(this, QStringLiteral("Up to Date"),
            QStringLiteral("Zelmor %1 is installed.\n\nNo update mechanism was found. Download the latest installer "
                           "from the Zelmor website to update manually.")
                .arg(QCoreApplication::applicationVersion()));
        return;
    }
    runManualUpdateCheck(this, checker, findChild<QAction*>(QStringLiteral("checkForUpdatesAction")));
}
