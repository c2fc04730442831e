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
    miniMap = new ZMinimapView(this, viewport());
    resizeMiniMap();
    miniMap->show();
    if (undoStack)
        connect(undoStack, &QUndoStack::indexChanged, miniMap, &ZMinimapView::invalidate);
    // Scrolling only moves the outline over the picture already rendered.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &ZEnvironmentView::updateMiniMap);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &ZEnvironmentView::updateMiniMap);

    panZoomControl = new panZoomControlObj(this);
    panZoomControl->setMouseTracking(true);
}

void ZEnvironmentView::resizeMiniMap()
{
    if (!miniMap)
        return;
    const int side = int(std::lround(logicalDpiX() * 250.0 / 96.0));
    miniMap->setGeometry(0, 0, side, side);
    const QRectF rect = scene() ? scene()->sceneRect() : QRectF();
    const double aspect = rect.height() > 0 ? rect.width() / rect.height() : 1.0;
    if (aspect > 1)
        miniMap->resize(side, int(std::ceil(side / aspect)));
    else
        miniMap->resize(int(std::ceil(aspect * side)), side);
    QTimer::singleShot(0, miniMap, &ZMinimapView::fitScene);
}

void ZEnvironmentView::resizeMiniMapKeepingY()
{
    if (!miniMap)
        return;
    const int y = miniMap->y();
    resizeMiniMap();
    miniMap->move(miniMap->x(), y);
}

void ZEnvironmentView::clearMiniMap()
{
    if (miniMap)
        miniMap->clear();
}

void ZEnvironmentView::updateMiniMap()
{
    if (miniMap)
        miniMap->update();
}

void ZEnvironmentView::refreshMiniMap()
{
    if (miniMap)
        miniMap->invalidate();
}

void ZEnvironmentView::toggleMiniMap()
{
    if (!miniMap)
        return;
    miniMap->setVisible(miniMap->isHidden());
    emit miniMapVisibilityChanged(!miniMap->isHidden());
}
