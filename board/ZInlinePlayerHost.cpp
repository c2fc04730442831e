/*
 * Keeps a frameless window laid over the on-screen rectangle of a board item. View transform
 * changes and viewport resizes both lead to updatePosition, which maps the item to global
 * coordinates, clips it to the viewport, reports offset and size, and then moves the window. Full
 * screen suspends that tracking, and leaving it runs updatePosition again so the window lands back
 * on the item. Escape and close requests end in closeEvent unless Escape is spent on leaving full
 * screen; keptWhenClosed decides there between hiding and deletion.
 */
#include "ZInlinePlayerHost.h"

#include "ZEnvironmentView.h"
#include "ZGraphicsItem.h"
#include "ZLogging.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QPointingDevice>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

ZInlinePlayerHost::ZInlinePlayerHost(ZEnvironmentView* board, ZGraphicsItem* followed)
    : QWidget(board ? board->window() : nullptr, Qt::Tool | Qt::FramelessWindowHint)
    , m_view(board)
    , m_item(followed)
{
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (m_view) {
        connect(m_view, &ZEnvironmentView::viewTransformChanged, this, &ZInlinePlayerHost::updatePosition);
        // The board's own resizes move the item on screen too.
        m_view->viewport()->installEventFilter(this);
    }
    updatePosition();
}

void ZInlinePlayerHost::setContent(QWidget* content)
{
    m_content = content;
    layout()->addWidget(content);
    // By class name: the board does not link the web view's library.
    m_hasWebView = false;
    if (content) {
        // findChildren does not return content itself, so content is tested separately. Widgets
        // added below it after this call are not noticed.
        const QList<QWidget*> widgets = content->findChildren<QWidget*>();
        m_hasWebView = content->inherits("QWebEngineView")
            || std::any_of(widgets.begin(), widgets.end(), [](QWidget* w) { return w->inherits("QWebEngineView"); });
    }
    if (m_hasWebView)
        setAttribute(Qt::WA_ShowWithoutActivating);
}

void ZInlinePlayerHost::updatePosition()
{
    ZGraphicsItem* const graphic = followedItem();
    if (!graphic || !m_view)
        return;
    // m_item is a plain pointer, so the view is asked whether it still holds the graphic before
    // anything is read from it. The test precedes the full-screen return, so a full-screen host
    // closes too when its item is gone.
    if (!m_view->scene() || !m_view->holdsGraphic(graphic)) {
        qCWarning(lcEnv) << "ZInlinePlayerHost: tracked item no longer in scene, closing player";
        close();
        return;
    }
    if (isFullScreen())
        return;
    const QSizeF size = QSizeF(graphic->displaySize()) * graphic->scale();
    const QRectF sceneRect(graphic->scenePos(), size);
    const QRect inViewport = m_view->mapFromScene(sceneRect).boundingRect();
    const QRect full(m_view->viewport()->mapToGlobal(inViewport.topLeft()), inViewport.size());
    const QRect viewportGlobal(m_view->viewport()->mapToGlobal(QPoint(0, 0)), m_view->viewport()->size());
    const QRect visible = full.intersected(viewportGlobal);
    // With the item's left edge at global x 100 and the viewport starting at x 150, the visible
    // part starts at 150 and the x offset is -50, while the size stays that of the whole item.
    emit geometryUpdated(full.topLeft() - visible.topLeft(), full.size());
    setGeometry(visible);
}

void ZInlinePlayerHost::setFullScreen(bool on)
{
    if (on == isFullScreen())
        return;
    if (on) {
        // Entering needs an item to return to; without one the request is dropped and no signal is
        // sent.
        if (!m_item)
            return;
        showFullScreen();
        raise();
        activateWindow();
    } else {
        showNormal();
        updatePosition();
    }
    emit fullScreenChanged(on);
}

// Both callers test isFullScreen first, since this emits the signal unconditionally.
void ZInlinePlayerHost::leaveFullScreen()
{
    showNormal();
    updatePosition();
    emit fullScreenChanged(false);
}

bool ZInlinePlayerHost::event(QEvent* event)
{
    // Escape inside the viewer is the host's own key (leave full screen, or
    // close): the main window's Escape shortcut, which also serves its tool
    // windows, must not take it first.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            // Accepting the override makes Qt deliver the key as an ordinary press, which then
            // reaches keyPressEvent. Escape with a modifier stays available to shortcuts.
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

bool ZInlinePlayerHost::eventFilter(QObject* watched, QEvent* event)
{
    if (m_view && watched == m_view->viewport() && event->type() == QEvent::Resize)
        updatePosition();
    return QWidget::eventFilter(watched, event);
}

void ZInlinePlayerHost::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // updatePosition returns early in full screen, so the new size has to be reported from here.
    if (isFullScreen())
        emit geometryUpdated(QPoint(0, 0), size());
}

void ZInlinePlayerHost::wheelEvent(QWheelEvent* event)
{
    if (rect().contains(event->position().toPoint()) || !m_view) {
        QWidget::wheelEvent(event);
        return;
    }
    // The event's local position is relative to the host, so the viewport position is derived
    // afresh from the global one.
    const QPointF global = event->globalPosition();
    QWheelEvent forwarded(m_view->viewport()->mapFromGlobal(global), global, event->pixelDelta(), event->angleDelta(),
        event->buttons(), event->modifiers(), event->phase(), event->inverted(), Qt::MouseEventNotSynthesized,
        QPointingDevice::primaryPointingDevice());
    QApplication::sendEvent(m_view->viewport(), &forwarded);
    event->accept();
}

void ZInlinePlayerHost::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Escape) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (isFullScreen())
        leaveFullScreen();
    else
        close();
}

void ZInlinePlayerHost::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (m_hasWebView && m_view)
        m_view->viewport()->setFocus(Qt::OtherFocusReason);
}

void ZInlinePlayerHost::closeEvent(QCloseEvent* event)
{
    // A transient host closes once, however many requests reach it before
    // it is deleted.
    if (!keptWhenClosed() && m_closedOnce) {
        event->accept();
        return;
    }
    // Set before the signal, so a slot that calls close() again stops at the guard above. For a
    // kept host it stays false and each close is reported.
    m_closedOnce = !keptWhenClosed();
    emit closed();
    if (!shuttingDown() && m_view)
        m_view->viewport()->setFocus(Qt::OtherFocusReason);
    if (!keptWhenClosed()) {
        QWidget::closeEvent(event);
        return;
    }
    if (isFullScreen())
        leaveFullScreen();
    hide();
    // An ignored close event keeps WA_DeleteOnClose from deleting the host.
    event->ignore();
}

QString ZInlinePlayerHost::typeName(ZTargetRoute::Viewer kind)
{
    switch (kind) {
    case ZTargetRoute::Web:
        return QStringLiteral("web");
    case ZTargetRoute::Media:
        return QStringLiteral("media");
    case ZTargetRoute::Pdf:
        return QStringLiteral("pdf");
    case ZTargetRoute::Reader:
        return QStringLiteral("epub");
    case ZTargetRoute::Model3d:
        return QStringLiteral("3d");
    case ZTargetRoute::External:
        break;
    }
    return QString();
}
