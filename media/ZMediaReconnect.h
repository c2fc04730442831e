#pragma once

#include <QImage>
#include <QMediaPlayer>
#include <QObject>
#include <QString>
#include <QUrl>

class QTimer;

// What the reconnect layer needs of a player, so it can run over a fake.
class ZReconnectPlayer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QUrl source() const = 0;
    virtual void setSource(const QUrl& url) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void setPosition(qint64 ms) = 0;
    virtual qint64 position() const = 0;
    virtual qint64 duration() const = 0;
    virtual QMediaPlayer::PlaybackState playbackState() const = 0;
    virtual QMediaPlayer::MediaStatus mediaStatus() const = 0;
    virtual int activeAudioTrack() const = 0;
    virtual void setActiveAudioTrack(int index) = 0;
    virtual int audioTrackCount() const = 0;
    virtual int activeSubtitleTrack() const = 0;
    virtual void setActiveSubtitleTrack(int index) = 0;
    virtual int subtitleTrackCount() const = 0;
    // The picture on screen and its subtitle; a null image when none.
    virtual QImage currentFrame(QString* subtitle) const = 0;
    // Puts a picture on screen in place of the player's.
    virtual void showFrame(const QImage& image, const QString& subtitle) = 0;
    // Milliseconds since the epoch.
    virtual qint64 nowMs() const = 0;

signals:
    void sourceChanged(const QUrl& url);
    void mediaStatusChanged(QMediaPlayer::MediaStatus status);
    void errorOccurred(QMediaPlayer::Error error, const QString& text);
    void playbackStateChanged(QMediaPlayer::PlaybackState state);
    void durationChanged(qint64 ms);
    void positionChanged(qint64 ms);
};

// The hosts' way to play, pause, seek and read the position and duration.
// When a local file that has loaded fails, it is reopened quietly on a
// growing schedule and resumes where it was, with its tracks and its
// playing or paused state; the error reaches the user only when it gives
// up. A file paused for five minutes is reopened before it plays again.
// Streams pass straight through. GUI thread only.
class ZMediaReconnect : public QObject
{
    Q_OBJECT
public:
    ZMediaReconnect(QMediaPlayer* player, QObject* parent);
    // Over the given adapter (not owned).
    ZMediaReconnect(ZReconnectPlayer* player, QObject* parent);

    void play();
    void pause();
    qint64 position() const;
    qint64 duration() const;
    void setPosition(qint64 ms);
    bool isPlaying() const;
    bool isReopening() const { return m_reopening; }
    bool pausedTooLong() const;

    // The reopen machinery, public so a test can step it.
    void reopen(qint64 positionMs, bool play);
    void attemptOpen();
    void nextAttempt();
    void endReopen(bool notifyPlaying);
    void showHeld();
    int attempts() const { return m_attempts; }
    bool gaveUp() const { return m_gaveUp; }
    QTimer* retryTimer() const { return m_retryTimer; }
    QTimer* heldTimer() const { return m_heldTimer; }

signals:
    void errorOccurred(QMediaPlayer::Error error, const QString& text);
    void playingChanged();
    // "Reconnecting…" while a reopen lasts; empty when it ends.
    void statusChanged(const QString& text);

private:
    void init();
    void onSourceChanged(const QUrl& url);
    void onStatusChanged(QMediaPlayer::MediaStatus status);
    void onError(QMediaPlayer::Error error, const QString& text);
    bool guarded() const { return !m_source.isEmpty() && m_loaded; }
    bool pausedFiveMinutes() const;
    void setWantPlay(bool play);

    ZReconnectPlayer* m_player;
    QTimer* m_retryTimer = nullptr;
    QTimer* m_heldTimer = nullptr;
    QUrl m_source;
    bool m_loaded = false;
    bool m_reopening = false;
    bool m_attemptPending = false;
    bool m_settingSource = false;
    bool m_gaveUp = false;
    bool m_wantPlay = false;
    qint64 m_resumePosition = 0;
    qint64 m_knownDuration = 0;
    qint64 m_pausedSinceMs = -1;
    int m_attempts = 0;
    int m_audioTrack = -1;
    int m_subtitleTrack = -1;
    QImage m_heldFrame;
    QString m_heldSubtitle;
    QMediaPlayer::Error m_lastError = QMediaPlayer::ResourceError;
    QString m_lastErrorString;
};
