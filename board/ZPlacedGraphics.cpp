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

void ZPlacedGraphics::add(ZGraphicsItem* graphic, const QString& filename)
{
    ++m_layoutRevision;
    if (m_names.contains(graphic))
        remove(graphic);
    footprintsChanged();
    m_names.insert(graphic, Entry{graphic, filename, QRectF(), false});
    ++m_counts[filename];
    m_byName.insert(filename, graphic);
    QGraphicsItem* parent = graphic->parentItem();
    m_parentOf.insert(graphic, parent);
    if (parent)
        ++m_parents[parent];
    else
        placeTopLevel(graphic);
}

bool ZPlacedGraphics::contains(const ZGraphicsItem* graphic) const
{
    return m_names.contains(graphic);
}

void ZPlacedGraphics::remove(const ZGraphicsItem* graphic)
{
    const auto found = m_names.constFind(graphic);
    if (found == m_names.cend())
        return;
    ++m_layoutRevision;
    const QString filename = found.value().filename;
    m_names.erase(found);
    footprintsChanged();
    auto count = m_counts.find(filename);
    if (count != m_counts.end() && --count.value() <= 0)
        m_counts.erase(count);
    m_byName.remove(filename, const_cast<ZGraphicsItem*>(graphic));
    const QGraphicsItem* parent = m_parentOf.take(graphic);
    if (parent) {
        auto children = m_parents.find(parent);
        if (children != m_parents.end() && --children.value() <= 0)
            m_parents.erase(children);
    } else {
        dropTopLevel(graphic);
    }
    m_lastVisible.removeAll(const_cast<ZGraphicsItem*>(graphic));
}

void ZPlacedGraphics::renamed(const QString& oldName, const QString& newName)
{
    if (oldName == newName)
        return;
    const QList<ZGraphicsItem*> graphics = m_byName.values(oldName);
    for (ZGraphicsItem* graphic : graphics) {
        m_byName.remove(oldName, graphic);
        m_byName.insert(newName, graphic);
        m_names[graphic].filename = newName;
    }
    if (const int moved = m_counts.take(oldName))
        m_counts[newName] += moved;
}

void ZPlacedGraphics::parentChanged(ZGraphicsItem* graphic)
{
    if (!m_names.contains(graphic))
        return;
    const QString filename = m_names.value(graphic).filename;
    remove(graphic);
    add(graphic, filename);
}

void ZPlacedGraphics::placeTopLevel(ZGraphicsItem* graphic)
{
    // The scene puts an item it takes in above the others of its stacking value.
    m_position.insert(graphic, m_insertion.size());
    m_insertion.append(graphic);
    m_sorted = false;
    if (graphic->isInlineEnv()) {
        m_inline.insert(graphic);
        ++m_inlineRevision;
    }
}

void ZPlacedGraphics::dropTopLevel(const ZGraphicsItem* graphic)
{
    // A hole, so that emptying a board of many graphics is not quadratic.
    const qsizetype at = m_position.take(graphic);
    if (at >= 0 && at < m_insertion.size() && m_insertion.at(at) == graphic) {
        m_insertion[at] = nullptr;
        ++m_holes;
    }
    m_sorted = false;
    if (m_holes > 64 && 2 * m_holes > m_insertion.size())
        compact();
    if (m_inline.remove(graphic))
        ++m_inlineRevision;
}

void ZPlacedGraphics::stackedBefore(const QGraphicsItem* item, const QGraphicsItem* sibling)
{
    footprintsChanged(); // inner graphics too: their order is part of the list
    if (!item || !sibling || item == sibling || item->parentItem() || sibling->parentItem())
        return; // inner graphics are ordered by their parent, asked each time
    ++m_layoutRevision;
    ZGraphicsItem* graphic = held(item);
    if (!graphic)
        return;
    ZGraphicsItem* other = held(sibling);
    if (!other) {
        m_orderLost = true;
        return;
    }
    // As the scene does: the item moves down to just beneath its sibling,
    // and only when it stood above it.
    const qsizetype below = m_position.value(other, -1);
    const qsizetype at = m_position.value(graphic, -1);
    if (below < 0 || at <= below)
        return;
    m_insertion.move(at, below);
    for (qsizetype i = below; i <= at; ++i) {
        if (ZGraphicsItem* moved = m_insertion.at(i))
            m_position.insert(moved, i);
    }
    m_sorted = false;
}

void ZPlacedGraphics::restoredBeneath(const QList<std::pair<ZGraphicsItem*, const QGraphicsItem*>>& restored)
{
    footprintsChanged();
    ++m_layoutRevision;
    // Each restored graphic by its sibling, in the given order; the lowest
    // sibling's place is where the list starts to change.
    QHash<const QGraphicsItem*, QList<ZGraphicsItem*>> beneath;
    QSet<const ZGraphicsItem*> placed;
    qsizetype lowestSibling = m_insertion.size();
    qsizetype lowestRestored = m_insertion.size();
    bool oneByOne = false;
    for (const auto& [graphic, sibling] : restored) {
        const qsizetype at = m_position.value(graphic, -1);
        if (at < 0 || graphic->parentItem()) {
            oneByOne = true;
            break;
        }
        lowestRestored = std::min(lowestRestored, at);
        if (!sibling)
            continue;
        const qsizetype below = m_position.value(static_cast<const ZGraphicsItem*>(held(sibling)), -1);
        if (below < 0 || sibling->parentItem()) {
            oneByOne = true;
            break;
        }
        lowestSibling = std::min(lowestSibling, below);
        beneath[sibling].append(graphic);
        placed.insert(graphic);
    }
    // The pass holds when the restored graphics are the topmost entries and
    // no sibling is one of them; otherwise each step is followed as it was made.
    if (!oneByOne) {
        QSet<const ZGraphicsItem*> all;
        for (const auto& entry : restored)
            all.insert(entry.first);
        for (qsizetype i = lowestRestored; i < m_insertion.size() && !oneByOne; ++i) {
            if (m_insertion.at(i) && !all.contains(m_insertion.at(i)))
                oneByOne = true;
        }
        for (auto it = beneath.cbegin(); it != beneath.cend() && !oneByOne; ++it)
            oneByOne = all.contains(static_cast<const ZGraphicsItem*>(held(it.key())));
    }
    if (oneByOne) {
        for (const auto& [graphic, sibling] : restored) {
            if (sibling)
                stackedBefore(graphic, sibling);
        }
        return;
    }
    if (beneath.isEmpty())
        return;
    // From the lowest sibling up: each sibling's restored graphics just
    // beneath it, then the restored graphics that stay on top, in their order.
    QList<ZGraphicsItem*> tail;
    tail.reserve(m_insertion.size() - lowestSibling);
    for (qsizetype i = lowestSibling; i < m_insertion.size(); ++i) {
        ZGraphicsItem* graphic = m_insertion.at(i);
        if (!graphic) {
            --m_holes;
            continue;
        }
        if (placed.contains(graphic))
            continue;
        if (const auto found = beneath.constFind(graphic); found != beneath.cend())
            tail.append(found.value());
        tail.append(graphic);
    }
    m_insertion.resize(lowestSibling);
    m_insertion.append(tail);
    for (qsizetype i = lowestSibling; i < m_insertion.size(); ++i)
        m_position.insert(m_insertion.at(i), i);
    m_sorted = false;
}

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

void ZPlacedGraphics::compact() const
{
    m_insertion.removeAll(nullptr);
    m_holes = 0;
    for (qsizetype i = 0; i < m_insertion.size(); ++i)
        m_position.insert(m_insertion.at(i), i);
}

void ZPlacedGraphics::resyncFromScene() const
{
    m_orderLost = false;
    if (!m_scene)
        return;
    QList<ZGraphicsItem*> order;
    order.reserve(m_insertion.size());
    const QList<QGraphicsItem*> all = m_scene->items(Qt::AscendingOrder);
    for (QGraphicsItem* candidate : all) {
        if (candidate->parentItem())
            continue;
        if (ZGraphicsItem* graphic = held(candidate))
            order.append(graphic);
    }
    // The scene's order stands for the insertion order from here on: the
    // board gives its graphics no stacking values of their own.
    m_insertion = order;
    m_holes = 0;
    m_position.clear();
    for (qsizetype i = 0; i < m_insertion.size(); ++i)
        m_position.insert(m_insertion.at(i), i);
    m_stacked = order;
    m_sorted = true;
}

void ZPlacedGraphics::ensureSorted() const
{
    if (m_orderLost) {
        resyncFromScene();
        return;
    }
    if (m_sorted)
        return;
    m_stacked = m_insertion;
    m_stacked.removeAll(nullptr);
    // Each stacking value read once, so that sorting a large board compares
    // within one array instead of reaching into every graphic again and again.
    std::vector<std::pair<qreal, ZGraphicsItem*>> keyed;
    keyed.reserve(size_t(m_stacked.size()));
    for (ZGraphicsItem* graphic : std::as_const(m_stacked))
        keyed.emplace_back(graphic->zValue(), graphic);
    const auto byValue = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (!std::is_sorted(keyed.cbegin(), keyed.cend(), byValue)) {
        std::stable_sort(keyed.begin(), keyed.end(), byValue);
        for (size_t i = 0; i < keyed.size(); ++i)
            m_stacked[qsizetype(i)] = keyed[i].second;
    }
    m_sorted = true;
}

QList<ZGraphicsItem*> ZPlacedGraphics::boardGraphics() const
{
    ensureSorted();
    return m_stacked;
}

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

ZGraphicsItem* ZPlacedGraphics::topmostShowing(const QString& filename) const
{
    QList<ZGraphicsItem*> copies = m_byName.values(filename);
    copies.removeIf([&filename](const ZGraphicsItem* g) { return !g->item || g->item->filename != filename; });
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
    return m_byName.values(filename);
}

QSet<QString> ZPlacedGraphics::filenames() const
{
    QSet<QString> names;
    for (auto it = m_counts.cbegin(); it != m_counts.cend(); ++it)
        names.insert(it.key());
    return names;
}

void ZPlacedGraphics::geometryChanged(const ZGraphicsItem* graphic)
{
    const auto found = m_names.find(graphic);
    if (found == m_names.end() || !found->sceneRectKnown)
        return;
    found->sceneRectKnown = false;
    if (m_footprintsValid)
        m_moved.append(graphic);
}

QRectF ZPlacedGraphics::measure(const ZGraphicsItem* graphic) const
{
    const QTransform toScene = graphic->sceneTransform();
    if (toScene.isRotating())
        return toScene.map(graphic->shape()).boundingRect();
    return toScene.mapRect(graphic->shapeBounds());
}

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
            m_everywhere.push_back(at);
        }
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

QList<ZPlacedGraphics::Footprint> ZPlacedGraphics::meeting(const QRectF& area) const
{
    ensureFootprints();
    QList<Footprint> result;
    QList<ZGraphicsItem*> group;
    const Bounds wanted = boundsOf(area);
    const auto visit = [&](size_t i) {
        const Bounds& bounds = m_bounds[i];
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
        for (size_t at = 0; at < m_bounds.size(); ++at)
            mark(at);
    }
    for (size_t word = 0; word < m_marks.size(); ++word) {
        std::uint64_t bits = std::exchange(m_marks[word], 0);
        while (bits) {
            const size_t i = word * 64 + size_t(std::countr_zero(bits));
            bits &= bits - 1;
            visit(i);
        }
    }
    return result;
}

bool ZPlacedGraphics::cellsOf(const Bounds& bounds, CellRange* range) const
{
    if (m_gridSide <= 0 || bounds.holdsInner || !std::isfinite(bounds.left) || !std::isfinite(bounds.right)
        || !std::isfinite(bounds.top) || !std::isfinite(bounds.bottom))
        return false;
    const auto cell = [this](qreal offset, qreal size) {
        const qreal at = offset / size;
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
    m_cellWidth = right > left ? (right - left) / side : 1;
    m_cellHeight = bottom > top ? (bottom - top) / side : 1;
    if (!(m_cellWidth > 0) || !std::isfinite(m_cellWidth))
        m_cellWidth = 1;
    if (!(m_cellHeight > 0) || !std::isfinite(m_cellHeight))
        m_cellHeight = 1;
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
    for (size_t c = 0; c < cells; ++c)
        m_cellStart[c + 1] += m_cellStart[c];
    m_cellItems.assign(m_cellStart[cells], 0);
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

void ZPlacedGraphics::shownChanged(const ZGraphicsItem* graphic)
{
    const auto found = m_names.find(graphic);
    if (found == m_names.end() || !found->shownKnown)
        return;
    found->shownKnown = false;
    if (m_footprintsValid)
        m_reshown.append(graphic);
}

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
