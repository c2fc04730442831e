#pragma once

#include <QDateTime>
#include <QFileInfo>

// File times as the index records them: whole seconds since 1970-01-01 UTC
// of the last modification; 0 when the file has none. Any thread.
namespace ZIndexFileTimes {

inline qint64 seconds(const QFileInfo& file)
{
    const QDateTime time = file.fileTime(QFileDevice::FileModificationTime);
    return time.isValid() ? time.toSecsSinceEpoch() : 0;
}

} // namespace ZIndexFileTimes
