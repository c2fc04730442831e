#pragma once
// A board's worth of distinct items saved to the library, each a picture of
// one of three colours in turn, placed on a grid of 100-unit cells: a
// picture of the board shows each colour at its own place.
#include "ZEnvironmentData.h"
#include "ZItem.h"

#include <QColor>
#include <QImage>
#include <QList>

namespace ZTest {

inline QColor cellColour(int n)
{
    static const QColor colours[] = {QColor(220, 30, 30), QColor(30, 200, 40), QColor(30, 40, 220)};
    return colours[n % 3];
}

// The placements of the cells saved, row by row; a cell that could not be
// saved is left out, so the caller's count of them fails.
inline QList<ZItemPlacement> writeColourCells(int columns, int rows)
{
    QList<ZItemPlacement> cells;
    for (int n = 0; n < columns * rows; ++n) {
        ZItem item;
        item.filename = QStringLiteral("cell-%1").arg(n);
        item.targetType = QStringLiteral("none");
        item.hasImage = true;
        QImage cell(40, 40, QImage::Format_RGB32);
        cell.fill(cellColour(n));
        item.image = cell;
        item.imageChanged = true;
        if (item.saveToFile())
            cells.append({item.filename, 1.0, QSize(100, 100), QPointF((n % columns) * 100, (n / columns) * 100)});
    }
    return cells;
}

} // namespace ZTest
