#pragma once

// Long work on the window's thread done a turn of the event loop at a time,
// work handed to the pool, and a wait for the pool that keeps the window
// answering.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <utility>

namespace ZTurns {

// Runs `step` a turn at a time until it answers true, the event loop turning
// between turns; typed keys and clicks wait until the work is done. `step`
// gets the turn's clock, started as the turn starts. After each turn
// `wanted` says whether the work is still wanted (something that ran in the
// turn may have made it moot): false when it was given up there.
template <class Step, class Wanted> bool inTurns(Step step, Wanted wanted)
{
    QElapsedTimer turn;
    for (;;) {
        turn.start();
        if (step(std::as_const(turn)))
            return true;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (!wanted())
            return false;
    }
}

template <class Step> void inTurns(Step step)
{
    inTurns(std::move(step), [] { return true; });
}

// Waits for `future`, the events other than the user's going on meanwhile.
template <class T> void waitTurning(const QFuture<T>& future)
{
    if (future.isFinished())
        return;
    QFutureWatcher<T> watcher;
    QEventLoop wait;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &wait, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished())
        wait.exec(QEventLoop::ExcludeUserInputEvents);
}

// What `future` gives, waited for as waitTurning waits.
template <class T> T waitedResult(const QFuture<T>& future)
{
    waitTurning(future);
    return future.result();
}

// `job` run on the global pool. Unlike QtConcurrent::run, a wait on the
// future never runs a job the pool has not started yet on the waiting
// thread, so the window's thread never does the work in its place. A job
// the user waits for is given a higher `priority`: it starts before the
// pool's queued work.
template <typename T, typename Job> QFuture<T> onPool(Job job, int priority = 0)
{
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start(
        [promise, job = std::move(job)]() mutable {
            promise->addResult(job());
            promise->finish();
        },
        priority);
    return future;
}

// The priority of a job whose result the user waits for.
constexpr int UserWaitsPriority = 1;

} // namespace ZTurns
