#include "ZApplication.h"

#include "ZLaunchWindows.h"

#include <QCommandLineParser>
#include <QFileOpenEvent>
#include <QUrl>

namespace {

std::unique_ptr<ZLaunchWindows>& windowsSlot()
{
    static std::unique_ptr<ZLaunchWindows> windows;
    return windows;
}

} // namespace

ZApplication::ZApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{ }

ZApplication::~ZApplication()
{
    windowsSlot().reset();
}

bool ZApplication::event(QEvent* e)
{
    if (e->type() == QEvent::FileOpen) {
        const QUrl url = static_cast<QFileOpenEvent*>(e)->url();
        // Only a file that gets its window counts: an address that opens
        // nothing must not keep the first window from opening.
        if (url.isLocalFile()) {
            m_fileOpenSeen = true;
            openLaunch({QString(), url.toLocalFile()});
        }
    }
    return QApplication::event(e);
}

void ZApplication::openLaunch(const QList<QString>& args)
{
    ZLaunchWindows* windows = launchWindows();
    if (!windows)
        return;
    if (windows->hasActiveWindow()) {
        QCommandLineParser parser;
        windows->addLaunchOptions(parser);
        // Launch options other than the file mean nothing to a running
        // program, so a list that does not parse still gives its file.
        parser.parse(args);
        const QStringList files = parser.positionalArguments();
        if (!files.isEmpty())
            windows->openInNewWindow(files.first());
        else
            windows->bringToFront();
        return;
    }
    windows->createWindow(args);
}

void ZApplication::setLaunchWindows(std::unique_ptr<ZLaunchWindows> windows)
{
    windowsSlot() = std::move(windows);
}

ZLaunchWindows* ZApplication::launchWindows()
{
    return windowsSlot().get();
}
