// The board's navigation: its mouse, wheel and key handlers handed to the
// navigation input, the navigation's requests answered by the board (detail
// of the visible items, label caches, resize handles), the navigation
// manager's requests, and the item lookups that move the view to an item.
#include "ZEnvironmentView.h"

#include "ZBackgroundItem.h"
#include "ZBoardAnimation.h"
#include "ZBoardNavInput.h"
#include "ZBoardNavigation.h"
#include "ZGraphicsItem.h"
#include "ZItem.h"
#include "ZLodManager.h"
#include "ZMiniMap.h"
#include "ZResizeHandles.h"

#include <QContextMenuEvent>
#include <QGraphicsScene>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

namespace {

// The item graphic a scene item belongs to: itself or its nearest ancestor
// that is one; null for the background and other scene items.
ZGraphicsItem* owningGraphic(QGraphicsItem* item)
{
    for (QGraphicsItem* at = item; at; at = at->parentItem()) {
        if (auto* graphic = dynamic_cast<ZGraphicsItem*>(at))
            return graphic;
    }
    return nullptr;
}

} // namespace

void ZEnvironmentView::buildNavigation()
{
    ZBoardNavContext ctx;
    ctx.view = this;
    ctx.state = &m_navState;
    ctx.panTimer = m_panTimer;
    ctx.backgroundItem = [this]() -> QGraphicsPixmapItem* { return m_backgroundItem; };
    // The inline player comes with the opening of targets; until then there is none.
    ctx.panZoomControl = [this]() -> QWidget* { return m_panZoomControl; };
    ctx.overInlinePlayer = [](QPoint) { return false; };
    // Only item graphics become the focus of a zoom.
    ctx.holdsItem = [this](const QGraphicsItem* item) { return placed->holds(item); };
    ctx.hasPlaylists = [this] { return m_navigationManager && m_navigationManager->hasPlaylists(); };
    ctx.basePress = [this](QMouseEvent* e) { QGraphicsView::mousePressEvent(e); };
    ctx.baseMove = [this](QMouseEvent* e) { QGraphicsView::mouseMoveEvent(e); };
    ctx.baseRelease = [this](QMouseEvent* e) { QGraphicsView::mouseReleaseEvent(e); };
    ctx.baseWheel = [this](QWheelEvent* e) { QGraphicsView::wheelEvent(e); };
    ctx.baseKeyPress = [this](QKeyEvent* e) { QGraphicsView::keyPressEvent(e); };
    ctx.baseKeyRelease = [this](QKeyEvent* e) { QGraphicsView::keyReleaseEvent(e); };
    ctx.editPress = [this](QMouseEvent* e) { editPress(e); };
    ctx.editRelease = [this](QMouseEvent* e) { editRelease(e); };
    ctx.inlinePress = [this](QMouseEvent* e) { return pressInlineItem(e); };
    ctx.contextMenu = [this](QContextMenuEvent* e) { contextMenuEvent(e); };
    m_nav = new ZBoardNavInput(ctx, this);
    viewport()->setMouseTracking(true);

    ZBoardAnimation* animation = m_nav->animation();
    connect(animation, &ZBoardAnimation::lodUpdateRequested, this, &ZEnvironmentView::updateVisibleItemLod);
    connect(animation, &ZBoardAnimation::lodFlushRequested, this, &ZEnvironmentView::flushVisibleItemLodAfterInput);
    connect(animation, &ZBoardAnimation::labelMotionChanged, this, &ZEnvironmentView::applyLabelMotion);
    connect(animation, &ZBoardAnimation::miniMapUpdateRequested, this, &ZEnvironmentView::updateMiniMap);
    connect(animation, &ZBoardAnimation::sizeCursorsRepositionRequested, this,
        &ZEnvironmentView::repositionSelectedSizeCursors);
    connect(animation, &ZBoardAnimation::viewTransformChanged, this, &ZEnvironmentView::viewTransformChanged);

    connect(m_nav, &ZBoardNavInput::copyRequested, this, &ZEnvironmentView::copyItems);
    connect(m_nav, &ZBoardNavInput::cutRequested, this, &ZEnvironmentView::cutItems);
    connect(m_nav, &ZBoardNavInput::pasteRequested, this, [this](QPoint at) {
        setAddPosition(at);
        pasteItems();
    });
    connect(m_nav, &ZBoardNavInput::deleteRequested, this, &ZEnvironmentView::deleteSelected);
    connect(m_nav, &ZBoardNavInput::miniMapToggleRequested, this, &ZEnvironmentView::toggleMiniMap);
    connect(m_nav, &ZBoardNavInput::activateFocusedRequested, this, &ZEnvironmentView::gamepadActivateFocused);
    connect(m_nav, &ZBoardNavInput::pauseResumePlaylistRequested, this, [this] {
        if (m_navigationManager)
            m_navigationManager->pauseResumePlaylist();
    });
    connect(m_nav, &ZBoardNavInput::navigateWaypointRequested, this, [this](int step) {
        if (m_navigationManager)
            m_navigationManager->navigateWaypoint(step);
    });
    connect(m_nav, &ZBoardNavInput::navigatePlaylistRequested, this, [this](int step) {
        if (m_navigationManager)
            m_navigationManager->navigatePlaylist(step);
    });
    connect(m_nav, &ZBoardNavInput::navigationModeChanged, this,
        [this](int mode) { emit navigationModeChanged(NavigationMode(mode)); });
}

void ZEnvironmentView::connectNavigationManager()
{
    if (!m_navigationManager || !m_nav)
        return;
    connect(m_navigationManager, &ZBoardNavigation::requestStop, m_nav, &ZBoardNavInput::stopWithAnimation);
    connect(m_navigationManager, &ZBoardNavigation::requestClearItemFocus, this,
        [this] { m_nav->animation()->clearItemFocus(); });
    connect(m_navigationManager, &ZBoardNavigation::requestSmoothWaypoint, this, &ZEnvironmentView::smoothWaypoint);
    connect(m_navigationManager, &ZBoardNavigation::requestJumpToWaypoint, this, &ZEnvironmentView::jumpToWaypoint);
}

ZBoardAnimation* ZEnvironmentView::navAnimation() const
{
    return m_nav ? m_nav->animation() : nullptr;
}

// ---------------------------------------------------------------- event handlers

void ZEnvironmentView::mousePressEvent(QMouseEvent* event)
{
    if (m_nav)
        m_nav->mousePressEvent(event);
    else
        QGraphicsView::mousePressEvent(event);
}

void ZEnvironmentView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_nav)
        m_nav->mouseReleaseEvent(event);
    else
        QGraphicsView::mouseReleaseEvent(event);
}

void ZEnvironmentView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_nav)
        m_nav->mouseMoveEvent(event);
    else
        QGraphicsView::mouseMoveEvent(event);
    // Qt shows the cursor of the topmost graphic; over a handle drawn above
    // it, the handle's is the one that tells what a press does.
    int handle = -1;
    if (event->buttons() == Qt::NoButton && handleOwnerAt(mapToScene(event->position().toPoint()), &handle))
        viewport()->setCursor(ZResizeHandle::cursorFor(handle));
}

void ZEnvironmentView::wheelEvent(QWheelEvent* event)
{
    if (m_nav)
        m_nav->wheelEvent(event);
    else
        QGraphicsView::wheelEvent(event);
}

bool ZEnvironmentView::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride && m_nav)
        m_nav->shortcutOverrideEvent(static_cast<QKeyEvent*>(event));
    return QGraphicsView::event(event);
}

void ZEnvironmentView::keyPressEvent(QKeyEvent* event)
{
    if (m_nav)
        m_nav->keyPressEvent(event);
    else
        QGraphicsView::keyPressEvent(event);
}

void ZEnvironmentView::keyReleaseEvent(QKeyEvent* event)
{
    if (m_nav)
        m_nav->keyReleaseEvent(event);
    else
        QGraphicsView::keyReleaseEvent(event);
}

void ZEnvironmentView::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_nav && m_nav->contextMenuGate(event))
        return;
    boardContextMenu(event);
}

void ZEnvironmentView::resizeEvent(QResizeEvent* event)
{
    updateMiniMap();
    QGraphicsView::resizeEvent(event);
    if (m_nav && event->oldSize() != event->size())
        m_nav->animation()->clampZoomToLimits();
}

void ZEnvironmentView::scrollContentsBy(int dx, int dy)
{
    // A copying scroll moves the viewport's children with the picture; the
    // minimap and the context pill keep their places over it.
    const QPoint mapAt = m_miniMap ? m_miniMap->pos() : QPoint();
    const QPoint pillAt = m_contextPill ? m_contextPill->pos() : QPoint();
    QGraphicsView::scrollContentsBy(dx, dy);
    if (m_miniMap)
        m_miniMap->move(mapAt);
    if (m_contextPill)
        m_contextPill->move(pillAt);
    emit viewTransformChanged();
    updateEnteringItemLod();
    ZLodManager::noteMotion();
}

bool ZEnvironmentView::pressInlineItem(QMouseEvent* event)
{
    const ZGraphicsItem* graphic = owningGraphic(itemAt(event->position().toPoint()));
    if (!graphic || (!graphic->isInlineEnv() && !graphic->parentItem()))
        return false;
    // The hand drag would take the press from an item that handles its own.
    setDragMode(QGraphicsView::NoDrag);
    QGraphicsView::mousePressEvent(event);
    setDragMode(QGraphicsView::ScrollHandDrag);
    return true;
}

// ---------------------------------------------------------------- forwarding

void ZEnvironmentView::zoom(QPoint anchor, double factor)
{
    if (m_nav)
        m_nav->animation()->zoom(anchor, factor);
}

void ZEnvironmentView::smoothZoom(double scale)
{
    if (m_nav)
        m_nav->animation()->smoothZoom(scale);
}

void ZEnvironmentView::smoothWaypoint(QPointF centre, double pct)
{
    if (m_nav)
        m_nav->animation()->smoothWaypoint(centre, pct);
}

void ZEnvironmentView::jumpToWaypoint(QPointF centre, double pct)
{
    if (m_nav)
        m_nav->animation()->jumpToWaypoint(centre, pct);
}

void ZEnvironmentView::clampZoomToLimits()
{
    if (m_nav)
        m_nav->animation()->clampZoomToLimits();
}

void ZEnvironmentView::setLabelMotion(bool on)
{
    if (m_nav)
        m_nav->animation()->setLabelMotion(on);
}

void ZEnvironmentView::setSmoothTextZoom(bool on)
{
    if (m_nav)
        m_nav->animation()->setSmoothTextZoom(on);
    else
        m_smoothTextZoom = on;
}

void ZEnvironmentView::stop()
{
    if (m_nav)
        m_nav->stop();
}

void ZEnvironmentView::setNavigationMode(NavigationMode mode)
{
    if (m_nav)
        m_nav->setNavigationMode(int(mode));
}

void ZEnvironmentView::panStart()
{
    if (m_nav)
        m_nav->panStart();
}

void ZEnvironmentView::zoomStart()
{
    if (m_nav)
        m_nav->zoomStart();
}

void ZEnvironmentView::pan()
{
    if (m_nav)
        m_nav->pan();
}

void ZEnvironmentView::zoom()
{
    if (m_nav)
        m_nav->zoom();
}

void ZEnvironmentView::setScale(int frame)
{
    if (m_nav)
        m_nav->animation()->setScale(frame);
}

void ZEnvironmentView::finalizeScale()
{
    if (m_nav)
        m_nav->animation()->finalizeScale();
}

// ---------------------------------------------------------------- visible items

namespace {

// Whether the shape of `graphic`, which lies within `footprint` on the
// board, meets `visible`; `area` is `visible` as a path, made on first need.
// Only a graphic across the view's edge needs its shape tested, in its own
// coordinates as the scene's shape query does.
bool shapeMeets(const ZGraphicsItem* graphic, const QRectF& footprint, const QRectF& visible, QPainterPath* area)
{
    const QTransform toScene = graphic->sceneTransform();
    if (!toScene.isRotating() && footprint.width() > 0 && footprint.height() > 0) {
        // Wholly in view: its shape meets the view when it has one at all.
        if (visible.contains(footprint))
            return true;
        // A shape of one rectangle, unclipped, that overlaps the view by more
        // than rounding either way meets it; only a touch at the edge needs
        // the exact test.
        if (!graphic->isClipped() && (!graphic->pictureItem() || !graphic->labelItem())) {
            const double slack = 1e-9
                * (1
                    + std::max({std::abs(footprint.left()), std::abs(footprint.right()), std::abs(footprint.top()),
                        std::abs(footprint.bottom())}));
            const double across
                = std::min(footprint.right(), visible.right()) - std::max(footprint.left(), visible.left());
            const double down
                = std::min(footprint.bottom(), visible.bottom()) - std::max(footprint.top(), visible.top());
            if (across > slack && down > slack)
                return true;
        }
    }
    if (area->isEmpty())
        area->addRect(visible);
    const QPainterPath local = toScene.isTranslating() && !toScene.isScaling() && !toScene.isRotating()
        ? area->translated(-toScene.dx(), -toScene.dy())
        : toScene.inverted().map(*area);
    return graphic->collidesWithPath(local, Qt::IntersectsItemShape);
}

// Whether the shape of `graphic`, which the scene found in `visible`, meets it.
bool graphicMeets(const ZGraphicsItem* graphic, const QRectF& visible, QPainterPath* area)
{
    const QTransform toScene = graphic->sceneTransform();
    const QRectF footprint = toScene.isRotating() ? QRectF() : toScene.mapRect(graphic->shape().boundingRect());
    return shapeMeets(graphic, footprint, visible, area);
}

// The board graphics among `hits` whose shape meets `visible`, in their order.
// The index answers by bounding rectangle; only the few graphics it returns
// have their shape tested.
QList<ZGraphicsItem*> graphicsMeeting(
    const QList<QGraphicsItem*>& hits, const QRectF& visible, const ZPlacedGraphics& placed)
{
    QList<ZGraphicsItem*> result;
    QPainterPath area;
    for (QGraphicsItem* hit : hits) {
        ZGraphicsItem* graphic = placed.holds(hit) ? static_cast<ZGraphicsItem*>(hit) : nullptr;
        if (graphic && graphicMeets(graphic, visible, &area))
            result.append(graphic);
    }
    return result;
}

// A scene unit of overlap into the area seen before, so that a graphic
// ending on the old edge is not missed by rounding.
constexpr double StripOverlap = 1.0;

// Below this opacity the scene leaves an item out of its queries.
constexpr double HiddenOpacity = 0.001;

// The parts of `now` outside `before`, two rectangles of the same size moved
// apart: at most one strip across and one along.
QList<QRectF> uncoveredStrips(const QRectF& now, const QRectF& before)
{
    QList<QRectF> strips;
    if (now.left() < before.left())
        strips.append(QRectF(QPointF(now.left(), now.top()), QPointF(before.left() + StripOverlap, now.bottom())));
    if (now.right() > before.right())
        strips.append(QRectF(QPointF(before.right() - StripOverlap, now.top()), QPointF(now.right(), now.bottom())));
    const double left = std::max(now.left(), before.left());
    const double right = std::min(now.right(), before.right());
    if (now.top() < before.top())
        strips.append(QRectF(QPointF(left, now.top()), QPointF(right, before.top() + StripOverlap)));
    if (now.bottom() > before.bottom())
        strips.append(QRectF(QPointF(left, before.bottom() - StripOverlap), QPointF(right, now.bottom())));
    return strips;
}

} // namespace

QList<ZGraphicsItem*> ZEnvironmentView::visibleItemGraphics() const
{
    if (!scene())
        return {};
    ++m_visiblePasses;
    const QRectF visible = mapToScene(viewport()->rect()).boundingRect();
    return graphicsMeeting(
        scene()->items(visible, Qt::IntersectsItemBoundingRect, Qt::DescendingOrder), visible, *placed);
}

void ZEnvironmentView::rememberLodPass(const QRectF& area, bool motion)
{
    m_lodPass.valid = true;
    m_lodPass.area = area;
    m_lodPass.transform = transform();
    m_lodPass.scale = m_currentScale;
    m_lodPass.motion = motion;
    m_lodPass.layout = placed->layoutRevision();
}

void ZEnvironmentView::updateVisibleItemLod()
{
    const bool motion = m_nav && m_nav->animation()->labelMotion();
    for (ZGraphicsItem* graphic : visibleItemGraphics())
        graphic->updateLod(m_currentScale, false, motion);
    if (scene()) {
        rememberLodPass(mapToScene(viewport()->rect()).boundingRect(), motion);
        // The scroll steps that follow a pass over the whole view find what
        // they bring in from the footprints: laid out here, with the pass,
        // rather than in the first step, which on a large board would spend
        // a whole frame measuring every graphic.
        placed->layOutFootprints();
    }
}

void ZEnvironmentView::updateEnteringItemLod()
{
    if (!scene())
        return;
    const bool motion = m_nav && m_nav->animation()->labelMotion();
    const QRectF visible = mapToScene(viewport()->rect()).boundingRect();
    const LodPass& last = m_lodPass;
    // A graphic that stayed in view was brought to this zoom by the last
    // pass, and whatever changed it since (a finished picture job, an edit,
    // a move) asks for a pass of its own or shows in the revision.
    const bool holds = last.valid && last.scale == m_currentScale && last.motion == motion
        && last.transform == transform() && last.layout == placed->layoutRevision()
        && last.area.size() == visible.size() && last.area.intersects(visible);
    if (!holds) {
        updateVisibleItemLod();
        return;
    }
    // The graphics a strip brings into view come from the footprints the
    // board keeps, topmost first as the scene would give them, each one under
    // the first strip it meets; hidden ones are left as the scene leaves them.
    const QList<QRectF> strips = uncoveredStrips(visible, last.area);
    QPainterPath area;
    for (qsizetype i = 0; i < strips.size(); ++i) {
        for (const ZPlacedGraphics::Footprint& footprint : placed->meeting(strips.at(i))) {
            const bool metBefore = std::any_of(strips.cbegin(), strips.cbegin() + i,
                [&footprint](const QRectF& earlier) { return footprint.sceneRect.intersects(earlier); });
            ZGraphicsItem* graphic = footprint.graphic;
            if (metBefore || !graphic->isVisible() || graphic->effectiveOpacity() < HiddenOpacity
                || !shapeMeets(graphic, footprint.sceneRect, visible, &area))
                continue;
            graphic->updateLod(m_currentScale, false, motion);
        }
    }
    rememberLodPass(visible, motion);
}

void ZEnvironmentView::queueLodRefresh(ZGraphicsItem* graphic)
{
    if (m_lodRefresh.empty())
        QTimer::singleShot(0, this, &ZEnvironmentView::refreshQueuedLod);
    m_lodRefresh.push_back(graphic);
}

void ZEnvironmentView::refreshQueuedLod()
{
    std::vector<ZGraphicsItem*> ended = std::exchange(m_lodRefresh, {});
    if (!scene())
        return;
    // Only the graphics whose jobs ended can want more: a pass over all in
    // view would cost as much as the view holds for each turn with an ending.
    std::sort(ended.begin(), ended.end());
    ended.erase(std::unique(ended.begin(), ended.end()), ended.end());
    const bool motion = m_nav && m_nav->animation()->labelMotion();
    const QRectF visible = mapToScene(viewport()->rect()).boundingRect();
    QPainterPath area;
    for (ZGraphicsItem* graphic : ended) {
        // A graphic deleted since its job ended has left the board's record.
        // The rest as a pass over the view finds them: shown, their bounds
        // in view, then their shape.
        if (placed->holds(graphic) && graphic->isVisible() && graphic->effectiveOpacity() >= HiddenOpacity
            && graphic->sceneBoundingRect().intersects(visible) && graphicMeets(graphic, visible, &area))
            graphic->updateLod(m_currentScale, false, motion);
    }
}

void ZEnvironmentView::flushVisibleItemLod()
{
    const bool motion = m_nav && m_nav->animation()->labelMotion();
    for (ZGraphicsItem* graphic : visibleItemGraphics())
        graphic->updateLod(m_currentScale, true, motion);
    if (scene())
        rememberLodPass(mapToScene(viewport()->rect()).boundingRect(), motion);
}

void ZEnvironmentView::flushVisibleItemLodAfterInput()
{
    if (std::exchange(bandLeftViewAlone, false))
        return;
    flushVisibleItemLod();
}

void ZEnvironmentView::applyLabelMotion(bool on, double scale)
{
    for (ZGraphicsItem* graphic : visibleItemGraphics())
        graphic->setLabelCacheActive(on, scale);
}

void ZEnvironmentView::repositionSelectedSizeCursors()
{
    if (!scene())
        return;
    const QList<QGraphicsItem*> selected = scene()->selectedItems();
    for (QGraphicsItem* item : selected) {
        if (!item->data(0).toBool())
            continue;
        if (auto* graphic = dynamic_cast<ZGraphicsItem*>(item))
            graphic->repositionSizeCursors();
    }
}

void ZEnvironmentView::refitSelectedSizeCursors()
{
    // Handles follow their own graphic's and picture's changes; only a zoom
    // of the board changes them all.
    if (!scene() || !m_editMode || transform() == sizeCursorsZoom)
        return;
    sizeCursorsZoom = transform();
    const QList<QGraphicsItem*> selected = scene()->selectedItems();
    for (QGraphicsItem* item : selected) {
        if (!item->data(0).toBool())
            continue;
        auto* graphic = dynamic_cast<ZGraphicsItem*>(item);
        if (graphic && graphic->sizeHandles() && graphic->sizeHandles()->needsLayout())
            graphic->repositionSizeCursors();
    }
}

namespace {

// A region of up to this many rectangles covering under this share of their
// bounding rectangle is drawn one rectangle at a time. Two strips at right
// angles make up to three rectangles, and the overlays kept in place over the
// board (the minimap, the context pill) add where they were and where they are.
constexpr int MaxPaintPasses = 16;
constexpr double MaxPassCover = 0.5;

} // namespace

bool ZEnvironmentView::paintsByRectangle(const QRegion& exposed) const
{
    const int count = exposed.rectCount();
    if (!scene() || count < 2 || count > MaxPaintPasses || cacheMode() != CacheNone
        || !(optimizationFlags() & DontSavePainterState))
        return false;
    const QRect bounds = exposed.boundingRect();
    qint64 covered = 0;
    for (const QRect& r : exposed)
        covered += qint64(r.width()) * r.height();
    return double(covered) < MaxPassCover * double(qint64(bounds.width()) * bounds.height());
}

void ZEnvironmentView::paintEvent(QPaintEvent* event)
{
    refitSelectedSizeCursors();
    // A pan moves both scroll bars, and the two strips it brings in reach the
    // view as one region at right angles. The scene looks a region's graphics
    // up by its bounding rectangle, which is then the whole view: every
    // graphic in view would be found, sorted and walked to draw two strips.
    // Drawn one strip at a time, each clipped to its strip (drawBackground
    // sets the clip, which the scene's drawing keeps), every pixel is drawn
    // once, by the same graphics in the same order as in one pass.
    if (!paintsByRectangle(event->region())) {
        QGraphicsView::paintEvent(event);
        return;
    }
    const QRegion exposed = event->region();
    for (const QRect& strip : exposed) {
        m_paintPass = strip;
        QPaintEvent part(strip);
        QGraphicsView::paintEvent(&part);
    }
    m_paintPass = QRect();
}

namespace {

// The mean colour of a picture, read from a small copy.
QColor meanColour(const QPixmap& pixmap)
{
    const QImage small = pixmap.toImage()
                             .scaled(QSize(64, 64), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_RGB32);
    qint64 red = 0;
    qint64 green = 0;
    qint64 blue = 0;
    qint64 count = 0;
    for (int y = 0; y < small.height(); ++y) {
        for (int x = 0; x < small.width(); ++x) {
            const QRgb pixel = small.pixel(x, y);
            red += qRed(pixel);
            green += qGreen(pixel);
            blue += qBlue(pixel);
            ++count;
        }
    }
    if (count == 0)
        return QColor();
    return QColor(int(red / count), int(green / count), int(blue / count));
}

} // namespace

QColor ZEnvironmentView::backgroundGround() const
{
    const QPixmap pixmap = m_backgroundItem ? m_backgroundItem->pixmap() : QPixmap();
    return pixmap.isNull() ? QColor() : meanColour(pixmap);
}

void ZEnvironmentView::drawBackground(QPainter* painter, const QRectF& rect)
{
    if (!m_paintPass.isNull()) {
        // In device pixels, whatever the view's zoom.
        const QTransform world = painter->worldTransform();
        painter->setWorldTransform(QTransform());
        painter->setClipRect(m_paintPass, Qt::IntersectClip);
        painter->setWorldTransform(world);
    }
    const QPixmap pixmap = m_backgroundItem ? m_backgroundItem->pixmap() : QPixmap();
    if (pixmap.isNull()) {
        QGraphicsView::drawBackground(painter, rect);
        return;
    }
    const int w = pixmap.width();
    const int h = pixmap.height();
    if (pixmap.cacheKey() != m_surroundKey) {
        m_surroundKey = pixmap.cacheKey();
        m_surroundEdges[0] = pixmap.copy(0, 0, w, 1);
        m_surroundEdges[1] = pixmap.copy(0, h - 1, w, 1);
        m_surroundEdges[2] = pixmap.copy(0, 0, 1, h);
        m_surroundEdges[3] = pixmap.copy(w - 1, 0, 1, h);
        const QImage corners = pixmap.toImage();
        m_surroundCorners[0] = corners.pixelColor(0, 0);
        m_surroundCorners[1] = corners.pixelColor(w - 1, 0);
        m_surroundCorners[2] = corners.pixelColor(0, h - 1);
        m_surroundCorners[3] = corners.pixelColor(w - 1, h - 1);
    }
    const QRectF picture = m_backgroundItem->sceneBoundingRect();
    const double left = std::min(rect.left(), picture.left());
    const double right = std::max(rect.right(), picture.right());
    const double top = std::min(rect.top(), picture.top());
    const double bottom = std::max(rect.bottom(), picture.bottom());
    const QRectF above(picture.left(), top, picture.width(), picture.top() - top);
    const QRectF below(picture.left(), picture.bottom(), picture.width(), bottom - picture.bottom());
    const QRectF before(left, picture.top(), picture.left() - left, picture.height());
    const QRectF after(picture.right(), picture.top(), right - picture.right(), picture.height());
    const QRectF bands[4] = {above, below, before, after};
    for (int i = 0; i < 4; ++i) {
        if (bands[i].width() > 0 && bands[i].height() > 0 && bands[i].intersects(rect))
            painter->drawPixmap(bands[i], m_surroundEdges[i], QRectF(m_surroundEdges[i].rect()));
    }
    const QRectF corners[4] = {QRectF(QPointF(left, top), picture.topLeft()),
        QRectF(QPointF(picture.right(), top), QPointF(right, picture.top())),
        QRectF(QPointF(left, picture.bottom()), QPointF(picture.left(), bottom)),
        QRectF(picture.bottomRight(), QPointF(right, bottom))};
    for (int i = 0; i < 4; ++i) {
        if (corners[i].width() > 0 && corners[i].height() > 0 && corners[i].intersects(rect))
            painter->fillRect(corners[i], m_surroundCorners[i]);
    }
}

// ---------------------------------------------------------------- item lookup

ZGraphicsItem* ZEnvironmentView::findSceneItem(const QString& filename) const
{
    if (!scene())
        return nullptr;
    return placed->topmostShowing(filename);
}

bool ZEnvironmentView::revealItem(const QString& filename)
{
    ZGraphicsItem* graphic = scene() ? placed->topmostShowing(filename) : nullptr;
    if (!graphic)
        return false;
    scene()->clearSelection();
    graphic->zoomTo();
    return true;
}
