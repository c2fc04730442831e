// The board's minimap and pan-zoom dot: creation, sizing and the calls that
// redraw or re-render the minimap.
#include "ZEnvironmentView.h"

#include "ZMiniMap.h"

#include <QGraphicsScene>
#include <QScrollBar>
#include <QTimer>
#include <QUndoStack>

#include <cmath>

void ZEnvironmentView::setupMiniMap()
{
    // Inside the viewport, not over it: a widget laid over the viewport makes
    // every scroll step repaint the whole view instead of copying what stays
    // in view. scrollContentsBy keeps it in its corner.
    m_miniMap = new ZMinimapView(this, viewport());
    resizeMiniMap();
    m_miniMap->show();
    if (m_undoStack)
        connect(m_undoStack, &QUndoStack::indexChanged, m_miniMap, &ZMinimapView::invalidate);
    // Scrolling only moves the outline over the picture already rendered.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &ZEnvironmentView::updateMiniMap);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &ZEnvironmentView::updateMiniMap);

    m_panZoomControl = new panZoomControlObj(this);
    m_panZoomControl->setMouseTracking(true);
}

QWidget* ZEnvironmentView::panZoomControl() const
{
    return m_panZoomControl;
}

void ZEnvironmentView::resizeMiniMap()
{
    if (!m_miniMap)
        return;
    const int side = int(std::lround(logicalDpiX() * 250.0 / 96.0));
    m_miniMap->setGeometry(0, 0, side, side);
    const QRectF rect = scene() ? scene()->sceneRect() : QRectF();
    const double aspect = rect.height() > 0 ? rect.width() / rect.height() : 1.0;
    if (aspect > 1)
        m_miniMap->resize(side, int(std::ceil(side / aspect)));
    else
        m_miniMap->resize(int(std::ceil(aspect * side)), side);
    QTimer::singleShot(0, m_miniMap, &ZMinimapView::fitScene);
}

void ZEnvironmentView::resizeMiniMapKeepingY()
{
    if (!m_miniMap)
        return;
    const int y = m_miniMap->y();
    resizeMiniMap();
    m_miniMap->move(m_miniMap->x(), y);
}

void ZEnvironmentView::clearMiniMap()
{
    if (m_miniMap)
        m_miniMap->clear();
}

void ZEnvironmentView::updateMiniMap()
{
    if (m_miniMap)
        m_miniMap->update();
}

void ZEnvironmentView::refreshMiniMap()
{
    if (m_miniMap)
        m_miniMap->invalidate();
}

void ZEnvironmentView::toggleMiniMap()
{
    if (!m_miniMap)
        return;
    m_miniMap->setVisible(m_miniMap->isHidden());
    emit miniMapVisibilityChanged(!m_miniMap->isHidden());
}
