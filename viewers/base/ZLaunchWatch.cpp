/*
 * Watches one window or one process at a time and turns its end into a signal. Each new watch
 * begins with clear(), which cuts the old connections and raises a generation number. An end is
 * posted through the event loop with the number of its time, so a notice that outlived its watch
 * is recognised and dropped.
 */
#include "ZLaunchWatch.h"

#include <QEvent>
#include <QTimer>

ZLaunchWatch::ZLaunchWatch(QObject* parent)
    : QObject(parent)
{ }

void ZLaunchWatch::clear()
{
    // A notice posted at generation 4 finds 5 here and does nothing.
    ++m_generation;
    if (m_window)
        m_window->removeEventFilter(this);
    disconnect(m_destroyedConnection);
    disconnect(m_finishedConnection);
    disconnect(m_errorConnection);
    disconnect(extraEndConnection);
    m_window = nullptr;
    m_process = nullptr;
    m_windowWasShown = false;
}

void ZLaunchWatch::postEnd()
{
    const quint64 generation = m_generation;
    QTimer::singleShot(0, this, [this, generation] {
        if (generation != m_generation)
            return;
        // Cleared before the signal, so a slot may start a new watch at once. It also makes a
        // second notice of the same watch stale: a hide followed by destruction is reported once.
        clear();
        emit ended();
    });
}

void ZLaunchWatch::watchWindow(QWidget* window)
{
    clear();
    if (!window)
        return;
    m_window = window;
    // A window already on screen sends no further Show event, so its state is taken now.
    m_windowWasShown = window->isVisible();
    window->installEventFilter(this);
    m_destroyedConnection = connect(window, &QObject::destroyed, this, [this] { postEnd(); });
}

void ZLaunchWatch::watchProcess(QProcess* process)
{
    clear();
    if (!process)
        return;
    // A start that failed before this call will not signal again, so it is read from the process
    // itself.
    if (process->state() == QProcess::NotRunning && process->error() == QProcess::FailedToStart) {
        emit untracked();
        return;
    }
    m_process = process;
    m_finishedConnection = connect(process, &QProcess::finished, this, [this] { postEnd(); });
    m_errorConnection = connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // A crash is followed by finished, which reports the end; after a failed start finished
        // never comes.
        if (error != QProcess::FailedToStart)
            return;
        clear();
        emit untracked();
    });
}

bool ZLaunchWatch::eventFilter(QObject* watched, QEvent* event)
{
    if (m_window && watched == m_window.data()) {
        if (event->type() == QEvent::Show) {
            m_windowWasShown = true;
        } else if (event->type() == QEvent::Hide) {
            if (m_windowWasShown && !m_window->windowState().testFlag(Qt::WindowMinimized))
                postEnd();
        }
    }
    return QObject::eventFilter(watched, event);
}
