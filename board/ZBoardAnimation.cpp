/*
 * Changes a graphics view's scale and centre, at once or over a time line, and updates the scale
 * kept in the shared state along with each change to the view. Each time line frame reaches
 * setScale(), which works out the scale due at that moment and passes it on as a factor: to zoom()
 * for an anchored zoom, or to applyFlightScale() with a new centre while m_flying is set.
 * finalizeScale() closes both kinds, on the finished signal or from endAnimationAtTarget(), then
 * clears the focus, flight and label state.
 */
#include "ZBoardAnimation.h"

#include "ZBoardNavContext.h"
#include "ZBoardNavMath.h"
#include "ZLogging.h"
#include "ZTestHooks.h"

#include <QElapsedTimer>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QTimeLine>
#include <QTimer>

#include <cmath>

using namespace ZBoardNavMath;

ZBoardAnimation::ZBoardAnimation(ZBoardNavContext* context, QObject* parent)
    : QObject(parent)
    , m_ctx(context)
    , m_zoomTimeLine(new QTimeLine(AnimationMs, this))
    , m_labelMotionTimer(new QTimer(this))
{
    m_zoomTimeLine->setFrameRange(0, AnimationFrames);
    // Linear on purpose: the easing of scale and centre is computed per frame
    // from the time line's value, so the two can follow different curves.
    m_zoomTimeLine->setEasingCurve(QEasingCurve::Linear);
    connect(m_zoomTimeLine, &QTimeLine::frameChanged, this, &ZBoardAnimation::setScale);
    connect(m_zoomTimeLine, &QTimeLine::finished, this, &ZBoardAnimation::finalizeScale);

    m_labelMotionTimer->setSingleShot(true);
    m_labelMotionTimer->setInterval(LabelMotionMs);
    connect(m_labelMotionTimer, &QTimer::timeout, this, [this] { setLabelMotion(false); });

    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    m_nowMs = [clock] { return clock->elapsed(); };
}

void ZTestHooks::setBoardAnimationClock(ZBoardAnimation& animation, std::function<qint64()> nowMs)
{
    animation.m_nowMs = std::move(nowMs);
    // A negative time means no request yet, so the next zoom step asks for detail whatever time
    // the new clock starts at.
    animation.m_lastLodMs = -1;
}

QPointF ZBoardAnimation::sceneAtCentrePixel() const
{
    const QWidget* vp = m_ctx->view->viewport();
    return m_ctx->view->mapToScene(QPoint((vp->width() - 1) / 2, (vp->height() - 1) / 2));
}

double ZBoardAnimation::scaleForPercent(double percent) const
{
    const QGraphicsPixmapItem* bg = m_ctx->background();
    return ZBoardNavMath::scaleForPercent(
        percent, m_ctx->view->viewport()->size(), bg ? bg->boundingRect() : QRectF(), m_ctx->state->viewScale());
}

double ZBoardAnimation::visiblePercent() const
{
    const QGraphicsPixmapItem* bg = m_ctx->background();
    return ZBoardNavMath::visiblePercent(
        m_ctx->state->viewScale(), m_ctx->view->viewport()->size(), bg ? bg->boundingRect() : QRectF());
}

void ZBoardAnimation::zoom(QPoint anchor, double factor)
{
    QGraphicsView* view = m_ctx->view;
    const double old = m_ctx->state->viewScale();
    // Written as !(x > 0) so that NaN is refused along with zero and negative values.
    if (!(old > 0) || !std::isfinite(factor) || !(factor > 0))
        return;

    const QSizeF vp = view->viewport()->size();
    // Has to be read before the view is scaled; afterwards the same pixel shows another scene
    // point.
    const QPointF anchorScene = view->mapToScene(anchor);
    double scale = old * factor;

    const double lower = lowerZoomLimit(vp, view->sceneRect());
    // At a limit the factor is recomputed too, so view and stored scale stay equal: from 0.5 with
    // factor 0.5 and a lower limit of 0.4, the factor becomes 0.8 and the scale 0.4.
    if (scale < lower) {
        factor = lower / old;
        scale = lower;
    }
    // Checked after the lower limit, so the upper one wins should the two ever conflict.
    if (const QGraphicsPixmapItem* bg = m_ctx->background()) {
        const std::optional<double> upper = upperZoomLimit(vp, bg->boundingRect());
        if (upper && scale > *upper) {
            factor = *upper / old;
            scale = *upper;
        }
    }
    m_ctx->state->setViewScale(scale);
    view->scale(factor, factor);

    if (m_ctx->state->smoothTextZoom())
        markLabelMotion();

    const qint64 now = m_nowMs();
    // Steps inside the throttle interval are dropped, not queued; an animation makes up for them
    // with the request at the end of finalizeScale().
    if (m_lastLodMs < 0 || now - m_lastLodMs >= LodThrottleMs) {
        m_lastLodMs = now;
        requestLodUpdate();
    }

    // The view has no transformation anchor, so the point to keep is put
    // back in place by translating the transform.
    if (!m_zoomCentre.isNull()) {
        // If the centre pixel now shows x = 110 and the zoom centre is x = 100, translating by 10
        // draws 100 where 110 was. The anchor branch works the same way.
        const QPointF c = sceneAtCentrePixel();
        view->translate(c.x() - m_zoomCentre.x(), c.y() - m_zoomCentre.y());
    } else {
        const QPointF q = view->mapToScene(anchor);
        view->translate(q.x() - anchorScene.x(), q.y() - anchorScene.y());
    }

    emit sizeCursorsRepositionRequested();
    emit miniMapUpdateRequested();
    emit viewTransformChanged();
}

void ZBoardAnimation::smoothZoom(double scale)
{
    startAnimatedZoom(scale);
}

void ZBoardAnimation::land()
{
    startAnimatedZoom(scaleForPercent(m_ctx->state->landingPercent()));
}

void ZBoardAnimation::takeOff()
{
    startAnimatedZoom(scaleForPercent(m_ctx->state->takeOffPercent()));
}

void ZBoardAnimation::startAnimatedZoom(double target)
{
    // m_flying is left as it is, so an earlier flight has to be finalized before a plain zoom
    // starts, or the frames would still follow the flight.
    m_targetScale = target;
    m_startScale = m_ctx->state->viewScale();
    // Taken once at the start, so moving the mouse during the animation does not shift the anchor.
    m_zoomAnchor = m_ctx->view->viewport()->mapFromGlobal(m_ctx->cursor());
    setFocusItemMovable(false);
    startTimeLine();
}

void ZBoardAnimation::startTimeLine()
{
    // QTimeLine::start() refuses to restart a running line; callers normally
    // end the previous animation first, this only keeps a stray call from
    // being dropped.
    if (m_zoomTimeLine->state() != QTimeLine::NotRunning)
        m_zoomTimeLine->stop();
    m_zoomTimeLine->start();
}

void ZBoardAnimation::smoothWaypoint(QPointF centre, double percent)
{
    QGraphicsView* view = m_ctx->view;
    m_flying = true;
    m_targetScale = scaleForPercent(percent);
    qCInfo(lcEnv) << "smoothWaypoint: pct=" << percent << "-> scale=" << m_targetScale;
    m_startScale = m_ctx->state->viewScale();
    m_flightStart = view->mapToScene(QPoint(view->width() / 2, view->height() / 2));
    m_flightTarget = QPointF(std::round(centre.x()), std::round(centre.y()));
    setFocusItemMovable(false);
    startTimeLine();
}

void ZBoardAnimation::jumpToWaypoint(QPointF centre, double percent)
{
    QGraphicsView* view = m_ctx->view;
    const double s = scaleForPercent(percent);
    // QGraphicsView::scale() multiplies the current transform, so it is reset first to make s
    // absolute. The zoom limits are not applied here.
    view->resetTransform();
    view->scale(s, s);
    m_ctx->state->setViewScale(s);
    view->centerOn(centre);
}

void ZBoardAnimation::setScale(int frame)
{
    Q_UNUSED(frame)
    const double t = m_zoomTimeLine->currentValue();
    const double scale = m_ctx->state->viewScale();
    double factor = 1.0;
    if (scale > 0) {
        // Computed from the start scale and then divided by the current one, so errors do not
        // build up over frames. From 1.0 to 2.0 at eased 0.5, s is 1.5; with the view at 1.2 the
        // factor is 1.25.
        const double s = m_startScale + (m_targetScale - m_startScale) * zoomEase(t);
        factor = s / scale;
    }
    if (!m_flying) {
        zoom(m_zoomAnchor, factor);
        return;
    }
    const QPointF centre = m_flightStart + (m_flightTarget - m_flightStart) * flightEase(t);
    if (m_ctx->state->smoothTextZoom())
        markLabelMotion();
    // Scale first, then centre: scaling moves the scene under the view, so centring earlier would
    // be undone.
    applyFlightScale(factor);
    m_ctx->view->centerOn(centre);
    emit miniMapUpdateRequested();
}

void ZBoardAnimation::applyFlightScale(double factor)
{
    if (!std::isfinite(factor) || !(factor > 0))
        return;
    m_ctx->state->setViewScale(m_ctx->state->viewScale() * factor);
    m_ctx->view->scale(factor, factor);
}

void ZBoardAnimation::finalizeScale()
{
    const double scale = m_ctx->state->viewScale();
    const double factor = scale > 0 ? m_targetScale / scale : 1.0;
    if (m_flying) {
        if (!fuzzyEqual(scale, m_targetScale))
            applyFlightScale(factor);
        // Also when the scale has already arrived: a flight ended early
        // must still end on its waypoint.
        m_ctx->view->centerOn(m_flightTarget);
        emit miniMapUpdateRequested();
    } else if (!fuzzyEqual(scale, m_targetScale)) {
        // Runs through zoom(), so the limits hold for the last step too, and it needs
        // m_zoomCentre, which is cleared only afterwards.
        zoom(m_zoomAnchor, factor);
    }
    m_zoomCentre = QPointF();
    // Must come before m_focusItem is cleared, since it acts on that pointer.
    setFocusItemMovable(true);
    m_focusItem = nullptr;
    m_focusHeldStill = false;
    m_flying = false;
    // The label timer may still be running; its timeout then finds the state already off and does
    // nothing.
    setLabelMotion(false);
    requestLodUpdate();
}

void ZBoardAnimation::endAnimationAtTarget()
{
    // Without a running animation, finalizing would pull the view back to the target scale of an
    // earlier one.
    if (m_zoomTimeLine->state() == QTimeLine::NotRunning)
        return;
    // QTimeLine::stop() does not emit finished, so finalizeScale() is called by hand and runs
    // once.
    m_zoomTimeLine->stop();
    finalizeScale();
}

void ZBoardAnimation::stopAnimation()
{
    // Leaves m_flying, the zoom centre and the focus item as they are; an item held still is
    // released by clearItemFocus() or setFocusItem().
    m_zoomTimeLine->stop();
}

bool ZBoardAnimation::isAnimating() const
{
    return m_zoomTimeLine->state() != QTimeLine::NotRunning;
}

void ZBoardAnimation::clampZoomToLimits()
{
    QGraphicsView* view = m_ctx->view;
    QGraphicsPixmapItem* bg = m_ctx->background();
    if (!bg || bg->pixmap().isNull())
        return;
    const QSize vp = view->viewport()->size();
    if (vp.width() <= 0 || vp.height() <= 0)
        return;

    const double percent = visiblePercent();
    const double takeOff = m_ctx->state->takeOffPercent();
    // A larger percentage means zoomed further out. Beyond take-off the view is centred on the
    // background, while the other branch keeps the current centre.
    if (percent > takeOff) {
        const double s = scaleForPercent(takeOff);
        view->resetTransform();
        view->scale(s, s);
        m_ctx->state->setViewScale(s);
        view->centerOn(bg);
        emit miniMapUpdateRequested();
    } else if (percent < MinVisiblePercent) {
        // Read before the transform is reset, which would change the point at the centre.
        const QPointF c = sceneAtCentrePixel();
        const double s = upperZoomLimit(vp, bg->boundingRect()).value_or(m_ctx->state->viewScale());
        view->resetTransform();
        view->scale(s, s);
        m_ctx->state->setViewScale(s);
        view->centerOn(c);
        emit miniMapUpdateRequested();
    }
}

void ZBoardAnimation::setLabelMotion(bool on)
{
    // Listeners hear only real changes, so markLabelMotion() can call this on every frame.
    if (m_labelMotion == on)
        return;
    m_labelMotion = on;
    if (m_ctx->view->scene())
        emit labelMotionChanged(on, m_ctx->state->viewScale());
}

void ZBoardAnimation::markLabelMotion()
{
    setLabelMotion(true);
    // Starting a running QTimer restarts it, so label motion ends LabelMotionMs after the last
    // step, not after the first.
    m_labelMotionTimer->start();
}

void ZBoardAnimation::setSmoothTextZoom(bool on)
{
    if (m_ctx->state->smoothTextZoom() == on)
        return;
    m_ctx->state->setSmoothTextZoom(on);
    if (!on) {
        setLabelMotion(false);
        requestLodUpdate();
    }
}

void ZBoardAnimation::requestLodUpdate()
{
    emit lodUpdateRequested();
}

void ZBoardAnimation::requestLodFlush()
{
    emit lodFlushRequested();
}

void ZBoardAnimation::requestMiniMapUpdate()
{
    emit miniMapUpdateRequested();
}

void ZBoardAnimation::clearItemFocus()
{
    // An animation stopped without finishing would otherwise leave the item
    // it zoomed to unmovable in edit mode.
    if (m_focusHeldStill)
        setFocusItemMovable(true);
    m_zoomCentre = QPointF();
    m_focusItem = nullptr;
}

void ZBoardAnimation::setFocusItem(QGraphicsItem* item)
{
    if (item == m_focusItem)
        return;
    // The old item is released while m_focusItem still points to it; setting the new item first
    // would free the wrong one.
    if (m_focusHeldStill)
        setFocusItemMovable(true);
    m_focusItem = item;
}

bool ZBoardAnimation::focusItemInScene() const
{
    // The pointer is compared, never followed, until it is known to be a
    // live item of the scene: the item may have been deleted mid-animation.
    const QGraphicsScene* scene = m_ctx->view->scene();
    if (!m_focusItem || !scene)
        return false;
    if (m_ctx->holdsItem)
        return m_ctx->holdsItem(m_focusItem);
    // The fallback builds a list of all the scene's items and searches it, so its cost grows with
    // the scene.
    return scene->items().contains(m_focusItem);
}

void ZBoardAnimation::setFocusItemMovable(bool movable)
{
    // Outside edit mode the item's flag is left alone, and a request to hold it still records
    // nothing. In edit mode, true makes the item movable whatever its flag was before.
    if (m_ctx->state->editMode() && focusItemInScene()) {
        m_focusItem->setFlag(QGraphicsItem::ItemIsMovable, movable);
        m_focusHeldStill = !movable;
    } else if (movable) {
        m_focusHeldStill = false;
    }
}
