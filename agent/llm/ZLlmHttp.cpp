#include "ZLlmHttp.h"

#include "ZNetworkAccess.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThreadStorage>
#include <QTimer>

#include <memory>

namespace ZLlmHttp {

namespace {

// One manager per thread, kept for the thread's life: making a manager
// starts and later joins its network thread, which cost a model call more
// than the exchange itself. Qt deletes it on its own thread when that
// thread ends (the GUI thread's with the application).
QNetworkAccessManager* threadManager()
{
    static QThreadStorage<QNetworkAccessManager*> managers;
    if (!managers.hasLocalData())
        managers.setLocalData(ZNetworkAccess::createManager().release());
    return managers.localData();
}

} // namespace

Result exchange(
    const QUrl& url, const Headers& headers, const QByteArray* body, int timeoutMs, QNetworkAccessManager* shared)
{
    Result result;
    QNetworkAccessManager* manager = shared ? shared : threadManager();
    // The call's own limit governs: a model may think for a long time before
    // its first byte, which the general transfer time-out would cut short.
    manager->setTransferTimeout(0);
    QNetworkRequest request = ZNetworkAccess::request(url);
    request.setTransferTimeout(0);
    // The manager outlives the call, its connections do not: none stays
    // open on a thread that may not call again (a pool thread), nor holds
    // one of the local server's slots.
    request.setAttribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute, 0);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    std::unique_ptr<QNetworkReply> reply;
    if (body) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        reply.reset(manager->post(request, *body));
    } else {
        reply.reset(manager->get(request));
    }
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    auto watchSize = [&] {
        if (reply->bytesAvailable() > MaxReplyBytes
            || reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > MaxReplyBytes) {
            result.tooLarge = true;
            loop.quit();
        }
    };
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, watchSize);
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, watchSize);
    timer.start(timeoutMs);
    if (!reply->isFinished())
        loop.exec();
    if (result.tooLarge || !reply->isFinished()) {
        result.timedOut = !result.tooLarge;
        reply->abort();
        return result;
    }
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->bytesAvailable() > MaxReplyBytes) {
        result.tooLarge = true;
        return result;
    }
    result.body = reply->readAll();
    if (reply->error() != QNetworkReply::NoError)
        result.networkError = reply->errorString();
    return result;
}

QString keyRefusal(const QUrl& url)
{
    if (url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0)
        return QString();
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return QString();
    const QHostAddress address(host);
    if (address == QHostAddress(QHostAddress::LocalHost) || address == QHostAddress(QHostAddress::LocalHostIPv6))
        return QString();
    return QStringLiteral("Refusing to send an API key over plain http to ") + host;
}

QString masked(const QString& text, const QString& secret)
{
    if (secret.trimmed().isEmpty())
        return text;
    QString copy = text;
    return copy.replace(secret, QStringLiteral("[key hidden]"));
}

} // namespace ZLlmHttp
