/*
 * Sends Qt's log messages to a file and passes a selection of them on to the handler that was
 * there before. installIn rotates and opens the file, applies the filter rules and then hooks in
 * messageHandler, which formats each message, writes it through writeLine and decides whether the
 * terminal sees it too. One process-wide LoggerState links these steps. Messages that the category
 * rules switch off do not reach the handler, so they are missing from the file as well.
 */
#include "ZLogging.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

Q_LOGGING_CATEGORY(lcFileIO, "zm.fileio")
Q_LOGGING_CATEGORY(lcDb, "zm.db")
Q_LOGGING_CATEGORY(lcEnv, "zm.env")
Q_LOGGING_CATEGORY(lcNav, "zm.nav")
Q_LOGGING_CATEGORY(lcUI, "zm.ui")
Q_LOGGING_CATEGORY(lcDtag, "zm.dtag")
Q_LOGGING_CATEGORY(lcUpdate, "zm.update")
Q_LOGGING_CATEGORY(lcPdf, "zm.pdf")
Q_LOGGING_CATEGORY(lcEpub, "zm.epub")
Q_LOGGING_CATEGORY(lcMedia, "zm.media")
Q_LOGGING_CATEGORY(lc3d, "zm.3d")

QString zmLogSafeUrl(const QUrl& url)
{
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

namespace {

struct LoggerState
{
    QFile file;
    QString path;
    // Guards file, which any logging thread may write to.
    QMutex mutex;
    QtMessageHandler previous = nullptr;
    bool installed = false;
    // Debug and info lines go to the log file; the terminal shows them only
    // when the user asked for them with a logging rule.
    bool echoAll = false;
    QAtomicInt engineZeroCount;
};

LoggerState& state()
{
    static LoggerState s;
    return s;
}

QString appNameOrDefault()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("Zelmor") : name;
}

QString timeStamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// Labels are padded to five characters so that the columns in the log line up.
QString levelLabel(QtMsgType type)
{
    switch (type) {
    case QtInfoMsg:
        return QStringLiteral("INFO ");
    case QtWarningMsg:
        return QStringLiteral("WARN ");
    case QtCriticalMsg:
        return QStringLiteral("ERROR");
    case QtFatalMsg:
        return QStringLiteral("FATAL");
    default:
        return QStringLiteral("DEBUG");
    }
}

void writeLine(const QString& line)
{
    LoggerState& s = state();
    const QByteArray bytes = line.toUtf8();
    // Code that holds this mutex must not log: the handler would come back here, and a QMutex
    // cannot be locked twice by one thread.
    QMutexLocker lock(&s.mutex);
    if (s.file.isOpen()) {
        s.file.write(bytes);
        // Flushed line by line, so that the last messages before a crash are in the file.
        s.file.flush();
    }
}

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QString category = context.category ? QString::fromLatin1(context.category) : QStringLiteral("default");
    // Concatenation, not arg(), so percent signs inside the message stay as they are.
    writeLine(QLatin1Char('[') + timeStamp() + QStringLiteral("] [") + levelLabel(type) + QStringLiteral("] [")
        + category + QStringLiteral("] ") + message + QLatin1Char('\n'));

    LoggerState& s = state();
    if (message.startsWith(QLatin1String("QPainter::begin: Paint device returned engine == 0"), Qt::CaseInsensitive)) {
        // fetchAndAddOrdered returns the old value, hence the + 1. A summary line is written for
        // occurrences 1, 100, 200 and so on; the message itself is already in the file, and the
        // return only keeps it from the terminal.
        const int count = s.engineZeroCount.fetchAndAddOrdered(1) + 1;
        if (count == 1 || count % 100 == 0) {
            writeLine(QStringLiteral(
                "[%1] [WARN ] [zm.env] Qt6Gui engine==0 (QRasterPlatformPixmap::fill on null image) — Qt6 "
                "internal bug, suppressed. Count so far: %2\n")
                          .arg(timeStamp())
                          .arg(count));
        }
        return;
    }
    static const char* const silenced[] = {"QPainter::setCompositionMode: Painter not active",
        "QPainter::fillRect: Painter not active", "QPainter::end: Painter not active"};
    for (const char* text : silenced) {
        if (message.startsWith(QLatin1String(text), Qt::CaseInsensitive))
            return;
    }
    if ((type == QtDebugMsg || type == QtInfoMsg) && !s.echoAll)
        return;
    if (s.previous)
        s.previous(type, context, message);
}

// Keeps two older logs, as .1 and .2, and acts once the file has reached RotateAtBytes (2097152
// bytes). QFile::rename does not overwrite, so the order matters: .2 is removed, .1 becomes .2,
// then the log becomes .1. If .1 could not be moved it is deleted, to free the name for the
// current log.
void rotate(const QString& path)
{
    QFileInfo info(path);
    if (!info.exists() || info.size() < ZLogger::RotateAtBytes)
        return;
    const QString one = path + QStringLiteral(".1");
    const QString two = path + QStringLiteral(".2");
    if (QFile::exists(two))
        QFile::remove(two);
    if (QFile::exists(one))
        QFile::rename(one, two);
    if (QFile::exists(one))
        QFile::remove(one);
    QFile::rename(path, one);
}

} // namespace

void ZLogger::install()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    installIn(base + QStringLiteral("/logs"));
}

void ZLogger::installIn(const QString& folder)
{
    LoggerState& s = state();
    QDir().mkpath(folder);
    s.path = folder + QLatin1Char('/') + logFileName(appNameOrDefault());
    rotate(s.path);
    {
        QMutexLocker lock(&s.mutex);
        // A repeated call finds the old file still open, and a QFile must be closed before it gets
        // a new name.
        s.file.close();
        s.file.setFileName(s.path);
        if (s.file.open(QIODevice::Append | QIODevice::Text)) {
            s.file.write(QStringLiteral("\n=== %1 session started %2 ===\n")
                             .arg(appNameOrDefault(), QDateTime::currentDateTime().toString(Qt::ISODate))
                             .toUtf8());
            s.file.flush();
        }
    }
    s.echoAll = !qEnvironmentVariableIsEmpty("QT_LOGGING_RULES");
    QSettings settings;
    QLoggingCategory::setFilterRules(
        filterRulesFor(settings.value(QStringLiteral("logLevel"), QStringLiteral("normal")).toString()));
    // Hooked in once only: on a second call Qt would return messageHandler itself as the previous
    // handler, and it would then call itself without end.
    if (!s.installed) {
        s.previous = qInstallMessageHandler(messageHandler);
        s.installed = true;
    }
}

void ZLogger::uninstall()
{
    LoggerState& s = state();
    // The handler is taken out before the file closes, so later messages go straight to the
    // previous one. The filter rules stay as they were last set.
    if (s.installed) {
        qInstallMessageHandler(s.previous);
        s.previous = nullptr;
        s.installed = false;
    }
    QMutexLocker lock(&s.mutex);
    s.file.close();
    s.path.clear();
    s.engineZeroCount.storeRelaxed(0);
}

QString ZLogger::logFileName(const QString& appName)
{
    return appName.toLower() + QStringLiteral(".log");
}

// Where several rules match a category the later one wins, so the broad zm.* lines must stand
// before the zm.env exceptions. An unknown level is treated like "normal": debug off, the rest
// untouched.
QString ZLogger::filterRulesFor(const QString& level)
{
    if (level == QLatin1String("debug"))
        return QStringLiteral("zm.*.debug=true");
    if (level == QLatin1String("zorder"))
        return QStringLiteral("zm.*.debug=false\nzm.env.debug=true");
    if (level == QLatin1String("crashdebug"))
        return QStringLiteral("zm.*.debug=false\nzm.*.info=false\nzm.env.debug=true\nzm.env.info=true");
    return QStringLiteral("zm.*.debug=false");
}

// Takes effect at once, and the stored value is what installIn reads at the next start.
void ZLogger::setLevel(const QString& level)
{
    QLoggingCategory::setFilterRules(filterRulesFor(level));
    QSettings().setValue(QStringLiteral("logLevel"), level);
}

// Empty before installIn and after uninstall; set even if the file could not be opened.
QString ZLogger::logFilePath()
{
    return state().path;
}

void ZLogger::installCrashHandler(const QString& appName)
{
    Q_UNUSED(appName);
}
