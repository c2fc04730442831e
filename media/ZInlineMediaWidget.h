#pragma once

#include "ZMediaCommon.h"

#include <QHash>
#include <QMediaPlayer>
#include <QPixmap>
#include <QPoint>
#include <QSize>
#include <QVariant>
#include <QWidget>

// An item's audio or video played inside the board's inline host: the
// player window's media stack as a child widget. Full screen and closing
// are requests to the host; the widget never closes or resizes itself.
// GUI thread only.
class ZInlineMediaWidget : public QWidget, public ZMediaHost
{
    Q_OBJECT
public:
    // path: a local path or a stream URL; playing starts at once.
    ZInlineMediaWidget(
        const QString& path, const QHash<QString, QVariant>& settings, const QPixmap& cover, QWidget* parent = nullptr);
    // Stores the resume position and the volume.
    ~ZInlineMediaWidget() override;

    void seek(qint64 ms);
    void toggleFullScreen();
    // The item's picture once it is read, after the widget opened.
    Q_INVOKABLE void setCover(const QPixmap& picture)
    {
        m_cover = picture;
        coverChanged();
    }

public slots:
    void onGeometryUpdated(QPoint contentOffset, QSize naturalSize);
    void onFullScreenChanged(bool on);
    void onDurationChanged(qint64 ms);
    void onPositionChanged(qint64 ms);
    void onMetaDataChanged();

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
    void placeView();
    void requestClose();
    void inputToggleFullScreen() override { toggleFullScreen(); }
    QPixmap coverPicture() const override { return m_cover; }
    void escapePressed() override;
    qint64 arrowStepMs(bool) const override;

    bool m_fullScreen = false;
    QPixmap m_cover;
    QPoint m_contentOffset;
    QSize m_naturalSize{-1, -1};
    bool m_closeAsked = false;
};
