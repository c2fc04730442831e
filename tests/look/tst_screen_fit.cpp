// Where windows go on the screen: a rectangle moved the least into the free
// area, shrunk to it where larger (its left and top edges winning), and a
// real window whose frame is kept inside; and the quiet text colour that
// still reads on its ground.
#include "ZContrast.h"
#include "ZReadableColour.h"
#include "ZScreenFit.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

struct FitCase
{
    const char* name;
    QRect rect;
    QRect fitted;
};

// The free area of a 1920 x 1080 screen with a 40-pixel panel on top.
const QRect Area(0, 40, 1920, 1040);

TEST(ScreenFit, ARectangleMovesTheLeastIntoTheFreeAreaAndShrinksWhereLarger)
{
    const FitCase cases[] = {
        {"inside stays", QRect(100, 100, 800, 600), QRect(100, 100, 800, 600)},
        {"above the top", QRect(460, -84, 1000, 896), QRect(460, 40, 1000, 896)},
        {"past right and bottom", QRect(1500, 900, 800, 600), QRect(1120, 480, 800, 600)},
        {"left of the screen", QRect(-300, 200, 800, 600), QRect(0, 200, 800, 600)},
        {"taller than the area", QRect(100, -50, 800, 1200), QRect(100, 40, 800, 1040)},
        {"larger every way", QRect(-10, -10, 4000, 3000), QRect(0, 40, 1920, 1040)},
    };
    for (const FitCase& c : cases) {
        EXPECT_EQ(ZScreenFit::fittedInto(c.rect, Area), c.fitted) << c.name;
        EXPECT_TRUE(Area.contains(ZScreenFit::fittedInto(c.rect, Area))) << c.name;
    }
    // Moved only: a larger rectangle keeps its size, its left and top edges on the area's.
    EXPECT_EQ(ZScreenFit::placedInside(QRect(500, 500, 2400, 1200), Area), QPoint(0, 40));
}

TEST(ScreenFit, AWindowStartedAboveAndPastTheScreenLiesInsideItsFreeArea)
{
    QWidget window;
    window.setMinimumSize(200, 100);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    window.setGeometry(QRect(available.right() - 100, available.top() - 150, available.width() + 300, 300));
    window.show();
    ZScreenFit::keepOnScreen(&window);
    EXPECT_TRUE(available.contains(window.frameGeometry()));
    EXPECT_EQ(window.frameGeometry().width(), available.width());
    EXPECT_EQ(window.height(), 300);
}

TEST(ReadableColour, AQuietTextReadsOnItsGroundAndStaysQuieterThanTheText)
{
    struct Case
    {
        QColor text;
        QColor ground;
    };
    for (const Case& c : {Case{QColor(0x1a, 0x1a, 0x1a), Qt::white},
             Case{QColor(0xe6, 0xe6, 0xe6), QColor(0x1e, 0x1e, 0x1e)}, Case{Qt::black, QColor(0xf3, 0xf4, 0xf6)}}) {
        const QColor quiet = ZReadableColour::quietText(c.text, c.ground);
        EXPECT_GE(ZTest::contrastRatio(quiet, c.ground), 4.5) << quiet.name().toStdString();
        EXPECT_LT(ZTest::contrastRatio(quiet, c.ground), ZTest::contrastRatio(c.text, c.ground) - 3);
        EXPECT_NEAR(ZReadableColour::contrast(quiet, c.ground), ZTest::contrastRatio(quiet, c.ground), 0.05);
    }
    // A text already at the edge stays as it is.
    const QColor faint(0x77, 0x77, 0x77);
    EXPECT_EQ(ZReadableColour::quietText(faint, Qt::white), faint);
}

} // namespace
