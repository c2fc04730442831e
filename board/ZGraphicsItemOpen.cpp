// The item graphic's side of opening: the double click that opens the
// item's target and the loading of an inline environment on entering a scene.
#include "ZGraphicsItem.h"

#include "ZEnvironmentView.h"
#include "ZItem.h"

#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>

void ZGraphicsItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    const bool editing = editMode && *editMode;
    if (event->button() != Qt::LeftButton || editing || !view || !item) {
        QGraphicsItemGroup::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    view->openItemTarget(item, this);
}

QVariant ZGraphicsItem::itemChange(GraphicsItemChange change, const QVariant& value)
{
    if (change == ItemSceneHasChanged && scene() && isInlineEnv()) {
        if (editMode && *editMode)
            inlineHost.setFlatMode(true, {});
        else
            inlineHost.load({});
    }
    return QGraphicsItemGroup::itemChange(change, value);
}
