// Single changes to the index while the program runs: items saved, placements
// added and removed, environments saved, renames, unused items.
#include "ZItemRepository.h"

#include "ZDataRoot.h"
#include "ZEnvJsonApi.h"
#include "ZIndexItemRows.h"
#include "ZIndexRowWriter.h"
#include "ZItem.h"
#include "ZLogging.h"
#include "ZPathUtils.h"

#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Only builds the path and checks nothing, so a name taken from outside must pass isSafeFileName
// before the result is used.
QString itemFilePath(const QString& name)
{
    return libraryFolder(QStringLiteral("itm")).filePath(name + QStringLiteral(".itm"));
}

void rewriteEnvFile(const QString& path, const QString& oldName, const QString& newName)
{
    const QHash<QString, QString> renames{{oldName, newName}};
    // A failure is only logged, so a caller looping over many boards goes on to the next file.
    if (!ZEnvJsonApi::renameReferences(path, renames, QString(), QString(), nullptr))
        qCWarning(lcDb).noquote() << "rewriteEnvReferences: cannot rewrite" << path;
}

} // namespace

// Looks the name up in the index and, where it has no row, indexes the item from its .itm file and
// looks again. Returns -1 when neither way gives a key, so callers must test for a negative value
// before using it.
int ZItemRepository::resolveItemKey(const QString& itemFilename)
{
    // Compiled once: a board's registration asks it for every item placed.
    const auto select = [this, &itemFilename]() -> int {
        const std::shared_ptr<QSqlQuery> query
            = preparedQuery(QStringLiteral("SELECT item_key FROM items WHERE filename=?"));
        query->bindValue(0, itemFilename);
        // A failed query and a missing row both become -1, which sends either case to the .itm
        // file below.
        const int key = query->exec() && query->next() ? query->value(0).toInt() : -1;
        // The statement is kept for the next call, so its cursor is closed here. Left open, it
        // would still be reading items while upsertItem below writes to that table.
        query->finish();
        return key;
    };
    int key = select();
    if (key >= 0)
        return key;
    // Names come from environment files; only a safe name may become a path.
    if (ZPathUtils::isSafeFileName(itemFilename + QStringLiteral(".itm"))
        && QFileInfo::exists(itemFilePath(itemFilename))) {
        ZItem item(itemFilename);
        upsertItem(&item);
        // The database assigns the key during the write, so it is read back by name.
        key = select();
        if (key >= 0)
            return key;
    }
    qCWarning(lcDb).noquote() << "resolveItemKey: no indexed item and no .itm on disk for" << itemFilename;
    return -1;
}

void ZItemRepository::upsertItem(ZItem* item)
{
    if (item)
        writeItemRow(ZIndexItemRow::fromItem(*item));
}

// One writer per connection name. The table itself takes no lock, so callers hold
// connectionTablesLock() while they read or change it.
QHash<QString, std::shared_ptr<ZIndexRowWriter>>& ZItemRepository::rowWriters()
{
    static QHash<QString, std::shared_ptr<ZIndexRowWriter>> writers;
    return writers;
}

ZIndexRowWriter& ZItemRepository::rowWriter()
{
    // The table is shared with other threads' connections, under its lock;
    // this connection's entry is this thread's alone, so the writer stays
    // while the table holds it.
    std::shared_ptr<ZIndexRowWriter> writer;
    {
        const std::lock_guard lock(connectionTablesLock());
        writer = rowWriters().value(m_connectionName);
    }
    // A writer that is not ready is replaced only when it holds no values; replacing it earlier
    // would drop values not yet flushed.
    if (!writer || (!writer->isReady() && !writer->holdsValues())) {
        auto made = std::make_shared<ZIndexRowWriter>(database());
        {
            const std::lock_guard lock(connectionTablesLock());
            rowWriters().insert(m_connectionName, made);
        }
        // The replaced writer moves into `made` and is released at the end of this block, after
        // the lock has been given up.
        writer.swap(made);
    }
    return *writer;
}

// The batch is opened before the writer is fetched and stays open until the write returns.
void ZItemRepository::writeItemRow(const ZIndexItemRow& row, bool hold)
{
    WriteBatch batch(database());
    rowWriter().write(row, hold);
}

// Looks up this connection's writer without making one: where none exists, nothing is held. The
// copied pointer keeps the writer alive while it flushes outside the lock.
void ZItemRepository::flushHeldValues()
{
    std::shared_ptr<ZIndexRowWriter> writer;
    {
        const std::lock_guard lock(connectionTablesLock());
        writer = rowWriters().value(m_connectionName);
    }
    if (writer)
        writer->flush();
}

// Records a placement at once, without waiting for the board to be saved. A board without a key in
// the index is left alone, since there is no row to attach the item to.
void ZItemRepository::addItemToEnv(const QString& itemFilename, const QString& envPath)
{
    const QString env = envKey(envPath);
    if (env.isEmpty())
        return;
    // What the window placed stands over rows of the board still on their way.
    noteEnvironmentEdit(env.toLongLong(), itemFilename);
    // This may add the item's own row first, when only its .itm file exists so far.
    const int item = resolveItemKey(itemFilename);
    if (item < 0)
        return;
    QSqlQuery query(database());
    query.prepare(QStringLiteral("INSERT OR IGNORE INTO environment_items(env_key, item_key) VALUES(?, ?)"));
    query.addBindValue(env.toLongLong());
    query.addBindValue(item);
    query.exec();
}

void ZItemRepository::removeItemFromEnv(const QString& itemFilename, const QString& envPath)
{
    // The edit matters only while board rows are waiting to be written; otherwise the key look-up
    // is spared.
    if (!m_envRows.empty()) {
        const QString env = envKey(envPath);
        if (!env.isEmpty())
            noteEnvironmentEdit(env.toLongLong(), itemFilename);
    }
    QSqlQuery query(database());
    // Both keys are found inside the statement, so an unknown board or item gives NULL, matches no
    // row and deletes nothing.
    query.prepare(QStringLiteral("DELETE FROM environment_items WHERE env_key=(SELECT env_key FROM environment_names "
                                 "WHERE env_name=?) AND item_key=(SELECT item_key FROM items WHERE filename=?)"));
    query.addBindValue(QFileInfo(envPath).completeBaseName());
    query.addBindValue(itemFilename);
    query.exec();
}

// The key of a board's row, the row made first where the board has none;
// empty for an unsaved board and where no key could be had.
QString ZItemRepository::namedEnvironmentKey(const QString& envPath, const char* caller)
{
    // The index knows a board by its file name without folder and last suffix: "boards/a.b.env"
    // becomes "a.b".
    const QString name = QFileInfo(envPath).completeBaseName();
    if (name == QLatin1String("Untitled"))
        return QString();
    QSqlQuery insert(database());
    insert.prepare(QStringLiteral("INSERT OR IGNORE INTO environment_names(env_name) VALUES(?)"));
    insert.addBindValue(name);
    insert.exec();
    // The key is read back instead of taken from the insert, because an ignored insert adds no row
    // when the board already has one.
    const QString key = envKey(envPath);
    if (key.isEmpty())
        qCWarning(lcDb).noquote() << caller << ": could not resolve env_key for" << name;
    return key;
}

QList<QString> ZItemRepository::envsContainingItem(const QString& itemFilename)
{
    // Boards whose rows are still waiting would otherwise be missing from the answer.
    finishEnvironmentRows();
    QList<QString> names;
    QSqlQuery query(database());
    query.prepare(QStringLiteral(
        "SELECT environment_names.env_name FROM environment_names INNER JOIN environment_items ON "
        "environment_names.env_key = environment_items.env_key INNER JOIN items ON environment_items.item_key = "
        "items.item_key WHERE items.filename = ?"));
    query.addBindValue(itemFilename);
    if (!query.exec())
        return names;
    while (query.next())
        names.append(query.value(0).toString());
    return names;
}

QHash<QString, ZItemRepository::ItemFacts> ZItemRepository::itemFacts() const
{
    QHash<QString, ItemFacts> facts;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    // A row another writer changed since this program wrote its glance
    // holds another time than the glance.
    if (!query.exec(
            QStringLiteral("SELECT i.filename, i.last_modified, g.settled_time, i.target_type, "
                           "i.template_ref, g.custom_icon FROM items i LEFT JOIN item_glance g USING(item_key)")))
        return facts;
    while (query.next()) {
        ItemFacts row;
        const qint64 recorded = query.value(1).toLongLong();
        // The null test comes first because a missing glance reads as 0 and would match a recorded
        // time of 0. With 500 recorded and 400 in the glance, fileTime and customIcon keep their
        // defaults.
        if (!query.value(2).isNull() && query.value(2).toLongLong() == recorded) {
            row.fileTime = recorded;
            row.customIcon = query.value(5).toInt() != 0;
        }
        row.targetType = query.value(3).toString();
        row.templateRef = query.value(4).toString();
        facts.insert(query.value(0).toString(), std::move(row));
    }
    return facts;
}

// Changes only the name in the index. Placements refer to item_key and so survive; board files
// need rewriteEnvReferences.
void ZItemRepository::renameItem(const QString& oldFilename, const QString& newFilename)
{
    QSqlQuery query(database());
    query.prepare(QStringLiteral("UPDATE items SET filename = ? WHERE filename = ?"));
    query.addBindValue(newFilename);
    query.addBindValue(oldFilename);
    // An update that matches no row also succeeds, so the info line does not prove that a row
    // changed.
    if (query.exec())
        qCInfo(lcDb).noquote() << "renameItem:" << oldFilename << "->" << newFilename;
    else
        qCWarning(lcDb).noquote() << "renameItem failed:" << oldFilename << "->" << newFilename
                                  << query.lastError().text();
}

void ZItemRepository::rewriteEnvReferences(const QString& oldName, const QString& newName)
{
    rewriteEnvReferences(oldName, newName, libraryFolder(QStringLiteral("env")));
}

void ZItemRepository::rewriteEnvReferences(const QString& oldName, const QString& newName, const QDir& folder)
{
    // Only boards directly in the folder are listed; subfolders are not entered.
    const QStringList files = folder.entryList({QStringLiteral("*.env")}, QDir::Files, QDir::NoSort);
    for (const QString& file : files)
        rewriteEnvFile(folder.filePath(file), oldName, newName);
}

void ZItemRepository::rewriteEnvReferences(
    const QString& oldName, const QString& newName, const QList<QString>& envNames)
{
    rewriteEnvReferences(oldName, newName, envNames, libraryFolder(QStringLiteral("env")));
}

// Takes board names without the suffix, the form envsContainingItem returns, and touches only
// those files.
void ZItemRepository::rewriteEnvReferences(
    const QString& oldName, const QString& newName, const QList<QString>& envNames, const QDir& folder)
{
    for (const QString& env : envNames) {
        // A name that is not a plain file name would reach outside the folder.
        if (!ZPathUtils::isSafeFileName(env + QStringLiteral(".env"))) {
            qCWarning(lcDb).noquote() << "rewriteEnvReferences: cannot rewrite" << env;
            continue;
        }
        rewriteEnvFile(folder.filePath(env + QStringLiteral(".env")), oldName, newName);
    }
}
