#pragma once

#include "ZBoardNavigation.h"

#include <QGraphicsItem>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class QAction;
class QLabel;
class QMenu;
class QPropertyAnimation;
class QUndoCommand;
class ZItem;
class ZNavTimer;

// The navigation controller of one board: steps through routes, plays
// playlists (timed, or until what an entry opened has ended), builds the
// navigation part of the board's context menu and opens the editors. It owns
// the board's routes, playlists and current ids (kept in its base) and turns
// commands into requests to the board and change signals for the panels.
// Created by the board as its child; GUI thread only; every signal is
// emitted synchronously from the call that caused it.
class ZNavigationManager : public ZBoardNavigation
{
    Q_OBJECT

public:
    static constexpr int LabelShownMs = 2200;
    static constexpr int LabelFadeMs = 1500;

    // `label` is the board's waypoint-name label (not owned; may be null).
    ZNavigationManager(QLabel* label, QObject* parent);
    ~ZNavigationManager() override;

    // Installs the factory that makes boards create this manager.
    static void installAsBoardNavigation();

    bool entryAdvancesOnFinish() const override { return m_entryAdvancesOnFinish; }
    bool entryFinished() const { return m_entryFinished; }
    bool waitingForFinish() const { return m_waitingForFinish; }
    void setInlineEnvRoutes(const QHash<QString, QHash<QString, ZWaypointStruct>>& table)
    {
        setInlineEnvWaypoints(table);
    }

    // Replace a whole table. Current ids that still exist stay current (an
    // entry or waypoint only while its list still holds it); otherwise the
    // route whose id sorts first, or the playlist whose name sorts first,
    // becomes current with its first waypoint or entry. Playback is not touched.
    void setWaypoints(const QHash<QString, ZWaypointStruct>& newRoutes) override;
    void setPlaylists(const QHash<QString, ZPlaylistStruct>& newPlaylists) override;

    // ---- Routes (ZNavigationManager.cpp)
    void navigateWaypoint(int direction) override;
    bool gotoWaypoint(const QHash<QString, QVariant>& args, bool smooth) override;
    void snapCurrentWaypoint() override;
    // Shows `text` (plain text) in the label for 2200 ms, then fades it over 1500 ms.
    void displayWaypointTextFade(const QString& text);
    // The running fade of the label; null when none (tests step it).
    QPropertyAnimation* labelFade() const;
    ZNavTimer* playlistTimer() const { return m_playlistTimer; }

    // ---- Playback (ZNavigationPlayback.cpp)
    void playlistExec(const QString& playlistId, const QString& entryId, bool forcePlay);
    void advancePlaylist();
    void navigatePlaylist(int direction) override;
    void pauseResumePlaylist() override;
    void playFrom(const QString& playlistId, const QString& entryId);
    void playlistItemFinished() override;
    void playlistItemUntracked() override;
    void stopPlaylist() override;
    bool isPlaylistActive() const;
    // An entry's play time: milliseconds from 00:00 to its last value as a time; 0 when invalid.
    static int playTimeMs(const QList<QVariant>& values);

    // ---- Menus and editors (ZNavigationMenus.cpp)
    void addWaypointsPlaylistsMenu(QMenu* menu) override;
    QUndoCommand* makeEditCommand(const QHash<QString, ZWaypointStruct>& newWaypoints,
        const QHash<QString, ZPlaylistStruct>& newPlaylists, const QString& text) override;

public slots:
    void addWaypoint(double scale, QPointF sceneCenter) override;
    void addPlaylist(
        QList<QGraphicsItem*> sceneItems, QGraphicsItem* bgItem, double currScale, QPointF currPoint) override;
    void navigateToWaypoint(const QString& routeId, const QString& waypointId);

private slots:
    // The triggers of the submenu entries; `ids` is the action's data:
    // (route id, waypoint id) or (playlist id, entry id).
    void waypointChecked(const QStringList& ids);
    void playlistItemChecked(const QStringList& ids);
    void onDisplayWaypointTimerTimeout();

private:
    // The route a waypoint entry names: an inline environment's when the
    // entry's reference is set, else the board's own; null when none.
    const ZWaypointStruct* entryRoute(
        const ZPlaylistStruct& playlist, const QString& entryId, const QString& routeId) const;
    // Announces the end of playback once: playlistStateChanged(false) when
    // the last announced state was active and playback no longer is.
    void settleInactive();
    void announceState();

    QPointer<QLabel> m_label;
    ZNavTimer* m_labelTimer;
    ZNavTimer* m_playlistTimer;
    QPointer<QPropertyAnimation> m_fade;
    bool m_entryAdvancesOnFinish = false;
    bool m_entryFinished = false;
    bool m_waitingForFinish = false;
    // The entry playlistExec last executed with data (empty: none since the last stop).
    QString m_executedPlaylist;
    QString m_executedEntry;
    bool m_announcedActive = false;
    int m_commandDepth = 0;
};
