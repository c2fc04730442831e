/*
 * Opens addresses with the desktop's programs and reports failures that show up only after the
 * call has returned. watchOutsideOpens has to run first: it makes OutsideOpener the handler for
 * the watched schemes. openUrl then parks the caller's handler in pendingHandler, QDesktopServices
 * calls OutsideOpener::open, and that takes the handler and starts xdg-open. The process's signals
 * later lead to tellFailure.
 */
#include "ZDesktop.h"

#include "ZLogging.h"
#include "ZPrompt.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <memory>

namespace {

// The schemes the program opens with xdg-open itself; any other goes to Qt's
// own open (a scheme handler of some program, which xdg-open would start too).
const char* const WatchedSchemes[] = {"file", "http", "https", "mailto", "ftp", "sftp"};

// Enough of what xdg-open writes to say why it failed.
constexpr qint64 MaxReasonBytes = 2048;

// What the caller of the open under way asked to be told; the URL handler
// runs inside QDesktopServices::openUrl, on the caller's turn.
ZDesktop::FailureHandler& pendingHandler()
{
    static ZDesktop::FailureHandler handler;
    return handler;
}

QString shownAddress(const QUrl& url)
{
    return url.isLocalFile() ? url.toLocalFile() : zmLogSafeUrl(url);
}

// The log line is written in either case. A caller's handler replaces the prompt, so the user is
// not told twice.
void tellFailure(const QUrl& url, const ZDesktop::FailureHandler& failed, const QString& reason)
{
    qCWarning(lcEnv).noquote() << "desktop open failed for" << zmLogSafeUrl(url) << "-" << reason;
    if (failed) {
        failed(reason);
        return;
    }
    ZPrompt::warning(QApplication::activeWindow(), QStringLiteral("Could Not Open"),
        QStringLiteral("No program could open \u201C%1\u201D.\n\n%2").arg(shownAddress(url), reason));
}

// Adds the first line of the error output, cut to 300 characters, to a sentence for the status.
// Status 4 with "no handler" and more lines below gives "... failed (status 4)." followed by "no
// handler".
QString exitReason(int code, const QByteArray& said)
{
    QString reason;
    switch (code) {
    case 2:
        reason = QStringLiteral("The desktop's opener (xdg-open) found no such file.");
        break;
    case 3:
        reason = QStringLiteral("The desktop's opener (xdg-open) found no program for this kind of file or address.");
        break;
    default:
        reason = QStringLiteral("The desktop's opener (xdg-open) failed (status %1).").arg(code);
        break;
    }
    const QString first = QString::fromLocal8Bit(said).trimmed().section(QLatin1Char('\n'), 0, 0).left(300);
    if (!first.isEmpty())
        reason += QStringLiteral("\n") + first;
    return reason;
}

// Opens each address it is handed with xdg-open and tells a failure once
// the process ends in one; a process still running when the program quits
// has started what opens the address.
class OutsideOpener : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

public slots:
    void open(const QUrl& url)
    {
        // Taken out, not just read, because openUrl empties the slot on return while the lambdas
        // below need the handler until the process ends.
        const ZDesktop::FailureHandler failed = std::exchange(pendingHandler(), {});
        const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        if (opener.isEmpty()) {
            tellFailure(url, failed, QStringLiteral("The desktop's opener (xdg-open) is not installed."));
            return;
        }
        auto* process = new QProcess(this);
        process->setProcessChannelMode(QProcess::SeparateChannels);
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        auto said = std::make_shared<QByteArray>();
        connect(process, &QProcess::readyReadStandardError, process, [process, said] {
            // Read even past the limit, so that unread output does not pile up in the process
            // object. With 2000 bytes already kept, at most 48 more are added.
            const QByteArray bytes = process->readAllStandardError();
            if (said->size() < MaxReasonBytes)
                said->append(bytes.left(MaxReasonBytes - said->size()));
        });
        connect(process, &QProcess::errorOccurred, this, [process, url, failed](QProcess::ProcessError error) {
            // finished is not emitted when the start fails, so that case is told here. A crash
            // emits both signals and is left to finished, or it would be told twice.
            if (error != QProcess::FailedToStart)
                return;
            tellFailure(url, failed,
                QStringLiteral("The desktop's opener (xdg-open) could not be started: %1").arg(process->errorString()));
            process->deleteLater();
        });
        connect(
            process, &QProcess::finished, this, [process, url, failed, said](int code, QProcess::ExitStatus status) {
                // Picks up output not yet read, so that exitReason sees it.
                said->append(process->readAllStandardError().left(MaxReasonBytes));
                if (status != QProcess::NormalExit)
                    tellFailure(url, failed, QStringLiteral("The desktop's opener (xdg-open) stopped unexpectedly."));
                else if (code != 0)
                    tellFailure(url, failed, exitReason(code, *said));
                process->deleteLater();
            });
        // The address goes as one argument with no shell between, so blanks and quotes in a path
        // need no escaping.
        process->start(opener, {url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});
    }
};

} // namespace

// For a watched scheme, true means only that the opener was called; a failure of xdg-open comes
// later through failed. When the result is false because the address is empty or invalid, failed
// is not called, so callers must check both.
bool ZDesktop::openUrl(const QUrl& url, FailureHandler failed)
{
    if (url.isEmpty() || !url.isValid()) {
        qCWarning(lcEnv).noquote() << "desktop open refused: empty or invalid address";
        return false;
    }
    pendingHandler() = std::move(failed);
    const bool opened = QDesktopServices::openUrl(url);
    // A scheme that Qt opens itself never takes the handler. Left in place, it would be used for
    // the next, unrelated open.
    pendingHandler() = {};
    if (!opened)
        qCWarning(lcEnv).noquote() << "desktop open failed for" << zmLogSafeUrl(url);
    return opened;
}

void ZDesktop::watchOutsideOpens()
{
    // The application owns the opener and must exist before this call. QPointer turns null if the
    // opener is deleted, so a later call makes a new one; repeated calls otherwise register the
    // same object again.
    static QPointer<OutsideOpener> opener;
    if (!opener)
        opener = new OutsideOpener(QCoreApplication::instance());
    // The slot is found by its name at run time, so renaming open() without changing this string
    // would still compile.
    for (const char* scheme : WatchedSchemes)
        QDesktopServices::setUrlHandler(QLatin1String(scheme), opener, "open");
}

// Answers false only when xdg-mime ran normally and named no program; every doubtful case counts
// as having a browser. It blocks the caller for up to about four seconds.
bool ZDesktop::hasWebBrowser()
{
    if (!qEnvironmentVariableIsEmpty("BROWSER"))
        return true;
    const QString query = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (query.isEmpty())
        return true;
    QProcess process;
    process.start(
        query, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/https")});
    if (!process.waitForFinished(3000)) {
        // Killed and waited for, because a QProcess should not be destroyed while its program
        // still runs.
        process.kill();
        process.waitForFinished(1000);
        return true;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return true;
    const bool named = !process.readAllStandardOutput().trimmed().isEmpty();
    if (!named)
        qCWarning(lcEnv).noquote() << "desktop: no program is set to open web addresses";
    return named;
}

#include "ZDesktop.moc"
