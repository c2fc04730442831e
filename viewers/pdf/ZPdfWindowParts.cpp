/*
 * Control-wheel is diverted to a zoom callback, and the container overlays its bars and handles on
 * a view filling its whole area.
 */
#include "ZPdfWindowParts.h"

#include "ZScrollHandle.h"
#include "ZViewerWindowState.h"

#include <QMouseEvent>
#include <QWheelEvent>

ZPdfZoomView::ZPdfZoomView(QWidget* parent)
    : ZPdfPageView(parent)
{ }

void ZPdfZoomView::wheelEvent(QWheelEvent* event)
{
    // Without a callback, Control-wheel reaches the base view too.
    if ((event->modifiers() & Qt::ControlModifier) && wheelZoom) {
        wheelZoom(event->angleDelta().y(), event->position());
        event->accept();
        return;
    }
    QPdfView::wheelEvent(event);
}

ZPdfContainer::ZPdfContainer(QWidget* parent)
    : QWidget(parent)
{ }

void ZPdfContainer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

// Assigning a child pointer moves nothing until this runs or a resize arrives.
void ZPdfContainer::layoutChildren()
{
    const int w = width();
    const int h = height();
    if (view)
        view->setGeometry(0, 0, w, h);
    if (titleBar)
        titleBar->setGeometry(0, 0, w, 44);
    if (searchBar)
        searchBar->setGeometry(0, h - 36, w, 36);
    if (verticalHandle) {
        // Starts below the title bar; with h = 600 and both handles, it spans 44 to 592, where the
        // horizontal one begins.
        verticalHandle->setGeometry(w - 8, 44, 8, horizontalHandle ? h - 52 : h - 44);
        verticalHandle->raise();
    }
    if (horizontalHandle) {
        horizontalHandle->setGeometry(0, h - 8, w - 8, 8);
        horizontalHandle->raise();
    }
}
