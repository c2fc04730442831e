#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QSlider;
class QSpacerItem;
class QTimer;
class ZSeekBar;

// The transport bar of the media player window and the inline media widget.
// It owns no player: the host feeds it through the slots and drives the
// player from the signals. Paints a translucent dark backdrop so its white
// text and icons read on a bright picture. Hides elements in a fixed order
// when narrow and pops the volume slider out beside the mute button on
// hover. Works as a plain child or inside a graphics proxy. GUI thread only.
class ZPlayerControls : public QWidget
{
    Q_OBJECT
public:
    explicit ZPlayerControls(QWidget* parent = nullptr);

    void setTracks(const QList<QString>& audioLabels, int activeAudio, const QList<QString>& subtitleLabels,
        int activeSubtitle, bool hasVideo);
    // Only the flag the menu shows; emits nothing.
    void setReduceLoudSounds(bool on);
    void setClipRange(qint64 startMs, qint64 endMs);
    void adjustVolume(int delta);
    void setVolumePopped(bool on);
    // "9:05", "59:59", "1:00:00".
    static QString formatTime(qint64 ms);
    // The screen position of p in w, also when the bar lives in a scene.
    QPoint screenPos(QWidget* w, const QPoint& p) const;
    // The settings menu as the settings button shows it; the caller owns it.
    QMenu* makeSettingsMenu();

    double speed() const { return m_speed; }
    bool isVolumePopped() const { return m_volumePopped; }
    ZSeekBar* seekBar() const { return m_seekBar; }
    QSlider* volumeSlider() const { return m_volumeSlider; }
    QLabel* timeLabel() const { return m_timeLabel; }
    QLabel* remainingLabel() const { return m_remainingLabel; }
    QLabel* liveLabel() const { return m_liveLabel; }
    QPushButton* playButton() const { return m_playButton; }
    QPushButton* muteButton() const { return m_muteButton; }
    QPushButton* fullscreenButton() const { return m_fullscreenButton; }
    QPushButton* closeButton() const { return m_closeButton; }
    QPushButton* settingsButton() const { return m_settingsButton; }
    QTimer* unpopTimer() const { return m_unpopTimer; }

public slots:
    void setPlaying(bool playing);
    void setDuration(qint64 ms);
    void setPosition(qint64 ms);
    void setVolume(float v);
    void setMuted(bool muted);
    void setFullscreen(bool fs);
    void setLiveMode(bool live);
    void onVolumeSliderMoved(int value);

signals:
    void playPauseRequested();
    void seekRequested(qint64 ms);
    void volumeChangeRequested(float v);
    void muteToggled();
    void fullscreenToggled();
    void closeRequested();
    void speedChanged(double rate);
    void audioTrackSelected(int index);
    void subtitleTrackSelected(int index);
    void reduceLoudSoundsToggled(bool on);
    void seekHovered(QPoint trackPoint, qint64 ms);
    void seekHoverEnded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPushButton* makeButton(const QString& icon, const QString& tip);
    void addGap(int width);
    void updateVisibility();
    void fitPopped();
    bool fits(bool allowance);
    bool hasAnyTrack() const;
    void moveSlider(bool beforeMute);
    void setSliderValueAndEmit(int value);
    void showSettingsMenu();

    QPushButton* m_playButton = nullptr;
    QPushButton* m_muteButton = nullptr;
    QPushButton* m_fullscreenButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    QPushButton* m_settingsButton = nullptr;
    QLabel* m_timeLabel = nullptr;
    QLabel* m_remainingLabel = nullptr;
    QLabel* m_liveLabel = nullptr;
    QSlider* m_volumeSlider = nullptr;
    ZSeekBar* m_seekBar = nullptr;
    double m_speed = 1.0;
    qint64 m_duration = 0;
    QList<QString> m_audioLabels;
    QList<QString> m_subtitleLabels;
    int m_activeAudio = -1;
    int m_activeSubtitle = -1;
    bool m_reduceLoudSounds = false;
    bool m_hasVideo = false;
    bool m_liveMode = false;
    bool m_relayout = false;
    QHBoxLayout* m_layout = nullptr;
    QList<QSpacerItem*> m_gaps;
    QList<int> m_gapWidths;
    bool m_volumePopped = false;
    QTimer* m_unpopTimer = nullptr;
};
