#include "ZBoardCommands.h"

#include "ZDisplayScale.h"
#include "ZEnvironmentView.h"
#include "ZGraphicsItem.h"
#include "ZItem.h"
#include "ZItemRepository.h"
#include "ZLogging.h"
#include "ZPlacedGraphics.h"

#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace {

QString fileNameOf(const ZGraphicsItem* graphic)
{
    return graphic && graphic->item() ? graphic->item()->filename : QString();
}

// While it lives, the index rows a command over many graphics writes (which
// items the board places) go into one transaction: the command commits
// once, not once for each graphic it adds or removes.
class IndexRowsOnce
{
public:
    explicit IndexRowsOnce(const ZEnvironmentView* board)
    {
        if (board && board->itemIndex())
            m_batch.emplace(board->itemIndex()->database());
    }

private:
    std::optional<WriteBatch> m_batch;
};

// Deletes the graphics that are out of the scene; the caller owns them.
void deleteOffScene(const QList<ZGraphicsItem*>& graphics)
{
    for (ZGraphicsItem* graphic : graphics) {
        if (graphic && !graphic->scene())
            delete graphic;
    }
}

void addToBoard(ZEnvironmentView* board, ZGraphicsItem* graphic)
{
    if (!graphic->scene())
        board->scene()->addItem(graphic);
    board->insertItemDbEnv(fileNameOf(graphic));
}

void removeFromBoard(ZEnvironmentView* board, ZGraphicsItem* graphic)
{
    if (graphic->scene())
        graphic->scene()->removeItem(graphic);
    board->removeItemDbEnv(fileNameOf(graphic));
}

QList<QRectF> sceneRects(const QList<ZGraphicsItem*>& graphics)
{
    QList<QRectF> rects;
    rects.reserve(graphics.size());
    for (const ZGraphicsItem* graphic : graphics)
        rects.append(graphic->sceneBoundingRect());
    return rects;
}

void repaintUnion(ZEnvironmentView* board, const QList<ZGraphicsItem*>& graphics, const QList<QRectF>& before)
{
    for (qsizetype i = 0; i < graphics.size(); ++i)
        board->scene()->update(before.at(i).united(graphics.at(i)->sceneBoundingRect()));
}

// Deselects and reselects, so the resize handles are rebuilt at the new size.
void reselect(ZGraphicsItem* graphic)
{
    graphic->setSelected(false);
    graphic->setSelected(true);
}

} // namespace

// ---------------------------------------------------------------- add

ZAddItemCommand::ZAddItemCommand(
    ZEnvironmentView* boardView, ZGraphicsItem* graphic, const QString& text, QUndoCommand* parent)
    : QUndoCommand(text, parent)
    , item(graphic)
    , board(boardView)
{ }

ZAddItemCommand::~ZAddItemCommand()
{
    if (!m_applied)
        deleteOffScene({item});
}

void ZAddItemCommand::redo()
{
    m_applied = true;
    qCInfo(lcEnv).noquote() << "Add item:" << fileNameOf(item);
    if (!board)
        return;
    addToBoard(board, item);
    if (selectsItem)
        board->changeSelection({item}, ZEnvironmentView::SelectionChange::Replace);
    board->refreshMiniMap();
}

void ZAddItemCommand::undo()
{
    m_applied = false;
    qCInfo(lcEnv).noquote() << "Undo add item:" << fileNameOf(item);
    if (!board)
        return;
    removeFromBoard(board, item);
    board->refreshMiniMap();
}

// ---------------------------------------------------------------- delete

ZDeleteCommand::ZDeleteCommand(ZEnvironmentView* boardView, const QList<ZGraphicsItem*>& graphics, QUndoCommand* parent)
    : QUndoCommand(QStringLiteral("Delete Item(s)"), parent)
    , items(graphics)
    , board(boardView)
{ }

ZDeleteCommand::~ZDeleteCommand()
{
    if (!m_applied)
        return;
    // A graphic kept hidden in a scene that is gone went with that scene;
    // its pointer is compared, never followed.
    const QSet<const ZGraphicsItem*> kept(m_kept.cbegin(), m_kept.cend());
    for (ZGraphicsItem* graphic : std::as_const(items)) {
        if (!graphic)
            continue;
        if (kept.contains(graphic)) {
            if (m_keptIn)
                delete graphic;
        } else if (!graphic->scene()) {
            delete graphic;
        }
    }
}

void ZDeleteCommand::redo()
{
    m_applied = true;
    qCInfo(lcEnv).noquote() << "Delete" << items.size() << "item(s)";
    if (!board)
        return;
    const ZEnvironmentView::SelectionStep step(board);
    const IndexRowsOnce rows(board);
    board->closeInlinePlayer();
    recordStacking();
    // The board's graphics stay in its scene, hidden and off the board, so
    // that an undo costs what it restores, not what the board holds.
    m_keptIn = board->scene();
    m_kept.clear();
    for (ZGraphicsItem* graphic : std::as_const(items)) {
        if (graphic->scene() == m_keptIn && !graphic->parentItem() && !graphic->isOffBoard()) {
            graphic->leaveBoard();
            m_kept.append(graphic);
            board->removeItemDbEnv(fileNameOf(graphic));
        } else {
            removeFromBoard(board, graphic);
        }
    }
    board->refreshMiniMap();
}

void ZDeleteCommand::recordStacking()
{
    m_stacking = board->placedGraphics()->nearestAboveEach(items);
}

void ZDeleteCommand::restore(ZGraphicsItem* graphic, const QSet<const ZGraphicsItem*>& kept)
{
    if (kept.contains(graphic)) {
        graphic->returnToBoard();
        board->insertItemDbEnv(fileNameOf(graphic));
    } else {
        addToBoard(board, graphic);
    }
}

void ZDeleteCommand::undo()
{
    m_applied = false;
    qCInfo(lcEnv).noquote() << "Undo delete" << items.size() << "item(s)";
    if (!board)
        return;
    const ZEnvironmentView::SelectionStep step(board);
    const IndexRowsOnce rows(board);
    const QSet<const ZGraphicsItem*> kept(m_kept.cbegin(), m_kept.cend());
    m_kept.clear();
    // Each graphic keeps the selected state it had when it was removed. They
    // come back bottom-most first, so those with no graphic left above them
    // stand on top in their old order; the others then go each directly
    // below the graphic that stood above it, bottom-most first.
    QSet<const ZGraphicsItem*> recorded;
    recorded.reserve(m_stacking.size());
    for (const auto& entry : std::as_const(m_stacking)) {
        restore(entry.first, kept);
        recorded.insert(entry.first);
    }
    for (ZGraphicsItem* graphic : std::as_const(items)) {
        if (!recorded.contains(graphic))
            restore(graphic, kept);
    }
    QList<std::pair<ZGraphicsItem*, ZGraphicsItem*>> restacked;
    restacked.reserve(m_stacking.size());
    for (const auto& [graphic, above] : std::as_const(m_stacking)) {
        if (above && board->holdsGraphic(graphic) && board->holdsGraphic(above))
            restacked.append(std::pair(graphic, above));
    }
    board->placedGraphics()->stackBeneath(restacked);
    board->refreshMiniMap();
}

// ---------------------------------------------------------------- move

ZMoveCommand::ZMoveCommand(ZEnvironmentView* boardView, const QList<ZGraphicsItem*>& graphics,
    const QList<QPointF>& oldPos, const QList<QPointF>& newPos, QUndoCommand* parent)
    : QUndoCommand(QStringLiteral("Move Item(s)"), parent)
    , items(graphics)
    , board(boardView)
    , oldPositions(oldPos)
    , newPositions(newPos)
{ }

ZMoveCommand::~ZMoveCommand() = default;

void ZMoveCommand::place(const QList<QPointF>& positions)
{
    if (!board)
        return;
    const ZEnvironmentView::SelectionStep step(board);
    // The moved graphics end as the selection. Those already selected stay
    // so: their handles move with them, while deselecting and selecting
    // again would take the handles and the picture out of the scene and put
    // them back, an index update that grows with the board.
    const qsizetype n = std::min(items.size(), positions.size());
    for (qsizetype i = 0; i < n; ++i)
        items.at(i)->setPos(positions.at(i));
    board->changeSelection(items.mid(0, n), ZEnvironmentView::SelectionChange::Replace);
    board->refreshMiniMap();
}

void ZMoveCommand::redo()
{
    qCDebug(lcEnv).noquote() << "Move" << items.size() << "item(s)";
    place(newPositions);
}

void ZMoveCommand::undo()
{
    qCDebug(lcEnv).noquote() << "Undo move" << items.size() << "item(s)";
    place(oldPositions);
}

// ---------------------------------------------------------------- paste

ZPasteCommand::ZPasteCommand(ZEnvironmentView* boardView, const QList<ZGraphicsItem*>& graphics, QUndoCommand* parent)
    : QUndoCommand(QStringLiteral("Paste Item(s)"), parent)
    , items(graphics)
    , board(boardView)
{ }

ZPasteCommand::~ZPasteCommand()
{
    if (!m_applied)
        deleteOffScene(items);
}

void ZPasteCommand::redo()
{
    m_applied = true;
    qCInfo(lcEnv).noquote() << "Paste" << items.size() << "item(s)";
    if (!board)
        return;
    const ZEnvironmentView::SelectionStep step(board);
    const IndexRowsOnce rows(board);
    for (ZGraphicsItem* graphic : std::as_const(items))
        addToBoard(board, graphic);
    board->changeSelection(items, ZEnvironmentView::SelectionChange::Replace);
    board->refreshMiniMap();
}

void ZPasteCommand::undo()
{
    m_applied = false;
    qCInfo(lcEnv).noquote() << "Undo paste" << items.size() << "item(s)";
    if (!board)
        return;
    const ZEnvironmentView::SelectionStep step(board);
    const IndexRowsOnce rows(board);
    board->changeSelection(items, ZEnvironmentView::SelectionChange::Remove);
    for (ZGraphicsItem* graphic : std::as_const(items))
        removeFromBoard(board, graphic);
    board->refreshMiniMap();
}

// ---------------------------------------------------------------- reset to default size

ZResetDefaultSizeCommand::ZResetDefaultSizeCommand(
    ZEnvironmentView* boardView, const QList<ZGraphicsItem*>& graphics, const QList<QSize>& sizes, QUndoCommand* parent)
    : QUndoCommand(QStringLiteral("Reset to Default Size"), parent)
    , board(boardView)
    , items(graphics)
    , oldSizes(sizes)
{ }

ZResetDefaultSizeCommand::~ZResetDefaultSizeCommand() = default;

QSize ZResetDefaultSizeCommand::defaultSizeFor(QSize picture, int longEdge)
{
    const int l = std::max(1, longEdge);
    const int w = picture.width();
    const int h = picture.height();
    if (w <= 0 || h <= 0)
        return QSize(l, l);
    if (w < h)
        return QSize(std::max(1, int(qint64(l) * w / h)), l);
    return QSize(l, std::max(1, int(qint64(l) * h / w)));
}

void ZResetDefaultSizeCommand::redo()
{
    qCInfo(lcEnv).noquote() << "Reset default size for" << items.size() << "item(s)";
    apply(QList<QSize>(items.size(), QSize(-1, -1)));
}

void ZResetDefaultSizeCommand::undo()
{
    qCInfo(lcEnv).noquote() << "Undo reset default size for" << items.size() << "item(s)";
    apply(oldSizes);
}

void ZResetDefaultSizeCommand::apply(const QList<QSize>& sizes)
{
    if (!board)
        return;
    const ZEnvironmentView::SelectionStep step(board);
    const QList<QRectF> before = sceneRects(items);
    board->scene()->clearSelection();
    const qsizetype n = std::min(items.size(), sizes.size());
    for (qsizetype i = 0; i < n; ++i) {
        ZGraphicsItem* graphic = items.at(i);
        QSize size = sizes.at(i);
        const QPixmap source = graphic->getResizeSourcePixmap();
        if (size.width() < 1 || size.height() < 1)
            size = source.isNull() ? QSize() : defaultSizeFor(source.size(), defaultItemLongEdge());
        if (!source.isNull() && size.width() > 0 && size.height() > 0)
            graphic->applyResizePixmap(source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    board->changeSelection(items.mid(0, n), ZEnvironmentView::SelectionChange::Replace);
    repaintUnion(board, items, before);
    const QList<ZGraphicsItem*> graphics = items;
    const QPointer<ZEnvironmentView> view = board;
    QTimer::singleShot(0, board, [view, graphics] {
        if (!view)
            return;
        const ZEnvironmentView::SelectionStep step(view);
        for (ZGraphicsItem* graphic : graphics) {
            if (view->holdsGraphic(graphic) && graphic->isSelected())
                reselect(graphic);
        }
    });
    board->refreshMiniMap();
}

// ---------------------------------------------------------------- reset zoom

ZResetZoomCommand::ZResetZoomCommand(ZEnvironmentView* boardView, const QList<ZGraphicsItem*>& graphics,
    const QList<double>& oldS, const QList<double>& newS, const QList<QPointF>& oldP, const QList<QPointF>& newP,
    QUndoCommand* parent)
    : QUndoCommand(QStringLiteral("Reset Item(s) Zoom"), parent)
    , items(graphics)
    , board(boardView)
    , oldScales(oldS)
    , newScales(newS)
    , oldPositions(oldP)
    , newPositions(newP)
{ }

ZResetZoomCommand::~ZResetZoomCommand() = default;

void ZResetZoomCommand::place(const QList<double>& scales, const QList<QPointF>& positions)
{
    if (!board)
        return;
    const ZEnvironmentView::SelectionStep step(board);
    const QList<QRectF> before = sceneRects(items);
    board->scene()->clearSelection();
    const qsizetype n = std::min({items.size(), scales.size(), positions.size()});
    for (qsizetype i = 0; i < n; ++i) {
        items.at(i)->setScale(scales.at(i));
        items.at(i)->setPos(positions.at(i));
    }
    board->changeSelection(items.mid(0, n), ZEnvironmentView::SelectionChange::Replace);
    repaintUnion(board, items, before);
    board->refreshMiniMap();
}

void ZResetZoomCommand::redo()
{
    qCDebug(lcEnv).noquote() << "Reset zoom for" << items.size() << "item(s)";
    place(newScales, newPositions);
}

void ZResetZoomCommand::undo()
{
    qCDebug(lcEnv).noquote() << "Undo reset zoom for" << items.size() << "item(s)";
    place(oldScales, oldPositions);
}

// ---------------------------------------------------------------- resize

ZResizeCommand::ZResizeCommand(ZEnvironmentView* boardView, ZGraphicsItem* graphic, QSize oldS, QPointF oldP,
    QSize newS, QPointF newP, QUndoCommand* parent)
    : QUndoCommand(QStringLiteral("Resize Item"), parent)
    , item(graphic)
    , board(boardView)
    , oldSize(oldS)
    , newSize(newS)
    , oldPos(oldP)
    , newPos(newP)
{ }

ZResizeCommand::~ZResizeCommand() = default;

void ZResizeCommand::redo()
{
    qCInfo(lcEnv).noquote() << "Resize item:" << fileNameOf(item) << oldSize << "->" << newSize;
    resize(newSize, newPos);
}

void ZResizeCommand::undo()
{
    qCInfo(lcEnv).noquote() << "Undo resize item:" << fileNameOf(item) << newSize << "->" << oldSize;
    resize(oldSize, oldPos);
}

void ZResizeCommand::resize(QSize size, QPointF pos)
{
    if (!board)
        return;
    {
        // Deselected first even when it was the selection: selecting it
        // again builds its handles anew.
        const ZEnvironmentView::SelectionStep step(board);
        board->scene()->clearSelection();
        item->setSelected(true);
    }
    const QPixmap source = item->getResizeSourcePixmap();
    if (!source.isNull() && size.width() > 0 && size.height() > 0)
        item->applyResizePixmap(source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    item->setPos(pos);
    item->refreshHalo();
    // The graphic may be gone by the time this runs (another environment
    // opened); the board knows whether it still holds it.
    ZGraphicsItem* graphic = item;
    const QPointer<ZEnvironmentView> view = board;
    QTimer::singleShot(0, board, [view, graphic] {
        if (!view->holdsGraphic(graphic))
            return;
        if (graphic->isSelected()) {
            graphic->updateSizeChange();
            reselect(graphic);
        } else {
            auto* line = new QGraphicsLineItem;
            graphic->addToGroup(line);
            graphic->removeFromGroup(line);
            delete line;
        }
    });
    board->refreshMiniMap();
}

// ---------------------------------------------------------------- z-order

ZZOrderCommand::ZZOrderCommand(
    ZEnvironmentView* boardView, QList<QGraphicsItem*> before, QList<QGraphicsItem*> after, QUndoCommand* parent)
    : QUndoCommand(QStringLiteral("Change Z-Order"), parent)
    , board(boardView)
    , orderBefore(std::move(before))
    , orderAfter(std::move(after))
{ }

ZZOrderCommand::~ZZOrderCommand() = default;

void ZZOrderCommand::redo()
{
    if (firstRedoPending) {
        firstRedoPending = false;
        return;
    }
    qCDebug(lcEnv).noquote() << "Z-order change:" << orderAfter.size() << "items";
    applyOrder(orderAfter);
}

void ZZOrderCommand::undo()
{
    qCDebug(lcEnv).noquote() << "Undo z-order change:" << orderBefore.size() << "items";
    applyOrder(orderBefore);
}

void ZZOrderCommand::applyOrder(const QList<QGraphicsItem*>& order)
{
    if (!board)
        return;
    // The board stands in the other order of this command, so only the span
    // where the two orders differ needs restacking; the items above and
    // below it keep their places.
    const QList<QGraphicsItem*>& other = &order == &orderAfter ? orderBefore : orderAfter;
    qsizetype first = 0;
    qsizetype last = order.size() - 1;
    if (other.size() == order.size()) {
        while (first < order.size() && order.at(first) == other.at(first))
            ++first;
        while (last > first && order.at(last) == other.at(last))
            --last;
    } else {
        first = 0;
    }
    for (qsizetype k = std::max<qsizetype>(first - 1, 0); k < last; ++k) {
        // Through the graphic, so the board's stacking list follows.
        if (auto* graphic = dynamic_cast<ZGraphicsItem*>(order.at(k + 1)))
            graphic->stackBefore(order.at(k));
        else
            order.at(k + 1)->stackBefore(order.at(k));
    }
    board->scene()->update();
}
