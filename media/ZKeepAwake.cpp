/*
 * Holds a power inhibition that follows playback. Player and reconnect signals run update, which
 * asks ZAwakeRule for the next level, and setLevel swaps the held handle to match.
 */
#include "ZKeepAwake.h"

#include "ZMediaReconnect.h"

#include <QMediaPlayer>

ZKeepAwake::ZKeepAwake(QMediaPlayer* player, ZMediaReconnect* reconnect, QObject* parent)
    : ZKeepAwake(player, reconnect, ZPowerInhibit::shared(), parent)
{ }

ZKeepAwake::ZKeepAwake(QMediaPlayer* player, ZMediaReconnect* reconnect, ZPowerInhibit* inhibit, QObject* parent)
    : QObject(parent)
    , m_player(player)
    , m_reconnect(reconnect)
    , m_inhibit(inhibit)
{
    if (m_player) {
        connect(m_player, &QMediaPlayer::playbackStateChanged, this, &ZKeepAwake::update);
        connect(m_player, &QMediaPlayer::hasVideoChanged, this, &ZKeepAwake::update);
    }
    if (m_reconnect)
        connect(m_reconnect, &ZMediaReconnect::playingChanged, this, &ZKeepAwake::update);
}

ZKeepAwake::~ZKeepAwake()
{
    // Gives back a handle still held, so the inhibition does not outlast this object.
    setLevel(ZAwakeRule::Level::None);
}

void ZKeepAwake::update()
{
    const bool reopening = m_reconnect && m_reconnect->isReopening();
    // The reconnect object's playing state takes precedence; the player's own state counts only
    // without one.
    const bool playing
        = m_reconnect ? m_reconnect->isPlaying() : m_player && m_player->playbackState() == QMediaPlayer::PlayingState;
    const bool hasVideo = m_player && m_player->hasVideo();
    setLevel(ZAwakeRule::next(m_level, reopening, playing, hasVideo));
}

void ZKeepAwake::setLevel(ZAwakeRule::Level level)
{
    if (level == m_level)
        return;
    if (m_handle != 0 && m_inhibit)
        m_inhibit->release(m_handle);
    // Zero means no handle is held, which keeps a later call from releasing the same one twice.
    m_handle = 0;
    if (level != ZAwakeRule::Level::None && m_inhibit)
        m_handle = m_inhibit->inhibit(level);
    m_level = level;
}
