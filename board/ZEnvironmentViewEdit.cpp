// The board's edit mode: the switch and its red frame, movable flags,
// cursors and handles, the rubber band, moves recorded as one undo step,
// editing and restacking the selected item, the event filter on the search
// results and the DataTag viewer, and the stored modes and zoom levels.
#include "ZEnvironmentView.h"

#include "ZBackgroundItem.h"
#include "ZBoardCommands.h"
#include "ZBoardNavInput.h"
#include "ZGraphicsItem.h"
#include "ZItem.h"
#include "ZLogging.h"
#include "ZMiniMap.h"
#include "ZProgressDialog.h"
#include "ZResizeHandles.h"
#include "ZSearchExecutor.h"
#include "ZTreeView.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QSettings>
#include <QTimer>
#include <QUndoStack>

namespace {

const char* const EditFrameStyle = "QGraphicsView{border-width: 2px; border-style: solid; border-color: red;}";
const char* const DockFrameBlock = "{border-width: 2px; border-style: solid; border-color: red;}";

QSettings boardSettings()
{
    return QSettings(QStringLiteral("Zelmor Software"), QStringLiteral("Zelmor"));
}

ZGraphicsItem* boardGraphic(QGraphicsItem* item)
{
    return item && item->data(0).toBool() ? dynamic_cast<ZGraphicsItem*>(item) : nullptr;
}

// The top-level board graphic a scene item belongs to; null for the background and the rest.
ZGraphicsItem* topLevelGraphic(QGraphicsItem* item)
{
    return item ? boardGraphic(item->topLevelItem()) : nullptr;
}

bool isControlE(const QKeyEvent* key)
{
    return key->key() == Qt::Key_E && (key->modifiers() & Qt::ControlModifier);
}

} // namespace

void ZEnvironmentView::setupEditing()
{
    if (m_undoStack) {
        connect(m_undoStack, &QUndoStack::indexChanged, this, [this] { rebuildInlineEnvWaypoints(); });
        // Commands move and resize graphics without telling them apart from
        // a drag: the next scroll looks at every graphic in view again.
        connect(m_undoStack, &QUndoStack::indexChanged, this, [this] {
            placed->layoutChanged();
            fitViewToGraphics(true);
        });
    }
}

// ---------------------------------------------------------------- the mode

void ZEnvironmentView::setEditMode(bool on)
{
    qCInfo(lcEnv).noquote() << "setEditMode:" << (on ? "true" : "false");
    if (on) {
        closeInlinePlayer();
        m_editMode = true;
    } else {
        m_editMode = false;
        scene()->clearSelection();
    }

    // Only inline environments switch between their flat picture and live items.
    QList<ZGraphicsItem*> graphics = placed->inlineEnvironments();
    std::reverse(graphics.begin(), graphics.end());
    if (on) {
        for (ZGraphicsItem* graphic : std::as_const(graphics))
            graphic->setInlineFlatMode(true, nullptr);
    } else {
        // The items the flat inline environments will load, for the progress.
        int total = 0;
        for (ZGraphicsItem* graphic : std::as_const(graphics)) {
            if (graphic->isInlineEnv() && graphic->inlineEnv().flat)
                total += graphic->inlineEnv().countItems();
        }
        QApplication::setOverrideCursor(Qt::WaitCursor);
        if (total < 1) {
            for (ZGraphicsItem* graphic : std::as_const(graphics))
                graphic->setInlineFlatMode(false, nullptr);
        } else {
            ZProgressDialog progress(tr("Loading environment..."), QString(), 0, total, parentWidget());
            progress.setWindowModality(Qt::WindowModal);
            progress.setMinimumDuration(500);
            int done = 0;
            for (ZGraphicsItem* graphic : std::as_const(graphics))
                graphic->setInlineFlatMode(false, [&progress, &done] { progress.setValue(++done); });
            progress.setValue(total);
        }
        QApplication::restoreOverrideCursor();
        rebuildInlineEnvWaypoints();
    }
    if (m_backgroundItem)
        m_backgroundItem->setAcceptDrops(m_editMode);
    emit changeEditMode(m_editMode);
    updateSizeCursors();
    refreshMiniMap();
}

void ZEnvironmentView::toggleEditMode()
{
    setEditMode(!m_editMode);
}

void ZEnvironmentView::updateSizeCursors()
{
    const QString frame = m_editMode ? QString::fromLatin1(EditFrameStyle) : QString();
    // Each sheet set polishes the view and its children again, even the same one.
    if (styleSheet() != frame)
        setStyleSheet(frame);
    // Handles show only on a few graphics (the selection), which are found
    // without asking the scene for every item it holds.
    const QList<ZGraphicsItem*> owners = ZResizeHandles::liveOwners();
    for (ZGraphicsItem* owner : owners) {
        if (owner->board() != this)
            continue;
        if (m_editMode)
            owner->addSizeCursors();
        else
            owner->removeSizeCursors();
        applyModeTo(owner);
    }
    startModePass();
}

void ZEnvironmentView::startModePass()
{
    // What the pointer can reach is set at once; the graphics out of view
    // follow a slice a turn, so that a large board switches without holding
    // the window. Each graphic made meanwhile takes the mode when it is made,
    // so a mode set again as it is (the window does so after each open)
    // leaves the view to the pass.
    if (m_modeGiven != m_editMode) {
        const QRectF inView = mapToScene(viewport()->rect()).boundingRect();
        for (const ZPlacedGraphics::Footprint& footprint : placed->meeting(inView)) {
            if (!footprint.inner)
                applyModeTo(footprint.graphic);
        }
        m_modeGiven = m_editMode;
    }
    m_modePass = placed->boardGraphics();
    m_modePassAt = 0;
    if (!m_modePassTimer) {
        m_modePassTimer = new QTimer(this);
        m_modePassTimer->setInterval(0);
        connect(m_modePassTimer, &QTimer::timeout, this, &ZEnvironmentView::continueModePass);
    }
    m_modePassTimer->start();
}

void ZEnvironmentView::continueModePass()
{
    constexpr qsizetype Slice = 2000;
    const qsizetype end = std::min(m_modePass.size(), m_modePassAt + Slice);
    for (; m_modePassAt < end; ++m_modePassAt) {
        ZGraphicsItem* graphic = m_modePass.at(m_modePassAt);
        // A graphic that left the board since the pass began is not touched;
        // one held now, whichever it is, takes the mode the board is in.
        if (placed->holds(graphic))
            applyModeTo(graphic);
    }
    if (m_modePassAt >= m_modePass.size()) {
        m_modePassTimer->stop();
        m_modePass.clear();
        m_modePassAt = 0;
    }
}

void ZEnvironmentView::applyModeTo(ZGraphicsItem* graphic) const
{
    const Qt::CursorShape shape = m_editMode ? Qt::SizeAllCursor : Qt::PointingHandCursor;
    // A cursor set looks for the item under the pointer in every view.
    if (!graphic->hasCursor() || graphic->cursor().shape() != shape)
        graphic->setCursor(shape);
    applyModeFlags(graphic);
}

void ZEnvironmentView::removeAllSizeCursors()
{
    const QList<ZGraphicsItem*> owners = ZResizeHandles::liveOwners();
    for (ZGraphicsItem* owner : owners) {
        if (owner->board() != this)
            continue;
        owner->removeSizeCursors();
        applyModeFlags(owner);
    }
}

void ZEnvironmentView::applyModeFlags(QGraphicsItem* item) const
{
    if (!item || item->parentItem())
        return;
    item->setFlag(QGraphicsItem::ItemIsMovable, m_editMode);
    item->setFlag(QGraphicsItem::ItemSendsGeometryChanges, m_editMode);
}

bool ZEnvironmentView::middleButtonPan() const
{
    return m_nav && m_nav->middleButtonPan();
}

// ---------------------------------------------------------------- the selected item

void ZEnvironmentView::editSelected()
{
    if (!m_editMode)
        return;
    const QList<QGraphicsItem*> selected = scene()->selectedItems();
    for (QGraphicsItem* item : selected) {
        if (ZGraphicsItem* graphic = boardGraphic(item)) {
            graphic->modifyItem(false);
            return;
        }
    }
}

namespace {

QList<QGraphicsItem*> stackingOrder(const ZPlacedGraphics& placed)
{
    const QList<ZGraphicsItem*> all = placed.allGraphicsTopmostFirst();
    return QList<QGraphicsItem*>(all.cbegin(), all.cend());
}

} // namespace

namespace {

// One stacking step of the first selected board graphic, as one undo step
// when the order changed.
void restackFirstSelected(ZEnvironmentView* board, void (ZGraphicsItem::*step)())
{
    if (!board->editMode())
        return;
    const QList<QGraphicsItem*> selected = board->scene()->selectedItems();
    for (QGraphicsItem* item : selected) {
        ZGraphicsItem* graphic = boardGraphic(item);
        if (!graphic)
            continue;
        const QList<QGraphicsItem*> before = stackingOrder(*board->placedGraphics());
        (graphic->*step)();
        const QList<QGraphicsItem*> after = stackingOrder(*board->placedGraphics());
        if (after != before && board->undoStack())
            board->undoStack()->push(new ZZOrderCommand(board, before, after));
        return;
    }
}

} // namespace

void ZEnvironmentView::bringSelectedForward()
{
    restackFirstSelected(this, &ZGraphicsItem::bringForward);
}

void ZEnvironmentView::sendSelectedBackward()
{
    restackFirstSelected(this, &ZGraphicsItem::sendBackward);
}

// ---------------------------------------------------------------- press and release in edit mode

ZGraphicsItem* ZEnvironmentView::handleOwnerAt(const QPointF& scenePos, int* handle) const
{
    if (!m_editMode || !scene())
        return nullptr;
    // The handles are drawn above every graphic, so they are reached above
    // every graphic too: a handle lying under another graphic still belongs
    // to its own. The scene's index gives the few graphics there.
    const QList<QGraphicsItem*> under
        = scene()->items(scenePos, Qt::IntersectsItemShape, Qt::DescendingOrder, viewportTransform());
    for (QGraphicsItem* item : under) {
        const auto* graphic = dynamic_cast<const ZGraphicsItem*>(item);
        if (!graphic || !graphic->sizeHandles())
            continue;
        const int at = graphic->handleUnderScenePos(scenePos);
        if (at < 0)
            continue;
        if (handle)
            *handle = at;
        return const_cast<ZGraphicsItem*>(graphic);
    }
    return nullptr;
}

void ZEnvironmentView::editPress(QMouseEvent* event)
{
    // A zoom since the last paint may have left the handles' hit areas behind.
    refitSelectedSizeCursors();
    // A press on a resize handle starts a resize, which is its own undo
    // step; recording it as a move too would give one drag two steps.
    if (handleOwnerAt(mapToScene(event->position().toPoint())))
        return;
    QGraphicsItem* hit = itemAt(event->position().toPoint());
    if (!hit || hit == m_backgroundItem) {
        if (m_navigationMode == ZelmorNavigation || m_navigationMode == ZelmorMouseOnly) {
            setDragMode(QGraphicsView::RubberBandDrag);
            bandStartTransform = viewportTransform();
            bandStartViewport = viewport()->size();
        }
        return;
    }
    if (event->modifiers() != Qt::NoModifier)
        return;
    ZGraphicsItem* pressedGraphic = topLevelGraphic(hit);
    if (!pressedGraphic)
        return;
    m_movingItems.clear();
    m_moveStartPositions.clear();
    if (pressedGraphic->isSelected()) {
        const QList<QGraphicsItem*> selected = scene()->selectedItems();
        for (QGraphicsItem* item : selected) {
            if (boardGraphic(item) && !item->parentItem()) {
                m_movingItems.append(item);
                m_moveStartPositions.append(item->pos());
            }
        }
    } else {
        m_movingItems.append(pressedGraphic);
        m_moveStartPositions.append(pressedGraphic->pos());
    }
}

void ZEnvironmentView::editRelease(QMouseEvent* event)
{
    bandLeftViewAlone = false;
    if (dragMode() == QGraphicsView::RubberBandDrag) {
        bandLeftViewAlone = viewportTransform() == bandStartTransform && viewport()->size() == bandStartViewport;
        // The view finishes the band in its own release handling, which runs
        // after this step; the hand drag comes back once it has.
        QTimer::singleShot(0, this, [this] {
            if (dragMode() == QGraphicsView::RubberBandDrag)
                setDragMode(QGraphicsView::ScrollHandDrag);
        });
    }
    const QList<QGraphicsItem*> moving = m_movingItems;
    const QList<QPointF> starts = m_moveStartPositions;
    m_movingItems.clear();
    m_moveStartPositions.clear();
    if (starts.isEmpty() || moving.isEmpty())
        return;
    // QPointF compares fuzzily.
    const bool moved = moving.first()->pos() != starts.first();
    if (!moved)
        return;
    QGraphicsItem* under = itemAt(event->position().toPoint());
    const bool recordable = event->modifiers() == Qt::NoModifier && under && under != m_backgroundItem
        && topLevelGraphic(under) && m_undoStack;
    if (!recordable) {
        // The graphics have moved all the same; the board must still count as changed.
        markChangedOutsideUndo();
        return;
    }
    QList<ZGraphicsItem*> graphics;
    QList<QPointF> positions;
    for (QGraphicsItem* item : moving) {
        graphics.append(static_cast<ZGraphicsItem*>(item));
        positions.append(item->pos());
    }
    m_undoStack->push(new ZMoveCommand(this, graphics, starts, positions));
}

void ZEnvironmentView::beginResize(QSize size, QPointF pos)
{
    m_resizeStartSize = size;
    m_resizeStartPos = pos;
}

void ZEnvironmentView::commitResize(ZGraphicsItem* graphic, QSize size, QPointF pos)
{
    if (m_undoStack && (size != m_resizeStartSize || pos != m_resizeStartPos))
        m_undoStack->push(new ZResizeCommand(this, graphic, m_resizeStartSize, m_resizeStartPos, size, pos));
}

// ---------------------------------------------------------------- the event filter

bool ZEnvironmentView::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonDblClick: {
        const QVariant type = watched->property("targetType");
        if (!type.isValid() || type.isNull())
            break;
        const QString name = watched->property("itemFilename").toString();
        if (m_searchExecutor && m_searchExecutor->editMode) {
            if (auto* cell = qobject_cast<QWidget*>(watched))
                m_searchExecutor->onGridItemActivated(watched->property("row").toInt(), cell, name);
        } else if (std::shared_ptr<ZItem> item = ZItem::getItemFromStore(name)) {
            openItemTarget(item, nullptr);
        }
        return true;
    }
    case QEvent::Close:
        if (m_dataTagView && watched == m_dataTagView) {
            if (m_dataTagWindow)
                m_dataTagWindow->hide();
            return true;
        }
        // The results the dock showed are gone from view; an edit saved
        // later has no row to refresh.
        if (m_searchExecutor && watched->objectName() == QLatin1String("searchDock"))
            m_searchExecutor->onSearchWindowClosed();
        break;
    case QEvent::ShortcutOverride:
        // The window's own Control+E would take the key before the dock's
        // branch below, and the dock's frame would drift from the board.
        if (watched->objectName() == QLatin1String("searchDock") && isControlE(static_cast<QKeyEvent*>(event))) {
            event->accept();
            return true;
        }
        break;
    case QEvent::KeyPress:
        if (watched->objectName() == QLatin1String("searchDock") && isControlE(static_cast<QKeyEvent*>(event))) {
            const bool dockEdit = m_searchExecutor && m_searchExecutor->editMode;
            setEditMode(!dockEdit);
            if (auto* dock = qobject_cast<QWidget*>(watched)) {
                const QString block = QString::fromLatin1(DockFrameBlock);
                dock->setStyleSheet(!dockEdit
                        ? QStringLiteral("QScrollArea") + block + QStringLiteral("QTableView") + block
                        : QString());
            }
            if (m_searchExecutor)
                m_searchExecutor->editMode = !dockEdit;
            return true;
        }
        break;
    default:
        break;
    }
    return QGraphicsView::eventFilter(watched, event);
}

// ---------------------------------------------------------------- stored modes and zoom levels

void ZEnvironmentView::setArrowNavMode(bool on)
{
    m_arrowNavMode = on;
    boardSettings().setValue(QStringLiteral("arrowNavMode"), on);
    emit arrowNavModeChanged(on);
}

void ZEnvironmentView::setTakeOffPercent(double percent)
{
    qCInfo(lcEnv).noquote() << "setTakeOffPercent:" << percent;
    m_takeOffPct = percent;
    markChangedOutsideUndo();
    emit zoomLevelsChanged();
}

void ZEnvironmentView::setLandingPercent(double percent)
{
    qCInfo(lcEnv).noquote() << "setLandingPercent:" << percent;
    m_landingPct = percent;
    markChangedOutsideUndo();
    emit zoomLevelsChanged();
}

// ---------------------------------------------------------------- board bookkeeping

void ZEnvironmentView::markChangedOutsideUndo()
{
    // The window keeps a change marked here until a save or an open, even
    // when the undo stack goes back to its clean state.
    if (QWidget* top = window(); top && top != this)
        top->setWindowModified(true);
}

bool ZEnvironmentView::holdsGraphic(const ZGraphicsItem* graphic) const
{
    return placed->contains(graphic);
}
