#include "ZBoardNavInput.h"

#include "ZBoardAnimation.h"
#include "ZBoardNavMath.h"

#include <QContextMenuEvent>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSettings>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

using namespace ZBoardNavMath;

ZBoardNavInput::ZBoardNavInput(const ZBoardNavContext& context, QObject* parent)
    : QObject(parent)
    , m_ctx(context)
{
    if (!m_ctx.state)
        m_ctx.state = &m_defaults;
    m_animation = new ZBoardAnimation(&m_ctx, this);
    m_panTimer = m_ctx.panTimer ? m_ctx.panTimer : new QTimer(this);
    m_panTimer->setInterval(TickMs);
}

// ---------------------------------------------------------------- mouse

void ZBoardNavInput::mousePressEvent(QMouseEvent* event)
{
    const Qt::MouseButton button = event->button();
    if (mode(ZelmorMouseOnly)) {
        // Chords: the second button of a pair lands or takes off, and the
        // releases it makes meaningless are swallowed later.
        if (button == Qt::RightButton && m_leftHeld) {
            if (!m_animation->flying())
                beginLandOrTakeOff(true, false);
            m_leftHeld = false;
            m_rightReleaseConsumed = true;
            event->accept();
            return;
        }
        if (button == Qt::RightButton) {
            m_rightHeld = true;
            m_rightPanning = false;
            m_rightReleaseConsumed = false;
            m_rightPressPos = event->position().toPoint();
            event->accept();
            return;
        }
        if (button == Qt::LeftButton && m_rightHeld) {
            if (!m_animation->flying()) {
                m_rightPanning = false;
                beginLandOrTakeOff(false, false);
            }
            m_rightHeld = false;
            m_rightReleaseConsumed = true;
            m_leftReleaseConsumed = true;
            event->accept();
            return;
        }
        if (button == Qt::LeftButton) {
            m_leftHeld = true;
            m_leftPressPos = event->position().toPoint();
        }
    }

    if (button == Qt::MiddleButton) {
        // The middle button drags like the left one: the view's hand drag
        // only answers the left button.
        QMouseEvent left(event->type(), event->position(), event->globalPosition(), Qt::LeftButton, Qt::LeftButton,
            event->modifiers(), event->pointingDevice());
        m_middleButtonPan = true;
        pressAfterChords(&left, false);
        event->setAccepted(left.isAccepted());
        return;
    }
    pressAfterChords(event, button == Qt::LeftButton);
}

void ZBoardNavInput::pressAfterChords(QMouseEvent* event, bool realLeft)
{
    const Qt::MouseButton button = event->button();
    if (realLeft && m_ctx.state->editMode() && m_ctx.editPress)
        m_ctx.editPress(event);

    if (!mode(ZelmorMouseOnly) && (button == Qt::LeftButton || button == Qt::RightButton)) {
        if (m_zoomClickArmed || (m_ctx.queriedModifiers() & Qt::ControlModifier)) {
            m_zoomClickArmed = false;
            if (!m_animation->flying())
                beginLandOrTakeOff(button == Qt::LeftButton, true);
        }
    }

    if (!m_ctx.state->editMode() && button == Qt::LeftButton && m_ctx.view->scene() && m_ctx.inlinePress
        && m_ctx.inlinePress(event))
        return;
    if (m_ctx.basePress)
        m_ctx.basePress(event);
}

void ZBoardNavInput::beginLandOrTakeOff(bool land, bool clearFocus)
{
    m_animation->endAnimationAtTarget();
    stop();
    m_animation->setFlying(false);
    if (clearFocus)
        m_animation->clearItemFocus();
    if (land)
        m_animation->land();
    else
        m_animation->takeOff();
}

void ZBoardNavInput::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint global = event->globalPosition().toPoint();
    if (mode(ZelmorNavigation)) {
        if (m_ctx.isOverInlinePlayer(global) || event->buttons() == Qt::LeftButton) {
            if (m_ctx.baseMove)
                m_ctx.baseMove(event);
            return;
        }
        const Qt::KeyboardModifiers mods = event->modifiers();
        if (mods == Qt::ControlModifier) {
            updatePanSpeed(global);
            return;
        }
        if (mods == Qt::ShiftModifier) {
            updateZoomSpeed(global);
            return;
        }
    } else if (mode(ZelmorMouseOnly) && m_rightHeld) {
        if (m_rightPanning) {
            updatePanSpeed(global);
        } else if ((event->position().toPoint() - m_rightPressPos).manhattanLength() >= RightDragPanDistance) {
            m_rightPanning = true;
            panStart();
        }
        event->accept();
        return;
    }
    if (m_ctx.baseMove)
        m_ctx.baseMove(event);
}

void ZBoardNavInput::mouseReleaseEvent(QMouseEvent* event)
{
    const Qt::MouseButton button = event->button();
    if (button == Qt::MiddleButton) {
        m_middleButtonPan = false;
        // No button is left pressed by this release, as in a real left
        // release; otherwise the scene would keep the implicit mouse grab
        // that the middle press gave an item.
        QMouseEvent left(event->type(), event->position(), event->globalPosition(), Qt::LeftButton,
            event->buttons() & ~(Qt::MiddleButton | Qt::LeftButton), event->modifiers(), event->pointingDevice());
        if (m_ctx.baseRelease)
            m_ctx.baseRelease(&left);
        event->setAccepted(left.isAccepted());
        return;
    }

    if (mode(ZelmorMouseOnly) && button == Qt::RightButton) {
        m_rightHeld = false;
        if (m_rightPanning) {
            m_rightPanning = false;
            stop();
            m_rightReleaseConsumed = false;
        } else if (m_rightReleaseConsumed) {
            m_rightReleaseConsumed = false;
        } else {
            QContextMenuEvent menu(QContextMenuEvent::Mouse, event->position().toPoint(),
                event->globalPosition().toPoint(), event->modifiers());
            m_menuFromRelease = true;
            if (m_ctx.contextMenu)
                m_ctx.contextMenu(&menu);
            m_menuFromRelease = false;
        }
        event->accept();
        return;
    }

    if (mode(ZelmorMouseOnly) && button == Qt::LeftButton) {
        m_leftHeld = false;
        if (m_leftReleaseConsumed) {
            m_leftReleaseConsumed = false;
            event->accept();
            return;
        }
    }

    if (button == Qt::LeftButton) {
        // The edit step decides by itself whether it has anything to finish
        // (a rubber band, a recorded move), so a drag begun in edit mode ends
        // properly even when the mode changed meanwhile.
        if (m_ctx.editRelease)
            m_ctx.editRelease(event);
        if (m_ctx.baseRelease)
            m_ctx.baseRelease(event);
        m_animation->requestLodFlush();
        return;
    }
    if (m_ctx.baseRelease)
        m_ctx.baseRelease(event);
}

bool ZBoardNavInput::contextMenuGate(QContextMenuEvent* event)
{
    if (mode(ZelmorMouseOnly) && !m_menuFromRelease) {
        event->accept();
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- wheel and keys

void ZBoardNavInput::wheelEvent(QWheelEvent* event)
{
    if (!m_ctx.isOverInlinePlayer(event->globalPosition().toPoint())) {
        const Qt::KeyboardModifiers mods = event->modifiers();
        if ((mods & Qt::ControlModifier) || (mode(ZelmorMouseOnly) && mods == Qt::NoModifier)) {
            wheelZoomStep(event->angleDelta().y());
            event->accept();
            return;
        }
    }
    if (m_ctx.baseWheel)
        m_ctx.baseWheel(event);
}

void ZBoardNavInput::wheelZoomStep(int angleDeltaY)
{
    m_animation->endAnimationAtTarget();
    m_animation->smoothZoom(wheelTargetScale(m_ctx.state->viewScale(), angleDeltaY));
}

void ZBoardNavInput::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool control = event->modifiers() & Qt::ControlModifier;
    bool passOn = true;
    switch (key) {
    case Qt::Key_Space:
        if (m_ctx.hasPlaylists && m_ctx.hasPlaylists())
            emit pauseResumePlaylistRequested();
        break;
    case Qt::Key_C:
        if (control)
            emit copyRequested();
        break;
    case Qt::Key_X:
        if (control)
            emit cutRequested();
        break;
    case Qt::Key_V:
        if (control) {
            const QGraphicsView* view = m_ctx.view;
            emit pasteRequested(QPoint(qRound(view->width() / 2.0), qRound(view->height() / 2.0)));
        }
        break;
    case Qt::Key_M:
        emit miniMapToggleRequested();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!m_ctx.state->editMode()) {
            emit activateFocusedRequested();
            passOn = false;
        }
        break;
    case Qt::Key_Delete:
        emit deleteRequested();
        break;
    case Qt::Key_Shift:
    case Qt::Key_Control:
        if (mode(ZelmorNavigation) && !m_ctx.isOverInlinePlayer(m_ctx.cursor())) {
            passOn = false;
            if (event->isAutoRepeat()) {
                // Holding the key must not move the reference point.
                event->ignore();
                return;
            }
            m_animation->stopAnimation();
            m_animation->setFlying(false);
            m_animation->clearItemFocus();
            m_panTimer->stop();
            connectTick(Tick::None);
            if (key == Qt::Key_Shift) {
                zoomStart();
            } else {
                m_zoomClickArmed = true;
                panStart();
            }
            event->accept();
        }
        break;
    case Qt::Key_MediaPlay:
    case Qt::Key_MediaPause:
    case Qt::Key_MediaTogglePlayPause:
        if (m_ctx.hasPlaylists && m_ctx.hasPlaylists()) {
            emit pauseResumePlaylistRequested();
            passOn = false;
        }
        break;
    case Qt::Key_MediaPrevious:
    case Qt::Key_MediaNext: {
        const int step = key == Qt::Key_MediaNext ? 1 : -1;
        if (m_ctx.state->navTab() == 1)
            emit navigatePlaylistRequested(step);
        else
            emit navigateWaypointRequested(step);
        passOn = false;
        break;
    }
    default:
        break;
    }
    if (!passOn) {
        event->accept();
        return;
    }
    if (m_ctx.baseKeyPress)
        m_ctx.baseKeyPress(event);
}

void ZBoardNavInput::keyReleaseEvent(QKeyEvent* event)
{
    const int key = event->key();
    if ((key == Qt::Key_Shift || key == Qt::Key_Control) && mode(ZelmorNavigation) && !event->isAutoRepeat()) {
        m_zoomClickArmed = false;
        stop();
    }
    if (m_ctx.baseKeyRelease)
        m_ctx.baseKeyRelease(event);
}

void ZBoardNavInput::shortcutOverrideEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
        return;
    default:
        break;
    }
    // Another key with Control or Shift held makes a shortcut of the chord:
    // the reference point those keys placed goes, and so does the armed
    // zoom click.
    QWidget* control = m_ctx.control();
    if (control && control->isVisible()) {
        m_zoomClickArmed = false;
        stop();
    }
}

// ---------------------------------------------------------------- continuous pan and zoom

void ZBoardNavInput::connectTick(Tick tick)
{
    if (m_tickConnection)
        disconnect(m_tickConnection);
    m_tickConnection = QMetaObject::Connection();
    if (tick == Tick::Pan)
        m_tickConnection = connect(m_panTimer, &QTimer::timeout, this, &ZBoardNavInput::pan);
    else if (tick == Tick::Zoom)
        m_tickConnection = connect(m_panTimer, &QTimer::timeout, this, &ZBoardNavInput::zoom);
}

void ZBoardNavInput::startTick()
{
    m_panTimer->start(TickMs);
}

void ZBoardNavInput::showControlAtCursor()
{
    QWidget* control = m_ctx.control();
    if (!control)
        return;
    const QPoint cursor = m_ctx.cursor();
    const QWidget* parent = control->parentWidget();
    const QPoint at = parent ? parent->mapFromGlobal(cursor) : cursor;
    control->move(at - QPoint(PanControlOffset, PanControlOffset));
    control->show();
    control->raise();
}

void ZBoardNavInput::panStart()
{
    m_panOrigin = m_ctx.cursor();
    m_panVelocity = QPointF();
    connectTick(Tick::Pan);
    startTick();
    showControlAtCursor();
}

void ZBoardNavInput::zoomStart()
{
    m_animation->clearItemFocus();
    m_animation->setFlying(false);
    m_panOrigin = m_ctx.cursor();
    m_panVelocity.setX(0);
    m_zoomRate = 1.0;
    connectTick(Tick::Zoom);
    startTick();
    showControlAtCursor();
}

void ZBoardNavInput::updatePanSpeed(QPoint globalPos)
{
    const QGraphicsView* view = m_ctx.view;
    const QWidget* vp = view->viewport();
    // Viewport pixels to scene units.
    const double k = vp->width() > 0 ? view->mapToScene(vp->rect()).boundingRect().width() / vp->width() : 0.0;
    m_panVelocity
        = QPointF(panSpeed(globalPos.x() - m_panOrigin.x()) * k, panSpeed(globalPos.y() - m_panOrigin.y()) * k);
    if (m_panVelocity.x() == 0 && m_panVelocity.y() == 0)
        return;
    if (!m_panTimer->isActive())
        startTick();
}

void ZBoardNavInput::updateZoomSpeed(QPoint globalPos)
{
    m_panVelocity.setX(0);
    m_zoomRate = ZBoardNavMath::zoomRate(globalPos.y() - m_panOrigin.y());
    if (!fuzzyEqual(m_zoomRate, 1.0) && !m_panTimer->isActive())
        startTick();
}

void ZBoardNavInput::pan()
{
    if (m_panVelocity.x() == 0 && m_panVelocity.y() == 0) {
        m_panTimer->stop();
        m_animation->requestLodFlush();
        return;
    }
    QGraphicsView* view = m_ctx.view;
    const QWidget* vp = view->viewport();
    const QPointF c = view->mapToScene(QPoint((vp->width() - 1) / 2, (vp->height() - 1) / 2));
    const QRectF visible = view->mapToScene(vp->rect()).boundingRect();
    const QRectF scene = view->sceneRect();
    double x = c.x() - m_panVelocity.x();
    double y = c.y() - m_panVelocity.y();
    // A scene larger than the view keeps the centre half a view from its edges.
    if (scene.width() > visible.width())
        x = std::clamp(x, scene.left() + visible.width() / 2, scene.right() - visible.width() / 2);
    if (scene.height() > visible.height())
        y = std::clamp(y, scene.top() + visible.height() / 2, scene.bottom() - visible.height() / 2);
    view->centerOn(x, y);
    m_animation->requestMiniMapUpdate();
}

void ZBoardNavInput::zoom()
{
    if (fuzzyEqual(m_zoomRate, 1.0)) {
        m_panTimer->stop();
        m_animation->setLabelMotion(false);
        m_animation->requestLodFlush();
        return;
    }
    m_animation->zoom(m_ctx.view->viewport()->mapFromGlobal(m_panOrigin.toPoint()), m_zoomRate);
}

void ZBoardNavInput::stop()
{
    m_panTimer->stop();
    connectTick(Tick::None);
    if (QWidget* control = m_ctx.control())
        control->hide();
    m_animation->setLabelMotion(false);
    m_animation->requestLodFlush();
}

void ZBoardNavInput::stopWithAnimation()
{
    stop();
    m_animation->stopAnimation();
    // A flight whose time line was stopped is over; left set, the flag would
    // make the next wheel or click zoom glide back to the old waypoint.
    m_animation->setFlying(false);
}

void ZBoardNavInput::setNavigationMode(int newMode)
{
    if (newMode == m_ctx.state->navigationMode())
        return;
    stop();
    m_rightHeld = false;
    m_leftHeld = false;
    m_rightPanning = false;
    m_ctx.state->setNavigationMode(newMode);
    QSettings(QStringLiteral("Zelmor Software"), QStringLiteral("Zelmor"))
        .setValue(QStringLiteral("navigationMode"), newMode);
    emit navigationModeChanged(newMode);
}
