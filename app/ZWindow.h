#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

class QAction;
class QActionGroup;
class QCommandLineParser;
class QDockWidget;
class QFrame;
class QLabel;
class QMenu;
class QSettings;
class QMenuBar;
class QShortcut;
class QToolBar;
class QUndoStack;
class ZEnvironmentView;

// The settings keys of the window's geometry and full-screen state, shared by
// the code that writes them at close and the constructor that restores them.
inline constexpr char WindowGeometryKey[] = "windowGeometry";
inline constexpr char WindowFullScreenKey[] = "windowFullScreen";
// The group under which each board's own window place is kept, one key per
// board file (see ZWindow::boardPlaceKey). The single geometry above stays the
// place of a window whose board has none of its own.
inline constexpr char BoardPlacesGroup[] = "boardWindowGeometry";

// The main window of one environment: its board, the docks beside it, the
// edit toolbar and menus (shown in edit mode only), and the environment file
// it creates, opens and saves. Every window is top-level, deletes itself when
// closed and is listed in a process-wide registry while it lives. GUI thread
// only.
class ZWindow : public QMainWindow
{
    Q_OBJECT

public:
    // `args` is a command line (program name first) or empty; `geometry` and
    // `state` come from saveGeometry() and saveState() of the window that
    // spawns this one, or are empty. A window with a file on its command line
    // or without geometry shows itself; otherwise the caller shows it.
    ZWindow(QWidget* parent, const QStringList& args, const QByteArray& geometry, const QByteArray& state);
    ~ZWindow() override;

    // The description, help, version and the two launch options.
    static void addLaunchOptions(QCommandLineParser& parser);

    // The live windows in creation order (a copy).
    static QList<ZWindow*> windows();
    // The most recently activated window while it lives, else the oldest
    // window, else null.
    static ZWindow* lastActive();
    // The first window whose board shows the same file as `path`, or null.
    static ZWindow* findByFilename(const QString& path);
    // The item file names placed on the boards of all live windows.
    static QSet<QString> allItemFilenamesInUse();

    // Un-minimises, raises and activates the window.
    void bringToFront();
    // The file name of the board's environment without its last extension;
    // "Untitled" for a new environment.
    QString environmentName() const;
    // The board the window owns for its whole life.
    ZEnvironmentView* board() const { return m_board; }
    QUndoStack* undoStack() const { return m_undoStack; }

    // Opens `path` in this window unless another window shows it (that one
    // is raised instead); asks before unsaved changes are lost. False when
    // the file was not opened (cancelled, or refused and reported once).
    bool openEnvironment(const QString& path, bool isImport);
    // Raises the window that shows `path`, or opens it in a new window.
    void openInNewWindow(const QString& path);
    // Asks "Save Changes?"; true when the caller may go on (saved or discarded).
    bool saveEnvironmentChanges();
    // Raises another window that shows `path`; true when there is one.
    bool raiseWindowShowing(const QString& path, const char* logText = nullptr);
    // The window's share of a finished open: store pruning, title, clean state.
    void finishEnvironmentOpen(const QString& path);

    // Records a change to the environment that the undo stack does not hold;
    // only a successful save or a fresh open clears it.
    void markChangedOutsideUndo();
    bool hasChangesOutsideUndo() const { return m_changedOutsideUndo; }

    // Full screen with the windowed geometry remembered on the way in and
    // restored on the way out.
    void setFullScreen(bool on);
    void toggleFullScreen();
    QRect normalGeometryBeforeFullScreen() const { return m_normalGeometry; }

    // Hides the visible docks and remembers them, or shows the remembered
    // ones again (the navigation dock when none is left).
    void toggleSidePanels();
    bool anySidePanelVisible() const;

    // The update banner above the board: shown with the reported version,
    // hidden again by its dismiss button.
    void onUpdatesAvailable(const QString& version);
    void dismissUpdateBanner();
    // Puts the minimap's top edge below the visible menu bar, edit toolbar
    // and update banner (at -1 when none is shown), keeping its left edge
    // and size, and above the board.
    void repositionMiniMapTop();
    // The banner's "Download Update": asks, saves a modified board first,
    // opens the installer address and quits once the browser took it.
    void downloadUpdate();

    // Closes every window through its close path, this one first; stops at
    // the first window whose close is refused. False when one was refused.
    bool closeAllWindows();

public slots:
    // The item entries that need a selection, and Paste, enabled by the
    // board's selection and the clipboard's contents.
    void updateToolbarSelection();
    void changeEditMode(bool on);
    void openLinkedEnvironment(const QString& path, const QHash<QString, QVariant>& waypoint);
    void newEnvironment();
    void openEnvironment();
    // Saves and waits for the write; false when cancelled or not written.
    bool saveEnvironment();
    // Save from the menu and its shortcut: the window is clean at once and
    // the write runs on the board's writer; a write that fails is reported
    // and leaves the window modified. A board without a file (or read only
    // in part) asks for a name as saveEnvironment does.
    void saveEnvironmentInBackground();
    void saveAsEnvironment();
    void changeBackground();
    // Sharing boards as environment archives (ZWindowExchange.cpp) and as
    // JSON Canvas files (ZWindowCanvas.cpp).
    void exportEnvironment();
    void importEnvironment();
    void exportJsonCanvas();
    void importJsonCanvas();

public:
    // Imports one canvas file as a new environment; the new .env path, or
    // empty after a failure or a stop (both reported).
    QString importCanvasFile(const QString& path);

public slots:
    void closeEvent(QCloseEvent* event) override;
    void saveWindowSettings();

public:
    // The settings key (inside BoardPlacesGroup) of the window place of the
    // board in `path`: one per file, however the path is spelled.
    static QString boardPlaceKey(const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // What a window without a file on its command line is built for: a new
    // environment, or an environment file its caller opens right after.
    enum class Start { NewEnvironment, ExistingEnvironment };
    ZWindow(QWidget* parent, const QStringList& args, const QByteArray& geometry, const QByteArray& state, Start start);

    void buildDocks();
    QDockWidget* addSideDock(const QString& title, const QString& objectName);
    void setupUpdateBanner();
    void raiseMiniMap();
    void buildToolBar();
    // A toolbar entry with its icon that runs `operation` on the board.
    QAction* addToolAction(const QString& text, const QString& icon, void (ZEnvironmentView::*operation)());
    void buildMenus();
    void buildFileMenu();
    void buildEditMenu();
    void buildSettingsMenu();
    void buildViewMenu();
    void buildHelpMenu();
    void buildShortcuts();
    void connectBoard();
    void restoreWindowPlacement(const QByteArray& geometry, const QByteArray& state, bool* settingsAskFullScreen);
    // Puts a window that is not shown yet where the board in `path` was
    // last shown; nothing when that board has no place of its own.
    void restoreBoardPlace(const QString& path);
    // Keeps this window's place as its board's own (not for an untitled
    // board, nor while minimised or full screen).
    void saveBoardPlace(QSettings& settings) const;
    void scheduleStartupSteps(bool fullScreen);

    // The board's edit mode, with the window's chrome following it.
    void setBoardEditMode(bool on);
    // Sets the window-modified flag from the undo stack and the changes outside it.
    void updateModifiedFlag();
    void setModifiedQuietly(bool modified);
    // Clears the window-modified flag and the record of changes outside the undo stack.
    void clearModified();
    void setCleanAfterWrite(const QString& path);
    bool openOnBoard(const QString& path, bool isImport);
    // Closes a window built for a file that could not be opened, unasked.
    void discardUnopened();
    void toggleDock(QDockWidget* dock);
    void updatePanelActionTexts();
    void updateThemeChecks();
    void updateNavigationModeChecks();
    void askDefaultItemSize();
    void editPathVariables();
    void setVerboseLogging(bool on);
    void openDocumentation();
    void showLogFile();
    void checkForUpdates();
    QAction* addShortcutAction(QMenu* menu, const QString& text, const QKeySequence& keys);

public:
    // ---- Zoom levels, help, tips, settings from elsewhere, controller focus.
    // "Takeoff Zoom (%1%)" and "Landing Zoom (%1%)" from the board's values.
    void updateZoomLevelLabels();
    void toggleFindSearch();
    // The modal About box; returns when it closes.
    void aboutMessageBox();
    // The text file at `path` in a modal read-only dialog; nothing when it cannot be read.
    void showDocumentDialog(const QString& title, const QString& path);
    // "edit" or "nav": the first-use tips not yet hidden by their setting.
    void showTip(const QString& kind);
    void showTipMessageBox(const QString& key);
    // A setting changed by the agent or the preferences window.
    void onAgentSettingChanged(const QString& key, const QVariant& value);
    // Replaces the language-model client: the panel gets the new one first.
    void rebuildAgentLlmClient();
    // ---- The agent panel in the agent dock (ZWindowAgent.cpp); null before
    // the constructor installs it.
    class ZAgentPanel* agentPanel() const { return m_agentPanel; }

private:
    void installAgentPanel();
    class ZAgentPanel* m_agentPanel = nullptr;

public:
    // The controller's focus chord: only the last active window comes forward.
    void gamepadFocusGrab();
    // The widget that holds controller input; released only by that widget.
    void acquireGamepad(QWidget* widget);
    void releaseGamepad(QWidget* widget);
    QWidget* gamepadTarget() const { return m_gamepadTarget; }
    class ZGamepadReceiver* gamepadReceiver() const { return m_gamepadReceiver; }
    void setDpadShortcutsEnabled(bool on);

    // ---- Controller routing and the start menu (ZWindowGamepad.cpp). Each
    // input of the process-wide gamepad manager goes, when it belongs to this
    // window, to the open start menu, else the widget that holds the
    // controller, else the active modal dialog (as keys), else the board.
    bool gamepadActive() const;
    void openStartMenu();
    void dismissStartMenu();
    // Reopens the last environment of the back history; nothing when it is empty.
    void goBack();
    // Remembers the shown environment in the back history, then opens `path`.
    void openEnvironmentFromMenu(const QString& path);
    void cycleNavPanelTab();
    // 200 -> 320 -> 480 -> side panels hidden -> 200, snapping to the panel's content width.
    void cycleNavPanelWidth();
    // The visible navigation dock widened or narrowed, kept within 160..640.
    void nudgeNavPanelWidth(int delta);
    void gamepadToggleSidePanels();
    class ZGamepadStartMenu* startMenu() const { return m_startMenu; }
    QStringList backHistory() const { return m_backHistory; }
    QDockWidget* navigationDock() const { return m_navDock; }

private:
    enum class PadInput { Up, Down, Left, Right, A, B, X, Y, LB, RB, View, Start, LeftClick, RightClick };
    void setupGamepadRouting();
    void routeGamepadButton(PadInput input, bool rightStickHeld = false);
    void routeLeftStick(float x, float y);
    void routeRightStick(float x, float y);
    void routeTrigger(bool left, float value);
    // A posted key press and release to the modal dialog's focus widget.
    void postKeyToModal(int key, Qt::KeyboardModifiers modifiers);
    void onStartMenuClosed();
    int navPanelPreferredWidth() const;
    class ZGamepadStartMenu* m_startMenu = nullptr;
    QStringList m_backHistory;
    bool m_widthCycleCollapsed = false;

private:
    void askZoomPercent(bool takeOff);
    QAction* m_miniMapAction = nullptr;
    QAction* m_findAction = nullptr;
    QAction* m_arrowKeysAction = nullptr;
    QMenu* m_takeOffMenu = nullptr;
    QMenu* m_landingMenu = nullptr;
    QList<QShortcut*> m_dpadShortcuts;
    QPointer<QWidget> m_gamepadTarget;
    // The watch on m_gamepadTarget's end. The viewer windows holding the
    // controller are children of this window, so they go after its members,
    // in QWidget's destructor: the watch goes first, with the members.
    QMetaObject::Connection m_gamepadTargetGone;
    class ZGamepadReceiver* m_gamepadReceiver = nullptr;

    static QList<ZWindow*>& registry();
    static QPointer<ZWindow>& lastActiveSlot();

    QUndoStack* m_undoStack = nullptr;
    ZEnvironmentView* m_board = nullptr;
    QToolBar* m_editToolBar = nullptr;
    QMenuBar* m_menuBar = nullptr;
    QMenu* m_fileMenu = nullptr;
    QDockWidget* m_navDock = nullptr;
    QDockWidget* m_agentDock = nullptr;
    QDockWidget* m_searchDock = nullptr;
    QFrame* m_updateBanner = nullptr;
    QLabel* m_updateLabel = nullptr;

    QAction* m_newAction = nullptr;
    QAction* m_openAction = nullptr;
    QAction* m_saveAction = nullptr;
    QAction* m_saveAsAction = nullptr;
    QAction* m_exitAction = nullptr;
    QAction* m_fullScreenAction = nullptr;
    QAction* m_navPanelAction = nullptr;
    QAction* m_agentPanelAction = nullptr;
    QAction* m_sidePanelsAction = nullptr;
    QAction* m_loadAllImagesAction = nullptr;
    QAction* m_preload3dAction = nullptr;
    QAction* m_smoothTextZoomAction = nullptr;
    QAction* m_verboseLoggingAction = nullptr;
    QAction* m_autoCheckUpdatesAction = nullptr;
    // The toolbar entries the Edit menu shares.
    QAction* m_editItemAction = nullptr;
    QAction* m_deleteAction = nullptr;
    QAction* m_cutAction = nullptr;
    QAction* m_copyAction = nullptr;
    QAction* m_pasteAction = nullptr;
    QAction* m_bringForwardAction = nullptr;
    QAction* m_sendBackwardAction = nullptr;
    QActionGroup* m_themeGroup = nullptr;
    QActionGroup* m_navigationModeGroup = nullptr;

    QList<QPointer<QDockWidget>> m_rememberedSidePanels;
    QRect m_normalGeometry;
    bool m_changedOutsideUndo = false;
    bool m_settingModified = false;
    // The board's opens under way: each turns the event loop, where the
    // window may be closed. A window closed then is deleted once the
    // outermost open has unwound, never under it.
    int m_opensOnBoard = 0;
    bool m_closedWhileOpening = false;
};
