// Cut, copy, paste and delete of board items. The clipboard holds the
// placement records of the copied items in view pixels, so a paste keeps
// their on-screen sizes and arrangement whatever the zoom.
#include "ZEnvironmentView.h"

#include "ZBoardCommands.h"
#include "ZClipboardPayload.h"
#include "ZGraphicsItem.h"
#include "ZItem.h"

#include <QClipboard>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QMimeData>
#include <QSet>
#include <QUndoStack>

#include <algorithm>

namespace {

// The selected board graphics' placement records in view pixels from the
// selection's top-left corner, bottom-most first; `copied` gets the graphics.
QList<ZItemPlacement> selectionPlacements(const ZEnvironmentView* board, QList<ZGraphicsItem*>* copied)
{
    QList<ZItemPlacement> placements;
    const QList<QGraphicsItem*> selected = board->scene()->selectedItems();
    if (selected.isEmpty())
        return placements;
    QPointF topLeft = selected.first()->pos();
    for (const QGraphicsItem* item : selected) {
        topLeft.setX(std::min(topLeft.x(), item->pos().x()));
        topLeft.setY(std::min(topLeft.y(), item->pos().y()));
    }
    const QTransform toView = board->viewportTransform();
    const QPointF origin = toView.map(topLeft);
    const QSet<QGraphicsItem*> chosen(selected.cbegin(), selected.cend());
    const QList<ZGraphicsItem*> all = board->placedGraphics()->allGraphicsTopmostFirst();
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        ZGraphicsItem* graphic = *it;
        if (!chosen.contains(graphic) || !graphic->item)
            continue;
        ZItemPlacement placement;
        placement.filename = graphic->item->filename;
        placement.scale = graphic->scale() * board->currentScale;
        placement.size = graphic->pictureItem ? graphic->displaySize : QSize(-1, -1);
        placement.pos = toView.map(graphic->pos()) - origin;
        placements.append(placement);
        if (copied)
            copied->append(graphic);
    }
    return placements;
}

void putOnClipboard(const QList<ZItemPlacement>& placements)
{
    auto* data = new QMimeData;
    data->setData(ZClipboardPayload::mimeType(), ZClipboardPayload::write(placements));
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

} // namespace

void ZEnvironmentView::copyItems()
{
    if (scene()->selectedItems().isEmpty())
        return;
    putOnClipboard(selectionPlacements(this, nullptr));
}

void ZEnvironmentView::cutItems()
{
    if (scene()->selectedItems().isEmpty())
        return;
    QList<ZGraphicsItem*> copied;
    const QList<ZItemPlacement> placements = selectionPlacements(this, &copied);
    // The children of an inline environment belong to its host, not to this
    // board's file: they are copied but never taken out of the scene.
    QList<ZGraphicsItem*> cut;
    for (ZGraphicsItem* graphic : std::as_const(copied)) {
        if (!graphic->parentItem())
            cut.append(graphic);
    }
    if (!cut.isEmpty() && undoStack) {
        auto* command = new ZDeleteCommand(this, cut);
        command->setText(QStringLiteral("Cut Item(s)"));
        undoStack->push(command);
    }
    putOnClipboard(placements);
}

void ZEnvironmentView::pasteItems()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data || !data->hasFormat(ZClipboardPayload::mimeType()))
        return;
    const QList<ZItemPlacement> placements = ZClipboardPayload::read(data->data(ZClipboardPayload::mimeType()));
    QList<ZGraphicsItem*> graphics;
    for (const ZItemPlacement& placement : placements) {
        ZGraphicsItem* graphic = createSceneItem(placement);
        if (!graphic)
            continue;
        if (currentScale > 0)
            graphic->setScale(graphic->scale() / currentScale);
        const QPoint offset(qRound(placement.pos.x()), qRound(placement.pos.y()));
        graphic->setPos(mapToScene(pendingAddPos + offset));
        trimHeldPictures({graphic});
        graphics.append(graphic);
    }
    if (undoStack)
        undoStack->push(new ZPasteCommand(this, graphics));
    else
        qDeleteAll(graphics);
}

void ZEnvironmentView::pasteAtCenter()
{
    pendingAddPos = QPoint(qRound(width() / 2.0), qRound(height() / 2.0));
    pasteItems();
}

void ZEnvironmentView::deleteSelected()
{
    if (!editMode || !undoStack)
        return;
    QList<ZGraphicsItem*> graphics;
    const QList<QGraphicsItem*> selected = scene()->selectedItems();
    for (QGraphicsItem* item : selected) {
        if (!item->data(0).toBool() || item->parentItem())
            continue;
        if (auto* graphic = dynamic_cast<ZGraphicsItem*>(item))
            graphics.append(graphic);
    }
    if (!graphics.isEmpty())
        undoStack->push(new ZDeleteCommand(this, graphics));
}
