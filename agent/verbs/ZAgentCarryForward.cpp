// Keeping a run's context current from one command to the next.
#include "ZAgentContext.h"
#include "ZAgentDispatcher.h"

#include "ZEnvJsonApi.h"

namespace {

// Updates the context held between commands so that the next one works from what the last one left
// behind. carryForward reads the verb, status and names in a result and picks the part to refresh:
// a rename is replayed on the lists in memory, a patch of the current board reloads that part from
// its file, and a new background or placement is merged into "env". JSON objects are copied by
// value here, so every change to a nested object has to be inserted back into its parent, up to
// the context, or it is lost.
QJsonArray renameFilenameEntries(const QString& oldName, const QString& newName, const QJsonArray& array)
{
    QJsonArray out;
    for (const QJsonValue& value : array) {
        QJsonObject object = value.toObject();
        // A value that is not an object converts to an empty one with an empty filename. The
        // isObject test keeps it from matching an empty old name and being turned into an object.
        if (value.isObject() && object.value(QStringLiteral("filename")).toString() == oldName) {
            object.insert(QStringLiteral("filename"), newName);
            out.append(object);
        } else {
            out.append(value);
        }
    }
    return out;
}

// Replays a rename on each place that holds the old name: the context's items, the board's items,
// the stored file state and the playlists. env is a working copy and reaches the context only
// through the insert below.
void carryRename(QJsonObject& context, QJsonObject env, const QJsonObject& result)
{
    const QString oldName = result.value(QStringLiteral("target")).toString();
    const QString newName = result.value(QStringLiteral("newName")).toString();
    // The contains test keeps the rename from adding an empty "items" list to a context that had
    // none.
    if (context.contains(QStringLiteral("items"))) {
        context.insert(QStringLiteral("items"),
            renameFilenameEntries(oldName, newName, context.value(QStringLiteral("items")).toArray()));
    }
    if (env.contains(QStringLiteral("items"))) {
        env.insert(QStringLiteral("items"),
            renameFilenameEntries(oldName, newName, env.value(QStringLiteral("items")).toArray()));
        // The rename rewrote the board's file the same way.
        const QString fileKey = QLatin1String(ZAgentContext::FileStateKey);
        QJsonObject file = env.value(fileKey).toObject();
        if (file.contains(QStringLiteral("items"))) {
            file.insert(QStringLiteral("items"),
                renameFilenameEntries(oldName, newName, file.value(QStringLiteral("items")).toArray()));
            env.insert(fileKey, file);
        }
        context.insert(QStringLiteral("env"), env);
    }
    // The lists sit under "playlists" inside the context's "playlists" object, hence the two steps
    // with the same key.
    QJsonObject playlistsObject = context.value(QStringLiteral("playlists")).toObject();
    QJsonObject lists = playlistsObject.value(QStringLiteral("playlists")).toObject();
    bool changed = false;
    for (auto list = lists.begin(); list != lists.end(); ++list) {
        QJsonObject playlist = list.value().toObject();
        QJsonObject entries = playlist.value(QStringLiteral("items")).toObject();
        bool listChanged = false;
        for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
            QJsonObject e = entry.value().toObject();
            // Entries not marked as items keep their filename even when it equals the old name.
            if (e.value(QStringLiteral("isItem")).toBool()
                && e.value(QStringLiteral("filename")).toString() == oldName) {
                e.insert(QStringLiteral("filename"), newName);
                // Assigning through the iterator replaces the value in place and leaves the keys
                // alone, so the loop can go on.
                entry.value() = e;
                listChanged = true;
            }
        }
        // Copies are written back from the inside out, entry to list to playlists, and only for
        // lists that changed.
        if (listChanged) {
            playlist.insert(QStringLiteral("items"), entries);
            list.value() = playlist;
            changed = true;
        }
    }
    if (changed) {
        playlistsObject.insert(QStringLiteral("playlists"), lists);
        context.insert(QStringLiteral("playlists"), playlistsObject);
    }
}

} // namespace

void ZAgentDispatcher::carryForward(QJsonObject& context, const QJsonObject& result)
{
    QJsonObject env = context.value(QStringLiteral("env")).toObject();
    const QString name = contextEnvName(context);
    const QString verb = result.value(QStringLiteral("verb")).toString();
    const QString status = result.value(QStringLiteral("status")).toString();

    if (verb == QLatin1String("renameItem")) {
        if (status == QLatin1String("ok") || status == QLatin1String("partial"))
            carryRename(context, env, result);
        if (status == QLatin1String("ok") || status == QLatin1String("partial"))
            return;
    }
    // Reloading is only right when the command wrote the board this context describes; a patch of
    // another board must not replace its data.
    if (status == QLatin1String("ok") && !name.isEmpty() && result.value(QStringLiteral("target")).toString() == name) {
        if (verb == QLatin1String("patchWaypoints")) {
            context.insert(QStringLiteral("waypoints"), ZEnvJsonApi::loadWaypoints(name));
            return;
        }
        if (verb == QLatin1String("patchPlaylists")) {
            context.insert(QStringLiteral("playlists"), ZEnvJsonApi::loadPlaylists(name));
            return;
        }
        if (verb == QLatin1String("patchEnv")) {
            const QJsonObject fresh = ZAgentContext::fileState(ZEnvJsonApi::loadEnv(name));
            // Laid over the existing env key by key, so entries that fileState does not supply
            // keep their values.
            for (auto it = fresh.begin(); it != fresh.end(); ++it)
                env.insert(it.key(), it.value());
            // The stored file state moves along with the values above, so both describe the same
            // read of the file.
            env.insert(QLatin1String(ZAgentContext::FileStateKey), fresh);
            context.insert(QStringLiteral("env"), env);
            return;
        }
    }
    // From here on only results that name this board in "env" count. A result without that key
    // reads as an empty name and is dropped while a board is set.
    if (result.value(QStringLiteral("env")).toString() != name)
        return;
    // This run wrote the board's file: what it holds now is what the run read.
    const auto fileWritten = [&] {
        // Refreshed only if the context already carries a file state; none is added here.
        if (env.contains(QLatin1String(ZAgentContext::FileStateKey)))
            env.insert(
                QLatin1String(ZAgentContext::FileStateKey), ZAgentContext::fileState(ZEnvJsonApi::loadEnv(name)));
    };
    // The background needs a status of ok, whereas the placement below is taken whenever the
    // result holds one.
    if (result.contains(QStringLiteral("bgFilename")) && status == QLatin1String("ok")) {
        env.insert(QStringLiteral("bgFilename"), result.value(QStringLiteral("bgFilename")).toString());
        fileWritten();
        context.insert(QStringLiteral("env"), env);
    }
    const QJsonObject placement = result.value(QStringLiteral("placement")).toObject();
    if (!placement.isEmpty()) {
        fileWritten();
        QJsonArray list = env.value(QStringLiteral("items")).toArray();
        // Walks backwards so that removing an entry does not shift those still to be visited.
        // Every older entry for the file goes before the new one is appended: a, b, c with a new
        // placement for b becomes a, c, b.
        for (qsizetype i = list.size() - 1; i >= 0; --i) {
            if (list.at(i).toObject().value(QStringLiteral("filename")) == placement.value(QStringLiteral("filename")))
                list.removeAt(i);
        }
        list.append(placement);
        env.insert(QStringLiteral("items"), list);
        context.insert(QStringLiteral("env"), env);
    }
}
