#pragma once

#include "ZLaunchWindows.h"

#include <QList>
#include <QPointer>

class QMainWindow;

// Stands in for the main windows until they exist: each launch shows an empty
// window titled "Zelmor" and nothing else. GUI thread only; the windows delete
// themselves when closed.
class ZPlaceholderWindows : public ZLaunchWindows
{
public:
    void addLaunchOptions(QCommandLineParser& parser) override;
    bool hasActiveWindow() override;
    void openInNewWindow(const QString& path) override;
    void bringToFront() override;
    void createWindow(const QStringList& args) override;

    // The open windows, oldest first.
    QList<QMainWindow*> windows() const;

private:
    QMainWindow* lastActive() const;

    QList<QPointer<QMainWindow>> m_windows;
};
