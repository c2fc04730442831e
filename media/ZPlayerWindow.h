#pragma once

#include "ZMediaCommon.h"
#include "ZViewerCommons.h"

#include <QHash>
#include <QMediaPlayer>
#include <QPixmap>
#include <QPoint>
#include <QSize>
#include <QVariant>
#include <QWidget>

class QAudioOutput;
class QSizeGrip;
class QTimer;
class ZCompressedOutput;
class ZKeepAwake;
class ZMediaReconnect;
class ZMediaTracks;
class ZPlayerControls;
class ZVideoView;

// The stand-alone media player: a frameless window that plays one local
// file or stream with the control bar over the picture, fits the video's
// aspect into a remembered box, resumes each file where it stopped, plays
// clips and hands a frame back in capture mode. The openers set
// Qt::WA_DeleteOnClose. GUI thread only.
class ZPlayerWindow : public QWidget, public ZMediaInput
{
    Q_OBJECT
public:
    explicit ZPlayerWindow(QWidget* parent = nullptr);
    ~ZPlayerWindow() override;

    static QString settingsName();

    // A local path or an http, https or rtsp URL, and the item's settings.
    void openFile(const QString& path, const QHash<QString, QVariant>& settings);
    // Before openFile: plays only [start, end); an end <= 0 means no end.
    void setClipMode(qint64 startMs, qint64 endMs);
    void setCaptureMode(bool on);
    void startFullscreen();
    void startMinimized();
    void launch();

    QPixmap captureCurrentFrame() const;
    void updateBoxFromWindow();
    void fitToBox();
    void reachEnd();
    void updateAlbumArt();
    QSize roomToScreenEdge() const;
    QSize screenSize() const;
    QPoint onScreenPos(const QPoint& pos, const QSize& size) const;
    void repositionOverlays();
    // The frame step in ms for the player's frame rate (33 without one).
    static int frameStepMs(double frameRate);
    // The window size for a video of `aspect` in `box` on a screen of
    // `screen` (sides below 1 are no limit).
    static QSize fittedSize(double aspect, const QSize& box, const QSize& screen);

    // The item's picture, shown for audio without embedded art.
    QPixmap cover;

    // For hosts and tests.
    QMediaPlayer* mediaPlayer() const { return m_player; }
    QAudioOutput* audioOutput() const { return m_audio; }
    ZVideoView* videoView() const { return m_view; }
    ZPlayerControls* controls() const { return m_controls; }
    ZMediaTracks* tracks() const { return m_tracks; }
    QSize box() const { return m_box; }
    double aspect() const { return m_aspect; }
    qint64 clipStart() const { return m_clipStart; }
    qint64 clipEnd() const { return m_clipEnd; }
    bool isFinished() const { return m_finished; }

public slots:
    void toggleFullscreen();
    void togglePlayPause();
    void toggleMute();
    void seek(qint64 ms);
    void setVolume(float v);
    void setPlaybackRate(double rate);
    void onPlaybackStateChanged(QMediaPlayer::PlaybackState state);
    void onDurationChanged(qint64 ms);
    void onPositionChanged(qint64 ms);
    void onMetaDataChanged();
    void onHasVideoChanged(bool hasVideo);

signals:
    void frameCaptured(QPixmap frame, qint64 positionMs);
    void playbackFinished();

protected:
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void onMediaStatusChanged(QMediaPlayer::MediaStatus status);
    // Seeks to where playback starts, asking again until the player is there.
    void startAt(qint64 ms);
    void onPlayerError(QMediaPlayer::Error error, const QString& text);
    // Seeks by delta ms within 0..duration, as the user.
    void seekBy(qint64 delta);
    void userSeek(qint64 ms);
    void enterFullscreen();
    void resizeForAspect(bool heightDriven);
    void inputTogglePlayPause() override { togglePlayPause(); }
    void inputToggleMute() override { toggleMute(); }
    void inputToggleFullScreen() override { toggleFullscreen(); }
    void inputStartOver() override;
    void inputStepVolume(float delta) override;
    void inputSeekBy(qint64 delta) override { seekBy(delta); }

    QMediaPlayer* m_player = nullptr;
    QAudioOutput* m_audio = nullptr;
    ZVideoView* m_view = nullptr;
    ZPlayerControls* m_controls = nullptr;
    ZMediaTracks* m_tracks = nullptr;
    ZCompressedOutput* m_loudness = nullptr;
    ZMediaReconnect* m_reconnect = nullptr;
    ZKeepAwake* m_keepAwake = nullptr;
    QSizeGrip* m_sizeGrip = nullptr;
    QTimer* m_settleTimer = nullptr;
    double m_aspect = 0;
    QSize m_box;
    QSize m_lastWindowSize{-1, -1};
    bool m_fitted = false;
    bool m_heightDriven = false;
    bool m_startFullscreen = false;
    bool m_startMinimized = false;
    bool m_clipMode = false;
    qint64 m_clipStart = -1;
    qint64 m_clipEnd = -1;
    bool m_clipStartApplied = false;
    bool m_userInteracted = false;
    QString m_path;
    bool m_isStream = false;
    bool m_resumeEnabled = false;
    ZViewerOpenContext::Source m_openSource = ZViewerOpenContext::Stored;
    qint64 m_startPosition = 0;
    bool m_captureMode = false;
    bool m_finished = false;
    bool m_errorShown = false;
    ZPendingStart m_pendingStart;
    bool m_dragging = false;
    QPoint m_dragStart;
    QPoint m_windowStart;
};
