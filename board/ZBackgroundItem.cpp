#include "ZBackgroundItem.h"

#include "ZEnvironmentView.h"

#include <QGraphicsSceneDragDropEvent>
#include <QMimeData>

ZBackgroundItem::ZBackgroundItem(const QPixmap& pixmap, ZEnvironmentView* board)
    : QGraphicsPixmapItem(pixmap)
    , m_board(board)
{ }

void ZBackgroundItem::awaitPicture(const QSize& size)
{
    prepareGeometryChange();
    m_awaited = size;
}

QRectF ZBackgroundItem::boundingRect() const
{
    if (pixmap().isNull() && m_awaited.isValid())
        return QRectF(QPointF(0, 0), QSizeF(m_awaited));
    return QGraphicsPixmapItem::boundingRect();
}

namespace {

// On scene drag events acceptProposedAction only chooses the action; the
// accepted flag is what lets the drag in.
void acceptProposed(QGraphicsSceneDragDropEvent* event)
{
    event->acceptProposedAction();
    event->accept();
}

} // namespace

void ZBackgroundItem::dragEnterEvent(QGraphicsSceneDragDropEvent* event)
{
    event->ignore();
    if (!m_board || !m_board->editMode())
        return;
    const QMimeData* data = event->mimeData();
    if (!data)
        return;
    // A plain file dragged from a file manager carries text but not this
    // format, so it is refused.
    if (data->hasText()) {
        if (data->hasFormat(QStringLiteral("application/x-qt-windows-mime;value=\"FileName\"")))
            acceptProposed(event);
        return;
    }
    if (data->hasImage())
        acceptProposed(event);
}
