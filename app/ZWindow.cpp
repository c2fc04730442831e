// The main window's construction and destruction, its docks, the command
// line it understands, where it places itself, and the window registry.
#include "ZWindow.h"

#include "ZAgentPanel.h"
#include "ZEnvironmentView.h"
#include "ZGraphicsItem.h"
#include "ZItem.h"
#include "ZItemRepository.h"
#include "ZNavPanel.h"
#include "ZNavigationManager.h"
#include "ZScreenFit.h"
#include "ZSearchExecutor.h"
#include "ZSearchPanel.h"
#include "ZTheme.h"
#include "ZWindowPreferences.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCryptographicHash>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QFont>
#include <QGraphicsScene>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QToolBar>
#include <QUndoStack>
#include <QVBoxLayout>

#include <mutex>

namespace {

constexpr int DefaultWidth = 1280;
constexpr int DefaultHeight = 800;
constexpr int CascadeOffset = 40;
constexpr int NavDockClampDelayMs = 100;

} // namespace

ZWindow::ZWindow(QWidget* parent, const QStringList& args, const QByteArray& geometry, const QByteArray& state)
    : ZWindow(parent, args, geometry, state, Start::NewEnvironment)
{ }

ZWindow::ZWindow(
    QWidget* parent, const QStringList& args, const QByteArray& geometry, const QByteArray& state, Start start)
    : QMainWindow(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    registry().append(this);
    // Remove Unused Items on any board spares what every open window shows.
    ZEnvironmentView::setShownItemsHook(&ZWindow::allItemFilenamesInUse);

    m_editToolBar = new QToolBar(this);
    m_editToolBar->setObjectName(QStringLiteral("editToolBar"));
    m_editToolBar->setFloatable(false);
    m_editToolBar->setMovable(false);
    addToolBar(m_editToolBar);
    m_editToolBar->hide();

    setWindowTitle(tr("Untitled") + QStringLiteral("[*]"));

    m_menuBar = new QMenuBar(this);
    m_fileMenu = m_menuBar->addMenu(QStringLiteral("File"));

    m_undoStack = new QUndoStack(this);
    m_board = new ZEnvironmentView(m_undoStack, this);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setupUpdateBanner();
    layout->addWidget(m_updateBanner);
    layout->addWidget(m_board);
    central->setFont(QFont(QStringLiteral("Inter"), 10));
    setCentralWidget(central);

    buildDocks();
    qApp->installEventFilter(this);

    buildToolBar();
    buildMenus();
    setMenuBar(m_menuBar);
    m_menuBar->hide();
    m_board->setWindowActions(m_navPanelAction, m_agentPanelAction, m_sidePanelsAction, m_fullScreenAction);
    buildShortcuts();
    connectBoard();
    installAgentPanel();
    // Items written by a canvas or folder import leave out the DataTag
    // defaults the agent's writes leave out: the registry is filled before
    // the first save of the process, not only by a first agent run.
    static std::once_flag primed;
    std::call_once(primed, [] { ZAgentPanel::primeDtgDefaults(QJsonObject()); });

    bool fullScreenFlag = false;
    QString file;
    if (!args.isEmpty()) {
        QCommandLineParser parser;
        addLaunchOptions(parser);
        // Help, version and unknown options print and end the process, as
        // any command-line program does.
        parser.process(args);
        fullScreenFlag = parser.isSet(QStringLiteral("fullscreen"));
        // The minimap the "no-minimap" option hides comes with the board's
        // minimap; the option is accepted already.
        const QStringList files = parser.positionalArguments();
        if (!files.isEmpty())
            file = files.first();
    }

    bool settingsAskFullScreen = false;
    restoreWindowPlacement(geometry, state, &settingsAskFullScreen);

    m_searchDock->hide();
    ZTheme::applyToWindow(this);

    if (!file.isEmpty()) {
        setBoardEditMode(false);
        restoreBoardPlace(file);
        show();
        clearModified();
        openEnvironment(file, false);
        showTip(QStringLiteral("nav"));
    } else {
        if (geometry.isEmpty())
            show();
        setBoardEditMode(true);
        // The welcome to a new environment is wrong for a window that is
        // built to show a file its caller opens next.
        showTip(start == Start::NewEnvironment ? QStringLiteral("edit") : QStringLiteral("nav"));
    }

    scheduleStartupSteps(fullScreenFlag || settingsAskFullScreen);
}

ZWindow::~ZWindow()
{
    // The board's kept inline 3D viewer goes first, without handing the
    // focus back to a board that is going too.
    if (m_board) {
        m_board->prepareInlineShutdown();
        m_board->destroyInlinePlayer();
    }
    registry().removeAll(this);
    qApp->removeEventFilter(this);
    // The viewer window that has the controller is one of the children
    // QWidget's destructor deletes after this body: its end must not write
    // to members that are gone by then.
    disconnect(m_gamepadTargetGone);

    // Nothing the board, the stack or the docks emit while they go may reach
    // a window that is being destroyed.
    for (QObject* sender :
        {static_cast<QObject*>(m_board), static_cast<QObject*>(m_undoStack), static_cast<QObject*>(m_navDock),
            static_cast<QObject*>(m_agentDock), static_cast<QObject*>(m_searchDock)}) {
        if (sender)
            disconnect(sender, nullptr, this, nullptr);
    }

    if (m_undoStack)
        m_undoStack->clear();
    if (m_board && m_board->scene())
        m_board->emptySceneForClose();
    // This window is out of the registry, so only the other boards' items stay.
    ZItem::pruneStore(allItemFilenamesInUse());

    // The panel lets go of the client first, then the window, while the
    // docks are still whole: a local client still starting its server waits
    // for that start in its destructor, and the start's watchers, children
    // of this window, reach the panel when it ends.
    if (m_agentPanel)
        m_agentPanel->setLlmClient(nullptr);
    ZWindowPreferences::setSharedClient(this, nullptr);
    for (QDockWidget* dock : {m_navDock, m_agentDock}) {
        if (dock) {
            removeDockWidget(dock);
            delete dock;
        }
    }
    m_agentPanel = nullptr;
}

void ZWindow::addLaunchOptions(QCommandLineParser& parser)
{
    parser.setApplicationDescription(
        QStringLiteral("zelmor command line options with fullscreen, minimap, and edit mode options"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(
        QCommandLineOption({QStringLiteral("f"), QStringLiteral("fullscreen")}, QStringLiteral("Start in fullscreen")));
    parser.addOption(QCommandLineOption(
        {QStringLiteral("n"), QStringLiteral("no-minimap")}, QStringLiteral("Disable the minimap display")));
}

QDockWidget* ZWindow::addSideDock(const QString& title, const QString& objectName)
{
    auto* dock = new QDockWidget(title, this);
    dock->setObjectName(objectName);
    dock->setMinimumWidth(0);
    addDockWidget(Qt::RightDockWidgetArea, dock);
    dock->hide();
    return dock;
}

void ZWindow::buildDocks()
{
    // The panels inside the docks come with navigation, the agent and the
    // search; the docks keep their places and names for the saved layout.
    m_navDock = addSideDock(QStringLiteral("Navigation"), QStringLiteral("navDock"));
    m_agentDock = addSideDock(QStringLiteral("Agent"), QStringLiteral("agentDock"));
    m_searchDock = addSideDock(QStringLiteral("Search Results"), QStringLiteral("searchDock"));
    m_searchDock->installEventFilter(m_board);
    {
        // The search panel fills the search dock. The board's search executor
        // shows its results there; a search composed in the panel runs on the
        // board, and a double click on a result acts on the board.
        auto* panel = new ZSearchPanel(m_searchDock);
        m_searchDock->setWidget(panel);
        ZSearchExecutor* executor = m_board->searchExecutor();
        executor->setSearchDock(m_searchDock);
        executor->setSearchPanel(panel);
        connect(panel, &ZSearchPanel::searchRequested, m_board, &ZEnvironmentView::runQuickSearch);
        // Where the search is, the count of the text index's background
        // fill, while there is one.
        if (ZItemRepository* index = m_board->itemIndex())
            connect(index, &ZItemRepository::valueTextFillProgress, panel, &ZSearchPanel::showTextIndexFill);
        // A saved "item search" on the board runs through the same executor.
        connect(m_board, &ZEnvironmentView::itemSearchRequested, executor,
            [this, executor](const QHash<QString, QVariant>& settings, const QString& itemFilename) {
                executor->repository = m_board->itemIndex();
                executor->executeSearch(settings, m_board->fileName(), this, m_board, itemFilename);
            });
    }

    if (auto* manager = dynamic_cast<ZNavigationManager*>(m_board->navigationManager())) {
        // The navigation panel fills the navigation dock: the board's routes,
        // playlists and the selected item's DataTag values.
        auto* panel = new ZNavPanel(manager, m_board, m_navDock);
        m_navDock->setWidget(panel);
        connect(m_board, &ZEnvironmentView::itemSelected, panel, &ZNavPanel::onItemSelected);
        connect(m_board, &ZEnvironmentView::changeEditMode, panel, &ZNavPanel::onEditModeChanged);
        connect(panel, &ZNavPanel::navTabChanged, m_board, &ZEnvironmentView::onNavTabChanged);
    }

    for (QDockWidget* dock : {m_navDock, m_agentDock, m_searchDock}) {
        connect(dock, &QDockWidget::visibilityChanged, this, [this] { updatePanelActionTexts(); });
        dock->installEventFilter(this);
    }
    // The board's width changes with the navigation dock once the layout has settled.
    connect(m_navDock, &QDockWidget::visibilityChanged, this,
        [this] { QTimer::singleShot(NavDockClampDelayMs, m_board, &ZEnvironmentView::clampZoomToLimits); });
    for (QDockWidget* dock : {m_navDock, m_searchDock}) {
        connect(dock, &QDockWidget::topLevelChanged, this, [dock](bool floating) {
            if (floating)
                ZTheme::applyToWindow(dock);
        });
    }
}

void ZWindow::connectBoard()
{
    connect(m_undoStack, &QUndoStack::cleanChanged, this, [this] { updateModifiedFlag(); });
    // The file holds none of what the failed write carried: no state of the
    // undo stack is saved any more.
    connect(m_board, &ZEnvironmentView::saveWritten, this, [this](const QString&, bool written) {
        if (written)
            return;
        m_undoStack->resetClean();
        markChangedOutsideUndo();
    });
    connect(m_board, &ZEnvironmentView::changeEditMode, this, &ZWindow::changeEditMode);
    connect(m_board, &ZEnvironmentView::linkedEnvironmentRequested, this, &ZWindow::openLinkedEnvironment);
    connect(m_board, &ZEnvironmentView::gamepadAcquireRequested, this, &ZWindow::acquireGamepad);
    connect(m_board, &ZEnvironmentView::gamepadReleaseRequested, this, &ZWindow::releaseGamepad);
    setupGamepadRouting();
}

void ZWindow::restoreWindowPlacement(const QByteArray& geometry, const QByteArray& state, bool* settingsAskFullScreen)
{
    const auto centreDefaultSize = [this] {
        QRect rect(0, 0, DefaultWidth, DefaultHeight);
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            rect.moveCenter(screen->availableGeometry().center());
        setGeometry(rect);
    };

    *settingsAskFullScreen = false;
    if (!geometry.isEmpty()) {
        // A window spawned from another one sits a little below and right of it.
        restoreGeometry(geometry);
        if (!state.isEmpty())
            restoreState(state);
        if (!isFullScreen() && !isMaximized())
            move(pos() + QPoint(CascadeOffset, CascadeOffset));
        // The cascade (or a geometry from a screen no longer there) must not
        // carry the window past the edges of the free area.
        ZScreenFit::keepOnScreen(this);
        return;
    }

    QSettings settings;
    const QString geometryKey = QLatin1String(WindowGeometryKey);
    if (settings.contains(geometryKey)) {
        restoreGeometry(settings.value(geometryKey).toByteArray());
        if (isFullScreen()) {
            // A full-screen geometry has no windowed size to come back to:
            // start windowed at the default size and enter full screen after.
            setWindowState(windowState() & ~Qt::WindowFullScreen);
            centreDefaultSize();
            *settingsAskFullScreen = true;
        } else {
            *settingsAskFullScreen = settings.value(QLatin1String(WindowFullScreenKey), false).toBool();
        }
    } else {
        centreDefaultSize();
        *settingsAskFullScreen = settings.value(QLatin1String(WindowFullScreenKey), false).toBool();
    }
    const QString stateKey = QStringLiteral("windowState");
    if (settings.contains(stateKey))
        restoreState(settings.value(stateKey).toByteArray());
    ZScreenFit::keepOnScreen(this);
}

QString ZWindow::boardPlaceKey(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    const QString file = canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
    // A digest, not the path: a settings key cannot hold every character a
    // path can, and its slashes would nest groups.
    return QString::fromLatin1(QCryptographicHash::hash(file.toUtf8(), QCryptographicHash::Sha1).toHex());
}

void ZWindow::restoreBoardPlace(const QString& path)
{
    if (path.isEmpty() || isVisible())
        return;
    QSettings settings;
    settings.beginGroup(QLatin1String(BoardPlacesGroup));
    const QByteArray place = settings.value(boardPlaceKey(path)).toByteArray();
    settings.endGroup();
    if (place.isEmpty())
        return;
    const QRect before = geometry();
    if (!restoreGeometry(place)) {
        setGeometry(before);
        return;
    }
    // The board's own place is windowed; a screen no longer there must not
    // leave the window out of sight.
    if (isFullScreen() || isMaximized())
        setWindowState(windowState() & ~(Qt::WindowFullScreen | Qt::WindowMaximized));
    ZScreenFit::keepOnScreen(this);
}

void ZWindow::saveBoardPlace(QSettings& settings) const
{
    if (!m_board || m_board->isUntitled() || isMinimized() || isFullScreen())
        return;
    settings.beginGroup(QLatin1String(BoardPlacesGroup));
    settings.setValue(boardPlaceKey(m_board->fileName()), saveGeometry());
    settings.endGroup();
}

void ZWindow::scheduleStartupSteps(bool fullScreen)
{
    // After the first paint, so showing the window never waits for them.
    QTimer::singleShot(0, this, [this] { ZTheme::applyToWindow(this); });
    if (QSettings().value(QStringLiteral("performance/preload3dViewer"), false).toBool()) {
        QTimer::singleShot(0, this, [this] {
            if (m_board)
                m_board->prewarmInline3dHost();
        });
    }
    if (fullScreen)
        QTimer::singleShot(0, this, [this] { setFullScreen(true); });
}

QList<ZWindow*>& ZWindow::registry()
{
    static QList<ZWindow*> windows;
    return windows;
}

QPointer<ZWindow>& ZWindow::lastActiveSlot()
{
    static QPointer<ZWindow> window;
    return window;
}

QList<ZWindow*> ZWindow::windows()
{
    return registry();
}

ZWindow* ZWindow::lastActive()
{
    ZWindow* last = lastActiveSlot();
    if (last && registry().contains(last))
        return last;
    return registry().isEmpty() ? nullptr : registry().first();
}

ZWindow* ZWindow::findByFilename(const QString& path)
{
    const QFileInfo wanted(path);
    for (ZWindow* window : std::as_const(registry())) {
        // A new board has no file yet, whatever its placeholder name says.
        if (!window->m_board || window->m_board->isUntitled())
            continue;
        if (QFileInfo(window->m_board->fileName()) == wanted)
            return window;
    }
    return nullptr;
}

QSet<QString> ZWindow::allItemFilenamesInUse()
{
    QSet<QString> names;
    for (const ZWindow* window : std::as_const(registry())) {
        if (!window->m_board || !window->m_board->scene())
            continue;
        const QList<ZGraphicsItem*> graphics = window->m_board->placedGraphics()->allGraphicsTopmostFirst();
        for (const ZGraphicsItem* graphic : graphics) {
            if (graphic->item())
                names.insert(graphic->item()->filename);
        }
    }
    return names;
}

void ZWindow::bringToFront()
{
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
}

QString ZWindow::environmentName() const
{
    if (!m_board || m_board->isUntitled())
        return QStringLiteral("Untitled");
    return QFileInfo(m_board->fileName()).completeBaseName();
}
