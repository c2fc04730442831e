#pragma once

#include <QJsonArray>
#include <QList>
#include <QString>

// Turns the files of one folder into items: scan describes one candidate per
// file of a known kind, importFolder writes an item through the item JSON
// access for each file that no item of the library opens yet. Static functions only, no state; any
// thread (the agent calls it from its worker).
class ZFolderScanner
{
public:
    ZFolderScanner() = delete;

    // The target type for an extension with its dot (".pdf"), any case;
    // empty when files of that kind are not scanned.
    static QString targetTypeForExtension(const QString& extension);
    // Lower case, runs outside a-z0-9 as one "_", no "_" at either end; may be empty.
    static QString sanitizeFilename(const QString& name);
    // The address of the first "URL=" line of a .url file; empty if none.
    static QString parseUrlShortcut(const QString& path);
    // The address of the first "URL=" line in the text of a .url file.
    static QString urlFromShortcutText(const QByteArray& text);
    // One candidate object per file of a known kind, in name order.
    static QJsonArray scan(const QString& folderPath, const QString& topicLabel);
    // Writes an item per candidate that no item opens yet (asking the item
    // index, and the items under the file's own names) and returns how many
    // were written; their names are appended to `created`.
    static int importFolder(
        const QString& folderPath, const QString& topicLabel, const QString& templateRef, QList<QString>* created);
};
