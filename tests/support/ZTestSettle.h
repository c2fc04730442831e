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

// Runs the shared pool and the event loop while `busy` holds. The limit
// only guards work that never ends.
template <class Busy> void settleWhile(Busy busy)
{
    const QDeadlineTimer limit(120000);
    do {
        QThreadPool::globalInstance()->waitForDone(int(std::max<qint64>(1, limit.remainingTime())));
        pump();
    } while (busy() && !limit.hasExpired());
}

// Runs the shared pool and the event loop until the pool has nothing left
// to run and what it read has been handed over and shown.
inline void settlePool()
{
    settleWhile([] { return QThreadPool::globalInstance()->activeThreadCount() != 0; });
}

// Runs the pool and the event loop until `board` shows the background
// picture it was reading.
template <class Board> void settleBackground(const Board* board)
{
    if (board->readingBackground())
        settleWhile([board] { return board->readingBackground(); });
}

} // namespace ZTest
