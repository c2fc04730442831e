#pragma once

#include <QRectF>
#include <QSizeF>

#include <optional>

// The numbers and curves of board navigation: how fast a continuous pan or
// zoom goes for a cursor offset, how an animated zoom and a flight ease, and
// which scales the view may take. Pure functions; any thread.
namespace ZBoardNavMath {

// Interval of one continuous pan or zoom tick.
constexpr int TickMs = 30;
// Length of every animated zoom and flight.
constexpr int AnimationMs = 750;
// Frames of the animation time line (0 to AnimationFrames).
constexpr int AnimationFrames = 99;
// Share of an animation after which the scale has arrived.
constexpr double ZoomSettleFraction = 0.65;
// Smallest interval between two level-of-detail refreshes during zoom steps.
constexpr int LodThrottleMs = 100;
// Labels return to live drawing this long after the last zoom step.
constexpr int LabelMotionMs = 200;
// Smallest share of the background, in percent, that may fill the viewport.
constexpr double MinVisiblePercent = 0.05;
// Lower zoom limit when the scene rectangle is empty.
constexpr double EmptySceneMinScale = 0.25;
// Manhattan distance in viewport pixels after which a right drag pans.
constexpr int RightDragPanDistance = 5;
// The reference-point control sits this many pixels left of and above the cursor.
constexpr int PanControlOffset = 8;
// Angle delta of one standard wheel notch.
constexpr int WheelNotch = 120;

// Pan speed along one axis for a cursor offset of `delta` pixels from the
// reference point: 200 / (1 + e^(0.007 delta)) - 100, in (-100, 100), 0 at the
// reference point and negative right of or below it.
double panSpeed(double delta);

// Scale factor per tick of a continuous zoom for a vertical offset of
// `deltaY` pixels: 0.2 / (1 + e^(0.007 deltaY)) + 0.9, in (0.9, 1.1), 1 at the
// reference point and above 1 (zooming in) above it.
double zoomRate(double deltaY);

// Progress of the scale at animation time t in [0, 1]: a quartic ease-out
// that arrives at 1 when t reaches ZoomSettleFraction and holds there.
double zoomEase(double t);

// Progress of a flight's centre at t in [0, 1]: a cubic ease-out over the whole time.
double flightEase(double t);

// Target of one animated wheel step from `current` for a vertical angle
// delta: one notch up multiplies by 5/3, one notch down divides by 5/3.
double wheelTargetScale(double current, int angleDeltaY);

// The scale at which `percent` of the background's width or height, whichever
// is tighter, spans the viewport; `fallback` when percent <= 0 or the
// background rectangle has no positive width and height.
double scaleForPercent(double percent, QSizeF viewport, QRectF background, double fallback);

// The share of the background visible at `scale`, in percent (the smaller of
// the width and height shares); 100 without a usable background or scale.
double visiblePercent(double scale, QSizeF viewport, QRectF background);

// The smallest scale a zoom step may reach: the whole scene rectangle fits
// the viewport; EmptySceneMinScale for an empty scene rectangle.
double lowerZoomLimit(QSizeF viewport, QRectF sceneRect);

// The largest scale a zoom step may reach: MinVisiblePercent of the background
// fills the viewport; none without a background of positive size.
std::optional<double> upperZoomLimit(QSizeF viewport, QRectF background);

// Qt's fuzzy equality: |a - b| * 10^12 <= min(|a|, |b|).
bool fuzzyEqual(double a, double b);

} // namespace ZBoardNavMath
