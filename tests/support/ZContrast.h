#pragma once

// Contrast of what a widget shows on screen, read from its grab: the
// luminance ratio between two colours, and that of a check box's or radio
// button's indicator ring against the ground around it.
#include <QAbstractButton>
#include <QCheckBox>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>
#include <cmath>

namespace ZTest {

inline double relativeLuminance(const QColor& colour)
{
    auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

inline double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The most common colour of `image` outside `inside`.
inline QColor groundColour(const QImage& image, const QRect& inside)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!inside.adjusted(-1, -1, 1, 1).contains(x, y))
                ++counts[image.pixel(x, y) | 0xff000000u];
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    return QColor::fromRgb(best);
}

// The strongest contrast between any pixel of `shot` inside `area` (all of
// it when null) and the area's most common colour, its ground: what a text's
// own colour reaches where a glyph is solid. The ground is returned in
// `ground` when given.
inline double strongestContrast(const QImage& shot, const QRect& area = QRect(), QColor* ground = nullptr)
{
    const QImage whole = shot.convertToFormat(QImage::Format_RGB32);
    const QImage image = area.isNull() ? whole : whole.copy(area);
    const QColor common = groundColour(image, QRect());
    if (ground)
        *ground = common;
    double best = 1.0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            best = std::max(best, contrastRatio(image.pixelColor(x, y), common));
    return best;
}

// The strongest contrast between the ground around an unchecked indicator
// and the pixels of the indicator's outer band (two pixels wide), which is
// where its ring is drawn: how well the indicator stands out at all.
inline double indicatorContrast(QAbstractButton* button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    const bool radio = qobject_cast<QRadioButton*>(button) != nullptr;
    const QRect logical = button->style()->subElementRect(
        radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, button);
    const QPixmap shot = button->grab();
    const QImage image = shot.toImage().convertToFormat(QImage::Format_RGB32);
    const qreal ratio = shot.devicePixelRatio();
    const QRect rect(QPoint(int(logical.left() * ratio), int(logical.top() * ratio)),
        QSize(int(logical.width() * ratio), int(logical.height() * ratio)));
    const QColor ground = groundColour(image, rect);
    const QRect inner = rect.adjusted(int(2 * ratio), int(2 * ratio), -int(2 * ratio), -int(2 * ratio));
    double best = 1.0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (image.rect().contains(x, y) && !inner.contains(x, y))
                best = std::max(best, contrastRatio(image.pixelColor(x, y), ground));
    return best;
}

} // namespace ZTest
