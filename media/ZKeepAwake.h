#pragma once

#include "ZPowerInhibit.h"

#include <QObject>

class QMediaPlayer;
class ZMediaReconnect;

// Keeps the machine awake while a player plays: the display while video
// plays, the system while audio alone plays. Asks the reconnect layer
// whether playback is wanted, so a file being reopened stays awake.
// GUI thread only.
class ZKeepAwake : public QObject
{
    Q_OBJECT
public:
    ZKeepAwake(QMediaPlayer* player, ZMediaReconnect* reconnect, QObject* parent);
    // Through the given inhibitor (not owned) instead of the session bus.
    ZKeepAwake(QMediaPlayer* player, ZMediaReconnect* reconnect, ZPowerInhibit* inhibit, QObject* parent);
    ~ZKeepAwake() override;

    // Brings the held inhibit in line with the player.
    void update();
    // Holds the inhibit of the level, releasing the one held before.
    void setLevel(ZAwakeRule::Level level);
    ZAwakeRule::Level level() const { return m_level; }

private:
    QMediaPlayer* m_player;
    ZMediaReconnect* m_reconnect;
    ZPowerInhibit* m_inhibit;
    ZAwakeRule::Level m_level = ZAwakeRule::Level::None;
    quint64 m_handle = 0;
};
