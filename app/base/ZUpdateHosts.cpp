/*
 * Settles which address the update code uses: a setting replaces the built-in URL only when it
 * passes the https-or-loopback check, and the built-in one is returned otherwise. The archive
 * checksum is likewise looked up in the settings first.
 */
#include "ZUpdateHosts.h"

#include "ZLogging.h"

#include <QHostAddress>
#include <QSettings>

bool ZUpdateHosts::isLoopback(const QUrl& url)
{
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

bool ZUpdateHosts::isAcceptable(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && isLoopback(url);
}

QUrl ZUpdateHosts::effective(const char* key, const char* builtIn)
{
    const QString text = QSettings().value(QLatin1String(key)).toString().trimmed();
    if (!text.isEmpty()) {
        const QUrl url(text);
        if (isAcceptable(url))
            return url;
        qCWarning(lcUpdate).noquote() << "ignoring the address in" << QLatin1String(key)
                                      << "(not https):" << zmLogSafeUrl(url);
    }
    return QUrl(QLatin1String(builtIn));
}

QString ZUpdateHosts::llamaServerArchiveSha256()
{
    QSettings settings;
    const QString key = QLatin1String(LlamaServerArchiveSha256Key);
    // A key that is present wins even when blank, unlike in effective(), where blank text means
    // unset.
    if (settings.contains(key))
        return settings.value(key).toString().trimmed().toLower();
    return QString::fromLatin1(LlamaServerArchiveSha256).toLower();
}
