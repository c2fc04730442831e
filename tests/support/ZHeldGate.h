// Holds a worker thread at one of the program's test hooks until the test
// releases it.
#pragma once

#include <QAtomicInt>
#include <QSemaphore>
#include <QTest>

namespace ZTest {

// A thread that reaches hold() waits there until release(). Should the code
// under test wait for that thread, the test could never release it: the hold
// then gives up after a minute and no longer counts as held, so the test
// fails instead of hanging.
class HeldGate
{
public:
    HeldGate() = default;
    HeldGate(const HeldGate&) = delete;
    HeldGate& operator=(const HeldGate&) = delete;

    void hold()
    {
        m_inside.storeRelease(1);
        if (!m_open.tryAcquire(1, 60000))
            m_timedOut.storeRelease(1);
        m_inside.storeRelease(0);
    }
    bool waitUntilHeld()
    {
        return QTest::qWaitFor([this] { return m_inside.loadAcquire() == 1; }, 60000);
    }
    bool holding() const { return m_inside.loadAcquire() == 1 && m_timedOut.loadAcquire() == 0; }
    void release() { m_open.release(1000); }

private:
    QAtomicInt m_inside{0};
    QAtomicInt m_timedOut{0};
    QSemaphore m_open;
};

} // namespace ZTest
