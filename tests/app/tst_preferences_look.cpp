#include "tst_preferences_fixtures.h"

#include "ZContrast.h"
#include "ZTestPaint.h"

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
        ASSERT_TRUE(ZTest::waitUntilPainted(tabs->currentWidget())) << tabs->tabText(i).toStdString();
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

// The tab bar shows all five tabs side by side whichever tab is selected
// (the selected title is drawn bold, so it is wider): none hides behind the
// bar's scroll arrows, in either theme (the themes style the tabs) and at
// any scale (the binary runs again at QT_SCALE_FACTOR=2).
TEST_F(PreferencesLook, EveryTabTitleShowsWithoutScrollArrows)
{
    const QString scale = QString::number(qRound(qApp->devicePixelRatio() * 100));
    for (const bool dark : {false, true}) {
        ZTheme::apply(dark);
        auto prefs = dialog();
        prefs->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(prefs.get()));
        auto* tabs = prefs->findChild<QTabWidget*>();
        auto* bar = tabs->tabBar();
        ASSERT_EQ(bar->count(), 5);
        for (int selected = 0; selected < bar->count(); ++selected) {
            tabs->setCurrentIndex(selected);
            ZTest::pump();
            const std::string shown = bar->tabText(selected).toStdString();
            EXPECT_TRUE(bar->tabRect(selected).isValid());
            for (int i = 0; i < bar->count(); ++i)
                EXPECT_TRUE(bar->rect().contains(bar->tabRect(i)))
                    << bar->tabText(i).toStdString() << " with " << shown << " selected, dark " << dark;
            for (auto* arrow : bar->findChildren<QToolButton*>())
                EXPECT_FALSE(arrow->isVisible()) << "with " << shown << " selected, dark " << dark;
            ZTest::keepScreenshot(prefs->grab().toImage(),
                QStringLiteral("preferences-tabs-%1-%2-%3")
                    .arg(bar->tabText(selected).toLower(), dark ? QStringLiteral("dark") : QStringLiteral("light"),
                        scale));
        }
    }
    ZTheme::apply(false);
}

namespace {

// The strongest contrast between any pixel of `shot` and its most common
// colour (the ground): what the text's own colour reaches where a glyph is
// solid.
double strongestContrast(const QImage& shot, QColor* ground)
{
    const QImage image = shot.convertToFormat(QImage::Format_RGB32);
    *ground = ZTest::groundColour(image, QRect());
    double best = 1.0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            best = std::max(best, ZTest::contrastRatio(image.pixelColor(x, y), *ground));
    return best;
}

} // namespace

// The notes under the settings read (4.5:1 on the page, measured from the
// screen) and stay quieter than the settings' own text, in both themes and
// after a switch between them while the dialog is open.
TEST_F(PreferencesLook, NotesReadAndStayQuieterThanTheSettingsText)
{
    auto prefs = dialog();
    prefs->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(prefs.get()));
    auto* tabs = prefs->findChild<QTabWidget*>();
    for (const bool dark : {false, true, false}) {
        ZTheme::apply(dark);
        ZTest::pump();
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        int seen = 0;
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            ZTest::pump();
            for (QLabel* note : tabs->widget(i)->findChildren<QLabel*>(QStringLiteral("preferencesNote"))) {
                if (!note->isVisible() || note->text().trimmed().isEmpty())
                    continue;
                QColor ground;
                const double measured = strongestContrast(note->grab().toImage(), &ground);
                EXPECT_GE(measured, 4.5) << note->text().left(40).toStdString() << " in " << theme.toStdString();
                const QColor label = QApplication::palette().color(QPalette::WindowText);
                EXPECT_LT(ZTest::contrastRatio(note->palette().color(QPalette::WindowText), ground),
                    ZTest::contrastRatio(label, ground))
                    << "a note as loud as a label: " << note->text().left(40).toStdString();
                ++seen;
            }
            if (i == 0)
                ZTest::keepScreenshot(prefs->grab().toImage(), QStringLiteral("preferences-notes-%1").arg(theme));
        }
        EXPECT_GE(seen, 3) << theme.toStdString();
    }
}
