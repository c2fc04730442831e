#include "ZStartup.h"

#include "ZApplication.h"
#include "ZApplicationFonts.h"
#include "ZAtomicFile.h"
#include "ZDesktop.h"
#include "ZFileAssociations.h"
#include "ZLaunchWindows.h"
#include "ZLocalEndpoint.h"
#include "ZLogging.h"
#include "ZMcpHost.h"
#include "ZMcpWindowLink.h"
#include "ZPictureReader.h"
#include "ZPrompt.h"
#include "ZScreenFit.h"
#include "ZSingleInstance.h"
#include "ZStandardDataTags.h"
#include "ZTestHooks.h"
#include "ZTheme.h"
#include "ZVersion.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QIcon>
#include <QSettings>
#include <QSurfaceFormat>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <unistd.h>

namespace {

constexpr int PrewarmHideMs = 200;

bool hasArgument(const QByteArray& flags, const QByteArray& argument)
{
    const QList<QByteArray> parts = flags.simplified().split(' ');
    return parts.contains(argument);
}

QString slashed(const QString& path)
{
    QString text = path;
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(text);
}

// Help, help-all and version make the first window print and exit; such a
// launch is not handed to a running program.
bool asksForHelpOrVersion(const QCommandLineParser& parser)
{
    static const char* const names[] = {"h", "?", "help", "help-all", "v", "version"};
    const QStringList given = parser.optionNames();
    for (const char* name : names) {
        if (given.contains(QLatin1String(name)))
            return true;
    }
    return false;
}

QList<QString> launchListFor(const QString& path)
{
    if (path.isEmpty())
        return {QString()};
    return {QString(), path};
}

void deferredStart(ZApplication* app, const ZStartupSeams& seams)
{
    QSettings settings;
    if (settings.value(QStringLiteral("performance/preload3dViewer"), false).toBool() && seams.make3dViewer) {
        if (QWidget* viewer = seams.make3dViewer())
            ZStartup::prewarmOffScreen(viewer);
    }
    // A file opened from the desktop before this point has its window already.
    if (!app->fileOpenSeen()) {
        if (ZLaunchWindows* windows = ZApplication::launchWindows())
            windows->createWindow(QCoreApplication::arguments());
    }
    ZSingleInstance::self()->deliverTo([](const QString& path) { ZApplication::openLaunch(launchListFor(path)); });
    if (seams.afterFirstWindow)
        seams.afterFirstWindow();
    installMcpWindowSource();
    ZMcpHost::instance()->applySettings();
    ZMcpHost::instance()->refreshClaudeCodePluginLater();
    // Saves a kill or power cut stopped leave their half-written files
    // behind. Finding them lists every board and item file, which on a
    // large library takes long enough to hold up the first window, so it
    // runs on the pool once that window is up; the application waits for
    // the pool before it exits.
    QThreadPool::globalInstance()->start([] { removeStaleLibrarySaveFiles(); });
}

} // namespace

QByteArray ZStartup::chromiumFlags(const QByteArray& value, bool runningAsRoot)
{
    const QByteArray blink = QByteArrayLiteral("--blink-settings=");
    const QByteArray pointer = QByteArrayLiteral("primaryPointerType=4,availablePointerTypes=4");
    QByteArray flags = value;
    if (!value.contains("PointerType")) {
        const qsizetype at = value.indexOf(blink);
        if (at >= 0) {
            const qsizetype after = at + blink.size();
            flags = value.left(after) + pointer + ',' + value.mid(after);
        } else {
            flags = value;
            if (!value.trimmed().isEmpty())
                flags += ' ';
            flags += blink + pointer;
        }
        flags = flags.trimmed();
    }
    if (runningAsRoot && !hasArgument(flags, QByteArrayLiteral("--no-sandbox"))) {
        if (!flags.trimmed().isEmpty())
            flags += ' ';
        flags += QByteArrayLiteral("--no-sandbox");
    }
    return flags;
}

void ZStartup::prepareProcess()
{
    qputenv("QT_AUTO_SCREEN_SCALE_FACTOR", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", chromiumFlags(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), ::geteuid() == 0));
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    QSurfaceFormat format;
    format.setDepthBufferSize(24);
    format.setSamples(4);
    format.setVersion(4, 1);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QSurfaceFormat::setDefaultFormat(format);
}

QString ZStartup::workingDirectoryFor(const QString& systemRoot, const QString& currentDir, const QString& appDir)
{
    if (systemRoot.isEmpty() || currentDir.isEmpty())
        return {};
    const QString root = slashed(systemRoot);
    const QString current = slashed(currentDir);
    if (current.compare(root, Qt::CaseInsensitive) == 0
        || current.startsWith(root + QLatin1Char('/'), Qt::CaseInsensitive))
        return appDir;
    return {};
}

void ZStartup::leaveSystemFolder()
{
    const QString target = workingDirectoryFor(
        qEnvironmentVariable("SystemRoot"), QDir::currentPath(), QCoreApplication::applicationDirPath());
    if (!target.isEmpty() && QDir::setCurrent(target)) {
        qCInfo(lcUI).noquote() << "Working directory was a system folder; moved to"
                               << QDir::toNativeSeparators(QDir::currentPath());
    }
}

void ZStartup::prewarmOffScreen(QWidget* viewer)
{
    const QPoint place = viewer->pos();
    viewer->move(-30000, -30000);
    // Shown off the screen on purpose, only to make its GL context.
    ZScreenFit::setLeftInPlace(viewer, true);
    viewer->show();
    QTimer::singleShot(ZTestHooks::scaledMs(PrewarmHideMs), viewer, [viewer, place] {
        viewer->hide();
        ZScreenFit::setLeftInPlace(viewer, false);
        viewer->move(place);
    });
}

QString ZStartup::crashNotePath()
{
    const QString log = ZLogger::logFilePath();
    if (log.isEmpty())
        return {};
    return QFileInfo(log).absolutePath() + QStringLiteral("/zelmor_crash.log");
}

int ZStartup::reportUnhandled(const std::exception* exception)
{
    const QString what = exception ? QString::fromLocal8Bit(exception->what()) : QString();
    if (exception)
        qCCritical(lcUI).noquote() << "Unhandled exception:" << what;
    else
        qCCritical(lcUI) << "Unhandled unknown exception";

    QString note = QDateTime::currentDateTime().toString(Qt::ISODate) + QLatin1Char('\n');
    note += exception ? QStringLiteral("Unhandled exception: ") + what + QLatin1Char('\n')
                      : QStringLiteral("Unhandled unknown exception (no message available)\n");
    note += QStringLiteral("See zelmor.log in the same directory for full session log.\n");

    const QString notePath = crashNotePath();
    if (!notePath.isEmpty()) {
        const QByteArray bytes = note.toUtf8();
        QString error;
        if (!writeFileAtomically(
                notePath, [&bytes](QIODevice* device) { return device->write(bytes) == bytes.size(); }, &error))
            qCWarning(lcUI).noquote() << "Cannot write the crash note" << notePath << error;
    }

    const QString text = exception
        ? QStringLiteral("Zelmor encountered an unexpected error and must close.\n\n%1\n\nCrash log: %2")
              .arg(what, notePath)
        : QStringLiteral("Zelmor encountered an unexpected error and must close.\n\nCrash log: %1").arg(notePath);
    ZPrompt::critical(nullptr, QStringLiteral("Zelmor — Unexpected Error"), text, ZPrompt::Ok);
    return 1;
}

int ZStartup::run(int& argc, char** argv, const ZStartupSeams& seams)
{
    prepareProcess();
    if (seams.beforeApplication)
        seams.beforeApplication();

    ZApplication app(argc, argv);
    ZLocalEndpoint::applyTestRuntimeRoot();
    ZPictureReader::setProcessLimit(); // pictures from files are outside input
    ZApplication::setLaunchWindows(seams.windows ? seams.windows() : nullptr);
    if (seams.afterApplication)
        seams.afterApplication();

    QCommandLineParser parser;
    if (ZLaunchWindows* windows = ZApplication::launchWindows())
        windows->addLaunchOptions(parser);
    const bool parsed = parser.parse(QCoreApplication::arguments());
    const bool singleInstance = parsed && !asksForHelpOrVersion(parser);
    if (singleInstance) {
        const QStringList files = parser.positionalArguments();
        const QString file = files.isEmpty() ? QString() : QFileInfo(files.first()).absoluteFilePath();
        if (ZSingleInstance::self()->handOffOrServe(file))
            return 0;
    }

    QCoreApplication::setOrganizationName(QStringLiteral("Zelmor Software"));
    QCoreApplication::setApplicationName(QStringLiteral("Zelmor"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(ZVERSION));

    ZLogger::install();
    ZLogger::installCrashHandler(QStringLiteral("Zelmor"));
    qCInfo(lcUI).noquote() << "Zelmor" << QCoreApplication::applicationVersion() << "starting";
    if (singleInstance)
        qCInfo(lcUI).noquote() << ZSingleInstance::self()->status();

    leaveSystemFolder();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/img/zelmor_icon.ico")));
    ZFileAssociations::registerAll(false);
    ZTheme::applyFromSettings();
    ZApplicationFonts::registerAll();
    // A file or address no program could open is said, not dropped.
    ZDesktop::watchOutsideOpens();
    // Every window and dialog opens inside the screen's free area, however
    // small the screen or wherever its parent stands.
    ZScreenFit::fitEveryWindow();
    // A library copied without its DataTag folder gets the standard
    // definition back before the first board indexes it or shows an item.
    ZStandardDataTags::installMissing();
    QTimer::singleShot(1, [app = &app, seams] { deferredStart(app, seams); });

    try {
        return app.exec();
    } catch (const std::exception& e) {
        return reportUnhandled(&e);
    } catch (...) {
        return reportUnhandled(nullptr);
    }
}
