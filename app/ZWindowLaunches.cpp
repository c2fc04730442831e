/*
 * Passes launch requests on to ZWindow: opening a path and raising go to the last active window
 * and do nothing without one, while createWindow() keeps no pointer to its new window.
 */
#include "ZWindowLaunches.h"

#include "ZWindow.h"

void ZWindowLaunches::addLaunchOptions(QCommandLineParser& parser)
{
    ZWindow::addLaunchOptions(parser);
}

bool ZWindowLaunches::hasActiveWindow()
{
    return ZWindow::lastActive() != nullptr;
}

void ZWindowLaunches::openInNewWindow(const QString& path)
{
    if (ZWindow* window = ZWindow::lastActive())
        window->openInNewWindow(path);
}

void ZWindowLaunches::bringToFront()
{
    if (ZWindow* window = ZWindow::lastActive())
        window->bringToFront();
}

void ZWindowLaunches::createWindow(const QStringList& args)
{
    new ZWindow(nullptr, args, QByteArray(), QByteArray());
}
