#pragma once

#include <QImage>
#include <QSize>

// How finely pictures are rendered on the screens of this machine.
class ZDisplayScale
{
public:
    // The process-wide display quality bias, 1.0 until a board view or the
    // preferences set it (to "display/lodQualityBias", kept within 0.5 to 3).
    // Written and read on the GUI thread.
    static double& qualityBiasRef();
};

// The long edge in pixels of an item's display tier and of newly placed board
// items: the setting "display/defaultItemLongEdge", 400 when absent, at least
// 1. Reads the settings on each call; any thread.
int defaultItemLongEdge();

// The size a newly sized item gets for a picture: the long edge
// defaultItemLongEdge(), the short side in proportion (whole pixels, at
// least 1); a square for a null or empty picture. Any thread.
QSize defaultItemSize(const QImage& image);
// As above for a picture of `picture`'s size, told without decoding it.
QSize defaultItemSize(const QSize& picture);
