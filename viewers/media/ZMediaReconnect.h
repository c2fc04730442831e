#pragma once

#include <QMediaPlayer>
#include <QObject>
#include <QString>

// The hosts' way to play, pause, seek and read the position and duration,
// so that a failed local file can be reopened where it was. This build
// passes every call straight to the player and reports its errors at once.
// GUI thread only.
class ZMediaReconnect : public QObject
{
    Q_OBJECT
public:
    ZMediaReconnect(QMediaPlayer* player, QObject* parent);

    void play();
    void pause();
    qint64 position() const;
    qint64 duration() const;
    void setPosition(qint64 ms);
    bool isPlaying() const;
    bool isReopening() const { return false; }

signals:
    // "Reconnecting…" while a reopen lasts; empty when it ends.
    void statusChanged(const QString& text);
    void playingChanged();
    void errorOccurred(QMediaPlayer::Error error, const QString& text);

private:
    QMediaPlayer* m_player;
};
