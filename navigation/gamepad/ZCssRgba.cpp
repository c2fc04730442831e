/*
 * Builds style-sheet colour text; alpha inside the colour itself is ignored.
 */
#include "ZCssRgba.h"

#include <QColor>

QString cssRgba(const char* colour, int alpha)
{
    const QColor c = QColor::fromString(QLatin1String(colour));
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}
