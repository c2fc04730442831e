#pragma once

// Holds the reader's rendering of a Markdown file at its start: notes the
// thread it runs on and keeps it there until released. A render on the GUI
// thread would hold the whole program, so the hold gives up after a minute
// and the test fails on the thread it noted instead of hanging.

#include "ZTestHooks.h"

#include <gtest/gtest.h>

#include <QLabel>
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

// What a render the gate holds shows: it runs off the GUI thread, and
// `owner` lays its loading sheet saying `text` over the page. The sheet;
// null when there is none.
inline QLabel* expectHeldUnderTheSheet(const MarkdownRenderGate& gate, QWidget* owner, const QString& text)
{
    EXPECT_NE(gate.renderThread(), QThread::currentThread());
    auto* sheet = owner->findChild<QLabel*>(QStringLiteral("loadingLabel"));
    EXPECT_NE(sheet, nullptr);
    if (sheet) {
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->text(), text);
    }
    return sheet;
}
