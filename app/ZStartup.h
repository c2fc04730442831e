#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

class QWidget;
class ZLaunchWindows;

// The hooks through which start-up reaches subsystems that are filled in by
// the program (main.cpp) or by a test. Empty hooks are skipped.
struct ZStartupSeams
{
    // Runs before the application object exists (URL schemes must be
    // registered by then).
    std::function<void()> beforeApplication;
    // The main windows that launches go to; made right after the
    // application object. Without them launches open nothing.
    std::function<std::unique_ptr<ZLaunchWindows>()> windows;
    // Runs next: installs the prompt layer's handler and the like.
    std::function<void()> afterApplication;
    // A new hidden 3D viewer window without parent, for the pre-warm; the hook
    // keeps it (and hands it to the first 3D target). Null: nothing to warm.
    std::function<QWidget*()> make3dViewer;
    // Starts the services that follow the first window (the MCP host).
    std::function<void()> afterFirstWindow;
};

// The program's start-up: the process environment, the application object,
// the single instance, logging, the event loop and its last-resort handler.
// GUI thread; runs once per process.
namespace ZStartup {

// Where the Chromium flags end up: the pointer settings added unless the
// value names a pointer type already, and "--no-sandbox" when running as root
// (WebEngine refuses root otherwise).
QByteArray chromiumFlags(const QByteArray& value, bool runningAsRoot);

// Steps before the application object: scale factor variable, Chromium
// flags, shared OpenGL contexts and the default surface format.
void prepareProcess();

// When `systemRoot` is set and the current folder lies in it (compared
// without regard to case), the folder to move to (`appDir`); else empty.
QString workingDirectoryFor(const QString& systemRoot, const QString& currentDir, const QString& appDir);
// Applies the rule above with the process's own values; logs a move.
void leaveSystemFolder();

// Step 1 of the deferred start: shows `viewer` off screen and hides it again
// (back at its old place) after 200 ms, so its first real use is quick.
void prewarmOffScreen(QWidget* viewer);

// "zelmor_crash.log" beside the log file.
QString crashNotePath();
// The last-resort handler's work for one exception (null: an unknown one):
// logs it, writes the crash note, shows the message. Returns the exit status, 1.
int reportUnhandled(const std::exception* exception);

// The whole start-up sequence; returns the process exit status.
int run(int& argc, char** argv, const ZStartupSeams& seams);

} // namespace ZStartup
