#include "ZEnvJsonApi.h"

#include "ZEnvironmentFile.h"
#include "ZLogging.h"

#include <QList>

#include <optional>

namespace {

// The unit that is read and written: the header record and the placements
// in file order.
using EnvFileData = ZEnvironmentFile;

// Reads one .env file; false when it cannot be opened, is shorter than a
// file header or is not an environment file.
bool readEnvPath(const QString& path, EnvFileData& data)
{
    std::optional<ZEnvironmentFile> file = ZEnvironmentFile::read(path);
    if (!file)
        return false;
    data = std::move(*file);
    return true;
}

bool saveEnvPath(const QString& path, const EnvFileData& data)
{
    QString error;
    if (ZEnvironmentFile::write(path, data.header, data.placements, &error))
        return true;
    qCWarning(lcFileIO) << "saveEnvFile: could not write" << path << error << "— original left untouched";
    return false;
}

// An item entry's value list: [true, item file name, duration].
bool isItemEntry(const QList<QVariant>& values)
{
    return values.size() >= 2 && values.at(0).toBool();
}

} // namespace

bool ZEnvJsonApi::renamePlaylistItems(
    QHash<QString, ZPlaylistStruct>& playlists, const QHash<QString, QString>& renames)
{
    bool changed = false;
    for (auto playlist = playlists.begin(); playlist != playlists.end(); ++playlist) {
        for (auto entry = playlist->itemData.begin(); entry != playlist->itemData.end(); ++entry) {
            QList<QVariant>& values = entry.value();
            if (!isItemEntry(values))
                continue;
            const auto renamed = renames.constFind(values.at(1).toString());
            if (renamed == renames.cend())
                continue;
            values[1] = renamed.value();
            changed = true;
        }
    }
    return changed;
}

bool ZEnvJsonApi::referencesItems(const QString& envPath, const QSet<QString>& items)
{
    EnvFileData data;
    if (!readEnvPath(envPath, data))
        return false;
    for (const ZItemPlacement& placement : data.placements) {
        if (items.contains(placement.filename))
            return true;
    }
    for (const ZPlaylistStruct& playlist : data.header.playlists) {
        for (const QList<QVariant>& values : playlist.itemData) {
            if (isItemEntry(values) && items.contains(values.at(1).toString()))
                return true;
        }
    }
    return false;
}

bool ZEnvJsonApi::renameReferences(const QString& envPath, const QHash<QString, QString>& renames, const QString& oldBg,
    const QString& newBg, bool* changed)
{
    if (changed)
        *changed = false;
    EnvFileData data;
    if (!readEnvPath(envPath, data))
        return false;
    // Writing back a damaged file would drop what could not be read; such a
    // file is left for the user instead.
    if (data.damaged)
        return false;
    bool anything = false;
    if (!oldBg.isEmpty() && data.header.bgFilename == oldBg && newBg != oldBg) {
        data.header.bgFilename = newBg;
        anything = true;
    }
    for (ZItemPlacement& placement : data.placements) {
        const auto renamed = renames.constFind(placement.filename);
        if (renamed != renames.cend()) {
            placement.filename = renamed.value();
            anything = true;
        }
    }
    if (renamePlaylistItems(data.header.playlists, renames))
        anything = true;
    if (!anything)
        return true;
    if (!saveEnvPath(envPath, data))
        return false;
    if (changed)
        *changed = true;
    return true;
}
