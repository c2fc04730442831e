/*
 * Answers the navigation's questions by running the board's callback, or a fallback where it is
 * empty, since calling an empty std::function throws.
 */
#include "ZBoardNavContext.h"

#include <QCursor>
#include <QGuiApplication>

QPoint ZBoardNavContext::cursor() const
{
    return cursorPos ? cursorPos() : QCursor::pos();
}

Qt::KeyboardModifiers ZBoardNavContext::queriedModifiers() const
{
    return keyboardModifiers ? keyboardModifiers() : QGuiApplication::queryKeyboardModifiers();
}

QGraphicsPixmapItem* ZBoardNavContext::background() const
{
    return backgroundItem ? backgroundItem() : nullptr;
}

// May be null even with a callback set, so check the result before use.
QWidget* ZBoardNavContext::control() const
{
    return panZoomControl ? panZoomControl() : nullptr;
}

bool ZBoardNavContext::isOverInlinePlayer(QPoint globalPos) const
{
    return overInlinePlayer && overInlinePlayer(globalPos);
}
