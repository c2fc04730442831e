// How a main window ends and keeps its state: the close sequence, the window
// settings, full screen, activation and window-state reactions, the dock
// double-click filter, the side panels, the edit-mode chrome and the update
// banner.
#include "ZWindow.h"

#include "ZAgentPanel.h"
#include "ZEnvironmentView.h"
#include "ZLogging.h"
#include "ZMiniMap.h"
#include "ZPrompt.h"
#include "ZUpdateChecker.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDockWidget>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QToolBar>
#include <QUndoStack>

namespace {

constexpr int UpdateBannerHeight = 36;

// The settings a window leaves for the next start: nothing while minimised;
// else whether it is full screen and, only when it is not, its geometry. A
// window covering the screen in window-fill mode counts as windowed.
void writeWindowState(
    const QWidget* window, QSettings& settings, const QString& geometryKey, const QString& fullScreenKey)
{
    if (window->isMinimized())
        return;
    const bool fullScreen = window->isFullScreen() && !window->property("zwindowfill_cover").toBool();
    settings.setValue(fullScreenKey, fullScreen);
    if (!fullScreen)
        settings.setValue(geometryKey, window->saveGeometry());
}

} // namespace

void ZWindow::closeEvent(QCloseEvent* event)
{
    // A write still going ends first: one that fails leaves the window
    // modified, and the question below offers to save again.
    if (m_board && m_board->savesPending())
        m_board->waitForSaves();
    const QString path = m_board && !m_board->isUntitled() ? m_board->fileName() : QString();
    if (isWindowModified()) {
        if (!saveEnvironmentChanges()) {
            qCInfo(lcUI) << "closeEvent: close cancelled by user for:" << path;
            event->ignore();
            return;
        }
        qCInfo(lcUI) << "closeEvent: changes saved/discarded, closing:" << path;
    } else {
        qCInfo(lcUI) << "closeEvent: no unsaved changes, closing:" << path;
    }
    // A request or run still going ends first, so its results are reported
    // and its undo entry kept before the panel goes with the window.
    if (m_agentPanel)
        m_agentPanel->stopAndWait();
    saveWindowSettings();
    if (m_opensOnBoard > 0) {
        // The open ends at its next turn; the window goes once it has.
        m_board->cancelOpen();
        m_closedWhileOpening = true;
        setAttribute(Qt::WA_DeleteOnClose, false);
    }
    event->accept();
}

bool ZWindow::closeAllWindows()
{
    QList<QPointer<ZWindow>> order{this};
    for (ZWindow* window : windows()) {
        if (window != this)
            order.append(window);
    }
    for (const QPointer<ZWindow>& window : order) {
        if (window && !window->close())
            return false;
    }
    return true;
}

void ZWindow::saveWindowSettings()
{
    QSettings settings;
    writeWindowState(this, settings, QLatin1String(WindowGeometryKey), QLatin1String(WindowFullScreenKey));
    saveBoardPlace(settings);
    settings.setValue(QStringLiteral("windowState"), saveState());
}

void ZWindow::setFullScreen(bool on)
{
    if (on == isFullScreen())
        return;
    if (on) {
        // The settings keep the windowed geometry, not the full-screen one.
        m_normalGeometry = geometry();
        saveWindowSettings();
        showFullScreen();
        return;
    }
    showNormal();
    if (m_normalGeometry.isValid())
        setGeometry(m_normalGeometry);
}

void ZWindow::toggleFullScreen()
{
    setFullScreen(!isFullScreen());
}

void ZWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    switch (event->type()) {
    case QEvent::ActivationChange:
        if (isActiveWindow())
            lastActiveSlot() = this;
        break;
    case QEvent::WindowStateChange: {
        const bool full = isFullScreen();
        if (m_board) {
            const Qt::ScrollBarPolicy policy = full ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
            m_board->setHorizontalScrollBarPolicy(policy);
            m_board->setVerticalScrollBarPolicy(policy);
            // The window's new size and scroll bars may settle after this
            // event; the zoom is brought within its limits once they have.
            QTimer::singleShot(0, m_board, &ZEnvironmentView::clampZoomToLimits);
        }
        if (m_fullScreenAction)
            m_fullScreenAction->setText(full ? QStringLiteral("Exit Fullscreen") : QStringLiteral("Enter Fullscreen"));
        break;
    }
    case QEvent::ModifiedChange:
        // The board marks changes it makes outside the undo stack on the
        // window directly; keep them until a save or an open clears them.
        if (!m_settingModified)
            m_changedOutsideUndo = isWindowModified();
        break;
    default:
        break;
    }
}

bool ZWindow::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::Show || type == QEvent::Hide || type == QEvent::Resize) {
        // The bars above the board take their heights when the layout has
        // run, which can be after they were shown; the minimap follows every
        // change of them.
        if (watched && (watched == m_menuBar || watched == m_editToolBar || watched == m_updateBanner))
            repositionMiniMapTop();
        else if (type != QEvent::Resize && watched
            && (watched == m_navDock || watched == m_agentDock || watched == m_searchDock))
            QTimer::singleShot(0, this, [this] { raiseMiniMap(); });
    }
    if (type == QEvent::MouseButtonDblClick || type == QEvent::NonClientAreaMouseButtonDblClick) {
        // A double click on a dock's title would float it or dock it back.
        if (watched && (watched == m_navDock || watched == m_agentDock || watched == m_searchDock))
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

bool ZWindow::anySidePanelVisible() const
{
    for (const QDockWidget* dock : {m_navDock, m_agentDock, m_searchDock}) {
        if (dock && dock->isVisible())
            return true;
    }
    return false;
}

void ZWindow::toggleSidePanels()
{
    if (anySidePanelVisible()) {
        m_rememberedSidePanels.clear();
        for (QDockWidget* dock : {m_navDock, m_agentDock, m_searchDock}) {
            if (dock && dock->isVisible()) {
                m_rememberedSidePanels.append(dock);
                dock->hide();
            }
        }
        return;
    }
    bool shown = false;
    for (const QPointer<QDockWidget>& dock : std::as_const(m_rememberedSidePanels)) {
        if (dock) {
            dock->show();
            shown = true;
        }
    }
    if (!shown && m_navDock)
        m_navDock->show();
}

void ZWindow::setBoardEditMode(bool on)
{
    // The board's switch (frame, handles, cursors, drops) emits
    // changeEditMode, which the window's chrome follows.
    m_board->setEditMode(on);
}

void ZWindow::changeEditMode(bool on)
{
    m_menuBar->setVisible(on);
    m_editToolBar->setVisible(on);
    if (!on && m_board && m_board->miniMap())
        m_board->miniMap()->move(-1, m_board->miniMap()->y());
    repositionMiniMapTop();
}

void ZWindow::repositionMiniMapTop()
{
    if (!m_board || !m_board->miniMap())
        return;
    // Shown or hidden as the window will show them, also before the window
    // itself is on screen. The minimap sits in the board's top corner; its
    // top edge shows under a bar and goes past the window's edge without one.
    bool barAbove = false;
    for (const QWidget* bar : {static_cast<QWidget*>(m_menuBar), static_cast<QWidget*>(m_editToolBar),
             static_cast<QWidget*>(m_updateBanner)}) {
        if (bar && bar->isVisibleTo(this) && bar->height() > 0)
            barAbove = true;
    }
    m_board->miniMap()->move(m_board->miniMap()->x(), barAbove ? 0 : -1);
    raiseMiniMap();
}

void ZWindow::raiseMiniMap()
{
    // The minimap floats over the board's other overlays.
    if (m_board && m_board->miniMap())
        m_board->miniMap()->raise();
}

void ZWindow::setupUpdateBanner()
{
    m_updateBanner = new QFrame(this);
    m_updateBanner->setFrameShape(QFrame::NoFrame);
    m_updateBanner->setFixedHeight(UpdateBannerHeight);
    m_updateBanner->setStyleSheet(QStringLiteral(
        "QFrame { background: #1d4ed8; }QLabel { color: #ffffff; font-size: 13px; padding-left: 8px; }QPushButton { "
        "color: #ffffff; background: rgba(255,255,255,0.18);  border: 1px solid rgba(255,255,255,0.35); "
        "border-radius: 4px;  padding: 2px 10px; font-size: 12px; }QPushButton:hover { background: "
        "rgba(255,255,255,0.28); }QPushButton#dismiss { background: transparent; border: none; font-size: 14px; "
        "padding: 0 6px; }"));

    auto* layout = new QHBoxLayout(m_updateBanner);
    layout->setContentsMargins(4, 0, 4, 0);
    m_updateLabel = new QLabel(m_updateBanner);
    layout->addWidget(m_updateLabel);
    layout->addStretch();
    auto* download = new QPushButton(QStringLiteral("Download Update"), m_updateBanner);
    layout->addWidget(download);
    connect(download, &QPushButton::clicked, this, &ZWindow::downloadUpdate);
    auto* dismiss = new QPushButton(QStringLiteral("✕"), m_updateBanner);
    dismiss->setObjectName(QStringLiteral("dismiss"));
    dismiss->setToolTip(QStringLiteral("Dismiss"));
    layout->addWidget(dismiss);
    connect(dismiss, &QPushButton::clicked, this, &ZWindow::dismissUpdateBanner);
    m_updateBanner->hide();
}

void ZWindow::onUpdatesAvailable(const QString& version)
{
    const QString running = QCoreApplication::applicationVersion();
    m_updateLabel->setText(version.isEmpty()
            ? QStringLiteral("A Zelmor update is available — you are running %1").arg(running)
            : QStringLiteral("Zelmor %1 is available — you are running %2").arg(version, running));
    m_updateBanner->show();
    repositionMiniMapTop();
}

void ZWindow::dismissUpdateBanner()
{
    m_updateBanner->hide();
    repositionMiniMapTop();
}

void ZWindow::downloadUpdate()
{
    auto* checker = findChild<ZUpdateChecker*>(QString(), Qt::FindDirectChildrenOnly);
    if (!checker)
        return;
    // Linux has no disk image to drag: the browser downloads the package the
    // feed names, and the user installs it.
    const ZPrompt::Button answer = ZPrompt::question(this, QStringLiteral("Install Update"),
        QStringLiteral("Your browser will open to download the new version, and Zelmor will close.\n\n"
                       "Install the downloaded package to complete the update. Continue?"),
        ZPrompt::Ok | ZPrompt::Cancel, ZPrompt::Ok);
    if (answer != ZPrompt::Ok)
        return;
    if (isWindowModified() && !saveEnvironmentChanges())
        return;
    if (checker->launchUpdater())
        QCoreApplication::quit();
}
