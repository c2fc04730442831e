// Items that no environment places, and removing them with their data files.
#include "ZItemRepository.h"

#include "ZDataRoot.h"
#include "ZLogging.h"
#include "ZPathUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Whether a target names a file the library stores for its items: a bare,
// safe file name of a plain file directly in itm/data. Any other target (the
// user's own documents, "../" paths, URLs, paths with variables) is never a
// file the index hands out for deletion.
bool isStoredDataFile(const QDir& dataFolder, const QString& target)
{
    if (!ZPathUtils::isSafeFileName(target))
        return false;
    const QFileInfo info(dataFolder.filePath(target));
    return info.isFile() && QFileInfo(info.absolutePath()) == QFileInfo(dataFolder.absolutePath());
}

} // namespace

void ZItemRepository::setShownItemsProvider(ShownItemsProvider provider)
{
    m_shownItems = std::move(provider);
}

QSet<QString> ZItemRepository::shownItems() const
{
    return m_shownItems ? m_shownItems() : QSet<QString>();
}

QList<QString> ZItemRepository::unusedItemFilenames()
{
    // A board's rows still on their way would leave the items it places
    // looking unused, and "remove unused items" would delete them.
    finishEnvironmentRows();
    QList<QString> names;
    QSqlQuery query(database());
    if (!query.exec(QStringLiteral("SELECT items.filename FROM items WHERE item_key NOT IN (SELECT DISTINCT item_key "
                                   "FROM environment_items)"))) {
        // The failure reaches the board.
        emit errorOccurred(query.lastError().text());
        return names;
    }
    const QSet<QString> shown = shownItems();
    while (query.next()) {
        const QString name = query.value(0).toString();
        if (!shown.contains(name))
            names.append(name);
    }
    return names;
}

void ZItemRepository::removeItemRows(const QStringList& names)
{
    // Held values of items about to go would come back at the next flush.
    flushHeldValues();
    QSqlDatabase db = database();
    QSqlQuery remove(db);
    remove.prepare(QStringLiteral("DELETE FROM items WHERE filename = ?"));
    for (const QString& name : names) {
        remove.bindValue(0, name);
        remove.exec();
    }
    QSqlQuery(db).exec(QStringLiteral("DELETE FROM item_datags WHERE item_key NOT IN (SELECT item_key FROM items)"));
}

QList<QString> ZItemRepository::removeUnusedItems(const QList<QString>& itemFilenames)
{
    QList<QString> result;
    if (itemFilenames.isEmpty())
        return result;
    // Only names that are unused now: a window may show an item, or an
    // environment may have been saved with it, since the list was made.
    const QList<QString> unusedNow = unusedItemFilenames();
    const QSet<QString> unused(unusedNow.cbegin(), unusedNow.cend());
    QStringList names;
    for (const QString& name : itemFilenames) {
        if (unused.contains(name))
            names.append(name);
    }
    if (names.isEmpty())
        return result;

    WriteBatch batch(database());
    QSqlDatabase db = database();
    QStringList targets;
    {
        QSqlQuery select(db);
        select.prepare(QStringLiteral("SELECT target FROM items WHERE filename = ?"));
        for (const QString& name : names) {
            select.bindValue(0, name);
            if (select.exec() && select.next()) {
                const QString target = select.value(0).toString();
                if (!target.isEmpty())
                    targets.append(target);
            }
        }
    }
    removeItemRows(names);
    const QDir dataFolder = libraryFolder(QStringLiteral("itm/data"));
    QSqlQuery count(db);
    count.prepare(QStringLiteral("SELECT COUNT(*) FROM items WHERE target = ?"));
    for (const QString& target : targets) {
        count.bindValue(0, target);
        if (!count.exec() || !count.next() || count.value(0).toInt() != 0)
            continue;
        if (result.contains(target))
            continue;
        if (isStoredDataFile(dataFolder, target))
            result.append(target);
    }
    return result;
}

QList<QString> ZItemRepository::removeUnusedItems()
{
    const QList<QString> unused = unusedItemFilenames();
    {
        WriteBatch batch(database());
        removeItemRows(unused);
    }
    const QString dataPath = QDir(ZM::dataRoot()).filePath(QStringLiteral("itm/data"));
    QDir dataFolder(dataPath);
    if (!dataFolder.exists())
        return {};
    QStringList files = dataFolder.entryList({QStringLiteral("*.*")}, QDir::Files, QDir::NoSort);
    QSqlQuery targets(database());
    if (targets.exec(QStringLiteral("SELECT DISTINCT target FROM items"))) {
        while (targets.next()) {
            const qsizetype at = files.indexOf(targets.value(0).toString());
            if (at >= 0)
                files.removeAt(at);
        }
    }
    return files;
}

ZItemRepository::Removal ZItemRepository::deleteUnusedItems(const QList<QString>& itemFilenames)
{
    Removal removal;
    const QList<QString> unusedNow = unusedItemFilenames();
    const QSet<QString> unused(unusedNow.cbegin(), unusedNow.cend());
    QStringList names;
    for (const QString& name : itemFilenames) {
        if (unused.contains(name) && ZPathUtils::isSafeFileName(name + QStringLiteral(".itm")) && !names.contains(name))
            names.append(name);
    }
    const QDir itemFolder = libraryFolder(QStringLiteral("itm"));
    for (const QString& name : names) {
        const QString path = itemFolder.filePath(name + QStringLiteral(".itm"));
        if (QFileInfo::exists(path) && !QFile::remove(path)) {
            qCWarning(lcDb).noquote() << "deleteUnusedItems: could not delete" << path;
            removal.failedFiles.append(path);
        }
        removal.removedItems.append(name);
    }
    const QDir dataFolder = libraryFolder(QStringLiteral("itm/data"));
    for (const QString& target : removeUnusedItems(names)) {
        const QString path = dataFolder.filePath(target);
        if (QFile::remove(path)) {
            removal.deletedDataFiles.append(target);
        } else {
            qCWarning(lcDb).noquote() << "deleteUnusedItems: could not delete" << path;
            removal.failedFiles.append(path);
        }
    }
    return removal;
}
