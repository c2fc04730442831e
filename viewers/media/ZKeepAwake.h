#pragma once

#include <QObject>

class QMediaPlayer;
class ZMediaReconnect;

// Keeps the machine awake while a player plays. This build holds nothing;
// the hosts create it as a child and never call it. GUI thread only.
class ZKeepAwake : public QObject
{
    Q_OBJECT
public:
    ZKeepAwake(QMediaPlayer* player, ZMediaReconnect* reconnect, QObject* parent);
};
