#pragma once

#include <QApplication>
#include <QByteArray>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QEvent>
#include <QImage>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// Helpers every test binary shares. The test main has already set a fresh
// temporary data root (ZELMOR_DATA_DIR), QStandardPaths test mode, the
// offscreen platform (unless the test runs on the X server) and a fixed hash
// seed, and created a QApplication named like the program.
namespace ZTest {

// Counts the paint events a widget receives, for tests of what a change
// repaints.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Points the program's automatic update check at a closed port on this
// machine, so no test window ever asks the real update server. Called by the
// test main; call it again after clearing the settings.
void keepUpdateChecksLocal();

// Marks both first-use tips of the main window as already hidden, so the
// windows a test builds ask nothing unless the test wants its tips. Call it
// after clearing the settings.
void skipFirstUseTips();

// The binary's temporary data root; removed when the binary ends.
QString dataRoot();

// A new empty folder inside the binary's scratch area, unique per call.
QString scratchDir(const QString& hint = QString());

// Sets a file's modification (and access) time; staleness checks compare them.
bool setFileTime(const QString& path, const QDateTime& time);

// Keeps `shot` as <name>.png in the folder ZM_TEST_KEEP names, for a
// reviewer to look at; nothing when the variable is unset. `name` may hold
// sub-folders.
void keepScreenshot(const QImage& shot, const QString& name);

// Whether screenshots are kept, for tests that do extra work only to show a
// state worth keeping.
bool keepsScreenshots();

// Copies the file at `path` to <ZM_TEST_KEEP>/<name> for a reviewer (a copy
// kept before is replaced); nothing when the variable is unset or the file
// is missing. `name` may hold sub-folders.
void keepFile(const QString& path, const QString& name);
// "<suite>.<test>" of the running test, "unnamed" outside one: the folder a
// test's kept files go under.
QString currentTestName();

// Makes <root>/<uid>, the per-user folder the local endpoints look for under
// a runtime root, with the 0700 mode they insist on; returns root. For the
// runtime root of a program the test starts (ZELMOR_TEST_RUNTIME_ROOT), or
// one the test points its own endpoints at.
QString makePrivateRuntime(const QString& root);
// Points this process's local endpoints at a new scratch folder holding such
// a per-user folder; returns the folder.
QString usePrivateRuntime();
// A new empty folder for local sockets, their runtime roots and the
// programs' XDG_RUNTIME_DIR: kept short whatever TMPDIR is, since a socket
// path holds only ZLocalEndpoint::kMaxSocketPathBytes. Removed with the run.
QString socketScratchDir(const QString& hint);

QByteArray readAll(const QString& path);
bool writeAll(const QString& path, const QByteArray& bytes);

// Runs queued work (zero-delay timers, posted events) a few rounds; never
// waits for real time to pass.
inline void pump(int rounds = 20)
{
    for (int i = 0; i < rounds; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Makes a shown window the active one and waits until it is. Keys go to the
// focused widget, and the X server gives focus to a window only once it is
// active: without a window manager that is not at once when it is shown.
bool activateAndWait(QWidget* window);

// Calls `action` with the next modal dialog of type T as soon as it is shown
// (from inside its exec loop). Gives up when no such dialog came within `waitMs`.
template <class T> void onNextModal(std::function<void(T*)> action, int waitMs = 120000)
{
    // Bounded by time, not by event-loop turns: work that spins the loop
    // before the dialog shows (a progress dialog, an index pass) takes more
    // turns on a busy machine, and a watcher that gave up early would leave
    // the dialog waiting for an answer forever.
    auto* timer = new QTimer;
    const QDeadlineTimer deadline(waitMs);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, deadline, action] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            action(dialog);
            return;
        }
        if (deadline.hasExpired()) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(0);
}

} // namespace ZTest
