#include "ZBoardNavMath.h"

#include <algorithm>
#include <cmath>

namespace ZBoardNavMath {

namespace {

bool usable(QRectF r)
{
    return r.width() > 0 && r.height() > 0;
}

} // namespace

double panSpeed(double delta)
{
    // A logistic curve: gentle near the reference point, saturating at 100
    // viewport pixels per tick far from it.
    return 200.0 / (1.0 + std::exp(0.007 * delta)) - 100.0;
}

double zoomRate(double deltaY)
{
    return 0.2 / (1.0 + std::exp(0.007 * deltaY)) + 0.9;
}

double zoomEase(double t)
{
    const double u = 1.0 - std::min(std::max(t, 0.0) / ZoomSettleFraction, 1.0);
    return 1.0 - u * u * u * u;
}

double flightEase(double t)
{
    const double r = 1.0 - std::clamp(t, 0.0, 1.0);
    return 1.0 - r * r * r;
}

double wheelTargetScale(double current, int angleDeltaY)
{
    const double d = angleDeltaY / 180.0;
    return d >= 0 ? current * (1.0 + d) : current / (1.0 - d);
}

double scaleForPercent(double percent, QSizeF viewport, QRectF background, double fallback)
{
    if (percent <= 0 || !usable(background))
        return fallback;
    const double share = percent / 100.0;
    return std::min(viewport.width() / (share * background.width()), viewport.height() / (share * background.height()));
}

double visiblePercent(double scale, QSizeF viewport, QRectF background)
{
    if (!usable(background) || scale <= 0)
        return 100.0;
    return std::min(viewport.width() / scale / background.width(), viewport.height() / scale / background.height())
        * 100.0;
}

double lowerZoomLimit(QSizeF viewport, QRectF sceneRect)
{
    if (sceneRect.isEmpty())
        return EmptySceneMinScale;
    return std::min(viewport.width() / sceneRect.width(), viewport.height() / sceneRect.height());
}

std::optional<double> upperZoomLimit(QSizeF viewport, QRectF background)
{
    if (!usable(background))
        return std::nullopt;
    const double share = MinVisiblePercent / 100.0;
    return std::min(viewport.width() / (background.width() * share), viewport.height() / (background.height() * share));
}

bool fuzzyEqual(double a, double b)
{
    return std::abs(a - b) * 1000000000000.0 <= std::min(std::abs(a), std::abs(b));
}

} // namespace ZBoardNavMath
