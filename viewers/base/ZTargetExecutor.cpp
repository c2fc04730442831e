/*
 * Opens a target by its type string: in a viewer window from the registry, in a configured
 * external program, or through the desktop. Items enter through executeTarget, which resolves
 * their URL and passes it to executeFileTarget; the media and 3D model entry points try their own
 * window first and fall back to that same method. External programs all start in the four-argument
 * startProcessWithSystemEnv. It counts the running ones, so that the gamepad is suspended at each
 * launch and resumed only when the last program has ended.
 */
#include "ZTargetExecutor.h"

#include "ZDesktop.h"
#include "ZItem.h"
#include "ZLogging.h"
#include "ZPathVariables.h"
#include "ZTargetLaunch.h"
#include "ZViewerCommons.h"
#include "ZViewerRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>
#include <QProcess>

#include <memory>

namespace {

// Targets can be long, so the log lines that use this keep only their first characters.
constexpr int LogTextLength = 80;

QString pathVariable(const char* name)
{
    return ZPathVariables::instance()->value(QString::fromLatin1(name));
}

// Six significant digits: 90000 ms gives 90, 1500 ms gives 1.5.
QString seconds(qint64 ms)
{
    // From 1000 seconds on the last millisecond digits are rounded away: 1234567 ms gives 1234.57.
    return QString::number(double(ms) / 1000.0, 'g', 6);
}

QString errorName(QProcess::ProcessError error)
{
    return QString::fromLatin1(QMetaEnum::fromType<QProcess::ProcessError>().valueToKey(error));
}

// An absent key yields an invalid QVariant, which reads as false, so a missing setting counts as
// off.
bool settingOn(const QHash<QString, QVariant>& settings, const char* key)
{
    return settings.value(QString::fromLatin1(key)).toBool();
}

} // namespace

ZTargetExecutor::ZTargetExecutor(QWidget* board, QObject* parent)
    : QObject(parent)
    , m_board(board)
{ }

// Viewer windows get the top-level window around the board as their parent, not the board itself;
// null when there is no board.
QWidget* ZTargetExecutor::parentWindow() const
{
    return m_board ? m_board->window() : nullptr;
}

QUrl ZTargetExecutor::setTargetUrl(const ZItem* item)
{
    if (!item)
        return QUrl();
    return ZTargetResolve::url(item->target, item->targetType, item->settings);
}

bool ZTargetExecutor::isWebVideo(const QString& urlText) const
{
    return ZTargetResolve::isSingleVideoSiteAddress(urlText);
}

// Tests run from cheap to costly: the suffix needs no file access beyond the folder check, and the
// content is read only when both the suffix and the execute permission say no.
bool ZTargetExecutor::isWindowsExecutable(const QString& path) const
{
    const QFileInfo info(path);
    // Folders usually carry the execute permission and would otherwise pass the isExecutable test
    // below.
    if (info.isDir())
        return false;
    static const QStringList suffixes
        = {QStringLiteral("exe"), QStringLiteral("bat"), QStringLiteral("cmd"), QStringLiteral("com")};
    if (suffixes.contains(info.suffix().toLower()))
        return true;
    if (info.isExecutable())
        return true;
    // Windows programs begin with the bytes "MZ", so one with another suffix is still recognised.
    // A file that cannot be opened or is shorter than two bytes gives false.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(2) == "MZ";
}

void ZTargetExecutor::executeTarget(ZItem* item)
{
    if (!item)
        return;
    qCDebug(lcEnv).noquote() << "executeTarget: targetType=" << item->targetType
                             << "target=" << zmLogSafeUrl(QUrl(item->target)).left(LogTextLength);
    // Nothing opened from here shows a cover: the item's picture is not read.
    executeFileTarget(item->targetType, setTargetUrl(item), item->settings, QPixmap());
}

// Each known type has a branch that ends in a return; a type string that matches none of them,
// including an empty one, reaches launchFile at the end. The strings are compared exactly, with
// case.
void ZTargetExecutor::executeFileTarget(
    const QString& targetType, const QUrl& url, const QHash<QString, QVariant>& settings, const QPixmap& cover)
{
    Q_UNUSED(cover);
    const QString localPath = url.toLocalFile();

    if (targetType == QLatin1String("website/webvideo")) {
        const QString text = url.toString();
        const QString logged = zmLogSafeUrl(url).left(LogTextLength);
        ZViewerRegistry::WindowOpener opener = ZViewerRegistry::windowOpener(ZTargetRoute::Web);
        // The web window takes only addresses of a single video, and only when an opener is
        // registered; other pages go to the browser.
        if (!isWebVideo(text) || !opener) {
            qCDebug(lcEnv).noquote() << "executeFileTarget: website/webvideo -> browser open:" << logged;
            ZDesktop::openUrl(url);
            return;
        }
        qCDebug(lcEnv).noquote() << "executeFileTarget: website/webvideo -> ZWebWindow:" << logged;
        ZViewerOpenRequest request;
        request.targetType = targetType;
        request.url = url;
        request.settings = settings;
        request.parentWindow = parentWindow();
        // The opener gets the address of this executor's slot for the Web route, not a copy, so
        // what it stores there is still seen at the next opening.
        request.windowSlot = &windowSlot(ZTargetRoute::Web);
        request.singleVideo = true;
        opener(request);
        return;
    }

    if (targetType == QLatin1String("media (audio/video)")) {
        const QString player = pathVariable("MEDIAPLAYERPATH");
        if (player.isEmpty()) {
            qCDebug(lcEnv).noquote() << "executeFileTarget: media -> system default (no MEDIAPLAYERPATH):" << localPath;
            ZDesktop::openUrl(url);
            return;
        }
        qCDebug(lcEnv).noquote() << "executeFileTarget: media -> MEDIAPLAYERPATH:" << localPath;
        // The player is asked to quit after playing because the gamepad stays suspended until its
        // process ends.
        QStringList arguments = {QStringLiteral("--no-osd"), QStringLiteral("--play-and-exit")};
        if (settingOn(settings, "fullscreen"))
            arguments.append(QStringLiteral("--fullscreen"));
        if (settingOn(settings, "minimized"))
            arguments.append(QStringLiteral("--qt-start-minimized"));
        // The range is in milliseconds and the options take seconds: a start of 90000 becomes
        // --start-time=90. A bound of zero or less adds no option, so playback then begins at the
        // start or runs to the end.
        const auto [start, stop] = mediaClipRange(settings);
        if (start > 0)
            arguments.append(QStringLiteral("--start-time=") + seconds(start));
        if (stop > 0)
            arguments.append(QStringLiteral("--stop-time=") + seconds(stop));
        arguments.append(QDir::toNativeSeparators(localPath));
        startProcessWithSystemEnv(player, arguments, QString(), QUrl());
        return;
    }

    if (targetType == QLatin1String("document/e-book")) {
        const QString suffix = QFileInfo(localPath).suffix().toLower();
        const bool isPageNum = settingOn(settings, "isPageNum");
        const int pageNum = settings.value(QStringLiteral("pageNum")).toInt();
        const bool isNamedDest = settingOn(settings, "isNamedDest");
        const QString namedDest = settings.value(QStringLiteral("namedDest")).toString();
        if (suffix == QLatin1String("pdf")) {
            const QString viewer = pathVariable("PDF_PATH");
            if (viewer.isEmpty()) {
                qCDebug(lcEnv).noquote() << "executeFileTarget: pdf -> system default (no PDF viewer path):"
                                         << localPath;
                ZDesktop::openUrl(url);
                return;
            }
            qCDebug(lcEnv).noquote() << "executeFileTarget: pdf -> PDF viewer:" << localPath;
            QString params = QStringLiteral("toolbar=0&statusbar=0&messages=0&navpanes=0&pagemode=none");
            // The page number takes precedence: with isPageNum on, a named destination is ignored
            // even if the page is 0, which adds nothing. Page 12 appends "&page=12" to the
            // parameters.
            if (isPageNum) {
                if (pageNum != 0)
                    params += QStringLiteral("&page=") + QString::number(pageNum);
            } else if (isNamedDest && !namedDest.isEmpty()) {
                params += QStringLiteral("&nameddest=") + namedDest;
            }
            startProcessWithSystemEnv(viewer, {localPath, QStringLiteral("--args /A"), params}, QString(), QUrl());
            return;
        }
        if (suffix == QLatin1String("epub") || suffix == QLatin1String("mobi")) {
            const QString viewer = pathVariable("EBOOK_PATH");
            if (viewer.isEmpty()) {
                qCDebug(lcEnv).noquote() << "executeFileTarget: ebook -> system default (no ebook viewer path):"
                                         << localPath;
                ZDesktop::openUrl(url);
                return;
            }
            qCDebug(lcEnv).noquote() << "executeFileTarget: ebook -> ebook viewer:" << localPath;
            QStringList arguments;
            // Same precedence as for PDF: page 12 gives --open-at=12, and page 0 leaves the
            // starting place to the viewer.
            if (isPageNum) {
                if (pageNum != 0)
                    arguments.append(QStringLiteral("--open-at=") + QString::number(pageNum));
            } else if (isNamedDest && !namedDest.isEmpty()) {
                arguments.append(QStringLiteral("--open-at=toc:\"") + namedDest + QStringLiteral("\""));
            }
            arguments.append(QDir::toNativeSeparators(localPath));
            startProcessWithSystemEnv(viewer, arguments, QString(), QUrl());
            return;
        }
        // No configured program reads other documents; the desktop knows
        // what opens them, and doing nothing would look like a broken item.
        qCDebug(lcEnv).noquote() << "executeFileTarget: document -> system default:" << localPath;
        ZDesktop::openUrl(url);
        return;
    }

    if (targetType == QLatin1String("3d model")) {
        qCDebug(lcEnv).noquote() << "executeFileTarget: 3D model -> system default:" << localPath;
        ZDesktop::openUrl(url);
        return;
    }

    // The only branch that uses the item's own arguments; the configured viewers above get
    // arguments built here instead.
    qCDebug(lcEnv).noquote() << "executeFileTarget: generic file/executable:" << localPath;
    launchFile(url, ZTargetResolve::arguments(settings));
}

// Without a registered media window, the type passed on decides what happens: a local file goes to
// the configured player, any other URL to the web video branch. That method never calls back here,
// so the fallback cannot loop.
void ZTargetExecutor::openMediaInPlayer(const QUrl& url, const QHash<QString, QVariant>& settings, const QPixmap& cover,
    const std::shared_ptr<ZLateCover>& lateCover)
{
    const ZViewerRegistry::WindowOpener opener = ZViewerRegistry::windowOpener(ZTargetRoute::Media);
    if (!opener) {
        executeFileTarget(
            url.isLocalFile() ? QStringLiteral("media (audio/video)") : QStringLiteral("website/webvideo"), url,
            settings, cover);
        return;
    }
    const QString source = url.isLocalFile() ? url.toLocalFile() : url.toString();
    qCDebug(lcEnv).noquote() << "openMediaInPlayer: ZPlayerWindow:"
                             << (url.isLocalFile() ? source : zmLogSafeUrl(url)).left(LogTextLength);
    ZViewerOpenRequest request;
    request.targetType = QStringLiteral("media (audio/video)");
    request.url = url;
    request.settings = settings;
    request.cover = cover;
    request.lateCover = lateCover;
    request.parentWindow = parentWindow();
    // An opener may return null, and then no window asks for the gamepad.
    if (QWidget* window = opener(request))
        emit gamepadAcquireRequested(window);
}

void ZTargetExecutor::openModelInWindow(const QUrl& url, const QHash<QString, QVariant>& settings)
{
    const ZViewerRegistry::WindowOpener opener = ZViewerRegistry::windowOpener(ZTargetRoute::Model3d);
    // With no 3D window registered, the "3d model" branch hands the file to the desktop.
    if (!opener) {
        executeFileTarget(QStringLiteral("3d model"), url, settings, QPixmap());
        return;
    }
    qCDebug(lcEnv).noquote() << "openModelInWindow: Z3dWindow:" << url.toLocalFile();
    ZViewerOpenRequest request;
    request.targetType = QStringLiteral("3d model");
    request.url = url;
    request.settings = settings;
    request.windowSlot = &windowSlot(ZTargetRoute::Model3d);
    if (QWidget* window = opener(request))
        emit gamepadAcquireRequested(window);
}

// Resolving comes first because the program to run may differ from the target file; the execute
// permission is therefore tested on the resolved program, not on the URL's path.
void ZTargetExecutor::launchFile(const QUrl& url, const QStringList& arguments)
{
    const ZTargetLaunch::Target target = ZTargetLaunch::resolve(url.toLocalFile(), arguments);
    const bool executable = QFileInfo(target.program).isExecutable();
    if (ZTargetLaunch::methodFor(target, executable) == ZTargetLaunch::OpenUrl) {
        ZDesktop::openUrl(url);
        return;
    }
    // The only caller that passes a fallback URL: if the program cannot start, the desktop gets
    // the original target. Configured viewers pass an empty URL, so their failed start is only
    // logged.
    startProcessWithSystemEnv(target.program, target.arguments, target.workingDirectory, url);
}

void ZTargetExecutor::startProcessWithSystemEnv(const QString& program, const QStringList& arguments)
{
    startProcessWithSystemEnv(program, arguments, QString(), QUrl());
}

void ZTargetExecutor::startProcessWithSystemEnv(const QString& program, const QString& commandLine)
{
    if (commandLine.isEmpty()) {
        startProcessWithSystemEnv(program, QStringList());
        return;
    }
    // Spaces separate arguments and double quotes keep them together: --title "My file" -v becomes
    // three arguments. No shell is involved, so variables and wildcards stay as written.
    startProcessWithSystemEnv(program, QProcess::splitCommand(commandLine));
}

// Returns without waiting for the program; its end or failure arrives later through the signals
// connected here. Each call raises m_running once, and endOnce must lower it once, or the gamepad
// would stay suspended or resume too early.
void ZTargetExecutor::startProcessWithSystemEnv(
    const QString& program, const QStringList& arguments, const QString& workingFolder, const QUrl& fallbackUrl)
{
    // Arguments may carry secrets (tokens, passwords), so only their count is logged.
    qCInfo(lcEnv).noquote() << "startProcessWithSystemEnv: executable=" << program << "args=" << arguments.size();
    // The executor owns the process, and destroying a QProcess kills its program, so programs
    // still running end with the executor.
    auto* process = new QProcess(this);
    // Without a given folder the program runs in its own, where many programs look for their data.
    process->setWorkingDirectory(workingFolder.isEmpty() ? QFileInfo(program).absolutePath() : workingFolder);
    process->setProcessEnvironment(QProcessEnvironment::systemEnvironment());

    ++m_running;
    emit gamepadSuspendRequested(true);
    // Each process ends once: a crash reports an error and then finishes, a
    // failed start reports only the error.
    auto ended = std::make_shared<bool>(false);
    // Both connections below hold a copy of this lambda. The shared flag makes them act as one; a
    // plain bool would be copied with each and a crash would be counted twice.
    auto endOnce = [this, ended] {
        if (*ended)
            return;
        *ended = true;
        processEnded();
    };

    connect(process, &QProcess::finished, this, endOnce);
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    connect(process, &QProcess::errorOccurred, this,
        [process, program, fallbackUrl, endOnce](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart) {
                // The program ran; it reports its own trouble, and opening the
                // target again with the desktop would start a second copy.
                qCWarning(lcEnv).noquote()
                    << "startProcessWithSystemEnv: process error=" << errorName(error) << "executable=" << program;
                return;
            }
            qCWarning(lcEnv).noquote() << "startProcessWithSystemEnv: process failed to start, error="
                                       << errorName(error) << "executable=" << program;
            if (fallbackUrl.isValid() && !fallbackUrl.isEmpty()) {
                qCWarning(lcEnv).noquote() << "startProcessWithSystemEnv: falling back to the desktop shell for"
                                           << zmLogSafeUrl(fallbackUrl) << "- no gamepad handoff for this launch";
                ZDesktop::openUrl(fallbackUrl);
            }
            // No finished signal follows a failed start, so the count and the object must be
            // released here.
            endOnce();
            process->deleteLater();
        });
    // Started only after the connections are made, since a failure may be reported before start
    // returns. Even then deleteLater waits for the event loop, so the pointer emitted next is
    // still valid.
    process->start(program, arguments, QIODevice::ReadWrite);
    emit processLaunched(process);
}

// With two programs running, the first end takes the count from 2 to 1 and emits nothing; the
// second takes it to 0 and lifts the suspension.
void ZTargetExecutor::processEnded()
{
    if (m_running > 0)
        --m_running;
    if (m_running == 0)
        emit gamepadSuspendRequested(false);
}
