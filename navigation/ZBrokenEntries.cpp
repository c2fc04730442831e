/*
 * Compares what playlist entries refer to with what the inline environments in the scene really
 * hold, and offers to remove the entries that no longer match. Data runs one way: the scene is
 * reduced to sets of file names and route ids, the playlists are checked against those sets, and
 * the resulting report drives both the question and the removal. Only the last step touches the
 * manager, by a signal carrying changed copies, so collecting, checking and removing can each be
 * used without a user interface. A scene without inline environments ends the check early with an
 * empty report.
 */
#include "ZBrokenEntries.h"

#include "ZGraphicsItem.h"
#include "ZItem.h"
#include "ZNavigationManager.h"
#include "ZPrompt.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGraphicsScene>

#include <algorithm>

namespace ZBrokenEntries {

namespace {

// A free function has no class to supply a translation context, so it is fixed here. With n at 0
// or more, %n in the text is replaced and the plural form chosen; -1 leaves both alone.
QString tr(const char* text, const char* disambiguation = nullptr, int n = -1)
{
    return QCoreApplication::translate("ZBrokenEntries", text, disambiguation, n);
}

} // namespace

QHash<QString, InlineEnvironment> inlineEnvironments(const QGraphicsScene* scene)
{
    QHash<QString, InlineEnvironment> environments;
    if (!scene)
        return environments;
    const QList<QGraphicsItem*> items = scene->items(Qt::DescendingOrder);
    for (QGraphicsItem* sceneItem : items) {
        // Child items are skipped, so only top-level items whose data slot 0 holds true are
        // considered.
        if (sceneItem->parentItem() || !sceneItem->data(0).toBool())
            continue;
        const auto* graphic = dynamic_cast<const ZGraphicsItem*>(sceneItem);
        if (!graphic || !graphic->item() || !graphic->isInlineEnv())
            continue;
        InlineEnvironment environment;
        for (const auto& entry : graphic->inlineEnv().entries)
            environment.itemFiles.insert(entry.first);
        for (auto it = graphic->inlineEnv().routes.cbegin(); it != graphic->inlineEnv().routes.cend(); ++it)
            environment.routeIds.insert(it.key());
        // The key is the item's target, the same string that envRefs and waypointEnvRefs store for
        // an entry; find relies on the two being equal.
        environments.insert(graphic->item()->target, environment);
    }
    return environments;
}

Report find(const QHash<QString, InlineEnvironment>& environments, const QHash<QString, ZPlaylistStruct>& playlists)
{
    Report report;
    // Without this, an empty set of environments would make every entry with a reference look
    // broken.
    if (environments.isEmpty())
        return report;
    QList<QString> ids = playlists.keys();
    // A QHash has no dependable order; sorting the ids keeps the messages in the same order from
    // run to run.
    std::sort(ids.begin(), ids.end());
    for (const QString& playlistId : std::as_const(ids)) {
        const ZPlaylistStruct& playlist = *playlists.constFind(playlistId);
        for (const QString& entryId : playlist.itemOrder) {
            const QList<QVariant> values = playlist.itemData.value(entryId);
            // The second value is the file name for an item entry and the route id for a waypoint
            // entry. A shorter list gives an empty string, which is then looked up like any other
            // value.
            const QString second = values.size() >= 2 ? values.at(1).toString() : QString();
            const QString itemRef = playlist.envRefs.value(entryId);
            const QString routeRef = playlist.waypointEnvRefs.value(entryId);
            QString message;
            // An item reference is tried first, and a route reference counts only without one.
            // Entries with neither do not point into an environment and are never reported. For
            // example, an entry whose second value is "a.png" is broken if its environment is
            // gone, or if it is there but holds only "b.png".
            if (!itemRef.isEmpty()) {
                const auto environment = environments.constFind(itemRef);
                const QString file = QFileInfo(itemRef).fileName();
                if (environment == environments.cend())
                    message = tr("  • \"%1\": environment '%2' not found").arg(playlist.playlistName, file);
                else if (!environment->itemFiles.contains(second))
                    message = tr("  • \"%1\": item '%2' not found in '%3'").arg(playlist.playlistName, second, file);
            } else if (!routeRef.isEmpty()) {
                const auto environment = environments.constFind(routeRef);
                const QString file = QFileInfo(routeRef).fileName();
                if (environment == environments.cend())
                    message = tr("  • \"%1\": environment '%2' not found").arg(playlist.playlistName, file);
                else if (!environment->routeIds.contains(second))
                    message = tr("  • \"%1\": waypoint route not found in '%2'").arg(playlist.playlistName, file);
            }
            if (message.isEmpty())
                continue;
            // Both lists grow together, so index i in one belongs to index i in the other.
            report.messages.append(message);
            report.entries.append({playlistId, entryId});
        }
    }
    return report;
}

QHash<QString, ZPlaylistStruct> removed(
    const QHash<QString, ZPlaylistStruct>& playlists, const QList<std::pair<QString, QString>>& entries)
{
    // The copy shares its data until it is changed, so the caller's playlists stay as they were.
    // Playlists that no longer exist are skipped, and an entry listed twice does no harm.
    QHash<QString, ZPlaylistStruct> copy = playlists;
    for (const auto& [playlistId, entryId] : entries) {
        const auto playlist = copy.find(playlistId);
        if (playlist == copy.end())
            continue;
        playlist->itemOrder.removeAll(entryId);
        playlist->itemData.remove(entryId);
        playlist->envRefs.remove(entryId);
        playlist->waypointEnvRefs.remove(entryId);
        playlist->itemFonts.remove(entryId);
        playlist->itemColors.remove(entryId);
        playlist->itemBgColors.remove(entryId);
        // A removed id left here would keep the file at the newer version for nothing.
        playlist->advanceOnFinish.remove(entryId);
    }
    return copy;
}

// The report comes back whether the user removed the entries or kept them, so a filled report does
// not tell which of the two happened.
Report check(const QGraphicsScene* scene, ZNavigationManager* manager, QWidget* parent)
{
    if (!manager)
        return {};
    const QHash<QString, InlineEnvironment> environments = inlineEnvironments(scene);
    if (environments.isEmpty())
        return {};
    Report report = find(environments, manager->playlists());
    if (report.messages.isEmpty())
        return report;

    ZPrompt::Message message;
    message.kind = ZPrompt::Kind::Warning;
    message.parent = parent;
    message.title = tr("Broken Playlist Items");
    message.text = tr(
        "%n playlist item(s) reference content that can no longer be found:", nullptr, int(report.messages.size()));
    // Text, title and details are separate: the count is in the main text, the single entries in
    // the details.
    message.detailedText = report.messages.join(QLatin1Char('\n'));
    message.plainText = true;
    // Discard plays the accepting "Remove All", Cancel the rejecting "Keep".
    message.buttons = ZPrompt::Buttons(ZPrompt::Discard | ZPrompt::Cancel);
    // Keep is the default, so confirming without reading deletes nothing.
    message.defaultButton = ZPrompt::Cancel;
    message.buttonTexts = {{ZPrompt::Discard, tr("Remove All")}, {ZPrompt::Cancel, tr("Keep")}};
    if (ZPrompt::handler().message(message) != ZPrompt::Discard)
        return report;
    // The playlists are read from the manager again after the prompt, so the removal applies to
    // their present state. The waypoints are passed along unchanged because the signal carries
    // both halves of the navigation data.
    emit manager->navEditCommitted(
        manager->waypoints(), removed(manager->playlists(), report.entries), tr("Remove Broken Playlist Items"));
    return report;
}

} // namespace ZBrokenEntries
