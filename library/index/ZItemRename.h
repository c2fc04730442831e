#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

class ZItemRepository;

// Gives an item a new file name everywhere the library stores it: the .itm
// file, its web archive in itm/data and the environments that name it.
// Stateless. refusalReason, envsReferencing and renameFiles touch files only
// and may run on any one thread at a time; adoptInApp changes the index and
// the item store and runs on the GUI thread.
class ZItemRename
{
public:
    struct Result
    {
        bool ok = false; // the item file carries the new name
        QString error; // refusal or disk failure; empty when ok
        QStringList envsRewritten; // complete base names, in processing order
        QStringList warnings; // later steps that did not complete
    };

    // Empty when the rename is allowed, else one sentence for the user.
    static QString refusalReason(const QString& oldName, const QString& newName, const QDir& itemFolder);
    static QString refusalReason(const QString& oldName, const QString& newName);

    // Complete base names of the environment files that name the item.
    static QStringList envsReferencing(const QString& itemName, const QDir& envFolder);
    static QStringList envsReferencing(const QString& itemName);

    static Result renameFiles(const QString& oldName, const QString& newName, const QDir& itemFolder,
        const QDir& envFolder, const QDir& itemDataFolder);
    static Result renameFiles(const QString& oldName, const QString& newName);

    // Renames the index row (when a repository is given) and re-keys the
    // stored item, the same shared object, under the new name. A second call
    // for the same rename changes nothing.
    static void adoptInApp(const QString& oldName, const QString& newName, ZItemRepository* repository);
};
