#pragma once

// Small fixtures several benchmarks share. Header-only, so a benchmark that
// does not include it links nothing more.

#include "ZItem.h"
#include "ZLogging.h"
#include "ZStandardFields.h"

#include <QImage>
#include <QLoggingCategory>
#include <QStringList>

#include <functional>

namespace ZBench {

// A photo-like picture: fine noise over gradients, so the JPEG tiers have
// about the size of a real photograph's (some 0.4 bytes a pixel at q95).
inline QImage photo(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 28);
            line[x] = qRgb((x * 255 / width + noise) & 255, (y * 255 / height + noise) & 255, (x + y + noise) & 255);
        }
    }
    return image;
}

// Production log level: per-hit debug lines are off, as users run it.
inline void productionLogging()
{
    QLoggingCategory::setFilterRules(ZLogger::filterRulesFor(QStringLiteral("normal")));
}

// Writes `count` film items named <prefix>0, <prefix>1, … with a label,
// a file target and a title, each given `picture` of its index when one is
// passed; returns their names.
inline QStringList writeFilmItems(const QString& prefix, int count, const std::function<QImage(int)>& picture = nullptr)
{
    QStringList names;
    for (int i = 0; i < count; ++i) {
        ZItem item;
        item.filename = prefix + QString::number(i);
        item.label = QStringLiteral("Item %1").arg(i);
        item.hasLabel = true;
        item.targetType = QStringLiteral("file");
        item.target = QStringLiteral("/media/film_%1.mkv").arg(i);
        item.datatagValues.insert(
            QLatin1String(ZStandardFields::Title), QVariantList{QStringLiteral("Film %1").arg(i)});
        if (picture) {
            item.image = picture(i);
            item.hasImage = item.imageChanged = true;
        }
        item.saveToFile();
        names.append(item.filename);
    }
    return names;
}

} // namespace ZBench
