#pragma once

// Shared by the viewer tests: the recording stand-in program, its records,
// and a catcher for what goes to the desktop's default handler.

#include "ZTestSupport.h"

#include <QDesktopServices>
#include <QFile>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace ViewerTest {

inline QString recorderPath()
{
    return QStringLiteral(ZM_RECORDER_PATH);
}

// One run of the recorder: its working folder and arguments, exactly.
struct RecordedRun
{
    QString cwd;
    QStringList arguments;
};

// Reads the records the recorder appended to `path`, oldest first.
inline QList<RecordedRun> readRuns(const QString& path)
{
    QList<RecordedRun> runs;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return runs;
    const QByteArray bytes = file.readAll();
    qsizetype at = 0;
    const auto readField = [&](const QByteArray& tag, QString* out) {
        if (!bytes.mid(at).startsWith(tag + ' '))
            return false;
        at += tag.size() + 1;
        const qsizetype colon = bytes.indexOf(':', at);
        const qsizetype length = bytes.mid(at, colon - at).toLongLong();
        *out = QString::fromUtf8(bytes.mid(colon + 1, length));
        at = colon + 1 + length + 1;
        return true;
    };
    while (at < bytes.size()) {
        const qsizetype lineEnd = bytes.indexOf('\n', at);
        if (lineEnd < 0 || !bytes.mid(at).startsWith("run "))
            break;
        const int count = bytes.mid(at + 4, lineEnd - at - 4).toInt();
        at = lineEnd + 1;
        RecordedRun run;
        readField("cwd", &run.cwd);
        for (int i = 0; i < count; ++i) {
            QString argument;
            readField("arg", &argument);
            run.arguments.append(argument);
        }
        runs.append(run);
    }
    return runs;
}

// Collects every URL handed to the desktop for the schemes it is installed on.
class DesktopCatcher : public QObject
{
    Q_OBJECT

public:
    explicit DesktopCatcher(const QStringList& schemes
        = {QStringLiteral("file"), QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto")})
        : m_schemes(schemes)
    {
        for (const QString& scheme : m_schemes)
            QDesktopServices::setUrlHandler(scheme, this, "handle");
    }
    ~DesktopCatcher() override
    {
        for (const QString& scheme : m_schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }

    QList<QUrl> urls;

public slots:
    void handle(const QUrl& url) { urls.append(url); }

private:
    QStringList m_schemes;
};

} // namespace ViewerTest
