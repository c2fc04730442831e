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
#include <QGraphicsLineItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QUndoStack>
#include <QWindow>

#include <algorithm>

namespace {

// The value QGraphicsItemGroup reports from type(); applySelectionRule compares a parent's type
// with it.
constexpr int GroupItemType = 10;
constexpr int EditorMaxWidth = 1000;
constexpr int EditorMaxHeight = 600;
constexpr int LoggedUrlChars = 60;

// An exact match, so Shift together with Ctrl or Alt does not count as Shift alone.
bool onlyShift(Qt::KeyboardModifiers modifiers)
{
    return modifiers == Qt::ShiftModifier;
}

} // namespace

// ---------------------------------------------------------------- the board's record

void ZGraphicsItem::forgetPlacement()
{
    // The record goes with its board, so a board being destroyed is not asked.
    if (auto record = m_placedRecord.lock()) {
        record->remove(this);
        if (m_view)
            m_view->fitIndexDepthSoon();
    }
    // With the pointer reset, a second call finds no record and does nothing, and later change
    // notices in itemChange skip the record too.
    m_placedRecord.reset();
}

// Enters the graphic in the board's record and the scene index. It runs when the graphic gets a
// scene and when returnToBoard brings it back, and it is the counterpart of forgetPlacement.
void ZGraphicsItem::joinBoard()
{
    // A graphic in some scene other than the board's, or one that is deleted but still held in the
    // scene, must not get into the record.
    if (!m_view || !scene() || scene() != m_view->scene() || isOffBoard())
        return;
    std::shared_ptr<ZPlacedGraphics> record = m_view->placedGraphics();
    record->add(this, m_item ? m_item->filename : QString());
    // Held weakly, so the graphic does not keep the record alive once the board has let go of it;
    // users of it have to lock it first.
    m_placedRecord = record;
    m_view->coverInIndex(sceneBoundingRect());
    m_view->fitIndexDepthSoon();
    if (isInlineEnv()) {
        if (editing())
            m_inlineHost.setFlatMode(true, nullptr);
        else
            m_inlineHost.load(nullptr);
    }
}

bool ZGraphicsItem::editing() const
{
    // A graphic inside another is part of that one's linked board, which is
    // shown here and edited only as a board of its own.
    return m_view && m_view->editMode() && !dynamic_cast<const ZGraphicsItem*>(parentItem());
}

// leaveBoard sets the flag on the outermost graphic alone, so a graphic inside it learns its state
// by walking up through its parents.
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
    // Children that are not graphics are searched as well, so a graphic nested inside a plain item
    // is still found.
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
    // A second call would overwrite the remembered selection and visibility with those of the
    // hidden state. Inner graphics leave with their outermost one.
    if (m_offBoard || parentItem())
        return;
    QList<ZGraphicsItem*> graphics;
    collectGraphics(this, &graphics);
    // The selection has to be noted before the graphic is hidden, because hiding clears it and
    // returnToBoard needs it back.
    m_selectedOnLeave = isSelected();
    m_innerSelectedOnLeave.clear();
    for (ZGraphicsItem* graphic : std::as_const(graphics)) {
        if (graphic != this && graphic->isSelected())
            m_innerSelectedOnLeave.insert(graphic);
        // The record is dropped while the graphic is still visible, so the visibility notices that
        // follow no longer reach it. The value under key 0 is what applySelectionRule reads to
        // tell which items it may deselect.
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
    // Cleared first, since joinBoard turns away any graphic that isOffBoard still reports as gone.
    m_offBoard = false;
    // Qt refuses to select an invisible item, so visibility comes back before the selection. A
    // graphic that was hidden before it left stays hidden.
    setVisible(m_visibleOnLeave);
    QList<ZGraphicsItem*> graphics;
    collectGraphics(this, &graphics);
    for (ZGraphicsItem* graphic : std::as_const(graphics)) {
        graphic->setData(0, true);
        graphic->joinBoard();
    }
    // A second pass, so that every graphic is back in the record before the first selection change
    // sends its notices. The outermost graphic comes last in the list.
    for (ZGraphicsItem* graphic : std::as_const(graphics)) {
        if (graphic == this ? m_selectedOnLeave : m_innerSelectedOnLeave.contains(graphic))
            graphic->setSelected(true);
    }
    m_innerSelectedOnLeave.clear();
}

// ---------------------------------------------------------------- handles

void ZGraphicsItem::addSizeCursors()
{
    // A flag set as it is still costs two notices.
    if (!(flags() & QGraphicsItem::ItemIsMovable))
        setFlag(QGraphicsItem::ItemIsMovable);
    // Without this flag Qt sends no position notices for the graphic's own moves, and itemChange
    // takes the flag as the sign that it should keep the graphic within the background.
    if (!(flags() & QGraphicsItem::ItemSendsGeometryChanges))
        setFlag(QGraphicsItem::ItemSendsGeometryChanges);
    if (!m_pictureItem)
        return;
    if (!m_sizeHandles) {
        // During a selection change itemChange has already announced the new bounds, and
        // m_boundsPrepared says so; announcing them again would only cost a second pass.
        if (!m_boundsPrepared)
            prepareGeometryChange();
        m_sizeHandles = new ZResizeHandles(this);
        setAcceptHoverEvents(true);
    }
    layOutHandles();
    refreshOwnContents();
    update();
}

// Undoes addSizeCursors and also ends a press in progress. The flags and the press are dealt with
// even when there are no handles to delete.
void ZGraphicsItem::removeSizeCursors()
{
    if (flags() & QGraphicsItem::ItemSendsGeometryChanges)
        setFlag(QGraphicsItem::ItemSendsGeometryChanges, false);
    if (flags() & QGraphicsItem::ItemIsMovable)
        setFlag(QGraphicsItem::ItemIsMovable, false);
    if (m_pressed) {
        setPressed(false);
        update();
    }
    if (!m_sizeHandles)
        return;
    // The scene must hear of the change while the handles still count in the bounds, or their old
    // area might not be repainted.
    if (!m_boundsPrepared)
        prepareGeometryChange();
    delete m_sizeHandles;
    m_sizeHandles = nullptr;
    // A picture some other child brought into the item tree goes back out.
    if (m_pictureItem)
        m_pictureItem->leaveGraphicIfBare();
    setAcceptHoverEvents(false);
    // The handles may go while the pointer is over one, and with hover events now off no leave
    // event would put the graphic's own cursor back.
    if (m_cursorBeforeHandle) {
        setCursor(*m_cursorBeforeHandle);
        m_cursorBeforeHandle.reset();
    }
    refreshOwnContents();
    update();
}

void ZGraphicsItem::repositionSizeCursors()
{
    if (m_sizeHandles && m_pictureItem)
        layOutHandles();
}

// Places the handles around the picture as it is shown. Both m_sizeHandles and m_pictureItem must
// exist; callers check this.
void ZGraphicsItem::layOutHandles()
{
    const QPointF place = m_pictureItem->pos();
    // The picture's own transform applies first, then its offset in the graphic. With a transform
    // of scale 2 and an offset of (10, 5), the pixmap corner (100, 50) lands at (210, 105).
    const QTransform toGraphic = m_pictureItem->transform() * QTransform::fromTranslate(place.x(), place.y());
    const ZResizeHandles::Layout layout = m_sizeHandles->layoutFor(m_pictureItem->pixmap().size(), toGraphic);
    // The layout is worked out before it is applied, so the scene can be told of new bounds while
    // the old ones still hold. With equal bounds a repaint is enough.
    if (layout.bounds != m_sizeHandles->bounds()) {
        if (!m_boundsPrepared)
            prepareGeometryChange();
    } else {
        update();
    }
    m_sizeHandles->apply(layout);
}

// Gives -1 when the graphic has no handles, is in no scene, or the point misses them all.
int ZGraphicsItem::handleUnderScenePos(const QPointF& scenePos) const
{
    return m_sizeHandles && scene() ? m_sizeHandles->indexAt(scenePos) : -1;
}

// m_cursorBeforeHandle holds a value only while a handle's cursor is showing. That is how leaving
// the handles is told apart from never having been on one.
void ZGraphicsItem::showHandleCursorAt(const QPointF& scenePos)
{
    const int index = handleUnderScenePos(scenePos);
    if (index < 0) {
        if (m_cursorBeforeHandle) {
            setCursor(*m_cursorBeforeHandle);
            m_cursorBeforeHandle.reset();
        }
        return;
    }
    // Saved on the first handle only. Going straight from one handle to the next must not store
    // the first handle's resize cursor as the graphic's own.
    if (!m_cursorBeforeHandle)
        m_cursorBeforeHandle = cursor();
    const Qt::CursorShape wanted = ZResizeHandle::cursorFor(index);
    if (cursor().shape() != wanted)
        setCursor(QCursor(wanted));
}

void ZGraphicsItem::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    showHandleCursorAt(event->scenePos());
    QGraphicsItemGroup::hoverEnterEvent(event);
}

void ZGraphicsItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    showHandleCursorAt(event->scenePos());
    QGraphicsItemGroup::hoverMoveEvent(event);
}

void ZGraphicsItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    if (m_cursorBeforeHandle) {
        setCursor(*m_cursorBeforeHandle);
        m_cursorBeforeHandle.reset();
    }
    QGraphicsItemGroup::hoverLeaveEvent(event);
}

void ZPictureItem::refitHandles()
{
    // A graphic's picture can be replaced or dropped, so a picture that is not its current one
    // leaves the handles alone.
    if (m_graphic && m_graphic->m_pictureItem == this && m_graphic->m_sizeHandles)
        m_graphic->repositionSizeCursors();
}

bool ZPictureItem::collidesWithPath(const QPainterPath& path, Qt::ItemSelectionMode mode) const
{
    if (!isClipped()) {
        // The optional holds an answer that may itself be false; only an empty one means the
        // shortcut cannot decide and Qt's slower path test has to. Clipped pictures go straight to
        // that test.
        if (const std::optional<bool> answer = rectangleQueryAnswer(path, shape().boundingRect(), mode))
            return *answer;
    }
    return QGraphicsPixmapItem::collidesWithPath(path, mode);
}

// ---------------------------------------------------------------- presses

void ZGraphicsItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // Ignoring the press lets the scene offer it further down, so a graphic does not grab the
    // mouse while the board is being panned.
    if (m_view && m_view->middleButtonPan()) {
        event->ignore();
        return;
    }
    const bool edit = editing();
    const bool left = event->button() == Qt::LeftButton;
    if (left && edit && onlyShift(event->modifiers())) {
        if (m_view) {
            m_view->stop();
            m_view->changeSelection({this}, ZEnvironmentView::SelectionChange::Toggle);
        } else {
            setSelected(!isSelected());
        }
        // Taken after the toggle, so it holds the selection the user should end up with; the
        // release puts exactly this back.
        m_selectionSnapshot = scene() ? scene()->selectedItems() : QList<QGraphicsItem*>();
        m_shiftToggle = true;
        event->accept();
        return;
    }
    // In view mode an inline board or an inner graphic becomes the sole selection. The base class
    // is not called, so its own selection handling does not run.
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
    if (handle < 0 && m_view && m_view->handleOwnerAt(event->scenePos())) {
        // Another graphic's handle lies here, drawn above this one: the
        // press goes on down to it.
        event->ignore();
        return;
    }
    if (handle < 0) {
        // Set before the base class runs, because its press handling may select the graphic and
        // itemChange then decides by m_pressed whether the bounds need announcing.
        setPressed(true);
        update();
        QGraphicsItemGroup::mousePressEvent(event);
        return;
    }
    // The size and position before the drag go to the board here, and mouseReleaseEvent hands over
    // the final ones. The steps between are not passed to commitResize.
    if (m_view)
        m_view->beginResize(m_displaySize, pos());
    setPressed(true);
    update();
    // The graphic takes the mouse with the press; the drag resizes it.
    m_sizeHandles->setPressedIndex(handle);
    event->accept();
}

void ZGraphicsItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    // The scene would drag every selected graphic along with a toggling press.
    if (m_shiftToggle) {
        event->accept();
        return;
    }
    // A pressed index of 0 or more means a handle drag is on. Passing the move to the base class
    // as well would drag the graphic along while it is being resized.
    if (m_sizeHandles && m_sizeHandles->pressedIndex() >= 0) {
        resizeByHandle(m_sizeHandles->pressedIndex(), event);
        event->accept();
        return;
    }
    QGraphicsItemGroup::mouseMoveEvent(event);
}

void ZGraphicsItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (m_sizeHandles && m_sizeHandles->pressedIndex() >= 0) {
        // Releasing another button during a handle drag is swallowed, and the drag goes on until
        // the left button comes up.
        if (event->button() != Qt::LeftButton) {
            event->accept();
            return;
        }
        m_sizeHandles->setPressedIndex(-1);
        if (m_view)
            m_view->commitResize(this, m_displaySize, pos());
        setPressed(false);
        update();
        event->accept();
        return;
    }
    // Read and cleared at once, so whichever way the release goes on, the next drag is not blocked
    // by an old toggle.
    const bool toggled = m_shiftToggle;
    m_shiftToggle = false;
    if (m_pressed) {
        setPressed(false);
        update();
    }
    const bool edit = editing();
    if (event->button() == Qt::LeftButton && edit && (toggled || onlyShift(event->modifiers()))) {
        const QList<QGraphicsItem*> snapshot = m_selectionSnapshot;
        m_selectionSnapshot.clear();
        if (m_view) {
            // The scene's own release handling would change the selection;
            // afterwards exactly the snapshot is selected.
            const QPointer<ZEnvironmentView> board = m_view;
            // The board is also the timer's context object, so Qt drops the call if the board is
            // destroyed before it runs.
            QTimer::singleShot(0, m_view, [board, snapshot] {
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
    // Tested first, so Shift zooms in both modes and does not open the editor or the target.
    if (onlyShift(event->modifiers())) {
        zoomTo();
        event->accept();
        return;
    }
    if (editing()) {
        modifyItem(false);
        event->accept();
        return;
    }
    // An item search has no URL of its own, so an empty target must not stop it from opening.
    const bool searchItem = m_item && m_item->targetType == QLatin1String("item search");
    if ((!m_targetUrl.isEmpty() || searchItem) && event->button() == Qt::LeftButton && m_view)
        m_view->openItemTarget(m_item, this);
    QGraphicsItemGroup::mouseDoubleClickEvent(event);
}

// ---------------------------------------------------------------- opening

void ZGraphicsItem::activate()
{
    if (editing()) {
        modifyItem(false);
        return;
    }
    if (!m_item)
        return;
    // Only scheme, host and path: a query or user info may carry a secret.
    const QString shown = m_targetUrl.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment)
                              .toString()
                              .left(LoggedUrlChars);
    qCDebug(lcEnv).noquote() << "activate: targetType=" << m_item->targetType << "url=" << shown;
    if (m_targetUrl.isEmpty() && m_item->targetType != QLatin1String("item search"))
        return;
    // Every field that may hold a path variable is checked before opening. The first undefined
    // name found is the one shown, and the target stays closed even when there is no board to show
    // the message.
    const QStringList fields = pathVarFields();
    for (const QString& text : fields) {
        const QStringList undefined = ZPathVariables::instance()->undefinedIn(text);
        if (!undefined.isEmpty()) {
            if (m_view)
                m_view->showContextPill(
                    QStringLiteral("\u26A0  ${%1} is not defined on this device").arg(undefined.first()));
            return;
        }
    }
    if (m_view)
        m_view->openItemTarget(m_item, this);
}

// Opens the item's editor in a window of its own and returns before that window is shown. Without
// an item or a board it does nothing.
void ZGraphicsItem::modifyItem(bool newItem)
{
    if (!m_item || !m_view)
        return;
    // An inline board leaves its flat state while the editor is open; restoreInlineFlatAfterDialog
    // brings it back once the window is hidden or the edit is applied.
    m_inlineHost.leaveFlatForEditor(m_displaySize);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    m_view->viewport()->setCursor(Qt::ArrowCursor);
    auto* editor = new ZNewItemMainWindow(m_item, this, m_view->window());
    editor->setBoardGround(m_view->backgroundGround(), false);
    QApplication::restoreOverrideCursor();

    QObject::connect(editor, &ZNewItemMainWindow::updateMapView, m_view, &ZEnvironmentView::refreshMiniMap);
    // The item is captured by value instead of the graphic, so the panel can be refreshed without
    // reaching through this graphic.
    QObject::connect(editor, &ZNewItemMainWindow::updateMapView, m_view, [board = m_view, shown = m_item] {
        if (ZBoardNavPanel* panel = board->navPanel())
            panel->refreshCurrentItemIfFilename(shown->filename);
    });
    m_view->connectItemEditor(editor);
    editor->graphicDisplaySize = m_displaySize;
    editor->setObjectName(QStringLiteral("ZNewItemMainWindow"));
    if (newItem) {
        editor->setDirtyBaseline(true);
        editor->isNewItem = true;
    }

    const QPointer<ZNewItemMainWindow> guardedEditor = editor;
    const QPointer<ZEnvironmentView> board = m_view;
    const QString filename = m_item->filename;
    // Showing waits for the next pass of the event loop, so whoever called modifyItem can finish
    // first. The editor or the board may be gone by then, hence both guards.
    QTimer::singleShot(0, editor, [guardedEditor, board, filename] {
        if (!guardedEditor || !board)
            return;
        ZNewItemMainWindow* window = guardedEditor;
        const QScreen* screen = window->screen();
        // The multiplication comes before the division to lose less to rounding. A free area of
        // 1200 x 750 gives 800 x 500; the fallback of 1500 x 900 gives exactly 1000 x 600.
        const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1500, 900);
        // Two thirds of the free area up to 1000 x 600, grown where the
        // item's settings would otherwise scroll.
        window->showCentredAt(QSize(std::min(2 * available.width() / 3, EditorMaxWidth),
            std::min(2 * available.height() / 3, EditorMaxHeight)));
        // A widget has its native window only once it has been created, so this is asked after
        // showing.
        QWindow* native = window->windowHandle();
        if (!native)
            return;
        QObject::connect(native, &QWindow::visibilityChanged, board, [board, filename](QWindow::Visibility shown) {
            if (shown != QWindow::Hidden || !board)
                return;
            board->viewport()->setFocus(Qt::OtherFocusReason);
            // The graphic is looked up by filename, since the one that opened the editor may no
            // longer exist when the window is hidden. The search runs from the end of the list and
            // stops at the first match.
            const QList<ZGraphicsItem*> all = board->boardItems();
            for (auto it = all.crbegin(); it != all.crend(); ++it) {
                ZGraphicsItem* graphic = *it;
                if (!graphic->m_item || graphic->m_item->filename != filename)
                    continue;
                graphic->restoreInlineFlatAfterDialog();
                break;
            }
        });
    });
}

void ZGraphicsItem::refreshAfterEdit(bool showLabel, bool showImage)
{
    if (!m_item)
        return;
    updateFromItem();
    // The handles go before the label and picture are changed and come back at the end, so they
    // are laid out around the new picture.
    removeSizeCursors();
    if (!showLabel && m_labelItem) {
        delete m_labelItem;
        m_labelItem = nullptr;
    }
    const bool inlineEnv
        = m_item->settings.value(QStringLiteral("envDisplayMode")).toString() == QLatin1String("inline");
    // An inline board keeps its picture item even when the item has no image or the image is
    // switched off.
    if (!inlineEnv && (!showImage || m_item->image.isNull()) && m_pictureItem) {
        delete m_pictureItem;
        m_pictureItem = nullptr;
        // The drawing state belongs to the deleted picture, so it is emptied with it, and the
        // label and badge are then laid out without a picture.
        m_pictureDrawing = {};
        layoutLabelAndBadge();
    }
    restoreInlineFlatAfterDialog();
    // Adding and removing a child makes the group compute its bounds afresh.
    auto* probe = new QGraphicsLineItem(0, 0, 1, 1);
    addToGroup(probe);
    removeFromGroup(probe);
    delete probe;
    if (editing())
        addSizeCursors();
    redrawOtherCopies();
}

// Both closing the editor and applying an edit may call this; the test of the flat state makes the
// later call do nothing.
void ZGraphicsItem::restoreInlineFlatAfterDialog()
{
    if (isInlineEnv() && editing() && !m_inlineHost.flat)
        m_inlineHost.setFlatMode(true, nullptr);
}

// ---------------------------------------------------------------- changes

void ZGraphicsItem::applySelectionRule()
{
    // Keeps a group and its members, or an inline board and its contents, from being selected
    // together. It runs only when a graphic has become selected, so the deselections made here do
    // not call it again.
    QGraphicsItem* parent = parentItem();
    if (parent && parent->type() == GroupItemType) {
        parent->setSelected(false);
        const QList<QGraphicsItem*> siblings = parent->childItems();
        for (QGraphicsItem* sibling : siblings) {
            // Only items whose value under key 0 is true are touched; leaveBoard sets it to false
            // on deleted graphics.
            if (sibling != this && sibling->data(0).toBool())
                sibling->setSelected(false);
        }
        return;
    }
    // In flat mode the inner items keep their selection alongside the graphic.
    if (!parent && isInlineEnv() && !m_inlineHost.flat) {
        const QList<QGraphicsItem*> children = childItems();
        for (QGraphicsItem* child : children) {
            if (child->data(0).toBool())
                child->setSelected(false);
        }
    }
}

void ZGraphicsItem::setPressed(bool on)
{
    if (on == m_pressed)
        return;
    // A selected graphic's bounds depend on whether it is pressed, so the scene is told before the
    // flag changes.
    if (isSelected())
        prepareGeometryChange();
    m_pressed = on;
}

void ZGraphicsItem::stackBefore(const QGraphicsItem* sibling)
{
    // Two graphics of the board by their stacking values, which costs the
    // same on any board; the rest as the scene does it, by sibling order.
    const std::shared_ptr<ZPlacedGraphics> record = m_placedRecord.lock();
    // True means the record has settled the order. Otherwise Qt restacks the siblings and the
    // record is told afterwards, so that it keeps to the same order.
    if (record && record->stackBefore(this, sibling))
        return;
    QGraphicsItem::stackBefore(sibling);
    if (record)
        record->stackedBefore(this, sibling);
}

QVariant ZGraphicsItem::itemChange(GraphicsItemChange change, const QVariant& value)
{
    // Sent before the scene changes, so the old board's record is left first; joinBoard enters the
    // new one when ItemSceneHasChanged arrives.
    if (change == ItemSceneChange)
        forgetPlacement();
    if (change == ItemChildAddedChange)
        refreshChildContainment(value.value<QGraphicsItem*>());
    if (change == ItemChildRemovedChange)
        refreshChildContainment(nullptr, value.value<QGraphicsItem*>());
    // This notice comes before the state changes, so isSelected() still gives the old value, and
    // setting the same state again costs nothing.
    if (change == ItemSelectedChange && value.toBool() != isSelected()) {
        const bool selecting = value.toBool();
        // The handles come and go with the selection in edit mode; the
        // scene hears of the bounds change once for them and the glow.
        const bool handlesChange = selecting ? editing() && m_pictureItem : m_sizeHandles != nullptr;
        if (!m_pressed || handlesChange) {
            // The glow goes with a graphic that paints nothing else: its
            // area is repainted while the bounds still hold it.
            if (!selecting && scene() && !paintsBesidesGlow())
                scene()->update(sceneBoundingRect());
            prepareGeometryChange(); // the glow's margin joins or leaves the bounds
            // Stays set until ItemSelectedHasChanged has added or removed the handles, which
            // therefore skip their own announcement.
            m_boundsPrepared = true;
        }
    }
    if (change == ItemSelectedHasChanged)
        refreshOwnContents();
    if (change == ItemPositionHasChanged || change == ItemVisibleHasChanged || change == ItemScaleHasChanged
        || change == ItemTransformHasChanged) {
        if (auto record = m_placedRecord.lock())
            record->layoutChanged();
    }
    if (change == ItemVisibleHasChanged || change == ItemOpacityHasChanged) {
        if (auto record = m_placedRecord.lock())
            record->shownChanged(this);
    }
    if (change == ItemZValueHasChanged || change == ItemParentHasChanged) {
        if (auto record = m_placedRecord.lock()) {
            if (change == ItemZValueHasChanged)
                record->zValueChanged(this);
            else
                record->parentChanged(this);
        }
    }
    // Only a graphic without a parent asks for scene position notices; inner ones are spared them
    // when the graphic around them moves.
    if (change == ItemParentHasChanged)
        setFlag(QGraphicsItem::ItemSendsScenePositionChanges, parentItem() == nullptr);
    if (change == ItemScenePositionHasChanged || change == ItemTransformHasChanged || change == ItemRotationHasChanged
        || change == ItemScaleHasChanged || change == ItemTransformOriginPointHasChanged)
        noteGeometryChanged();
    // The handles keep their screen size however the graphic is scaled or turned.
    if (change == ItemTransformHasChanged || change == ItemRotationHasChanged || change == ItemScaleHasChanged)
        repositionSizeCursors();
    // The value is null when the graphic leaves a scene, and then there is nothing to join.
    if (change == ItemSceneHasChanged && value.value<QGraphicsScene*>())
        joinBoard();

    const bool edit = editing();
    // The scene position notice the board's footprints ask for brings
    // position changes too; they are edit-mode work only with geometry notices on.
    const bool moveNotices = edit && (flags() & QGraphicsItem::ItemSendsGeometryChanges);
    // Returning a value here replaces the requested position, which keeps the picture, not the
    // whole graphic with its label, inside the background.
    if (moveNotices && change == ItemPositionChange && m_pictureItem && m_view && m_view->backgroundItem()) {
        QPointF p = value.toPointF();
        const double s = scale();
        // The picture's offset and size are scaled with the graphic so they can be compared with
        // the background's scene rectangle.
        const QPointF o = s * m_pictureItem->pos();
        const double w = s * m_displaySize.width();
        const double h = s * m_displaySize.height();
        const QRectF bg = m_view->backgroundItem()->sceneBoundingRect();
        // With scale 2, a picture offset of 5, a width of 100 and a background from 0 to 1000, x =
        // 900 would end at 900 + 10 + 200 = 1110, so x becomes 790. A picture wider than the
        // background is held at its left edge.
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
        if (!m_pressed) {
            prepareGeometryChange();
            update();
        }
        if (m_view)
            m_view->refreshMiniMap();
    }
    if (change == ItemSelectedHasChanged) {
        if (edit) {
            // The board redraws its minimap once for the whole selection
            // change, when it hears of it.
            if (value.toBool())
                addSizeCursors();
            else
                removeSizeCursors();
        }
        // Cleared only after the handles have come or gone, so that later changes announce their
        // bounds again.
        m_boundsPrepared = false;
        if (value.toBool())
            applySelectionRule();
    }
    return QGraphicsItemGroup::itemChange(change, value);
}

// ---------------------------------------------------------------- resize by handle

void ZGraphicsItem::resizeByHandle(int handle, QGraphicsSceneMouseEvent* event)
{
    if (!m_pictureItem || !(event->buttons() & Qt::LeftButton))
        return;
    QPointF pointer = event->scenePos();
    // The pointer is limited in scene coordinates, where the background lies, and only then mapped
    // to the parent's.
    if (m_view && m_view->backgroundItem()) {
        const QRectF bg = m_view->backgroundItem()->sceneBoundingRect();
        pointer.setX(std::clamp(pointer.x(), bg.left(), bg.right()));
        pointer.setY(std::clamp(pointer.y(), bg.top(), bg.bottom()));
    }
    if (parentItem())
        pointer = parentItem()->mapFromScene(pointer);

    const QImage source = getResizeSourcePixmap().toImage();
    ZResizeStep step;
    // In the parent's coordinates, like the pointer and pos(), so the step can compare them
    // directly.
    step.picture = mapRectToParent(QRectF(m_pictureItem->pos(), QSizeF(m_displaySize)));
    step.pointer = pointer;
    step.scale = scale();
    step.shown = m_displaySize;
    step.source = source.size();
    step.keepAspect = m_item && m_item->lockAspectRatio;
    const QSize size = step.newSize(handle);
    // A drag that would leave no width or height is skipped, and the picture keeps its last valid
    // size.
    if (size.width() <= 0 || size.height() <= 0)
        return;
    // The aspect ratio is ignored because the step was already given keepAspect when it worked out
    // the size. The fast transformation keeps each mouse move cheap.
    const QImage picture = source.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (picture.isNull())
        return;

    // These two handles leave pos() as it is, so no position notice follows and the board is told
    // of the change directly. For the others the graphic moves by the step's delta.
    if (handle == ZResizeHandle::Bottom || handle == ZResizeHandle::BottomRight) {
        if (m_view)
            m_view->markChangedOutsideUndo();
    } else {
        setPos(pos() + step.positionDelta(handle, size));
    }
    prepareGeometryChange();
    // The new pixmap already has the displayed size, so a transform left over from before would
    // scale it a second time.
    m_pictureItem->setTransform(QTransform());
    m_displaySize = size;
    m_lod.reset(source, size.width());
    m_pictureItem->setPixmap(QPixmap::fromImage(picture));
    layoutLabelAndBadge();
    // Done after the pixmap and transform are set, since layOutHandles reads both.
    repositionSizeCursors();
    if (m_view)
        m_view->refreshMiniMap();
}
