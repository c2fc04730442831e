#pragma once

// What the player window and the inline media widget share: the picture
// shown for audio, the play state on the control bar, the start seek that
// GStreamer may drop, and the keys and controller buttons that mean the
// same in both. GUI thread only.

#include "ZGamepadReceiver.h"

#include <QPixmap>
#include <QSize>
#include <QtGlobal>

class QMediaMetaData;
class QMediaPlayer;
class ZMediaReconnect;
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
