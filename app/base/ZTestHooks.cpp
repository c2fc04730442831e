/*
 * Holds the overrides for sleeping, time limits and network access in function-local statics,
 * created on first use. Setters replace a value and getters hand out copies, under a mutex for the
 * sleeper and another shared by the network values; the time scale is a lone atomic.
 */
#include "ZTestHooks.h"

#include <QList>
#include <QMutex>
#include <QSslCertificate>
#include <QThread>

#include <atomic>
#include <cmath>

namespace {
QMutex& sleeperMutex()
{
    static QMutex m;
    return m;
}
std::function<void(int)>& sleeper()
{
    static std::function<void(int)> s;
    return s;
}
std::atomic<double>& scale()
{
    static std::atomic<double> s{1.0};
    return s;
}
QMutex& networkMutex()
{
    static QMutex m;
    return m;
}
ZTestHooks::NetworkManagerHook& managerHook()
{
    static ZTestHooks::NetworkManagerHook hook;
    return hook;
}
QList<QSslCertificate>& extraCertificates()
{
    static QList<QSslCertificate> certificates;
    return certificates;
}
} // namespace

void ZTestHooks::sleepMs(int ms)
{
    std::function<void(int)> s;
    {
        // Copied under the lock but called after it is released, so a long-running sleeper blocks
        // no other thread here and may itself call setSleeper().
        QMutexLocker lock(&sleeperMutex());
        s = sleeper();
    }
    if (s)
        s(ms);
    else
        QThread::msleep(ulong(ms));
}

void ZTestHooks::setSleeper(std::function<void(int)> s)
{
    QMutexLocker lock(&sleeperMutex());
    sleeper() = std::move(s);
}

double ZTestHooks::timeScale()
{
    return scale().load();
}

void ZTestHooks::setTimeScale(double s)
{
    scale().store(s);
}

int ZTestHooks::scaledMs(int ms)
{
    // Rounds to the nearest millisecond: at scale 0.1, 250 becomes 25, but 4 becomes 0.
    return int(std::lround(ms * timeScale()));
}

void ZTestHooks::setNetworkManagerHook(NetworkManagerHook hook)
{
    QMutexLocker lock(&networkMutex());
    managerHook() = std::move(hook);
}

ZTestHooks::NetworkManagerHook ZTestHooks::networkManagerHook()
{
    QMutexLocker lock(&networkMutex());
    // The caller gets its own copy and runs it without holding the lock.
    return managerHook();
}

void ZTestHooks::setExtraCaCertificates(const QList<QSslCertificate>& certificates)
{
    QMutexLocker lock(&networkMutex());
    extraCertificates() = certificates;
}

QList<QSslCertificate> ZTestHooks::extraCaCertificates()
{
    QMutexLocker lock(&networkMutex());
    return extraCertificates();
}
