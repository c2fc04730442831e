#pragma once

#include "ZNavigationStructs.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QUndoCommand>

class ZNavigationManager;

// One undo step of a navigation edit: installs whole new routes and
// playlists tables; undo puts back the tables and current ids in force when
// the step was made. Never merges, so two saves are two steps. The undo
// stack owns it; the manager is not owned (a step whose manager is gone does
// nothing). GUI thread only.
class ZNavStateCommand : public QUndoCommand
{
public:
    ZNavStateCommand(ZNavigationManager* manager, QHash<QString, ZWaypointStruct> newWaypoints,
        QHash<QString, ZPlaylistStruct> newPlaylists, const QString& text, QUndoCommand* parent = nullptr);

    void undo() override;
    void redo() override;

private:
    QPointer<ZNavigationManager> m_manager;
    QHash<QString, ZWaypointStruct> m_oldRoutes;
    QHash<QString, ZPlaylistStruct> m_oldPlaylists;
    QString m_oldRouteId;
    QString m_oldWaypointId;
    QString m_oldPlaylistId;
    QString m_oldEntryId;
    QHash<QString, ZWaypointStruct> m_newRoutes;
    QHash<QString, ZPlaylistStruct> m_newPlaylists;
};
