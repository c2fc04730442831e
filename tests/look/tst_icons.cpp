/*
 * Checks how named SVG icons are loaded, recoloured for the theme, cached, put on buttons and
 * actions, and drawn by the icon engines. Most cases load an icon by name, render it and compare
 * sampled pixels or cache keys, then switch the theme and compare again. The theme mode and the
 * icon cache outlive a single icon, so the fixture resets them before the test body runs. Cases
 * that sample the light colour first rely on that starting point.
 */
#include "LookTestSupport.h"

#include "ZIconUtils.h"
#include "ZResources.h"

#include <QAction>
#include <QFile>
#include <QPainter>
#include <QResource>
#include <QToolButton>

#include <memory>

using namespace ZIconUtils;

namespace {

// Gives the file's bytes untouched as the reference for recolouring. A file that cannot be opened
// yields an empty array, which then fails the caller's check of the root tag.
QByteArray rawIcon(const QString& name)
{
    QFile file(ZResources::iconPath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The factory hands back a button without a parent, so the unique_ptr is its owner and deletes it
// at the end of the test. An empty badge name means a plain button.
std::unique_ptr<QToolButton> button(
    const QString& name, const QString& text = QString(), const QString& badge = QString())
{
    return std::unique_ptr<QToolButton>(iconBtn(name, text, QStringLiteral("Tip"), true, 28, badge));
}

} // namespace

class IconTest : public ThemeTest
{
protected:
    void SetUp() override
    {
        ThemeTest::SetUp();
        // A remembered result, even a remembered failure, would otherwise answer a lookup in the
        // next test of the same process.
        clearCache();
    }
};

TEST_F(IconTest, RecolouringAddsTheFillAtTheEndOfTheRootStartTag)
{
    const QByteArray raw = rawIcon(QStringLiteral("add"));
    // The replacement below changes nothing when its pattern is absent, so the exact root tag is
    // pinned first.
    ASSERT_TRUE(raw.startsWith("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 "
                               "24\"><path"));
    QByteArray expected = raw;
    // The fill goes just before the closing bracket of the root tag, and all other bytes must stay
    // equal.
    expected.replace("viewBox=\"0 0 24 24\">", "viewBox=\"0 0 24 24\" fill=\"#1a1a1a\">");
    EXPECT_EQ(loadRecolouredSvg(QStringLiteral("add"), QStringLiteral("#1a1a1a")), expected);
    EXPECT_TRUE(loadRecolouredSvg(QStringLiteral("no_such_icon"), QStringLiteral("#1a1a1a")).isEmpty());
}

TEST_F(IconTest, ThemedIconsAreNearBlackOnLightAndLightGreyOnDark)
{
    // The point (12, 12) is the middle of the 24-unit grid, where the plus sign is solid, so the
    // sample is the pure fill colour without edge smoothing.
    EXPECT_EQ(iconPixel(loadSvgIcon(QStringLiteral("add")), 12, 12).name(), QStringLiteral("#1a1a1a"));
    ZTheme::setMode(ZTheme::Dark);
    EXPECT_EQ(iconPixel(loadSvgIcon(QStringLiteral("add")), 12, 12).name(), QStringLiteral("#e8e8e8"));
    // Outside the glyph the icon stays transparent.
    EXPECT_EQ(iconPixel(loadSvgIcon(QStringLiteral("add")), 1, 1).alpha(), 0);
}

TEST_F(IconTest, EachThemeHasItsOwnCacheEntryUntilTheCacheIsCleared)
{
    // Copies of one QIcon share a cache key while a newly built icon gets another, so equal keys
    // show that the second load came from the cache.
    const qint64 light = loadSvgIcon(QStringLiteral("save")).cacheKey();
    EXPECT_EQ(loadSvgIcon(QStringLiteral("save")).cacheKey(), light);
    ZTheme::setMode(ZTheme::Dark); // clears the caches too
    const qint64 dark = loadSvgIcon(QStringLiteral("save")).cacheKey();
    EXPECT_NE(dark, light);
    EXPECT_EQ(loadSvgIcon(QStringLiteral("save")).cacheKey(), dark);
    clearCache();
    EXPECT_NE(loadSvgIcon(QStringLiteral("save")).cacheKey(), dark);
}

// A failed load is remembered: the name is not looked up again until the
// cache is cleared, even if the file has appeared meanwhile.
TEST_F(IconTest, AMissingIconIsCachedAsNullUntilTheCacheIsCleared)
{
    const QString rcc = QStringLiteral(ZM_LATE_ICONS_RCC);
    EXPECT_TRUE(loadSvgIcon(QStringLiteral("tst_late")).isNull());
    ASSERT_TRUE(QResource::registerResource(rcc, QStringLiteral("/icons/icons")));
    // Proves that the file can now be found, so the null icon on the next line can come only from
    // the remembered failure.
    ASSERT_TRUE(QFile::exists(ZResources::iconPath(QStringLiteral("tst_late"))));
    EXPECT_TRUE(loadSvgIcon(QStringLiteral("tst_late")).isNull());
    clearCache();
    EXPECT_FALSE(loadSvgIcon(QStringLiteral("tst_late")).isNull());
    // Takes the same file and root as the registration; otherwise the late icon would stay visible
    // to later tests.
    QResource::unregisterResource(rcc, QStringLiteral("/icons/icons"));
}

TEST_F(IconTest, AnExplicitColourDropsAlphaAndIsNotCached)
{
    const QIcon red = loadSvgIcon(QStringLiteral("add"), QColor(255, 0, 0, 100));
    const QColor pixel = iconPixel(red, 12, 12);
    // The name is compared with its alpha part, since the short form would hide it: the requested
    // alpha of 100 must come out as ff.
    EXPECT_EQ(pixel.name(QColor::HexArgb), QStringLiteral("#ffff0000"));
    // Same red, yet a different key: a load with an explicit colour builds a new icon.
    EXPECT_NE(loadSvgIcon(QStringLiteral("add"), Qt::red).cacheKey(), red.cacheKey());
    EXPECT_TRUE(loadSvgIcon(QStringLiteral("no_such_icon"), Qt::white).isNull());
}

TEST_F(IconTest, IconButtonCarriesNameSizeTipAndCheckability)
{
    const auto b = button(QStringLiteral("add"), QStringLiteral("Add"));
    EXPECT_EQ(b->parent(), nullptr);
    EXPECT_FALSE(b->icon().isNull());
    // The text passed in is a fallback for a missing icon, so a button that found its file leaves
    // it out.
    EXPECT_TRUE(b->text().isEmpty());
    EXPECT_EQ(b->iconSize(), QSize(22, 22));
    EXPECT_EQ(b->minimumSize(), QSize(28, 28));
    EXPECT_EQ(b->maximumSize(), QSize(28, 28));
    EXPECT_EQ(b->toolTip(), QStringLiteral("Tip"));
    EXPECT_TRUE(b->isCheckable());
    EXPECT_EQ(b->property("iconName").toString(), QStringLiteral("add"));
    // An invalid property was never set, which differs from one set to an empty string.
    EXPECT_FALSE(b->property("iconBadge").isValid());

    const auto plain = std::unique_ptr<QToolButton>(iconBtn(QStringLiteral("add"), QString(), QString(), false, 22));
    EXPECT_FALSE(plain->isCheckable());
}

TEST_F(IconTest, IconButtonWithoutAFileShowsItsTextAndStaysSoAfterRefreshes)
{
    // An untouched button supplies the style's default icon size, which is no fixed number across
    // styles.
    QToolButton reference;
    const auto b = button(QStringLiteral("no_such_icon"), QStringLiteral("−"));
    EXPECT_TRUE(b->icon().isNull());
    EXPECT_EQ(b->text(), QStringLiteral("−"));
    EXPECT_EQ(b->iconSize(), reference.iconSize());
    // The theme change refreshes registered icons; this button must neither lose its text nor gain
    // a picture.
    ZTheme::setMode(ZTheme::Dark);
    EXPECT_TRUE(b->icon().isNull());
    EXPECT_EQ(b->text(), QStringLiteral("−"));
}

TEST_F(IconTest, RegisteredButtonsAndActionsFollowTheTheme)
{
    const auto b = button(QStringLiteral("add"));
    const auto badged = button(QStringLiteral("add"), QString(), QStringLiteral("link"));
    QWidget owner;
    QAction* made = iconAction(QStringLiteral("add"), QStringLiteral("Add"), &owner);
    EXPECT_EQ(made->text(), QStringLiteral("Add"));
    EXPECT_EQ(made->parent(), &owner);
    EXPECT_EQ(made->property("iconName").toString(), QStringLiteral("add"));
    QAction registered(QStringLiteral("Save"));
    // Registering also sets the icon at once, as the light pixel sampled before the theme change
    // shows.
    registerIcon(&registered, QStringLiteral("add"));
    EXPECT_EQ(registered.property("iconName").toString(), QStringLiteral("add"));
    EXPECT_EQ(iconPixel(registered.icon(), 12, 12).name(), QStringLiteral("#1a1a1a"));

    ZTheme::setMode(ZTheme::Dark);

    EXPECT_EQ(iconPixel(b->icon(), 12, 12).name(), QStringLiteral("#e8e8e8"));
    EXPECT_EQ(iconPixel(made->icon(), 12, 12).name(), QStringLiteral("#e8e8e8"));
    EXPECT_EQ(iconPixel(registered.icon(), 12, 12).name(), QStringLiteral("#e8e8e8"));
    // The badged button is rebuilt as a composite in the dark halo.
    EXPECT_EQ(badged->property("iconBadge").toString(), QStringLiteral("link"));
    EXPECT_EQ(iconPixel(badged->icon(), 35, 26, 48).name(), QStringLiteral("#1e1e1e"));
}

TEST_F(IconTest, ADestroyedButtonIsDroppedAtTheNextRefresh)
{
    auto gone = button(QStringLiteral("add"));
    const auto kept = button(QStringLiteral("add"));
    // Deletes the button after it was registered, so the next refresh meets an entry whose button
    // is gone.
    gone.reset();
    refreshAllIcons();
    ZTheme::setMode(ZTheme::Dark);
    EXPECT_EQ(iconPixel(kept->icon(), 12, 12).name(), QStringLiteral("#e8e8e8"));
}

TEST_F(IconTest, ActionButtonShowsTheActionIconOnly)
{
    QAction action(loadSvgIcon(QStringLiteral("save")), QStringLiteral("Save"));
    const std::unique_ptr<QToolButton> b(actionBtn(&action, 30));
    EXPECT_EQ(b->defaultAction(), &action);
    EXPECT_EQ(b->iconSize(), QSize(22, 22));
    EXPECT_EQ(b->maximumSize(), QSize(30, 30));
    EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonIconOnly);
    // The picture belongs to the action, so the button carries no icon name of its own.
    EXPECT_FALSE(b->property("iconName").isValid());
}

// On the 24-unit grid: the base fills 22 × 22 from the top left, the badge
// sits on a halo disc of 12.5 units reaching the lower right corner.
TEST_F(IconTest, CompositeIconDrawsTheBadgeOnAHaloInTheLowerRightCorner)
{
    const QIcon light = compositeIcon(QStringLiteral("add"), QStringLiteral("add"));
    ASSERT_FALSE(light.isNull());
    // At 48 pixels a grid unit is 2 pixels. The disc is 25 pixels wide, so its centre lies at 48 -
    // 12.5 = 35.5.
    const QImage image = light.pixmap(QSize(48, 48), 1.0).toImage();
    // The base's horizontal bar (y 11..13 of 24, scaled by 44/24).
    EXPECT_EQ(image.pixelColor(12, 22).name(), QStringLiteral("#1a1a1a"));
    // Inside the disc (centre 35.5, 35.5; radius 12.5) but off the badge glyph.
    EXPECT_EQ(image.pixelColor(46, 36).name(), QStringLiteral("#f5f5f5"));
    // The pixel's middle is (35.5, 26.5), 9 pixels above the disc's centre and so within the
    // radius of 12.5.
    EXPECT_EQ(image.pixelColor(35, 26).name(), QStringLiteral("#f5f5f5"));
    // The badge's own horizontal bar, drawn over the halo.
    EXPECT_EQ(image.pixelColor(40, 35).name(), QStringLiteral("#1a1a1a"));
    // Outside both.
    EXPECT_EQ(image.pixelColor(47, 2).alpha(), 0);

    ZTheme::setMode(ZTheme::Dark);
    const QImage dark
        = compositeIcon(QStringLiteral("add"), QStringLiteral("add")).pixmap(QSize(48, 48), 1.0).toImage();
    EXPECT_EQ(dark.pixelColor(46, 36).name(), QStringLiteral("#1e1e1e"));
    EXPECT_EQ(dark.pixelColor(40, 35).name(), QStringLiteral("#e8e8e8"));

    // Either half missing makes the whole composite null, not a base without its badge.
    EXPECT_TRUE(compositeIcon(QStringLiteral("no_such_icon"), QStringLiteral("add")).isNull());
    EXPECT_TRUE(compositeIcon(QStringLiteral("add"), QStringLiteral("no_such_icon")).isNull());
}

TEST_F(IconTest, EnginePixmapsHonourScaleAndRefuseEmptySizes)
{
    SvgIconEngine engine(loadRecolouredSvg(QStringLiteral("add"), QStringLiteral("#1a1a1a")));
    const QPixmap sharp = engine.scaledPixmap(QSize(22, 22), QIcon::Normal, QIcon::Off, 2.0);
    EXPECT_EQ(sharp.size(), QSize(44, 44));
    EXPECT_EQ(sharp.devicePixelRatio(), 2.0);
    // 1 x 0.4 rounds to a width of 0 while the height is still 4: one empty side is enough for a
    // null pixmap.
    EXPECT_TRUE(engine.scaledPixmap(QSize(1, 10), QIcon::Normal, QIcon::Off, 0.4).isNull());
    EXPECT_TRUE(engine.scaledPixmap(QSize(0, 22), QIcon::Normal, QIcon::Off, 1.0).isNull());
    EXPECT_EQ(engine.pixmap(QSize(16, 20), QIcon::Normal, QIcon::Off).size(), QSize(16, 20));

    CompositeSvgIconEngine composite(engine.svg(), engine.svg(), Qt::white);
    const QPixmap badged = composite.scaledPixmap(QSize(22, 22), QIcon::Normal, QIcon::Off, 2.0);
    EXPECT_EQ(badged.size(), QSize(44, 44));
    EXPECT_EQ(badged.devicePixelRatio(), 2.0);

    // clone() returns a new engine that the caller owns. Equal images show that base, badge and
    // halo colour were all carried over.
    std::unique_ptr<QIconEngine> copy(composite.clone());
    EXPECT_EQ(copy->pixmap(QSize(48, 48), QIcon::Normal, QIcon::Off).toImage(),
        composite.pixmap(QSize(48, 48), QIcon::Normal, QIcon::Off).toImage());
}

TEST_F(IconTest, DisabledIconsAreDrawnAtAThirdOfThePaintersOpacity)
{
    const QIcon icon = loadSvgIcon(QStringLiteral("add"));
    // 89 of 255 is an opacity of about 0.35; the tolerance of 2 absorbs rounding.
    EXPECT_NEAR(iconPixel(icon, 12, 12, 24, QIcon::Disabled).alpha(), 89, 2);
    EXPECT_EQ(iconPixel(icon, 12, 12, 24, QIcon::Normal).alpha(), 255);

    QImage canvas(24, 24, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setOpacity(0.5);
        icon.paint(&painter, QRect(0, 0, 24, 24), Qt::AlignCenter, QIcon::Disabled);
        EXPECT_EQ(painter.opacity(), 0.5);
    }
    // The two opacities multiply: 0.5 x 89 is about 45. Replacing the painter's opacity instead of
    // scaling it would give 89 here.
    EXPECT_NEAR(canvas.pixelColor(12, 12).alpha(), 45, 2);
}

// What a high-density screen asks for: the same logical size, at least twice
// the pixels. (Qt 6.4 hands the engine the device size together with the
// scale, so the engine renders finer still; the logical size stays right.)
TEST_F(IconTest, OnADoubleDensityScreenIconsKeepTheirSizeAndGainPixels)
{
    for (const QIcon& icon :
        {loadSvgIcon(QStringLiteral("add")), compositeIcon(QStringLiteral("add"), QStringLiteral("link"))}) {
        const QPixmap pixmap = icon.pixmap(QSize(22, 22), 2.0);
        EXPECT_EQ(pixmap.deviceIndependentSize(), QSizeF(22, 22));
        EXPECT_GE(pixmap.width(), 44);
    }
}
