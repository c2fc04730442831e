#include "ZMediaReconnect.h"

ZMediaReconnect::ZMediaReconnect(QMediaPlayer* player, QObject* parent)
    : QObject(parent)
    , m_player(player)
{
    connect(m_player, &QMediaPlayer::errorOccurred, this, &ZMediaReconnect::errorOccurred);
}

void ZMediaReconnect::play()
{
    m_player->play();
}

void ZMediaReconnect::pause()
{
    m_player->pause();
}

qint64 ZMediaReconnect::position() const
{
    return m_player->position();
}

qint64 ZMediaReconnect::duration() const
{
    return m_player->duration();
}

void ZMediaReconnect::setPosition(qint64 ms)
{
    m_player->setPosition(ms);
}

bool ZMediaReconnect::isPlaying() const
{
    return m_player->playbackState() == QMediaPlayer::PlayingState;
}
