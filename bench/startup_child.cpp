// The program's start-up as zelmor runs it, for the start-up benchmark: the
// same sequence and the same main windows, plus a line "shown" on
// standard output once the first window is on screen, after which it quits.
// ZM_BENCH_NO_DESKTOP_QUERY=1 leaves out the desktop's file-association query.
#include "ZFileAssociations.h"
#include "ZStartup.h"
#include "ZWindow.h"
#include "ZWindowLaunches.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace {

class FirstExpose : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose) {
            auto* window = qobject_cast<QWindow*>(watched);
            if (window && window->isExposed()) {
                std::fputs("shown\n", stdout);
                std::fflush(stdout);
                QTimer::singleShot(0, qApp, &QCoreApplication::quit);
                watched->removeEventFilter(this);
            }
        }
        return false;
    }
};

class ReportingWindows : public ZWindowLaunches
{
public:
    void createWindow(const QStringList& args) override
    {
        ZWindowLaunches::createWindow(args);
        if (QMainWindow* window = ZWindow::windows().value(0); window && window->windowHandle())
            window->windowHandle()->installEventFilter(&m_filter);
    }

private:
    FirstExpose m_filter;
};

class NoQuery : public ZFileAssocBackend
{
public:
    QString currentEnvHandlerPath() override { return {}; }
    bool isEnvHandlerRunningBundle() override { return true; }
    bool registerEnvToRunningBundle() override { return false; }
};

} // namespace

int main(int argc, char** argv)
{
    ZStartupSeams seams;
    seams.windows = [] { return std::make_unique<ReportingWindows>(); };
    if (qEnvironmentVariableIntValue("ZM_BENCH_NO_DESKTOP_QUERY") == 1)
        seams.afterApplication = [] { ZFileAssociations::setBackend(std::make_unique<NoQuery>()); };
    return ZStartup::run(argc, argv, seams);
}
