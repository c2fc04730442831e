#include "ZBackgroundItem.h"

ZBackgroundItem::ZBackgroundItem(const QPixmap& pixmap, ZEnvironmentView* board)
    : QGraphicsPixmapItem(pixmap)
    , m_board(board)
{ }
