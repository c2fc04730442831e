#pragma once

#include "ZMediaCommon.h"

#include <QHash>
#include <QMediaPlayer>
#include <QPixmap>
#include <QPoint>
#include <QSize>
#include <QVariant>
#include <QWidget>

class QAudioOutput;
class ZCompressedOutput;
class ZKeepAwake;
class ZMediaReconnect;
class ZMediaTracks;
class ZPlayerControls;
class ZVideoView;

// An item's audio or video played inside the board's inline host: the
// player window's media stack as a child widget. Full screen and closing
// are requests to the host; the widget never closes or resizes itself.
// GUI thread only.
class ZInlineMediaWidget : public QWidget, public ZMediaInput
{
    Q_OBJECT
public:
    // path: a local path or a stream URL; playing starts at once.
    ZInlineMediaWidget(
        const QString& path, const QHash<QString, QVariant>& settings, const QPixmap& cover, QWidget* parent = nullptr);
    // Stores the resume position and the volume.
    ~ZInlineMediaWidget() override;

    void togglePlayPause();
    void seek(qint64 ms);
    void setVolume(float v);
    void toggleMute();
    void toggleFullScreen();
    void updateAlbumArt();

    // For hosts and tests.
    QMediaPlayer* mediaPlayer() const { return m_player; }
    ZVideoView* videoView() const { return m_view; }
    ZPlayerControls* controls() const { return m_controls; }

public slots:
    void onGeometryUpdated(QPoint contentOffset, QSize naturalSize);
    void onFullScreenChanged(bool on);
    void onPlaybackStateChanged(QMediaPlayer::PlaybackState state);
    void onDurationChanged(qint64 ms);
    void onPositionChanged(qint64 ms);
    void onMetaDataChanged();
    void onHasVideoChanged(bool hasVideo);

signals:
    // Emitted once per reason (end of media, clip end, Escape, close);
    // the host closes the widget.
    void closeRequested();
    void fullScreenRequested(bool on);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void onMediaStatusChanged(QMediaPlayer::MediaStatus status);
    // Seeks to where playback starts, asking again until the player is there.
    void startAt(qint64 ms);
    void placeView();
    void seekBy(qint64 delta);
    void stepVolume(float delta);
    void requestClose();
    void inputTogglePlayPause() override { togglePlayPause(); }
    void inputToggleMute() override { toggleMute(); }
    void inputToggleFullScreen() override { toggleFullScreen(); }
    void inputStartOver() override;
    void inputStepVolume(float delta) override { stepVolume(delta); }
    void inputSeekBy(qint64 delta) override { seekBy(delta); }

    QMediaPlayer* m_player = nullptr;
    QAudioOutput* m_audio = nullptr;
    ZVideoView* m_view = nullptr;
    ZPlayerControls* m_controls = nullptr;
    ZMediaTracks* m_tracks = nullptr;
    ZCompressedOutput* m_loudness = nullptr;
    ZMediaReconnect* m_reconnect = nullptr;
    ZKeepAwake* m_keepAwake = nullptr;
    bool m_clipMode = false;
    qint64 m_clipStart = -1;
    qint64 m_clipEnd = -1;
    bool m_clipStartApplied = false;
    bool m_userInteracted = false;
    bool m_fullScreen = false;
    QString m_path;
    bool m_isStream = false;
    bool m_resumeEnabled = false;
    qint64 m_startPosition = 0;
    QPixmap m_cover;
    QPoint m_contentOffset;
    QSize m_naturalSize{-1, -1};
    bool m_closeAsked = false;
    ZPendingStart m_pendingStart;
};
