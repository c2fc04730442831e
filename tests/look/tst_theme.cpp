/*
 * Checks that choosing a theme leaves the palette, style sheet, icons, stored settings and
 * requested colour scheme in agreement. Most tests pick a theme through setMode, apply or
 * applyFromSettings and read the outcome back from QApplication, from the settings, or from the
 * fixture's fake system scheme. The theme belongs to the whole application, so a test that depends
 * on a certain theme selects it first. The rule that turns stored values into a mode is checked
 * apart from that, on plain arguments. Later tests measure rendered widgets, because a palette
 * with the right values can still give unreadable pixels.
 */
#include "LookTestSupport.h"

#include "ZContrast.h"
#include "ZIconUtils.h"
#include "ZTestHooks.h"
#include "ZTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QProxyStyle>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>
#include <QTabBar>
#include <QToolButton>

#include <memory>

namespace {

// A palette holds its colours per group, so a role can be right for active widgets and wrong for
// disabled ones. The palette tests therefore walk all three groups.
const QPalette::ColorGroup allGroups[] = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};

// Builds the complete sheet because the tests compare it as one string: spacing and rule order
// count too. The accent goes in twice, as the selected tab's border and its text colour. The
// palette(...) entries stay as plain text, so they are the same in both themes.
QString expectedSheet(const char* accent, const char* checked, const char* hover, const char* tipBack,
    const char* tipText, const char* tipBorder)
{
    return QStringLiteral("QTabBar::tab { padding: 7px 22px; border-bottom: 2px solid transparent; font-size: 12px; }"
                          "QTabBar::tab:selected { border-bottom-color: ")
        + QLatin1String(accent) + QStringLiteral("; color: ") + QLatin1String(accent)
        + QStringLiteral("; font-weight: bold; }QGroupBox { border: 1px solid palette(mid); border-radius: 5px; "
                         "margin-top: 14px; padding-top: 10px; }QGroupBox::title { subcontrol-origin: margin; left: "
                         "10px; padding: 0 4px; }QToolButton { border: 1px solid transparent; border-radius: 3px; "
                         "}QToolButton:checked { background: ")
        + QLatin1String(checked) + QStringLiteral("; }QToolButton:hover { background: ") + QLatin1String(hover)
        + QStringLiteral("; }QToolTip { background-color: ") + QLatin1String(tipBack) + QStringLiteral("; color: ")
        + QLatin1String(tipText) + QStringLiteral("; border: 1px solid ") + QLatin1String(tipBorder)
        + QStringLiteral("; padding: 0px; margin: 0px; }QCheckBox:disabled, QRadioButton:disabled { color: "
                         "palette(disabled, windowtext); }");
}

// The style sheet wraps the application style in a proxy; look beneath it:
// the theme's own proxy over Fusion.
void expectFusionUnderTheSheet()
{
    // Held so that the last statement can put it back. While a sheet is set, QApplication::style()
    // returns the wrapper and the cast below would not find the proxy.
    const QString sheet = qApp->styleSheet();
    qApp->setStyleSheet(QString());
    auto* proxy = qobject_cast<QProxyStyle*>(QApplication::style());
    ASSERT_NE(proxy, nullptr);
    // The Fusion style class is private to Qt, so it is recognised by its meta-object name instead
    // of a cast.
    EXPECT_STREQ(proxy->baseStyle()->metaObject()->className(), "QFusionStyle");
    qApp->setStyleSheet(sheet);
}

} // namespace

TEST_F(ThemeTest, WithoutSettingsTheLightThemeIsAppliedAndStored)
{
    // Light is already the mode before anything is applied, so what applyFromSettings adds here is
    // the stored mode and the palette checked below.
    EXPECT_EQ(ZTheme::mode(), ZTheme::Light);
    EXPECT_FALSE(ZTheme::isDark());

    ZTheme::applyFromSettings();

    EXPECT_EQ(ZTheme::mode(), ZTheme::Light);
    EXPECT_FALSE(ZTheme::isDark());
    EXPECT_EQ(stored("themeMode").toString(), QStringLiteral("light"));
    EXPECT_EQ(stored("darkMode").toBool(), false);
    // This highlight is the theme's own and not Fusion's, so it shows that the palette was really
    // installed.
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), QColor(QStringLiteral("#d6e4f0")));
}

// One pair of stored values with the mode they must give. The values are QVariants so that a case
// can hold text, a bool or nothing at all, as a settings lookup can.
struct StoredModeCase
{
    // Becomes the last part of the test's name, so it must be unique in the list and hold only
    // letters, digits or underscores.
    const char* name;
    QVariant themeMode;
    QVariant darkMode;
    ZTheme::Mode expected;
};

// Does not derive from ThemeTest: modeFromSettings gets both values as arguments, so no settings
// or application state need preparing.
class StoredMode : public ::testing::TestWithParam<StoredModeCase>
{
};

// The lower-case words "dark", "light" and "system" decide by themselves; for anything else
// darkMode decides. So "LIGHT" with darkMode true gives Dark, and "Dark" with darkMode false gives
// Light.
TEST_P(StoredMode, IsReadExactlyWithDarkModeAsTheFallback)
{
    const StoredModeCase& c = GetParam();
    EXPECT_EQ(ZTheme::modeFromSettings(c.themeMode, c.darkMode), c.expected);
}

// Several cases make the two values disagree, since agreeing values could not show which one was
// used. The last case passes darkMode as the text "true", the form in which an ini file returns a
// bool.
INSTANTIATE_TEST_SUITE_P(Theme, StoredMode,
    ::testing::Values(StoredModeCase{"dark", QStringLiteral("dark"), false, ZTheme::Dark},
        StoredModeCase{"light", QStringLiteral("light"), false, ZTheme::Light},
        StoredModeCase{"system", QStringLiteral("system"), true, ZTheme::System},
        StoredModeCase{"lightWinsOverDarkMode", QStringLiteral("light"), true, ZTheme::Light},
        StoredModeCase{"capitalisedIsNotRecognised", QStringLiteral("Dark"), false, ZTheme::Light},
        StoredModeCase{"capitalisedFallsBackToDarkMode", QStringLiteral("LIGHT"), true, ZTheme::Dark},
        StoredModeCase{"otherWord", QStringLiteral("auto"), true, ZTheme::Dark},
        StoredModeCase{"empty", QString(), true, ZTheme::Dark},
        StoredModeCase{"missingBoth", QVariant(), QVariant(), ZTheme::Light},
        StoredModeCase{"darkModeAsIniText", QVariant(), QStringLiteral("true"), ZTheme::Dark}),
    [](const ::testing::TestParamInfo<StoredModeCase>& info) { return std::string(info.param.name); });

TEST_F(ThemeTest, LegacyDarkModeOnlySettingsAreConvertedToThemeMode)
{
    // Only darkMode is present, so the mode comes from the fallback; applying it must also write
    // themeMode.
    QSettings().setValue(QStringLiteral("darkMode"), true);
    ZTheme::applyFromSettings();
    EXPECT_EQ(ZTheme::mode(), ZTheme::Dark);
    EXPECT_TRUE(ZTheme::isDark());
    EXPECT_EQ(stored("themeMode").toString(), QStringLiteral("dark"));
}

TEST_F(ThemeTest, AStartThatChangesNoModeLeavesTheSettingsFileAsItWas)
{
    QSettings().setValue(QStringLiteral("themeMode"), QStringLiteral("dark"));
    QSettings().setValue(QStringLiteral("darkMode"), true);
    // Forces the values onto disk, so that there is a file whose time can be set and whose bytes
    // can be read.
    QSettings().sync();
    const QString file = QSettings().fileName();
    // A fixed time far in the past makes a rewrite visible even when it happens within the same
    // second as the setup.
    ZTest::setFileTime(file, QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
    // A file that cannot be opened gives an empty array, which the assertion on the first reading
    // turns into a failure.
    const auto bytesOf = [&file] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray before = bytesOf();
    ASSERT_FALSE(before.isEmpty());

    ZTheme::applyFromSettings();
    // Flushes whatever applyFromSettings may have queued; without this a needless write could
    // reach the file only after the checks.
    QSettings().sync();
    EXPECT_EQ(ZTheme::mode(), ZTheme::Dark);
    // The time catches a rewrite with identical content, which the byte comparison alone would
    // miss.
    EXPECT_EQ(QFileInfo(file).lastModified().toSecsSinceEpoch(), 1700000000);
    EXPECT_EQ(bytesOf(), before);

    // A mode the user changes is still stored.
    ZTheme::setMode(ZTheme::Light);
    QSettings().sync();
    EXPECT_EQ(stored("themeMode").toString(), QStringLiteral("light"));
    // Also shows that the time check above is able to notice a write.
    EXPECT_NE(QFileInfo(file).lastModified().toSecsSinceEpoch(), 1700000000);
}

TEST_F(ThemeTest, DarkPaletteSetsEveryListedRoleInAllGroups)
{
    ZTheme::setMode(ZTheme::Dark);
    const QPalette p = QApplication::palette();
    // The colours expected in every group, apart from the three text roles that turn grey when
    // disabled.
    const std::pair<QPalette::ColorRole, const char*> roles[] = {
        {QPalette::Window, "#1e1e1e"},
        {QPalette::WindowText, "#cccccc"},
        {QPalette::Base, "#252525"},
        {QPalette::AlternateBase, "#2a2a2a"},
        {QPalette::Text, "#cccccc"},
        {QPalette::Button, "#2d2d2d"},
        {QPalette::ButtonText, "#cccccc"},
        {QPalette::Highlight, "#2a3a4a"},
        {QPalette::HighlightedText, "#eeeeee"},
        {QPalette::Mid, "#4a4a4a"},
        {QPalette::Dark, "#232323"},
        {QPalette::Shadow, "#141414"},
        {QPalette::Light, "#3c3c3c"},
        {QPalette::Midlight, "#323232"},
        {QPalette::ToolTipBase, "#323232"},
        {QPalette::ToolTipText, "#cccccc"},
        {QPalette::Link, "#6cb4ee"},
        {QPalette::PlaceholderText, "#a0a0a0"},
    };
    const QPalette::ColorRole disabledGrey[] = {QPalette::Text, QPalette::ButtonText, QPalette::WindowText};
    for (QPalette::ColorGroup group : allGroups) {
        for (const auto& [role, colour] : roles) {
            // For example, Text expects #646464 in the Disabled group but #cccccc in the other
            // two, while Highlight expects #2a3a4a in all three.
            const bool grey = group == QPalette::Disabled
                && std::find(std::begin(disabledGrey), std::end(disabledGrey), role) != std::end(disabledGrey);
            EXPECT_EQ(p.color(group, role).name(), grey ? QStringLiteral("#646464") : QLatin1String(colour))
                << "group " << group << " role " << role;
        }
    }
    expectFusionUnderTheSheet();
}

TEST_F(ThemeTest, LightPaletteIsTheFusionPaletteWithTheHighlightAndHintRoles)
{
    // Passing through dark first means that a colour the light theme fails to reset shows up as a
    // leftover.
    ZTheme::setMode(ZTheme::Dark);
    ZTheme::setMode(ZTheme::Light);
    const QPalette p = QApplication::palette();
    // A separate Fusion instance supplies the reference colours, independent of the style the
    // application runs. The factory hands over ownership, hence the unique_ptr.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    const QPalette standard = fusion->standardPalette();
    for (QPalette::ColorGroup group : allGroups) {
        // Walks every role by number instead of a list, so a role changed without intent is caught
        // too.
        for (int r = 0; r < QPalette::NColorRoles; ++r) {
            const auto role = QPalette::ColorRole(r);
            if (role == QPalette::Highlight)
                EXPECT_EQ(p.color(group, role).name(), QStringLiteral("#d6e4f0"));
            else if (role == QPalette::HighlightedText)
                EXPECT_EQ(p.color(group, role).name(), QStringLiteral("#1a1a1a"));
            else if (role == QPalette::PlaceholderText)
                EXPECT_EQ(p.color(group, role).name(), QStringLiteral("#666666"));
            else
                EXPECT_EQ(p.color(group, role), standard.color(group, role)) << "group " << group << " role " << r;
        }
    }
    expectFusionUnderTheSheet();
}

// The arguments are accent, checked button, hovered button, then tool tip background, text and
// border. The checked colour equals the palette's Highlight in each theme: #2a3a4a in dark and
// #d6e4f0 in light.
TEST_F(ThemeTest, StyleSheetCarriesEachThemesSixColours)
{
    ZTheme::setMode(ZTheme::Dark);
    EXPECT_EQ(qApp->styleSheet(), expectedSheet("#6cb4ee", "#2a3a4a", "#3a3a3a", "#3a3a3a", "#eeeeee", "#555555"));
    ZTheme::setMode(ZTheme::Light);
    EXPECT_EQ(qApp->styleSheet(), expectedSheet("#0b57d0", "#d6e4f0", "#e3e3e3", "#ffffe1", "#202020", "#999999"));
}

// Receivers re-render on the signal, so the registered icons must already be
// in the new colour when it arrives; unchanged darkness still counts.
TEST_F(ThemeTest, EveryApplicationRefreshesIconsThenSignalsOnce)
{
    // Kept alive for the whole test, because its icon is the one sampled each time the signal
    // arrives.
    std::unique_ptr<QToolButton> button(ZIconUtils::iconBtn(QStringLiteral("add"), QString(), QString(), false, 28));
    QList<QColor> seenAtSignal;
    QList<bool> darkAtSignal;
    // Declared after the two lists, so it is destroyed before them and ends the connection while
    // the lists the lambda writes to still exist.
    QObject context;
    QObject::connect(ZTheme::notifier(), &ZThemeNotifier::themeChanged, &context, [&](bool dark) {
        darkAtSignal.append(dark);
        // Sampled inside the slot, since reading the icon after setMode returns would not reveal a
        // refresh that came too late.
        seenAtSignal.append(iconPixel(button->icon(), 12, 12));
    });

    ZTheme::setMode(ZTheme::Dark);
    ZTheme::setMode(ZTheme::Dark);
    ZTheme::setMode(ZTheme::Light);

    EXPECT_EQ(darkAtSignal, (QList<bool>{true, true, false}));
    // Stops the test before the indexing below could run past the end of a shorter list.
    ASSERT_EQ(seenAtSignal.size(), 3);
    EXPECT_EQ(seenAtSignal[0].name(), QStringLiteral("#e8e8e8"));
    EXPECT_EQ(seenAtSignal[1].name(), QStringLiteral("#e8e8e8"));
    EXPECT_EQ(seenAtSignal[2].name(), QStringLiteral("#1a1a1a"));
}

TEST_F(ThemeTest, SystemModeFollowsADarkSystemWithoutRequestingAScheme)
{
    // Set before the mode is chosen, so setMode itself has to read the system's scheme and cannot
    // rely on a later change.
    fake->setSystemScheme(ZColorScheme::Dark);
    ZTheme::setMode(ZTheme::System);
    EXPECT_TRUE(ZTheme::isDark());
    // themeMode keeps the user's choice, while darkMode keeps the darkness it currently resolves
    // to.
    EXPECT_EQ(stored("darkMode").toBool(), true);
    EXPECT_EQ(stored("themeMode").toString(), QStringLiteral("system"));
    // Unknown stands for no request. A request would replace the very system value that this mode
    // follows.
    EXPECT_EQ(fake->requestedScheme(), ZColorScheme::Unknown);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window).name(), QStringLiteral("#1e1e1e"));
}

TEST_F(ThemeTest, LightAndDarkModesRequestTheirScheme)
{
    ZTheme::setMode(ZTheme::Dark);
    EXPECT_EQ(fake->requestedScheme(), ZColorScheme::Dark);
    ZTheme::setMode(ZTheme::Light);
    EXPECT_EQ(fake->requestedScheme(), ZColorScheme::Light);
}

// The dark request made by the dark mode would otherwise hide the light system.
TEST_F(ThemeTest, SwitchingFromDarkToSystemDropsTheForcedScheme)
{
    ZTheme::setMode(ZTheme::Dark);
    // The test sets no system scheme, so the dark value reported here comes from the request made
    // by setMode.
    ASSERT_EQ(fake->colorScheme(), ZColorScheme::Dark);
    ZTheme::setMode(ZTheme::System);
    EXPECT_FALSE(ZTheme::isDark());
    EXPECT_EQ(stored("darkMode").toBool(), false);
}

TEST_F(ThemeTest, SystemSchemeChangesReapplyOnlyInSystemModeAndOnlyWhenTheDarknessChanges)
{
    ZTheme::setMode(ZTheme::System);
    // Created after setMode, so the signal of that call is not counted.
    QSignalSpy spy(ZTheme::notifier(), &ZThemeNotifier::themeChanged);

    fake->setSystemScheme(ZColorScheme::Dark);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_TRUE(spy.at(0).at(0).toBool());
    EXPECT_TRUE(ZTheme::isDark());
    EXPECT_EQ(stored("themeMode").toString(), QStringLiteral("system"));
    EXPECT_EQ(stored("darkMode").toBool(), true);

    // The system reports dark again, the darkness stays true, and so the count stays at 1.
    fake->setSystemScheme(ZColorScheme::Dark);
    EXPECT_EQ(spy.count(), 1);

    ZTheme::setMode(ZTheme::Light);
    // Drops the signal sent by the switch to light, leaving only what the system changes might
    // cause.
    spy.clear();
    fake->setSystemScheme(ZColorScheme::Light);
    fake->setSystemScheme(ZColorScheme::Dark);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FALSE(ZTheme::isDark());
}

TEST_F(ThemeTest, ApplyLeavesTheSystemMode)
{
    ZTheme::setMode(ZTheme::System);
    // Works as an explicit choice of dark: the mode and its stored value change along with the
    // colours.
    ZTheme::apply(true);
    EXPECT_EQ(ZTheme::mode(), ZTheme::Dark);
    EXPECT_TRUE(ZTheme::isDark());
    EXPECT_EQ(stored("themeMode").toString(), QStringLiteral("dark"));
    // No longer following the system.
    fake->setSystemScheme(ZColorScheme::Light);
    EXPECT_TRUE(ZTheme::isDark());
}

// An unchecked check box or radio button stands out from the window behind
// it (3:1 at least) in both themes.
TEST_F(ThemeTest, IndicatorsStandOutFromTheWindowInBothThemes)
{
    for (const bool dark : {true, false}) {
        ZTheme::setMode(dark ? ZTheme::Dark : ZTheme::Light);
        QWidget window;
        auto* check = new QCheckBox(QStringLiteral("Label"), &window);
        auto* radio = new QRadioButton(QStringLiteral("Above"), &window);
        // Moves the radio button below the check box so that the two do not overlap in the window.
        radio->move(0, 40);
        window.resize(200, 80);
        // Lets the style prepare the window without showing it on screen.
        window.ensurePolished();
        // The casts give both entries one common type, which the braced list needs.
        for (QAbstractButton* button : {static_cast<QAbstractButton*>(check), static_cast<QAbstractButton*>(radio)}) {
            button->adjustSize();
            EXPECT_GE(ZTest::indicatorContrast(button), 3.0) << button->metaObject()->className() << " dark " << dark;
        }
    }
}

// The selected tab is told by its accent-coloured text: it reads as text
// does, on the window of either theme.
TEST_F(ThemeTest, SelectedTabTextReadsOnTheWindowInBothThemes)
{
    for (const bool dark : {true, false}) {
        ZTheme::setMode(dark ? ZTheme::Dark : ZTheme::Light);
        QTabBar bar;
        bar.addTab(QStringLiteral("General"));
        bar.addTab(QStringLiteral("Workspace"));
        bar.setCurrentIndex(0);
        bar.adjustSize();
        bar.ensurePolished();
        const QImage shot = bar.grab().toImage();
        QColor ground;
        // Returns the strongest contrast found inside the first tab and reports the background it
        // measured against through ground.
        const double selected = ZTest::strongestContrast(shot, bar.tabRect(0), &ground);
        // Confirms that the contrast was taken against the window colour; a ratio against another
        // ground would say nothing about this rule.
        EXPECT_EQ(ground, QApplication::palette().color(QPalette::Window)) << "dark " << dark;
        // 4.5:1 is the WCAG minimum for text of normal size, stricter than the 3:1 asked of the
        // indicators.
        EXPECT_GE(selected, 4.5) << "dark " << dark;
    }
}

// Without a compositing manager a see-through window would show black where
// it is transparent, so it is drawn opaque; with one it stays see-through.
// Child widgets keep their see-through background either way.
TEST_F(ThemeTest, SeeThroughWindowsAreOpaqueOnlyWithoutACompositingManager)
{
    ZTheme::setMode(ZTheme::Light);
    for (const bool compositing : {false, true}) {
        // Forces the answer about the compositing manager, so both cases run whatever the desktop
        // really has.
        ZTestHooks::setCompositingRunning(compositing);
        QWidget popup(nullptr, Qt::Popup | Qt::FramelessWindowHint);
        popup.setAttribute(Qt::WA_TranslucentBackground);
        auto* overlay = new QWidget(&popup);
        overlay->setAttribute(Qt::WA_TranslucentBackground);
        QDialog dialog;
        dialog.setAttribute(Qt::WA_TranslucentBackground);
        popup.resize(120, 80);
        popup.show();
        dialog.show();
        for (QWidget* window : {&popup, static_cast<QWidget*>(&dialog)}) {
            // Checked after show(), with opposite expectations: without compositing the
            // translucent attribute is gone and the background is filled; with it the attribute
            // stays and nothing is filled.
            EXPECT_EQ(window->testAttribute(Qt::WA_TranslucentBackground), compositing) << compositing;
            EXPECT_EQ(window->autoFillBackground(), !compositing) << compositing;
        }
        EXPECT_TRUE(overlay->testAttribute(Qt::WA_TranslucentBackground));
        if (!compositing) {
            const QImage shot = popup.grab().toImage();
            // The centre of the 120 by 80 popup must have the window colour, which proves that the
            // fill is really painted.
            EXPECT_EQ(shot.pixelColor(60, 40), QApplication::palette().color(QPalette::Window));
        }
    }
    // Removes the forced answer, which would otherwise carry over into later tests of the same
    // process.
    ZTestHooks::setCompositingRunning(std::nullopt);
}
