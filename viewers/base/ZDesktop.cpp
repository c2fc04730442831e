#include "ZDesktop.h"

#include "ZLogging.h"

#include <QDesktopServices>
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
