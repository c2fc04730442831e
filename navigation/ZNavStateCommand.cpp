/*
 * Swaps whole navigation tables as one undoable step: the constructor records the manager's
 * present tables and current ids, redo installs the new tables and undo the recorded ones. Build
 * the step before the edit touches the manager, or the recorded state would already be the new
 * one.
 */
#include "ZNavStateCommand.h"

#include "ZNavigationManager.h"

ZNavStateCommand::ZNavStateCommand(ZNavigationManager* manager, QHash<QString, ZWaypointStruct> newWaypoints,
    QHash<QString, ZPlaylistStruct> newPlaylists, const QString& text, QUndoCommand* parent)
    : QUndoCommand(text, parent)
    , m_manager(manager)
    , m_newRoutes(std::move(newWaypoints))
    , m_newPlaylists(std::move(newPlaylists))
{
    if (!manager)
        return;
    m_oldRoutes = manager->waypoints();
    m_oldPlaylists = manager->playlists();
    m_oldRouteId = manager->currentRouteId();
    m_oldWaypointId = manager->currentWaypointId();
    m_oldPlaylistId = manager->currentPlaylistId();
    m_oldEntryId = manager->currentEntryId();
}

void ZNavStateCommand::redo()
{
    if (!m_manager)
        return;
    // The setters keep the current ids that the new tables still hold.
    m_manager->setWaypoints(m_newRoutes);
    m_manager->setPlaylists(m_newPlaylists);
}

void ZNavStateCommand::undo()
{
    if (!m_manager)
        return;
    // Read before the tables change, because setPlaylists may replace these ids with a choice of
    // its own.
    const QString playingList = m_manager->currentPlaylistId();
    const QString playingEntry = m_manager->currentEntryId();
    m_manager->setWaypoints(m_oldRoutes);
    m_manager->setPlaylists(m_oldPlaylists);
    // Has to follow both table setters: setWaypoints picks current ids itself, and this puts the
    // recorded pair in their place.
    m_manager->setCurrentWaypoint(m_oldRouteId, m_oldWaypointId);
    // Running playback stays in its playlist while the restored table holds it.
    const auto playing = m_oldPlaylists.constFind(playingList);
    if (m_manager->isPlaylistActive() && playing != m_oldPlaylists.cend() && playing->itemOrder.contains(playingEntry))
        m_manager->setCurrentPlaylistItem(playingList, playingEntry);
    else
        m_manager->setCurrentPlaylistItem(m_oldPlaylistId, m_oldEntryId);
}
