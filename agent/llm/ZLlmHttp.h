#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

// One synchronous HTTP exchange for the model clients. The reply lives only
// inside the call and is destroyed before it returns (a deferred deletion
// might never run on a worker thread without an event loop); a request that
// runs out of time is aborted, which closes its connection at once. Any
// thread.
namespace ZLlmHttp {

// Answers longer than this are refused rather than held in memory.
constexpr qint64 MaxReplyBytes = 8 * 1024 * 1024;

using Headers = QList<QPair<QByteArray, QByteArray>>;

struct Result
{
    bool timedOut = false;
    bool tooLarge = false;
    // The network layer's text when the reply reported an error (an HTTP
    // error status included); empty on success.
    QString networkError;
    int status = 0;
    QByteArray body;
};

// GET when `body` is null, else POST with Content-Type application/json.
// Through `manager` when given (the caller's, on this thread), else through
// the calling thread's own manager, made at its first use and deleted when
// the thread ends (so that a thread's calls share their connections).
Result exchange(const QUrl& url, const Headers& headers, const QByteArray* body, int timeoutMs,
    QNetworkAccessManager* manager = nullptr);

// Why a key must not travel to `url`: plain http anywhere but 127.0.0.1, ::1
// or localhost. Empty when it may.
QString keyRefusal(const QUrl& url);

// `text` with every occurrence of `secret` hidden (an error body that echoes
// the key must not carry it into lastError or the log).
QString masked(const QString& text, const QString& secret);

} // namespace ZLlmHttp
