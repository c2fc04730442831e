// The pictures that stand for items without an image of their own.
#include "LookTestSupport.h"

#include "ZIconUtils.h"

#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QSet>
#include <QStandardPaths>

#include <iterator>

using namespace ZIconUtils;

namespace {

// A 192-pixel canvas with an opaque block at (x, y) of the given size.
QIcon canvasIcon(int x, int y, int size)
{
    // A new pixmap has undefined content, so it is cleared before the block is drawn.
    QPixmap canvas(192, 192);
    canvas.fill(Qt::transparent);
    // The temporary painter ends with this statement, so the drawing is finished before the pixmap
    // goes into the icon.
    QPainter(&canvas).fillRect(x, y, size, size, Qt::red);
    return QIcon(canvas);
}

// Counts exact matches only, so blended edge pixels do not count. QRect's bottom and right are the
// last row and column inside the area, hence the <= in both loops.
int pixelsOf(const QImage& image, const QColor& colour, const QRect& area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}

// Brings pictures to one pixel format, so that comparing two images depends on their pixels and
// not on how they were stored.
QImage imageOf(const QPixmap& pixmap)
{
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

// Adds a recognisable application icon and an empty icon cache to the theme fixture.
class TypeIconTest : public ThemeTest
{
protected:
    void SetUp() override
    {
        ThemeTest::SetUp();
        // Pictures are shared through a cache, so one drawn by an earlier test could otherwise be
        // returned here.
        clearCache();
        // A single flat colour lets a test recognise the application icon from one pixel.
        QPixmap appIcon(64, 64);
        appIcon.fill(QColor(QStringLiteral("#123456")));
        QGuiApplication::setWindowIcon(QIcon(appIcon));
    }
    void TearDown() override
    {
        // Undone before the base class cleans up, so the icon does not reach later tests.
        QGuiApplication::setWindowIcon(QIcon());
        ThemeTest::TearDown();
    }
};

} // namespace

// A type name and the colour in which its glyph must be drawn.
struct TileCase
{
    const char* type;
    const char* glyphColour;
};

class TypeTile : public ::testing::TestWithParam<TileCase>
{
};

// The sample points avoid the glyph: (96, 4) lies on the top edge and (20, 20) outside the central
// square, which spans 32 to 159 both ways. The glyph must fill more than 500 of that square's
// 16384 pixels and leave rows 0 to 31 and 161 to 191 free.
TEST_P(TypeTile, IsARoundedNavyTileWithTheTypesGlyphInItsColour)
{
    const QImage tile = imageOf(zelmorTypeIcon(QLatin1String(GetParam().type), QString()));
    ASSERT_EQ(tile.size(), QSize(192, 192));
    EXPECT_EQ(tile.pixelColor(0, 0).alpha(), 0) << "rounded corner";
    EXPECT_EQ(tile.pixelColor(96, 4).name(QColor::HexArgb), QStringLiteral("#ff0a2239"));
    EXPECT_EQ(tile.pixelColor(20, 20).name(QColor::HexArgb), QStringLiteral("#ff0a2239"));
    const QColor glyph(QLatin1String(GetParam().glyphColour));
    EXPECT_GT(pixelsOf(tile, glyph, QRect(32, 32, 128, 128)), 500);
    EXPECT_EQ(pixelsOf(tile, glyph, QRect(0, 0, 192, 31)), 0);
    EXPECT_EQ(pixelsOf(tile, glyph, QRect(0, 161, 192, 31)), 0);
}

// The capitalised media type gets #20a4f3, the colour of "file", instead of its own #e82efe: this
// function compares names exactly and does not lower-case them.
INSTANTIATE_TEST_SUITE_P(Icons, TypeTile,
    ::testing::Values(TileCase{"media (audio/video)", "#e82efe"}, TileCase{"document/e-book", "#20a4f3"},
        TileCase{"3d model", "#59f8e8"}, TileCase{"item search", "#59f8e8"}, TileCase{"file", "#20a4f3"},
        TileCase{"Media (Audio/Video)", "#20a4f3"}));

TEST_F(TypeIconTest, TheEnvironmentTileIsTheApplicationIcon)
{
    const QPixmap env = zelmorTypeIcon(QStringLiteral("file"), QStringLiteral("env"));
    EXPECT_EQ(imageOf(env), imageOf(QGuiApplication::windowIcon().pixmap(QSize(192, 192))));
    EXPECT_EQ(imageOf(env).pixelColor(10, 10).name(), QStringLiteral("#123456"));
    // Only the exact suffix counts here; targetTypeIcon lower-cases first.
    EXPECT_EQ(zelmorTypeIcon(QStringLiteral("file"), QStringLiteral("ENV")).size(), QSize(192, 192));
    // The upper-case suffix gives an ordinary tile. Its size matches the application icon's, so
    // only the colour tells the two apart.
    EXPECT_NE(imageOf(zelmorTypeIcon(QStringLiteral("file"), QStringLiteral("ENV"))).pixelColor(10, 10).name(),
        QStringLiteral("#123456"));
}

// The cases sit on both sides of each limit. A block starting at (1, 1) and 96 pixels wide, half
// the canvas, still counts as small; starting at x = 2 or being 97 wide keeps the full 192 pixels.
TEST_F(TypeIconTest, ASmallSystemIconInTheCornerOfALargeCanvasIsTakenAt48Pixels)
{
    EXPECT_EQ(systemIconPixmap(canvasIcon(0, 0, 32)).size(), QSize(48, 48));
    EXPECT_EQ(systemIconPixmap(canvasIcon(1, 1, 96)).size(), QSize(48, 48));
    EXPECT_EQ(systemIconPixmap(canvasIcon(2, 0, 32)).size(), QSize(192, 192));
    EXPECT_EQ(systemIconPixmap(canvasIcon(0, 0, 97)).size(), QSize(192, 192));
    QPixmap empty(192, 192);
    empty.fill(Qt::transparent);
    EXPECT_EQ(systemIconPixmap(QIcon(empty)).size(), QSize(192, 192)) << "no opaque pixel: no bounds";
    // An icon without any picture gives a null pixmap, unlike a transparent one, which keeps its
    // size.
    EXPECT_TRUE(systemIconPixmap(QIcon()).isNull());
}

// The type, the flag and the favicon together decide the picture. The calls change one of them at
// a time, so each expectation shows which input made the difference.
TEST_F(TypeIconTest, TargetTypesPickTheirPicture)
{
    const QImage tile = imageOf(zelmorTypeIcon(QStringLiteral("3d model"), QString()));
    const QImage webTile = imageOf(zelmorTypeIcon(QStringLiteral("website/webvideo"), QString()));
    const QFileInfo plainFile(QStringLiteral("/data/song.mp3"));
    QImage favicon(16, 16, QImage::Format_ARGB32);
    favicon.fill(Qt::green);

    // The mixed-case name finds the same tile as its lower-case form, because targetTypeIcon
    // lower-cases the type before looking it up.
    EXPECT_EQ(imageOf(targetTypeIcon(QStringLiteral("3D Model"), plainFile, false, QImage())), tile);
    EXPECT_EQ(imageOf(targetTypeIcon(QStringLiteral("item search"), plainFile, false, QImage())),
        imageOf(zelmorTypeIcon(QStringLiteral("item search"), QString())));
    // A favicon comes before the tile and the browser icon, and is returned at its own 16 by 16
    // size.
    EXPECT_EQ(imageOf(targetTypeIcon(QStringLiteral("Website/WebVideo"), QFileInfo(), false, favicon)),
        favicon.convertToFormat(QImage::Format_ARGB32));
    // Without a favicon the flag decides: true gives the website tile, false the icon of the
    // default browser.
    EXPECT_EQ(imageOf(targetTypeIcon(QStringLiteral("website/webvideo"), QFileInfo(), true, QImage())), webTile);
    EXPECT_EQ(imageOf(targetTypeIcon(QStringLiteral("website/webvideo"), QFileInfo(), false, QImage())),
        imageOf(defaultBrowserIcon()));
    EXPECT_EQ(imageOf(targetTypeIcon(QStringLiteral("media (audio/video)"), plainFile, true, QImage())),
        imageOf(zelmorTypeIcon(QStringLiteral("media (audio/video)"), QString())));
    const QImage system = imageOf(systemIconPixmap(QFileIconProvider().icon(plainFile)));
    EXPECT_EQ(imageOf(targetTypeIcon(QStringLiteral("media (audio/video)"), plainFile, false, QImage())), system);
    // Type "file" shows the system's icon even with the flag set, whereas the media type above
    // switches to its tile.
    EXPECT_EQ(imageOf(targetTypeIcon(QStringLiteral("file"), plainFile, true, QImage())), system);
    // A type without a picture gives a null pixmap, so a caller must be ready for one.
    EXPECT_TRUE(targetTypeIcon(QStringLiteral("none"), plainFile, true, QImage()).isNull());
    EXPECT_TRUE(targetTypeIcon(QStringLiteral("document/pdf"), plainFile, true, QImage()).isNull());

    // An environment file wins over every type, whatever the case of its suffix.
    const QImage env
        = imageOf(targetTypeIcon(QStringLiteral("none"), QFileInfo(QStringLiteral("/b/Board.ENV")), false, QImage()));
    EXPECT_EQ(env.pixelColor(10, 10).name(), QStringLiteral("#123456"));
}

TEST_F(TypeIconTest, TheBrowserProbeIsAnEmptyFileInTheCacheFolder)
{
    const QString probe = browserIconProbePath();
    ASSERT_FALSE(probe.isEmpty());
    EXPECT_EQ(QFileInfo(probe).fileName(), QStringLiteral("browser-icon-probe.html"));
    EXPECT_EQ(QFileInfo(probe).absolutePath(), QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
    EXPECT_EQ(QFileInfo(probe).size(), 0);
    // A second call finds the file already there and must return the same path.
    EXPECT_EQ(browserIconProbePath(), probe);
}

TEST_F(TypeIconTest, WithoutAWritableCacheFolderTheBrowserIconComesFromTheBareName)
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // The folder has to go first, as a plain file cannot take its name while it exists.
    ASSERT_TRUE(QDir(cache).removeRecursively());
    // A file where the folder should be: nothing can be created inside it.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(cache).absolutePath()));
    {
        // The inner scope closes the file before the probe is asked for.
        QFile blocker(cache);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    // An empty path reports the failure, and defaultBrowserIcon then looks up the icon by a file
    // name alone.
    EXPECT_TRUE(browserIconProbePath().isEmpty());
    EXPECT_EQ(imageOf(defaultBrowserIcon()),
        imageOf(systemIconPixmap(QFileIconProvider().icon(QFileInfo(QStringLiteral("tmp.html"))))));
    // Frees the name again, so that later tests can create their cache folder.
    ASSERT_TRUE(QFile::remove(cache));
}

// A badge is drawn once per kind and shared by every item showing it; a
// theme change draws it anew.
TEST_F(TypeIconTest, ItemsOfOneKindShareOneBadgePicture)
{
    const QFileInfo one(QStringLiteral("/data/one.mp3"));
    const QFileInfo two(QStringLiteral("/data/two.mp3"));
    // The flag is true here, which makes each of these types use its own tile and not a system
    // icon that depends on the file.
    const auto badge = [](const char* type, const QFileInfo& file) {
        return targetTypeIcon(QLatin1String(type), file, true, QImage());
    };
    const char* const kinds[]
        = {"3d model", "item search", "media (audio/video)", "document/e-book", "website/webvideo"};
    QSet<qint64> keys;
    for (const char* kind : kinds) {
        SCOPED_TRACE(kind);
        const QPixmap first = badge(kind, one);
        ASSERT_FALSE(first.isNull());
        // Equal cache keys mean that both pixmaps share the same data, which equal pixels alone
        // would not prove.
        EXPECT_EQ(badge(kind, two).cacheKey(), first.cacheKey());
        keys.insert(first.cacheKey());
    }
    // A set drops duplicates, so five keys for five kinds show that no two kinds share a picture.
    EXPECT_EQ(keys.size(), int(std::size(kinds))) << "each kind its own picture";
    const QFileInfo board(QStringLiteral("/b/one.env"));
    // Environment files share one picture as well, whatever their type, folder or suffix case.
    EXPECT_EQ(targetTypeIcon(QStringLiteral("none"), board, false, QImage()).cacheKey(),
        targetTypeIcon(QStringLiteral("file"), QFileInfo(QStringLiteral("/c/two.ENV")), false, QImage()).cacheKey());

    const QPixmap before = badge("3d model", one);
    clearCache();
    const QPixmap after = badge("3d model", one);
    // The new key proves that the badge was drawn again, and the equal pixels below that the
    // theme, unchanged here, still gives the same look.
    EXPECT_NE(after.cacheKey(), before.cacheKey());
    EXPECT_EQ(imageOf(after), imageOf(before));
}
