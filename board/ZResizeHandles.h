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

// The eight handles of one graphic, held by the graphic and drawn, hit and
// bounded as part of it: a selection of any size then adds and removes no
// scene items, so a band over thousands of graphics changes only their
// selection and bounds. Points and bounds are in the graphic's coordinates;
// the discs keep their screen size at the board's zoom (`layOut`), and the
// board lays them out again when its zoom changes. GUI thread only.
class ZResizeHandles
{
public:
    // `owner` is the graphic the handles resize and belong to.
    explicit ZResizeHandles(const ZGraphicsItem* owner);
    ~ZResizeHandles();
    ZResizeHandles(const ZResizeHandles&) = delete;
    ZResizeHandles& operator=(const ZResizeHandles&) = delete;

    // Where the discs lie and what they take up for a picture of `size`
    // placed in the graphic by `toGraphic`, at the board's current zoom.
    struct Layout
    {
        QPointF points[ZResizeHandle::Count];
        QTransform screen;
        QRectF bounds;
    };
    Layout layoutFor(QSizeF size, const QTransform& toGraphic) const;
    void apply(const Layout& layout);
    // Whether the graphic's transform on screen changed since the last layout.
    bool needsLayout() const;
    // What the discs cover with their outline and shadow, in graphic coordinates.
    QRectF bounds() const { return m_bounds; }
    // Handle `index`'s centre in graphic coordinates.
    QPointF point(int index) const { return m_points[index]; }
    // The handle whose disc takes in `scenePos` on the board's screen, the
    // one drawn on top where discs overlap; -1 when none.
    int indexAt(const QPointF& scenePos) const;
    // Whether a disc takes in `point` (graphic coordinates).
    bool contains(const QPointF& point) const;
    // Whether `path` (graphic coordinates) is a pick, a query no wider than
    // a pixel or so on the board's screen such as a click's, that meets a
    // disc. A band or area query is not answered by the handles.
    bool picks(const QPainterPath& path) const;
    // Draws the discs over the picture; the painter's world transform maps
    // graphic coordinates.
    void paint(QPainter* painter) const;
    // The handle a press started on; -1 when none.
    int pressedIndex() const { return m_pressed; }
    void setPressedIndex(int index) { m_pressed = index; }
    // The graphics that show handles now, on any board: a mode switch
    // reaches them without looking at every item of a scene.
    static QList<ZGraphicsItem*> liveOwners();

private:
    // The graphic's coordinates to the board's screen, without the scroll.
    QTransform screenTransform() const;

    const ZGraphicsItem* m_owner;
    QPointF m_points[ZResizeHandle::Count];
    QTransform m_laidOutFor;
    QRectF m_bounds;
    mutable QPainterPath m_shape; // built on the first pick that needs it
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
