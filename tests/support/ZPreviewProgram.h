#pragma once

// What the preview programs share. Each renders real windows in both themes
// to PNG files, to look at them as a user would: in a throw-away data root,
// under the program's own names and fonts, with the system scheme held at
// light so only the theme switch changes the look.
#include "ZApplicationFonts.h"
#include "ZColorSchemeSource.h"
#include "ZIsolatedRun.h"
#include "ZTestHooks.h"

#include <QApplication>
#include <QDir>
#include <QWidget>

#include <cstdio>

namespace ZTest {

class PreviewProgram
{
public:
    // Before the application exists: the data root and settings are found at
    // start-up.
    PreviewProgram() = default;

    // Once the application exists: names it, loads its fonts and fixes the
    // system scheme. Returns the output folder (the first argument, else
    // `fallback`), made if missing.
    QString start(int argc, char** argv, const QString& fallback)
    {
        QApplication::setOrganizationName(QStringLiteral("Zelmor Software"));
        QApplication::setApplicationName(QStringLiteral("Zelmor"));
        const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : fallback;
        QDir().mkpath(out);
        ZApplicationFonts::registerAll();
        ZTestHooks::resetTheme(new ZFakeColorScheme(ZColorScheme::Light));
        return out;
    }

private:
    IsolatedRun m_run;
};

// Lets layouts, timers and deferred paints run out.
inline void settlePreview()
{
    for (int i = 0; i < 30; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Writes what `widget` shows to `path` once it has settled, and says so.
inline bool savePreview(QWidget* widget, const QString& path)
{
    settlePreview();
    const bool ok = widget->grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

} // namespace ZTest
