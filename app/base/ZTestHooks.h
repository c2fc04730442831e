#pragma once

#include <QtCore/qcontainerfwd.h>

#include <functional>

class QNetworkAccessManager;
class QSslCertificate;
class QString;

// The declared seam for tests: every override a test makes of the program's
// time, outside hosts and network access is set here, and the code that
// honours it reads it here. Not for production configuration; by default
// nothing is overridden.
class ZTestHooks
{
public:
    // ---- Time: code that would sleep or wait for one of its fixed time
    // limits asks here, so tests can step time instead of sleeping.

    // Blocks the calling thread for ms milliseconds, or hands the request to
    // the installed sleeper (tests record it and return at once).
    static void sleepMs(int ms);
    static void setSleeper(std::function<void(int)> sleeper);

    // Multiplies time limits (1.0 in production).
    static double timeScale();
    static void setTimeScale(double scale);
    static int scaledMs(int ms);

    // ---- Outside hosts (the table of ZServiceHosts).
    // Points `key` at another host, such as a local fake server; an empty
    // host restores the default.
    static void setServiceHost(const QString& key, const QString& host);
    // Every key back to its default.
    static void resetServiceHosts();

    // ---- Network access.
    // Called for every manager ZNetworkAccess::createManager makes (a test
    // can set a proxy or count them). Null restores the default.
    using NetworkManagerHook = std::function<void(QNetworkAccessManager*)>;
    static void setNetworkManagerHook(NetworkManagerHook hook);
    static NetworkManagerHook networkManagerHook();
    // Certificates the look-ups trust in addition to the usual ones (a
    // test's own server certificate); an empty list removes them. Nothing
    // else about certificate checking can be changed.
    static void setExtraCaCertificates(const QList<QSslCertificate>& certificates);
    static QList<QSslCertificate> extraCaCertificates();
};
