#pragma once

#include <QString>

class QSettings;
class QWidget;

// How a stand-alone viewer window keeps its geometry and full-screen state
// in its own settings file (organisation "Zelmor", application = the
// viewer's settings name), under "window/geometry" and "window/fullScreen".
// Each call opens and closes the file. GUI thread only.

// Nothing when minimised; the full-screen key always; the geometry only
// outside full screen, so the normal geometry survives a full-screen spell.
void writeWindowState(
    const QWidget* window, QSettings& settings, const QString& geometryKey, const QString& fullScreenKey);
void saveViewerWindowState(const QWidget* window, const QString& settingsName);
// True when a stored geometry was found and applied.
bool restoreViewerGeometry(QWidget* window, const QString& settingsName);
bool viewerWasFullScreen(const QString& settingsName);
// Before the window is shown: back into full screen when it was left so.
void restoreViewerWindowState(QWidget* window, const QString& settingsName);
void setViewerFullScreen(QWidget* window, bool on, const QString& settingsName);
void toggleViewerMaximized(QWidget* window);
