/*
 * Remembers playback positions and the player window's layout in one QSettings store. A position
 * goes through a fingerprint of the file to a settings group of its own, and one rule decides both
 * what is stored on close and what is usable on reading. The window state goes through the shared
 * viewer helpers under the same settings name.
 */
#include "ZMediaSessionStore.h"

#include "ZViewerCommons.h"
#include "ZViewerWindowState.h"

#include <QSettings>

namespace {

// Returned by value although QSettings cannot be copied: the object is built directly in the
// caller.
QSettings storeSettings()
{
    return QSettings(QStringLiteral("Zelmor"), ZMediaSessionStore::settingsName());
}

// Multiplies instead of dividing, so nothing is rounded. For 200000 ms of media, positions from
// 10000 to 189999 pass, and 190000 does not.
bool inResumeWindow(qint64 positionMs, qint64 durationMs)
{
    if (positionMs < 1 || durationMs < ZMediaSessionStore::MinResumeDurationMs)
        return false;
    // The first 5 % counts as not started, the last 5 % as finished.
    return positionMs * 100 >= durationMs * 5 && positionMs * 100 < durationMs * 95;
}

} // namespace

QString ZMediaSessionStore::settingsName()
{
    return QStringLiteral("zmedia");
}

qint64 ZMediaSessionStore::load(const QString& path)
{
    const QString fingerprint = fileFingerprint(path);
    // An empty fingerprint would give the bare group "positions/", shared by every unreadable
    // file.
    if (fingerprint.isEmpty())
        return 0;
    QSettings settings = storeSettings();
    settings.beginGroup(QStringLiteral("positions/") + fingerprint);
    // A file with no entry has no "valid" key, so it reads as false and starts at 0.
    if (!settings.value(QStringLiteral("valid"), false).toBool())
        return 0;
    return settings.value(QStringLiteral("positionMs"), 0).toLongLong();
}

void ZMediaSessionStore::save(const QString& path, qint64 positionMs)
{
    const QString fingerprint = fileFingerprint(path);
    if (fingerprint.isEmpty())
        return;
    QSettings settings = storeSettings();
    settings.beginGroup(QStringLiteral("positions/") + fingerprint);
    settings.setValue(QStringLiteral("valid"), true);
    settings.setValue(QStringLiteral("positionMs"), positionMs);
    // load() finds the entry by fingerprint, so this path plays no part in the lookup.
    settings.setValue(QStringLiteral("path"), path);
}

void ZMediaSessionStore::saveOnClose(const QString& path, qint64 positionMs, qint64 durationMs)
{
    // Writing 0 rather than skipping the write replaces an older position, so a file watched to
    // the end starts from the beginning next time.
    save(path, inResumeWindow(positionMs, durationMs) ? positionMs : 0);
}

qint64 ZMediaSessionStore::usableResume(qint64 storedMs, qint64 durationMs)
{
    return inResumeWindow(storedMs, durationMs) ? storedMs : 0;
}

void ZMediaSessionStore::saveWindowState(const QWidget* window)
{
    saveViewerWindowState(window, settingsName());
}

bool ZMediaSessionStore::wasFullScreen()
{
    return viewerWasFullScreen(settingsName());
}

bool ZMediaSessionStore::restoreGeometry(QWidget* window)
{
    return restoreViewerGeometry(window, settingsName());
}

QSize ZMediaSessionStore::loadBox()
{
    return storeSettings().value(QStringLiteral("window/box")).toSize();
}

void ZMediaSessionStore::saveBox(const QSize& box)
{
    if (box.width() <= 0 || box.height() <= 0)
        return;
    storeSettings().setValue(QStringLiteral("window/box"), box);
}
