/*
 * Keeps the books on the graphics placed on a board: which file each shows, how the top-level ones
 * are stacked, and where they lie. An ordered map keyed by stacking value and sequence number is
 * the authority on stacking; the sorted list, the footprints and the grid over them are derived
 * from it and rebuilt only when a query needs them. Changes made here put the key in the map
 * before setting the graphic's value, so that the notice coming back through zValueChanged() finds
 * nothing to do. Reordering done through the scene only raises a flag, and the next query or
 * restacking reads the scene's order again.
 */
#include "ZPlacedGraphics.h"

#include "ZGraphicsItem.h"
#include "ZItem.h"

#include <QGraphicsScene>
#include <QPainterPath>

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>
#include <vector>

// A lone copy sits in `first` and the set stays empty. Two rules hold: `first` is never also in
// `others`, and `others` is empty while `first` is null. Inserting a graphic twice changes
// nothing.
void ZPlacedGraphics::Copies::insert(ZGraphicsItem* graphic)
{
    if (!first)
        first = graphic;
    else if (graphic != first)
        others.insert(graphic);
}

void ZPlacedGraphics::Copies::remove(ZGraphicsItem* graphic)
{
    if (graphic != first) {
        others.remove(graphic);
    } else if (others.isEmpty()) {
        first = nullptr;
    } else {
        // Some other copy moves up, so that `first` is null only when no copy is left. Which one
        // is arbitrary, as the set has no order.
        const auto next = others.cbegin();
        first = *next;
        others.erase(next);
    }
}

// The order of the result says nothing about stacking; topmostShowing() sorts that out where it
// matters.
QList<ZGraphicsItem*> ZPlacedGraphics::Copies::all() const
{
    QList<ZGraphicsItem*> graphics;
    if (!first)
        return graphics;
    graphics.reserve(others.size() + 1);
    graphics.append(first);
    graphics.append(QList<ZGraphicsItem*>(others.cbegin(), others.cend()));
    return graphics;
}

// Adding a graphic that is already held takes it out first, so the counts stay right and a
// top-level one ends up on top again.
void ZPlacedGraphics::add(ZGraphicsItem* graphic, const QString& filename)
{
    ++m_layoutRevision;
    if (m_names.contains(graphic))
        remove(graphic);
    footprintsChanged();
    m_names.insert(graphic, Entry{graphic, filename, QRectF(), false});
    ++m_counts[filename];
    m_byName[filename].insert(graphic);
    QGraphicsItem* parent = graphic->parentItem();
    // The parent is recorded because remove() must undo the counts for the parent the graphic had
    // on entry, which may no longer be its present one.
    m_parentOf.insert(graphic, parent);
    if (parent) {
        ++m_parents[parent];
        ++m_innerCount;
    } else
        placeTopLevel(graphic);
}

bool ZPlacedGraphics::contains(const ZGraphicsItem* graphic) const
{
    return m_names.contains(graphic);
}

// Undoes add() from the recorded data alone: the graphic serves only as a key here and is not
// asked for its file, parent or value. Unknown graphics are ignored.
void ZPlacedGraphics::remove(const ZGraphicsItem* graphic)
{
    const auto found = m_names.constFind(graphic);
    if (found == m_names.cend())
        return;
    ++m_layoutRevision;
    // Copied, because erasing the entry destroys the string it holds.
    const QString filename = found.value().filename;
    m_names.erase(found);
    footprintsChanged();
    auto count = m_counts.find(filename);
    if (count != m_counts.end() && --count.value() <= 0)
        m_counts.erase(count);
    if (auto copies = m_byName.find(filename); copies != m_byName.end()) {
        copies->remove(const_cast<ZGraphicsItem*>(graphic));
        if (copies->isEmpty())
            m_byName.erase(copies);
    }
    // A null parent on record means the graphic was entered as top-level, and so has a place in
    // the stacking order to give up.
    const QGraphicsItem* parent = m_parentOf.take(graphic);
    if (parent) {
        --m_innerCount;
        auto children = m_parents.find(parent);
        if (children != m_parents.end() && --children.value() <= 0)
            m_parents.erase(children);
    } else {
        dropTopLevel(graphic);
    }
}

// Moves every graphic of the old name to the new one, joining those already there: with 2 copies
// under the old name and 3 under the new, the new count is 5. Stacking and footprints do not
// depend on the name and stay as they are.
void ZPlacedGraphics::renamed(const QString& oldName, const QString& newName)
{
    if (oldName == newName)
        return;
    const QList<ZGraphicsItem*> graphics = m_byName.take(oldName).all();
    for (ZGraphicsItem* graphic : graphics) {
        m_byName[newName].insert(graphic);
        m_names[graphic].filename = newName;
    }
    if (const int moved = m_counts.take(oldName))
        m_counts[newName] += moved;
}

// Enters the graphic anew under its present parent. One that becomes top-level lands on top of the
// board, and one that goes inside another leaves the stacking order.
void ZPlacedGraphics::parentChanged(ZGraphicsItem* graphic)
{
    if (!m_names.contains(graphic))
        return;
    const QString filename = m_names.value(graphic).filename;
    // Asked before remove(), which erases the place this looks up. The value is then reset between
    // remove() and add(), while the graphic is not held, so zValueChanged() ignores the notice.
    const bool wasBoardGraphic = m_orderAt.contains(graphic);
    remove(graphic);
    // Inside another graphic it stacks among that one's children by the
    // order they came in, as they do: the board's value stays behind.
    if (wasBoardGraphic && graphic->parentItem())
        graphic->setZValue(0);
    add(graphic, filename);
}

void ZPlacedGraphics::placeTopLevel(ZGraphicsItem* graphic)
{
    // On top, where the scene puts an item it takes in among others of its value.
    const qreal z = topValue();
    order(graphic, z, m_nextSeq++);
    setValue(graphic, z);
    if (graphic->isInlineEnv()) {
        m_inline.insert(graphic);
        ++m_inlineRevision;
    }
}

void ZPlacedGraphics::dropTopLevel(const ZGraphicsItem* graphic)
{
    unorder(graphic);
    if (m_inline.remove(graphic))
        ++m_inlineRevision;
}

// Puts the graphic into the map and remembers its iterator, so that unorder() can erase it without
// a search. Map iterators survive changes to other entries, but not the clearing in renumber(). A
// graphic must have no key when it gets here, or the old one would stay behind in the map.
void ZPlacedGraphics::order(ZGraphicsItem* graphic, qreal z, std::uint64_t seq) const
{
    m_orderAt.insert(graphic, m_order.emplace(StackKey{z, seq}, graphic).first);
    m_sorted = false;
}

void ZPlacedGraphics::unorder(const ZGraphicsItem* graphic) const
{
    const auto found = m_orderAt.find(graphic);
    if (found == m_orderAt.end())
        return;
    m_order.erase(found.value());
    m_orderAt.erase(found);
    m_sorted = false;
}

void ZPlacedGraphics::setValue(ZGraphicsItem* graphic, qreal z)
{
    // The key is in place first: the notice the value brings finds it unchanged.
    graphic->setZValue(z);
}

// The value for a new topmost graphic: 1 on an empty board, otherwise one above the highest, so 8
// over a top of 7.
qreal ZPlacedGraphics::topValue()
{
    if (m_order.empty())
        return 1;
    // At 2^53 a double no longer changes when 1 is added, so the new graphic would only tie with
    // the top one. Renumbering brings the top down to the number of graphics: with three of them
    // it is 3 and the result 4.
    qreal top = std::prev(m_order.end())->first.z;
    // A value set from outside may leave no room above it.
    if (!std::isfinite(top) || top < 0 || top + 1 == top) {
        renumber();
        top = std::prev(m_order.end())->first.z;
    }
    return top + 1;
}

// Gives the graphics the values 1, 2, 3 and so on in their present order and keeps their sequence
// numbers. Iterators into the map taken before this call are invalid afterwards. The sorted list
// stays good, since the order does not change.
void ZPlacedGraphics::renumber()
{
    std::vector<std::pair<ZGraphicsItem*, std::uint64_t>> graphics;
    graphics.reserve(m_order.size());
    for (const auto& [key, graphic] : m_order)
        graphics.emplace_back(graphic, key.seq);
    m_order.clear();
    qreal z = 0;
    for (const auto& [graphic, seq] : graphics) {
        z += 1;
        m_orderAt.insert(graphic, m_order.emplace_hint(m_order.end(), StackKey{z, seq}, graphic));
    }
    // Done only once all keys are in place. Each notice then finds a matching key and leaves the
    // map alone, which this loop is still walking.
    for (const auto& [key, graphic] : m_order)
        setValue(graphic, key.z);
}

// Gives the graphics values strictly between the sibling and its lower neighbour. They must be out
// of the map already, or one of them could be taken for that neighbour. Three graphics between 3
// and 4 get 3.25, 3.5 and 3.75. On false nothing has been changed, and the caller may try again
// after making room.
bool ZPlacedGraphics::spreadBeneath(
    const QList<std::pair<ZGraphicsItem*, std::uint64_t>>& graphics, Stacking::iterator sibling)
{
    // Evenly over the gap between the sibling and the graphic below it (or
    // the background's value), so that a long run leaves room on both sides.
    const qreal hi = sibling->first.z;
    const qreal lo = sibling == m_order.begin() ? 0 : std::prev(sibling)->first.z;
    if (!std::isfinite(lo) || !std::isfinite(hi))
        return false;
    const qreal parts = qreal(graphics.size() + 1);
    std::vector<qreal> values;
    values.reserve(size_t(graphics.size()));
    qreal last = lo;
    for (qsizetype i = 1; i <= graphics.size(); ++i) {
        const qreal z = lo + (hi - lo) * (qreal(i) / parts);
        // Fails where rounding makes two values equal, and also where there is no gap at all, as
        // with a sibling that ties with its neighbour or is the lowest and has a value of 0 or
        // less.
        if (!(z > last) || !(z < hi))
            return false;
        values.push_back(z);
        last = z;
    }
    // All keys go in before the first value is set, as each value may bring a notice that looks at
    // the map.
    for (qsizetype i = 0; i < graphics.size(); ++i)
        order(graphics.at(i).first, values[size_t(i)], graphics.at(i).second);
    for (qsizetype i = 0; i < graphics.size(); ++i)
        setValue(graphics.at(i).first, values[size_t(i)]);
    return true;
}

// Stacks one top-level graphic beneath another. False means that one of them is not a top-level
// graphic held here; true is also returned when the graphic was below the sibling already and
// nothing moved.
bool ZPlacedGraphics::stackBefore(ZGraphicsItem* graphic, const QGraphicsItem* sibling)
{
    ZGraphicsItem* other = sibling ? held(sibling) : nullptr;
    if (!other || !m_orderAt.contains(graphic) || !m_orderAt.contains(other))
        return false;
    stackBeneath({{graphic, other}});
    return true;
}

// Each pair names a graphic and the sibling it goes beneath; neighbouring pairs with the same
// sibling are handled as one run. With A, B, C, D at 1 to 4, the pairs (C, B) and (D, B) give C
// 1.33 and D 1.67, so the order becomes A, C, D, B.
void ZPlacedGraphics::stackBeneath(const QList<std::pair<ZGraphicsItem*, ZGraphicsItem*>>& moves)
{
    if (m_orderLost)
        resyncFromScene();
    bool changed = false;
    for (qsizetype i = 0; i < moves.size();) {
        ZGraphicsItem* sibling = moves.at(i).second;
        qsizetype end = i + 1;
        while (end < moves.size() && moves.at(end).second == sibling)
            ++end;
        const auto found = sibling ? m_orderAt.constFind(sibling) : m_orderAt.cend();
        // A null sibling, or one that is not top-level here, leaves its whole run where it is.
        if (found == m_orderAt.cend()) {
            i = end;
            continue;
        }
        // Each graphic of the run that stands above the sibling goes
        // directly beneath it, so above the one before: together they end
        // just beneath it in their order. The others stay; a graphic listed
        // twice is beneath the sibling the second time.
        const Stacking::iterator at = found.value();
        QList<std::pair<ZGraphicsItem*, std::uint64_t>> run;
        for (qsizetype k = i; k < end; ++k) {
            ZGraphicsItem* graphic = moves.at(k).first;
            const auto own = m_orderAt.constFind(graphic);
            if (own == m_orderAt.cend() || !(at->first < own.value()->first))
                continue;
            run.append({graphic, own.value()->first.seq});
            // Taken out at once, so that a second mention finds no key and is skipped. The
            // iterator to the sibling stays valid, because the sibling is not above itself and so
            // never joins the run.
            unorder(graphic);
        }
        // After renumbering, the gap below the sibling is exactly 1. The sibling has to be looked
        // up again, as its former iterator is gone.
        if (!run.isEmpty() && !spreadBeneath(run, at)) {
            renumber();
            if (!spreadBeneath(run, m_orderAt.value(sibling))) {
                // Beyond what a unit gap can split: on top, in their order.
                for (const auto& [graphic, seq] : std::as_const(run)) {
                    const qreal z = topValue();
                    order(graphic, z, seq);
                    setValue(graphic, z);
                }
            }
        }
        changed = changed || !run.isEmpty();
        i = end;
    }
    if (changed) {
        ++m_layoutRevision;
        footprintsChanged();
    }
}

// For each given top-level graphic, finds the nearest one above it that is not itself in the list,
// or null if there is none. With A, B, C, D from the bottom and B and C given, the result is (B,
// D), (C, D). Pairs come bottom-most first whatever the order of the input; duplicates and
// graphics without a place are dropped.
QList<std::pair<ZGraphicsItem*, ZGraphicsItem*>> ZPlacedGraphics::nearestAboveEach(
    const QList<ZGraphicsItem*>& graphics) const
{
    if (m_orderLost)
        resyncFromScene();
    std::vector<Stacking::iterator> places;
    places.reserve(size_t(graphics.size()));
    QSet<const ZGraphicsItem*> leaving;
    leaving.reserve(graphics.size());
    for (ZGraphicsItem* graphic : graphics) {
        const auto found = m_orderAt.constFind(graphic);
        if (found != m_orderAt.cend() && !leaving.contains(graphic)) {
            leaving.insert(graphic);
            places.push_back(found.value());
        }
    }
    // Topmost first: the graphic above one that leaves too is already answered.
    std::sort(places.begin(), places.end(), [](const auto& a, const auto& b) { return b->first < a->first; });
    QHash<const ZGraphicsItem*, ZGraphicsItem*> above;
    above.reserve(qsizetype(places.size()));
    QList<std::pair<ZGraphicsItem*, ZGraphicsItem*>> result(qsizetype(places.size()));
    qsizetype slot = result.size();
    for (const Stacking::iterator& place : places) {
        ZGraphicsItem* next = nullptr;
        if (const auto up = std::next(place); up != m_order.end())
            next = leaving.contains(up->second) ? above.value(up->second) : up->second;
        above.insert(place->second, next);
        // Filled from the back, because the walk goes from the top down.
        result[--slot] = {place->second, next};
    }
    return result;
}

// Takes in a value set from outside. The graphic keeps its sequence number, so among equal values
// it still stands by its order of entry.
void ZPlacedGraphics::zValueChanged(const ZGraphicsItem* graphic)
{
    if (!m_names.contains(graphic))
        return;
    const auto found = m_orderAt.constFind(graphic);
    if (found != m_orderAt.cend()) {
        const qreal z = graphic->zValue();
        if (found.value()->first.z == z)
            return; // a value the board gave
        // Read before unorder(), which erases the map entry they come from. The map also supplies
        // the non-const pointer that order() needs.
        ZGraphicsItem* moved = found.value()->second;
        const std::uint64_t seq = found.value()->first.seq;
        unorder(graphic);
        order(moved, z, seq);
    }
    // Inner graphics are ordered by their parent, asked each time.
    ++m_layoutRevision;
    footprintsChanged();
}

void ZPlacedGraphics::stackedBefore(const QGraphicsItem* item, const QGraphicsItem* sibling)
{
    footprintsChanged(); // inner graphics too: their order is part of the list
    if (!item || !sibling || item == sibling || item->parentItem() || sibling->parentItem())
        return; // inner graphics are ordered by their parent, asked each time
    ++m_layoutRevision;
    // The scene broke ties against an item the board does not hold anew:
    // its order stands.
    if (m_names.contains(item))
        m_orderLost = true;
}

// The inline revision also goes up when a graphic that was inline stays so, since its refreshed
// content may differ.
void ZPlacedGraphics::inlineChanged(ZGraphicsItem* graphic)
{
    // Called whenever a graphic was refreshed from its item, which marks it as a board graphic.
    ++m_layoutRevision;
    shownChanged(graphic);
    // Inner graphics are not part of the board's table of inline environments.
    if (!m_names.contains(graphic) || graphic->parentItem())
        return;
    const bool now = graphic->isInlineEnv();
    const bool was = now ? false : m_inline.remove(graphic);
    if (now)
        m_inline.insert(graphic);
    if (now || was)
        ++m_inlineRevision;
}

// Rebuilds the keys from the order in which the scene draws its top-level items. If A and B both
// have value 5 but the scene has B below A, B gets the lower new sequence number and so sorts
// first. Graphics the scene does not list keep their keys, and without a scene the known order
// stands.
void ZPlacedGraphics::resyncFromScene() const
{
    m_orderLost = false;
    if (!m_scene)
        return;
    std::vector<ZGraphicsItem*> graphics;
    graphics.reserve(m_order.size());
    const QList<QGraphicsItem*> all = m_scene->items(Qt::AscendingOrder);
    for (QGraphicsItem* candidate : all) {
        if (candidate->parentItem())
            continue;
        if (ZGraphicsItem* graphic = held(candidate); graphic && m_orderAt.contains(graphic))
            graphics.push_back(graphic);
    }
    // The scene's order stands for the order of entry from here on, so
    // that ties of stacking values fall as the scene lets them.
    for (ZGraphicsItem* graphic : graphics)
        unorder(graphic);
    for (ZGraphicsItem* graphic : graphics)
        order(graphic, graphic->zValue(), m_nextSeq++);
}

// Brings the bottom-most-first list up to date. The check for a lost order comes first, because
// reading the scene again can clear the sorted flag tested next.
void ZPlacedGraphics::ensureSorted() const
{
    if (m_orderLost)
        resyncFromScene();
    if (m_sorted)
        return;
    m_stacked.clear();
    m_stacked.reserve(qsizetype(m_order.size()));
    for (const auto& [key, graphic] : m_order)
        m_stacked.append(graphic);
    m_sorted = true;
}

QList<ZGraphicsItem*> ZPlacedGraphics::boardGraphics() const
{
    ensureSorted();
    return m_stacked;
}

// The set has no order, so the sorted list is filtered by it; a board without inline environments
// skips the sorting.
QList<ZGraphicsItem*> ZPlacedGraphics::inlineEnvironments() const
{
    QList<ZGraphicsItem*> result;
    if (m_inline.isEmpty())
        return result;
    ensureSorted();
    for (ZGraphicsItem* graphic : std::as_const(m_stacked)) {
        if (m_inline.contains(graphic))
            result.append(graphic);
    }
    return result;
}

// Appends a graphic and the held ones inside it, at any depth, topmost first. A parent P with C1
// and C2 in front, C2 the higher, and B1 behind gives C2, C1, P, B1. A child that is not held is
// passed over together with what it contains.
void ZPlacedGraphics::appendTopmostFirst(ZGraphicsItem* graphic, QList<ZGraphicsItem*>* out) const
{
    if (!m_parents.contains(graphic)) {
        out->append(graphic);
        return;
    }
    // Children come in stacking order, bottom-most first; those that stack
    // behind their parent are drawn before it.
    const QList<QGraphicsItem*> children = graphic->childItems();
    const auto behind
        = [](const QGraphicsItem* child) { return bool(child->flags() & QGraphicsItem::ItemStacksBehindParent); };
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        if (ZGraphicsItem* child = behind(*it) ? nullptr : held(*it))
            appendTopmostFirst(child, out);
    }
    out->append(graphic);
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        if (ZGraphicsItem* child = behind(*it) ? held(*it) : nullptr)
            appendTopmostFirst(child, out);
    }
}

QList<ZGraphicsItem*> ZPlacedGraphics::allGraphicsTopmostFirst() const
{
    ensureSorted();
    QList<ZGraphicsItem*> result;
    result.reserve(m_names.size());
    for (auto it = m_stacked.crbegin(); it != m_stacked.crend(); ++it)
        appendTopmostFirst(*it, &result);
    return result;
}

// Copies whose item is gone or now carries another name do not count. With one copy or none left
// the answer needs no ordering; only several copies cost a walk over the whole board.
ZGraphicsItem* ZPlacedGraphics::topmostShowing(const QString& filename) const
{
    QList<ZGraphicsItem*> copies = showing(filename);
    copies.removeIf([&filename](const ZGraphicsItem* g) { return !g->item() || g->item()->filename != filename; });
    if (copies.size() <= 1)
        return copies.value(0);
    const QSet<ZGraphicsItem*> wanted(copies.cbegin(), copies.cend());
    const QList<ZGraphicsItem*> all = allGraphicsTopmostFirst();
    for (ZGraphicsItem* graphic : all) {
        if (wanted.contains(graphic))
            return graphic;
    }
    return nullptr;
}

QList<ZGraphicsItem*> ZPlacedGraphics::showing(const QString& filename) const
{
    const auto copies = m_byName.constFind(filename);
    return copies == m_byName.cend() ? QList<ZGraphicsItem*>() : copies->all();
}

QSet<QString> ZPlacedGraphics::filenames() const
{
    QSet<QString> names;
    for (auto it = m_counts.cbegin(); it != m_counts.cend(); ++it)
        names.insert(it.key());
    return names;
}

// A rectangle already marked unknown needs no second entry in the list of moved graphics. Without
// valid footprints none is needed either, as the rebuild measures whatever is unknown.
void ZPlacedGraphics::geometryChanged(const ZGraphicsItem* graphic)
{
    const auto found = m_names.find(graphic);
    if (found == m_names.end() || !found->sceneRectKnown)
        return;
    found->sceneRectKnown = false;
    if (m_footprintsValid)
        m_moved.append(graphic);
}

// Under rotation or shear the outline itself is mapped, because mapping its bounding rectangle
// would give too much: a circle 10 wide turned by 45 degrees would measure about 14.1.
QRectF ZPlacedGraphics::measure(const ZGraphicsItem* graphic) const
{
    const QTransform toScene = graphic->sceneTransform();
    if (toScene.isRotating())
        return toScene.map(graphic->shape()).boundingRect();
    return toScene.mapRect(graphic->shapeBounds());
}

// Patches the footprints in place while the list is valid and rebuilds them otherwise. Footprints,
// bounds and the index table share one numbering, topmost first. A rebuild reuses the rectangles
// still known, so only new and moved graphics are measured.
void ZPlacedGraphics::ensureFootprints() const
{
    if (m_footprintsValid) {
        for (const ZGraphicsItem* graphic : std::as_const(m_moved)) {
            const auto found = m_names.find(graphic);
            const qsizetype at = m_footprintAt.value(graphic, -1);
            if (found == m_names.end() || found->sceneRectKnown || at < 0)
                continue;
            found->sceneRect = measure(graphic);
            found->sceneRectKnown = true;
            m_footprints[at].footprint.sceneRect = found->sceneRect;
            m_bounds[size_t(at)] = boundsOf(found->sceneRect, m_footprints.at(at).holdsInner);
            // The grid still files this footprint under its old cells, so it is also put on the
            // list that each query checks. The stale cells do no harm, since the current bounds
            // decide.
            m_everywhere.push_back(at);
        }
        // Once too many footprints bypass the grid it is built anew: above 64 of them, or above
        // 250 on a board of 4000. Requiring a move keeps boards with many groups, which are on
        // that list for good, from rebuilding at every query.
        if (!m_moved.isEmpty() && m_everywhere.size() > std::max<size_t>(64, m_bounds.size() / 16))
            buildGrid();
        m_moved.clear();
        for (const ZGraphicsItem* graphic : std::as_const(m_reshown)) {
            const auto found = m_names.find(graphic);
            const qsizetype at = m_footprintAt.value(graphic, -1);
            if (found != m_names.end() && at >= 0)
                m_footprints[at].footprint.shown = entryShown(found.value());
        }
        m_reshown.clear();
        return;
    }
    m_moved.clear();
    m_reshown.clear();
    ensureSorted();
    m_footprints.clear();
    m_footprints.reserve(m_stacked.size());
    m_footprintAt.clear();
    m_footprintAt.reserve(m_stacked.size());
    m_bounds.clear();
    m_bounds.reserve(size_t(m_stacked.size()));
    for (auto it = m_stacked.crbegin(); it != m_stacked.crend(); ++it) {
        ZGraphicsItem* graphic = *it;
        Kept kept;
        kept.footprint.graphic = graphic;
        kept.holdsInner = m_parents.contains(graphic);
        const auto found = m_names.find(graphic);
        if (found != m_names.end()) {
            if (!found->sceneRectKnown) {
                found->sceneRect = measure(graphic);
                found->sceneRectKnown = true;
            }
            kept.footprint.sceneRect = found->sceneRect;
            kept.footprint.shown = entryShown(found.value());
        }
        m_footprintAt.insert(graphic, m_footprints.size());
        m_footprints.append(kept);
        m_bounds.push_back(boundsOf(kept.footprint.sceneRect, kept.holdsInner));
    }
    buildGrid();
    m_footprintsValid = true;
}

// Returns the footprints that overlap the area, topmost first. The grid only narrows down the
// candidates; each is then tested against its exact bounds.
QList<ZPlacedGraphics::Footprint> ZPlacedGraphics::meeting(const QRectF& area) const
{
    ensureFootprints();
    QList<Footprint> result;
    QList<ZGraphicsItem*> group;
    const Bounds wanted = boundsOf(area);
    const auto visit = [&](size_t i) {
        const Bounds& bounds = m_bounds[i];
        // A plain graphic is settled by its stored bounds. For one with others inside, those
        // bounds cover only itself, and what it holds may lie elsewhere, so the group is always
        // opened.
        if (!bounds.holdsInner) {
            if (meets(bounds, wanted))
                result.append(m_footprints.at(qsizetype(i)).footprint);
            return;
        }
        // The graphics inside are ordered and placed by their parent: asked each time.
        const Kept& kept = m_footprints.at(qsizetype(i));
        group.clear();
        appendTopmostFirst(kept.footprint.graphic, &group);
        for (ZGraphicsItem* graphic : std::as_const(group)) {
            if (graphic == kept.footprint.graphic) {
                if (meets(bounds, wanted))
                    result.append(kept.footprint);
                continue;
            }
            const QRectF rect = measure(graphic);
            if (rect.intersects(area))
                result.append(Footprint{graphic, rect, shownNow(graphic), true});
        }
    };
    // The footprints of the cells the area reaches into, marked once each
    // and then visited in list order.
    const auto mark = [this](size_t at) { m_marks[at >> 6] |= std::uint64_t(1) << (at & 63); };
    CellRange range;
    if (cellsOf(wanted, &range)) {
        for (int y = range.top; y <= range.bottom; ++y) {
            for (int x = range.left; x <= range.right; ++x) {
                const size_t c = size_t(y) * size_t(m_gridSide) + size_t(x);
                for (std::uint32_t k = m_cellStart[c]; k < m_cellStart[c + 1]; ++k)
                    mark(m_cellItems[k]);
            }
        }
        for (const qsizetype at : m_everywhere)
            mark(size_t(at));
    } else {
        // An area with an infinite or undefined edge has no cells, so every footprint is tested.
        for (size_t at = 0; at < m_bounds.size(); ++at)
            mark(at);
    }
    for (size_t word = 0; word < m_marks.size(); ++word) {
        // Taking the word also clears it, leaving the marks empty for the next query. Going from
        // the lowest bit up keeps the list order.
        std::uint64_t bits = std::exchange(m_marks[word], 0);
        while (bits) {
            const size_t i = word * 64 + size_t(std::countr_zero(bits));
            bits &= bits - 1;
            visit(i);
        }
    }
    return result;
}

// Finds the range of cells the bounds touch, both ends included. False means they cannot be filed
// by cell: they belong to a group, or an edge is not finite.
bool ZPlacedGraphics::cellsOf(const Bounds& bounds, CellRange* range) const
{
    if (m_gridSide <= 0 || bounds.holdsInner || !std::isfinite(bounds.left) || !std::isfinite(bounds.right)
        || !std::isfinite(bounds.top) || !std::isfinite(bounds.bottom))
        return false;
    const auto cell = [this](qreal offset, qreal size) {
        const qreal at = offset / size;
        // Positions off the grid count as the border cell. With 4 cells of width 10 from 0, bounds
        // from 25 to 95 take cells 2 to 3. Written this way the test also catches NaN, and
        // limiting the upper end before the cast keeps huge values out of int.
        if (!(at >= 0))
            return 0;
        return at >= qreal(m_gridSide) ? m_gridSide - 1 : int(at);
    };
    range->left = cell(bounds.left - m_gridLeft, m_cellWidth);
    range->right = cell(bounds.right - m_gridLeft, m_cellWidth);
    range->top = cell(bounds.top - m_gridTop, m_cellHeight);
    range->bottom = cell(bounds.bottom - m_gridTop, m_cellHeight);
    return true;
}

// Files the footprints into a square grid over their common extent. Those moved since the last
// build return to cells, while groups and non-finite bounds go on the list checked by each query.
void ZPlacedGraphics::buildGrid() const
{
    m_everywhere.clear();
    m_marks.assign((m_bounds.size() + 63) / 64, 0);
    m_gridSide = 0;
    bool any = false;
    qreal left = 0;
    qreal top = 0;
    qreal right = 0;
    qreal bottom = 0;
    for (const Bounds& b : m_bounds) {
        if (b.holdsInner || !std::isfinite(b.left) || !std::isfinite(b.right) || !std::isfinite(b.top)
            || !std::isfinite(b.bottom))
            continue;
        left = any ? std::min(left, b.left) : b.left;
        top = any ? std::min(top, b.top) : b.top;
        right = any ? std::max(right, b.right) : b.right;
        bottom = any ? std::max(bottom, b.bottom) : b.bottom;
        any = true;
    }
    // About four footprints to a cell on a board filled evenly.
    const int side = std::clamp(int(std::ceil(std::sqrt(qreal(m_bounds.size()) / 4))), 1, 256);
    m_gridLeft = left;
    m_gridTop = top;
    // A board without extent in one direction gets cells of size 1, so that cellsOf() never
    // divides by zero.
    m_cellWidth = right > left ? (right - left) / side : 1;
    m_cellHeight = bottom > top ? (bottom - top) / side : 1;
    if (!(m_cellWidth > 0) || !std::isfinite(m_cellWidth))
        m_cellWidth = 1;
    if (!(m_cellHeight > 0) || !std::isfinite(m_cellHeight))
        m_cellHeight = 1;
    // Has to be set before the loops below, as cellsOf() refuses everything while the side is 0.
    m_gridSide = side;
    // Counted first, then filled: one array for all cells.
    const size_t cells = size_t(side) * size_t(side);
    m_cellStart.assign(cells + 1, 0);
    CellRange range;
    for (size_t at = 0; at < m_bounds.size(); ++at) {
        if (!cellsOf(m_bounds[at], &range))
            continue;
        for (int y = range.top; y <= range.bottom; ++y) {
            for (int x = range.left; x <= range.right; ++x)
                ++m_cellStart[size_t(y) * size_t(side) + size_t(x) + 1];
        }
    }
    // Each count was stored one place further on, so the running sum turns them into start
    // positions: counts of 2, 0 and 3 become 0, 2, 2, 5, and cell 2 owns the entries 2 to 4.
    for (size_t c = 0; c < cells; ++c)
        m_cellStart[c + 1] += m_cellStart[c];
    m_cellItems.assign(m_cellStart[cells], 0);
    // A write position per cell, kept apart so that the start positions survive the filling.
    std::vector<std::uint32_t> next(m_cellStart.cbegin(), m_cellStart.cend() - 1);
    for (size_t at = 0; at < m_bounds.size(); ++at) {
        if (!cellsOf(m_bounds[at], &range)) {
            m_everywhere.push_back(qsizetype(at));
            continue;
        }
        for (int y = range.top; y <= range.bottom; ++y) {
            for (int x = range.left; x <= range.right; ++x)
                m_cellItems[next[size_t(y) * size_t(side) + size_t(x)]++] = std::uint32_t(at);
        }
    }
}

// Forgets the remembered visibility; the graphic is listed once and asked again by the next query.
void ZPlacedGraphics::shownChanged(const ZGraphicsItem* graphic)
{
    const auto found = m_names.find(graphic);
    if (found == m_names.end() || !found->shownKnown)
        return;
    found->shownKnown = false;
    if (m_footprintsValid)
        m_reshown.append(graphic);
}

// Effective opacity takes in the ancestors, so a graphic inside a fully transparent one does not
// count as shown. Without a value under key 0 the answer is false.
bool ZPlacedGraphics::shownNow(const ZGraphicsItem* graphic)
{
    return graphic->isVisible() && !qFuzzyIsNull(graphic->effectiveOpacity()) && graphic->data(0).toBool();
}

bool ZPlacedGraphics::entryShown(const Entry& entry) const
{
    if (!entry.shownKnown) {
        entry.shown = shownNow(entry.graphic);
        entry.shownKnown = true;
    }
    return entry.shown;
}

// Turns a rectangle into ordered edges, which meets() relies on: x 10 with width -4 becomes left 6
// and right 10.
ZPlacedGraphics::Bounds ZPlacedGraphics::boundsOf(const QRectF& rect, bool holdsInner)
{
    Bounds b;
    b.left = b.right = rect.x();
    if (rect.width() < 0)
        b.left += rect.width();
    else
        b.right += rect.width();
    b.top = b.bottom = rect.y();
    if (rect.height() < 0)
        b.top += rect.height();
    else
        b.bottom += rect.height();
    b.holdsInner = holdsInner;
    return b;
}

bool ZPlacedGraphics::meets(const Bounds& a, const Bounds& b)
{
    // An empty rectangle meets nothing; edges that only touch do not meet.
    if (a.left == a.right || b.left == b.right || a.left >= b.right || b.left >= a.right)
        return false;
    if (a.top == a.bottom || b.top == b.bottom || a.top >= b.bottom || b.top >= a.bottom)
        return false;
    return true;
}
