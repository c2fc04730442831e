#pragma once

// Holds the reader's rendering of a Markdown file at its start: notes the
// thread it runs on and keeps it there until released. A render on the GUI
// thread would hold the whole program, so the hold gives up after a minute
// and the test fails on the thread it noted instead of hanging.

#include "ZTestHooks.h"

#include <QMutex>
#include <QSemaphore>
#include <QThread>

#include <memory>

class MarkdownRenderGate
{
public:
    MarkdownRenderGate()
        : state(std::make_shared<State>())
    {
        ZTestHooks::setMarkdownRenderStarting([state = state] {
            {
                QMutexLocker lock(&state->mutex);
                state->thread = QThread::currentThread();
                ++state->started;
            }
            if (state->proceed.tryAcquire(1, 60000))
                state->proceed.release();
        });
    }
    ~MarkdownRenderGate()
    {
        release();
        ZTestHooks::setMarkdownRenderStarting({});
    }
    MarkdownRenderGate(const MarkdownRenderGate&) = delete;
    MarkdownRenderGate& operator=(const MarkdownRenderGate&) = delete;

    // Lets every render held now or later go on.
    void release()
    {
        if (!released) {
            released = true;
            state->proceed.release();
        }
    }
    int started() const
    {
        QMutexLocker lock(&state->mutex);
        return state->started;
    }
    QThread* renderThread() const
    {
        QMutexLocker lock(&state->mutex);
        return state->thread;
    }

private:
    struct State
    {
        mutable QMutex mutex;
        QSemaphore proceed;
        QThread* thread = nullptr;
        int started = 0;
    };
    std::shared_ptr<State> state;
    bool released = false;
};
