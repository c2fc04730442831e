#pragma once

#include <QLoggingCategory>
#include <QString>

class QUrl;

// The program's logging categories; every level is enabled until ZLogger's
// filter rules say otherwise. Safe to call from any thread.
Q_DECLARE_LOGGING_CATEGORY(lcFileIO)
Q_DECLARE_LOGGING_CATEGORY(lcDb)
Q_DECLARE_LOGGING_CATEGORY(lcEnv)
Q_DECLARE_LOGGING_CATEGORY(lcNav)
Q_DECLARE_LOGGING_CATEGORY(lcUI)
Q_DECLARE_LOGGING_CATEGORY(lcDtag)
Q_DECLARE_LOGGING_CATEGORY(lcUpdate)
Q_DECLARE_LOGGING_CATEGORY(lcPdf)
Q_DECLARE_LOGGING_CATEGORY(lcEpub)
Q_DECLARE_LOGGING_CATEGORY(lcMedia)
Q_DECLARE_LOGGING_CATEGORY(lc3d)

// A URL as it may appear in the log: without user info, query or fragment,
// which may carry credentials or keys.
QString zmLogSafeUrl(const QUrl& url);

// The log file and the message handler. All functions are static; install and
// setLevel run on the GUI thread, the handler itself on any thread.
class ZLogger
{
public:
    // Prepares <AppData>/logs, rotates, opens the log, writes the banner,
    // applies the logLevel setting and installs the message handler. Every
    // line goes to the log; the terminal gets warnings and errors only,
    // unless QT_LOGGING_RULES is set.
    static void install();
    // The same with an explicit log folder (tests use a scratch folder).
    static void installIn(const QString& folder);
    // Restores the previous handler and closes the file (tests only).
    static void uninstall();

    static QString logFileName(const QString& appName);
    static void setLevel(const QString& level);
    static QString filterRulesFor(const QString& level);
    static QString logFilePath();
    // Platform hook; nothing to do on Linux.
    static void installCrashHandler(const QString& appName);

    static constexpr qint64 RotateAtBytes = 2 * 1024 * 1024;
};
