#pragma once

#include <QObject>
#include <QPoint>
#include <QPointF>

#include <functional>

class QGraphicsItem;
class QTimeLine;
class QTimer;
struct ZBoardNavContext;

// How the board's view changes scale and centre: the zoom step with its
// limits, animated zooms, flights to a waypoint, the jump to one, keeping the
// zoom within the take-off and smallest limits, and the label motion and
// level-of-detail requests that go with moving. The context (with its
// defaults filled) is not owned and must outlive this object; timers and the time line are children of this
// object. GUI thread only; every signal is emitted synchronously from the call
// that caused it.
class ZBoardAnimation : public QObject
{
    Q_OBJECT

public:
    ZBoardAnimation(ZBoardNavContext* context, QObject* parent = nullptr);

    // One zoom step by `factor` within the limits, keeping the scene point
    // under `anchor` (viewport pixels) in place, or the zoom centre at the
    // view centre while one is set.
    void zoom(QPoint anchor, double factor);
    // Animated zoom to an absolute scale, anchored at the cursor.
    void smoothZoom(double scale);
    // Animated zooms to the environment's landing and take-off percentages.
    void land();
    void takeOff();
    // Flight to a waypoint: the centre (rounded to whole scene units) glides
    // there for the whole animation while the scale goes to that of `percent`.
    void smoothWaypoint(QPointF centre, double percent);
    // The same scale and centre at once.
    void jumpToWaypoint(QPointF centre, double percent);
    // Keeps the visible share of the background between MinVisiblePercent
    // and the take-off percentage; nothing without a background picture or
    // without viewport area.
    void clampZoomToLimits();

    // When an animation runs: stops it and ends it exactly at its target.
    void endAnimationAtTarget();
    // Stops the time line where it is, without finishing the animation.
    void stopAnimation();
    bool isAnimating() const;

    // The view scale that shows `percent` of the background; the current scale when it cannot be computed.
    double scaleForPercent(double percent) const;
    // The share of the background visible now, in percent; 100 when it cannot be computed.
    double visiblePercent() const;

    // Labels drawn from their cache while the view moves.
    void setLabelMotion(bool on);
    bool labelMotion() const { return m_labelMotion; }
    void setSmoothTextZoom(bool on);

    // Asks the board to refresh (or flush and reload) the detail of the visible items.
    void requestLodUpdate();
    void requestLodFlush();
    void requestMiniMapUpdate();

    // The scene point zoom steps keep at the view centre; (0, 0) for none.
    QPointF zoomCentre() const { return m_zoomCentre; }
    void setZoomCentre(QPointF centre) { m_zoomCentre = centre; }
    // The item being zoomed to (not owned; only touched while it is still in the view's scene).
    QGraphicsItem* focusItem() const { return m_focusItem; }
    // A previous focus item that an unfinished animation left unmovable becomes movable again.
    void setFocusItem(QGraphicsItem* item);
    // Forgets the zoom centre and the focus item; an item made unmovable for
    // the animation becomes movable again.
    void clearItemFocus();

    bool flying() const { return m_flying; }
    void setFlying(bool on) { m_flying = on; }
    double targetScale() const { return m_targetScale; }
    double startScale() const { return m_startScale; }
    QPoint zoomAnchor() const { return m_zoomAnchor; }
    QPointF flightStart() const { return m_flightStart; }
    QPointF flightTarget() const { return m_flightTarget; }

    QTimeLine* zoomTimeLine() const { return m_zoomTimeLine; }
    QTimer* labelMotionTimer() const { return m_labelMotionTimer; }

public slots:
    // One animation frame; the time line's current value is used, not the frame number.
    void setScale(int frame);
    // Ends an animation exactly at its target.
    void finalizeScale();

signals:
    void lodUpdateRequested();
    void lodFlushRequested();
    // Visible item graphics should draw their labels cached (`on`) or live, at `scale`.
    void labelMotionChanged(bool on, double scale);
    void miniMapUpdateRequested();
    void sizeCursorsRepositionRequested();
    void viewTransformChanged();

private:
    // Tests step the level-of-detail throttle's clock.
    friend class ZTestHooks;

    void startAnimatedZoom(double target);
    void startTimeLine();
    // A flight frame's scale change: no limits, centre placed by the caller.
    void applyFlightScale(double factor);
    void setFocusItemMovable(bool movable);
    bool focusItemInScene() const;
    void markLabelMotion();
    QPointF sceneAtCentrePixel() const;

    ZBoardNavContext* m_ctx;
    QTimeLine* m_zoomTimeLine;
    QTimer* m_labelMotionTimer;
    std::function<qint64()> m_nowMs;
    qint64 m_lastLodMs = -1;

    QPointF m_zoomCentre;
    QGraphicsItem* m_focusItem = nullptr;
    bool m_focusHeldStill = false; // this animation turned the focus item's movable flag off
    bool m_labelMotion = false;
    bool m_flying = false;
    double m_targetScale = 1.0;
    double m_startScale = 1.0;
    QPoint m_zoomAnchor;
    QPointF m_flightStart;
    QPointF m_flightTarget;
};
