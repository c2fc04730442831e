#include "ZUpdateChecker.h"

#include "ZDesktop.h"

#include "ZLogging.h"
#include "ZNetworkAccess.h"
#include "ZServiceHosts.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QVersionNumber>
#include <QXmlStreamReader>

namespace {

bool nameIs(QStringView name, const char* wanted)
{
    return name == QLatin1String(wanted);
}

void offer(QString& best, const QString& version)
{
    if (version.isEmpty())
        return;
    if (best.isEmpty()
        || QVersionNumber::compare(QVersionNumber::fromString(version), QVersionNumber::fromString(best)) > 0)
        best = version;
}

} // namespace

ZUpdateChecker::ZUpdateChecker(const QString& toolPath, QObject* parent)
    : QObject(parent)
    , m_toolPath(toolPath)
{ }

QString ZUpdateChecker::defaultToolPath()
{
    return QString();
}

bool ZUpdateChecker::available()
{
    return true;
}

void ZUpdateChecker::checkAsync()
{
    if (m_reply)
        return;
    if (!m_manager)
        m_manager = ZNetworkAccess::createManager().release();
    if (m_manager->parent() != this)
        m_manager->setParent(this);
    const QUrl url = ZServiceHosts::indexUrl();
    qCInfo(lcUpdate).noquote() << "checkAsync: fetching update feed:" << zmLogSafeUrl(url);
    QNetworkRequest request = ZNetworkAccess::request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    m_reply = m_manager->get(request);
    QNetworkReply* reply = m_reply;
    // A feed larger than any real index is cut off here instead of being
    // held in memory whole.
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64) {
        if (received > MaxFeedBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, &ZUpdateChecker::onFinished);
}

void ZUpdateChecker::onFinished()
{
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    if (!reply)
        return;
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        qCWarning(lcUpdate).noquote() << "checkAsync: feed fetch failed:" << reply->errorString();
        emit checkFailed(QStringLiteral("Update feed unreachable"));
        return;
    }
    const QByteArray body = reply->read(MaxFeedBytes + 1);
    const QString version = body.size() > MaxFeedBytes ? QString() : parseAppVersion(body);
    if (version.isEmpty()) {
        qCWarning(lcUpdate) << "checkAsync: no app version found in update feed";
        emit checkFailed(QStringLiteral("Update feed unreadable"));
        return;
    }
    m_downloadUrl = parseDownloadUrl(body);
    const QString current = QCoreApplication::applicationVersion();
    if (isNewer(version, current)) {
        qCInfo(lcUpdate).noquote() << "checkAsync: update available, version=" + version << "current=" + current;
        emit updatesAvailable(version);
    } else {
        qCInfo(lcUpdate).noquote() << "checkAsync: no updates available (feed=" + version << "current=" + current + ")";
        emit noUpdatesAvailable();
    }
}

QUrl ZUpdateChecker::installerUrlFor(const QString& downloadUrl)
{
    const QUrl fallback = ZServiceHosts::installerUrl();
    if (downloadUrl.isEmpty())
        return fallback;
    const QUrl url(downloadUrl, QUrl::StrictMode);
    const QUrl builtIn{QLatin1String(ZServiceHosts::InstallerUrl)};
    const bool hostOk = url.host().compare(builtIn.host(), Qt::CaseInsensitive) == 0
        || url.host().compare(fallback.host(), Qt::CaseInsensitive) == 0;
    if (url.isValid() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 && hostOk
        && url.userInfo().isEmpty())
        return url;
    qCWarning(lcUpdate).noquote() << "launchUpdater: refusing download URL from the feed:" << zmLogSafeUrl(url)
                                  << "- using the fallback";
    return fallback;
}

bool ZUpdateChecker::launchUpdater()
{
    const QUrl url = installerUrlFor(m_downloadUrl);
    qCInfo(lcUpdate).noquote() << "launchUpdater: opening download URL:" << zmLogSafeUrl(url);
    return ZDesktop::openUrl(url);
}

QString ZUpdateChecker::parseAppVersion(const QByteArray& xml)
{
    const QString component = QLatin1String(kAppComponentId);
    QXmlStreamReader reader(xml);
    QString best;
    bool inPackage = false;
    QString name;
    QString version;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringView element = reader.name();
            if (nameIs(element, "update")) {
                const QXmlStreamAttributes attributes = reader.attributes();
                if (attributes.value(QLatin1String("id")) == component
                    && attributes.hasAttribute(QLatin1String("version")))
                    offer(best, attributes.value(QLatin1String("version")).toString());
            } else if (nameIs(element, "PackageUpdate")) {
                inPackage = true;
                name.clear();
                version.clear();
            } else if (inPackage && nameIs(element, "Name")) {
                name = reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            } else if (inPackage && nameIs(element, "Version")) {
                version = reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            }
        } else if (token == QXmlStreamReader::EndElement && nameIs(reader.name(), "PackageUpdate")) {
            if (inPackage && name == component)
                offer(best, version);
            inPackage = false;
        }
    }
    return best;
}

QString ZUpdateChecker::parseDownloadUrl(const QByteArray& xml)
{
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && nameIs(reader.name(), "DownloadUrl"))
            return reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
    }
    return QString();
}

bool ZUpdateChecker::isNewer(const QString& candidate, const QString& current)
{
    if (candidate.isEmpty() || current.isEmpty())
        return false;
    return QVersionNumber::compare(QVersionNumber::fromString(candidate), QVersionNumber::fromString(current)) > 0;
}

bool ZUpdateChecker::parseHasUpdates(const QByteArray& xml)
{
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && nameIs(reader.name(), "update"))
            return true;
    }
    return false;
}

QByteArray ZUpdateChecker::updatesDocument(const QByteArray& output)
{
    qsizetype at = output.indexOf("<?xml");
    if (at < 0)
        at = output.indexOf("<updates");
    return at < 0 ? QByteArray() : output.mid(at);
}

bool ZUpdateChecker::isWellFormed(const QByteArray& xml)
{
    if (xml.trimmed().isEmpty())
        return true;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd())
        reader.readNext();
    return !reader.hasError();
}
