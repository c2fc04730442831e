/*
 * Keeps a mutex-guarded table from key to host, seeded with built-in values, and separately
 * resolves whole addresses that the settings can override. The video prefixes are put together
 * from the table on each call, so a host swapped in through ZTestHooks shows in the next one.
 * effective() leaves the table alone: it reads QSettings afresh each time and lets an override
 * through only when isAcceptable() agrees, which asks isLoopback() about plain http.
 */
#include "ZServiceHosts.h"

#include "ZLogging.h"
#include "ZTestHooks.h"

#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>

namespace {

QHash<QString, QString> defaultHosts()
{
    return {
        {QString::fromLatin1(ZServiceHosts::VideoSite), QStringLiteral("www.youtube.com")},
        {QString::fromLatin1(ZServiceHosts::VideoSiteShort), QStringLiteral("youtu.be")},
        {QString::fromLatin1(ZServiceHosts::VideoSiteEmbed), QStringLiteral("https://www.youtube.com")},
        {QString::fromLatin1(ZServiceHosts::LoopbackOrigin), QStringLiteral("http://localhost")},
        {QString::fromLatin1(ZServiceHosts::Wikipedia), QStringLiteral("https://en.wikipedia.org")},
        {QString::fromLatin1(ZServiceHosts::WikipediaRest), QStringLiteral("https://en.wikipedia.org")},
        {QString::fromLatin1(ZServiceHosts::Wikidata), QStringLiteral("https://www.wikidata.org")},
        {QString::fromLatin1(ZServiceHosts::OpenLibrary), QStringLiteral("https://openlibrary.org")},
        {QString::fromLatin1(ZServiceHosts::OpenLibraryCovers), QStringLiteral("https://covers.openlibrary.org")},
        {QString::fromLatin1(ZServiceHosts::TmdbApi), QStringLiteral("https://api.themoviedb.org")},
        {QString::fromLatin1(ZServiceHosts::TmdbWeb), QStringLiteral("https://www.themoviedb.org")},
        {QString::fromLatin1(ZServiceHosts::TmdbImages), QStringLiteral("https://image.tmdb.org")},
        {QString::fromLatin1(ZServiceHosts::Itunes), QStringLiteral("https://itunes.apple.com")},
        {QString::fromLatin1(ZServiceHosts::Deezer), QStringLiteral("https://api.deezer.com")},
        {QString::fromLatin1(ZServiceHosts::Tvmaze), QStringLiteral("https://api.tvmaze.com")},
        {QString::fromLatin1(ZServiceHosts::MusicBrainz), QStringLiteral("https://musicbrainz.org")},
        {QString::fromLatin1(ZServiceHosts::CoverArtArchive), QStringLiteral("https://coverartarchive.org")},
        {QString::fromLatin1(ZServiceHosts::Steam), QStringLiteral("https://store.steampowered.com")},
        {QString::fromLatin1(ZServiceHosts::SteamImages), QStringLiteral("https://cdn.cloudflare.steamstatic.com")},
        {QString::fromLatin1(ZServiceHosts::FandomHub), QStringLiteral("https://www.fandom.com")},
        {QString::fromLatin1(ZServiceHosts::FandomWiki), QStringLiteral("https://%1.fandom.com")},
        {QString::fromLatin1(ZServiceHosts::Oembed), QStringLiteral("https://www.youtube.com")},
        {QString::fromLatin1(ZServiceHosts::WikipediaDomain), QStringLiteral("wikipedia.org")},
        {QString::fromLatin1(ZServiceHosts::VideoSiteImages), QStringLiteral("i.ytimg.com")},
        {QString::fromLatin1(ZServiceHosts::FaviconService), QStringLiteral("https://www.google.com")},
    };
}

struct HostTable
{
    QMutex mutex;
    QHash<QString, QString> hosts = defaultHosts();
};

HostTable& table()
{
    // C++ runs this initialisation once even when several threads arrive together, at a point
    // where the table's own mutex could not yet guard it.
    static HostTable instance;
    return instance;
}

} // namespace

QString ZServiceHosts::host(const QString& key)
{
    HostTable& t = table();
    QMutexLocker lock(&t.mutex);
    // The returned string is made while the lock is still held, so a later change to the table
    // does not reach the caller's copy.
    return t.hosts.value(key);
}

void ZTestHooks::setServiceHost(const QString& key, const QString& host)
{
    HostTable& t = table();
    QMutexLocker lock(&t.mutex);
    // An empty host with a key that has no default stores an empty string, which host() reports
    // just like an absent key.
    if (host.isEmpty())
        t.hosts.insert(key, defaultHosts().value(key));
    else
        t.hosts.insert(key, host);
}

void ZTestHooks::resetServiceHosts()
{
    HostTable& t = table();
    QMutexLocker lock(&t.mutex);
    t.hosts = defaultHosts();
}

QString ZServiceHosts::videoSiteWatchPrefix()
{
    return QStringLiteral("https://") + host(QString::fromLatin1(VideoSite)) + QStringLiteral("/watch");
}

QString ZServiceHosts::videoSiteShortPrefix()
{
    return QStringLiteral("https://") + host(QString::fromLatin1(VideoSiteShort)) + QStringLiteral("/");
}

QStringList ZServiceHosts::videoSitePrefixes()
{
    return {videoSiteWatchPrefix(), videoSiteShortPrefix()};
}

bool ZServiceHosts::isLoopback(const QUrl& url)
{
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

bool ZServiceHosts::isAcceptable(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && isLoopback(url);
}

QUrl ZServiceHosts::effective(const char* key, const char* builtIn)
{
    // Trimming makes a setting of blanks count as unset, so it falls to the built-in address
    // without a warning.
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

QString ZServiceHosts::llamaServerArchiveSha256()
{
    QSettings settings;
    const QString key = QLatin1String(LlamaServerArchiveSha256Key);
    // Presence decides, not content: a stored empty value still overrides the built-in one.
    if (settings.contains(key))
        return settings.value(key).toString().trimmed().toLower();
    return QString::fromLatin1(LlamaServerArchiveSha256).toLower();
}
