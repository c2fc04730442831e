#include "ZTargetAddress.h"

#include "ZPathVariables.h"

#include <QUrl>

namespace ZTargetAddress {

QString customScheme(const QString& target)
{
    const QString scheme = QUrl(ZPathVariables::instance()->substitute(target), QUrl::TolerantMode).scheme();
    if (scheme.size() < 2 || scheme == QLatin1String("http") || scheme == QLatin1String("https")
        || scheme == QLatin1String("file"))
        return QString();
    return scheme;
}

QString faviconUrl(const QString& target)
{
    if (!customScheme(target).isEmpty())
        return QString();
    const QUrl u(ZPathVariables::instance()->substitute(target), QUrl::TolerantMode);
    const QString host = u.host(QUrl::FullyDecoded);
    if (host.isEmpty())
        return QString();
    // Port, user, path, query and fragment are dropped: the icon lives at
    // the site's root.
    const QString scheme = (u.scheme() == QLatin1String("http") || u.scheme() == QLatin1String("https"))
        ? u.scheme()
        : QStringLiteral("https");
    return scheme + QStringLiteral("://") + host + QStringLiteral("/favicon.ico");
}

} // namespace ZTargetAddress
