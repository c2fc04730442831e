#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include "ZIndexFileListing.h"

struct sqlite3;

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class ZItem;
class ZIndexPass;
struct ZIndexItemRow;
class ZIndexItemPrefetch;
class ZIndexRowWriter;
class ZIndexCheckpointer;
class ZIndexWriteTurns;

// One transaction for the statements of one operation: begins on
// construction and commits (rolling back when the commit fails) on
// destruction. A batch made while another is open on the same connection
// begins nothing and ends nothing, so its statements belong to the outer one.
class WriteBatch
{
public:
    explicit WriteBatch(const QSqlDatabase& db);
    ~WriteBatch();
    WriteBatch(const WriteBatch&) = delete;
    WriteBatch& operator=(const WriteBatch&) = delete;

    // Whether this batch began the transaction it will end.
    bool began() const { return m_began; }
    // Gives the transaction up: rolls it back now and ends nothing later.
    void rollback();

private:
    QSqlDatabase m_db;
    bool m_began = false;
};

// The SQLite item index: items, their DataTag values, the DataTag fields,
// the environments and which items each places. Every object with the same
// connection name shares one Qt SQL connection; the last one destroyed
// removes it. An object is used on the thread that opened it (a Qt SQL
// connection belongs to its thread): the writer's on the GUI thread, each
// worker's reader (readerOnThisThread) on its own; rebuilds and reconciles
// read item files on worker threads of their own and write every row here.
class ZItemRepository : public QObject
{
    Q_OBJECT

public:
    explicit ZItemRepository(const QString& connectionName = QStringLiteral("zelmor_main"), QObject* parent = nullptr);
    ~ZItemRepository() override;

    // Opens (or reuses) the named connection and ensures the schema. The
    // path is ignored when the connection already exists.
    bool open(const QString& databasePath);
    // Opens a connection of its own name on an index file another
    // repository made, for reading only: no schema is made or changed.
    bool openForReading(const QString& databasePath);
    // The index file of this thread's reader of `databasePath`, opened on
    // first use and again when another file has taken that path; null when
    // it cannot be opened. Any thread: each has its own connection, which
    // sees what the writers have committed.
    static ZItemRepository* readerOnThisThread(const QString& databasePath);
    // This thread's reader for the length of one piece of work: a reader
    // opened meanwhile (readerOnThisThread) closes when the scope ends, so
    // that a worker done with the index leaves the file to its writer, and
    // the writer's last close leaves it whole in the rollback journal. The
    // reader the thread held before stays as long as it is the one in use,
    // for the pools that keep theirs between searches and close them before
    // the index closes.
    class ReaderScope
    {
    public:
        ReaderScope();
        ~ReaderScope();
        ReaderScope(const ReaderScope&) = delete;
        ReaderScope& operator=(const ReaderScope&) = delete;

    private:
        const ZItemRepository* m_before;
    };
    QSqlDatabase database() const;
    // A query on this connection prepared with `text`, kept for the next
    // call with the same text so that a statement run again and again is
    // compiled once. Bind its values and run it; finish() it when done, so
    // that it holds no read lock while it waits.
    std::shared_ptr<QSqlQuery> preparedQuery(const QString& text);
    // The file the connection is open on; empty when it is not open.
    QString databasePath() const;
    QString connectionName() const { return m_connectionName; }
    void createSchema();
    void migrateSchema();
    // Whether the trigram index of value texts is there and kept in step, so
    // that substring searches may read it; false where SQLite has no FTS5.
    // After a rebuild it is filled in the background: the searches read it
    // for the rows it holds and scan the rest. With it comes the index of
    // delimited entries (item_value_entries), always complete.
    bool hasValueTextIndex() const { return m_valueTextIndex; }

    // --- Filling the text indexes ---
    // A rebuild writes the value rows alone and the text indexes take them
    // afterwards, in steps from the rowid a mark in the index file keeps:
    // a restart goes on from there. Whether a fill is under way.
    bool valueTextFillPending() const;
    // Empties both text indexes and starts the fill from the first row.
    void restartValueTextFill();
    // Enters the next at most `maxRows` rows into both indexes, in a
    // transaction of its own unless one is open; the number entered, 0 when
    // none was left (the fill is then done) or the step failed.
    int fillValueTextIndex(int maxRows);
    // The same step on `db`, in the transaction open there (the background
    // fill's own connection).
    static int fillValueTextStep(const QSqlDatabase& db, int maxRows);
    // Commits what this connection holds uncommitted (the background's
    // open window of writes and the writes joined to it), so that readers
    // on other connections see it: whoever hands a read to another
    // connection calls it first. False when a transaction is still open
    // that is not the connection's to end (a pass under way): its writes
    // are then this connection's alone and the read must run here.
    bool commitForReaders();
    // Whether the entry index holds the entries of every value row. An
    // index made before it gets it filled in the background; until then
    // delimited searches split the values themselves.
    bool valueEntriesComplete();

    // --- Lists of the values lacking a common text ---
    // For each field, a few short texts that stand in most of its values,
    // each with the items whose value of the field lacks it (NOT LIKE as
    // the search asks it), kept by triggers on item_datags for every
    // writer. A "does not contain" of a listed text reads its few items
    // instead of every value of the field. The key of the complete list for
    // the field and the LIKE pattern as the search binds it ("%text%"),
    // none while it is not listed or its list is still being made.
    std::optional<qint64> valueLackList(const QString& fieldUuid, const QString& pattern);
    // Chooses the texts of every field from a sample of its values and
    // makes their lists, at once, and completes the entry index; the
    // background does the same in slices after each open and pass.
    void finishValueLackLists();

    // The env_key of the environment file as text; empty for "Untitled" and
    // for environments without a row.
    QString envKey(const QString& envPath) const;
    QString namedEnvironmentKey(const QString& envPath, const char* caller);
    // PNG bytes of the picture the index keeps for [full-size, sized, ...]:
    // the sized one when it fits 150 x 150, else the full-size one scaled
    // down; empty for no picture. Takes QPixmap or QImage variants.
    QByteArray pixmapToBlob(const QList<QVariant>& pictures) const;

    // --- Single updates and queries ---
    int resolveItemKey(const QString& itemFilename);
    void upsertItem(ZItem* item);
    void addItemToEnv(const QString& itemFilename, const QString& envPath);
    void removeItemFromEnv(const QString& itemFilename, const QString& envPath);
    void registerEnvironmentFromFile(const QString& envPath);
    // The same for an environment just written with `itemFilenames` placed,
    // without reading its file again: only the rows that differ from what
    // the index holds change, so a save of a large board that changed little
    // costs one query.
    void recordEnvironmentItems(const QString& envPath, const QSet<QString>& itemFilenames);
    // The same two as the window's thread asks them of a large board: the
    // board's row is made at once, its file read on a worker and its rows
    // written in short steps from the event loop (within a pass, as the
    // pass's own tasks). The window's own placements and removals made
    // meanwhile stand over what the steps would write, and whoever lists
    // unused items has the steps finished first.
    void registerEnvironmentLater(const QString& envPath);
    void recordEnvironmentItemsLater(const QString& envPath, const QSet<QString>& itemFilenames);
    // Writes every board's rows still waiting for their steps.
    void finishEnvironmentRows();
    // Boards whose rows are still waiting. Tests.
    int pendingEnvironmentRows() const;
    // Finishes the boards' rows still being written first: whoever asks
    // decides what an item's deletion or rename touches.
    QList<QString> envsContainingItem(const QString& itemFilename);
    // What the index holds of every item for choosing among them without
    // reading their files, by file name. `fileTime` is the time of the item
    // file the row was made from, 0 when the row cannot be taken for any
    // file (made within that file's second, written by another program, or
    // before the index kept these facts); a caller takes a row only while
    // its file still has that time.
    struct ItemFacts
    {
        qint64 fileTime = 0;
        QString targetType;
        QString templateRef;
        // Known when fileTime is.
        bool customIcon = false;
    };
    QHash<QString, ItemFacts> itemFacts() const;
    void renameItem(const QString& oldFilename, const QString& newFilename);
    void rewriteEnvReferences(const QString& oldName, const QString& newName);
    void rewriteEnvReferences(const QString& oldName, const QString& newName, const QDir& folder);
    void rewriteEnvReferences(const QString& oldName, const QString& newName, const QList<QString>& envNames);
    void rewriteEnvReferences(
        const QString& oldName, const QString& newName, const QList<QString>& envNames, const QDir& folder);

    // --- Items by what they open ---
    // The index file of the library: in the data root when ZELMOR_DATA_DIR
    // names it, else in the application's data folder. Any thread.
    static QString libraryIndexPath();
    // A stored target as the viewers open it: path variables substituted, a
    // file:// address as its path, a relative path taken in the library's
    // data folder (boards in its env folder), a local path cleaned. Other
    // addresses come back as written. Any thread.
    static QString resolvedStoredTarget(const QString& stored);
    // Whether an item whose stored target is `stored` opens `target`, an
    // absolute local path or an address: the same spelling, or once
    // resolved, the same path or the same file through another spelling or
    // a link.
    static bool storedTargetOpens(const QString& stored, const QString& target);
    // For each of `targets`, the names of the items the index knows to open
    // it, in name order; targets that no item opens are left out. One pass
    // over the index's targets. Reads only.
    QHash<QString, QStringList> itemsOpening(const QStringList& targets) const;

    // --- Unused items ---
    // The names of the items that open windows show, which never count as
    // unused however the index sees them (a board never saved, a failed
    // save). The board installs it; without one nothing is excluded.
    using ShownItemsProvider = std::function<QSet<QString>()>;
    void setShownItemsProvider(ShownItemsProvider provider);
    // Items that no environment places and no window shows, in database order.
    // Finishes the boards' rows still being written first.
    QList<QString> unusedItemFilenames();
    // Drops the rows of the given unused items and returns the targets that
    // were theirs alone and name a data file directly in itm/data (a safe
    // bare file name of an existing plain file there); the caller may delete
    // exactly those. Names that a window shows or an environment places are
    // skipped.
    QList<QString> removeUnusedItems(const QList<QString>& itemFilenames);
    // Drops the rows of every unused item and returns the names of the data
    // files in itm/data that no remaining item names as its target.
    QList<QString> removeUnusedItems();

    // What deleteUnusedItems did.
    struct Removal
    {
        QStringList removedItems; // names whose rows and .itm file went
        QStringList deletedDataFiles; // files deleted from itm/data
        QStringList failedFiles; // files that could not be deleted
    };
    // The whole "remove unused items" job for the chosen names: deletes their
    // .itm files, drops their rows and deletes the data files that
    // removeUnusedItems hands back. Skips unsafe names, shown items and items
    // that an environment places.
    Removal deleteUnusedItems(const QList<QString>& itemFilenames);

    // --- Rebuild and reconcile (synchronous: they return when done) ---
    void rebuildDataTags();
    void rebuildItems();
    void rebuildEnvironments();
    void fullRebuild();
    void reconcile();

    // The same two passes run in slices from the event loop, so the window
    // stays painted and the progress dialog moves; passFinished follows when
    // done. Passes on one connection run one after another. False when this
    // object already has a pass running or waiting.
    bool startFullRebuild();
    bool startReconcile();
    bool isPassActive() const;
    // Whether a pass of any repository on this connection is running or
    // waiting: a running pass writes in one transaction across many turns
    // of the event loop, which other connections do not see until it ends.
    bool connectionHasPass() const;
    // Asks the pass under way to index no further items: the items indexed
    // so far stay (its transaction commits), the definitions and
    // environments are still brought up to date, and the next reconcile
    // indexes the rest. passFinished follows as usual.
    void stopPassItems();
    // Of the pass that finished last (or is under way): whether it was asked
    // to stop, and how many of the items it meant to index it indexed.
    bool passStopped() const { return m_stopItems; }
    int passItemsDone() const { return m_itemsDone; }
    int passItemsMeant() const { return m_itemsMeant; }
    // Longest run of work in one slice before the event loop gets a turn.
    static constexpr int DefaultSliceBudgetMs = 30;
    static void setSliceBudgetMs(int ms); // tests: 0 runs one step per slice
    static int sliceBudgetMs();
    // From how many item files on a rebuild the index of values by field is
    // dropped for the items step and made again aside at its end; below
    // it the index stays on the pass's own connection (see
    // DefaultSortedIndexItems). Tests: 0 always drops it.
    static constexpr int DefaultAsideIndexItems = 2000;
    static void setAsideIndexItems(int items);
    // From how many item files below that the index is dropped for the
    // items step all the same and sorted again at its end, on the pass's
    // own connection: one sort of a few thousand value rows costs less than
    // placing each row in it as it is written, and the window holds the
    // drop until the index is back, so other connections always find it.
    // Below it the index is kept row by row. Tests: 0 always sorts it.
    static constexpr int DefaultSortedIndexItems = 500;
    static void setSortedIndexItems(int items);
    // The size the index's log is cut back to when it starts over, and
    // that the background fill keeps it near (for files opened after).
    static constexpr qint64 DefaultLogLimitBytes = 64LL << 20;
    static void setLogLimitBytes(qint64 bytes); // tests
    // How long the background fill's slices write in one transaction
    // before it is committed; tests: 0 commits every slice.
    static constexpr int DefaultFillWindowMs = 2000;
    static void setFillWindowMs(int ms);
    // The rows the next step of the background fill takes: as many as the
    // steps so far entered in `budgetMs` (`rowsPerMs`, 0 before the first),
    // within bounds that keep a step worth its commit and never long.
    static int fillStepRows(double rowsPerMs, int budgetMs);
    // Waits until the worker that checkpoints this connection's log has
    // ended `rounds` rounds, or `timeoutMs` has passed; false as well when
    // the file kept its rollback journal and no worker runs.
    bool waitForCheckpointRounds(int rounds, int timeoutMs) const;
    // The rounds that worker has ended; 0 where none runs. Tests.
    int checkpointRoundsEnded() const;
    // The rate to size the next step by, from the one so far and a step of
    // `rows` that took `ms`.
    static double fillRowsPerMs(double before, int rows, qint64 ms);
    // The steps of one transaction of the fill, on whichever thread runs
    // it: each sized by `rowsPerMs` (updated as they go) to the time left
    // of `budgetMs`, at most `stepMs`, until a step enters nothing (the
    // fill is done), the budget has passed or `stop` says so. `step`
    // enters at most the rows it is given and returns how many it did.
    struct FillSteps
    {
        int entered = 0;
        bool done = false;
    };
    static FillSteps fillValueTextSteps(double& rowsPerMs, int stepMs, int budgetMs,
        const std::function<int(int rows)>& step, const std::function<bool()>& stop = {});
    // Times the window's thread was woken in a wait for the log's copy,
    // and waits begun, since the program started. Tests.
    static int logWaitWakeUps();
    static int logWaitsBegun();

signals:
    void progressUpdated(int current, int total, const QString& text);
    void errorOccurred(const QString& message);
    // Sent once when a pass begun by startFullRebuild or startReconcile has
    // committed (or given up its transaction when the commit failed).
    void passFinished();
    // The background fill of the text indexes: `done` of `total` value rows
    // are in them; sent with done == total when the fill is finished.
    void valueTextFillProgress(int done, int total);

private:
    // Commits the slices of the fill written on this connection since its
    // last commit, and the writes joined to them; a pass begins with it and
    // the last repository of a connection ends with it.
    void commitValueTextFill();
    // Guards the tables every thread's connections share (reference counts,
    // row writers, checkpointers): a reader opens and closes on its own
    // thread whenever its work asks, while the GUI thread writes.
    static std::mutex& connectionTablesLock();
    static QHash<QString, int>& connectionRefCounts();
    QSet<QString> shownItems() const;
    // With `hold`, the value rows may wait for flushHeldValues (see
    // ZIndexRowWriter); a pass holds them, every other write does not.
    void writeItemRow(const ZIndexItemRow& row, bool hold = false);
    void flushHeldValues();
    // The connection's writer; one per connection, as the rows it holds back
    // are the connection's.
    ZIndexRowWriter& rowWriter();
    static QHash<QString, std::shared_ptr<ZIndexRowWriter>>& rowWriters();
    void indexPrefetched(ZIndexItemPrefetch& prefetch, int i);
    // The task that writes names[i]'s row once its worker is done; until
    // then it gives its turn back and ends the slice, so that a slice waits
    // on one item (a picture that declares far more than it holds, a huge
    // stored one) no more than a moment.
    std::function<void()> prefetchedTask(
        ZIndexPass& pass, std::shared_ptr<ZIndexItemPrefetch> prefetch, int i, int n, const QString& label);
    // The task that runs `then` on the GUI thread with `listing` once the
    // listing's thread has it; until then it gives its turn back as a row
    // still being read ahead does.
    std::function<void()> listedTask(ZIndexPass& pass, std::shared_future<ZIndexFileListing> listing,
        std::function<void(const ZIndexFileListing&)> then);
    QSet<QString> knownTables() const;
    // The index of value rows by field, value and item, as every index
    // file has it once it is open.
    static QString valuesByFieldIndexText();
    // Drops that index for the items step of a rebuild, whose value table
    // starts empty: one sort of every row at the step's end costs a fraction
    // of keeping it row by row. Only where another connection can make it
    // again while this one reads (the write-ahead log); true when dropped.
    bool dropValuesByFieldIndex();
    // Makes the index of values by field on this connection, from the
    // rows held and written so far.
    void sortValuesByFieldIndex();
    // The items the index holds rows of now.
    int indexedItems() const;
    // The task that makes it again at the step's end, on a connection and
    // thread of its own, while the pass waits with the window turning.
    std::function<void()> valuesByFieldIndexTask(ZIndexPass& pass);
    std::function<void()> valuesByFieldIndexWait(ZIndexPass& pass, std::shared_future<QString> made,
        std::shared_ptr<std::atomic<bool>> done, std::shared_ptr<sqlite3> held);
    // After an item's rows are written: when the pass's log has outgrown
    // its limit, the pass commits and waits, its window closed, until the
    // checkpoints have copied the log, so that its next window starts the
    // log over; a task that waits so is put in front.
    void boundPassLog(ZIndexPass& pass);
    std::function<void()> passLogWait(ZIndexPass& pass, int rounds, std::shared_ptr<QElapsedTimer> since);
    // Runs `then` on this thread once a round of the checkpointer begun
    // after its first `rounds` has copied all of the log, or `timeoutMs`
    // has passed, whichever comes first: woken by the rounds' ends, never
    // looking meanwhile. Waits may overlap; each runs its `then` once.
    void wakeWhenLogCopied(int rounds, qint64 timeoutMs, std::function<void()> then);
    // A round ended (`timedOut`: wait `id`'s time passed): the waits it
    // ends run.
    void logRoundEnded(quint64 id, bool timedOut);
    void stopLogWakes();
    // Ends the slice with the pass waiting on work of another thread that
    // wakes it (wakeSlices) rather than on the next turn of the loop.
    void parkSlices();
    void wakeSlices();
    void recreateTables(const QStringList& tables, bool secondItemDatagsForm = false);
    void ensureValueTextIndex();
    // Leaves the value rows written from now on to the background fill,
    // as a rebuild does, keeping the ones there: for a pass that writes
    // many items on an index whose text indexes are full.
    void deferValueTextFill();
    // Whether the value text indexes and their triggers are there at the
    // version this program fills them; reads only.
    bool valueTextIndexComplete() const;
    void removeItemRows(const QStringList& names);

    // A board's membership rows on their way into the index, a step at a
    // time (ZItemRepositoryEnvironments.cpp).
    struct EnvironmentRows;
    using PlacedNames = std::optional<QSet<QString>>;
    // The names a board file places, each once; none when the file cannot
    // be opened or is no environment. Any thread.
    static PlacedNames readPlacedNames(const QString& envPath);
    // Starts the rows of the board at `envPath` from the names `names` will
    // hold, in place of any still waiting for that board; null for a board
    // without a row (unsaved).
    std::shared_ptr<EnvironmentRows> beginEnvironmentRows(
        const QString& envPath, std::shared_future<PlacedNames> names, bool ofPass);
    // Names read on a worker, which wakes whatever waits for them.
    std::shared_future<PlacedNames> readPlacedNamesAside(const QString& envPath);
    // One bounded step; true when the rows are complete (or given up).
    bool stepEnvironmentRows(EnvironmentRows& rows);
    void runEnvironmentRows(EnvironmentRows& rows);
    // The window placed or removed `itemFilename` on the board `envKey`.
    void noteEnvironmentEdit(qint64 envKey, const QString& itemFilename);
    // The pass's task for one board file.
    std::function<void()> environmentTask(ZIndexPass& pass, const QString& path, int i, int n, const QString& label);
    std::function<void()> environmentRowsTask(ZIndexPass& pass, std::shared_ptr<EnvironmentRows> rows);
    // Rows begun outside a pass run in slices from the event loop.
    void scheduleEnvironmentRows();
    void runEnvironmentRowsSlice();
    void environmentNamesRead();
    // On closing: a pass given up leaves its boards to the next one, which
    // reads them again; the rows of a save or an import still waiting go
    // in whole.
    void closeEnvironmentRows();
    void dropFinishedEnvironmentRows();

    // Steps of the passes, appended to `out` as small tasks of `pass`.
    using PassTasks = std::vector<std::function<void()>>;
    void queueRebuildDataTags(ZIndexPass& pass, PassTasks& out);
    void queueRebuildItems(ZIndexPass& pass, PassTasks& out);
    void queueRebuildEnvironments(ZIndexPass& pass, PassTasks& out);
    void queueFullRebuild(ZIndexPass& pass, PassTasks& out);
    void queueReconcile(ZIndexPass& pass, PassTasks& out);
    // The reconcile's items step once the folder is listed: the files new,
    // changed or gone against the rows `recorded` (file name -> time).
    void reconcileListed(ZIndexPass& pass, std::shared_ptr<WriteBatch> batch, const QHash<QString, qint64>& recorded,
        const ZIndexFileListing& files);
    void queueReconcileEnvironments(
        ZIndexPass& pass, PassTasks& out, bool newItemAppeared, int itemsUpdated, int itemsRemoved);
    void runSynchronously(const std::function<void(ZIndexPass&)>& queue);
    bool startPass(const std::function<void(ZIndexPass&)>& queue);
    void beginSlices();
    void runSlice();
    void endPass();
    // Runs the fill from the event loop, in slices, while no pass runs on
    // the connection; a pass that finishes starts it again.
    void scheduleValueTextFill();
    void runValueTextFillSlice();
    void finishValueTextFill();
    // Tells listeners the text indexes hold every value.
    void announceValueTextFillDone();
    // Where the file has its log, the fill runs on a thread and a
    // connection of its own instead (ZIndexTextFill), one for each
    // connection, started here; false where it cannot (the slices then
    // run here). Stopping it waits for its step under way and its commit.
    bool startValueTextFillThread();
    // With `owner`, only a fill that reports to it (or to none left).
    void stopValueTextFillThread(const ZItemRepository* owner = nullptr);
    bool valueTextFillThreadRuns() const;
    void valueTextFillThreadReported(quint64 fill, int done, int total, int state);
    // What lets the window's writes in ahead of the fill, for each
    // connection whose file went into the write-ahead journal.
    static QHash<QString, std::shared_ptr<ZIndexWriteTurns>>& writeTurns();
    // After the fill's window was committed: when the log has outgrown its
    // limit, the next windows wait until the checkpoints have copied it.
    void awaitLogCopied();
    // Whether the fill's next window still waits for that; while it does,
    // `slice` runs again a moment later.
    bool waitingForLog(void (ZItemRepository::*slice)());
    static qint64& logLimitBytes();
    qint64 logBytes() const;
    // Whether pausing for the log may let it start over (no reader kept it
    // from being copied a moment ago).
    bool logPausesHelp() const;
    // Puts the index file in the write-ahead journal where it can go
    // there; whether it did.
    static bool useWriteAheadLog(const QSqlDatabase& db, const QString& databasePath);
    // The worker that checkpoints each connection's log, for connections
    // whose file went into the write-ahead journal.
    static QHash<QString, std::shared_ptr<ZIndexCheckpointer>>& checkpointers();
    // The checkpointer of this repository's connection, if it has one.
    std::shared_ptr<ZIndexCheckpointer> connectionCheckpointer() const;
    static QList<QPointer<ZItemRepository>>& passQueue(const QString& connectionName);
    void ensureValueLackLists();
    // Asks for a fresh choice of texts and runs it, with the lists' fill,
    // from the event loop in slices while no pass runs on the connection.
    void scheduleValueLackWork(bool survey);
    void runValueLackSlice();
    // One step of that work: a field's texts chosen, or a part of the
    // value rows entered into the lists not yet complete. Whether any work
    // is left.
    bool stepValueLackLists();
    void surveyValueLackField(qint64 fieldKey);
    // Enters the entries of the next at most `maxRows` value rows into the
    // entry index while its fill is under way; whether rows are left.
    bool fillValueEntries(int maxRows);

    QString m_connectionName;
    QString m_progressSuffix;
    bool m_holdsConnection = false;
    // Opened for reading: it writes nothing, and its thread is another's
    // than the writer's.
    bool m_readOnly = false;
    bool m_valueTextIndex = false;
    // Statements of preparedQuery; released before the connection is.
    QHash<QString, std::shared_ptr<QSqlQuery>> m_prepared;
    ShownItemsProvider m_shownItems;
    std::unique_ptr<ZIndexPass> m_pass;
    bool m_sliceScheduled = false;
    // A slice runs from the event loop; and one of its tasks found the row
    // it writes still being read ahead, which ends the slice.
    bool m_inSlice = false;
    bool m_sliceWaits = false;
    // The pass waits for another thread, which schedules its next slice.
    bool m_sliceParked = false;
    // The pass's log has outgrown half its limit and the checkpoints were
    // asked to copy it ahead of the pause at the limit.
    bool m_passLogAsked = false;
    // Since the pass's last wait that gave up, the log still not copied.
    QElapsedTimer m_passLogGaveUp;
    bool m_fillScheduled = false;
    int m_fillDone = 0;
    int m_fillTotal = 0;
    // How many rows a step of the fill enters in one slice's budget, from
    // the steps so far.
    double m_fillRowsPerMs = 0;
    // Set while the fill's slices wait, after a window's commit, for the
    // checkpoints to copy the log into the file (see awaitLogCopied), with
    // the checkpointer's rounds when they began to.
    QElapsedTimer m_logWait;
    int m_logWaitRounds = 0;
    // Since the last wait that gave up, the log still not copied.
    QElapsedTimer m_logGaveUp;
    // The waits for the log's copy under way (wakeWhenLogCopied), and the
    // checkpointer that tells of its rounds meanwhile.
    struct LogWake
    {
        quint64 id = 0;
        int rounds = 0;
        std::function<void()> then;
    };
    std::vector<LogWake> m_logWakes;
    quint64 m_lastLogWake = 0;
    std::shared_ptr<ZIndexCheckpointer> m_logWakeFrom;
    int m_logListener = 0;
    bool m_lackScheduled = false;
    bool m_lackSurveyDue = false;
    QList<qint64> m_lackSurveyFields;
    std::vector<std::shared_ptr<EnvironmentRows>> m_envRows;
    bool m_envRowsScheduled = false;
    bool m_stopItems = false;
    int m_itemsDone = 0;
    int m_itemsMeant = 0;
};
