/*
 * Makes network requests look synchronous: each one is checked, built by lookupRequest, sent, and
 * waited for in a local event loop on the calling thread. Events of that thread keep being
 * processed meanwhile, so its other slots can run during a call. The certificate list and the wait
 * observer are shared between threads.
 */
#include "ZMetaFetcher.h"

#include "ZMetaRequests.h"
#include "ZNetworkAccess.h"
#include "ZTestHooks.h"

#include <QEventLoop>
#include <QJsonObject>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>

namespace {

QMutex& observerMutex()
{
    static QMutex m;
    return m;
}

// Hold observerMutex while using the returned reference.
std::function<void(int)>& waitObserver()
{
    static std::function<void(int)> observer;
    return observer;
}

const QList<QSslCertificate>& systemCertificates()
{
    // Read once; a function-local static is initialised once even when
    // several threads arrive together.
    static const QList<QSslCertificate> certificates = QSslConfiguration::systemCaCertificates();
    return certificates;
}

// A reply that has already finished will not emit the signal again, so entering the loop then
// would block for good; hence the check.
void waitForReply(QNetworkReply* reply)
{
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
}

} // namespace

QNetworkRequest ZMetaRequests::lookupRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, ZMetaFetcher::userAgent());
    request.setTransferTimeout(ZTestHooks::scaledMs(ZNetworkAccess::TransferTimeoutMs));
#if QT_CONFIG(ssl)
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // The system and test authorities are added to the default ones, not put in their place.
    QList<QSslCertificate> authorities = tls.caCertificates() + systemCertificates();
    authorities += ZTestHooks::extraCaCertificates();
    tls.setCaCertificates(authorities);
    request.setSslConfiguration(tls);
#endif
    return request;
}

// Only values are percent-encoded; keys must already be fit for a URL. The pairs (q, "a&b") and
// (n, "1") give q=a%26b&n=1, so the ampersand in the value does not start a new item. Any query
// already in the address is replaced.
QUrl ZMetaRequests::withQuery(const QString& address, const QList<std::pair<QString, QString>>& items)
{
    QString query;
    for (const auto& [key, value] : items) {
        if (!query.isEmpty())
            query += QLatin1Char('&');
        query += key + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value));
    }
    QUrl url(address, QUrl::StrictMode);
    url.setQuery(query, QUrl::StrictMode);
    return url;
}

QByteArray ZMetaFetcher::userAgent()
{
    return ZNetworkAccess::userAgent();
}

QJsonDocument ZMetaFetcher::getJson(QNetworkAccessManager& manager, const QUrl& url, int* statusOut, QUrl* finalUrlOut)
{
    if (!ZNetworkAccess::isFetchable(url)) {
        if (statusOut)
            *statusOut = 0;
        if (finalUrlOut)
            *finalUrlOut = url;
        return {};
    }
    QNetworkRequest request = ZMetaRequests::lookupRequest(url);
    request.setRawHeader("Accept", "application/json");
    QNetworkReply* reply = manager.get(request);
    bool tooLarge = false;
    // Bounded: a body that grows past the limit ends the transfer.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, &tooLarge](qint64 received, qint64) {
        if (received > MaxJsonBytes && !tooLarge) {
            // Set before abort(), which emits finished and so ends the wait; the flag also
            // prevents a second abort.
            tooLarge = true;
            reply->abort();
        }
    });
    waitForReply(reply);
    if (statusOut)
        *statusOut = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (finalUrlOut)
        *finalUrlOut = reply->url();
    QJsonDocument document;
    // The buffered size is checked once more before reading, independently of the progress signal.
    if (!tooLarge && reply->error() == QNetworkReply::NoError && reply->bytesAvailable() <= MaxJsonBytes)
        document = QJsonDocument::fromJson(reply->readAll());
    reply->deleteLater();
    return document;
}

// Only status 200 counts; another success such as 204 gives false.
bool ZMetaFetcher::headOk(QNetworkAccessManager& manager, const QUrl& url)
{
    if (!ZNetworkAccess::isFetchable(url))
        return false;
    QNetworkReply* reply = manager.head(ZMetaRequests::lookupRequest(url));
    waitForReply(reply);
    const bool ok = reply->error() == QNetworkReply::NoError
        && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
    reply->deleteLater();
    return ok;
}

void ZMetaFetcher::waitMs(int ms)
{
    std::function<void(int)> observer;
    {
        QMutexLocker lock(&observerMutex());
        // Copied under the lock and called after its release, so an observer may install another
        // one without deadlocking. It receives the unscaled time.
        observer = waitObserver();
    }
    if (observer)
        observer(ms);
    QEventLoop loop;
    QTimer::singleShot(ZTestHooks::scaledMs(ms), &loop, &QEventLoop::quit);
    loop.exec();
}

// An empty function removes the observer.
void ZTestHooks::setMetaFetchWaitObserver(std::function<void(int)> observer)
{
    QMutexLocker lock(&observerMutex());
    waitObserver() = std::move(observer);
}
