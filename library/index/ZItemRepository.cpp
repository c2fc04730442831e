#include "ZItemRepository.h"

#include "ZIndexCheckpointer.h"
#include "ZIndexItemRows.h"
#include "ZIndexPass.h"
#include "ZIndexRowWriter.h"
#include "ZIndexTextFill.h"
#include "ZLogging.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <atomic>
#include <mutex>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <sqlite3.h>

namespace {

sqlite3* sqliteHandle(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

// The six tables in creation order, with the statements that make them.
struct TableText
{
    const char* name;
    const char* create;
};

constexpr TableText tableTexts[] = {
    {"items",
        "CREATE TABLE items(item_key INTEGER PRIMARY KEY, filename VARCHAR NOT NULL UNIQUE, datag_filename "
        "VARCHAR NOT NULL, label VARCHAR, image BLOB, target_type VARCHAR, target VARCHAR, template_ref VARCHAR "
        "DEFAULT '', last_modified INTEGER DEFAULT 0)"},
    {"item_datags",
        "CREATE TABLE item_datags(item_key INTEGER, datag_key INTEGER, value VARCHAR, decoration BLOB, "
        "UNIQUE(item_key, datag_key))"},
    {"datag_fields",
        "CREATE TABLE datag_fields(datag_key INTEGER PRIMARY KEY, uid VARCHAR NOT NULL UNIQUE, field "
        "VARCHAR, decoration BLOB, treetype INTEGER, valuetype VARCHAR, numlines VARCHAR)"},
    {"hierarchy_values",
        "CREATE TABLE hierarchy_values(hierarchy_key INTEGER PRIMARY KEY, uid VARCHAR NOT NULL "
        "UNIQUE, value VARCHAR, decoration BLOB, treetype INTEGER)"},
    {"environment_names",
        "CREATE TABLE environment_names(env_key INTEGER PRIMARY KEY, env_name VARCHAR NOT NULL "
        "UNIQUE, last_modified INTEGER DEFAULT 0)"},
    {"environment_items",
        "CREATE TABLE environment_items(env_key INTEGER NOT NULL, item_key INTEGER NOT NULL, "
        "UNIQUE(env_key, item_key))"},
};

// Each value row's key in the text indexes: its field's key in the high
// bits, its own rowid in the low 40, so that the rows of one field are one
// range of keys and a search of one field reads only that range of each
// term's list, whatever the other fields hold. ZSearchExecutorBase reads
// them the same way.
#define ZM_VALUE_KEY(row) "(coalesce(" row ".datag_key, 0) * 1099511627776 + " row ".rowid)"

// The two-letter pieces of a value as words the pair index keeps: the hex
// of each pair of characters, folded to lower case as LIKE folds it. A value
// longer than 1,000 characters is the one word "long" instead, which every
// search of the pair index also asks for, so that cutting a long text into
// pairs (each costing a walk from its start) never makes a write slow.
#define ZM_VALUE_PAIRS(row)                                                                                            \
    "(SELECT CASE WHEN length(s.l) > 1000 THEN 'long' ELSE (SELECT group_concat(hex(substr(s.l, j.key + 1, 2)), ' ') " \
    "FROM json_each('[' || rtrim(replace(hex(zeroblob(max(length(s.l) - 1, 0))), '00', '0,'), ',') || ']') j) END " \
    "FROM (SELECT lower(CAST(" row ".value AS TEXT)) AS l) s)"

// The highest rowid of item_datags whose text is in both text indexes: the
// mark of the fill under way (see fillValueTextIndex), or every row when no
// fill is under way. Rows at or below it are in the indexes, the rows above
// it not yet; the searches scan those.
#define ZM_FILLED_UPTO "coalesce((SELECT upto FROM value_text_fill), 9223372036854775807)"

// The triggers that keep both text indexes in step with item_datags,
// whoever writes to it, for the rows the indexes hold: a row above the
// fill's mark enters them when the fill reaches it. The indexes keep no
// text, so a row leaves them with the very text it entered with: the old
// row's.
constexpr TableText valueTextTriggers[] = {
    {"item_value_grams_insert",
        "CREATE TRIGGER item_value_grams_insert AFTER INSERT ON item_datags WHEN new.rowid <= " ZM_FILLED_UPTO " BEGIN "
        "INSERT INTO item_value_grams(rowid, value) VALUES(" ZM_VALUE_KEY("new") ", new.value); "
        "INSERT INTO item_value_pairs(rowid, pairs) VALUES(" ZM_VALUE_KEY("new") ", " ZM_VALUE_PAIRS("new") "); END"},
    {"item_value_grams_delete",
        "CREATE TRIGGER item_value_grams_delete AFTER DELETE ON item_datags WHEN old.rowid <= " ZM_FILLED_UPTO " BEGIN "
        "INSERT INTO item_value_grams(item_value_grams, rowid, value) VALUES('delete', " ZM_VALUE_KEY("old")
        ", old.value); "
        "INSERT INTO item_value_pairs(item_value_pairs, rowid, pairs) VALUES('delete', " ZM_VALUE_KEY("old")
        ", " ZM_VALUE_PAIRS("old") "); END"},
    {"item_value_grams_update",
        "CREATE TRIGGER item_value_grams_update AFTER UPDATE ON item_datags BEGIN "
        "INSERT INTO item_value_grams(item_value_grams, rowid, value) SELECT 'delete', " ZM_VALUE_KEY("old")
        ", old.value WHERE old.rowid <= " ZM_FILLED_UPTO "; "
        "INSERT INTO item_value_pairs(item_value_pairs, rowid, pairs) SELECT 'delete', " ZM_VALUE_KEY("old")
        ", " ZM_VALUE_PAIRS("old") " WHERE old.rowid <= " ZM_FILLED_UPTO "; "
        "INSERT INTO item_value_grams(rowid, value) SELECT " ZM_VALUE_KEY("new") ", new.value WHERE new.rowid <= "
        ZM_FILLED_UPTO "; "
        "INSERT INTO item_value_pairs(rowid, pairs) SELECT " ZM_VALUE_KEY("new") ", " ZM_VALUE_PAIRS("new")
        " WHERE new.rowid <= " ZM_FILLED_UPTO "; END"},
};

// The entries of a delimited value as searches of delimited fields read
// them: its text up to, between and after each ";", exactly (json_quote
// escapes every character JSON gives a meaning and never writes a ";").
#define ZM_VALUE_ENTRIES(row) "json_each('[' || replace(json_quote(CAST(" row ".value AS TEXT)), ';', '\",\"') || ']')"

// The values whose entries are kept in item_value_entries: every one but a
// text without ";", NUL or spaces around it, whose one entry is the value
// itself, which item_datags_by_field already finds by field and value.
// ZSearchExecutorBase reads the others from there.
#define ZM_SPLIT_VALUE(row)                                                                                            \
    "(" row ".value IS NOT NULL AND NOT (typeof(" row ".value) = 'text' AND instr(" row                                \
    ".value, ';') = 0 AND trim(" row ".value) = " row ".value AND instr(" row ".value, char(0)) = 0))"

// The entry rows of value rows (`source` names their table, or nothing in
// a trigger; `select` is SELECT DISTINCT where nothing else keeps an entry
// written twice in a value from conflicting): each entry once, spaces trimmed as the search trims them,
// with its text as it stands when that differs (the search counts entries
// by it), '' when not.
#define ZM_ENTRY_ROWS(row, source, select)                                                                             \
    select " " row ".datag_key, trim(j.value), " row ".item_key, CASE WHEN trim(j.value) = j.value THEN '' "           \
           "ELSE j.value END FROM " source                                                                             \
           ZM_VALUE_ENTRIES(row) " j WHERE " row ".datag_key IS NOT NULL AND " row                                     \
                                 ".item_key IS NOT NULL AND " ZM_SPLIT_VALUE(row) " AND j.value != ''"

// The index of delimited entries: which items hold an entry in a field, so
// that a search for an entry reads the items holding it and not every value
// holding its text, inside other entries too.
constexpr TableText valueEntryTables[] = {
    {"item_value_entries",
        "CREATE TABLE item_value_entries(datag_key INTEGER NOT NULL, entry TEXT NOT NULL, item_key INTEGER NOT NULL, "
        "raw TEXT NOT NULL, PRIMARY KEY(datag_key, entry, item_key, raw)) WITHOUT ROWID"},
    {"item_value_entries_by_item",
        "CREATE INDEX item_value_entries_by_item ON item_value_entries(item_key, datag_key)"},
};

// The triggers that keep it in step with item_datags, for every writer. An
// item holds one value row of a field, so the entries of that item and field
// are those of its one row: a row written replaces whatever entries the pair
// had, also where a REPLACE took the old row without firing the delete
// trigger (a connection without recursive triggers).
constexpr TableText valueEntryTriggers[] = {
    {"item_value_entries_insert",
        // Only a value with entries, or a pair that had some, has work
        // here: the body's DISTINCT makes a temporary table each time it
        // runs, a large part of writing a value row.
        "CREATE TRIGGER item_value_entries_insert AFTER INSERT ON item_datags WHEN " ZM_SPLIT_VALUE(
            "new") " OR EXISTS (SELECT 1 FROM item_value_entries WHERE item_key = new.item_key AND datag_key = "
                   "new.datag_key) BEGIN "
        "DELETE FROM item_value_entries WHERE item_key = new.item_key AND datag_key = new.datag_key; "
        "INSERT INTO item_value_entries(datag_key, entry, item_key, raw) " ZM_ENTRY_ROWS(
            "new", "", "SELECT DISTINCT") "; END"},
    {"item_value_entries_delete",
        "CREATE TRIGGER item_value_entries_delete AFTER DELETE ON item_datags BEGIN "
        "DELETE FROM item_value_entries WHERE item_key = old.item_key AND datag_key = old.datag_key; END"},
    {"item_value_entries_update",
        "CREATE TRIGGER item_value_entries_update AFTER UPDATE OF item_key, datag_key, value ON item_datags BEGIN "
        "DELETE FROM item_value_entries WHERE item_key = old.item_key AND datag_key = old.datag_key; "
        "DELETE FROM item_value_entries WHERE item_key = new.item_key AND datag_key = new.datag_key; "
        "INSERT INTO item_value_entries(datag_key, entry, item_key, raw) " ZM_ENTRY_ROWS(
            "new", "", "SELECT DISTINCT") "; END"},
};

// A step of the entries' fill for an index made before the entry index:
// the entries of the rows between the placeholders' rowids. The triggers
// keep every row written meanwhile; what the step enters is that of the
// rows as they stand, so a row it meets again changes nothing.
const char* const fillEntriesText
    = "INSERT OR IGNORE INTO item_value_entries(datag_key, entry, item_key, raw) " ZM_ENTRY_ROWS(
        "r", "item_datags r, ", "SELECT") " AND r.rowid > ? AND r.rowid <= ?";

// The text indexes as they are made. Both are contentless (item_datags is
// the text) and keep only which rows hold each term, not where in the row:
// every hit is tested against its value afterwards anyway.
constexpr TableText valueTextTables[] = {
    {"item_value_grams",
        "CREATE VIRTUAL TABLE item_value_grams USING fts5(value, content='', tokenize='trigram', detail=none)"},
    {"item_value_pairs", "CREATE VIRTUAL TABLE item_value_pairs USING fts5(pairs, content='', detail=none)"},
};

// What the index's text indexes are: stored as the file's user_version, so
// that an index made with other ones has them made again from its rows.
// The one before kept the same text indexes and entry index without the
// lists of values lacking common texts, which such an index gets empty (see
// ZItemRepositoryLacking.cpp); the one before that had no entry index, which
// is all such an index gets.
constexpr int ValueTextVersion = 5;
constexpr int LackListsBeforeVersion = 4;
constexpr int EntriesBeforeVersion = 3;

// A step of the fill: the rows after the mark up to the second placeholder
// into the trigram index, and those a JSON array names (each [rowid, words
// of the pair index, whether those are known]) into the pair index, the
// words worked out here where they are not known.
const char* const fillGramsText = "INSERT INTO item_value_grams(rowid, value) SELECT " ZM_VALUE_KEY(
    "r") ", r.value FROM item_datags r WHERE r.rowid > ? AND r.rowid <= ? ORDER BY r.rowid";
const char* const fillPairsText = "INSERT INTO item_value_pairs(rowid, pairs) SELECT " ZM_VALUE_KEY(
    "r") ", CASE WHEN j.value ->> 2 THEN j.value ->> 1 ELSE " ZM_VALUE_PAIRS("r") " END FROM json_each(?) j JOIN "
         "item_datags r ON r.rowid = j.value ->> 0 ORDER BY r.rowid";

// The text index an earlier version kept, one for every field together,
// with its triggers.
constexpr const char* earlierValueTextDrops[] = {"DROP TRIGGER IF EXISTS item_values_text_insert",
    "DROP TRIGGER IF EXISTS item_values_text_delete", "DROP TRIGGER IF EXISTS item_values_text_update",
    "DROP TABLE IF EXISTS item_values_text"};

#undef ZM_ENTRY_ROWS
#undef ZM_SPLIT_VALUE
#undef ZM_VALUE_ENTRIES
#undef ZM_FILLED_UPTO
#undef ZM_VALUE_PAIRS
#undef ZM_VALUE_KEY

} // namespace

// --- WriteBatch ---

WriteBatch::WriteBatch(const QSqlDatabase& db)
    : m_db(db)
{
    // Within a transaction another batch began, nothing is asked of the
    // connection: a pass makes a batch for every item it writes, and a BEGIN
    // that fails costs a statement compiled and an error made each time.
    const QVariant handle = m_db.driver() ? m_db.driver()->handle() : QVariant();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0) {
        sqlite3* own = *static_cast<sqlite3* const*>(handle.constData());
        if (own && sqlite3_get_autocommit(own) == 0)
            return;
    }
    // The file is taken at the start, waiting for it as for any write: a
    // batch that read first could find, at its first write, that another
    // connection (the background fill) had written meanwhile, and fail at
    // once. A connection that may not write begins as it can.
    m_began = QSqlQuery(m_db).exec(QStringLiteral("BEGIN IMMEDIATE")) || m_db.transaction();
}

WriteBatch::~WriteBatch()
{
    if (!m_began)
        return;
    if (!m_db.commit()) {
        qCWarning(lcDb).noquote() << "WriteBatch: commit failed, rolling back:" << m_db.lastError().text();
        m_db.rollback();
    }
}

void WriteBatch::rollback()
{
    if (!m_began)
        return;
    m_began = false;
    m_db.rollback();
}

// --- Connection and schema ---

QHash<QString, int>& ZItemRepository::connectionRefCounts()
{
    static QHash<QString, int> counts;
    return counts;
}

std::mutex& ZItemRepository::connectionTablesLock()
{
    static std::mutex lock;
    return lock;
}

ZItemRepository::ZItemRepository(const QString& connectionName, QObject* parent)
    : QObject(parent)
    , m_connectionName(connectionName)
{ }

ZItemRepository::~ZItemRepository()
{
    // A reader runs no pass and lives on a thread of its own: the writers'
    // queues of passes are not its to touch.
    if (!m_readOnly)
        endPass();
    m_pass.reset();
    closeEnvironmentRows();
    m_prepared.clear();
    // The checkpointer may outlive this: it tells this of no more rounds.
    stopLogWakes();
    if (!m_holdsConnection)
        return;
    // The fill's thread stops at its next step, its rows so far committed;
    // the next open goes on from its mark.
    if (!m_readOnly)
        stopValueTextFillThread(this);
    // Whatever the fill wrote on the connection is committed, whoever goes
    // on with it.
    commitValueTextFill();
    // The tables are shared by every thread's connections: what this one
    // leaves is taken out under their lock and let go outside it.
    std::shared_ptr<ZIndexRowWriter> writer;
    std::shared_ptr<ZIndexCheckpointer> checkpointer;
    std::shared_ptr<ZIndexWriteTurns> turns;
    bool last = false;
    {
        const std::lock_guard lock(connectionTablesLock());
        auto& counts = connectionRefCounts();
        const int before = counts.value(m_connectionName, 0);
        last = before <= 1;
        if (last) {
            counts.remove(m_connectionName);
            writer = rowWriters().take(m_connectionName);
            checkpointer = checkpointers().take(m_connectionName);
            turns = writeTurns().take(m_connectionName);
        } else {
            counts[m_connectionName] = before - 1;
        }
    }
    if (!last)
        return;
    // Its statements go before the connection does.
    writer.reset();
    // The log goes back into the file and the file back to the rollback
    // journal, so that the file alone holds the index once the program is
    // gone: a copy of it is whole, and it reads where no log can be made
    // beside it (a folder on read-only media). Where another connection has
    // the file open the journal stays as it is, and so does the log where
    // one is reading: whole, for the next opener. The checkpointer's own
    // connection closes first.
    if (checkpointer) {
        checkpointer.reset();
        if (QSqlDatabase::contains(m_connectionName)) {
            QSqlDatabase db = database();
            QSqlQuery(db).exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            QSqlQuery(db).exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
        }
    }
    if (turns && QSqlDatabase::contains(m_connectionName))
        ZIndexWriteTurns::release(sqliteHandle(QSqlDatabase::database(m_connectionName, false)));
    turns.reset();
    if (QSqlDatabase::contains(m_connectionName))
        QSqlDatabase::removeDatabase(m_connectionName);
}

namespace {

// Whether the file lies on a file system other computers may share: the
// write-ahead log's index lives in memory this computer's processes share,
// which another computer never sees.
bool onSharedFileSystem(const QString& databasePath)
{
    struct statfs status = {};
    if (::statfs(QFile::encodeName(QFileInfo(databasePath).absolutePath()).constData(), &status) != 0)
        return false;
    switch (static_cast<unsigned long>(status.f_type)) {
    case 0x6969UL: // NFS
    case 0x517BUL: // SMB
    case 0xFF534D42UL: // CIFS
    case 0xFE534D42UL: // SMB2
    case 0x5346414FUL: // AFS
    case 0x73757245UL: // Coda
    case 0x00C36400UL: // Ceph
    case 0x01021997UL: // 9P
        return true;
    default:
        return false;
    }
}

} // namespace

QHash<QString, std::shared_ptr<ZIndexCheckpointer>>& ZItemRepository::checkpointers()
{
    static QHash<QString, std::shared_ptr<ZIndexCheckpointer>> held;
    return held;
}

std::shared_ptr<ZIndexCheckpointer> ZItemRepository::connectionCheckpointer() const
{
    const std::lock_guard lock(connectionTablesLock());
    return checkpointers().value(m_connectionName);
}

bool ZItemRepository::useWriteAheadLog(const QSqlDatabase& db, const QString& databasePath)
{
    // Commits append to a log beside the file and return without waiting
    // for the disk: the log and the file are synced by the checkpoints of
    // a worker (ZIndexCheckpointer), never on the thread that writes.
    // Synced at checkpoints only, a crash or power cut may lose the last
    // commits, never the file's consistency: the index is made from the
    // item and board files, and the next start's reconcile writes again
    // whatever those commits held. Readers see the last commit while a
    // writer works, another program's writer included.
    // On a shared file system, and wherever the log cannot be made (a
    // folder the index may not create files in), the rollback journal
    // stays, synced at every commit as before.
    QSqlQuery mode(db);
    if (onSharedFileSystem(databasePath)) {
        mode.exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
        return false;
    }
    const bool on = mode.exec(QStringLiteral("PRAGMA journal_mode = WAL")) && mode.next()
        && mode.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
    mode.finish();
    if (!on) {
        qCInfo(lcDb).noquote() << "The index keeps its rollback journal:" << mode.lastError().text();
        return false;
    }
    QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
    QSqlQuery(db).exec(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
    // A log that a pass made large is cut back to this when it starts over.
    QSqlQuery(db).exec(QStringLiteral("PRAGMA journal_size_limit = %1").arg(logLimitBytes()));
    return true;
}

bool ZItemRepository::waitForCheckpointRounds(int rounds, int timeoutMs) const
{
    const std::shared_ptr<ZIndexCheckpointer> checkpointer = connectionCheckpointer();
    return checkpointer && checkpointer->waitForRounds(rounds, timeoutMs);
}

int ZItemRepository::checkpointRoundsEnded() const
{
    const std::shared_ptr<ZIndexCheckpointer> checkpointer = connectionCheckpointer();
    return checkpointer ? checkpointer->roundsEnded() : 0;
}

bool ZItemRepository::open(const QString& databasePath)
{
    if (QSqlDatabase::contains(m_connectionName)) {
        QSqlDatabase::database(m_connectionName, true);
    } else {
        QString error;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
            db.setDatabaseName(databasePath);
            if (db.open()) {
                qCInfo(lcDb).noquote() << "Database opened:" << databasePath;
                // A search of a large library touches a few thousand pages
                // spread over the whole file, more than SQLite's own page
                // cache keeps, so every search read them again through the
                // system. Reading the file mapped serves them from the
                // system's file cache with no copy and adds no private
                // memory; writes still go through SQLite's journal.
                QSqlQuery(db).exec(QStringLiteral("PRAGMA mmap_size = 2147418112"));
                // A window of the index pass dirties tens of megabytes of
                // pages; with SQLite's 2 MB cache they were written to the
                // log before the commit and read back from it, most of the
                // pass's time. The cap holds a window; pages read through
                // the mapping take no copy.
                QSqlQuery(db).exec(QStringLiteral("PRAGMA cache_size = -65536"));
                // The row writer's held values and the searches' sorts stay
                // in memory rather than in a temporary file.
                QSqlQuery(db).exec(QStringLiteral("PRAGMA temp_store = MEMORY"));
                if (useWriteAheadLog(db, databasePath)) {
                    auto checkpointer = std::make_shared<ZIndexCheckpointer>(databasePath);
                    // This connection's writes wait for the background
                    // fill's thread by being let in ahead of it.
                    auto turns = std::make_shared<ZIndexWriteTurns>();
                    turns->install(sqliteHandle(db));
                    const std::lock_guard lock(connectionTablesLock());
                    checkpointers().insert(m_connectionName, std::move(checkpointer));
                    writeTurns().insert(m_connectionName, std::move(turns));
                }
            } else {
                error = db.lastError().text();
                qCCritical(lcDb).noquote() << "Failed to open database:" << databasePath << error;
            }
        }
        if (!error.isEmpty()) {
            QSqlDatabase::removeDatabase(m_connectionName);
            const QString native = QDir::toNativeSeparators(databasePath);
            emit errorOccurred(tr("The item index %1 could not be opened (%2). Searching and the index stay "
                                  "unavailable: check that the folder %3 exists and that you may write to it, then "
                                  "start Zelmor again.")
                                   .arg(native, error, QDir::toNativeSeparators(QFileInfo(databasePath).absolutePath())));
            return false;
        }
    }
    {
        const std::lock_guard lock(connectionTablesLock());
        connectionRefCounts()[m_connectionName] += 1;
    }
    m_holdsConnection = true;
    m_readOnly = false;
    createSchema();
    migrateSchema();
    // A fill the last run left unfinished goes on from its mark.
    if (valueTextFillPending())
        scheduleValueTextFill();
    // The common texts of each field are chosen afresh and their lists
    // filled in the background.
    scheduleValueLackWork(true);
    return true;
}

bool ZItemRepository::openForReading(const QString& databasePath)
{
    // A reader from the start, opened or not: it may be made and let go on
    // any thread, and touches none of the writers' tables.
    m_readOnly = true;
    m_prepared.clear();
    std::shared_ptr<ZIndexRowWriter> writer;
    {
        const std::lock_guard lock(connectionTablesLock());
        writer = rowWriters().take(m_connectionName);
    }
    writer.reset();
    if (QSqlDatabase::contains(m_connectionName))
        QSqlDatabase::removeDatabase(m_connectionName);
    bool opened = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        db.setDatabaseName(databasePath);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        opened = db.open();
        if (opened) {
            // As the writer's connection reads it (see open()).
            QSqlQuery(db).exec(QStringLiteral("PRAGMA mmap_size = 2147418112"));
        } else {
            qCWarning(lcDb).noquote() << "Failed to open the index for reading:" << databasePath
                                      << db.lastError().text();
        }
    }
    if (!opened) {
        QSqlDatabase::removeDatabase(m_connectionName);
        return false;
    }
    {
        const std::lock_guard lock(connectionTablesLock());
        connectionRefCounts()[m_connectionName] += 1;
    }
    m_holdsConnection = true;
    m_readOnly = true;
    m_valueTextIndex = valueTextIndexComplete();
    return true;
}

namespace {

// A thread's reader of the index (see readerOnThisThread).
struct ThreadReader
{
    std::unique_ptr<ZItemRepository> repository;
    QString path;
    // The file it was opened on: an index made afresh at the same path
    // is another file, which this connection would not see.
    QDateTime born;
    quint64 inode = 0;
};

thread_local ThreadReader threadReader;

} // namespace

ZItemRepository* ZItemRepository::readerOnThisThread(const QString& databasePath)
{
    ThreadReader& reader = threadReader;
    static std::atomic<quint64> readers{0};
    const QFileInfo file(databasePath);
    if (databasePath.isEmpty() || !file.isFile()) {
        reader.repository.reset();
        return nullptr;
    }
    struct stat status = {};
    const quint64 inode
        = ::stat(QFile::encodeName(databasePath).constData(), &status) == 0 ? quint64(status.st_ino) : 0;
    const QDateTime born = file.birthTime().isValid() ? file.birthTime() : file.metadataChangeTime();
    if (reader.repository && reader.path == databasePath && reader.inode == inode && reader.born == born)
        return reader.repository.get();
    reader.repository.reset();
    auto repository = std::make_unique<ZItemRepository>(
        QStringLiteral("zm_index_reader_%1").arg(readers.fetch_add(1) + 1));
    if (!repository->openForReading(databasePath))
        return nullptr;
    reader = ThreadReader{std::move(repository), databasePath, born, inode};
    return reader.repository.get();
}

ZItemRepository::ReaderScope::ReaderScope()
    : m_before(threadReader.repository.get())
{ }

ZItemRepository::ReaderScope::~ReaderScope()
{
    if (threadReader.repository.get() != m_before)
        threadReader = ThreadReader();
}

QSqlDatabase ZItemRepository::database() const
{
    return QSqlDatabase::database(m_connectionName, true);
}

std::shared_ptr<QSqlQuery> ZItemRepository::preparedQuery(const QString& text)
{
    if (const auto found = m_prepared.constFind(text); found != m_prepared.cend())
        return *found;
    auto query = std::make_shared<QSqlQuery>(database());
    query->setForwardOnly(true);
    // A statement that does not compile is not kept: the next call tries
    // again, and its error is the caller's to read.
    if (!query->prepare(text))
        return query;
    // Searches of every shape each keep a few statements; a long session
    // of distinct ones starts afresh rather than keeping them all (a caller
    // still holding one keeps it until it is done).
    if (m_prepared.size() >= 64)
        m_prepared.clear();
    m_prepared.insert(text, query);
    return query;
}

QString ZItemRepository::databasePath() const
{
    if (!m_holdsConnection || !QSqlDatabase::contains(m_connectionName))
        return QString();
    return QSqlDatabase::database(m_connectionName, false).databaseName();
}

namespace {

// The index file's user_version and which of the text indexes' parts it has.
int valueTextState(const QSqlDatabase& db, QSet<QString>* present)
{
    int version = 0;
    {
        QSqlQuery read(db);
        if (read.exec(QStringLiteral("PRAGMA user_version")) && read.next())
            version = read.value(0).toInt();
    }
    QSqlQuery names(db);
    names.exec(
        QStringLiteral("SELECT name FROM sqlite_master WHERE name LIKE 'item_value%' OR name = 'value_text_fill'"));
    while (names.next())
        present->insert(names.value(0).toString());
    return version;
}

template <size_t N> bool allPresent(const QSet<QString>& present, const TableText (&parts)[N])
{
    for (const TableText& part : parts) {
        if (!present.contains(QString::fromLatin1(part.name)))
            return false;
    }
    return true;
}

// The trigram and pair indexes with their triggers and the fill's table.
bool textIndexesPresent(const QSet<QString>& present)
{
    return present.contains(QStringLiteral("value_text_fill")) && allPresent(present, valueTextTables)
        && allPresent(present, valueTextTriggers);
}

} // namespace

bool ZItemRepository::valueTextIndexComplete() const
{
    QSet<QString> present;
    const int version = valueTextState(database(), &present);
    return version == ValueTextVersion && textIndexesPresent(present) && allPresent(present, valueEntryTables)
        && allPresent(present, valueEntryTriggers);
}

QSet<QString> ZItemRepository::knownTables() const
{
    QSet<QString> names;
    for (const QString& table : database().tables(QSql::Tables))
        names.insert(table.toLower());
    return names;
}

QString ZItemRepository::valuesByFieldIndexText()
{
    return QStringLiteral("CREATE INDEX IF NOT EXISTS item_datags_by_field ON item_datags(datag_key, value, item_key)");
}

void ZItemRepository::createSchema()
{
    const QSet<QString> present = knownTables();
    QSqlDatabase db = database();
    for (const TableText& table : tableTexts) {
        if (!present.contains(QString::fromLatin1(table.name))) {
            QSqlQuery query(db);
            query.exec(QString::fromLatin1(table.create));
        }
    }
    // Searches read the values of one field; this index holds them in field
    // order, so a search reads it alone. It is ours, not one of the six
    // tables, and SQLite keeps it in step with every write. A rebuild's
    // items step makes it afresh at its end (dropValuesByFieldIndex); an
    // index file left without it by a program stopped in that step gets it
    // here.
    QSqlQuery(db).exec(valuesByFieldIndexText());
    // Where the fill of the text indexes stands while one is under way; no
    // row when none is (see fillValueTextIndex).
    QSqlQuery(db).exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS value_text_fill(id INTEGER PRIMARY KEY CHECK(id = 1), upto INTEGER NOT NULL)"));
    // Where the background fill of the entry index stands, for an index made
    // before it; no row once it is complete.
    QSqlQuery(db).exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS value_entries_fill(id INTEGER PRIMARY KEY CHECK(id = 1), upto INTEGER NOT NULL)"));
    ensureValueTextIndex();
    ensureValueLackLists();
    // What choosing among the items needs beyond the six tables, for each
    // row written here: whether the item has an icon of its own, and the
    // time of the file the row was made from when it can be taken for that
    // file (0 when not). Ours too; it leaves with its items row.
    QSqlQuery(db).exec(QStringLiteral("CREATE TABLE IF NOT EXISTS item_glance(item_key INTEGER PRIMARY KEY, "
                                      "settled_time INTEGER NOT NULL, custom_icon INTEGER NOT NULL)"));
    QSqlQuery(db).exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS item_glance_delete AFTER DELETE ON items BEGIN "
                                      "DELETE FROM item_glance WHERE item_key = old.item_key; END"));
}

// Substring searches of values read two indexes of the value texts instead
// of every value row: a trigram index for terms of three characters or
// more, and an index of character pairs for two-letter terms. Neither keeps
// a copy of the texts (item_datags is their content) and triggers keep them
// in step with every write to item_datags, ours or another program's. An
// index made before them, or with other ones, gets them here, and the rows
// already there enter them in the background (see fillValueTextIndex).
// Beside them, the entry index of delimited values, kept by triggers of its
// own and filled from the rows there in the background.
// Without FTS5 in SQLite the searches scan as before.
void ZItemRepository::ensureValueTextIndex()
{
    QSqlDatabase db = database();
    // A REPLACE deletes the row it replaces; only with recursive triggers
    // does that delete reach the indexes.
    QSqlQuery(db).exec(QStringLiteral("PRAGMA recursive_triggers = ON"));
    if (valueTextIndexComplete()) {
        m_valueTextIndex = true;
        return;
    }
    m_valueTextIndex = false;
    QSet<QString> present;
    const int version = valueTextState(db, &present);
    // Text indexes of this version or of the two before are kept as they
    // are, filled or being filled: only what those lacked is made.
    const bool keepTextIndexes = (version == ValueTextVersion || version == LackListsBeforeVersion
                                     || version == EntriesBeforeVersion)
        && textIndexesPresent(present);
    // An entry index of this version or the one before is complete and
    // kept as it is.
    const bool keepEntries = keepTextIndexes && version != EntriesBeforeVersion
        && allPresent(present, valueEntryTables) && allPresent(present, valueEntryTriggers);
    WriteBatch batch(db);
    QSqlQuery query(db);
    bool made = true;
    // Made afresh, whatever part of them is there: a missing trigger may
    // have let writes pass unseen.
    if (!keepTextIndexes) {
        for (const char* drop : earlierValueTextDrops)
            QSqlQuery(db).exec(QString::fromLatin1(drop));
        for (const TableText& trigger : valueTextTriggers)
            QSqlQuery(db).exec(QStringLiteral("DROP TRIGGER IF EXISTS ") + QString::fromLatin1(trigger.name));
        for (const TableText& table : valueTextTables) {
            QSqlQuery(db).exec(QStringLiteral("DROP TABLE IF EXISTS ") + QString::fromLatin1(table.name));
            if (made)
                made = query.exec(QString::fromLatin1(table.create));
        }
        for (const TableText& trigger : valueTextTriggers) {
            if (made)
                made = query.exec(QString::fromLatin1(trigger.create));
        }
        // The rows already there enter them in the background, from the
        // first (a new index has none).
        if (made) {
            made = query.exec(QStringLiteral("INSERT OR REPLACE INTO value_text_fill(id, upto) SELECT 1, 0 WHERE "
                                             "EXISTS (SELECT 1 FROM item_datags)"));
        }
    }
    // The entry index is made afresh in every other case.
    if (!keepEntries) {
        for (const TableText& trigger : valueEntryTriggers)
            QSqlQuery(db).exec(QStringLiteral("DROP TRIGGER IF EXISTS ") + QString::fromLatin1(trigger.name));
        QSqlQuery(db).exec(QStringLiteral("DROP TABLE IF EXISTS item_value_entries"));
        for (const TableText& table : valueEntryTables) {
            if (made)
                made = query.exec(QString::fromLatin1(table.create));
        }
    }
    // The triggers keep the entries from now on; those of the rows already
    // there are entered in the background (see fillValueEntries), and until
    // then delimited searches split the values themselves.
    for (const TableText& trigger : valueEntryTriggers) {
        if (made && !keepEntries)
            made = query.exec(QString::fromLatin1(trigger.create));
    }
    if (made && !keepEntries) {
        made = query.exec(QStringLiteral("INSERT OR REPLACE INTO value_entries_fill(id, upto) SELECT 1, 0 WHERE "
                                         "EXISTS (SELECT 1 FROM item_datags)"));
    }
    if (made)
        made = query.exec(QStringLiteral("PRAGMA user_version = %1").arg(ValueTextVersion));
    if (!made) {
        qCWarning(lcDb).noquote() << "The value text index could not be made; searches scan every value:"
                                  << query.lastError().text();
        if (batch.began()) {
            batch.rollback();
        } else {
            // Triggers without their index would refuse every value write.
            for (const TableText& trigger : valueTextTriggers)
                QSqlQuery(db).exec(QStringLiteral("DROP TRIGGER IF EXISTS ") + QString::fromLatin1(trigger.name));
            for (const TableText& trigger : valueEntryTriggers)
                QSqlQuery(db).exec(QStringLiteral("DROP TRIGGER IF EXISTS ") + QString::fromLatin1(trigger.name));
        }
        return;
    }
    qCInfo(lcDb) << "Made the value text index";
    m_valueTextIndex = true;
}

bool ZItemRepository::valueEntriesComplete()
{
    std::shared_ptr<QSqlQuery> query = preparedQuery(QStringLiteral("SELECT 1 FROM value_entries_fill"));
    const bool pending = query->exec() && query->next();
    query->finish();
    return !pending;
}

bool ZItemRepository::fillValueEntries(int maxRows)
{
    QSqlDatabase db = database();
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral(
            "SELECT upto, (SELECT coalesce(max(rowid), 0) FROM item_datags) FROM value_entries_fill"))
        || !query.next())
        return false;
    const qint64 upto = query.value(0).toLongLong();
    const qint64 last = query.value(1).toLongLong();
    query.finish();
    const qint64 to = qMin(last, upto + qMax(1, maxRows));
    // All of the step or nothing: the mark moves, or leaves the index, with
    // the entries it stands for.
    if (!query.exec(QStringLiteral("SAVEPOINT value_entries_fill_step")))
        return false;
    QSqlQuery fill(db);
    bool done = fill.prepare(QString::fromLatin1(fillEntriesText));
    fill.addBindValue(upto);
    fill.addBindValue(to);
    done = done && fill.exec();
    if (done) {
        done = to >= last ? query.exec(QStringLiteral("DELETE FROM value_entries_fill"))
                          : query.exec(QStringLiteral("UPDATE value_entries_fill SET upto = %1").arg(to));
    }
    if (!done) {
        qCWarning(lcDb).noquote() << "Filling the entry index failed; delimited searches split the values:"
                                  << fill.lastError().text() << query.lastError().text();
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK TO value_entries_fill_step"));
    }
    QSqlQuery(db).exec(QStringLiteral("RELEASE value_entries_fill_step"));
    return done && to < last;
}

bool ZItemRepository::valueTextFillPending() const
{
    QSqlQuery query(database());
    return query.exec(QStringLiteral("SELECT 1 FROM value_text_fill")) && query.next();
}

void ZItemRepository::restartValueTextFill()
{
    if (!m_valueTextIndex)
        return;
    // Emptied, and every row counts as not yet in them: clearing the value
    // rows next costs no work in the indexes, and the fill enters the rows
    // written from now on.
    QSqlDatabase db = database();
    WriteBatch batch(db);
    QSqlQuery query(db);
    // All or nothing, also inside the transaction of a pass.
    if (!query.exec(QStringLiteral("SAVEPOINT value_text_restart")))
        return;
    if (!query.exec(QStringLiteral("INSERT OR REPLACE INTO value_text_fill(id, upto) VALUES(1, 0)"))
        || !query.exec(QStringLiteral("INSERT INTO item_value_grams(item_value_grams) VALUES('delete-all')"))
        || !query.exec(QStringLiteral("INSERT INTO item_value_pairs(item_value_pairs) VALUES('delete-all')"))) {
        qCWarning(lcDb).noquote() << "Emptying the text indexes failed:" << query.lastError().text();
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK TO value_text_restart"));
    }
    QSqlQuery(db).exec(QStringLiteral("RELEASE value_text_restart"));
}

void ZItemRepository::deferValueTextFill()
{
    if (!m_valueTextIndex)
        return;
    // The rows there now stay in the indexes and the triggers keep them;
    // the rows written from here on wait for the fill. A fill already under
    // way keeps its own mark, which is lower.
    QSqlQuery query(database());
    if (!query.exec(QStringLiteral("INSERT INTO value_text_fill(id, upto) SELECT 1, coalesce(max(rowid), 0) FROM "
                                   "item_datags WHERE NOT EXISTS (SELECT 1 FROM value_text_fill)")))
        qCWarning(lcDb).noquote() << "Leaving new values to the fill failed; they are indexed as written:"
                                  << query.lastError().text();
}

int ZItemRepository::fillValueTextIndex(int maxRows)
{
    if (!m_valueTextIndex)
        return 0;
    // Each step commits on its own (unless a pass holds the transaction):
    // what is filled stays filled when the program quits, and the next
    // start goes on from the mark.
    const QSqlDatabase db = database();
    WriteBatch batch(db);
    return fillValueTextStep(db, maxRows);
}

int ZItemRepository::fillValueTextStep(const QSqlDatabase& db, int maxRows)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT upto FROM value_text_fill")) || !query.next())
        return 0;
    const qint64 upto = query.value(0).toLongLong();
    query.finish();
    query.prepare(QStringLiteral("SELECT rowid, value FROM item_datags WHERE rowid > ? ORDER BY rowid LIMIT ?"));
    query.addBindValue(upto);
    query.addBindValue(qMax(1, maxRows));
    if (!query.exec())
        return 0;
    QByteArray rows = "[";
    qint64 last = upto;
    int count = 0;
    QString words;
    while (query.next()) {
        last = query.value(0).toLongLong();
        const bool known = ZIndexItemRow::pairWords(query.value(1).toString(), &words);
        if (count++ > 0)
            rows += ',';
        rows += '[' + QByteArray::number(last) + ',';
        // The words are hex digits and spaces, or "long": nothing to escape.
        rows += known && !words.isNull() ? '"' + words.toLatin1() + '"' : QByteArray("null");
        rows += known ? ",1]" : ",0]";
    }
    rows += ']';
    query.finish();
    // All of the step or nothing, also inside the transaction of a pass.
    if (!query.exec(QStringLiteral("SAVEPOINT value_text_fill_step")))
        return 0;
    bool done = true;
    QString error;
    if (count == 0) {
        // Every row is in: the triggers keep them all from now on.
        done = query.exec(QStringLiteral("DELETE FROM value_text_fill"));
    } else {
        QSqlQuery grams(db);
        QSqlQuery pairs(db);
        QSqlQuery mark(db);
        done = grams.prepare(QString::fromLatin1(fillGramsText)) && pairs.prepare(QString::fromLatin1(fillPairsText))
            && mark.prepare(QStringLiteral("UPDATE value_text_fill SET upto = ?"));
        grams.addBindValue(upto);
        grams.addBindValue(last);
        pairs.addBindValue(QString::fromLatin1(rows));
        mark.addBindValue(last);
        done = done && grams.exec() && pairs.exec() && mark.exec();
        if (!done)
            error = grams.lastError().text() + u' ' + pairs.lastError().text() + u' ' + mark.lastError().text();
    }
    if (!done) {
        qCWarning(lcDb).noquote() << "Filling the text indexes failed; searches scan the rows not yet in them:"
                                  << error << query.lastError().text();
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK TO value_text_fill_step"));
    }
    QSqlQuery(db).exec(QStringLiteral("RELEASE value_text_fill_step"));
    return done ? count : 0;
}

void ZItemRepository::migrateSchema()
{
    QSqlDatabase db = database();
    const QSqlRecord items = db.record(QStringLiteral("items"));
    if (!items.isEmpty() && !items.contains(QStringLiteral("last_modified"))) {
        QSqlQuery(db).exec(QStringLiteral("ALTER TABLE items ADD COLUMN last_modified INTEGER DEFAULT 0"));
        qCInfo(lcDb) << "migrateSchema: added last_modified column to items table";
    }
    if (!items.isEmpty() && !items.contains(QStringLiteral("template_ref"))) {
        QSqlQuery(db).exec(QStringLiteral("ALTER TABLE items ADD COLUMN template_ref VARCHAR DEFAULT ''"));
        qCInfo(lcDb) << "migrateSchema: added template_ref column to items table";
    }
    const QSqlRecord envs = db.record(QStringLiteral("environment_names"));
    if (!envs.isEmpty() && !envs.contains(QStringLiteral("last_modified"))) {
        QSqlQuery(db).exec(QStringLiteral("ALTER TABLE environment_names ADD COLUMN last_modified INTEGER DEFAULT 0"));
        qCInfo(lcDb) << "migrateSchema: added last_modified column to environment_names table";
    }
}

void ZItemRepository::recreateTables(const QStringList& tables, bool secondItemDatagsForm)
{
    // Held values of items about to go would come back at the next flush.
    flushHeldValues();
    const QSet<QString> present = knownTables();
    QSqlDatabase db = database();
    // Emptied at once, so that clearing the value rows has no entries left
    // to take one by one.
    if (tables.contains(QLatin1String("item_datags")) && present.contains(QStringLiteral("item_value_entries")))
        QSqlQuery(db).exec(QStringLiteral("DELETE FROM item_value_entries"));
    if (tables.contains(QLatin1String("item_datags")) && present.contains(QStringLiteral("value_lacking")))
        QSqlQuery(db).exec(QStringLiteral("DELETE FROM value_lacking"));
    for (const QString& name : tables) {
        QSqlQuery query(db);
        if (present.contains(name)) {
            query.exec(QStringLiteral("DELETE FROM ") + name);
            continue;
        }
        if (secondItemDatagsForm && name == QLatin1String("item_datags")) {
            query.exec(QStringLiteral("CREATE TABLE item_datags(item_key INTEGER, datag_key INTEGER, value VARCHAR, "
                                      "decoration BLOB, UNIQUE(item_key,datag_key))"));
            continue;
        }
        for (const TableText& table : tableTexts) {
            if (name == QLatin1String(table.name))
                query.exec(QString::fromLatin1(table.create));
        }
    }
}

QString ZItemRepository::envKey(const QString& envPath) const
{
    const QString name = QFileInfo(envPath).completeBaseName();
    if (name == QLatin1String("Untitled"))
        return QString();
    QSqlQuery query(database());
    query.prepare(QStringLiteral("SELECT env_key FROM environment_names WHERE env_name = ?"));
    query.addBindValue(name);
    if (query.exec() && query.next())
        return query.value(0).toString();
    return QString();
}

QByteArray ZItemRepository::pixmapToBlob(const QList<QVariant>& pictures) const
{
    return ZIndexPictures::blobOf(pictures);
}
