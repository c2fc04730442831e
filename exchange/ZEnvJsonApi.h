#pragma once

#include <QHash>
#include <QSet>
#include <QString>

struct ZPlaylistStruct;

// Access to environment files for the rest of the program. Static functions
// only; every call reads the whole file into a private copy, changes the copy
// and writes the whole file back atomically, caching nothing between calls.
// Any thread, one call per file at a time.
class ZEnvJsonApi
{
public:
    ZEnvJsonApi() = delete;

    // Renames item entries of the playlists in place (old item file name to
    // new one); true when any entry changed. Waypoint entries are untouched.
    static bool renamePlaylistItems(QHash<QString, ZPlaylistStruct>& playlists, const QHash<QString, QString>& renames);

    // Whether the .env file at `envPath` places any of the items or names one
    // in a playlist item entry; false when the file cannot be read.
    static bool referencesItems(const QString& envPath, const QSet<QString>& items);

    // Rewrites the item references (and the background when it is `oldBg`,
    // which must not be empty) of the .env file at `envPath`, writing the
    // file only when something changed. `changed` (may be null) is set only
    // when a write succeeded. False when the file could not be read or
    // written; a failed write leaves the file as it was.
    static bool renameReferences(const QString& envPath, const QHash<QString, QString>& renames, const QString& oldBg,
        const QString& newBg, bool* changed);
};
