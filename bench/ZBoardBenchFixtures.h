#pragma once

// Fixtures the board benchmarks share. Header-only.

#include "ZEnvironmentView.h"
#include "ZGraphicsItem.h"
#include "ZLodManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QGraphicsView>
#include <QSize>
#include <QThreadPool>
#include <QTimer>

namespace ZBench {

// The turns of the window's thread while something runs: a zero timer
// fires on every turn of the event loop, nested loops included, as the
// window answers the desktop's pings. The longest gap between two firings
// is the longest the window could not answer.
class TurnProbe
{
public:
    TurnProbe()
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    void stop()
    {
        tick();
        m_timer.stop();
    }
    double worstMs() const { return double(m_worst) / 1e6; }
    // Where in the run the worst turn ended, from start().
    double worstEndMs() const { return double(m_worstEnd) / 1e6; }
    void forget()
    {
        m_worst = 0;
        m_worstEnd = 0;
    }

private:
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        if (now - m_last > m_worst) {
            m_worst = now - m_last;
            m_worstEnd = now;
        }
        m_last = now;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_worst = 0;
    qint64 m_worstEnd = 0;
};

// Runs the event loop until the board has applied every picture job it
// started and no graphic waits for one, so that what a benchmark times next
// is not the tail of what came before it.
inline void settleDetail(const ZEnvironmentView* board)
{
    for (int quiet = 0; quiet < 2;) {
        const int started = ZLodManager::jobsStarted();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        bool busy = ZLodManager::jobsStarted() != started;
        if (!busy) {
            for (const ZGraphicsItem* graphic : board->boardItems())
                busy = busy || graphic->lod().busy();
        }
        quiet = busy ? 0 : quiet + 1;
    }
}

// Runs the event loop until the picture memory the board freed and waits to
// hand back has gone back (the board waits for its level of detail to be
// quiet a while), or `limitMs` passed; at once when none waits.
inline void settleHandBack(qint64 limitMs = 20000)
{
    QElapsedTimer waited;
    waited.start();
    while (ZLodManager::handBackDueInMs() >= 0 && waited.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// The view a floor draws its plain scene in: as the board's, without frame
// or scroll bars, at the benchmark's viewport size.
inline void prepareFloorView(QGraphicsView& view, const QSize& viewport)
{
    view.setFrameShape(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.resize(viewport);
}

} // namespace ZBench
