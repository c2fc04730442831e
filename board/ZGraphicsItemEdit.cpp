// The item graphic's input: presses, releases and double clicks in both
// modes, the resize handles and the drag they drive, position, selection and
// scene changes, opening the target and the item editor.
#include "ZGraphicsItem.h"

#include "ZBackgroundItem.h"
#include "ZBoardCommands.h"
#include "ZEnvironmentView.h"
#include "ZItem.h"
#include "ZLogging.h"
#include "ZNewItemMainWindow.h"
#include "ZPathVariables.h"
#include "ZPlacedGraphics.h"
#include "ZResizeHandles.h"

#include <QApplication>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsTextItem>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QUndoStack>
#include <QWindow>

#include <algorithm>

namespace {

constexpr int GroupItemType = 10;
constexpr int EditorMaxWidth = 1000;
constexpr int EditorMaxHeight = 600;
constexpr int LoggedUrlChars = 60;

bool onlyShift(Qt::KeyboardModifiers modifiers)
{
    return modifiers == Qt::ShiftModifier;
}

} // namespace

// ---------------------------------------------------------------- the board's record

void ZGraphicsItem::forgetPlacement()
{
    // The record goes with its board, so a board being destroyed is not asked.
    if (auto record = placedRecord.lock()) {
        record->remove(this);
        if (view)
            view->fitIndexDepthSoon();
    }
    placedRecord.reset();
}

void ZGraphicsItem::joinBoard()
{
    if (!view || !scene() || scene() != view->scene() || isOffBoard())
        return;
    std::shared_ptr<ZPlacedGraphics> record = view->placedGraphics();
    record->add(this, item ? item->filename : QString());
    placedRecord = record;
    view->coverInIndex(sceneBoundingRect());
    view->fitIndexDepthSoon();
    if (isInlineEnv()) {
        if (*editMode)
            inlineHost.setFlatMode(true, nullptr);
        else
            inlineHost.load(nullptr);
    }
}

bool ZGraphicsItem::isOffBoard() const
{
    if (m_offBoard)
        return true;
    for (const QGraphicsItem* above = parentItem(); above; above = above->parentItem()) {
        if (const auto* graphic = dynamic_cast<const ZGraphicsItem*>(above); graphic && graphic->m_offBoard)
            return true;
    }
    return false;
}

namespace {

// The graphic and every graphic inside it, the inner ones first, as the
// scene takes in an item with its children.
void collectGraphics(QGraphicsItem* item, QList<ZGraphicsItem*>* out)
{
    const QList<QGraphicsItem*> children = item->childItems();
    for (QGraphicsItem* child : children)
        collectGraphics(child, out);
    if (auto* graphic = dynamic_cast<ZGraphicsItem*>(item))
        out->append(graphic);
}

} // namespace

// A deleted graphic stays in the scene while an undo step holds it: taking
// a graphic out of a scene of many and putting it back costs Qt a pass over
// all the scene's top-level items, and hiding it costs what it holds.
void ZGraphicsItem::leaveBoard()
{
    if (m_offBoard || parentItem())
        return;
    QList<ZGraphicsItem*> graphics;
    collectGraphics(this, &graphics);
    m_selectedOnLeave = isSelected();
    m_innerSelectedOnLeave.clear();
    for (ZGraphicsItem* graphic : std::as_const(graphics)) {
        if (graphic != this && graphic->isSelected())
            m_innerSelectedOnLeave.insert(graphic);
        graphic->forgetPlacement();
        graphic->setData(0, false);
    }
    m_offBoard = true;
    m_visibleOnLeave = isVisible();
    // Hidden, it is deselected, loses focus and grabs, and no scene query,
    // pick or drawing finds it or anything inside it.
    setVisible(false);
}

void ZGraphicsItem::returnToBoard()
{
    if (!m_offBoard)
        return;
    m_offBoard = false;
    setVisible(m_visibleOnLeave);
    QList<ZGraphicsItem*> graphics;
    collectGraphics(this, &graphics);
    for (ZGraphicsItem* graphic : std::as_const(graphics)) {
        graphic->setData(0, true);
        graphic->joinBoard();
    }
    for (ZGraphicsItem* graphic : std::as_const(graphics)) {
        if (graphic == this ? m_selectedOnLeave : m_innerSelectedOnLeave.contains(graphic))
            graphic->setSelected(true);
    }
    m_innerSelectedOnLeave.clear();
}

// ---------------------------------------------------------------- handles

void ZGraphicsItem::addSizeCursors()
{
    setFlag(QGraphicsItem::ItemIsMovable);
    setFlag(QGraphicsItem::ItemSendsGeometryChanges);
    if (!pictureItem)
        return;
    delete sizeHandles;
    sizeHandles = new ZResizeHandles(pictureItem, this, pictureItem->pixmap().size());
}

void ZGraphicsItem::removeSizeCursors()
{
    setFlag(QGraphicsItem::ItemSendsGeometryChanges, false);
    setFlag(QGraphicsItem::ItemIsMovable, false);
    if (pressed) {
        setPressed(false);
        update();
    }
    // Without a picture the handles went with it.
    if (pictureItem) {
        delete sizeHandles;
        pictureItem->leaveGraphicIfBare();
    }
    sizeHandles = nullptr;
    if (pictureItem && labelItem)
        labelItem->setInteraction(Qt::NoTextInteraction);
}

void ZGraphicsItem::repositionSizeCursors()
{
    if (sizeHandles && pictureItem)
        sizeHandles->layOut(pictureItem->pixmap().size());
}

int ZGraphicsItem::handleUnderScenePos(const QPointF& scenePos) const
{
    return sizeHandles && scene() ? sizeHandles->indexAt(scenePos) : -1;
}

void ZPictureItem::refitHandles()
{
    if (auto* graphic = dynamic_cast<ZGraphicsItem*>(parentItem()); graphic && graphic->sizeHandles)
        graphic->repositionSizeCursors();
}

bool ZPictureItem::collidesWithPath(const QPainterPath& path, Qt::ItemSelectionMode mode) const
{
    if (!isClipped()) {
        if (const std::optional<bool> answer = rectangleQueryAnswer(path, shape().boundingRect(), mode))
            return *answer;
    }
    return QGraphicsPixmapItem::collidesWithPath(path, mode);
}

// ---------------------------------------------------------------- presses

void ZGraphicsItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (view && view->middleButtonPan()) {
        event->ignore();
        return;
    }
    const bool edit = editMode && *editMode;
    const bool left = event->button() == Qt::LeftButton;
    if (left && edit && onlyShift(event->modifiers())) {
        if (view) {
            view->stop();
            view->changeSelection({this}, ZEnvironmentView::SelectionChange::Toggle);
        } else {
            setSelected(!isSelected());
        }
        selectionSnapshot = scene() ? scene()->selectedItems() : QList<QGraphicsItem*>();
        shiftToggle = true;
        event->accept();
        return;
    }
    if (left && !edit && (isInlineEnv() || parentItem())) {
        if (scene())
            scene()->clearSelection();
        setSelected(true);
        event->accept();
        return;
    }
    if (!(left && edit)) {
        QGraphicsItemGroup::mousePressEvent(event);
        return;
    }
    const int handle = handleUnderScenePos(event->scenePos());
    if (handle < 0) {
        setPressed(true);
        update();
        QGraphicsItemGroup::mousePressEvent(event);
        return;
    }
    if (view)
        view->beginResize(displaySize, pos());
    setPressed(true);
    update();
    sizeHandles->grab(handle);
    event->accept();
}

void ZGraphicsItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    // The scene would drag every selected graphic along with a toggling press.
    if (shiftToggle) {
        event->accept();
        return;
    }
    QGraphicsItemGroup::mouseMoveEvent(event);
}

void ZGraphicsItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    const bool toggled = shiftToggle;
    shiftToggle = false;
    if (pressed) {
        setPressed(false);
        update();
    }
    const bool edit = editMode && *editMode;
    if (event->button() == Qt::LeftButton && edit && (toggled || onlyShift(event->modifiers()))) {
        const QList<QGraphicsItem*> snapshot = selectionSnapshot;
        selectionSnapshot.clear();
        if (view) {
            // The scene's own release handling would change the selection;
            // afterwards exactly the snapshot is selected.
            const QPointer<ZEnvironmentView> board = view;
            QTimer::singleShot(0, view, [board, snapshot] {
                if (!board)
                    return;
                QList<ZGraphicsItem*> kept;
                kept.reserve(snapshot.size());
                for (QGraphicsItem* item : snapshot) {
                    auto* graphic = dynamic_cast<ZGraphicsItem*>(item);
                    if (graphic && board->holdsGraphic(graphic))
                        kept.append(graphic);
                }
                board->changeSelection(kept, ZEnvironmentView::SelectionChange::Replace);
            });
        }
        event->accept();
        return;
    }
    QGraphicsItemGroup::mouseReleaseEvent(event);
}

void ZGraphicsItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    if (onlyShift(event->modifiers())) {
        zoomTo();
        event->accept();
        return;
    }
    if (editMode && *editMode) {
        modifyItem(false);
        event->accept();
        return;
    }
    const bool searchItem = item && item->targetType == QLatin1String("item search");
    if ((!targetUrl.isEmpty() || searchItem) && event->button() == Qt::LeftButton && view)
        view->openItemTarget(item, this);
    QGraphicsItemGroup::mouseDoubleClickEvent(event);
}

// ---------------------------------------------------------------- opening

void ZGraphicsItem::activate()
{
    if (editMode && *editMode) {
        modifyItem(false);
        return;
    }
    if (!item)
        return;
    // Only scheme, host and path: a query or user info may carry a secret.
    const QString shown = targetUrl.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment)
                              .toString()
                              .left(LoggedUrlChars);
    qCDebug(lcEnv).noquote() << "activate: targetType=" << item->targetType << "url=" << shown;
    if (targetUrl.isEmpty() && item->targetType != QLatin1String("item search"))
        return;
    const QStringList fields = pathVarFields();
    for (const QString& text : fields) {
        const QStringList undefined = ZPathVariables::instance()->undefinedIn(text);
        if (!undefined.isEmpty()) {
            if (view)
                view->showContextPill(
                    QStringLiteral("\u26A0  ${%1} is not defined on this device").arg(undefined.first()));
            return;
        }
    }
    if (view)
        view->openItemTarget(item, this);
}

void ZGraphicsItem::modifyItem(bool newItem)
{
    if (!item || !view)
        return;
    if (inlineHost.flat) {
        inlineHost.flat = false;
        if (pictureItem)
            pictureItem->setPixmap(QPixmap::fromImage(
                item->effectiveImage().scaled(displaySize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    }
    QApplication::setOverrideCursor(Qt::BusyCursor);
    view->viewport()->setCursor(Qt::ArrowCursor);
    auto* editor = new ZNewItemMainWindow(item, this, view->window());
    editor->setBoardGround(view->backgroundGround(), false);
    QApplication::restoreOverrideCursor();

    QObject::connect(editor, &ZNewItemMainWindow::updateMapView, view, &ZEnvironmentView::refreshMiniMap);
    QObject::connect(editor, &ZNewItemMainWindow::updateMapView, view, [board = view, shown = item] {
        if (ZBoardNavPanel* panel = board->navPanel())
            panel->refreshCurrentItemIfFilename(shown->filename);
    });
    view->connectItemEditor(editor);
    editor->graphicDisplaySize = displaySize;
    editor->setObjectName(QStringLiteral("ZNewItemMainWindow"));
    if (newItem) {
        editor->setDirtyBaseline(true);
        editor->isNewItem = true;
    }

    const QPointer<ZNewItemMainWindow> guardedEditor = editor;
    const QPointer<ZEnvironmentView> board = view;
    const QString filename = item->filename;
    QTimer::singleShot(0, editor, [guardedEditor, board, filename] {
        if (!guardedEditor || !board)
            return;
        ZNewItemMainWindow* window = guardedEditor;
        const QScreen* screen = window->screen();
        const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1500, 900);
        // Two thirds of the free area up to 1000 x 600, grown where the
        // item's settings would otherwise scroll.
        window->showCentredAt(QSize(std::min(2 * available.width() / 3, EditorMaxWidth),
            std::min(2 * available.height() / 3, EditorMaxHeight)));
        QWindow* native = window->windowHandle();
        if (!native)
            return;
        QObject::connect(native, &QWindow::visibilityChanged, board, [board, filename](QWindow::Visibility shown) {
            if (shown != QWindow::Hidden || !board)
                return;
            board->viewport()->setFocus(Qt::OtherFocusReason);
            const QList<ZGraphicsItem*> all = board->boardItems();
            for (auto it = all.crbegin(); it != all.crend(); ++it) {
                ZGraphicsItem* graphic = *it;
                if (!graphic->item || graphic->item->filename != filename)
                    continue;
                graphic->restoreInlineFlatAfterDialog();
                break;
            }
        });
    });
}

void ZGraphicsItem::restoreInlineFlatAfterDialog()
{
    if (isInlineEnv() && editMode && *editMode && !inlineHost.flat)
        inlineHost.setFlatMode(true, nullptr);
}

// ---------------------------------------------------------------- changes

void ZGraphicsItem::applySelectionRule()
{
    QGraphicsItem* parent = parentItem();
    if (parent && parent->type() == GroupItemType) {
        parent->setSelected(false);
        const QList<QGraphicsItem*> siblings = parent->childItems();
        for (QGraphicsItem* sibling : siblings) {
            if (sibling != this && sibling->data(0).toBool())
                sibling->setSelected(false);
        }
        return;
    }
    if (!parent && isInlineEnv() && !inlineHost.flat) {
        const QList<QGraphicsItem*> children = childItems();
        for (QGraphicsItem* child : children) {
            if (child->data(0).toBool())
                child->setSelected(false);
        }
    }
}

void ZGraphicsItem::setPressed(bool on)
{
    if (on == pressed)
        return;
    if (isSelected())
        prepareGeometryChange();
    pressed = on;
}

void ZGraphicsItem::stackBefore(const QGraphicsItem* sibling)
{
    // Two graphics of the board by their stacking values, which costs the
    // same on any board; the rest as the scene does it, by sibling order.
    const std::shared_ptr<ZPlacedGraphics> record = placedRecord.lock();
    if (record && record->stackBefore(this, sibling))
        return;
    QGraphicsItem::stackBefore(sibling);
    if (record)
        record->stackedBefore(this, sibling);
}

QVariant ZGraphicsItem::itemChange(GraphicsItemChange change, const QVariant& value)
{
    if (change == ItemSceneChange)
        forgetPlacement();
    if (change == ItemChildAddedChange)
        refreshChildContainment(value.value<QGraphicsItem*>());
    if (change == ItemChildRemovedChange)
        refreshChildContainment(nullptr, value.value<QGraphicsItem*>());
    if (change == ItemSelectedChange && value.toBool() != isSelected() && !pressed) {
        // The glow goes with a graphic that paints nothing else: its area
        // is repainted while the bounds still hold it.
        if (!value.toBool() && scene() && !(labelItem && labelDetailVisible) && !pathVarWarning)
            scene()->update(sceneBoundingRect());
        prepareGeometryChange(); // the glow's margin joins or leaves the bounds
    }
    if (change == ItemSelectedHasChanged)
        refreshOwnContents();
    if (change == ItemPositionHasChanged || change == ItemVisibleHasChanged || change == ItemScaleHasChanged
        || change == ItemTransformHasChanged) {
        if (auto record = placedRecord.lock())
            record->layoutChanged();
    }
    if (change == ItemVisibleHasChanged || change == ItemOpacityHasChanged) {
        if (auto record = placedRecord.lock())
            record->shownChanged(this);
    }
    if (change == ItemZValueHasChanged || change == ItemParentHasChanged) {
        if (auto record = placedRecord.lock()) {
            if (change == ItemZValueHasChanged)
                record->zValueChanged(this);
            else
                record->parentChanged(this);
        }
    }
    if (change == ItemParentHasChanged)
        setFlag(QGraphicsItem::ItemSendsScenePositionChanges, parentItem() == nullptr);
    if (change == ItemScenePositionHasChanged || change == ItemTransformHasChanged || change == ItemRotationHasChanged
        || change == ItemScaleHasChanged || change == ItemTransformOriginPointHasChanged)
        noteGeometryChanged();
    // The handles keep their screen size however the graphic is scaled or turned.
    if (change == ItemTransformHasChanged || change == ItemRotationHasChanged || change == ItemScaleHasChanged)
        repositionSizeCursors();
    if (change == ItemSceneHasChanged && value.value<QGraphicsScene*>())
        joinBoard();

    const bool edit = editMode && *editMode;
    // The scene position notice the board's footprints ask for brings
    // position changes too; they are edit-mode work only with geometry notices on.
    const bool moveNotices = edit && (flags() & QGraphicsItem::ItemSendsGeometryChanges);
    if (moveNotices && change == ItemPositionChange && pictureItem && view && view->backgroundItem()) {
        QPointF p = value.toPointF();
        const double s = scale();
        const QPointF o = s * pictureItem->pos();
        const double w = s * displaySize.width();
        const double h = s * displaySize.height();
        const QRectF bg = view->backgroundItem()->sceneBoundingRect();
        if (w > bg.width() || p.x() + o.x() < bg.left())
            p.setX(bg.left() - o.x());
        else if (p.x() + o.x() + w > bg.right())
            p.setX(bg.right() - o.x() - w);
        if (h > bg.height() || p.y() + o.y() < bg.top())
            p.setY(bg.top() - o.y());
        else if (p.y() + o.y() + h > bg.bottom())
            p.setY(bg.bottom() - o.y() - h);
        return p;
    }
    if (moveNotices && change == ItemPositionHasChanged) {
        // Moves reach the undo stack as one command per drag, so the window's
        // modified flag follows the stack here.
        if (!pressed) {
            prepareGeometryChange();
            update();
        }
        if (view)
            view->refreshMiniMap();
    }
    if (change == ItemSelectedHasChanged) {
        if (edit) {
            if (value.toBool())
                addSizeCursors();
            else
                removeSizeCursors();
            if (view)
                view->refreshMiniMap();
        }
        if (value.toBool())
            applySelectionRule();
    }
    return QGraphicsItemGroup::itemChange(change, value);
}

// ---------------------------------------------------------------- resize by handle

bool ZGraphicsItem::handleEvent(ZResizeHandles* handles, QEvent* event)
{
    const int handle = handles->pressedIndex();
    switch (event->type()) {
    case QEvent::GraphicsSceneMousePress: {
        auto* mouse = static_cast<QGraphicsSceneMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            if (view)
                view->beginResize(displaySize, pos());
            setPressed(true);
            update();
        }
        return false;
    }
    case QEvent::GraphicsSceneMouseMove:
        if (handle >= 0)
            resizeByHandle(handle, static_cast<QGraphicsSceneMouseEvent*>(event));
        return true;
    case QEvent::GraphicsSceneMouseRelease: {
        auto* mouse = static_cast<QGraphicsSceneMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return true;
        handles->ungrabMouse();
        if (view)
            view->commitResize(this, displaySize, pos());
        setPressed(false);
        update();
        return true;
    }
    case QEvent::GraphicsSceneHoverLeave:
        if (view)
            view->viewport()->setCursor(cursor());
        return false;
    default:
        return false;
    }
}

void ZGraphicsItem::resizeByHandle(int handle, QGraphicsSceneMouseEvent* event)
{
    if (!pictureItem || !(event->buttons() & Qt::LeftButton))
        return;
    QPointF pointer = event->scenePos();
    if (view && view->backgroundItem()) {
        const QRectF bg = view->backgroundItem()->sceneBoundingRect();
        pointer.setX(std::clamp(pointer.x(), bg.left(), bg.right()));
        pointer.setY(std::clamp(pointer.y(), bg.top(), bg.bottom()));
    }
    if (parentItem())
        pointer = parentItem()->mapFromScene(pointer);

    const QImage source = getResizeSourcePixmap().toImage();
    ZResizeStep step;
    step.picture = mapRectToParent(QRectF(pictureItem->pos(), QSizeF(displaySize)));
    step.pointer = pointer;
    step.scale = scale();
    step.shown = displaySize;
    step.source = source.size();
    step.keepAspect = item && item->lockAspectRatio;
    const QSize size = step.newSize(handle);
    if (size.width() <= 0 || size.height() <= 0)
        return;
    const QImage picture = source.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (picture.isNull())
        return;

    if (handle == ZResizeHandle::Bottom || handle == ZResizeHandle::BottomRight) {
        if (view)
            view->markChangedOutsideUndo();
    } else {
        setPos(pos() + step.positionDelta(handle, size));
    }
    prepareGeometryChange();
    pictureItem->setTransform(QTransform());
    displaySize = size;
    lod.reset(source, size.width());
    pictureItem->setPixmap(QPixmap::fromImage(picture));
    layoutLabelAndBadge();
    repositionSizeCursors();
    if (view)
        view->refreshMiniMap();
}
