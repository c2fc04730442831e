#pragma once

#include <QObject>
#include <QVariant>

#include <optional>

class QWidget;
class ZColorSchemeSource;

// Carries the theme's one signal. The process-wide instance lives for the
// whole process (ZTheme::notifier()).
class ZThemeNotifier : public QObject
{
    Q_OBJECT

signals:
    // Emitted once at the end of every theme application, after the registered
    // icons were re-rendered; receivers re-render what they paint themselves.
    void themeChanged(bool dark);
};

// The light or dark look of the whole application: style, palette, the
// application style sheet, registered icons and the change signal. Static
// functions with process-wide state; GUI thread only, except isDark().
class ZTheme
{
public:
    // Also the indexes of the mode choosers (combo box index, action data).
    enum Mode { Light = 0, Dark = 1, System = 2 };

    // The darkness in effect; safe to read from any thread.
    static bool isDark();
    // Created on first call, never destroyed.
    static ZThemeNotifier* notifier();
    static Mode mode();

    // Stores the mode in "themeMode", resolves the darkness (following the
    // system's colour scheme in System) and applies the whole theme.
    static void setMode(Mode mode);
    // setMode(Dark) or setMode(Light); leaves the System mode.
    static void apply(bool dark);
    // setMode from the stored "themeMode", "darkMode" for older settings.
    static void applyFromSettings();
    static Mode modeFromSettings(const QVariant& themeMode, const QVariant& darkMode);

    // Colours the text of `widget` (a note, a count, an empty-state line) the
    // quietest grey between the window text and the window colour that still
    // reads as body text, now and after every theme change. Its style sheet
    // must leave the colour alone.
    static void makeQuiet(QWidget* widget);

    // The per-window theming hook every top-level window calls; on Linux the
    // window manager draws the title bar from its own theme, so it does nothing.
    static void applyToWindow(QWidget* window);

    // True when something blends see-through windows over what lies behind
    // them: on X11 a compositing manager holds the screen's _NET_WM_CM_S
    // selection; other platforms always blend.
    static bool compositingManagerRunning();
    // Draws a window that asked for a see-through background opaque in the
    // window colour. Every window gets this while no compositing manager runs.
    static void makeOpaque(QWidget* window);

    // Where the system's colour scheme comes from: the desktop portal, made on
    // first use and owned by the application object.
    static ZColorSchemeSource* colorSchemeSource();
};
