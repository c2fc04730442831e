/*
 * Renaming runs in two phases: `renameFiles` changes the disk, and `adoptInApp` then brings the
 * index and the item store in line. On disk, `refusalReason` is asked first, then the item file is
 * moved, then the environments are rewritten, and the web archive goes last. Only a refusal or a
 * failed move of the item file ends in an error; trouble after that becomes a warning, and nothing
 * is rolled back. `adoptInApp` makes no checks of its own, so it belongs after a result whose `ok`
 * is true. The overloads without folders fill in the library's own.
 */
#include "ZItemRename.h"

#include "ZDataRoot.h"
#include "ZEnvJsonApi.h"
#include "ZItem.h"
#include "ZItemRepository.h"
#include "ZLogging.h"
#include "ZPathUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace {

// Appends without looking at the name: "Note.itm" would become "Note.itm.itm", which is why
// `refusalReason` turns away new names that already carry a suffix.
QString itm(const QString& name)
{
    return name + QStringLiteral(".itm");
}

// Plain "*.env" files of the folder, whatever the letter case of the
// suffix, sorted by name.
QStringList envFiles(const QDir& folder)
{
    return folder.entryList({QStringLiteral("*.env")}, QDir::Files, QDir::Name);
}

} // namespace

QString ZItemRename::refusalReason(const QString& oldName, const QString& newName, const QDir& itemFolder)
{
    // The old name becomes a path as much as the new one: "../x" or
    // "templates/T" must not reach a file outside the item folder.
    if (oldName.isEmpty() || !ZPathUtils::isSafeFileName(itm(oldName))
        || !QFileInfo::exists(itemFolder.filePath(itm(oldName))))
        return QStringLiteral("item not found: '%1'").arg(oldName);
    if (newName.isEmpty())
        return QStringLiteral("'newName' is required — the item's new file name, without .itm");
    if (newName.endsWith(QLatin1String(".itm"), Qt::CaseInsensitive)
        || newName.endsWith(QLatin1String(".env"), Qt::CaseInsensitive))
        return QStringLiteral("'%1' includes the file extension — give the name without .itm").arg(newName);
    // The name is tested with its suffix on, as it would stand on disk.
    if (!ZPathUtils::isSafeFileName(itm(newName)))
        return QStringLiteral("'%1' is not a usable file name (no folders, drive letters, \"..\", leading dot or "
                              "control characters)")
            .arg(newName);
    // Must come before the comparison that ignores case, which an identical name would also match,
    // giving the wrong reason.
    if (newName == oldName)
        return QStringLiteral("the item is already named '%1'").arg(newName);
    // "note" for "Note" is caught here because, where the file system ignores case, the existence
    // test below would find the item's own file and report it as another item.
    if (newName.compare(oldName, Qt::CaseInsensitive) == 0)
        return QStringLiteral(
            "'%1' differs from the current name only in letter case, which the file system treats as the same "
            "name")
            .arg(newName);
    if (QFileInfo::exists(itemFolder.filePath(itm(newName))))
        return QStringLiteral("an item named '%1' already exists — renaming would overwrite it. Choose another name.")
            .arg(newName);
    return QString();
}

QString ZItemRename::refusalReason(const QString& oldName, const QString& newName)
{
    return refusalReason(oldName, newName, libraryFolder(QStringLiteral("itm")));
}

QStringList ZItemRename::envsReferencing(const QString& itemName, const QDir& envFolder)
{
    QStringList names;
    const QSet<QString> items{itemName};
    for (const QString& file : envFiles(envFolder)) {
        // Only the last suffix is cut: "a.b.env" is listed as "a.b".
        if (ZEnvJsonApi::referencesItems(envFolder.filePath(file), items))
            names.append(QFileInfo(file).completeBaseName());
    }
    return names;
}

QStringList ZItemRename::envsReferencing(const QString& itemName)
{
    return envsReferencing(itemName, libraryFolder(QStringLiteral("env")));
}

ZItemRename::Result ZItemRename::renameFiles(const QString& oldName, const QString& newName, const QDir& itemFolder,
    const QDir& envFolder, const QDir& itemDataFolder)
{
    Result result;
    result.error = refusalReason(oldName, newName, itemFolder);
    if (!result.error.isEmpty())
        return result;
    // QFile::rename never replaces an existing file.
    if (!QFile::rename(itemFolder.filePath(itm(oldName)), itemFolder.filePath(itm(newName)))) {
        result.error = QStringLiteral("could not rename '%1' to '%2' on disk — the file may be open in another program")
                           .arg(oldName, newName);
        return result;
    }
    // Set before the environments and the archive are touched: the item file has moved by now, and
    // the caller must learn that whatever the later steps do.
    result.ok = true;
    qCInfo(lcFileIO) << "ZItemRename:" << oldName << "->" << newName;

    const QHash<QString, QString> renames{{oldName, newName}};
    for (const QString& file : envFiles(envFolder)) {
        const QString baseName = QFileInfo(file).completeBaseName();
        const QString path = envFolder.filePath(file);
        bool changed = false;
        // `changed` tells a rewritten file from one that had nothing to rewrite; only the first is
        // listed. After a failure, a warning is given only if the file is still found to name the
        // item.
        if (ZEnvJsonApi::renameReferences(path, renames, QString(), QString(), &changed)) {
            if (changed)
                result.envsRewritten.append(baseName);
        } else if (ZEnvJsonApi::referencesItems(path, {oldName})) {
            result.warnings.append(
                QStringLiteral("environment '%1' could not be updated — it still names '%2'").arg(baseName, oldName));
        }
    }

    const QString oldArchive = itemDataFolder.filePath(oldName + QStringLiteral(".mhtml"));
    const QString newArchive = itemDataFolder.filePath(newName + QStringLiteral(".mhtml"));
    // An item without an archive is normal and gives no warning.
    if (QFileInfo::exists(oldArchive)) {
        // Looked at before the move, which would fail here too, so that the warning can name the
        // cause.
        if (QFileInfo::exists(newArchive)) {
            result.warnings.append(
                QStringLiteral("the web archive was left as '%1.mhtml': a file named '%2.mhtml' already exists")
                    .arg(oldName, newName));
        } else if (!QFile::rename(oldArchive, newArchive)) {
            result.warnings.append(QStringLiteral("the web archive '%1.mhtml' could not be renamed").arg(oldName));
        }
    }
    return result;
}

ZItemRename::Result ZItemRename::renameFiles(const QString& oldName, const QString& newName)
{
    return renameFiles(oldName, newName, libraryFolder(QStringLiteral("itm")), libraryFolder(QStringLiteral("env")),
        libraryFolder(QStringLiteral("itm/data")));
}

void ZItemRename::adoptInApp(const QString& oldName, const QString& newName, ZItemRepository* repository)
{
    if (repository)
        repository->renameItem(oldName, newName);
    // An item that is not in the store needs nothing more; this is also where a repeated call
    // ends.
    std::shared_ptr<ZItem> item = ZItem::peekItemFromStore(oldName);
    if (!item)
        return;
    // `item` keeps the object alive between removal and insertion. Its `filename` changes while it
    // is under neither key, so the store does not hold it under a key that differs from its name.
    ZItem::removeItemFromStore(oldName);
    item->filename = newName;
    ZItem::insertItemToStore(newName, item);
}
