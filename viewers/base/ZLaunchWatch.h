#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QWidget>

// Follows the one thing an opening produced, a viewer window or an outside
// program, and reports when it finished. One per board, a child of it.
// GUI thread only; `ended` and `untracked` are emitted from the event loop,
// never from inside the signal that caused them, with the watch idle again.
class ZLaunchWatch : public QObject
{
    Q_OBJECT

public:
    explicit ZLaunchWatch(QObject* parent = nullptr);

    // Stops watching; end notices posted before are dropped.
    void clear();
    // Follows a window (nothing when null): a hide after it was shown, not
    // for minimising, or its destruction ends it.
    void watchWindow(QWidget* window);
    // Follows a process (nothing when null): its finish ends it; a failed
    // start makes it untracked.
    void watchProcess(QProcess* process);
    // Posts an end notice for the current watch.
    void postEnd();

    bool isIdle() const { return !m_window && !m_process; }

    // A further end source the owner connects (the media player's end); cut by clear.
    QMetaObject::Connection extraEndConnection;

signals:
    void ended();
    void untracked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    QPointer<QProcess> m_process;
    bool m_windowWasShown = false;
    quint64 m_generation = 0;
    QMetaObject::Connection m_destroyedConnection;
    QMetaObject::Connection m_finishedConnection;
    QMetaObject::Connection m_errorConnection;
};
