// The board's share of controller input: d-pad selection with its step-back
// history, A and B, panning with the sticks, zooming with the triggers, and
// the navigation buttons that go to the board's routes and playlists.
#include "ZEnvironmentView.h"

#include "ZBoardNavigation.h"
#include "ZDpadSelect.h"
#include "ZGraphicsItem.h"
#include "ZItem.h"
#include "ZLogging.h"
#include "ZPlacedGraphics.h"

#include <QGraphicsScene>
#include <QMetaEnum>
#include <QPainterPath>
#include <QScrollBar>

#include <cmath>

namespace {

// QGraphicsItemGroup's type: the container of an inline environment's items.
constexpr int GroupItemType = 10;
constexpr int CoarsePanPx = 45;
constexpr int FinePanPx = 8;
constexpr double ZoomStepPerCall = 0.04;
// Trigger readings below this count as rest, but gamepadZoom returns early only when both are
// below it.
constexpr float TriggerRest = 0.05f;
constexpr int ViewMarginPx = 30;

bool isBoardItem(const QGraphicsItem* item)
{
    // Data slot 0 holds the mark of a board item; a null item or an unset slot gives false.
    return item && item->data(0).toBool();
}

// Gives an empty name for a null item, for one that is not a ZGraphicsItem (a group, say) and for
// a graphic without an item, so callers need no check of their own.
QString itemFileName(const QGraphicsItem* item)
{
    const auto* graphic = dynamic_cast<const ZGraphicsItem*>(item);
    return graphic && graphic->item() ? graphic->item()->filename : QString();
}

// The result is upright in scene coordinates, so for a turned item it covers more than the shape
// itself. The item must not be null.
QRectF sceneShapeRect(const QGraphicsItem* item)
{
    return item->mapToScene(item->shape()).boundingRect();
}

// Whether the graphic's shape meets `area` (scene coordinates). Unturned,
// the shape's picture and label rectangles map to scene rectangles and
// are tested as such; a turned one has its mapped shape tested.
bool shapeMeets(const ZGraphicsItem* item, const QRectF& area)
{
    const QTransform toScene = item->sceneTransform();
    // Qt does not count a half turn as rotating. The rectangles stay upright then, so the cheaper
    // test below still holds.
    if (toScene.isRotating())
        return item->mapToScene(item->shape()).intersects(area);
    return (item->pictureItem() && toScene.mapRect(item->pictureRect()).intersects(area))
        || (item->labelItem() && toScene.mapRect(item->labelRect()).intersects(area));
}

// The 0 for other keys matches none of the four d-pad keys, so it cannot be taken for a step back.
int oppositeKey(int key)
{
    switch (key) {
    case Qt::Key_Left:
        return Qt::Key_Right;
    case Qt::Key_Right:
        return Qt::Key_Left;
    case Qt::Key_Up:
        return Qt::Key_Down;
    case Qt::Key_Down:
        return Qt::Key_Up;
    default:
        return 0;
    }
}

int squaredStep(float value, int scale)
{
    return int(std::lround(double(scale) * double(value) * std::fabs(double(value))));
}

} // namespace

QPoint ZEnvironmentView::gamepadViewportCentre() const
{
    // Pixels run from 0 to width - 1, so a view 801 pixels wide has its centre at 400.
    return QPoint((viewport()->width() - 1) / 2, (viewport()->height() - 1) / 2);
}

// The scene's selection is the controller's focus, with no separate record, so a mouse selection
// moves it too. With several items selected, the first board item in Qt's list is taken.
QGraphicsItem* ZEnvironmentView::gamepadFocusItem() const
{
    if (!scene())
        return nullptr;
    const QList<QGraphicsItem*> selected = scene()->selectedItems();
    for (QGraphicsItem* item : selected) {
        if (isBoardItem(item))
            return item;
    }
    return nullptr;
}

// Gathers the visible candidates, narrows them to the selection's scope, then either steps back
// along the history or has ZDpadSelect pick by direction. A press that finds no target leaves the
// selection as it is.
void ZEnvironmentView::gamepadDpadPressed(Qt::Key key)
{
    QPointF direction;
    switch (key) {
    case Qt::Key_Left:
        direction = QPointF(-1, 0);
        break;
    case Qt::Key_Up:
        direction = QPointF(0, -1);
        break;
    case Qt::Key_Right:
        direction = QPointF(1, 0);
        break;
    case Qt::Key_Down:
        direction = QPointF(0, 1);
        break;
    default:
        return;
    }
    if (!scene())
        return;
    QGraphicsItem* focus = gamepadFocusItem();
    const QRectF visible = mapToScene(viewport()->rect()).boundingRect();
    const bool focusVisible = focus && sceneShapeRect(focus).intersects(visible);

    // The visible board items by shape, topmost first, from the footprints
    // the board keeps of its graphics: only the graphics whose footprint
    // meets the view are looked at, whether each may be picked is kept with
    // its footprint, and only a shape across the edge of the view needs the
    // exact test.
    QList<QGraphicsItem*> candidates;
    // Runs parallel to candidates, as rects does to scoped below: the index that pick returns is
    // used on both, so they must be filled together.
    QList<QRectF> candidateRects;
    const QList<ZPlacedGraphics::Footprint> meeting = placed->meeting(visible);
    candidates.reserve(meeting.size());
    candidateRects.reserve(meeting.size());
    bool anyInner = false;
    for (const ZPlacedGraphics::Footprint& footprint : meeting) {
        ZGraphicsItem* item = footprint.graphic;
        if (item == focus || !footprint.shown)
            continue;
        // A footprint wholly inside the view settles the matter without the shape test, as the
        // cheap check comes first.
        if (!visible.contains(footprint.sceneRect) && !shapeMeets(item, visible))
            continue;
        candidates.append(item);
        candidateRects.append(footprint.sceneRect);
        anyInner = anyInner || footprint.inner;
    }
    QList<QGraphicsItem*> scoped;
    QList<QRectF> rects;
    if (!anyInner && !(focusVisible && focus->parentItem())) {
        // No containers among the candidates or around the selection: all take part.
        scoped = candidates;
        rects = candidateRects;
    } else {
        // The addresses serve as plain identities for this one call; 0 stands for no parent or no
        // visible selection.
        const auto idOf = [](const QGraphicsItem* item) { return quint64(quintptr(item)); };
        QList<quint64> ids;
        QList<quint64> parentIds;
        for (const QGraphicsItem* c : std::as_const(candidates)) {
            ids.append(idOf(c));
            parentIds.append(c->parentItem() ? idOf(c->parentItem()) : 0);
        }
        const QList<bool> keep = ZDpadSelect::inScope(ids, parentIds, focusVisible ? idOf(focus) : 0,
            focusVisible && focus->parentItem() ? idOf(focus->parentItem()) : 0);
        for (int i = 0; i < candidates.size(); ++i) {
            if (keep.at(i)) {
                scoped.append(candidates.at(i));
                rects.append(candidateRects.at(i));
            }
        }
    }
    if (scoped.isEmpty())
        return;

    const QString fromName = focus ? itemFileName(focus) : QString();
    // A selection changed by other means (the mouse, a deletion) breaks the chain of steps.
    if (!m_dpadHistory.isEmpty() && m_dpadHistory.last().toItem != fromName)
        m_dpadHistory.clear();

    QGraphicsItem* chosen = nullptr;
    // Pressing the opposite key undoes the last step: after Right from A to B and Right to C, Left
    // returns to B and Left again to A, whatever the geometry would choose. Taking the entry off,
    // not adding a new one, is what lets the chain unwind.
    if (focusVisible && !m_dpadHistory.isEmpty() && key == oppositeKey(m_dpadHistory.last().key)) {
        const QString back = m_dpadHistory.last().fromItem;
        // The graphics showing that item are few: the candidates are only
        // compared with them, not each read for its item's name.
        const QList<ZGraphicsItem*> showingBack = placed->showing(back);
        // The candidates are topmost first, so where several graphics show the item, the uppermost
        // one in scope is chosen.
        for (QGraphicsItem* c : std::as_const(scoped)) {
            if (showingBack.contains(c)) {
                chosen = c;
                break;
            }
        }
        // If the earlier item is out of view or out of scope, the history is dropped and the press
        // becomes an ordinary directional pick.
        if (chosen)
            m_dpadHistory.removeLast();
        else
            m_dpadHistory.clear();
    }

    if (!chosen) {
        // With no visible selection, the search starts at the view's centre, from a rectangle of
        // size -1 by -1, which Qt treats as invalid.
        const QRectF from
            = focusVisible ? sceneShapeRect(focus) : QRectF(mapToScene(gamepadViewportCentre()), QSizeF(-1, -1));
        const bool debug = lcNav().isDebugEnabled();
        QList<QString> explanations;
        const int index = ZDpadSelect::pick(rects, from, direction, focusVisible, debug ? &explanations : nullptr);
        if (debug) {
            qCDebug(lcNav).noquote() << "dpad" << QMetaEnum::fromType<Qt::Key>().valueToKey(key) << "from"
                                     << (focusVisible ? fromName : QStringLiteral("<viewport centre>")) << "origin"
                                     << from;
            for (int i = 0; i < scoped.size(); ++i) {
                qCDebug(lcNav).noquote() << (i == index ? QStringLiteral("  → ") : QStringLiteral("    "))
                                         << itemFileName(scoped.at(i)) << rects.at(i) << explanations.value(i);
            }
        }
        if (index < 0)
            return;
        chosen = scoped.at(index);
        // A step that began at the view's centre has no item to return to, so it starts the
        // history afresh.
        if (focusVisible)
            m_dpadHistory.append(DpadHistoryEntry{fromName, itemFileName(chosen), int(key)});
        else
            m_dpadHistory.clear();
    }
    while (m_dpadHistory.size() > DpadHistoryLimit)
        m_dpadHistory.removeFirst();
    // Clearing first leaves the chosen item as the sole selection, which gamepadFocusItem relies
    // on to find it at the next press.
    scene()->clearSelection();
    chosen->setSelected(true);
    bringDpadChoiceIntoView(chosen, key);
}

void ZEnvironmentView::bringDpadChoiceIntoView(QGraphicsItem* chosen, Qt::Key key)
{
    const QRectF r = sceneShapeRect(chosen);
    const QRect q = mapFromScene(r).boundingRect();
    const QRect vp = viewport()->rect();
    const QRect inner = vp.adjusted(ViewMarginPx, ViewMarginPx, -ViewMarginPx, -ViewMarginPx);
    // An item already inside the margins causes no scrolling, so short steps leave the view still.
    if (inner.contains(q))
        return;
    // With margins of 30, a view 1000 pixels wide can show at most 940 pixels of an item whole.
    if (q.width() > vp.width() - 2 * ViewMarginPx || q.height() > vp.height() - 2 * ViewMarginPx) {
        // Too big to show whole: its entering edge goes 20 % into the view.
        QPointF c = mapToScene(gamepadViewportCentre());
        const QRectF s = mapToScene(vp).boundingRect();
        switch (key) {
        case Qt::Key_Left:
            c.setX(r.right() - 0.3 * s.width());
            break;
        case Qt::Key_Up:
            c.setY(r.bottom() - 0.3 * s.height());
            break;
        case Qt::Key_Right:
            // With the item's left edge at 0 and a view 1000 wide, the centre goes to 300 and the
            // view spans -200 to 800, which puts the edge 200 in. The other axis keeps its present
            // centre.
            c.setX(r.left() + 0.3 * s.width());
            break;
        default:
            c.setY(r.top() + 0.3 * s.height());
            break;
        }
        centerOn(c);
        return;
    }
    ensureVisible(r, ViewMarginPx, ViewMarginPx);
}

void ZEnvironmentView::gamepadActivateFocused()
{
    // The cast yields null for no selection and for a selected group, and the press then does
    // nothing.
    if (auto* graphic = dynamic_cast<ZGraphicsItem*>(gamepadFocusItem()))
        graphic->activate();
}

// Goes up one level: a selected item inside a group hands the selection to that group, and with no
// such item the selection is cleared.
void ZEnvironmentView::gamepadBack()
{
    if (!scene())
        return;
    const QList<QGraphicsItem*> selected = scene()->selectedItems();
    for (QGraphicsItem* item : selected) {
        QGraphicsItem* parent = item->parentItem();
        if (isBoardItem(item) && parent && parent->type() == GroupItemType) {
            scene()->clearSelection();
            parent->setSelected(true);
            return;
        }
    }
    scene()->clearSelection();
}

void ZEnvironmentView::gamepadPan(float x, float y)
{
    // QScrollBar clamps the value to its range, so panning stops at the ends without a check here.
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + squaredStep(x, CoarsePanPx));
    verticalScrollBar()->setValue(verticalScrollBar()->value() + squaredStep(y, CoarsePanPx));
}

void ZEnvironmentView::gamepadFinePan(float x, float y)
{
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + squaredStep(x, FinePanPx));
    verticalScrollBar()->setValue(verticalScrollBar()->value() + squaredStep(y, FinePanPx));
}

void ZEnvironmentView::gamepadZoom(float left, float right)
{
    if (left < TriggerRest && right < TriggerRest)
        return;
    // The triggers work against each other: right fully pulled (1) gives 1.04, left alone 0.96,
    // and both pulled equally 1.0.
    zoom(gamepadViewportCentre(), 1.0 + double(right - left) * ZoomStepPerCall);
}

void ZEnvironmentView::gamepadSnapWaypoint()
{
    if (m_navigationManager)
        m_navigationManager->snapCurrentWaypoint();
}

void ZEnvironmentView::gamepadPlayPause()
{
    if (m_navigationManager)
        m_navigationManager->pauseResumePlaylist();
}

void ZEnvironmentView::gamepadPrevNext(int direction)
{
    if (!m_navigationManager)
        return;
    // The tab decides what previous and next mean: tab 1 steps through the playlist, any other
    // value through waypoints. The direction is passed on unchanged.
    if (m_navTab == 1)
        m_navigationManager->navigatePlaylist(direction);
    else
        m_navigationManager->navigateWaypoint(direction);
}
