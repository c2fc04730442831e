#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// Finds out whether a newer release exists: fetches the update index,
// reads the newest version listed for this program's component and the
// installer address, compares with the running version and reports through
// one of three signals. GUI thread only.
class ZUpdateChecker : public QObject
{
    Q_OBJECT

public:
    static constexpr const char* kAppComponentId = "app.zelmor.desktop";
    // A larger index is refused as unreadable.
    static constexpr qint64 MaxFeedBytes = 4 * 1024 * 1024;

    ZUpdateChecker(const QString& toolPath, QObject* parent = nullptr);

    static QString defaultToolPath();
    static bool available();

    // Starts one check; nothing while one is in flight.
    void checkAsync();
    // Opens the installer address in the browser: the address from the last
    // index when it is https on the installer host, else the fallback.
    bool launchUpdater();

    static QString parseAppVersion(const QByteArray& xml);
    static QString parseDownloadUrl(const QByteArray& xml);
    static bool isNewer(const QString& candidate, const QString& current);
    static bool parseHasUpdates(const QByteArray& xml);
    static QByteArray updatesDocument(const QByteArray& output);
    static bool isWellFormed(const QByteArray& xml);

    // The address launchUpdater would open for a download address taken from
    // the index (empty meaning none): that address only when it is https on
    // the installer host, else the fallback installer address.
    static QUrl installerUrlFor(const QString& downloadUrl);

    QString downloadUrl() const { return m_downloadUrl; }
    bool isChecking() const { return m_reply != nullptr; }

signals:
    void updatesAvailable(const QString& version);
    void noUpdatesAvailable();
    void checkFailed(const QString& reason);

private:
    void onFinished();

    QString m_toolPath;
    QNetworkAccessManager* m_manager = nullptr;
    QNetworkReply* m_reply = nullptr;
    QString m_downloadUrl;
};
