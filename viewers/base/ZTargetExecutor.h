#pragma once

#include "ZTargetResolve.h"

#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include <array>
#include <memory>

class QProcess;
struct ZLateCover;
class ZItem;

// Opens an item's target where the board's inline widgets and its PDF and
// reader windows do not: in the outside program a path variable names
// (MEDIAPLAYERPATH, PDF_PATH, EBOOK_PATH), with the desktop's default
// handler, or in the viewer windows it reaches through the viewer registry
// (a single web video, a media player, the 3D window). Programs start with
// an argument list, never through a shell. One per board, a child of it;
// GUI thread only.
class ZTargetExecutor : public QObject
{
    Q_OBJECT

public:
    // `board` is the board served (may be null); its top-level window is the
    // parent of the viewer windows.
    ZTargetExecutor(QWidget* board, QObject* parent);

    static QUrl setTargetUrl(const ZItem* item);
    // executeFileTarget of the item's target.
    void executeTarget(ZItem* item);
    void executeFileTarget(
        const QString& targetType, const QUrl& url, const QHash<QString, QVariant>& settings, const QPixmap& cover);
    // A new media player window per call; outside when no player is registered.
    // `lateCover`: where a cover read after the open goes to the player.
    void openMediaInPlayer(const QUrl& url, const QHash<QString, QVariant>& settings, const QPixmap& cover,
        const std::shared_ptr<ZLateCover>& lateCover = {});
    // The board's 3D window; outside when no 3D viewer is registered.
    void openModelInWindow(const QUrl& url, const QHash<QString, QVariant>& settings);
    // A local file as a program (through "open" for bundles on macOS) or by the desktop.
    void launchFile(const QUrl& url, const QStringList& arguments);
    // Starts an outside program with the user's environment. Only a failure
    // to start hands `fallbackUrl` (when valid) to the desktop.
    void startProcessWithSystemEnv(
        const QString& program, const QStringList& arguments, const QString& workingFolder, const QUrl& fallbackUrl);
    void startProcessWithSystemEnv(const QString& program, const QStringList& arguments);
    // Splits a non-empty command line into program and arguments (no shell).
    void startProcessWithSystemEnv(const QString& program, const QString& commandLine);

    bool isWebVideo(const QString& urlText) const;
    bool isWindowsExecutable(const QString& path) const;

    // The board's window of a viewer kind, kept for later opens.
    QPointer<QWidget>& windowSlot(ZTargetRoute::Viewer kind) { return m_windows[size_t(kind)]; }
    // Outside programs started here that have not ended yet.
    int runningProcessCount() const { return m_running; }

signals:
    void requestOpenEnvironment(const QString& path);
    // After every process start; the board hands it to its launch watch.
    void processLaunched(QProcess* process);
    // The board routes controller input to this viewer window.
    void gamepadAcquireRequested(QWidget* window);
    // True while at least one outside program started here runs.
    void gamepadSuspendRequested(bool suspend);

private:
    QWidget* parentWindow() const;
    void processEnded();

    QPointer<QWidget> m_board;
    std::array<QPointer<QWidget>, ZTargetRoute::ViewerCount> m_windows;
    int m_running = 0;
};
