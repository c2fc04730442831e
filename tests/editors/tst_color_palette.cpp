/*
 * Drives a real colour palette with mouse clicks and direct calls, and checks its state, the
 * signals it sends and the pixels it paints. The palette has two targets, text and background, and
 * a chosen colour goes to the active one. Two signal spies record the announcements for the whole
 * life of a test, so a count includes everything since the palette was built unless the test
 * clears it. Colour dialogs are answered by a scripted prompt, whose answers must be queued before
 * the click that opens the dialog.
 */
#include "EditorsTestSupport.h"
#include "ZRibbonColorPalette.h"
#include "ZTheme.h"

#include <QSignalSpy>
#include <QTest>

using EditorsTest::near;

namespace {

class ColorPaletteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The palette is sized and shown so that the layout gives the swatches real positions,
        // which the clicks and the row checks depend on.
        palette.resize(palette.sizeHint());
        palette.show();
    }
    // The theme outlives the fixture and the painting test ends in dark, so the light theme is put
    // back for the next test.
    void TearDown() override { ZTheme::apply(false); }

    ColorSwatch* swatch(int i) const { return palette.swatchWidgets().at(i); }
    // Reads the colours from the swatch widgets, not from customColors, so a test can tell whether
    // the two agree.
    QList<QColor> shownColors() const
    {
        QList<QColor> colours;
        for (ColorSwatch* s : palette.swatchWidgets())
            colours.append(s->color());
        return colours;
    }

    ZRibbonColorPalette palette;
    // The spies must be declared after the palette: members are built in order of declaration, and
    // a spy connects to the palette at once.
    QSignalSpy fg{&palette, &ZRibbonColorPalette::foregroundColorChange};
    QSignalSpy bg{&palette, &ZRibbonColorPalette::backgroundColorChange};
};

TEST_F(ColorPaletteTest, NewPaletteShowsBlackTextActiveAndTheDefaultSwatches)
{
    EXPECT_EQ(palette.foregroundColor(), QColor(Qt::black));
    EXPECT_TRUE(palette.fgButton->isActive());
    EXPECT_FALSE(palette.bgButton->isActive());
    // Alpha 0 means no background colour; the painting test relies on this start value to see
    // stripes in the bar.
    EXPECT_EQ(palette.backgroundColor().alpha(), 0);
    const QList<QColor> expected{QColor("black"), QColor("#333333"), QColor("#666666"), QColor("#999999"),
        QColor("#cccccc"), QColor("white"), QColor("#1a73e8"), QColor("#e84335"), QColor("#34a853"), QColor("#fbbc04"),
        QColor("#ff6700"), QColor("#9c27b0"), QColor("#009688"), QColor("#795548"), QColor("#607d8b"),
        QColor("#f50057"), QColor("#42a5f5"), QColor("#ce93d8")};
    EXPECT_EQ(shownColors(), expected);
    EXPECT_EQ(palette.customColors, expected);
    // Index 9 opens the second row.
    EXPECT_LT(swatch(8)->y(), swatch(9)->y());
    EXPECT_EQ(swatch(0)->x(), swatch(9)->x());
}

TEST_F(ColorPaletteTest, SwatchClickGoesOnlyToTheActiveTarget)
{
    QTest::mouseClick(palette.bgButton, Qt::LeftButton);
    ASSERT_EQ(bg.count(), 1); // activating "ab" announces its colour
    // Without clearing, the activation would count towards the single signal expected from the
    // swatch click.
    bg.clear();
    QTest::mouseClick(swatch(6), Qt::LeftButton);
    EXPECT_EQ(fg.count(), 0);
    ASSERT_EQ(bg.count(), 1);
    EXPECT_EQ(bg.at(0).at(0).value<QColor>(), QColor("#1a73e8"));
    EXPECT_EQ(palette.backgroundColor(), QColor("#1a73e8"));
    EXPECT_EQ(palette.foregroundColor(), QColor(Qt::black));

    QTest::mouseClick(palette.fgButton, Qt::LeftButton);
    // The spy was never cleared, so a count of 1 also proves that the background steps above sent
    // nothing for the text colour.
    ASSERT_EQ(fg.count(), 1);
    EXPECT_EQ(fg.at(0).at(0).value<QColor>(), QColor(Qt::black));
    EXPECT_TRUE(palette.fgButton->isActive());
    EXPECT_FALSE(palette.bgButton->isActive());
}

TEST_F(ColorPaletteTest, DisplaySettersEmitNothingAndEmitForActiveReportsTheShownColour)
{
    palette.setForegroundColorDisplay(Qt::red);
    palette.setBackgroundColorDisplay(Qt::green);
    EXPECT_EQ(fg.count() + bg.count(), 0);
    // The text target is active in a new palette, so this reports the red set silently above and
    // leaves green unannounced.
    palette.emitForActive();
    ASSERT_EQ(fg.count(), 1);
    EXPECT_EQ(fg.at(0).at(0).value<QColor>(), QColor(Qt::red));
    palette.applyColor(Qt::blue);
    EXPECT_EQ(palette.foregroundColor(), QColor(Qt::blue));
    EXPECT_EQ(bg.count(), 0);
}

TEST_F(ColorPaletteTest, DoubleClickAppliesTheOldColourThenChangesTheSwatchSilently)
{
    EditorsTest::ScriptedPrompt prompt;
    // The value is ARGB: alpha 0x80, then 0x12, 0xab and 0x34. The half-transparent alpha shows
    // that the swatch keeps transparency too.
    prompt->colorAnswers = {0x8012ab34u};
    // A double click as it arrives: press, release, then the double click.
    QTest::mouseClick(swatch(3), Qt::LeftButton);
    QTest::mouseDClick(swatch(3), Qt::LeftButton);
    ASSERT_EQ(prompt->colorRequests.size(), 1);
    EXPECT_EQ(prompt->colorRequests.at(0).title, QStringLiteral("Change Color"));
    EXPECT_TRUE(prompt->colorRequests.at(0).showAlpha);
    EXPECT_EQ(QColor::fromRgba(prompt->colorRequests.at(0).initialArgb), QColor("#999999"));
    // Only the first press of the double click applied a colour: the old one.
    ASSERT_GE(fg.count(), 1);
    // Looks at every recorded signal, since the number of presses isn't fixed here; the new colour
    // may appear in none of them. The const view keeps the loop from detaching the list.
    for (const auto& args : std::as_const(fg))
        EXPECT_EQ(args.at(0).value<QColor>(), QColor("#999999"));
    const qsizetype before = fg.count();
    EXPECT_EQ(palette.customColors.at(3), QColor::fromRgba(0x8012ab34u));
    EXPECT_EQ(swatch(3)->color(), QColor::fromRgba(0x8012ab34u));
    EXPECT_EQ(fg.count(), before);
    EXPECT_EQ(bg.count(), 0);
}

TEST_F(ColorPaletteTest, CancelledColourDialogChangesNothing)
{
    EditorsTest::ScriptedPrompt prompt; // no answer: cancelled
    QTest::mouseDClick(swatch(7), Qt::LeftButton);
    // The request count proves that the dialog was opened, so the unchanged colour comes from the
    // cancel and not from a missed click.
    EXPECT_EQ(prompt->colorRequests.size(), 1);
    EXPECT_EQ(palette.customColors.at(7), QColor("#e84335"));
}

TEST_F(ColorPaletteTest, ResetRestoresTheDefaultOfThatPosition)
{
    EditorsTest::ScriptedPrompt prompt;
    // Gives 0xff123456. The opaque alpha is needed for the comparison with QColor("#123456"),
    // which is opaque as well.
    prompt->colorAnswers = {0xff000000u | 0x123456u};
    QTest::mouseDClick(swatch(10), Qt::LeftButton);
    ASSERT_EQ(swatch(10)->color(), QColor("#123456"));
    // Sends the swatch's signal directly, so the test covers the palette's reaction without
    // opening a menu.
    emit swatch(10)->resetRequested();
    EXPECT_EQ(palette.customColors.at(10), QColor("#ff6700"));
    EXPECT_EQ(swatch(10)->color(), QColor("#ff6700"));
    EXPECT_EQ(bg.count(), 0);
}

TEST_F(ColorPaletteTest, CustomColoursAreCutOrFilledToEighteen)
{
    const QList<QColor> defaults = ZRibbonColorPalette::defaultPalette();
    QList<QColor> twenty;
    for (int i = 0; i < 20; ++i)
        twenty.append(QColor(i, 2 * i, 3 * i));
    // The twenty colours all differ, for example (5, 10, 15) at index 5, so a shifted or reordered
    // list would show.
    palette.setCustomColors(twenty);
    EXPECT_EQ(palette.customColors, twenty.mid(0, 18));
    EXPECT_EQ(shownColors(), twenty.mid(0, 18));

    const QList<QColor> five = twenty.mid(0, 5);
    palette.setCustomColors(five);
    ASSERT_EQ(palette.customColors.size(), 18);
    EXPECT_EQ(palette.customColors.mid(0, 5), five);
    // The gap is filled from the defaults, not from the colours set before: index 5 turns from (5,
    // 10, 15) into white.
    EXPECT_EQ(palette.customColors.mid(5), defaults.mid(5));
    EXPECT_EQ(shownColors(), palette.customColors);
}

// Painting, read back from pixels in both themes.
TEST_F(ColorPaletteTest, PaintsCheckerboardStripesOutlineAndActiveFrame)
{
    // Fully transparent red lets the checkerboard show through unmixed, while opaque green hides
    // it inside the circle.
    palette.setCustomColors({QColor(255, 0, 0, 0), QColor(Qt::green)});
    for (bool dark : {false, true}) {
        ZTheme::apply(dark);
        SCOPED_TRACE(dark ? "dark" : "light");
        const QImage clear = swatch(0)->grab().toImage();
        // The checkerboard covers the whole square, also outside the circle.
        EXPECT_EQ(clear.pixelColor(1, 1), QColor(Qt::white));
        // The squares are 4 pixels wide and grey where x/4 + y/4 is odd: (5, 1) gives 1 + 0, grey;
        // (0, 8) gives 0 + 2, white; (21, 1) gives 5 + 0, grey.
        EXPECT_EQ(clear.pixelColor(5, 1), QColor(0xc8, 0xc8, 0xc8));
        EXPECT_EQ(clear.pixelColor(0, 8), QColor(Qt::white));
        EXPECT_EQ(clear.pixelColor(0, 4), QColor(0xc8, 0xc8, 0xc8));
        EXPECT_EQ(clear.pixelColor(21, 1), QColor(0xc8, 0xc8, 0xc8));
        const QImage green = swatch(1)->grab().toImage();
        EXPECT_EQ(green.pixelColor(13, 13), QColor(Qt::green));
        // The outline is a thin curve that may blend with its surroundings, so it is compared with
        // a tolerance, unlike the flat areas.
        EXPECT_TRUE(near(green.pixelColor(13, 2), dark ? QColor(0x50, 0x50, 0x50) : QColor(0xb4, 0xb4, 0xb4), 60))
            << green.pixelColor(13, 2).name().toStdString();

        const QImage a = palette.fgButton->grab().toImage();
        const QColor fill = dark ? QColor(0x2a, 0x3a, 0x4a) : QColor(0xd6, 0xe4, 0xf0);
        EXPECT_EQ(a.pixelColor(6, 16), fill);
        EXPECT_TRUE(near(a.pixelColor(1, 16), QColor(0x1a, 0x73, 0xe8), 40))
            << a.pixelColor(1, 16).name().toStdString();
        EXPECT_EQ(a.pixelColor(16, 26), QColor(Qt::black)); // opaque bar

        // No test step has set a background colour, so the bar still shows the transparent start
        // value.
        const QImage ab = palette.bgButton->grab().toImage();
        EXPECT_NE(ab.pixelColor(6, 16), fill); // not active: no highlight
        // Transparent colour: 3-pixel stripes from the bar's left edge.
        EXPECT_EQ(ab.pixelColor(5, 26), QColor(Qt::white));
        EXPECT_EQ(ab.pixelColor(8, 26), QColor(0xc8, 0xc8, 0xc8));
        EXPECT_EQ(ab.pixelColor(11, 26), QColor(Qt::white));
    }
}

} // namespace
