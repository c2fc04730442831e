#include "ZViewerTitleBar.h"

#include "ZViewerWindowState.h"

#include <QColor>
#include <QMouseEvent>
#include <QPalette>

ZViewerTitleBar::ZViewerTitleBar(QWidget* parent)
    : ZFadeWidget(parent)
{
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0x16, 0x16, 0x16));
    setPalette(p);
    setCursor(Qt::ArrowCursor);
}

void ZViewerTitleBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressGlobal = event->globalPosition().toPoint();
        m_windowAtPress = window()->pos();
        m_dragging = true;
    }
    ZFadeWidget::mousePressEvent(event);
}

void ZViewerTitleBar::mouseMoveEvent(QMouseEvent* event)
{
    QWidget* w = window();
    if (m_dragging && (event->buttons() & Qt::LeftButton)
        && !(w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        w->move(m_windowAtPress + (event->globalPosition().toPoint() - m_pressGlobal));
    ZFadeWidget::mouseMoveEvent(event);
}

void ZViewerTitleBar::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragging = false;
    ZFadeWidget::mouseReleaseEvent(event);
}

void ZViewerTitleBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        toggleViewerMaximized(window());
    ZFadeWidget::mouseDoubleClickEvent(event);
}
