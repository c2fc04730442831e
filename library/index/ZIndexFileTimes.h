#pragma once

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <sys/stat.h>

// File times as the index records them: whole seconds since 1970-01-01 UTC
// of the last modification; 0 when the file has none. Read from the file
// system as it keeps them: a time made into a date in local time and back
// reads the time zone's file for each file, which over a whole library costs
// more than the listing. Any thread.
namespace ZIndexFileTimes {

inline qint64 seconds(const QString& path)
{
    struct stat status = {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return qint64(status.st_mtim.tv_sec);
}

inline qint64 seconds(const QFileInfo& file)
{
    return seconds(file.absoluteFilePath());
}

} // namespace ZIndexFileTimes
