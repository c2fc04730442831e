/*
 * Runs ffmpeg and ffprobe as child processes and blocks until they finish. Everything goes through
 * runTool(), whose null result means failure; ffmpeg() turns that into a bool, and probeStreams()
 * into a null document. Both tools must be found on the search path.
 */
#include "tst_media_fixtures.h"

#include <QFileInfo>
#include <QProcess>

namespace ZMediaFixtures {

QByteArray runTool(const QString& program, const QStringList& arguments, QString* error)
{
    QProcess process;
    process.start(program, arguments);
    // The -1 waits without a time limit, so a tool that hangs holds the caller. The exit code is
    // tested last because it means something just after a normal exit.
    if (!process.waitForStarted(-1) || !process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        if (error)
            *error = program + QLatin1String(": ") + QString::fromLocal8Bit(process.readAllStandardError());
        return QByteArray();
    }
    QByteArray out = process.readAllStandardOutput();
    // A successful but silent tool must not look like a failure, so null becomes empty but
    // non-null.
    if (out.isNull())
        out = QByteArray("");
    return out;
}

bool ffmpeg(const QStringList& arguments, const QString& path, QString* error)
{
    QStringList all{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")};
    all += arguments;
    all += path;
    return !runTool(QStringLiteral("ffmpeg"), all, error).isNull() && QFileInfo(path).size() > 0;
}

bool makeVideo(const QString& path, int seconds, int width, int height, const QStringList& extra)
{
    QStringList arguments{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("testsrc2=s=%1x%2:r=1:d=%3").arg(width).arg(height).arg(seconds), QStringLiteral("-f"),
        QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=d=%1").arg(seconds)};
    arguments += extra;
    return ffmpeg(arguments, path);
}

QJsonDocument probeStreams(const QString& path)
{
    return QJsonDocument::fromJson(runTool(QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_streams"), QStringLiteral("-of"),
            QStringLiteral("json"), path}));
}

} // namespace ZMediaFixtures
