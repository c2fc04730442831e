/*
 * Makes the running program the default handler for its environment files and finds out which
 * program is the handler now. Registration writes a MIME package and a desktop entry into the
 * user's data folder, runs the desktop tools on them, and then asks the system for the handler to
 * confirm the result. The query goes the other way: from the MIME type to a desktop id, to its
 * entry file, to the program in its Exec value. Tools are run synchronously, so the caller waits
 * for them.
 */
#include "ZXdgFileAssoc.h"

#include "ZAtomicFile.h"
#include "ZDesktopEntry.h"
#include "ZLogging.h"
#include "ZPathUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QProcess>
#include <QStandardPaths>

// Stands outside the namespaces because Q_INIT_RESOURCE cannot be used inside one. It registers
// resources that a static library would not register by itself.
static void initAssociationResources()
{
    Q_INIT_RESOURCE(zelmor_app);
}

namespace {

constexpr int ToolTimeoutMs = 15000;
constexpr qint64 MaxToolOutputBytes = 64 * 1024;

// Runs a desktop tool found on PATH; true when it ran and exited with 0.
bool runTool(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
{
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        qCWarning(lcUI).noquote() << "File association:" << program << "not found";
        return false;
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(path, arguments, QIODevice::ReadOnly);
    // The limit applies to the start and to the run separately, so a stuck tool can hold the
    // caller for about 30 s, plus up to 1 s after the kill.
    if (!process.waitForStarted(ToolTimeoutMs) || !process.waitForFinished(ToolTimeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        qCWarning(lcUI).noquote() << "File association:" << program << "did not finish";
        return false;
    }
    // Filled before the exit code is tested, so the output can hold text even when the result is
    // false; callers go by the result.
    if (output)
        *output = process.readAllStandardOutput().left(MaxToolOutputBytes);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qCWarning(lcUI).noquote() << "File association:" << program << "failed:"
                                  << QString::fromLocal8Bit(process.readAllStandardError().left(1024)).trimmed();
        return false;
    }
    return true;
}

// A resource that cannot be opened gives an empty array, the same as an empty one; registration
// treats both as missing.
QByteArray resourceBytes(const QString& path)
{
    initAssociationResources();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeTextFile(const QString& path, const QByteArray& bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QString error;
    // A short write makes the callback return false and so fails the whole write.
    const bool ok = writeFileAtomically(
        path, [&bytes](QIODevice* device) { return device->write(bytes) == bytes.size(); }, &error);
    if (!ok)
        qCWarning(lcUI).noquote() << "File association: cannot write" << path << error;
    return ok;
}

QString withoutTrailingSlashes(QString path)
{
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// A program with a slash is only cleaned, not checked for existence; a bare name is looked up on
// PATH and gives an empty string when not found.
QString resolvedProgram(const QString& program)
{
    if (program.isEmpty())
        return {};
    if (program.contains(QLatin1Char('/')))
        return QDir::cleanPath(program);
    return QStandardPaths::findExecutable(program);
}

} // namespace

QString ZXdgFileAssoc::dataHome()
{
    const QString configured = qEnvironmentVariable("XDG_DATA_HOME");
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured))
        return QDir::cleanPath(configured);
    return QDir::homePath() + QStringLiteral("/.local/share");
}

QString ZXdgFileAssoc::desktopFilePath(const QString& desktopId)
{
    // The id comes from a tool's output and becomes part of a path, so it must pass as a plain
    // file name first. Empty output also ends here.
    if (!desktopId.endsWith(QLatin1String(".desktop")) || !ZPathUtils::isSafeFileName(desktopId))
        return {};
    QStringList roots{dataHome()};
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(dir))
            roots.append(QDir::cleanPath(dir));
    }
    // The first match wins, so a user's entry hides a system one. With both variables unset,
    // zelmor.desktop is tried in ~/.local/share/applications, then /usr/local/share/applications,
    // then /usr/share/applications.
    for (const QString& root : roots) {
        const QString candidate = root + QStringLiteral("/applications/") + desktopId;
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return {};
}

QByteArray ZXdgFileAssoc::mimePackageText()
{
    return resourceBytes(QStringLiteral(":/zelmor/linux/zelmor-environment.xml"));
}

QString ZXdgFileAssoc::desktopEntryTemplate()
{
    return QString::fromUtf8(resourceBytes(QStringLiteral(":/zelmor/linux/zelmor.desktop")));
}

QString ZXdgFileAssoc::currentEnvHandlerPath()
{
    QByteArray output;
    if (!runTool(QStringLiteral("xdg-mime"),
            {QStringLiteral("query"), QStringLiteral("default"), QLatin1String(MimeType)}, &output))
        return {};
    // Only the first line counts: "zelmor.desktop\n" becomes "zelmor.desktop".
    const QString desktopId = QString::fromUtf8(output).section(QLatin1Char('\n'), 0, 0).trimmed();
    const QString desktopFile = desktopFilePath(desktopId);
    if (desktopFile.isEmpty())
        return {};
    return resolvedProgram(ZDesktopEntry::execProgram(ZDesktopEntry::readExecValue(desktopFile)));
}

bool ZXdgFileAssoc::isEnvHandlerRunningBundle()
{
    const QString running = withoutTrailingSlashes(QCoreApplication::applicationFilePath());
    const QString handler = withoutTrailingSlashes(currentEnvHandlerPath());
    if (running.isEmpty() || handler.isEmpty())
        return false;
    if (handler == running)
        return true;
    // An installed program is often reached through a link (/usr/bin/zelmor).
    const QString canonicalHandler = QFileInfo(handler).canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist, so without the first test two
    // missing files would compare as equal.
    return !canonicalHandler.isEmpty() && canonicalHandler == QFileInfo(running).canonicalFilePath();
}

bool ZXdgFileAssoc::registerEnvToRunningBundle()
{
    const QString program = QCoreApplication::applicationFilePath();
    const QString execProgram = ZDesktopEntry::execArgument(program);
    if (program.isEmpty() || execProgram.isEmpty()) {
        qCWarning(lcUI).noquote() << "File association: the program path cannot go into a desktop entry:" << program;
        return false;
    }
    // Both texts are loaded before anything is written, so a program without them leaves the data
    // folder as it was.
    const QByteArray mimePackage = mimePackageText();
    const QString entryTemplate = desktopEntryTemplate();
    if (mimePackage.isEmpty() || entryTemplate.isEmpty()) {
        qCWarning(lcUI) << "File association: the MIME package or desktop entry is missing from the program";
        return false;
    }

    const QString home = dataHome();
    const QString mimeRoot = home + QStringLiteral("/mime");
    // The package has to be on disk first, since update-mime-database builds its database from the
    // packages folder below mimeRoot.
    if (!writeTextFile(mimeRoot + QStringLiteral("/packages/") + QLatin1String(MimePackage), mimePackage))
        return false;
    if (!runTool(QStringLiteral("update-mime-database"), {mimeRoot}))
        return false;

    const QString applications = home + QStringLiteral("/applications");
    // %f stands for the one file being opened; the launcher replaces it with the path.
    const QString entry = ZDesktopEntry::withExecValue(entryTemplate, execProgram + QStringLiteral(" %f"));
    if (!writeTextFile(applications + QLatin1Char('/') + QLatin1String(DesktopId), entry.toUtf8()))
        return false;
    // Launchers that read the MIME cache of desktop entries see the new one
    // at once; without the tool they rescan on their own.
    if (!QStandardPaths::findExecutable(QStringLiteral("update-desktop-database")).isEmpty())
        runTool(QStringLiteral("update-desktop-database"), {applications});

    // Comes after the entry is written, as the default refers to it by its id. A failure here
    // leaves the files already written in place.
    if (!runTool(
            QStringLiteral("xdg-mime"), {QStringLiteral("default"), QLatin1String(DesktopId), QLatin1String(MimeType)}))
        return false;
    // Success means the system now names this program, not merely that the tools exited with 0;
    // another setting that takes precedence gives false.
    return isEnvHandlerRunningBundle();
}
