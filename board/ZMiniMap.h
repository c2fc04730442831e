#pragma once

#include <QGraphicsPixmapItem>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QWidget>

class QTimer;
class ZEnvironmentView;

// The whole scene in miniature over a corner of the board, with the visible
// part outlined; a click centres the board, a drag pans it. The picture is
// rendered at most once per burst of invalidations. It lies inside the
// board's viewport, so the pointer events, drops and help it takes no part
// in end here instead of reaching the board below. GUI thread only; the
// board is not owned and outlives the widget.
class ZMinimapView : public QWidget
{
    Q_OBJECT

public:
    // Quiet time after the last invalidation before the scene is rendered.
    static constexpr int RenderDelayMs = 250;
    static constexpr int ShadeAlpha = 110;

    ZMinimapView(ZEnvironmentView* board, QWidget* parent);

    // Renders the scene once the changes have paused for RenderDelayMs.
    void invalidate();
    // Renders at once.
    void fitScene();
    // Drops the picture (black until the next render).
    void clear();

    // Linear maps between the rendered scene rectangle and the widget; (0, 0)
    // while either has no positive size.
    QPointF sceneToWidget(QPointF p) const;
    QPointF widgetToScene(QPointF p) const;

    const QPixmap& picture() const { return m_picture; }
    bool renderPending() const { return m_renderPending; }
    QTimer* renderTimer() const { return m_renderTimer; }
    // How many times the scene was rendered into the picture.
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

    ZEnvironmentView* m_board; // not owned
    QPointF m_lastPos;
    QPixmap m_picture;
    QRectF m_sceneRect;
    QTimer* m_renderTimer; // child
    bool m_renderPending = false;
    int m_renderCount = 0;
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
