#pragma once

#include "ZBoardNavContext.h"

#include <QObject>
#include <QPoint>
#include <QPointF>

class QContextMenuEvent;
class QKeyEvent;
class QMouseEvent;
class QTimer;
class QWheelEvent;
class ZBoardAnimation;

// The board's mouse, wheel and keyboard navigation in its three modes:
// hand and middle-button drags, continuous pan and zoom from a reference
// point, wheel zoom steps, the land and take-off clicks and chords, and the
// keys of the board. The board forwards its event handlers here; each
// handler runs the board's own steps and QGraphicsView's default handling
// through the context at the points where they belong. Keeps its own copy of
// the context; the animation is its child. GUI thread only; signals are
// emitted synchronously from the handler that caused them.
class ZBoardNavInput : public QObject
{
    Q_OBJECT

public:
    enum NavigationMode : int {
        ZelmorNavigation = 0,
        StandardNavigation = 1,
        ZelmorMouseOnly = 2,
    };

    ZBoardNavInput(const ZBoardNavContext& context, QObject* parent = nullptr);

    ZBoardAnimation* animation() const { return m_animation; }
    const ZBoardNavContext& context() const { return m_ctx; }

    // The view's event handlers.
    void mousePressEvent(QMouseEvent* event);
    void mouseMoveEvent(QMouseEvent* event);
    void mouseReleaseEvent(QMouseEvent* event);
    void wheelEvent(QWheelEvent* event);
    void keyPressEvent(QKeyEvent* event);
    void keyReleaseEvent(QKeyEvent* event);
    // Every key press reaches the focus widget first as a shortcut override,
    // also the ones a window shortcut then takes.
    void shortcutOverrideEvent(QKeyEvent* event);
    // True when the event was swallowed (mode 2 shows menus only on a right
    // release); otherwise the board shows its menu.
    bool contextMenuGate(QContextMenuEvent* event);

    // Continuous pan and zoom from the cursor as reference point.
    void panStart();
    void zoomStart();
    // Sets the pan velocity, or the zoom rate, from the cursor's offset to the reference point.
    void updatePanSpeed(QPoint globalPos);
    void updateZoomSpeed(QPoint globalPos);
    // Ends a continuous pan or zoom: timer stopped and disconnected, control
    // hidden, labels live, detail flushed. A running flight goes on.
    void stop();
    // The navigation manager's stop: stop() and the time line stopped where it is.
    void stopWithAnimation();

    // Switches the mode: stops navigation, forgets held buttons, stores the
    // setting "navigationMode" and emits navigationModeChanged; nothing when unchanged.
    void setNavigationMode(int mode);
    int navigationMode() const { return m_ctx.state->navigationMode(); }

    // A middle-button drag is being turned into a left-button drag.
    bool middleButtonPan() const { return m_middleButtonPan; }
    bool zoomClickArmed() const { return m_zoomClickArmed; }
    bool rightPanning() const { return m_rightPanning; }
    QPointF panOrigin() const { return m_panOrigin; }
    QPointF panVelocity() const { return m_panVelocity; }
    double zoomRate() const { return m_zoomRate; }
    QTimer* panTimer() const { return m_panTimer; }

public slots:
    // One continuous-pan tick.
    void pan();
    // One continuous-zoom tick.
    void zoom();

signals:
    void copyRequested();
    void cutRequested();
    // `viewPos` is the view centre, where pasted items go.
    void pasteRequested(QPoint viewPos);
    void deleteRequested();
    void miniMapToggleRequested();
    void activateFocusedRequested();
    void pauseResumePlaylistRequested();
    void navigateWaypointRequested(int step);
    void navigatePlaylistRequested(int step);
    void navigationModeChanged(int mode);

private:
    enum class Tick { None, Pan, Zoom };
    void connectTick(Tick tick);
    void startTick();
    void showControlAtCursor();
    // The zoom click of modes 0 and 1 and the chords of mode 2: end what runs, then land or take off.
    void beginLandOrTakeOff(bool land, bool clearFocus);
    void wheelZoomStep(int angleDeltaY);
    void pressAfterChords(QMouseEvent* event, bool realLeft);
    bool mode(int m) const { return m_ctx.state->navigationMode() == m; }

    ZBoardNavValues m_defaults;
    ZBoardNavContext m_ctx;
    ZBoardAnimation* m_animation;
    QTimer* m_panTimer;
    QMetaObject::Connection m_tickConnection;

    QPointF m_panOrigin;
    QPointF m_panVelocity;
    double m_zoomRate = 1.0;
    bool m_zoomClickArmed = false;
    bool m_rightHeld = false;
    bool m_leftHeld = false;
    bool m_rightPanning = false;
    bool m_rightReleaseConsumed = false;
    bool m_leftReleaseConsumed = false;
    bool m_menuFromRelease = false;
    QPoint m_rightPressPos;
    QPoint m_leftPressPos;
    bool m_middleButtonPan = false;
};
