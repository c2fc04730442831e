// The player window's keys, wheel, controller and transport slots. Every
// seek here counts as the user taking over, so a clip or the media end no
// longer closes the window.
#include "ZPlayerWindow.h"

#include "ZMediaReconnect.h"
#include "ZPlayerControls.h"
#include "ZVideoView.h"

#include <QKeyEvent>
#include <QMediaMetaData>
#include <QWheelEvent>

namespace {

constexpr qint64 KeyBackMs = 15000;
constexpr qint64 KeyForwardMs = 30000;

} // namespace

int ZPlayerWindow::frameStepMs(double frameRate)
{
    if (frameRate <= 0)
        return 33;
    return int(1000.0 / frameRate + 0.5);
}

void ZPlayerWindow::userSeek(qint64 ms)
{
    m_finished = false;
    ZMediaHost::userSeek(ms);
}

void ZPlayerWindow::seek(qint64 ms)
{
    userSeek(ms);
}

void ZPlayerWindow::setVolume(float v)
{
    m_view->revealControls();
    ZMediaHost::setVolume(v);
}

void ZPlayerWindow::setPlaybackRate(double rate)
{
    m_player->setPlaybackRate(rate);
}

void ZPlayerWindow::keyPressEvent(QKeyEvent* event)
{
    if (!handleHostKey(event))
        QWidget::keyPressEvent(event);
}

void ZPlayerWindow::escapePressed()
{
    if (isFullScreen())
        toggleFullscreen();
    else
        close();
}

qint64 ZPlayerWindow::arrowStepMs(bool forward) const
{
    if (!m_reconnect->isPlaying())
        return frameStepMs(m_player->metaData().value(QMediaMetaData::VideoFrameRate).toDouble());
    return forward ? KeyForwardMs : KeyBackMs;
}

void ZPlayerWindow::wheelEvent(QWheelEvent* event)
{
    stepVolumeByWheel(event);
}
