#include "ZViewerWindowState.h"

#include <QByteArray>
#include <QSettings>
#include <QWidget>

namespace {

const QString& geometryKey()
{
    static const QString key = QStringLiteral("window/geometry");
    return key;
}

const QString& fullScreenKey()
{
    static const QString key = QStringLiteral("window/fullScreen");
    return key;
}

QSettings viewerSettings(const QString& settingsName)
{
    return QSettings(QStringLiteral("Zelmor"), settingsName);
}

} // namespace

void writeWindowState(const QWidget* window, QSettings& settings, const QString& geometry, const QString& fullScreen)
{
    if (!window || window->windowState().testFlag(Qt::WindowMinimized))
        return;
    const bool full = window->windowState().testFlag(Qt::WindowFullScreen);
    settings.setValue(fullScreen, full);
    if (!full)
        settings.setValue(geometry, window->saveGeometry());
}

void saveViewerWindowState(const QWidget* window, const QString& settingsName)
{
    QSettings settings = viewerSettings(settingsName);
    writeWindowState(window, settings, geometryKey(), fullScreenKey());
}

bool restoreViewerGeometry(QWidget* window, const QString& settingsName)
{
    if (!window)
        return false;
    const QByteArray bytes = viewerSettings(settingsName).value(geometryKey()).toByteArray();
    if (bytes.isEmpty())
        return false;
    return window->restoreGeometry(bytes);
}

bool viewerWasFullScreen(const QString& settingsName)
{
    return viewerSettings(settingsName).value(fullScreenKey(), false).toBool();
}

void restoreViewerWindowState(QWidget* window, const QString& settingsName)
{
    if (!window || window->isVisible())
        return;
    const bool wasFull = viewerWasFullScreen(settingsName);
    const Qt::WindowStates state = window->windowState();
    if (!state.testFlag(Qt::WindowFullScreen)) {
        if (wasFull)
            window->setWindowState((state & ~Qt::WindowMinimized) | Qt::WindowFullScreen);
        return;
    }
    if (!wasFull) {
        window->setWindowState(state & ~Qt::WindowFullScreen);
        restoreViewerGeometry(window, settingsName);
    }
}

void setViewerFullScreen(QWidget* window, bool on, const QString& settingsName)
{
    if (!window)
        return;
    const bool wasFull = window->windowState().testFlag(Qt::WindowFullScreen);
    if (on && window->isVisible() && !wasFull)
        saveViewerWindowState(window, settingsName);
    Qt::WindowStates state
        = window->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen);
    if (on)
        state |= Qt::WindowFullScreen;
    window->setWindowState(state);
    if (!on && wasFull)
        restoreViewerGeometry(window, settingsName);
}

void toggleViewerMaximized(QWidget* window)
{
    if (!window)
        return;
    if (window->isMaximized()) {
        window->showNormal();
        return;
    }
    if (window->isFullScreen())
        return;
    window->showMaximized();
}
