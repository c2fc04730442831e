#pragma once

#include <QGraphicsEllipseItem>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSize>

#include <optional>

class ZGraphicsItem;

// The answer of a shape query (a rubber band, a view's area) whose area is
// the axis-aligned rectangle `query` (item coordinates) for an item whose
// shape fills part of `shapeBounds`, found from the rectangles alone: none
// when the query's edges cross the bounds, where only the shape can tell, or
// when the query is no such rectangle or asks about bounding rectangles.
std::optional<bool> rectangleQueryAnswer(
    const QPainterPath& query, const QRectF& shapeBounds, Qt::ItemSelectionMode mode);

// One of the eight resize handles of a selected item graphic in edit mode: a
// disc in the selection colour with a white rim and a soft shadow that keeps
// its screen size at any zoom. Carries `false` under item data key 0 and its
// index under key 1. A child of the graphic's picture; the graphic it
// resizes sees its scene events first. GUI thread only.
class ZResizeHandle : public QGraphicsEllipseItem
{
public:
    // Handle indexes: corners radius 7, edge midpoints radius 5.
    enum Index { TopLeft, Top, TopRight, Left, Right, BottomLeft, Bottom, BottomRight, Count };

    // `owner` (not owned, may be null) is the graphic the handle resizes;
    // `at` is the handle's place on `parent`.
    ZResizeHandle(int index, QGraphicsItem* parent, ZGraphicsItem* owner = nullptr, QPointF at = QPointF());
    ~ZResizeHandle() override;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    bool collidesWithPath(const QPainterPath& path, Qt::ItemSelectionMode mode) const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    double radius;

    static double radiusFor(int index);
    static Qt::CursorShape cursorFor(int index);
    // The handle's point on a picture of `size` (picture coordinates).
    static QPointF pointFor(int index, QSizeF size);

protected:
    bool sceneEvent(QEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;

private:
    ZGraphicsItem* m_owner;
    QRectF m_bounds;
    QPainterPath m_shape;
};

// One step of a handle drag, free of the scene so it can be checked alone.
struct ZResizeStep
{
    // The picture rectangle in the graphic's parent coordinates, the pointer
    // (already limited to the background), the graphic's scale, the shown
    // size before the step, the source picture's size and the aspect lock.
    QRectF picture;
    QPointF pointer;
    double scale = 1.0;
    QSize shown;
    QSize source;
    bool keepAspect = false;

    // The new picture size for `handle`; not valid (a side below 1) when the
    // step changes nothing.
    QSize newSize(int handle) const;
    // How far the graphic's position moves for `handle` at `size`.
    QPointF positionDelta(int handle, QSize size) const;
};
