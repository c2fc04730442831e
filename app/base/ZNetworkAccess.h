#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QIODevice;
class QNetworkAccessManager;
class QNetworkRequest;

// The one place the program makes HTTP clients: every manager comes from
// createManager, every request from request(), so all of them send the
// program's User-Agent and use the same transfer time-out. Any thread; a
// manager belongs to the thread that created it.
class ZNetworkAccess
{
public:
    ZNetworkAccess() = delete;

    // Abandon a transfer after this long without data (scaled by ZTestHooks).
    static constexpr int TransferTimeoutMs = 15000;

    static QByteArray userAgent();

    // A new manager owned by the caller, on the calling thread.
    static std::unique_ptr<QNetworkAccessManager> createManager();

    // A GET request with the User-Agent and the transfer time-out set.
    static QNetworkRequest request(const QUrl& url);

    // Whether the program fetches this address at all: http and https with a
    // host. file:, qrc:, data: and the rest are refused.
    static bool isFetchable(const QUrl& url);

    struct Reply
    {
        bool ok = false;
        int httpStatus = 0;
        QByteArray body;
        QString error;
    };

    // GETs `url` and returns its body, at most `maxBytes` of it (a longer
    // body is a failure, not a cut). Blocks the calling thread: the transfer
    // runs on a thread of its own, so the caller's event loop is not entered
    // and no other event (an MCP call, an edit) runs in between. Any thread.
    static Reply fetch(const QUrl& url, qint64 maxBytes);

    struct Download
    {
        bool ok = false;
        // The device refused a write or a flush (the transfer was aborted).
        bool writeFailed = false;
        QString error;
        // Lower-case hex SHA-256 of every byte written.
        QString sha256;
    };

    // GETs `url` into the open device, chunk by chunk as it arrives (never
    // whole in memory), following only redirects that stay as safe. Runs a
    // local event loop until the transfer ends; `progress` may be null. Any
    // thread with an event loop.
    static Download downloadTo(
        const QUrl& url, QIODevice* device, const std::function<void(qint64 received, qint64 total)>& progress);
};
