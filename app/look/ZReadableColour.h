#pragma once

#include <QColor>

// Text colours chosen for what they are drawn on: the contrast of two
// colours as screens show them (relative luminance, sRGB), and the quietest
// colour a secondary text can take while it still reads. Pure functions; any
// thread.
namespace ZReadableColour {

// The least contrast body text needs against its ground.
inline constexpr double BodyText = 4.5;
// What a quiet text in a small font is given: its thin strokes are drawn
// partly blended into the ground, so their colour needs more than body text.
inline constexpr double SmallQuietText = 5.5;

// (lighter + 0.05) / (darker + 0.05) of the two opaque colours: 1 to 21.
double contrast(const QColor& a, const QColor& b);
// The colour between `text` and `ground` nearest the ground whose contrast
// with the ground is at least `least` (with a little to spare): a note that
// stays quieter than the text beside it and still reads. `text` itself when
// even it falls short.
QColor quietText(const QColor& text, const QColor& ground, double least = BodyText);
// Near-white or near-black, whichever reads better on `ground`.
QColor textOn(const QColor& ground);
// `colour` as it is shown on `ground`: itself when it reads there with at
// least `least`, else moved the least towards textOn(ground) that reads (a
// colour chosen for another theme, as a stored one may be). Its alpha is kept.
QColor readableOn(const QColor& colour, const QColor& ground, double least = BodyText);

} // namespace ZReadableColour
