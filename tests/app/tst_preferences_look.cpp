#include "tst_preferences_fixtures.h"

#include <QDir>
#include <QImage>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

using namespace PrefsFixture;

using PreferencesLook = PreferencesTest;

// Each tab shown on the screen: it fits, paints and, with ZM_TEST_KEEP set,
// is kept as preferences-<tab>.png for review.
TEST_F(PreferencesLook, EveryTabFitsTheScreenAndPaints)
{
    QSettings().setValue(QStringLiteral("agent/provider"), QStringLiteral("anthropic"));
    auto prefs = dialog();
    prefs->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(prefs.get()));
    auto* tabs = prefs->findChild<QTabWidget*>();
    const QRect screen = prefs->screen()->availableGeometry();
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        QTest::qWait(50);
        EXPECT_LE(prefs->width(), screen.width());
        EXPECT_LE(prefs->height(), screen.height());
        const QImage shot = prefs->grab().toImage();
        EXPECT_FALSE(shot.isNull());
        // More than one colour: the page drew its controls.
        const QRgb corner = shot.pixel(shot.width() / 2, shot.height() / 3);
        bool varied = false;
        for (int y = 0; y < shot.height() && !varied; y += 7) {
            for (int x = 0; x < shot.width() && !varied; x += 7)
                varied = shot.pixel(x, y) != corner;
        }
        EXPECT_TRUE(varied) << tabs->tabText(i).toStdString();
        ZTest::keepScreenshot(shot, QStringLiteral("preferences-%1").arg(tabs->tabText(i).toLower()));
    }
}

// The tab bar shows all five tabs side by side: none hides behind the
// bar's scroll arrows, in either theme (the themes style the tabs).
TEST_F(PreferencesLook, EveryTabTitleShowsWithoutScrollArrows)
{
    for (const bool dark : {false, true}) {
        ZTheme::apply(dark);
        auto prefs = dialog();
        prefs->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(prefs.get()));
        auto* bar = prefs->findChild<QTabWidget*>()->tabBar();
        ASSERT_EQ(bar->count(), 5);
        for (int i = 0; i < bar->count(); ++i)
            EXPECT_TRUE(bar->rect().contains(bar->tabRect(i))) << bar->tabText(i).toStdString() << " dark " << dark;
        for (auto* arrow : bar->findChildren<QToolButton*>())
            EXPECT_FALSE(arrow->isVisible());
        ZTest::keepScreenshot(prefs->grab().toImage(),
            QStringLiteral("preferences-tabs-%1").arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
    }
    ZTheme::apply(false);
}
