/*
 * Carries out what the document windows share: a controller press runs the function the derived
 * window stored for it, while Y toggles full screen and the triggers go to zoomBy. A dropped file
 * passes through two stored functions, one asked as the drag enters and one called on the drop.
 * Closing saves the window state first and the reading place second.
 */
#include "ZDocumentWindow.h"

#include "ZViewerWindowState.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QStatusBar>
#include <QUrl>

namespace {

void run(const std::function<void()>& move)
{
    // Calling an empty std::function throws, so a move the window left unset has to be caught
    // here.
    if (move)
        move();
}

} // namespace

ZDocumentWindow::ZDocumentWindow(const QString& settingsName, QWidget* parent)
    : QMainWindow(parent)
    , m_settingsName(settingsName)
{
    setWindowFlag(Qt::FramelessWindowHint);
    setAcceptDrops(true);
    statusBar()->hide();
}

void ZDocumentWindow::restoreWindowState()
{
    restoreViewerWindowState(this, m_settingsName);
}

void ZDocumentWindow::toggleFullScreen()
{
    setViewerFullScreen(this, !isFullScreen(), m_settingsName);
}

void ZDocumentWindow::zoomIn()
{
    // 1.25 and 0.8 are reciprocals, so one step in and one step out return to the same zoom,
    // unless a bound cut one of them short.
    zoomBy(1.25);
}

void ZDocumentWindow::zoomOut()
{
    zoomBy(0.8);
}

void ZDocumentWindow::gamepadUp()
{
    run(m_moves.up);
}

void ZDocumentWindow::gamepadDown()
{
    run(m_moves.down);
}

void ZDocumentWindow::gamepadLeft()
{
    run(m_moves.left);
}

void ZDocumentWindow::gamepadRight()
{
    run(m_moves.right);
}

void ZDocumentWindow::gamepadX()
{
    run(m_moves.x);
}

void ZDocumentWindow::gamepadLB()
{
    run(m_moves.lb);
}

void ZDocumentWindow::gamepadRB()
{
    run(m_moves.rb);
}

void ZDocumentWindow::gamepadLeftStick(float x, float y)
{
    if (m_moves.leftStick)
        m_moves.leftStick(x, y);
}

void ZDocumentWindow::gamepadY()
{
    toggleFullScreen();
}

void ZDocumentWindow::gamepadLeftTrigger(float value)
{
    // The call repeats while the trigger is held, so the factors multiply: fully pressed it is
    // 0.96 a call, half pressed 0.98. Up to 0.05 counts as released.
    if (value > 0.05f)
        zoomBy(1 - 0.04 * value);
}

void ZDocumentWindow::gamepadRightTrigger(float value)
{
    if (value > 0.05f)
        zoomBy(1 + 0.04 * value);
}

void ZDocumentWindow::setDroppedFiles(
    std::function<bool(const QString&)> takes, std::function<void(const QString&)> open)
{
    m_takesDropped = std::move(takes);
    m_openDropped = std::move(open);
}

void ZDocumentWindow::closeEvent(QCloseEvent* event)
{
    saveViewerWindowState(this, m_settingsName);
    storePosition();
    QMainWindow::closeEvent(event);
}

void ZDocumentWindow::dragEnterEvent(QDragEnterEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    // Only the first URL counts; one that is not a local file reaches the check as an empty path.
    if (!urls.isEmpty() && m_takesDropped && m_takesDropped(urls.first().toLocalFile()))
        event->acceptProposedAction();
}

void ZDocumentWindow::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (!urls.isEmpty() && m_openDropped)
        m_openDropped(urls.first().toLocalFile());
}
