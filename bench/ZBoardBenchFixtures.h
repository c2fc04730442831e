#pragma once

// Fixtures the board benchmarks share. Header-only.

#include "ZEnvironmentView.h"
#include "ZGraphicsItem.h"
#include "ZLodManager.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace ZBench {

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
                busy = busy || graphic->lod.busy();
        }
        quiet = busy ? 0 : quiet + 1;
    }
}

} // namespace ZBench
