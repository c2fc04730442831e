/*
 * Checks for updates in two ways that share one checker: automatically some seconds after the
 * window is set up, and on request from a menu entry. Setup connects the checker to the window and
 * to the stored check time, then decides whether the automatic check is due. A manual check adds
 * its own short-lived connections on top, so the window's handler still receives updates it finds.
 */
#include "ZWindowUpdates.h"

#include "ZPrompt.h"
#include "ZTestHooks.h"
#include "ZUpdateChecker.h"
#include "ZWindow.h"

#include <QAction>
#include <QDateTime>
#include <QSettings>
#include <QTimer>

namespace {

constexpr int AutoCheckDelayMs = 4000;
constexpr qint64 AutoCheckIntervalSecs = 86400;

// Stored in UTC, so a change of time zone does not shift the interval.
void storeCheckTime()
{
    QSettings().setValue(QStringLiteral("lastUpdateCheckUtc"), QDateTime::currentDateTimeUtc());
}

} // namespace

void setupUpdateChecker(ZWindow* window)
{
    if (!ZUpdateChecker::available())
        return;
    auto* checker = new ZUpdateChecker(ZUpdateChecker::defaultToolPath(), window);
    QObject::connect(checker, &ZUpdateChecker::updatesAvailable, window, &ZWindow::onUpdatesAvailable);
    // A failed check stores no time, so it does not delay the next automatic one.
    QObject::connect(checker, &ZUpdateChecker::updatesAvailable, checker, [] { storeCheckTime(); });
    QObject::connect(checker, &ZUpdateChecker::noUpdatesAvailable, checker, [] { storeCheckTime(); });

    QSettings settings;
    if (!settings.value(QStringLiteral("autoCheckUpdates"), true).toBool())
        return;
    // A check 23 hours ago gives 82800 s, below 86400, and is skipped; 25 hours gives 90000 and
    // goes on. A missing time is invalid and also goes on.
    const QDateTime last = settings.value(QStringLiteral("lastUpdateCheckUtc")).toDateTime();
    // A time in the future (a clock set back) counts as recent.
    if (last.isValid() && last.secsTo(QDateTime::currentDateTimeUtc()) < AutoCheckIntervalSecs)
        return;
    QTimer::singleShot(ZTestHooks::scaledMs(AutoCheckDelayMs), checker, &ZUpdateChecker::checkAsync);
}

void runManualUpdateCheck(ZWindow* window, ZUpdateChecker* checker, QAction* entry)
{
    if (checker->isChecking())
        return;
    if (entry) {
        entry->setText(QStringLiteral("Checking…"));
        entry->setEnabled(false);
    }
    // One answer ends the manual check; the context object goes with it.
    auto* context = new QObject(checker);
    auto finish = [context, entry] {
        if (entry) {
            entry->setText(QStringLiteral("Check for Updates"));
            entry->setEnabled(true);
        }
        // Deferred, because this runs inside a slot connected to the context itself.
        context->deleteLater();
    };
    // No message here: the connection made in setupUpdateChecker already tells the window.
    QObject::connect(checker, &ZUpdateChecker::updatesAvailable, context, [finish] { finish(); });
    QObject::connect(checker, &ZUpdateChecker::noUpdatesAvailable, context, [finish, window] {
        finish();
        ZPrompt::information(window, QStringLiteral("Updates"), QStringLiteral("Zelmor is up to date."));
    });
    QObject::connect(checker, &ZUpdateChecker::checkFailed, context, [finish, window] {
        finish();
        ZPrompt::warning(window, QStringLiteral("Updates"),
            QStringLiteral("Couldn't check for updates. Please check your internet connection and try again."));
    });
    // Started last, so an immediate answer finds the connections in place.
    checker->checkAsync();
}
