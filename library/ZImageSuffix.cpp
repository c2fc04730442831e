/*
 * Looks a suffix up in a fixed list built once.
 */
#include "ZImageSuffix.h"

#include <QStringList>

bool isImageSuffix(const QString& suffix)
{
    static const QStringList suffixes{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
        QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("gif"), QStringLiteral("bmp"),
        QStringLiteral("webp")};
    // The list has no dots, so ".png" gives false.
    return suffixes.contains(suffix.toLower());
}
