#pragma once

// The program logs from every thread it runs (the board's file threads, the
// index's, the pool's): a test's message handler holds this lock while it
// keeps a message, and the test holds it while it reads or clears what was
// kept. Recursive, so that a handler handing a message on to an earlier one
// of ours does not wait for itself.

#include <QMutexLocker>
#include <QRecursiveMutex>

namespace ZTest {

inline QRecursiveMutex& logLock()
{
    static QRecursiveMutex lock;
    return lock;
}

} // namespace ZTest
