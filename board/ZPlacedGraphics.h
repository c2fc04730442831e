#pragma once

#include <QHash>
#include <QList>
#include <QRectF>
#include <QSet>
#include <QString>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class QGraphicsItem;
class QGraphicsScene;
class ZGraphicsItem;

// The board's own lists of the item graphics its scene holds: which graphics
// there are and how many of them show each item file, the board graphics in
// stacking order, the inline environments among them and the graphics the
// last visibility pass found. The graphics keep it up to date as they enter
// and leave the scene, change parent or kind and are restacked, so the paths
// that run per input event, frame or undo step never walk the whole scene.
//
// The board's graphics stand in the scene by stacking values it hands out:
// each graphic that enters on top gets one above all others, and a restack
// gives the moved graphics values between their new neighbours', so that
// Qt draws, picks and lists them in the board's order without renumbering
// its siblings for every step. Values are spread a unit apart, above 0
// (the background's), and are handed out afresh only when a gap runs out.
// The board owns it through a shared pointer; graphics hold a weak one, so a
// graphic that outlives its board does nothing. GUI thread only.
class ZPlacedGraphics
{
public:
    // The scene the board's graphics live in; read only when a restack the
    // lists cannot follow leaves their order to be taken from it again.
    void setScene(const QGraphicsScene* scene) { m_scene = scene; }

    // A graphic entered the scene (again: its old entry goes first).
    void add(ZGraphicsItem* graphic, const QString& filename);
    // Nothing for a graphic that is not held.
    void remove(const ZGraphicsItem* graphic);
    bool contains(const ZGraphicsItem* graphic) const;
    // How many graphics it holds, inner graphics included.
    int size() const { return int(m_names.size()); }
    // How many of them are inside another graphic (an inline environment's).
    int innerSize() const { return m_innerCount; }
    // The same for any scene item, compared and never followed: true only for a held graphic.
    bool holds(const QGraphicsItem* item) const { return m_names.contains(item); }
    // Graphics of the scene that show `filename`.
    int count(const QString& filename) const { return m_counts.value(filename); }

    // The item file `oldName` is now called `newName`; its graphics are listed under the new name.
    void renamed(const QString& oldName, const QString& newName);
    // A held graphic got another parent item (or none).
    void parentChanged(ZGraphicsItem* graphic);
    // A held graphic's stacking value changed (by the board or anyone else).
    void zValueChanged(const ZGraphicsItem* graphic);
    // Stacks `graphic` directly beneath `sibling` when it stands above it,
    // as QGraphicsItem::stackBefore does for siblings of one stacking
    // value, by giving it a value between its new neighbours'. False, and
    // nothing done, unless both are board graphics of this board (graphics
    // without parent graphic).
    bool stackBefore(ZGraphicsItem* graphic, const QGraphicsItem* sibling);
    // `item` was just stacked directly beneath `sibling` by
    // QGraphicsItem::stackBefore, which stackBefore above did not take.
    void stackedBefore(const QGraphicsItem* item, const QGraphicsItem* sibling);
    // For each of `graphics` that is a board graphic: the nearest board
    // graphic above it that is not one of `graphics` (null: none), the
    // lowest of them first. Costs what `graphics` count, not the board.
    QList<std::pair<ZGraphicsItem*, ZGraphicsItem*>> nearestAboveEach(const QList<ZGraphicsItem*>& graphics) const;
    // What stackBefore(graphic, sibling) for each pair in turn would leave
    // (a null sibling: nothing), with the graphics of a run beneath one
    // sibling spread over the gap at once rather than halving it each time.
    void stackBeneath(const QList<std::pair<ZGraphicsItem*, ZGraphicsItem*>>& moves);
    // A held graphic may have started or stopped showing an inline
    // environment, or the one it shows was opened, closed or reloaded.
    void inlineChanged(ZGraphicsItem* graphic);

    // Graphics without parent graphic, bottom-most first (the scene's
    // ascending order).
    QList<ZGraphicsItem*> boardGraphics() const;
    // The board graphics that show an inline environment, bottom-most first.
    QList<ZGraphicsItem*> inlineEnvironments() const;
    // Every graphic, board graphics and the graphics inside them, topmost
    // first (the scene's descending order).
    QList<ZGraphicsItem*> allGraphicsTopmostFirst() const;
    // The topmost graphic that shows `filename`, inner graphics included; null when none.
    ZGraphicsItem* topmostShowing(const QString& filename) const;
    // The graphics listed under `filename`, in no particular order.
    QList<ZGraphicsItem*> showing(const QString& filename) const;
    // The item file names of all held graphics.
    QSet<QString> filenames() const;

    // Where a graphic's shape lies on the board: the bounds of its picture
    // and label in scene coordinates.
    struct Footprint
    {
        ZGraphicsItem* graphic = nullptr;
        QRectF sceneRect;
        // Shown, not wholly transparent and marked as a board graphic: one
        // the d-pad may pick.
        bool shown = false;
        // Inside another graphic.
        bool inner = false;
    };
    // The graphics whose footprints meet `area`, topmost first (the order of
    // allGraphicsTopmostFirst). Footprints are kept from one call to the
    // next and measured again only for graphics that moved, were scaled or
    // changed shape since; graphics inside another graphic, which move with
    // it, are measured on every call.
    QList<Footprint> meeting(const QRectF& area) const;
    // Lays the footprints out now where a change since has left them to be
    // laid out again (which measures every held graphic), so that the next
    // meeting() has only the graphics that moved to measure.
    void layOutFootprints() const { ensureFootprints(); }
    // A held graphic moved, was scaled or changed its shape.
    void geometryChanged(const ZGraphicsItem* graphic);

    // Grows whenever the inline environments, or what one of them shows, change.
    std::uint64_t inlineRevision() const { return m_inlineRevision; }

    // Grows whenever a graphic enters or leaves the scene, is restacked,
    // moved, shown, hidden, rescaled or refreshed from its item: a pass that
    // looks only at graphics a scroll brings into view is sound while it
    // stays the same.
    std::uint64_t layoutRevision() const { return m_layoutRevision; }
    void layoutChanged() { ++m_layoutRevision; }

private:
    void appendTopmostFirst(ZGraphicsItem* graphic, QList<ZGraphicsItem*>* out) const;
    void placeTopLevel(ZGraphicsItem* graphic);
    void dropTopLevel(const ZGraphicsItem* graphic);
    void ensureSorted() const;
    void resyncFromScene() const;

    struct Entry
    {
        ZGraphicsItem* graphic = nullptr;
        QString filename;
        // The footprint of a graphic without parent, while it holds.
        mutable QRectF sceneRect;
        mutable bool sceneRectKnown = false;
        // Whether the graphic, without parent, is shown (Footprint::shown), while it holds.
        mutable bool shown = false;
        mutable bool shownKnown = false;
    };
    // Keyed by the scene item, so that any item pointer can be looked up without a cast.
    QHash<const QGraphicsItem*, Entry> m_names;
    ZGraphicsItem* held(const QGraphicsItem* item) const { return m_names.value(item).graphic; }
    QHash<QString, int> m_counts;
    int m_innerCount = 0;
    // The graphics showing one name. Most names are shown once, and a set of
    // one still takes Qt's smallest table (48 places, about 0.6 kB), so the
    // first graphic is kept apart and a set holds any others: a name shown a
    // thousand times still drops one graphic at the cost of one.
    struct Copies
    {
        ZGraphicsItem* first = nullptr;
        QSet<ZGraphicsItem*> others;
        void insert(ZGraphicsItem* graphic);
        void remove(ZGraphicsItem* graphic);
        bool isEmpty() const { return first == nullptr; }
        QList<ZGraphicsItem*> all() const;
    };
    QHash<QString, Copies> m_byName;
    // Board graphics by stacking value and then by the order they entered
    // the scene (as the scene breaks ties: by insertion), bottom-most first.
    struct StackKey
    {
        qreal z = 0;
        std::uint64_t seq = 0;
        friend bool operator<(const StackKey& a, const StackKey& b)
        {
            return a.z < b.z || (a.z == b.z && a.seq < b.seq);
        }
    };
    using Stacking = std::map<StackKey, ZGraphicsItem*>;
    mutable Stacking m_order;
    // Where each board graphic stands in m_order.
    mutable QHash<const ZGraphicsItem*, Stacking::iterator> m_orderAt;
    mutable std::uint64_t m_nextSeq = 0;
    void order(ZGraphicsItem* graphic, qreal z, std::uint64_t seq) const;
    void unorder(const ZGraphicsItem* graphic) const;
    // The value of a graphic put on top.
    qreal topValue();
    // Hands every board graphic the values 1, 2, 3 ... in its order.
    void renumber();
    // Gives `graphics` (with the order each entered in), none of them in
    // m_order, values directly beneath `sibling`, which is, in their order;
    // false when the gap is too narrow.
    bool spreadBeneath(const QList<std::pair<ZGraphicsItem*, std::uint64_t>>& graphics, Stacking::iterator sibling);
    void setValue(ZGraphicsItem* graphic, qreal z);
    // m_order as a list, rebuilt when asked after a change.
    mutable QList<ZGraphicsItem*> m_stacked;
    mutable bool m_sorted = true;
    // A restack against an item not held here: take the order from the scene.
    mutable bool m_orderLost = false;
    QSet<const ZGraphicsItem*> m_inline;
    // Held graphics that have held graphics inside them, with how many.
    QHash<const QGraphicsItem*, int> m_parents;
    QHash<const ZGraphicsItem*, const QGraphicsItem*> m_parentOf;
    // The footprints of the graphics without parent, topmost first, and
    // each one's index in it; rebuilt after graphics come, go or are
    // restacked. `holdsInner` marks those with graphics inside.
    struct Kept
    {
        Footprint footprint;
        bool holdsInner = false;
    };
    void footprintsChanged() { m_footprintsValid = false; }
    void ensureFootprints() const;
    QRectF measure(const ZGraphicsItem* graphic) const;
    mutable QList<Kept> m_footprints;
    mutable QHash<const ZGraphicsItem*, qsizetype> m_footprintAt;
    mutable bool m_footprintsValid = false;
    // Held graphics whose footprint is no longer known, while the list is valid.
    mutable QList<const ZGraphicsItem*> m_moved;
    std::uint64_t m_inlineRevision = 0;
    std::uint64_t m_layoutRevision = 0;
    const QGraphicsScene* m_scene = nullptr;

public:
    // A held graphic was shown or hidden, or its opacity changed.
    void shownChanged(const ZGraphicsItem* graphic);

private:
    // The part of each kept footprint that the area test reads, in one
    // compact array beside the list, so that a query over a large board
    // reads little memory. Tests as QRectF::intersects does.
    struct Bounds
    {
        qreal left = 0;
        qreal right = 0;
        qreal top = 0;
        qreal bottom = 0;
        bool holdsInner = false;
    };
    static Bounds boundsOf(const QRectF& rect, bool holdsInner = false);
    static bool meets(const Bounds& a, const Bounds& b);
    static bool shownNow(const ZGraphicsItem* graphic);
    bool entryShown(const Entry& entry) const;
    mutable std::vector<Bounds> m_bounds;
    // Held graphics whose Footprint::shown is no longer known, while the list is valid.
    mutable QList<const ZGraphicsItem*> m_reshown;

    // A grid over the board: each cell lists the kept footprints (indices
    // into the list) whose bounds reached into it when it was built, so that
    // an area query looks at what lies near the area, not at every graphic.
    // Bounds beyond the grid count in its outer cells. Graphics with graphics
    // inside, whose inner graphics may lie anywhere, bounds off the plane and
    // footprints measured again since the grid was built are looked at on
    // every query; when those grow many, the grid is built again.
    struct CellRange
    {
        int left = 0;
        int top = 0;
        int right = -1;
        int bottom = -1;
    };
    // False for bounds that cannot be placed in the grid.
    bool cellsOf(const Bounds& bounds, CellRange* range) const;
    void buildGrid() const;
    mutable int m_gridSide = 0;
    mutable qreal m_gridLeft = 0;
    mutable qreal m_gridTop = 0;
    mutable qreal m_cellWidth = 1;
    mutable qreal m_cellHeight = 1;
    // Cell c lists m_cellItems[m_cellStart[c]] up to m_cellItems[m_cellStart[c + 1]].
    mutable std::vector<std::uint32_t> m_cellStart;
    mutable std::vector<std::uint32_t> m_cellItems;
    mutable std::vector<qsizetype> m_everywhere;
    // One bit per kept footprint, all clear between queries.
    mutable std::vector<std::uint64_t> m_marks;
};
