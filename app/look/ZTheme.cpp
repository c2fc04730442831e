#include "ZTheme.h"

#include "ZColorSchemeSource.h"
#include "ZIconUtils.h"

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QPointer>
#include <QSettings>
#include <QStyle>
#include <QStyleFactory>

#include <atomic>

namespace {

struct ThemeState
{
    ZTheme::Mode mode = ZTheme::Light;
    std::atomic<bool> dark{false};
    bool followingSystem = false; // connected to the colour-scheme signal
    QPointer<ZColorSchemeSource> source;
    QMetaObject::Connection schemeConnection;
};

ThemeState& state()
{
    static ThemeState s;
    return s;
}

struct RoleColour
{
    QPalette::ColorRole role;
    const char* dark;
};

void setDarkRoles(QPalette& palette)
{
    static const RoleColour roles[] = {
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
        {QPalette::PlaceholderText, "#6e6e6e"},
    };
    for (const RoleColour& r : roles)
        palette.setColor(r.role, QColor(QLatin1String(r.dark)));
    const QColor disabled(QStringLiteral("#646464"));
    palette.setColor(QPalette::Disabled, QPalette::Text, disabled);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
}

QString applicationStyleSheet(bool dark)
{
    static const QString sheet = QStringLiteral(
        "QTabBar::tab { padding: 7px 22px; border-bottom: 2px solid transparent; font-size: 12px; }"
        "QTabBar::tab:selected { border-bottom-color: %1; color: %1; font-weight: bold; }"
        "QGroupBox { border: 1px solid palette(mid); border-radius: 5px; margin-top: 14px; padding-top: 10px; }"
        "QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 4px; }"
        "QToolButton { border: 1px solid transparent; border-radius: 3px; }"
        "QToolButton:checked { background: %2; }"
        "QToolButton:hover { background: %3; }"
        "QToolTip { background-color: %4; color: %5; border: 1px solid %6; padding: 0px; margin: 0px; }"
        "QCheckBox:disabled, QRadioButton:disabled { color: palette(disabled, windowtext); }");
    if (dark)
        return sheet.arg(QStringLiteral("#6cb4ee"), QStringLiteral("#2a3a4a"), QStringLiteral("#3a3a3a"),
            QStringLiteral("#3a3a3a"), QStringLiteral("#eeeeee"), QStringLiteral("#555555"));
    return sheet.arg(QStringLiteral("#1a73e8"), QStringLiteral("#d6e4f0"), QStringLiteral("#e3e3e3"),
        QStringLiteral("#ffffe1"), QStringLiteral("#202020"), QStringLiteral("#999999"));
}

bool sourceSaysDark()
{
    return ZTheme::colorSchemeSource()->colorScheme() == ZColorScheme::Dark;
}

// The one place the theme is applied; every step replaces what was there.
void applyPaletteAndStyle(bool dark)
{
    ThemeState& s = state();
    s.dark.store(dark);
    QSettings().setValue(QStringLiteral("darkMode"), dark);

    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    QPalette palette;
    if (dark) {
        palette = QApplication::palette();
        setDarkRoles(palette);
    } else {
        palette = QApplication::style()->standardPalette();
        palette.setColor(QPalette::Highlight, QColor(QStringLiteral("#d6e4f0")));
        palette.setColor(QPalette::HighlightedText, QColor(QStringLiteral("#1a1a1a")));
    }
    QApplication::setPalette(palette);
    qApp->setStyleSheet(applicationStyleSheet(dark));

    ZIconUtils::refreshAllIcons();
    emit ZTheme::notifier()->themeChanged(dark);

    // The window manager draws title bars from the desktop's theme, so there is
    // no per-window pass to make. Outside the System mode the application asks
    // for its own scheme, as far as anything reads it.
    if (s.mode != ZTheme::System)
        ZTheme::colorSchemeSource()->setColorScheme(dark ? ZColorScheme::Dark : ZColorScheme::Light);
}

void onSystemSchemeChanged()
{
    if (state().mode != ZTheme::System)
        return;
    const bool dark = sourceSaysDark();
    if (dark != ZTheme::isDark())
        applyPaletteAndStyle(dark);
}

} // namespace

bool ZTheme::isDark()
{
    return state().dark.load();
}

ZThemeNotifier* ZTheme::notifier()
{
    static ZThemeNotifier* n = new ZThemeNotifier;
    return n;
}

ZTheme::Mode ZTheme::mode()
{
    return state().mode;
}

void ZTheme::setMode(Mode mode)
{
    ThemeState& s = state();
    s.mode = mode;
    const QString stored = mode == Dark ? QStringLiteral("dark")
        : mode == System                ? QStringLiteral("system")
                                        : QStringLiteral("light");
    QSettings().setValue(QStringLiteral("themeMode"), stored);

    if (!s.followingSystem) {
        s.followingSystem = true;
        s.schemeConnection = QObject::connect(colorSchemeSource(), &ZColorSchemeSource::colorSchemeChanged, qApp,
            [](ZColorScheme) { onSystemSchemeChanged(); });
    }

    bool dark = mode == Dark;
    if (mode == System) {
        // A scheme requested earlier would hide the system's.
        colorSchemeSource()->setColorScheme(ZColorScheme::Unknown);
        dark = sourceSaysDark();
    }
    applyPaletteAndStyle(dark);
}

void ZTheme::apply(bool dark)
{
    setMode(dark ? Dark : Light);
}

void ZTheme::applyFromSettings()
{
    QSettings settings;
    setMode(modeFromSettings(
        settings.value(QStringLiteral("themeMode")), settings.value(QStringLiteral("darkMode"), false)));
}

ZTheme::Mode ZTheme::modeFromSettings(const QVariant& themeMode, const QVariant& darkMode)
{
    const QString text = themeMode.toString();
    if (text == QLatin1String("dark"))
        return Dark;
    if (text == QLatin1String("light"))
        return Light;
    if (text == QLatin1String("system"))
        return System;
    return darkMode.toBool() ? Dark : Light;
}

void ZTheme::applyToWindow(QWidget*) { }

ZColorSchemeSource* ZTheme::colorSchemeSource()
{
    ThemeState& s = state();
    if (!s.source)
        s.source = new ZPortalColorScheme(qApp);
    return s.source;
}

void ZTheme::resetForTests(ZColorSchemeSource* source)
{
    ThemeState& s = state();
    QObject::disconnect(s.schemeConnection);
    delete s.source;
    if (source)
        source->setParent(qApp);
    s.source = source;
    s.mode = Light;
    s.dark.store(false);
    s.followingSystem = false;
}
