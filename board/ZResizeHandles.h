#pragma once

#include <QGraphicsItem>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QTransform>

#include <optional>

class QPainter;
class ZGraphicsItem;

// The answer of a shape query (a rubber band, a view's area) whose area is
// the axis-aligned rectangle `query` (item coordinates) for an item whose
// shape fills part of `shapeBounds`, found from the rectangles alone: none
// when the query's edges cross the bounds, where only the shape can tell, or
// when the query is no such rectangle or asks about bounding rectangles.
std::optional<bool> rectangleQueryAnswer(
    const QPainterPath& query, const QRectF& shapeBounds, Qt::ItemSelectionMode mode);

// The eight resize handles of a selected item graphic in edit mode: on the
// picture's corners (radius 7) and edge midpoints (radius 5), each a disc in
// the selection colour with a white rim and a soft shadow that keeps its
// screen size at any zoom, and the size cursor of its direction over it.
namespace ZResizeHandle {
enum Index { TopLeft, Top, TopRight, Left, Right, BottomLeft, Bottom, BottomRight, Count };

double radiusFor(int index);
Qt::CursorShape cursorFor(int index);
// The handle's point on a picture of `size` (picture coordinates).
QPointF pointFor(int index, QSizeF size);
// Draws the disc of `radius` centred on the painter's origin, copied from a
// cached picture where the painter only moves, as vectors where it scales
// (a high-density screen, a print).
void paint(QPainter* painter, double radius);
} // namespace ZResizeHandle

// All eight handles of one graphic in one item, a child of its picture, so
// that a selection of many graphics costs one item each. The item lays its
// discs out for the board's zoom: their hit area and bounds follow the
// picture's size and transform on screen (`layOut`), and the board lays them
// out again when its zoom changes. Carries `false` under item data key 0.
// Presses, drags and releases on a disc go to the graphic it resizes.
// GUI thread only.
class ZResizeHandles : public QGraphicsItem
{
public:
    // `owner` (not owned, may be null) is the graphic the handles resize.
    ZResizeHandles(QGraphicsItem* picture, ZGraphicsItem* owner, QSizeF size);
    ~ZResizeHandles() override;

    // Places the discs on a picture of `size` at the board's current zoom.
    void layOut(QSizeF size);
    // Whether the picture's transform on screen changed since the last layout.
    bool needsLayout() const;
    // The handle whose disc takes in `scenePos` on the board's screen, the
    // one drawn on top where discs overlap; -1 when none.
    int indexAt(const QPointF& scenePos) const;
    // Makes handle `index` the one a press started on and takes the mouse.
    void grab(int index);
    // The handle the current press started on; -1 when none.
    int pressedIndex() const { return m_pressed; }
    // The graphic the handles resize (may be null).
    ZGraphicsItem* owner() const { return m_owner; }
    // The graphics that show handles now, on any board: a mode switch
    // reaches them without looking at every item of a scene.
    static QList<ZGraphicsItem*> liveOwners();

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    bool contains(const QPointF& point) const override;
    bool collidesWithPath(const QPainterPath& path, Qt::ItemSelectionMode mode) const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    bool sceneEvent(QEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;

private:
    // The picture's coordinates to the board's screen, without the scroll.
    QTransform screenTransform() const;
    void showCursorAt(const QPointF& itemPos);

    ZGraphicsItem* m_owner;
    QPointF m_points[ZResizeHandle::Count];
    QTransform m_laidOutFor;
    QRectF m_bounds;
    mutable QPainterPath m_shape; // built on the first shape query
    int m_pressed = -1;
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
