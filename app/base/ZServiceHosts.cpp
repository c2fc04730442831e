#include "ZServiceHosts.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace {

QHash<QString, QString> defaultHosts()
{
    return {
        {QString::fromLatin1(ZServiceHosts::VideoSite), QStringLiteral("www.youtube.com")},
        {QString::fromLatin1(ZServiceHosts::VideoSiteShort), QStringLiteral("youtu.be")},
        {QString::fromLatin1(ZServiceHosts::VideoSiteEmbed), QStringLiteral("https://www.youtube.com")},
        {QString::fromLatin1(ZServiceHosts::LoopbackOrigin), QStringLiteral("http://localhost")},
    };
}

struct HostTable
{
    QMutex mutex;
    QHash<QString, QString> hosts = defaultHosts();
};

HostTable& table()
{
    static HostTable instance;
    return instance;
}

} // namespace

QString ZServiceHosts::host(const QString& key)
{
    HostTable& t = table();
    QMutexLocker lock(&t.mutex);
    return t.hosts.value(key);
}

void ZServiceHosts::setHost(const QString& key, const QString& host)
{
    HostTable& t = table();
    QMutexLocker lock(&t.mutex);
    if (host.isEmpty())
        t.hosts.insert(key, defaultHosts().value(key));
    else
        t.hosts.insert(key, host);
}

void ZServiceHosts::resetForTests()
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
