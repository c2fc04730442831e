#include "ZTheme.h"

#include "ZColorSchemeSource.h"
#include "ZIconUtils.h"
#include "ZReadableColour.h"
#include "ZTestHooks.h"

#include <QApplication>
#include <QColor>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QProxyStyle>
#include <QSettings>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <optional>

namespace {

struct ThemeState
{
    ZTheme::Mode mode = ZTheme::Light;
    std::atomic<bool> dark{false};
    bool followingSystem = false; // connected to the colour-scheme signal
    QPointer<ZColorSchemeSource> source;
    QMetaObject::Connection schemeConnection;
    std::optional<bool> compositingOverride;
    bool windowFilterInstalled = false;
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
        // Hints read as text does: at least 4.5:1 on the base and the buttons.
        {QPalette::PlaceholderText, "#a0a0a0"},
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
    // The accent is also the selected tab's text, so it is dark enough to
    // read at 4.5:1 on the window.
    return sheet.arg(QStringLiteral("#0b57d0"), QStringLiteral("#d6e4f0"), QStringLiteral("#e3e3e3"),
        QStringLiteral("#ffffe1"), QStringLiteral("#202020"), QStringLiteral("#999999"));
}

// Fusion outlines its check box and radio indicators in the window colour
// darkened, which on the dark window is a dark square on a dark ground and
// on the light one a faint grey (about 2:1). The theme rings them in a grey
// that stands out at least 3:1 from every background role of its palette.
constexpr const char* DarkIndicatorRing = "#8c8c8c";
constexpr const char* LightIndicatorRing = "#767676";

class ZThemeStyle : public QProxyStyle
{
public:
    ZThemeStyle()
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
    { }

    void drawPrimitive(
        PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const override
    {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if (element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton)
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, element == PE_IndicatorRadioButton);
        QColor ring = QColor(QLatin1String(ZTheme::isDark() ? DarkIndicatorRing : LightIndicatorRing));
        if (!(option->state & State_Enabled))
            ring = option->palette.color(QPalette::Disabled, QPalette::WindowText);
        painter->setPen(QPen(ring, 1));
        painter->setBrush(Qt::NoBrush);
        if (element == PE_IndicatorCheckBox) {
            painter->drawRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5));
        } else {
            const qreal side = std::min(option->rect.width(), option->rect.height());
            QRectF circle(0, 0, side - 1, side - 1);
            circle.moveCenter(QRectF(option->rect).center());
            painter->drawEllipse(circle);
        }
        painter->restore();
    }
};

// A window asks for a see-through background only where a compositing
// manager blends it over what lies behind. With none running the X server
// shows its transparent pixels as black, so such windows, popups and
// dialogs are drawn opaque in the window colour instead.
class OpaqueWithoutCompositor : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Polish || event->type() == QEvent::Show) {
            if (watched->isWidgetType()) {
                auto* widget = static_cast<QWidget*>(watched);
                if (widget->isWindow() && widget->testAttribute(Qt::WA_TranslucentBackground)
                    && !ZTheme::compositingManagerRunning())
                    ZTheme::makeOpaque(widget);
            }
        }
        return false;
    }
};

bool x11CompositorRunning()
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // Other platforms (Wayland, the off-screen one) always blend or never show.
    if (!x11 || !x11->connection())
        return true;
    xcb_connection_t* connection = x11->connection();
    const xcb_setup_t* setup = xcb_get_setup(connection);
    int screens = xcb_setup_roots_length(setup);
    if (screens < 1)
        return false;
    // The compositing manager owns _NET_WM_CM_S<n> for the screen it serves;
    // any screen's owner will do, the program's windows share the display.
    for (int n = 0; n < screens; ++n) {
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(n);
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.constData()), nullptr);
        if (!atom)
            continue;
        const xcb_atom_t selection = atom->atom;
        free(atom);
        if (selection == XCB_ATOM_NONE)
            continue;
        xcb_get_selection_owner_reply_t* owner
            = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
        if (!owner)
            continue;
        const bool owned = owner->owner != XCB_WINDOW_NONE;
        free(owner);
        if (owned)
            return true;
    }
    return false;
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
    // Written only when it changes (see setMode).
    QSettings settings;
    if (!settings.contains(QStringLiteral("darkMode")) || settings.value(QStringLiteral("darkMode")).toBool() != dark)
        settings.setValue(QStringLiteral("darkMode"), dark);

    QApplication::setStyle(new ZThemeStyle);
    if (!s.windowFilterInstalled) {
        s.windowFilterInstalled = true;
        qApp->installEventFilter(new OpaqueWithoutCompositor(qApp));
    }

    QPalette palette;
    if (dark) {
        palette = QApplication::palette();
        setDarkRoles(palette);
    } else {
        palette = QApplication::style()->standardPalette();
        palette.setColor(QPalette::Highlight, QColor(QStringLiteral("#d6e4f0")));
        palette.setColor(QPalette::HighlightedText, QColor(QStringLiteral("#1a1a1a")));
        // Fusion's own hint is the text at half strength, under 4:1 on white.
        palette.setColor(QPalette::PlaceholderText, QColor(QStringLiteral("#666666")));
    }
    QApplication::setPalette(palette);
    qApp->setStyleSheet(applicationStyleSheet(dark));

    ZIconUtils::refreshAllIcons();
    emit ZTheme::notifier()->themeChanged(dark);
    // A switch made from a menu happens while that menu closes, and a menu
    // bar then kept its old paint until the pointer passed over it: every
    // window is drawn again once the event loop has closed the menu.
    QTimer::singleShot(0, qApp, [] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible())
                window->update();
        }
    });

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

void ZTheme::makeQuiet(QWidget* widget)
{
    if (!widget)
        return;
    auto colour = [widget] {
        const QPalette application = QApplication::palette();
        const QColor quiet = ZReadableColour::quietText(application.color(QPalette::Active, QPalette::WindowText),
            application.color(QPalette::Active, QPalette::Window), ZReadableColour::SmallQuietText);
        QPalette palette = widget->palette();
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            palette.setColor(group, QPalette::WindowText, quiet);
            palette.setColor(group, QPalette::Text, quiet);
        }
        widget->setPalette(palette);
    };
    colour();
    QObject::connect(notifier(), &ZThemeNotifier::themeChanged, widget, colour);
}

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
    // Written only when it changes: each write rewrites the settings file
    // and syncs it, which a start that changes nothing has no need of.
    {
        QSettings settings;
        if (settings.value(QStringLiteral("themeMode")).toString() != stored)
            settings.setValue(QStringLiteral("themeMode"), stored);
    }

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

bool ZTheme::compositingManagerRunning()
{
    const std::optional<bool>& forced = state().compositingOverride;
    if (forced)
        return *forced;
    return x11CompositorRunning();
}

void ZTheme::makeOpaque(QWidget* window)
{
    window->setAttribute(Qt::WA_TranslucentBackground, false);
    window->setAttribute(Qt::WA_NoSystemBackground, false);
    window->setAutoFillBackground(true);
    // A background painted by a style sheet is drawn over the filled one.
    window->setBackgroundRole(QPalette::Window);
    window->update();
}

void ZTestHooks::setCompositingRunning(std::optional<bool> running)
{
    state().compositingOverride = running;
}

ZColorSchemeSource* ZTheme::colorSchemeSource()
{
    ThemeState& s = state();
    if (!s.source)
        s.source = new ZPortalColorScheme(qApp);
    return s.source;
}

void ZTestHooks::resetTheme(ZColorSchemeSource* source)
{
    ThemeState& s = state();
    QObject::disconnect(s.schemeConnection);
    delete s.source;
    if (source)
        source->setParent(qApp);
    s.source = source;
    s.mode = ZTheme::Light;
    s.dark.store(false);
    s.followingSystem = false;
}
