#pragma once

#include <QGraphicsPixmapItem>

class ZEnvironmentView;

// The scene item that shows the environment's background picture, beneath
// every board item. Owned by the scene; GUI thread only.
class ZBackgroundItem : public QGraphicsPixmapItem
{
public:
    ZBackgroundItem(const QPixmap& pixmap, ZEnvironmentView* board);

    ZEnvironmentView* board() const { return m_board; }

private:
    ZEnvironmentView* m_board; // not owned
};
