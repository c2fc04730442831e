#pragma once

// What the player window and the inline media widget share: the media
// stack and its transport, the picture shown for audio, the play state on
// the control bar, the start seek that GStreamer may drop, and the keys and
// controller buttons that mean the same in both. GUI thread only.

#include "ZGamepadReceiver.h"

#include <QPixmap>
#include <QSize>
#include <QString>
#include <QtGlobal>

class QAudioOutput;
class QKeyEvent;
class QMediaMetaData;
class QMediaPlayer;
class QWheelEvent;
class QWidget;
class ZCompressedOutput;
class ZKeepAwake;
class ZMediaReconnect;
class ZMediaTracks;
class ZPlayerControls;
class ZVideoView;

// The cover or thumbnail embedded in the media; null without one.
QPixmap zmEmbeddedArt(const QMediaMetaData& data);

// A music note on the dark fill, `size` large (at least 1x1).
QPixmap zmMusicNotePlaceholder(const QSize& size);

// Shows the player's embedded art on the view, else `cover`, else the music
// note at the view's size; nothing while the source is being reopened.
void zmShowAudioArt(QMediaPlayer* player, const ZMediaReconnect* reconnect, ZVideoView* view, const QPixmap& cover);

// The picture for audio, or the video when there is one; nothing while the
// source is being reopened.
void zmShowVideoOrArt(
    QMediaPlayer* player, const ZMediaReconnect* reconnect, ZVideoView* view, const QPixmap& cover, bool hasVideo);

// Puts the reconnecting player's play state on the control bar.
void zmShowPlaying(ZPlayerControls* controls, const ZMediaReconnect* reconnect, ZVideoView* view);

// A seek to where playback starts. GStreamer may drop a seek made before
// the pipeline runs; the position reports confirm it or ask again.
class ZPendingStart
{
public:
    void start(QMediaPlayer* player, qint64 ms);
    void cancel() { m_target = -1; }
    // For a position report: true when the seek was asked again and the
    // report is not where playback is going.
    bool retry(QMediaPlayer* player, qint64 ms);

private:
    qint64 m_target = -1;
    int m_tries = 0;
};

// The controller buttons and the keys that do the same in every media
// view, in terms of what the view does.
class ZMediaInput : public ZGamepadReceiver
{
public:
    void gamepadA() override;
    void gamepadY() override;
    void gamepadUp() override;
    void gamepadDown() override;
    void gamepadLeft() override;
    void gamepadRight() override;
    void gamepadLB() override;
    void gamepadRB() override;
    void gamepadLeftStick(float x, float y) override;
    void gamepadLeftTrigger(float value) override;
    void gamepadRightTrigger(float value) override;

protected:
    // Space, M, F, Home, Up and Down; false for any other key.
    bool handleMediaKey(int key);

private:
    virtual void inputTogglePlayPause() = 0;
    virtual void inputToggleMute() = 0;
    virtual void inputToggleFullScreen() = 0;
    virtual void inputStartOver() = 0;
    // By delta within 0..1.
    virtual void inputStepVolume(float delta) = 0;
    // By delta ms within 0..duration, as the user.
    virtual void inputSeekBy(qint64 delta) = 0;
};

// The media stack both hosts build on their widget, and what they do with
// it alike: play and pause, mute and volume (remembered between runs),
// seeking as the user, the start position once the media is loaded, the
// play state and album art, the keys and the wheel. The host widget owns every object; it is built
// before this part and destroyed after it.
class ZMediaHost : public ZMediaInput
{
public:
    explicit ZMediaHost(QWidget* host);

    void togglePlayPause();
    void toggleMute();
    // Unmutes and sets 0..1 on the output and the bar.
    virtual void setVolume(float v);
    void updateAlbumArt();
    // The host's cover changed: shown at once where the art shows now.
    void coverChanged();

    static bool isStreamPath(const QString& path);

    // For hosts and tests.
    QMediaPlayer* mediaPlayer() const { return m_player; }
    QAudioOutput* audioOutput() const { return m_audio; }
    ZVideoView* videoView() const { return m_view; }
    ZPlayerControls* controls() const { return m_controls; }
    ZMediaTracks* tracks() const { return m_tracks; }

protected:
    // The picture for audio without embedded art.
    virtual QPixmap coverPicture() const = 0;
    // Escape: leaves full screen, else closes.
    virtual void escapePressed() = 0;
    // How far Left (backward) or Right (forward) seeks, in ms.
    virtual qint64 arrowStepMs(bool forward) const = 0;
    // A seek by the user: playback no longer ends on its own.
    virtual void userSeek(qint64 ms);
    // Seeks by delta ms within 0..duration, as the user.
    void seekBy(qint64 delta);
    // Seeks to where playback starts, asking again until the player is there.
    void startAt(qint64 ms);
    // A clip whose start lies at or past the end of media `durationMs` long
    // would end before it plays: it plays from the beginning instead.
    void fitClipToDuration(qint64 durationMs);
    // For a loaded source: the live mark, the clip start or the start
    // position (a stored one only when usable, with its notice, when
    // `checkResume`), and the art for audio.
    void startLoaded(bool checkResume);
    // For a position report: false when it is dropped (reopening, or not
    // yet where playback starts); else the bar shows it.
    bool showPosition(qint64 ms);
    // For a duration report: false when it is dropped while reopening.
    bool showDuration(qint64 ms);
    void stepVolumeByWheel(QWheelEvent* event);
    // Shows the bar; false for a key neither host handles.
    bool handleHostKey(QKeyEvent* event);
    void storeVolume() const;
    // Stops playing and cuts the player's and the reconnect's signals to the
    // host, which is being destroyed.
    void stopMedia();

    QWidget* m_host = nullptr;
    QMediaPlayer* m_player = nullptr;
    QAudioOutput* m_audio = nullptr;
    ZVideoView* m_view = nullptr;
    ZPlayerControls* m_controls = nullptr;
    ZMediaTracks* m_tracks = nullptr;
    ZCompressedOutput* m_loudness = nullptr;
    ZMediaReconnect* m_reconnect = nullptr;
    ZKeepAwake* m_keepAwake = nullptr;
    QString m_path;
    bool m_isStream = false;
    bool m_clipMode = false;
    qint64 m_clipStart = -1;
    qint64 m_clipEnd = -1;
    bool m_clipStartApplied = false;
    bool m_userInteracted = false;
    bool m_resumeEnabled = false;
    qint64 m_startPosition = 0;
    ZPendingStart m_pendingStart;

private:
    void inputTogglePlayPause() override { togglePlayPause(); }
    void inputToggleMute() override { toggleMute(); }
    void inputStartOver() override;
    void inputStepVolume(float delta) override;
    void inputSeekBy(qint64 delta) override { seekBy(delta); }
};
