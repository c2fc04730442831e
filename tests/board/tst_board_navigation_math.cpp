/*
 * Pins down the pure view arithmetic with literal inputs: pointer offset to pan speed or zoom
 * rate, time fraction to eased progress, wheel delta and percentage to scale, and the scale
 * limits. The tests share no state and need no view, so they can run in any order. Exact
 * comparison marks values a function must hit precisely; a tolerance covers rounding in exp and
 * pow.
 */
#include "ZBoardNavMath.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ZBoardNavMath;

TEST(BoardNavMath, PanSpeedIsZeroAtTheReferencePointAndSaturatesAtOneHundred)
{
    EXPECT_EQ(panSpeed(0), 0.0);
    // The expected value is about -33.6.
    EXPECT_NEAR(panSpeed(100), 200.0 / (1.0 + std::exp(0.7)) - 100.0, 1e-12);
    EXPECT_LT(panSpeed(1), 0.0) << "right of or below the reference point the speed is negative";
    EXPECT_GT(panSpeed(-1), 0.0);
    EXPECT_NEAR(panSpeed(-5000), 100.0, 1e-9);
    EXPECT_NEAR(panSpeed(5000), -100.0, 1e-9);
    EXPECT_NEAR(panSpeed(37), -panSpeed(-37), 1e-12);
}

TEST(BoardNavMath, ZoomRateIsOneAtTheReferencePointAndZoomsInAboveIt)
{
    EXPECT_EQ(zoomRate(0), 1.0);
    // About 1.034, so a pointer 100 pixels above the reference point zooms in by some 3.4 % per
    // application.
    EXPECT_NEAR(zoomRate(-100), 0.2 / (1.0 + std::exp(-0.7)) + 0.9, 1e-12);
    EXPECT_GT(zoomRate(-100), 1.0);
    EXPECT_LT(zoomRate(100), 1.0);
    EXPECT_NEAR(zoomRate(-10000), 1.1, 1e-9);
    EXPECT_NEAR(zoomRate(10000), 0.9, 1e-9);
}

TEST(BoardNavMath, ZoomEaseIsQuarticAndArrivesAtSixtyFivePercent)
{
    EXPECT_EQ(zoomEase(0), 0.0);
    // 0.325 is half of 0.65, which gives 1 - 0.5^4 = 0.9375; 0.13 is a fifth of it and gives
    // 0.5904.
    EXPECT_NEAR(zoomEase(0.325), 1.0 - std::pow(0.5, 4), 1e-12);
    EXPECT_NEAR(zoomEase(0.13), 1.0 - std::pow(0.8, 4), 1e-12);
    EXPECT_EQ(zoomEase(0.65), 1.0);
    EXPECT_EQ(zoomEase(0.9), 1.0);
    EXPECT_EQ(zoomEase(1.0), 1.0);
    EXPECT_LT(zoomEase(0.64), 1.0);
}

TEST(BoardNavMath, FlightEaseIsCubicOverTheWholeTime)
{
    EXPECT_EQ(flightEase(0), 0.0);
    EXPECT_NEAR(flightEase(0.5), 0.875, 1e-12);
    // About 0.957: the flight is still moving at the fraction where zoomEase has already arrived.
    EXPECT_NEAR(flightEase(0.65), 1.0 - std::pow(0.35, 3), 1e-12);
    EXPECT_LT(flightEase(0.99), 1.0);
    EXPECT_EQ(flightEase(1.0), 1.0);
}

TEST(BoardNavMath, OneWheelNotchMultipliesOrDividesByFiveThirds)
{
    EXPECT_DOUBLE_EQ(wheelTargetScale(1.0, 120), 5.0 / 3.0);
    EXPECT_DOUBLE_EQ(wheelTargetScale(1.0, -120), 0.6);
    // The delta enters linearly within one event: 240 gives a factor of 7/3, not the 25/9 of two
    // separate notches.
    EXPECT_DOUBLE_EQ(wheelTargetScale(2.0, 240), 2.0 * (1.0 + 240.0 / 180.0));
    EXPECT_DOUBLE_EQ(wheelTargetScale(1.5, 0), 1.5);
}

TEST(BoardNavMath, ScaleForPercentTakesTheTighterSide)
{
    // 50 % of a 4000 x 2000 background in a 1000 x 500 viewport.
    EXPECT_DOUBLE_EQ(scaleForPercent(50, QSizeF(1000, 500), QRectF(0, 0, 4000, 2000), 7), 0.5);
    // Width allows 1000 / 4000 = 0.25 and height 800 / 2000 = 0.4; the smaller wins.
    EXPECT_DOUBLE_EQ(scaleForPercent(100, QSizeF(1000, 800), QRectF(0, 0, 4000, 2000), 7), 0.25);
    // A percentage of zero or less, or an empty background, returns the last argument unchanged.
    EXPECT_DOUBLE_EQ(scaleForPercent(0, QSizeF(1000, 500), QRectF(0, 0, 4000, 2000), 7), 7.0);
    EXPECT_DOUBLE_EQ(scaleForPercent(-5, QSizeF(1000, 500), QRectF(0, 0, 4000, 2000), 7), 7.0);
    EXPECT_DOUBLE_EQ(scaleForPercent(50, QSizeF(1000, 500), QRectF(), 7), 7.0);
    EXPECT_DOUBLE_EQ(scaleForPercent(50, QSizeF(1000, 500), QRectF(0, 0, 4000, 0), 7), 7.0);
}

TEST(BoardNavMath, VisiblePercentIsTheInverseOfScaleForPercent)
{
    const QSizeF vp(987, 613);
    const QRectF bg(0, 0, 3000, 1700);
    for (double pct : {0.05, 3.0, 25.0, 100.0, 180.0})
        EXPECT_NEAR(visiblePercent(scaleForPercent(pct, vp, bg, 1), vp, bg), pct, 1e-9 * pct);
    // Without a background or a positive scale there is no share to compute, and the result is
    // 100.
    EXPECT_EQ(visiblePercent(1.0, vp, QRectF()), 100.0);
    EXPECT_EQ(visiblePercent(0.0, vp, bg), 100.0);
}

TEST(BoardNavMath, ZoomLimitsAreSceneFitAndAFractionOfTheBackground)
{
    EXPECT_DOUBLE_EQ(lowerZoomLimit(QSizeF(1000, 500), QRectF(0, 0, 4000, 1000)), 0.25);
    EXPECT_DOUBLE_EQ(lowerZoomLimit(QSizeF(1000, 500), QRectF(0, 0, 2000, 2000)), 0.25);
    // A scene smaller than the view gives a lower limit above 1.
    EXPECT_DOUBLE_EQ(lowerZoomLimit(QSizeF(1000, 500), QRectF(0, 0, 500, 100)), 2.0);
    EXPECT_DOUBLE_EQ(lowerZoomLimit(QSizeF(1000, 500), QRectF()), EmptySceneMinScale);

    const auto upper = upperZoomLimit(QSizeF(1000, 500), QRectF(0, 0, 4000, 2000));
    ASSERT_TRUE(upper.has_value());
    EXPECT_DOUBLE_EQ(*upper, 500.0); // 2 scene units of 4000 span 1000 pixels
    EXPECT_NEAR(visiblePercent(*upper, QSizeF(1000, 500), QRectF(0, 0, 4000, 2000)), MinVisiblePercent, 1e-12);
    EXPECT_FALSE(upperZoomLimit(QSizeF(1000, 500), QRectF()).has_value());
}

TEST(BoardNavMath, FuzzyEqualMatchesQtsRule)
{
    EXPECT_TRUE(fuzzyEqual(1.0, 1.0 + 1e-13));
    EXPECT_FALSE(fuzzyEqual(1.0, 1.0 + 1e-11));
    EXPECT_TRUE(fuzzyEqual(0.0, 0.0));
    // The tolerance is relative to the smaller operand, so zero equals nothing but zero.
    EXPECT_FALSE(fuzzyEqual(0.0, 1e-300));
}
