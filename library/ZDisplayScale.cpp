/*
 * Holds the shared display quality bias and derives default item sizes from one setting and the
 * picture's proportions.
 */
#include "ZDisplayScale.h"

#include <QSettings>

#include <algorithm>

double& ZDisplayScale::qualityBiasRef()
{
    static double bias = 1.0;
    return bias;
}

int defaultItemLongEdge()
{
    // Named explicitly so that worker threads and tools without an
    // application object read the same settings as the program.
    const QSettings settings(QStringLiteral("Zelmor Software"), QStringLiteral("Zelmor"));
    bool ok = false;
    const int edge = settings.value(QStringLiteral("display/defaultItemLongEdge"), 400).toInt(&ok);
    if (!ok)
        return 400;
    return edge < 1 ? 1 : edge;
}

QSize defaultItemSize(const QImage& image)
{
    return defaultItemSize(image.isNull() ? QSize() : image.size());
}

QSize defaultItemSize(const QSize& picture)
{
    const int longEdge = std::max(defaultItemLongEdge(), 1);
    const int w = picture.width();
    const int h = picture.height();
    if (w < 1 || h < 1)
        return QSize(longEdge, longEdge);
    // With an edge of 400, a 1600 x 900 picture gives 400 x 225, and 4000 x 3 would round down to
    // height 0, so 1 is used. The product is 64-bit to avoid overflow.
    if (w >= h)
        return QSize(longEdge, std::max(int(qint64(longEdge) * h / w), 1));
    return QSize(std::max(int(qint64(longEdge) * w / h), 1), longEdge);
}
