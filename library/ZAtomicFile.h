#pragma once

#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWaitCondition>

#include <functional>

class QIODevice;
class QSaveFile;

// Writes `path` through a save file: the writer fills the open device and
// returns false on any stream error; the data is synced, the file committed
// (retried after 25, 50, 100, 200 and 400 ms) and the folder synced. On
// failure the old file stays byte-identical and `error` says why. Blocks the
// calling thread while it waits between attempts; any thread.
bool writeFileAtomically(const QString& path, const std::function<bool(QIODevice*)>& writer, QString* error = nullptr);

// Files written on several threads that must reach their folders in a set
// order (the items of one import). Each write has a number; a thread that
// holds numbers (Turn) writes and syncs each save file at once, then waits
// until every lower number was put in place or given up before it renames
// it, so only the renames queue. The folders the renames changed are synced
// once each, by syncFolders() (before anything that names the files is
// written) and at the order's end. Numbers start at 0. Any thread.
class ZCommitOrder
{
public:
    ZCommitOrder() = default;
    ~ZCommitOrder();
    ZCommitOrder(const ZCommitOrder&) = delete;
    ZCommitOrder& operator=(const ZCommitOrder&) = delete;

    // Numbers [first, first + count) for the writes this thread makes while
    // the turn lasts, one a write in the order made; a write beyond them is
    // not ordered. At its end (or after the write marked last) the unused
    // numbers are given up.
    class Turn
    {
    public:
        Turn(ZCommitOrder& order, qint64 first, int count);
        ~Turn();
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        // The next write is the turn's last: once it is put in place, the
        // later numbers need not wait for the rest of the thread's work.
        void lastWriteNext() { m_lastNext = true; }
        // The turn's writes are put in place only when write `number` was
        // (a file that depends on another); otherwise they are not made.
        void requirePutInPlace(qint64 number) { m_requires = number; }

    private:
        friend bool writeFileAtomically(const QString&, const std::function<bool(QIODevice*)>&, QString*);
        ZCommitOrder& m_order;
        qint64 m_next;
        qint64 m_end;
        bool m_lastNext = false;
        qint64 m_requires = -1;
        Turn* m_outer;
    };

    // Gives numbers up that no Turn will use.
    void giveUp(qint64 first, int count);

    // Syncs each folder a write of this order renamed a file into since the
    // last call, once.
    void syncFolders();

private:
    friend bool writeFileAtomically(const QString&, const std::function<bool(QIODevice*)>&, QString*);
    void waitFor(qint64 number);
    // `putInPlace`: `first` was renamed into place.
    void finish(qint64 first, qint64 end, bool putInPlace = false);
    bool wasPutInPlace(qint64 number);
    void noteRenameIn(const QString& path);

    QMutex m_mutex;
    QWaitCondition m_changed;
    qint64 m_lowestOpen = 0;
    QSet<qint64> m_finished;
    QSet<qint64> m_putInPlace;
    QSet<QString> m_unsyncedFolders;
};

// A save file that a writer killed mid-write left beside its target: the
// target's name, one of `suffixes` ("itm", "env"), a dot and the six letters
// or digits the save file adds ("Dune.itm.aBcD12").
bool isLeftoverSaveFile(const QString& fileName, const QStringList& suffixes);
// Removes every such file directly in `folder` that no process of this user
// holds open (a writer still at work, in this program or another) and that
// was last written at least `minimumAgeSeconds` ago (the guard for writers
// this process cannot see); returns how many went.
int removeLeftoverSaveFiles(const QString& folder, const QStringList& suffixes, int minimumAgeSeconds = 0);
// Removes the save files killed writers left in the library's folders, once
// they are stale (see removeLeftoverSaveFiles); returns how many went. Lists
// every board and item file: the program runs it once per start, on the
// thread pool. Any thread.
int removeStaleLibrarySaveFiles();
