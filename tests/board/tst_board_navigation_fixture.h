/*
 * Lets tests drive the board navigation without a real board, mouse or keyboard. NavDriver builds
 * Qt events and sends them to NavTestView, whose handlers pass them to the navigation; that object
 * reads its values through Values and calls back through the lambdas of the context. The base
 * lambdas count a call and then run the QGraphicsView handling, so a test can tell what was kept
 * and what was let through. The cursor and keyboard fields must be up to date before an event is
 * sent, which NavDriver sees to.
 */
#pragma once

// A plain QGraphicsView wired to the board navigation exactly as the board
// wires it: handlers forwarded, base handling and board steps handed back
// through the context, a background picture of known size and a cursor and
// keyboard that the tests move by hand.

#include "ZBoardAnimation.h"
#include "ZBoardNavInput.h"
#include "ZBoardNavMath.h"

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollBar>
#include <QTimeLine>
#include <QTimer>
#include <QWheelEvent>

#include <memory>

// Tests set the public fields directly. Values and the context lambdas read them at the moment of
// each call, so a change made between two events counts from the next one.
class NavTestView : public QGraphicsView
{
public:
    // The board's values, bound into the navigation.
    double currentScale = 1.0;
    // Writing this field picks the mode silently. Going through nav->setNavigationMode() instead
    // also stops a running pan, stores the setting and emits a signal.
    int navigationMode = 0;
    bool smoothTextZoom = false;
    double takeOffPct = 100;
    double landingPct = 10;
    bool editMode = false;
    int navTab = 0;
    bool hasPlaylists = false;
    // An empty QRect contains no point, so with the default value overInlinePlayer answers false
    // everywhere.
    QRect inlinePlayerRect; // global; empty for no inline player

    // In global coordinates, like the rectangle above. The real pointer is neither read nor moved.
    QPoint cursor;
    Qt::KeyboardModifiers keyboard;

    // What reached the base class and the board's other steps.
    int basePresses = 0;
    int baseMoves = 0;
    int baseReleases = 0;
    int baseWheels = 0;
    int baseKeyPresses = 0;
    int baseKeyReleases = 0;
    int editPresses = 0;
    int editReleases = 0;
    // Counts menus from both routes, the platform event and the right release; menusShownOnRelease
    // is the part of them opened while a release was being handled.
    int menusShown = 0;
    int menusShownOnRelease = 0;
    QPoint lastMenuPos;
    Qt::MouseButtons lastBaseReleaseButtons;

    // Owned by the scene once addItem has taken it; this pointer only gives access.
    QGraphicsPixmapItem* background = nullptr;
    QWidget* control = nullptr;
    // Null until the end of the constructor's context setup. resizeEvent and the input handlers
    // use it unchecked, so it has to exist before the view is shown.
    ZBoardNavInput* nav = nullptr;

    // The navigation reads and sets the values above through these calls, as
    // it does the board's.
    struct Values final : ZBoardNavState
    {
        explicit Values(NavTestView* view)
            : v(view)
        { }
        NavTestView* v;
        double viewScale() const override { return v->currentScale; }
        void setViewScale(double scale) override { v->currentScale = scale; }
        int navigationMode() const override { return v->navigationMode; }
        void setNavigationMode(int mode) override { v->navigationMode = mode; }
        bool smoothTextZoom() const override { return v->smoothTextZoom; }
        void setSmoothTextZoom(bool on) override { v->smoothTextZoom = on; }
        double takeOffPercent() const override { return v->takeOffPct; }
        double landingPercent() const override { return v->landingPct; }
        bool editMode() const override { return v->editMode; }
        int navTab() const override { return v->navTab; }
    };
    Values values{this};

    explicit NavTestView(QSize backgroundSize = QSize(4000, 2000))
    {
        setFrameShape(QFrame::NoFrame);
        setDragMode(QGraphicsView::ScrollHandDrag);
        // Without anchors Qt does not shift the view itself when the transform or the size
        // changes, so a moved centre in a test comes from the navigation or from the test.
        setTransformationAnchor(QGraphicsView::NoAnchor);
        setResizeAnchor(QGraphicsView::NoAnchor);
        setRenderHints(QPainter::SmoothPixmapTransform);
        // As on the board: moves without a button reach the handlers.
        viewport()->setMouseTracking(true);
        auto* scene = new QGraphicsScene(this);
        setScene(scene);
        QPixmap picture(backgroundSize);
        picture.fill(Qt::darkGreen);
        background = new QGraphicsPixmapItem(picture);
        scene->addItem(background);
        setSceneRect(background->boundingRect());
        scene->setSceneRect(background->boundingRect());

        control = new QWidget(this);
        control->resize(16, 16);
        control->hide();

        ZBoardNavContext ctx;
        ctx.view = this;
        ctx.state = &values;
        ctx.backgroundItem = [this] { return background; };
        ctx.panZoomControl = [this] { return control; };
        ctx.overInlinePlayer = [this](QPoint g) { return inlinePlayerRect.contains(g); };
        ctx.hasPlaylists = [this] { return hasPlaylists; };
        ctx.cursorPos = [this] { return cursor; };
        ctx.keyboardModifiers = [this] { return keyboard; };
        ctx.basePress = [this](QMouseEvent* e) {
            ++basePresses;
            QGraphicsView::mousePressEvent(e);
        };
        ctx.baseMove = [this](QMouseEvent* e) {
            ++baseMoves;
            QGraphicsView::mouseMoveEvent(e);
        };
        ctx.baseRelease = [this](QMouseEvent* e) {
            ++baseReleases;
            lastBaseReleaseButtons = e->buttons();
            QGraphicsView::mouseReleaseEvent(e);
        };
        ctx.baseWheel = [this](QWheelEvent* e) {
            ++baseWheels;
            QGraphicsView::wheelEvent(e);
        };
        ctx.baseKeyPress = [this](QKeyEvent* e) {
            ++baseKeyPresses;
            QGraphicsView::keyPressEvent(e);
        };
        ctx.baseKeyRelease = [this](QKeyEvent* e) {
            ++baseKeyReleases;
            QGraphicsView::keyReleaseEvent(e);
        };
        // Presses are counted whatever the mode, so a count in view mode would reveal that the
        // navigation ran the edit step there. Releases are filtered by editMode here instead.
        ctx.editPress = [this](QMouseEvent*) { ++editPresses; };
        ctx.editRelease = [this](QMouseEvent*) {
            if (editMode)
                ++editReleases;
        };
        // Leads back into contextMenuEvent below, so a menu the navigation opens itself passes
        // contextMenuGate too.
        ctx.contextMenu = [this](QContextMenuEvent* e) { contextMenuEvent(e); };
        nav = new ZBoardNavInput(ctx, this);

        // Showing delivers the first resize event, and resizeEvent calls anim(), which goes
        // through nav. That is why sizing and showing come last.
        resize(1000, 500);
        show();
    }

    ZBoardAnimation* anim() const { return nav->animation(); }

    // Applies a scale the way the board does at open.
    void setViewScale(double s, QPointF centre)
    {
        // QGraphicsView::scale multiplies onto the present transform: asking for 0.5 while at 2.0
        // would give 1.0 without the reset. Centring comes last because the scroll range depends
        // on the scale.
        resetTransform();
        scale(s, s);
        currentScale = s;
        centerOn(centre);
    }

    QPointF sceneCentre() const
    {
        // Integer halves of the last pixel index: a viewport 1000 wide gives x = 499, whereas
        // viewportCentre gives 500. Compare centres from this method with each other, not with
        // viewportCentre.
        return mapToScene(QPoint((viewport()->width() - 1) / 2, (viewport()->height() - 1) / 2));
    }
    QPoint globalOf(QPoint viewportPos) const { return viewport()->mapToGlobal(viewportPos); }
    QPoint viewportCentre() const { return QPoint(viewport()->width() / 2, viewport()->height() / 2); }
    double scaleForPercent(double pct) const
    {
        // Asked with the live viewport size, so expected scales stay right whatever size the
        // viewport really has.
        return ZBoardNavMath::scaleForPercent(pct, viewport()->size(), background->boundingRect(), currentScale);
    }
    double transformScale() const { return transform().m11(); }

    // Runs the running animation to its end, as the time line would.
    void finishAnimation()
    {
        // Jumping to the full duration delivers the end value at once. When no animation is
        // running the call does nothing, so it can follow an input that started none.
        QTimeLine* line = anim()->zoomTimeLine();
        if (line->state() == QTimeLine::Running)
            line->setCurrentTime(line->duration());
    }

    bool inRelease = false;

protected:
    void mousePressEvent(QMouseEvent* e) override { nav->mousePressEvent(e); }
    void mouseMoveEvent(QMouseEvent* e) override { nav->mouseMoveEvent(e); }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // The navigation may open a menu from inside this call. The flag is up just for that time,
        // which is how contextMenuEvent tells such a menu from one the platform asked for.
        inRelease = true;
        nav->mouseReleaseEvent(e);
        inRelease = false;
    }
    void wheelEvent(QWheelEvent* e) override { nav->wheelEvent(e); }
    void keyPressEvent(QKeyEvent* e) override { nav->keyPressEvent(e); }
    void keyReleaseEvent(QKeyEvent* e) override { nav->keyReleaseEvent(e); }
    void contextMenuEvent(QContextMenuEvent* e) override
    {
        if (nav->contextMenuGate(e))
            return;
        ++menusShown;
        if (inRelease)
            ++menusShownOnRelease;
        lastMenuPos = e->pos();
    }
    void resizeEvent(QResizeEvent* e) override
    {
        QGraphicsView::resizeEvent(e);
        // The base class has to lay out the new size first, since the limits are worked out from
        // the viewport.
        if (e->oldSize() != e->size())
            anim()->clampZoomToLimits();
    }
};

// Sends input to the view as the window system would deliver it, moving the
// test cursor and keyboard along.
class NavDriver
{
public:
    explicit NavDriver(NavTestView* view)
        : v(view)
    { }

    void press(Qt::MouseButton button, QPoint pos, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // Qt reports the buttons as they are after the change: a press includes its own button, a
        // release no longer does. Pressing right while left is held sends left|right, and
        // releasing right then sends left alone.
        m_buttons |= button;
        mouse(QEvent::MouseButtonPress, button, pos, mods);
    }
    void move(QPoint pos, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        mouse(QEvent::MouseMove, Qt::NoButton, pos, mods);
    }
    void release(Qt::MouseButton button, QPoint pos, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        m_buttons &= ~button;
        mouse(QEvent::MouseButtonRelease, button, pos, mods);
    }
    void click(Qt::MouseButton button, QPoint pos, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        press(button, pos, mods);
        release(button, pos, mods);
    }
    void wheel(int angleY, QPoint pos, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // The navigation asks the context for the cursor while it handles the event, so the cursor
        // moves first.
        v->cursor = v->globalOf(pos);
        QWheelEvent e(QPointF(pos), QPointF(v->globalOf(pos)), QPoint(), QPoint(0, angleY), m_buttons, mods,
            Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(v->viewport(), &e);
    }
    // Returns whether the view accepted the key.
    bool key(QEvent::Type type, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, bool autoRepeat = false)
    {
        // Only these two keys alter the keyboard state. The mods argument goes into the event
        // alone, so a move sent with ControlModifier does not make Control count as held.
        if (key == Qt::Key_Control || key == Qt::Key_Shift) {
            const Qt::KeyboardModifier m = key == Qt::Key_Control ? Qt::ControlModifier : Qt::ShiftModifier;
            v->keyboard = type == QEvent::KeyPress ? (v->keyboard | m) : (v->keyboard & ~m);
        }
        QKeyEvent e(type, key, mods, QString(), autoRepeat);
        QCoreApplication::sendEvent(v, &e);
        return e.isAccepted();
    }
    bool keyPress(int k, Qt::KeyboardModifiers mods = Qt::NoModifier, bool autoRepeat = false)
    {
        return key(QEvent::KeyPress, k, mods, autoRepeat);
    }
    bool keyRelease(int k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        return key(QEvent::KeyRelease, k, mods, false);
    }
    // The platform's own context-menu event, as it follows a right press.
    bool platformContextMenu(QPoint pos)
    {
        QContextMenuEvent e(QContextMenuEvent::Mouse, pos, v->globalOf(pos), v->keyboard);
        // Qt events start out accepted. Clearing that first makes the result tell whether a
        // handler took the event.
        e.ignore();
        QCoreApplication::sendEvent(v->viewport(), &e);
        return e.isAccepted();
    }

private:
    void mouse(QEvent::Type type, Qt::MouseButton button, QPoint pos, Qt::KeyboardModifiers mods)
    {
        v->cursor = v->globalOf(pos);
        QMouseEvent e(type, QPointF(pos), QPointF(v->globalOf(pos)), button, m_buttons, mods);
        QCoreApplication::sendEvent(v->viewport(), &e);
    }

    NavTestView* v;
    // Held buttons belong to the driver, so a press and its release must go through the same one.
    Qt::MouseButtons m_buttons;
};
