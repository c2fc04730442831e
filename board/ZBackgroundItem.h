#pragma once

#include <QGraphicsPixmapItem>

class ZEnvironmentView;

// The scene item that shows the environment's background picture, beneath
// every board item, and decides which drags may enter the board. Owned by
// the scene; GUI thread only.
class ZBackgroundItem : public QGraphicsPixmapItem
{
public:
    ZBackgroundItem(const QPixmap& pixmap, ZEnvironmentView* board);

    ZEnvironmentView* board() const { return m_board; }

    // The size of a picture still being read: until a picture is set, the
    // item stands on that rectangle (the board's size), drawing nothing.
    void awaitPicture(const QSize& size);
    QRectF boundingRect() const override;

protected:
    // In edit mode only: text drags that carry the file-name format, and image drags.
    void dragEnterEvent(QGraphicsSceneDragDropEvent* event) override;

private:
    ZEnvironmentView* m_board; // not owned
    QSize m_awaited;
};
