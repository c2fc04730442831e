#include "ZDesktop.h"

#include "ZLogging.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

bool ZDesktop::openUrl(const QUrl& url)
{
    if (url.isEmpty() || !url.isValid()) {
        qCWarning(lcEnv).noquote() << "desktop open refused: empty or invalid address";
        return false;
    }
    const bool opened = QDesktopServices::openUrl(url);
    if (!opened)
        qCWarning(lcEnv).noquote() << "desktop open failed for" << zmLogSafeUrl(url);
    return opened;
}

bool ZDesktop::hasWebBrowser()
{
    if (!qEnvironmentVariableIsEmpty("BROWSER"))
        return true;
    const QString query = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (query.isEmpty())
        return true;
    QProcess process;
    process.start(
        query, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/https")});
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(1000);
        return true;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return true;
    const bool named = !process.readAllStandardOutput().trimmed().isEmpty();
    if (!named)
        qCWarning(lcEnv).noquote() << "desktop: no program is set to open web addresses";
    return named;
}
