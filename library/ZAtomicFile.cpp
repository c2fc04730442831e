#include "ZAtomicFile.h"

#include "ZTestHooks.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QSaveFile>

#include <fcntl.h>
#include <unistd.h>

namespace {

QMutex& hookMutex()
{
    static QMutex m;
    return m;
}

ZAtomicFileTesting::CommitStep& commitHook()
{
    static ZAtomicFileTesting::CommitStep step;
    return step;
}

void syncFolderOf(const QString& path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

bool ZAtomicFileTesting::defaultCommitStep(QSaveFile& file)
{
    // QSaveFile does not check that the data reached the disk; a failed sync
    // fails this attempt so the old file is kept.
    if (!file.flush() || ::fsync(file.handle()) != 0) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void ZAtomicFileTesting::setCommitStep(CommitStep step)
{
    QMutexLocker lock(&hookMutex());
    commitHook() = std::move(step);
}

bool writeFileAtomically(const QString& path, const std::function<bool(QIODevice*)>& writer, QString* error)
{
    static constexpr int retryDelaysMs[] = {25, 50, 100, 200, 400};
    ZAtomicFileTesting::CommitStep step;
    {
        QMutexLocker lock(&hookMutex());
        step = commitHook();
    }
    for (int attempt = 0;; ++attempt) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            if (error)
                *error = file.errorString();
            return false;
        }
        if (!writer(&file)) {
            file.cancelWriting();
            if (error)
                *error = QStringLiteral("stream error");
            return false;
        }
        const bool committed = step ? step(file) : ZAtomicFileTesting::defaultCommitStep(file);
        if (committed) {
            syncFolderOf(path);
            return true;
        }
        if (error)
            *error = file.errorString().isEmpty() ? QStringLiteral("commit failed") : file.errorString();
        if (attempt >= 5)
            return false;
        ZTestHooks::sleepMs(retryDelaysMs[attempt]);
    }
}

bool isLeftoverSaveFile(const QString& fileName, const QStringList& suffixes)
{
    static const QRegularExpression pattern(QStringLiteral("\\.([A-Za-z0-9]+)\\.[A-Za-z0-9]{6}\\z"));
    const QRegularExpressionMatch match = pattern.match(fileName);
    return match.hasMatch() && match.capturedStart() > 0 && suffixes.contains(match.captured(1));
}

int removeLeftoverSaveFiles(const QString& folder, const QStringList& suffixes)
{
    QDir dir(folder);
    int removed = 0;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
        if (isLeftoverSaveFile(name, suffixes) && dir.remove(name))
            ++removed;
    }
    return removed;
}
