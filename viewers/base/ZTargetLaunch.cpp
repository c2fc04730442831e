/*
 * Rewrites a macOS application bundle into a call of the system's open tool, leaves other paths as
 * they are, and then picks between starting a process and opening a URL.
 */
#include "ZTargetLaunch.h"

#include <QFileInfo>

ZTargetLaunch::Target ZTargetLaunch::resolve(const QString& path, const QStringList& arguments, bool bundleRule)
{
    Target target;
    target.program = path;
    target.arguments = arguments;
    const QFileInfo info(path);
    if (bundleRule && info.suffix().compare(QLatin1String("app"), Qt::CaseInsensitive) == 0 && info.isDir()) {
        target.program = QStringLiteral("/usr/bin/open");
        target.arguments = {QStringLiteral("-W"), QStringLiteral("-a"), path};
        if (!arguments.isEmpty()) {
            target.arguments.append(QStringLiteral("--args"));
            target.arguments.append(arguments);
        }
        target.isAppBundle = true;
    }
    return target;
}

ZTargetLaunch::Method ZTargetLaunch::methodFor(const Target& target, bool executable)
{
    if (executable)
        return StartProcess;
    // A bundle's target has at least -W, -a and its path here, so it is started even when not
    // executable.
    return target.arguments.isEmpty() ? OpenUrl : StartProcess;
}
