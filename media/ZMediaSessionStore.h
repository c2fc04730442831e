#pragma once

#include <QSize>
#include <QString>

class QWidget;

// Where playback of each media file stopped, keyed by the file's content
// fingerprint (so a renamed copy keeps its place and a changed file loses
// it), and the player window's box and state. Settings file "Zelmor" /
// "zmedia". GUI thread only.
class ZMediaSessionStore
{
public:
    static QString settingsName();

    // The remembered position; 0 when none or the file cannot be read.
    static qint64 load(const QString& path);
    // Nothing is written for a file that cannot be read.
    static void save(const QString& path, qint64 positionMs);
    // Keeps the position only for media of at least 3 minutes stopped
    // between 5 % and 95 %; otherwise stores 0.
    static void saveOnClose(const QString& path, qint64 positionMs, qint64 durationMs);
    // The position a reader starts at from a stored one, by the same rule.
    static qint64 usableResume(qint64 storedMs, qint64 durationMs);

    static void saveWindowState(const QWidget* window);
    static bool wasFullScreen();
    // True when a stored geometry was found and applied.
    static bool restoreGeometry(QWidget* window);
    // Invalid when none stored.
    static QSize loadBox();
    // Only a box with both sides above 0 is stored.
    static void saveBox(const QSize& box);

    static constexpr qint64 MinResumeDurationMs = 180000;
};
