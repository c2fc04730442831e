#pragma once
// Whether an index file stands alone after a clean close: no write-ahead
// log or shared memory beside it, and its header back in the rollback
// journal's format (SQLite's bytes 18 and 19: 1 for the journal, 2 for the
// log), so that a copy of the file alone is the whole index.

#include <gtest/gtest.h>

#include <QFile>
#include <QString>

namespace ZTest {

inline ::testing::AssertionResult indexFileStandsAlone(const QString& databasePath)
{
    for (const char* beside : {"-wal", "-shm"}) {
        if (QFile::exists(databasePath + QLatin1String(beside)))
            return ::testing::AssertionFailure()
                << "a " << beside << " file stands beside " << databasePath.toStdString();
    }
    QFile file(databasePath);
    if (!file.open(QIODevice::ReadOnly))
        return ::testing::AssertionFailure() << databasePath.toStdString() << " does not open";
    const QByteArray header = file.read(100);
    if (header.size() < 20)
        return ::testing::AssertionFailure() << databasePath.toStdString() << " has no database header";
    if (header.at(18) != 1 || header.at(19) != 1)
        return ::testing::AssertionFailure()
            << databasePath.toStdString() << " is left in the write-ahead log's format";
    return ::testing::AssertionSuccess();
}

} // namespace ZTest
