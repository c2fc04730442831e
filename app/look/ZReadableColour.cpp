#include "ZReadableColour.h"

#include <algorithm>
#include <cmath>

namespace {

double luminance(const QColor& colour)
{
    auto channel = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

QColor mix(const QColor& from, const QColor& to, double share)
{
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    auto channel = [share](int x, int y) { return int(std::lround(x + (y - x) * share)); };
    return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue()));
}

// Rounding to whole channel values and a grab's blending may take a little
// off the ratio computed here.
constexpr double Spare = 0.15;

} // namespace

namespace ZReadableColour {

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor quietText(const QColor& text, const QColor& ground, double least)
{
    const double wanted = least + Spare;
    if (contrast(text, ground) <= wanted)
        return text.toRgb();
    // The contrast grows steadily from the ground towards the text: the
    // least share of the text that reaches the wanted contrast.
    double low = 0.0;
    double high = 1.0;
    for (int step = 0; step < 24; ++step) {
        const double share = (low + high) / 2;
        if (contrast(mix(ground, text, share), ground) >= wanted)
            high = share;
        else
            low = share;
    }
    return mix(ground, text, high);
}

QColor textOn(const QColor& ground)
{
    const QColor light(0xF5, 0xF7, 0xFA);
    const QColor dark(0x11, 0x18, 0x27);
    return contrast(light, ground) >= contrast(dark, ground) ? light : dark;
}

QColor readableOn(const QColor& colour, const QColor& ground, double least)
{
    if (!colour.isValid() || !ground.isValid() || contrast(colour, ground) >= least)
        return colour;
    const double wanted = least + Spare;
    const QColor target = textOn(ground);
    // The contrast grows steadily from the colour towards the far end.
    double low = 0.0;
    double high = 1.0;
    for (int step = 0; step < 24; ++step) {
        const double share = (low + high) / 2;
        if (contrast(mix(colour, target, share), ground) >= wanted)
            high = share;
        else
            low = share;
    }
    QColor shown = mix(colour, target, high);
    shown.setAlpha(colour.alpha());
    return shown;
}

} // namespace ZReadableColour
