#pragma once

#include <QString>
#include <QStringList>

// Turns a local path and its arguments into the program to start. Pure;
// any thread.
class ZTargetLaunch
{
public:
    struct Target
    {
        QString program;
        QStringList arguments;
        // Empty: the program's own folder.
        QString workingDirectory;
        // Started through the system's "open" tool, which waits for the bundle.
        bool isAppBundle = false;
    };

    enum Method : int {
        StartProcess = 0,
        OpenUrl = 1,
    };

    // Whether application bundles are started through "/usr/bin/open -W -a".
    // Only macOS has that tool; on Linux /usr/bin/open is another program.
#ifdef Q_OS_MACOS
    static constexpr bool BundleRuleByDefault = true;
#else
    static constexpr bool BundleRuleByDefault = false;
#endif

    static Target resolve(const QString& path, const QStringList& arguments, bool bundleRule = BundleRuleByDefault);
    // StartProcess for an executable, or for anything given arguments (its
    // failure to start falls back to the desktop); OpenUrl otherwise.
    static Method methodFor(const Target& target, bool executable);
};
