#pragma once

#include <QApplication>
#include <QList>
#include <QString>

#include <memory>

class ZLaunchWindows;

// The program's application object: turns the desktop's file-open events
// into launches and routes launches to the main windows. GUI thread only.
class ZApplication : public QApplication
{
    Q_OBJECT
public:
    ZApplication(int& argc, char** argv);
    ~ZApplication() override;

    // Whether a file-open event for a local file has arrived; never cleared.
    bool fileOpenSeen() const { return m_fileOpenSeen; }

    // Routes one launch list (element 0 stands for the program name) to the
    // last active window, or to a new window when none is open.
    static void openLaunch(const QList<QString>& args);

    // Where launches go; the application object owns it. Null (the default)
    // drops launches.
    static void setLaunchWindows(std::unique_ptr<ZLaunchWindows> windows);
    static ZLaunchWindows* launchWindows();

protected:
    bool event(QEvent* e) override;

private:
    bool m_fileOpenSeen = false;
};
