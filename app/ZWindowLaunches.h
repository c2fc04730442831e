#pragma once

#include "ZLaunchWindows.h"

// The program's launch windows: each launch goes to the main windows
// (ZWindow) and their registry. GUI thread only; the windows delete
// themselves when closed.
class ZWindowLaunches : public ZLaunchWindows
{
public:
    void addLaunchOptions(QCommandLineParser& parser) override;
    bool hasActiveWindow() override;
    void openInNewWindow(const QString& path) override;
    void bringToFront() override;
    void createWindow(const QStringList& args) override;
};
