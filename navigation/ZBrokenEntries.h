#pragma once

#include "ZNavigationStructs.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <utility>

class QGraphicsScene;
class QWidget;
class ZNavigationManager;

// Playlist entries that point into an inline environment the board no
// longer shows, or to an item or route that environment no longer holds.
// GUI thread only (the scene is read as it stands).
namespace ZBrokenEntries {

// What one inline environment on the board holds.
struct InlineEnvironment
{
    QSet<QString> itemFiles;
    QSet<QString> routeIds;
};

struct Report
{
    QStringList messages;
    // (playlist id, entry id) per message, same order.
    QList<std::pair<QString, QString>> entries;
};

// The inline environments shown by the scene's board items, by reference
// (the item's target); a later item of the same reference in descending
// stacking order replaces an earlier one.
QHash<QString, InlineEnvironment> inlineEnvironments(const QGraphicsScene* scene);

// The broken entries of `playlists`, playlists in id order and entries in
// play order; nothing when `environments` is empty.
Report find(const QHash<QString, InlineEnvironment>& environments, const QHash<QString, ZPlaylistStruct>& playlists);

// `playlists` without the reported entries: each leaves the order (every
// occurrence), its value list, its references, its styles and advanceOnFinish.
QHash<QString, ZPlaylistStruct> removed(
    const QHash<QString, ZPlaylistStruct>& playlists, const QList<std::pair<QString, QString>>& entries);

// The whole check: finds the broken entries of the manager's playlists on
// the scene, asks through the prompt layer (parent `parent`) and, on
// "Remove All", makes their removal one undo step through the manager's
// navEditCommitted. Returns the report (empty when nothing was broken).
Report check(const QGraphicsScene* scene, ZNavigationManager* manager, QWidget* parent);

} // namespace ZBrokenEntries
