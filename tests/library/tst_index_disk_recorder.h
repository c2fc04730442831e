#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace ZIndexTest {

// A file system layer over SQLite's own that records, for every sync of
// any file it opened, which thread asked for it, and on demand fails every
// write to a write-ahead log (a full disk, say). Made the default while a
// test holds it, so that every connection opened meanwhile, Qt's and the
// checkpointer's, goes through it.
class DiskRecorder
{
public:
    DiskRecorder()
    {
        std::lock_guard lock(mutex());
        real() = sqlite3_vfs_find(nullptr);
        shim() = *real();
        shim().zName = "zm-sync-recorder";
        shim().xOpen = &DiskRecorder::open;
        sqlite3_vfs_register(&shim(), 1);
        syncs().clear();
    }
    ~DiskRecorder()
    {
        failLogWrites(false);
        // Files still open through it keep working: its tables stay.
        sqlite3_vfs_unregister(&shim());
        sqlite3_vfs_register(real(), 1);
    }
    DiskRecorder(const DiskRecorder&) = delete;
    DiskRecorder& operator=(const DiskRecorder&) = delete;

    // While on, every write to a file whose name ends in "-wal" fails.
    static void failLogWrites(bool on) { failing().store(on); }

    void clear()
    {
        std::lock_guard lock(mutex());
        syncs().clear();
    }
    // The syncs asked for on `thread`, or on every other thread.
    int on(std::thread::id thread) const { return count(thread, true); }
    int besides(std::thread::id thread) const { return count(thread, false); }

private:
    int count(std::thread::id thread, bool same) const
    {
        std::lock_guard lock(mutex());
        int n = 0;
        for (const Sync& made : syncs())
            n += !made.logHeader && (made.by == thread) == same ? 1 : 0;
        return n;
    }

    static constexpr int LogHeaderBytes = 32;

    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static sqlite3_vfs*& real()
    {
        static sqlite3_vfs* vfs = nullptr;
        return vfs;
    }
    static sqlite3_vfs& shim()
    {
        static sqlite3_vfs vfs = {};
        return vfs;
    }
    static std::atomic<bool>& failing()
    {
        static std::atomic<bool> on{false};
        return on;
    }
    static std::set<const sqlite3_file*>& logs()
    {
        static std::set<const sqlite3_file*> open;
        return open;
    }
    // SQLite syncs a log's header on its own as the first frame of a new log
    // is written, by whichever connection writes it: once the checkpointer
    // has copied the whole log back, the window's next commit starts it
    // over. That sync guards against out-of-order writes of a restarted log
    // and is not a commit waiting for its pages, so it is not counted.
    struct Sync
    {
        std::thread::id by;
        bool logHeader = false;
    };
    static std::vector<Sync>& syncs()
    {
        static std::vector<Sync> made;
        return made;
    }
    // The log files whose last write was a log header (32 bytes at 0).
    static std::set<const sqlite3_file*>& headerWritten()
    {
        static std::set<const sqlite3_file*> files;
        return files;
    }
    // Each of the real layer's method tables with its sync recorded, and
    // the real table of each.
    static std::map<const sqlite3_io_methods*, std::unique_ptr<sqlite3_io_methods>>& wrapped()
    {
        static std::map<const sqlite3_io_methods*, std::unique_ptr<sqlite3_io_methods>> tables;
        return tables;
    }
    static std::map<const sqlite3_io_methods*, const sqlite3_io_methods*>& realOf()
    {
        static std::map<const sqlite3_io_methods*, const sqlite3_io_methods*> tables;
        return tables;
    }
    static const sqlite3_io_methods* realMethods(sqlite3_file* file)
    {
        std::lock_guard lock(mutex());
        return realOf().at(file->pMethods);
    }

    static int open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
    {
        const int rc = real()->xOpen(real(), name, file, flags, outFlags);
        if (file->pMethods) {
            std::lock_guard lock(mutex());
            std::unique_ptr<sqlite3_io_methods>& table = wrapped()[file->pMethods];
            if (!table) {
                table = std::make_unique<sqlite3_io_methods>(*file->pMethods);
                table->xSync = &DiskRecorder::sync;
                table->xWrite = &DiskRecorder::write;
                table->xClose = &DiskRecorder::close;
                realOf()[table.get()] = file->pMethods;
            }
            file->pMethods = table.get();
            const size_t length = name ? std::strlen(name) : 0;
            if (length > 4 && std::strcmp(name + length - 4, "-wal") == 0)
                logs().insert(file);
            else
                logs().erase(file);
        }
        return rc;
    }
    static int write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
    {
        bool log = false;
        {
            std::lock_guard lock(mutex());
            log = logs().count(file) > 0;
            if (log && offset == 0 && amount == LogHeaderBytes)
                headerWritten().insert(file);
            else
                headerWritten().erase(file);
        }
        if (log && failing().load())
            return SQLITE_IOERR_WRITE;
        return realMethods(file)->xWrite(file, data, amount, offset);
    }
    static int close(sqlite3_file* file)
    {
        const sqlite3_io_methods* methods = realMethods(file);
        {
            std::lock_guard lock(mutex());
            logs().erase(file);
            headerWritten().erase(file);
        }
        return methods->xClose(file);
    }
    static int sync(sqlite3_file* file, int flags)
    {
        {
            std::lock_guard lock(mutex());
            syncs().push_back(Sync{std::this_thread::get_id(), headerWritten().erase(file) > 0});
        }
        return realMethods(file)->xSync(file, flags);
    }
};

} // namespace ZIndexTest
