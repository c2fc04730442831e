/*
 * Makes the program's HTTP managers and requests and runs two kinds of blocking GET on them. fetch
 * collects a small body in memory on a worker thread while the caller stands still; downloadTo
 * streams to a device on the calling thread and hashes as it goes, with that thread's events still
 * running. Both read on readyRead, wait for finished, and then pick up whatever is left before
 * they judge the result.
 */
#include "ZNetworkAccess.h"

#include "ZLogging.h"
#include "ZTestHooks.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QFileDevice>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>

namespace { } // namespace

QByteArray ZNetworkAccess::userAgent()
{
    return QByteArrayLiteral("ZelmorApp/1.12 (personal collection; contact via github)");
}

std::unique_ptr<QNetworkAccessManager> ZNetworkAccess::createManager()
{
    auto manager = std::make_unique<QNetworkAccessManager>();
    manager->setTransferTimeout(ZTestHooks::scaledMs(TransferTimeoutMs));
    const ZTestHooks::NetworkManagerHook hook = ZTestHooks::networkManagerHook();
    // Runs after the time-out is set, so a hook can replace that setting too.
    if (hook)
        hook(manager.get());
    return manager;
}

QNetworkRequest ZNetworkAccess::request(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
    request.setTransferTimeout(ZTestHooks::scaledMs(TransferTimeoutMs));
    return request;
}

bool ZNetworkAccess::isFetchable(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

ZNetworkAccess::Reply ZNetworkAccess::fetch(const QUrl& url, qint64 maxBytes)
{
    Reply result;
    if (!isFetchable(url)) {
        result.error = QStringLiteral("only http and https addresses are fetched");
        return result;
    }
    // The wait must not run the caller's events (on the GUI thread that
    // would let other MCP calls or edits change the same file meanwhile), so
    // the transfer gets a thread and an event loop of its own and the caller
    // simply blocks until that thread ends.
    std::unique_ptr<QThread> worker(QThread::create([&result, url, maxBytes] {
        // Created inside the worker because a manager and its replies must be used on the thread
        // that made them.
        std::unique_ptr<QNetworkAccessManager> manager = createManager();
        QNetworkReply* reply = manager->get(request(url));
        QEventLoop loop;
        bool tooLarge = false;
        QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
            // Checked before reading, so body does not grow past the limit. With maxBytes 1000 and
            // 900 bytes held, 100 more are accepted and 101 abort the transfer. abort() also emits
            // finished, which ends the loop.
            if (reply->bytesAvailable() + result.body.size() > maxBytes) {
                tooLarge = true;
                reply->abort();
                return;
            }
            result.body += reply->readAll();
        });
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // If finished had already been emitted, nothing would be left to quit the loop.
        if (!reply->isFinished())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        if (!tooLarge && reply->error() == QNetworkReply::NoError) {
            if (reply->bytesAvailable() + result.body.size() > maxBytes)
                tooLarge = true;
            else
                result.body += reply->readAll();
        }
        result.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Tested before the reply's error, because the abort sets an error of its own that would
        // hide the real reason. A failure leaves body empty but keeps httpStatus, so a 404 gives
        // ok false and 404; without any HTTP answer the status is 0.
        if (tooLarge) {
            result.error = QStringLiteral("the answer is larger than %1 bytes").arg(maxBytes);
            result.body.clear();
        } else if (reply->error() != QNetworkReply::NoError) {
            result.error = reply->errorString();
            result.body.clear();
        } else {
            result.ok = true;
        }
        delete reply;
    }));
    worker->start();
    // The worker writes to result by reference, so it must have ended before result is read or
    // goes out of scope.
    worker->wait();
    // The error text can quote the whole address, keys included: not logged.
    if (!result.ok)
        qCInfo(lcFileIO).noquote() << "fetch failed:" << zmLogSafeUrl(url) << "HTTP status" << result.httpStatus;
    return result;
}

ZNetworkAccess::Download ZNetworkAccess::downloadTo(
    const QUrl& url, QIODevice* device, const std::function<void(qint64 received, qint64 total)>& progress)
{
    std::unique_ptr<QNetworkAccessManager> manager = createManager();
    QNetworkRequest get = request(url);
    get.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = manager->get(get);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    Download result;
    const auto take = [&] {
        const QByteArray chunk = reply->readAll();
        hash.addData(chunk);
        // A short write counts as a failure, as does -1. The chunk is hashed first, so after a
        // failed write sha256 no longer matches what the device holds.
        if (!result.writeFailed && device->write(chunk) != chunk.size()) {
            result.writeFailed = true;
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
    // An empty std::function would throw when called, so it is not connected.
    if (progress)
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, progress);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Other events of this thread run meanwhile; none of them may close or delete the device.
    if (!reply->isFinished())
        loop.exec();
    take();
    // Writes to a file can sit in its buffer, so a full disk may show up only here.
    if (auto* file = qobject_cast<QFileDevice*>(device); file && !file->flush())
        result.writeFailed = true;
    const bool failed = reply->error() != QNetworkReply::NoError;
    // Filled on success too, so it means something only when ok is false; a refusing device is
    // told by writeFailed.
    result.error = reply->errorString();
    delete reply;
    result.sha256 = QString::fromLatin1(hash.result().toHex());
    result.ok = !failed && !result.writeFailed;
    return result;
}
