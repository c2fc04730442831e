#pragma once

#include <QStringList>

class QCommandLineParser;

// What start-up and later launches need of the main windows: the command
// line they understand, and where a launch goes. The program installs one
// implementation (ZApplication::setLaunchWindows); tests install a recorder.
// GUI thread only.
class ZLaunchWindows
{
public:
    virtual ~ZLaunchWindows() = default;

    // Adds the description, the help and version options and the launch options.
    virtual void addLaunchOptions(QCommandLineParser& parser) = 0;
    // Whether a main window is open to take a launch (the last active one).
    virtual bool hasActiveWindow() = 0;
    // The last active window opens `path` in a new window, or raises the
    // window that already shows it.
    virtual void openInNewWindow(const QString& path) = 0;
    // Raises and activates the last active window.
    virtual void bringToFront() = 0;
    // A new main window without parent that processes the launch list `args`
    // itself (help, version and errors included); it deletes itself when closed.
    virtual void createWindow(const QStringList& args) = 0;
};
