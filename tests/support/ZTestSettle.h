#pragma once

#include "ZTestSupport.h"

#include <QDeadlineTimer>
#include <QThreadPool>

#include <algorithm>

// Waits for what a board reads on the shared pool. A window's board reads
// its background, its items' pictures and levels of detail and its inline
// boards' linked backgrounds there and shows them when the read is handed
// back: a test that draws the board, measures its pixels, counts its
// repaints or clicks where a picture is waits for them first.
namespace ZTest {

// Runs the shared pool and the event loop until the pool has nothing left
// to run and what it read has been handed over and shown. The limit only
// guards work that never ends.
inline void settlePool()
{
    const QDeadlineTimer limit(120000);
    while (!limit.hasExpired()) {
        QThreadPool::globalInstance()->waitForDone(int(std::max<qint64>(1, limit.remainingTime())));
        pump();
        if (QThreadPool::globalInstance()->activeThreadCount() == 0)
            return;
    }
}

// Runs the pool and the event loop until `board` shows the background
// picture it was reading.
template <class Board> void settleBackground(const Board* board)
{
    const QDeadlineTimer limit(120000);
    while (board->readingBackground() && !limit.hasExpired()) {
        QThreadPool::globalInstance()->waitForDone(int(std::max<qint64>(1, limit.remainingTime())));
        pump();
    }
}

} // namespace ZTest
