/*
 * Shows a small picture of the whole board and moves the board's view when the picture is pressed
 * or dragged. Requests to draw meet in renderScene(), after a delay through invalidate() or at
 * once through fitScene(); startDrawing() then sets up an image and a list of graphics, and
 * drawSlice() works through the list between other events. The finished image replaces the shown
 * one together with its scene rectangle, so painting and the mapping of mouse positions go by the
 * picture on screen, not by the one under way. A second small widget at the end draws a plain dot.
 */
#include "ZMiniMap.h"

#include "ZBackgroundItem.h"
#include "ZEnvironmentView.h"
#include "ZGraphicsItem.h"
#include "ZLabelItem.h"
#include "ZTestHooks.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace {

// Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3.
int roundHalfAway(double value)
{
    return int(std::lround(value));
}

// A graphic as the map shows it: its picture at its place and size, or, for
// a graphic without a picture, a flat block of its label's colour where the
// label lies.
void drawGraphic(QPainter* painter, const ZGraphicsItem* graphic, const QTransform& toPicture)
{
    if (!graphic->isVisible())
        return;
    // The opacity takes in that of the graphics around this one, which matters because each
    // graphic is painted by itself and inherits nothing from the painter.
    const qreal opacity = graphic->effectiveOpacity();
    if (opacity <= 0)
        return;
    painter->setOpacity(opacity);
    // Item coordinates go to the scene first and then to the map. The transform replaces the
    // previous graphic's, so nothing has to be restored between two graphics.
    painter->setWorldTransform(graphic->sceneTransform() * toPicture);
    if (const ZPictureItem* picture = graphic->pictureItem()) {
        const QPixmap& pixmap = picture->pixmap();
        if (pixmap.isNull())
            painter->fillRect(graphic->pictureRect(), Qt::gray);
        else
            painter->drawPixmap(graphic->pictureRect(), pixmap, QRectF(QPointF(0, 0), QSizeF(pixmap.size())));
    } else if (const ZLabelItem* label = graphic->labelItem()) {
        // The colour comes from the content the label keeps, so a pending label is not made to lay
        // out a document for the map.
        painter->fillRect(graphic->labelRect(), label->content().colour);
    }
}

} // namespace

ZMinimapView::ZMinimapView(ZEnvironmentView* board, QWidget* parent)
    : QWidget(parent)
    , m_board(board)
    , m_renderTimer(new QTimer(this))
{
    // With an interval of 0 the timer fires once per turn of the event loop, so input and painting
    // get their turn between slices.
    m_slice.setInterval(0);
    connect(&m_slice, &QTimer::timeout, this, &ZMinimapView::drawSlice);
    setAttribute(Qt::WA_NoSystemBackground);
    // Every pixel is drawn, so the board need not paint what lies beneath.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_MouseTracking);
    // Not the board's hand.
    setCursor(Qt::ArrowCursor);
    // Takes drags only to refuse them: one left to the board below would
    // drop there.
    setAcceptDrops(true);
    setFocusPolicy(Qt::NoFocus);
    m_renderTimer->setSingleShot(true);
    m_renderTimer->setInterval(RenderDelayMs);
    connect(m_renderTimer, &QTimer::timeout, this, &ZMinimapView::renderScene);
}

// Each call starts the wait anew, so a burst of changes ends in one drawing after the last of
// them.
void ZMinimapView::invalidate()
{
    // Tests shorten the delay through the one time hook instead of waiting.
    m_renderTimer->start(ZTestHooks::scaledMs(RenderDelayMs));
}

void ZMinimapView::fitScene()
{
    m_renderTimer->stop();
    // With the slice timer stopped, renderScene() starts afresh instead of queueing behind a
    // drawing of the old state.
    m_slice.stop();
    m_drawAgain = false;
    renderScene();
}

void ZMinimapView::clear()
{
    m_renderTimer->stop();
    m_slice.stop();
    m_drawAgain = false;
    m_drawing = QImage();
    m_toDraw.clear();
    m_picture = QPixmap();
    // An empty rectangle makes paintEvent() leave out the shade and outline, and both mappings
    // answer (0, 0).
    m_sceneRect = QRectF();
    update();
}

void ZMinimapView::renderScene()
{
    if (!isVisible()) {
        // A hidden map only notes the request, however many come; showEvent() makes up for them
        // with one drawing.
        m_renderPending = true;
        return;
    }
    // The drawing under way shows the board as it was; it is finished first
    // and the board drawn again after, so a board that keeps changing is
    // still shown.
    if (m_slice.isActive()) {
        m_drawAgain = true;
        return;
    }
    startDrawing();
}

void ZMinimapView::startDrawing()
{
    QGraphicsScene* scene = m_board ? m_board->scene() : nullptr;
    if (!scene || width() <= 0 || height() <= 0)
        return;
    const QRectF rect = scene->sceneRect();
    if (rect.width() <= 0 || rect.height() <= 0) {
        m_sceneRect = rect;
        return;
    }
    // Kept apart from m_sceneRect until the drawing is done, as the old picture still shows the
    // old rectangle.
    m_drawingScene = rect;

    const qreal dpr = devicePixelRatioF();
    // The image is sized in device pixels but painted in widget coordinates: a map 200 wide at a
    // ratio of 1.5 gets 300 pixels, and the painter still counts to 200.
    m_drawing = QImage(roundHalfAway(width() * dpr), roundHalfAway(height() * dpr), QImage::Format_ARGB32_Premultiplied);
    m_drawing.setDevicePixelRatio(dpr);
    m_drawing.fill(Qt::black);
    m_drawingRect = QRectF(0, 0, width(), height());
    // As the scene's own rendering fits a rectangle with its aspect kept:
    // one scale, from the top-left corner.
    const qreal ratio = std::min(width() / rect.width(), height() / rect.height());
    // The translation acts on a point first, then the scale. A scene of 4000 by 2000 from (-1000,
    // -500) on a map of 200 by 200 gets the ratio min(0.05, 0.1) = 0.05, so its corner (3000,
    // 1500) lands at (200, 100).
    m_toPicture = QTransform().scale(ratio, ratio).translate(-rect.left(), -rect.top());

    if (const ZBackgroundItem* background = m_board->backgroundItem(); background && !background->pixmap().isNull()) {
        const QPixmap pixmap = background->pixmap();
        QPainter painter(&m_drawing);
        painter.setClipRect(m_drawingRect);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setWorldTransform(background->sceneTransform() * m_toPicture);
        painter.drawPixmap(QRectF(background->offset(), pixmap.deviceIndependentSize()), pixmap,
            QRectF(QPointF(0, 0), QSizeF(pixmap.size())));
    }
    // Graphics inside others follow the one that holds them.
    m_toDraw = m_board->placedGraphics()->allGraphicsTopmostFirst();
    // Painted from the bottom up, so that higher graphics cover lower ones.
    std::reverse(m_toDraw.begin(), m_toDraw.end());
    m_nextGraphic = 0;
    // Started before the first slice, because drawSlice() stops the timer when it finishes; a
    // small board is done within this call.
    m_slice.start();
    drawSlice();
}

void ZMinimapView::drawSlice()
{
    const std::shared_ptr<ZPlacedGraphics> placed = m_board->placedGraphics();
    QElapsedTimer spent;
    spent.start();
    {
        // The painter lives in a block of its own, as it must let go of m_drawing before the image
        // is moved out below.
        QPainter painter(&m_drawing);
        painter.setClipRect(m_drawingRect);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        while (m_nextGraphic < m_toDraw.size()) {
            const ZGraphicsItem* graphic = m_toDraw.at(m_nextGraphic++);
            // One that left the board since the drawing began is passed by.
            if (placed->holds(graphic))
                drawGraphic(&painter, graphic, m_toPicture);
            // The clock is read only after every 64th graphic, so each slice gets at least that
            // far or to the end of the list. Of 150 graphics, a slice out of time at 128 leaves 22
            // to the next.
            if (m_nextGraphic % 64 == 0 && spent.elapsed() >= ZTestHooks::scaledMs(RenderSliceMs))
                break;
        }
    }
    if (m_nextGraphic < m_toDraw.size())
        return;
    m_slice.stop();
    m_toDraw.clear();
    m_picture = QPixmap::fromImage(std::exchange(m_drawing, QImage()));
    m_sceneRect = m_drawingScene;
    ++m_renderCount;
    update();
    // The flag is cleared before the new drawing starts: that one may finish inside the call and
    // come back here, and would otherwise start yet another.
    if (std::exchange(m_drawAgain, false))
        startDrawing();
}

QPointF ZMinimapView::sceneToWidget(QPointF p) const
{
    const QRectF& r = m_sceneRect;
    if (r.width() <= 0 || r.height() <= 0 || width() <= 0 || height() <= 0)
        return QPointF(0, 0);
    return QPointF((p.x() - r.x()) * width() / r.width(), (p.y() - r.y()) * height() / r.height());
}

// The inverse of sceneToWidget(). On a map 200 wide showing a scene 4000 wide from -1000, x = 50
// gives 50 * 4000 / 200 - 1000 = 0.
QPointF ZMinimapView::widgetToScene(QPointF p) const
{
    const QRectF& r = m_sceneRect;
    if (r.width() <= 0 || r.height() <= 0 || width() <= 0 || height() <= 0)
        return QPointF(0, 0);
    return QPointF(p.x() * r.width() / width() + r.x(), p.y() * r.height() / height() + r.y());
}

QRect ZMinimapView::outlineRect() const
{
    if (!m_board || m_sceneRect.width() <= 0 || m_sceneRect.height() <= 0)
        return QRect();
    const QWidget* viewport = m_board->viewport();
    // The viewport maps to a polygon, which a turned view would tilt; its bounding rectangle is
    // what the outline shows.
    const QRectF visible = m_board->mapToScene(QRect(0, 0, viewport->width(), viewport->height())).boundingRect();
    const QPointF topLeft = sceneToWidget(visible.topLeft());
    const QPointF bottomRight = sceneToWidget(visible.bottomRight());
    const QRect outline(QPoint(roundHalfAway(topLeft.x()), roundHalfAway(topLeft.y())),
        QPoint(roundHalfAway(bottomRight.x()), roundHalfAway(bottomRight.y())));
    return outline.intersected(rect());
}

void ZMinimapView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_picture.isNull())
        painter.fillRect(rect(), Qt::black);
    else
        painter.drawPixmap(rect(), m_picture);

    if (m_sceneRect.width() <= 0 || m_sceneRect.height() <= 0)
        return;
    const QRect outline = outlineRect();
    // Under the odd-even rule the area inside both rectangles counts twice and stays unfilled, so
    // only what lies outside the view is darkened. With an empty outline the whole map is.
    QPainterPath shade;
    shade.setFillRule(Qt::OddEvenFill);
    shade.addRect(rect());
    shade.addRect(outline);
    painter.fillPath(shade, QColor(0, 0, 0, ShadeAlpha));
    painter.setPen(QPen(Qt::blue, 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::NoBrush);
    // Drawn one pixel in, so the pen, two wide and centred on the line, stays within the outline.
    painter.drawRect(outline.adjusted(1, 1, -1, -1));
}

void ZMinimapView::postLodFlush()
{
    // Runs after the current event has been handled, and not at all if the board is gone by then.
    QTimer::singleShot(0, m_board, &ZEnvironmentView::flushVisibleItemLod);
}

bool ZMinimapView::event(QEvent* event)
{
    // The board's tooltips name what lies under the pointer, which the map hides.
    if (event->type() == QEvent::ToolTip || event->type() == QEvent::WhatsThis) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void ZMinimapView::contextMenuEvent(QContextMenuEvent* event)
{
    // Accepted without doing anything, as in wheelEvent(), so that the event does not travel on to
    // the parent widget.
    event->accept();
}

void ZMinimapView::dragEnterEvent(QDragEnterEvent* event)
{
    // An ignored entry would go on to the board; the moves say no drop.
    event->accept();
}

void ZMinimapView::dragMoveEvent(QDragMoveEvent* event)
{
    event->ignore();
}

void ZMinimapView::wheelEvent(QWheelEvent* event)
{
    event->accept();
}

void ZMinimapView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Remembered as the start of a drag: the press centres the board on the point, and later moves
    // shift it from there.
    m_lastPos = event->position();
    m_board->centerOn(widgetToScene(m_lastPos));
    postLodFlush();
    update();
    // The map takes no focus itself, so the keyboard stays with the board after a click here.
    m_board->viewport()->setFocus(Qt::OtherFocusReason);
}

void ZMinimapView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // Both points are mapped so that their difference is in scene units: 3 pixels on a map 200
    // wide of a scene 4000 wide move the board by 60. The centre is read from the board at each
    // move, so the shift starts from where the view really is.
    const QPointF previous = widgetToScene(m_lastPos);
    const QPointF current = widgetToScene(event->position());
    m_lastPos = event->position();
    const QWidget* viewport = m_board->viewport();
    const QPointF centre = m_board->mapToScene(QPoint((viewport->width() - 1) / 2, (viewport->height() - 1) / 2));
    // Moves by the distance dragged, not to the pointer.
    m_board->centerOn(centre + (current - previous));
    postLodFlush();
    update();
}

void ZMinimapView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        postLodFlush();
}

void ZMinimapView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A map with a picture can wait, since paintEvent() stretches the old one to the new size
    // meanwhile; one without would stay black.
    if (m_picture.isNull())
        renderScene();
    else
        invalidate();
}

void ZMinimapView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_renderPending) {
        // Cleared before the call, because renderScene() sets it again if the map still cannot be
        // drawn.
        m_renderPending = false;
        renderScene();
    }
}

// Starts hidden and stays passive once shown: the mouse reaches what lies beneath it, and showing
// it takes neither focus nor the active window.
panZoomControlObj::panZoomControlObj(QWidget* parent)
    : QWidget(parent)
{
    hide();
    setGeometry(0, 0, Side, Side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
}

void panZoomControlObj::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor colour(60, 60, 255);
    painter.setPen(colour);
    painter.setBrush(colour);
    painter.drawEllipse(QRect(1, 1, 14, 14));
}
