#include "ZTestHooks.h"

#include <QMutex>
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
} // namespace

void ZTestHooks::sleepMs(int ms)
{
    std::function<void(int)> s;
    {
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
    return int(std::lround(ms * timeScale()));
}
