#include "ZDisplayScale.h"

#include <QSettings>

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
