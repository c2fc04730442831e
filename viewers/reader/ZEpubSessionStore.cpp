/*
 * Keeps the reading place of a book in the settings and scrolls a loaded page back to it. Loading
 * and saving use a group named after the file's fingerprint, and do nothing when there is none.
 * Scrolling runs a script that reports whether the page could scroll; a "no" leads to one more try
 * after a delay.
 */
#include "ZEpubSessionStore.h"

#include "ZTestHooks.h"
#include "ZViewerCommons.h"
#include "ZViewerWindowState.h"

#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>

namespace {

const QString kSettingsName = QStringLiteral("zepub");

QString groupFor(const QString& fingerprint)
{
    return QStringLiteral("positions/") + fingerprint;
}

} // namespace

// Makes a new QSettings on each call. It is built directly in the caller's variable, as QSettings
// cannot be copied.
QSettings ZEpubSessionStore::openSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Zelmor"), kSettingsName);
}

QString ZEpubSessionStore::fingerprint(const QString& path)
{
    return fileFingerprint(path);
}

// Without a stored entry the defaults come back with `valid` false. Numbers are not range-checked
// here, so the caller bounds them.
ZEpubPosition ZEpubSessionStore::load(const QString& path)
{
    ZEpubPosition position;
    const QString print = fingerprint(path);
    if (print.isEmpty())
        return position;
    QSettings settings = openSettings();
    settings.beginGroup(groupFor(print));
    position.valid = settings.value(QStringLiteral("valid"), false).toBool();
    position.spineIndex = settings.value(QStringLiteral("spineIndex"), 0).toInt();
    position.scrollFraction = settings.value(QStringLiteral("scrollFraction"), 0.0).toDouble();
    position.zoom = settings.value(QStringLiteral("zoom"), 1.0).toDouble();
    return position;
}

void ZEpubSessionStore::save(const QString& path, const ZEpubPosition& position)
{
    // An invalid position must not overwrite a place stored earlier.
    if (!position.valid)
        return;
    const QString print = fingerprint(path);
    if (print.isEmpty())
        return;
    QSettings settings = openSettings();
    settings.beginGroup(groupFor(print));
    settings.setValue(QStringLiteral("valid"), true);
    settings.setValue(QStringLiteral("spineIndex"), position.spineIndex);
    settings.setValue(QStringLiteral("scrollFraction"), position.scrollFraction);
    settings.setValue(QStringLiteral("zoom"), position.zoom);
    settings.setValue(QStringLiteral("path"), path);
}

QString ZEpubSessionStore::scrollScript(double fraction)
{
    return QStringLiteral("(function(){  var target = %1;  var h = document.documentElement.scrollHeight - "
                          "window.innerHeight;  if(h > 0){ window.scrollTo(0, h * target); return true; }  return "
                          "false;})()")
        .arg(fraction, 0, 'g');
}

void ZEpubSessionStore::restoreScrollWith(QObject* context, double fraction, const ScriptRunner& run)
{
    if (fraction <= 0 || !context)
        return;
    const QString script = scrollScript(fraction);
    // The answer may come after the context is gone, so it is checked before the retry is set up.
    QPointer<QObject> guard(context);
    run(script, [guard, script, run](bool scrolled) {
        if (scrolled || !guard)
            return;
        QTimer::singleShot(
            ZTestHooks::scaledMs(RetryScrollMs), guard.data(), [script, run] { run(script, [](bool) {}); });
    });
}

void ZEpubSessionStore::restoreScroll(QWebEnginePage* page, double fraction)
{
    // The runner is copied into the delayed retry and can outlive the page, hence the guarded
    // pointer.
    QPointer<QWebEnginePage> guard(page);
    restoreScrollWith(page, fraction, [guard](const QString& script, const std::function<void(bool)>& done) {
        if (!guard)
            return;
        // The reader's own scripts run apart from the book's (which are off).
        guard->runJavaScript(
            script, QWebEngineScript::ApplicationWorld, [done](const QVariant& result) { done(result.toBool()); });
    });
}

bool ZEpubSessionStore::restoreGeometry(QWidget* window)
{
    return restoreViewerGeometry(window, kSettingsName);
}
