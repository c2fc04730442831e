#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <future>
#include <memory>

// The files of one library folder as a pass takes them up, listed (and,
// when asked, each one's time read) on a thread of its own: over a library
// of a hundred thousand items that is most of a second, the stat of every
// file more, and the window stays answering meanwhile.
struct ZIndexFileListing
{
    // Complete base names ("A" of "A.itm") in the order the folder lists them.
    QStringList names;
    // With times: each file's time as the index records it (ZIndexFileTimes),
    // 0 for a file gone between the listing and its stat.
    QList<qint64> times;

    // The listing of `folder`'s files matching `pattern` ("*.itm", "*.env"),
    // begun now; wait on the future. Item file names are case-sensitive: only
    // the exact suffix counts.
    static std::shared_future<ZIndexFileListing> start(const QString& folder, const QString& pattern, bool withTimes);
    // The same, here and now.
    static ZIndexFileListing list(const QString& folder, const QString& pattern, bool withTimes);

    // Tests: run on the listing's thread after the names are listed and
    // before their times are read; empty for none.
    static void setAfterNamesListed(std::function<void()> hook);
};
