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
    , view(board)
    , item(followed)
{
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (view) {
        connect(view, &ZEnvironmentView::viewTransformChanged, this, &ZInlinePlayerHost::updatePosition);
        // The board's own resizes move the item on screen too.
        view->viewport()->installEventFilter(this);
    }
    updatePosition();
}

void ZInlinePlayerHost::setContent(QWidget* content)
{
    m_content = content;
    layout()->addWidget(content);
    // By class name: the board does not link the web view's library.
    hasWebView = false;
    if (content) {
        const QList<QWidget*> widgets = content->findChildren<QWidget*>();
        hasWebView = content->inherits("QWebEngineView")
            || std::any_of(widgets.begin(), widgets.end(), [](QWidget* w) { return w->inherits("QWebEngineView"); });
    }
    if (hasWebView)
        setAttribute(Qt::WA_ShowWithoutActivating);
}

void ZInlinePlayerHost::updatePosition()
{
    if (!item || !view)
        return;
    if (!view->scene() || !view->holdsGraphic(item)) {
        qCWarning(lcEnv) << "ZInlinePlayerHost: tracked item no longer in scene, closing player";
        close();
        return;
    }
    if (isFullScreen())
        return;
    const QSizeF size = QSizeF(item->displaySize) * item->scale();
    const QRectF sceneRect(item->scenePos(), size);
    const QRect inViewport = view->mapFromScene(sceneRect).boundingRect();
    const QRect full(view->viewport()->mapToGlobal(inViewport.topLeft()), inViewport.size());
    const QRect viewportGlobal(view->viewport()->mapToGlobal(QPoint(0, 0)), view->viewport()->size());
    const QRect visible = full.intersected(viewportGlobal);
    emit geometryUpdated(full.topLeft() - visible.topLeft(), full.size());
    setGeometry(visible);
}

void ZInlinePlayerHost::setFullScreen(bool on)
{
    if (on == isFullScreen())
        return;
    if (on) {
        if (!item)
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
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

bool ZInlinePlayerHost::eventFilter(QObject* watched, QEvent* event)
{
    if (view && watched == view->viewport() && event->type() == QEvent::Resize)
        updatePosition();
    return QWidget::eventFilter(watched, event);
}

void ZInlinePlayerHost::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (isFullScreen())
        emit geometryUpdated(QPoint(0, 0), size());
}

void ZInlinePlayerHost::wheelEvent(QWheelEvent* event)
{
    if (rect().contains(event->position().toPoint()) || !view) {
        QWidget::wheelEvent(event);
        return;
    }
    const QPointF global = event->globalPosition();
    QWheelEvent forwarded(view->viewport()->mapFromGlobal(global), global, event->pixelDelta(), event->angleDelta(),
        event->buttons(), event->modifiers(), event->phase(), event->inverted(), Qt::MouseEventNotSynthesized,
        QPointingDevice::primaryPointingDevice());
    QApplication::sendEvent(view->viewport(), &forwarded);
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
    if (hasWebView && view)
        view->viewport()->setFocus(Qt::OtherFocusReason);
}

void ZInlinePlayerHost::closeEvent(QCloseEvent* event)
{
    // A transient host closes once, however many requests reach it before
    // it is deleted.
    if (!persistent && m_closedOnce) {
        event->accept();
        return;
    }
    m_closedOnce = !persistent;
    emit closed();
    if (!shuttingDown && view)
        view->viewport()->setFocus(Qt::OtherFocusReason);
    if (!persistent) {
        QWidget::closeEvent(event);
        return;
    }
    if (isFullScreen())
        leaveFullScreen();
    hide();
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
