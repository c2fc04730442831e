#pragma once

#include <QGraphicsView>
#include <QPixmap>
#include <QPoint>

class QGraphicsPixmapItem;
class QGraphicsProxyWidget;
class QGraphicsScene;
class QGraphicsVideoItem;
class QLabel;
class QTimer;
class QToolButton;
class ZPlayerControls;
class ZSeekBubble;

// The picture surface of both media hosts: the video, the album art, the
// control bar fading over the picture, the seek-time bubble, the resume
// chip and a status label, all in one scene. Turns presses on the picture
// into click, double-click and window-drag signals. GUI thread only.
class ZVideoView : public QGraphicsView
{
    Q_OBJECT
public:
    explicit ZVideoView(QWidget* parent = nullptr);

    // The video item, for QMediaPlayer::setVideoOutput.
    QObject* videoOutput() const;
    // Takes the bar (created without parent) into the scene, which owns it.
    void embedControls(ZPlayerControls* controls);
    void revealControls();
    void startFadeTo(double opacity);
    void setAlbumArt(const QPixmap& picture);
    void showAlbumArt(bool on);
    // "Resumed at <time>  ·  Start over" for 5 s.
    void showResumeNotice(const QString& time);
    // Hides the resume chip and asks the host to seek to 0.
    void startOver();
    // Empty text hides the status label.
    void showStatus(const QString& text);
    bool onResumeChip(const QPoint& viewPoint) const;
    bool inControlsArea(const QPoint& viewPoint) const;
    void layoutItems();
    bool cursorOverContent() const;

    // Whether the pointer is hidden over the picture once the bar has faded.
    bool hideCursorWhenIdle = true;

    // For hosts and tests.
    QGraphicsProxyWidget* controlsProxy() const { return m_controlsProxy; }
    QGraphicsPixmapItem* albumArtItem() const { return m_albumArtItem; }
    QToolButton* resumeChip() const { return m_resumeChip; }
    QGraphicsProxyWidget* resumeChipProxy() const { return m_resumeChipProxy; }
    QGraphicsProxyWidget* statusProxy() const { return m_statusProxy; }
    QLabel* statusLabel() const { return m_statusLabel; }
    QTimer* hideTimer() const { return m_hideTimer; }
    QTimer* fadeTimer() const { return m_fadeTimer; }
    bool isCursorHidden() const { return m_cursorHidden; }

public slots:
    void onHideTimerExpired();
    void onFadeStep();

signals:
    void mouseActivity();
    void dragStarted(QPoint globalPos);
    void dragMoved(QPoint globalPos);
    void dragEnded();
    void doubleClicked();
    void videoAreaClicked();
    void startOverRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void activity();
    void filterTree(QObject* object);

    QGraphicsScene* m_scene = nullptr;
    QGraphicsVideoItem* m_videoItem = nullptr;
    QGraphicsProxyWidget* m_controlsProxy = nullptr;
    QGraphicsPixmapItem* m_albumArtItem = nullptr;
    ZPlayerControls* m_controls = nullptr;
    QToolButton* m_resumeChip = nullptr;
    QGraphicsProxyWidget* m_resumeChipProxy = nullptr;
    QTimer* m_resumeChipTimer = nullptr;
    QLabel* m_statusLabel = nullptr;
    QGraphicsProxyWidget* m_statusProxy = nullptr;
    ZSeekBubble* m_bubble = nullptr;
    QPixmap m_albumArt;
    bool m_dragging = false;
    QTimer* m_hideTimer = nullptr;
    QTimer* m_fadeTimer = nullptr;
    double m_targetOpacity = 1.0;
    bool m_cursorHidden = false;
};
