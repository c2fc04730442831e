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

class QSizeGrip;
class QTimer;

// The stand-alone media player: a frameless window that plays one local
// file or stream with the control bar over the picture, fits the video's
// aspect into a remembered box, resumes each file where it stopped, plays
// clips and hands a frame back in capture mode. The openers set
// Qt::WA_DeleteOnClose. GUI thread only.
class ZPlayerWindow : public QWidget, public ZMediaHost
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
    // The item's picture once it is read, after the window opened.
    Q_INVOKABLE void setCover(const QPixmap& picture)
    {
        cover = picture;
        coverChanged();
    }

    // For hosts and tests.
    QSize box() const { return m_box; }
    double aspect() const { return m_aspect; }
    qint64 clipStart() const { return m_clipStart; }
    qint64 clipEnd() const { return m_clipEnd; }
    bool isFinished() const { return m_finished; }

public slots:
    void toggleFullscreen();
    void seek(qint64 ms);
    // Also shows the bar.
    void setVolume(float v) override;
    void setPlaybackRate(double rate);
    void onDurationChanged(qint64 ms);
    void onPositionChanged(qint64 ms);
    void onMetaDataChanged();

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
    void onPlayerError(QMediaPlayer::Error error, const QString& text);
    void userSeek(qint64 ms) override;
    void enterFullscreen();
    void resizeForAspect(bool heightDriven);
    void inputToggleFullScreen() override { toggleFullscreen(); }
    QPixmap coverPicture() const override { return cover; }
    void escapePressed() override;
    // Paused: a frame; playing: 15 s back, 30 s on.
    qint64 arrowStepMs(bool forward) const override;

    QSizeGrip* m_sizeGrip = nullptr;
    QTimer* m_settleTimer = nullptr;
    double m_aspect = 0;
    QSize m_box;
    QSize m_lastWindowSize{-1, -1};
    bool m_fitted = false;
    bool m_heightDriven = false;
    bool m_startFullscreen = false;
    bool m_startMinimized = false;
    ZViewerOpenContext::Source m_openSource = ZViewerOpenContext::Stored;
    bool m_captureMode = false;
    bool m_finished = false;
    bool m_errorShown = false;
    bool m_dragging = false;
    QPoint m_dragStart;
    QPoint m_windowStart;
};
