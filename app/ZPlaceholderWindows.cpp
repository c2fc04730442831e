#include "ZPlaceholderWindows.h"

#include "ZLogging.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QMainWindow>

void ZPlaceholderWindows::addLaunchOptions(QCommandLineParser& parser)
{
    parser.setApplicationDescription(
        QStringLiteral("zelmor command line options with fullscreen, minimap, and edit mode options"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(
        QCommandLineOption({QStringLiteral("f"), QStringLiteral("fullscreen")}, QStringLiteral("Start in fullscreen")));
    parser.addOption(QCommandLineOption(
        {QStringLiteral("n"), QStringLiteral("no-minimap")}, QStringLiteral("Disable the minimap display")));
}

bool ZPlaceholderWindows::hasActiveWindow()
{
    return lastActive() != nullptr;
}

void ZPlaceholderWindows::openInNewWindow(const QString& path)
{
    createWindow({QString(), path});
}

void ZPlaceholderWindows::bringToFront()
{
    QMainWindow* window = lastActive();
    if (!window)
        return;
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    window->activateWindow();
}

void ZPlaceholderWindows::createWindow(const QStringList& args)
{
    QString file;
    if (!args.isEmpty()) {
        QCommandLineParser parser;
        addLaunchOptions(parser);
        parser.process(args); // prints help, version or the error and exits, as a main window would
        file = parser.positionalArguments().value(0);
    }
    if (!file.isEmpty())
        qCInfo(lcUI).noquote() << "No board to show yet; not opening" << file;

    auto* window = new QMainWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Zelmor"));
    window->resize(1280, 800);
    m_windows.append(window);
    window->show();
}

QList<QMainWindow*> ZPlaceholderWindows::windows() const
{
    QList<QMainWindow*> open;
    for (const QPointer<QMainWindow>& window : m_windows) {
        if (window)
            open.append(window);
    }
    return open;
}

QMainWindow* ZPlaceholderWindows::lastActive() const
{
    const QList<QMainWindow*> open = windows();
    if (open.isEmpty())
        return nullptr;
    if (auto* active = qobject_cast<QMainWindow*>(QApplication::activeWindow()); active && open.contains(active))
        return active;
    return open.last();
}
