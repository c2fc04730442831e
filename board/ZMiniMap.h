#pragma once

#include <QGraphicsPixmapItem>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QTimer>
#include <QTransform>
#include <QWidget>

class ZEnvironmentView;
class ZGraphicsItem;

// The whole board in miniature over a corner of it, with the visible part
// outlined; a click centres the board, a drag pans it. The picture shows the
// background and each graphic's picture (the pixmap it shows now) or, for a
// graphic without one, a flat block where its label lies; labels, halos,
// badges and the selection are too small to tell apart at this scale and are
// left out. It is drawn at most once per burst of invalidations, a slice of
// the graphics an event turn, into a picture of its own that replaces the
// shown one when it is whole, so that a board of many thousand graphics never
// holds the window. It lies inside the board's viewport, so the pointer
// events, drops and help it takes no part in end here instead of reaching the
// board below. GUI thread only; the board is not owned and outlives the
// widget.
class ZMinimapView : public QWidget
{
    Q_OBJECT

public:
    // Quiet time after the last invalidation before the board is drawn.
    static constexpr int RenderDelayMs = 250;
    static constexpr int ShadeAlpha = 110;
    // The time one event turn spends drawing graphics into the picture.
    static constexpr int RenderSliceMs = 6;

    ZMinimapView(ZEnvironmentView* board, QWidget* parent);

    // Draws the board once the changes have paused for RenderDelayMs.
    void invalidate();
    // Starts drawing the board afresh at once (a drawing under way starts
    // over); its first slice is drawn before the call returns, so a small
    // board is drawn whole by then.
    void fitScene();
    // Drops the picture and any drawing under way (black until the next one).
    void clear();

    // Linear maps between the rendered scene rectangle and the widget; (0, 0)
    // while either has no positive size.
    QPointF sceneToWidget(QPointF p) const;
    QPointF widgetToScene(QPointF p) const;

    const QPixmap& picture() const { return m_picture; }
    bool renderPending() const { return m_renderPending; }
    QTimer* renderTimer() const { return m_renderTimer; }
    // A drawing is under way (the shown picture is the last whole one).
    bool rendering() const { return m_slice.isActive(); }
    // How many whole pictures of the board were drawn.
    int renderCount() const { return m_renderCount; }
    // The visible part of the board in widget pixels, clipped to the widget; empty without scene rectangle.
    QRect outlineRect() const;

public slots:
    void renderScene();

protected:
    bool event(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void postLodFlush();
    void startDrawing();
    void drawSlice();

    ZEnvironmentView* m_board; // not owned
    QPointF m_lastPos;
    QPixmap m_picture;
    QRectF m_sceneRect;
    QTimer* m_renderTimer; // child
    bool m_renderPending = false;
    int m_renderCount = 0;

    // The drawing under way: the picture, the board rectangle it shows, the
    // map from the board to the picture and the graphics (bottom-most
    // first) still to draw from m_nextGraphic on.
    QImage m_drawing;
    QRectF m_drawingScene;
    QRectF m_drawingRect;
    QTransform m_toPicture;
    QList<ZGraphicsItem*> m_toDraw;
    qsizetype m_nextGraphic = 0;
    QTimer m_slice;
    // The board changed again while a drawing was under way.
    bool m_drawAgain = false;
};

// The dot shown under the pointer while a pointer-driven pan or zoom runs;
// a child of the board, transparent to the mouse.
class panZoomControlObj : public QWidget
{
    Q_OBJECT

public:
    static constexpr int Side = 16;

    explicit panZoomControlObj(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};
