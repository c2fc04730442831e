/*
 * Lists a folder's matching files in one directory read, strips their suffixes and, when asked,
 * stats each file afterwards. The threaded form runs the same listing on a detached thread and
 * delivers it through a shared future. One mutex-guarded hook serves all listings in the process.
 */
#include "ZIndexFileListing.h"

#include "ZIndexFileTimes.h"

#include <QDir>

#include <mutex>
#include <thread>

namespace {

std::mutex& hookMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<void()>& afterNamesListed()
{
    static std::function<void()> hook;
    return hook;
}

} // namespace

ZIndexFileListing ZIndexFileListing::list(const QString& folder, const QString& pattern, bool withTimes)
{
    const QDir dir(folder);
    // Qt matches name patterns without regard to case unless told otherwise, so "*.itm" would also
    // take "A.ITM".
    const QDir::Filters filters = pattern == QLatin1String("*.itm") ? QDir::Files | QDir::CaseSensitive : QDir::Files;
    const QStringList files = dir.entryList({pattern}, filters, QDir::NoSort);
    ZIndexFileListing listing;
    listing.names.reserve(files.size());
    for (const QString& file : files) {
        // Only the last suffix goes: "a.b.itm" becomes "a.b".
        const qsizetype dot = file.lastIndexOf(u'.');
        listing.names.append(dot >= 0 ? file.left(dot) : file);
    }
    std::function<void()> hook;
    {
        // Copied under the lock but run after it is released, so a hook may call
        // setAfterNamesListed without deadlocking.
        std::lock_guard lock(hookMutex());
        hook = afterNamesListed();
    }
    if (hook)
        hook();
    if (withTimes) {
        listing.times.reserve(files.size());
        // Walks the same list as the names, so times[i] belongs to names[i].
        for (const QString& file : files)
            listing.times.append(ZIndexFileTimes::seconds(dir.filePath(file)));
    }
    return listing;
}

std::shared_future<ZIndexFileListing> ZIndexFileListing::start(
    const QString& folder, const QString& pattern, bool withTimes)
{
    auto promise = std::make_shared<std::promise<ZIndexFileListing>>();
    std::shared_future<ZIndexFileListing> future = promise->get_future().share();
    // Detached, so that a pass given up while it lists never waits for it;
    // the promise outlives whoever stopped waiting.
    std::thread([promise, folder, pattern, withTimes] {
        promise->set_value(list(folder, pattern, withTimes));
    }).detach();
    return future;
}

// A listing that has already copied the previous hook still runs that one.
void ZIndexFileListing::setAfterNamesListed(std::function<void()> hook)
{
    std::lock_guard lock(hookMutex());
    afterNamesListed() = std::move(hook);
}
