// The player window's keys, wheel, controller and transport slots. Every
// seek here counts as the user taking over, so a clip or the media end no
// longer closes the window.
#include "ZPlayerWindow.h"

#include "ZMediaReconnect.h"
#include "ZPlayerControls.h"
#include "ZVideoView.h"

#include <QAudioOutput>
#include <QKeyEvent>
#include <QMediaMetaData>
#include <QWheelEvent>

#include <algorithm>

namespace {

constexpr float WheelVolumeStep = 0.1f;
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
    m_userInteracted = true;
    m_finished = false;
    m_pendingStart.cancel();
    m_reconnect->setPosition(ms);
}

void ZPlayerWindow::seek(qint64 ms)
{
    userSeek(ms);
}

void ZPlayerWindow::seekBy(qint64 delta)
{
    const qint64 duration = m_reconnect->duration();
    qint64 target = m_reconnect->position() + delta;
    target = std::max<qint64>(0, target);
    if (duration > 0)
        target = std::min(target, duration);
    userSeek(target);
}

void ZPlayerWindow::togglePlayPause()
{
    if (!m_reconnect->isPlaying()) {
        m_reconnect->play();
        return;
    }
    m_userInteracted = true;
    m_reconnect->pause();
}

void ZPlayerWindow::toggleMute()
{
    m_audio->setMuted(!m_audio->isMuted());
    m_controls->setMuted(m_audio->isMuted());
}

void ZPlayerWindow::setVolume(float v)
{
    m_view->revealControls();
    if (m_audio->isMuted()) {
        m_audio->setMuted(false);
        m_controls->setMuted(false);
    }
    m_audio->setVolume(v);
    m_controls->setVolume(v);
}

void ZPlayerWindow::setPlaybackRate(double rate)
{
    m_player->setPlaybackRate(rate);
}

void ZPlayerWindow::keyPressEvent(QKeyEvent* event)
{
    m_view->revealControls();
    switch (event->key()) {
    case Qt::Key_Escape:
        if (isFullScreen())
            toggleFullscreen();
        else
            close();
        return;
    case Qt::Key_Left:
        if (!m_reconnect->isPlaying()) {
            const int step = frameStepMs(m_player->metaData().value(QMediaMetaData::VideoFrameRate).toDouble());
            userSeek(std::max<qint64>(0, m_reconnect->position() - step));
        } else {
            seekBy(-KeyBackMs);
        }
        return;
    case Qt::Key_Right:
        if (!m_reconnect->isPlaying()) {
            const int step = frameStepMs(m_player->metaData().value(QMediaMetaData::VideoFrameRate).toDouble());
            qint64 target = m_reconnect->position() + step;
            if (m_reconnect->duration() > 0)
                target = std::min(target, m_reconnect->duration());
            userSeek(target);
        } else {
            seekBy(KeyForwardMs);
        }
        return;
    default:
        if (!handleMediaKey(event->key()))
            QWidget::keyPressEvent(event);
    }
}

void ZPlayerWindow::inputStartOver()
{
    m_view->startOver();
}

void ZPlayerWindow::inputStepVolume(float delta)
{
    setVolume(std::clamp(m_audio->volume() + delta, 0.0f, 1.0f));
}

void ZPlayerWindow::wheelEvent(QWheelEvent* event)
{
    inputStepVolume(event->angleDelta().y() > 0 ? WheelVolumeStep : -WheelVolumeStep);
    m_view->revealControls();
    event->accept();
}
