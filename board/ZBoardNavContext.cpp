#include "ZBoardNavContext.h"

#include <QCursor>
#include <QGuiApplication>

void ZBoardNavContext::fillDefaults(Defaults& storage)
{
    if (!currentScale)
        currentScale = &storage.currentScale;
    if (!navigationMode)
        navigationMode = &storage.navigationMode;
    if (!smoothTextZoom)
        smoothTextZoom = &storage.smoothTextZoom;
    if (!takeOffPct)
        takeOffPct = &storage.takeOffPct;
    if (!landingPct)
        landingPct = &storage.landingPct;
    if (!editMode)
        editMode = &storage.editMode;
    if (!navTab)
        navTab = &storage.navTab;
}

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

QWidget* ZBoardNavContext::control() const
{
    return panZoomControl ? panZoomControl() : nullptr;
}

bool ZBoardNavContext::isOverInlinePlayer(QPoint globalPos) const
{
    return overInlinePlayer && overInlinePlayer(globalPos);
}
