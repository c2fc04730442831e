// Canvas pictures checked by size, insets and colours at sample points.
#include "ZCanvasImages.h"
#include "ZTestSupport.h"
#include "ZTheme.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The fill the tests expect follows the running theme, so the checks hold in dark and light mode
// alike.
QColor cardColour()
{
    return ZTheme::isDark() ? QColor(0x0E, 0x1A, 0x26) : QColor(0xFF, 0xFF, 0xFF);
}

// Whether any pixel of the logical rectangle differs from `colour`.
bool drawnIn(const QImage& image, double scale, const QRect& logical, const QColor& colour)
{
    // QRect::bottom() and right() are the last units inside, so adding one gives an exclusive
    // edge. At scale 4, a rectangle from 14 with width 38 covers pixels 56 to 207. It must lie
    // inside the image, since a pixel outside reads as black and would count as drawn.
    for (int y = int(logical.top() * scale); y < int((logical.bottom() + 1) * scale); ++y) {
        for (int x = int(logical.left() * scale); x < int((logical.right() + 1) * scale); ++x) {
            // rgb() drops the alpha, so a difference in transparency alone is not noticed here.
            if (image.pixelColor(x, y).rgb() != colour.rgb())
                return true;
        }
    }
    return false;
}

// Sums the differences of the three channels, giving 0 to 765, and ignores alpha. A limit of 6
// thus allows 2 per channel, or 6 in a single one.
int distance(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

} // namespace

TEST(CanvasImages, ColourCodesReadAsThePresetsOrAsHexadecimalColours)
{
    // Blanks around a code are ignored, and eight digits put the alpha first: #80112233 is
    // 0x112233 at alpha 0x80. Numbers outside the presets, colour names and a wrong digit count
    // must give an invalid colour, not a fallback.
    const struct
    {
        QString code;
        QColor expected;
    } cases[] = {
        {QStringLiteral(" 4 "), QColor(0x44, 0xcf, 0x6e)},
        {QStringLiteral("1"), QColor(0xfb, 0x46, 0x4c)},
        {QStringLiteral("6"), QColor(0xa8, 0x82, 0xff)},
        {QStringLiteral(" #0f0 "), QColor(0, 255, 0)},
        {QStringLiteral("#80112233"), QColor(0x11, 0x22, 0x33, 0x80)},
        {QStringLiteral("7"), QColor()},
        {QStringLiteral("0"), QColor()},
        {QStringLiteral("red"), QColor()},
        {QStringLiteral("#12"), QColor()},
        {QString(), QColor()},
    };
    for (const auto& c : cases) {
        const QColor colour = ZCanvasImages::canvasColor(c.code);
        // Validity is compared first, because an invalid colour has no channels worth comparing.
        EXPECT_EQ(colour.isValid(), c.expected.isValid()) << c.code.toStdString();
        if (c.expected.isValid())
            EXPECT_EQ(colour.rgba(), c.expected.rgba()) << c.code.toStdString();
    }
}

TEST(CanvasImages, CardsAreDrawnAtTheRenderScaleWithTheirInsets)
{
    // The pixels per unit vary with the card's size: 9.6, 4, 1 and 2 in these rows.
    const struct
    {
        QSize size;
        QSize pixels;
    } sizes[]
        = {{{10, 10}, {96, 96}}, {{400, 300}, {1600, 1200}}, {{4096, 100}, {4096, 100}}, {{1024, 50}, {2048, 100}}};
    for (const auto& c : sizes)
        EXPECT_EQ(ZCanvasImages::markdownCard(QStringLiteral("x"), c.size, QString()).size(), c.pixels);

    // A strip (below 144 units high) keeps its text right of 54; a taller
    // card starts it at 12 and leaves the top 54 units empty.
    const QString text = QStringLiteral("MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM");
    // 143 is the last height treated as a strip and 144 below is the first tall one, so the pair
    // pins the limit from both sides.
    const QImage strip = ZCanvasImages::markdownCard(text, QSize(400, 143), QString());
    // This scale is also used to sample the card of height 144, so both heights have to render at
    // the same scale.
    const double stripScale = ZCanvasImages::renderScale(QSize(400, 143));
    // The sample spans 14 to 52 across, two units clear of the bounds 12 and 54, so smoothed edges
    // do not disturb it.
    EXPECT_FALSE(drawnIn(strip, stripScale, QRect(14, 14, 38, 115), cardColour()));
    EXPECT_TRUE(drawnIn(strip, stripScale, QRect(56, 14, 300, 115), cardColour()));
    const QImage tall = ZCanvasImages::markdownCard(text, QSize(400, 144), QString());
    // The same columns that stay empty in the strip must hold text here, since the reserved space
    // has moved from the left to the top.
    EXPECT_TRUE(drawnIn(tall, stripScale, QRect(14, 56, 38, 70), cardColour()));
    EXPECT_FALSE(drawnIn(tall, stripScale, QRect(14, 14, 370, 38), cardColour()));
}

TEST(CanvasImages, ACanvasColourTintsTheCardAndDrawsItsOutline)
{
    // Without text the centre pixel shows nothing but the fill, which makes the two cards
    // comparable there.
    const QImage plain = ZCanvasImages::markdownCard(QString(), QSize(200, 200), QString());
    const QImage red = ZCanvasImages::markdownCard(QString(), QSize(200, 200), QStringLiteral("1"));
    const double scale = ZCanvasImages::renderScale(QSize(200, 200));
    const QPoint centre(int(100 * scale), int(100 * scale));
    EXPECT_EQ(plain.pixelColor(centre).rgb(), cardColour().rgb());
    const QColor tint = red.pixelColor(centre);
    const QColor card = cardColour();
    // The tint is 12% of the colour over 88% of the card. On the white card red gives 255 * 0.88 +
    // 251 * 0.12 = 254.52, cut to 254, with green 232 and blue 233.
    const QColor expected(int(card.red() * 0.88 + 0xfb * 0.12), int(card.green() * 0.88 + 0x46 * 0.12),
        int(card.blue() * 0.88 + 0x4c * 0.12));
    // The small allowance absorbs rounding in the blend.
    EXPECT_LE(distance(tint, expected), 6);
    // One unit in from the left edge, at half height, the sample falls on the outline, which has
    // the full colour and not the tint.
    EXPECT_LE(distance(red.pixelColor(int(1 * scale), centre.y()), QColor(0xfb, 0x46, 0x4c)), 30);
    // The corner pixel stays fully transparent, so the card does not fill its whole rectangle.
    EXPECT_EQ(red.pixelColor(0, 0).alpha(), 0);
}

TEST(CanvasImages, FramesBackgroundsAndMarkdownFiles)
{
    // The background file does not exist; the frame must still come out at full size with its tint
    // and outline.
    const QImage frame = ZCanvasImages::frame(QSize(400, 300), QStringLiteral("5"), QStringLiteral("/no/such.png"), {});
    // The pixel positions below assume two pixels per unit, so a wrong size ends the test here.
    ASSERT_EQ(frame.size(), QSize(800, 600));
    const QColor inside = frame.pixelColor(400, 300);
    // An alpha of 0.07 is about 18 of 255; the tolerance accepts 16 to 20.
    EXPECT_NEAR(inside.alphaF(), 0.07, 0.01);
    EXPECT_LE(distance(frame.pixelColor(2, 300), QColor(0x53, 0xdf, 0xdd)), 30);

    const QString folder = ZTest::scratchDir(QStringLiteral("frame"));
    // In a frame of 800 by 600 pixels this picture fits at 30 times its size, 300 by 600, so it
    // spans x 250 to 550. Pixel 400 is then inside and pixel 100 outside. To cover the frame it
    // grows 80 times, to 800 by 1600, and reaches both.
    QImage picture(10, 20, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    const QString path = QDir(folder).filePath(QStringLiteral("p.png"));
    ASSERT_TRUE(picture.save(path));
    // "ratio" fits the tall picture in the middle; the default covers it all.
    const QImage fitted = ZCanvasImages::frame(QSize(400, 300), QString(), path, QStringLiteral("ratio"));
    EXPECT_EQ(fitted.pixelColor(400, 300).rgb(), QColor(Qt::blue).rgb());
    EXPECT_NE(fitted.pixelColor(100, 300).rgb(), QColor(Qt::blue).rgb());
    const QImage covered = ZCanvasImages::frame(QSize(400, 300), QString(), path, QStringLiteral("cover"));
    EXPECT_EQ(covered.pixelColor(100, 300).rgb(), QColor(Qt::blue).rgb());

    // The first mark that differs from the corner pixel shows at (12, 12), so a picture of 12 by
    // 12 ends just before it and one of 13 by 13 includes it.
    const QImage none = ZCanvasImages::background(QSize(12, 12));
    const QImage one = ZCanvasImages::background(QSize(13, 13));
    EXPECT_EQ(none.size(), QSize(12, 12));
    EXPECT_EQ(none.pixelColor(11, 11), none.pixelColor(0, 0));
    EXPECT_NE(one.pixelColor(12, 12), one.pixelColor(0, 0));

    const QString markdown = QDir(folder).filePath(QStringLiteral("note.md"));
    ASSERT_TRUE(ZTest::writeAll(markdown, "# Note"));
    const QHash<QString, QVariant> settings{{QStringLiteral("canvasNodeId"), QStringLiteral("a1")}};
    EXPECT_FALSE(ZCanvasImages::cardForItem(markdown, QSize(100, 100), settings).isNull());
    // The name becomes note.mdx, for which no file was written.
    EXPECT_TRUE(ZCanvasImages::cardForItem(markdown + "x", QSize(100, 100), settings).isNull());
    // Both conditions are needed: the settings must carry the node id and the path must name
    // Markdown. The two checks below take away one of them in turn.
    EXPECT_TRUE(ZCanvasImages::isCanvasCard(settings, markdown));
    EXPECT_FALSE(ZCanvasImages::isCanvasCard(settings, QStringLiteral("a.pdf")));
    EXPECT_FALSE(ZCanvasImages::isCanvasCard({}, markdown));
}

namespace {

// Pixels of `image` within a small distance of `colour`.
int pixelsOf(const QImage& image, const QColor& colour)
{
    // Counts over the whole image in pixels, with no scale involved. The limit of 12 allows 4 per
    // channel, which tolerates smoothing and scaling.
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += distance(image.pixelColor(x, y), colour) <= 12 ? 1 : 0;
    }
    return count;
}

} // namespace

// A card shows the pictures its Markdown names when they lie in the
// canvas's folder, and nothing from elsewhere, nor from a pipe.
TEST(CanvasImages, CardsDrawPicturesOfTheirOwnFolderOnly)
{
    const QDir folder(ZTest::scratchDir(QStringLiteral("card-pictures")));
    // The "../" path below reaches the real picture only if both scratch folders share a parent;
    // otherwise that case would pass merely because no file is found.
    const QDir outside(ZTest::scratchDir(QStringLiteral("card-elsewhere")));
    QImage red(40, 40, QImage::Format_RGB32);
    red.fill(QColor(250, 10, 10));
    ASSERT_TRUE(folder.mkpath(QStringLiteral("Board assets")));
    ASSERT_TRUE(red.save(folder.filePath(QStringLiteral("Board assets/red.png"))));
    ASSERT_TRUE(red.save(outside.filePath(QStringLiteral("red.png"))));
    // Opening a pipe that has no writer for reading normally blocks, so a card that tried it could
    // hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.filePath(QStringLiteral("pipe.png"))).constData(), 0600), 0);
    // The angle brackets let the Markdown path contain a space, and the picture sits inside a
    // link, so both forms are covered at once.
    const QString card = QStringLiteral("[![](<Board assets/red.png>)](<sample.pdf>)");
    const QColor shown(250, 10, 10);
    // The picture has 40 * 40 = 1600 pixels, so more than 1000 matches means that most of it was
    // drawn, not a stray few.
    EXPECT_GT(pixelsOf(ZCanvasImages::markdownCard(card, QSize(300, 300), QString(), folder.path()), shown), 1000);
    // With no folder given, even the picture that was just shown must stay out.
    EXPECT_EQ(pixelsOf(ZCanvasImages::markdownCard(card, QSize(300, 300), QString()), shown), 0);
    // Three ways out are tried: an absolute file URL, a path through the parent, and the pipe
    // inside the folder. Passing both values to one arg() call keeps percent signs in the URL from
    // being taken for placeholders.
    const QString elsewhere
        = QStringLiteral("![](%1) ![](../%2/red.png) ![](pipe.png)")
              .arg(QUrl::fromLocalFile(outside.filePath(QStringLiteral("red.png"))).toString(), outside.dirName());
    EXPECT_EQ(pixelsOf(ZCanvasImages::markdownCard(elsewhere, QSize(300, 300), QString(), folder.path()), shown), 0);
}

// Files that are no regular files give nothing, and a read stops at its cap.
TEST(CanvasImages, OnlyRegularFilesAreReadAndOnlyUpToTheCap)
{
    const QDir folder(ZTest::scratchDir(QStringLiteral("special-files")));
    // The .md endings make sure that the kind of file, and not its suffix, causes the refusal.
    const QString pipe = folder.filePath(QStringLiteral("pipe.md"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString zero = folder.filePath(QStringLiteral("zero.md"));
    // The link leads to a device that never ends, so the check has to look at the target and not
    // at the link.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    const QString note = folder.filePath(QStringLiteral("note.md"));
    ASSERT_TRUE(ZTest::writeAll(note, "# Note\n\nabcdef"));
    for (const QString& path : {pipe, zero, folder.path()}) {
        EXPECT_FALSE(ZCanvasImages::isRegularFile(path));
        EXPECT_TRUE(ZCanvasImages::readRegularFile(path, 100).isNull());
        EXPECT_TRUE(ZCanvasImages::readPicture(path, 0).image.isNull());
        EXPECT_TRUE(ZCanvasImages::cardForItem(path, QSize(100, 100), {}).isNull());
    }
    // Starts as true so that the capped read has to clear it; the full read must then set it
    // again.
    bool whole = true;
    // The file holds 14 bytes and the cap of 6 ends right after "# Note".
    EXPECT_EQ(ZCanvasImages::readRegularFile(note, 6, &whole), QByteArray("# Note"));
    EXPECT_FALSE(whole);
    EXPECT_EQ(ZCanvasImages::readRegularFile(note, 100, &whole), QByteArray("# Note\n\nabcdef"));
    EXPECT_TRUE(whole);
    // An ordinary file with the same empty settings does give a card, so the null cards above come
    // from the kind of file.
    EXPECT_FALSE(ZCanvasImages::cardForItem(note, QSize(100, 100), {}).isNull());
}
