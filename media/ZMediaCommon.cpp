#include "ZMediaCommon.h"

#include "ZIconUtils.h"
#include "ZMediaReconnect.h"
#include "ZPlayerControls.h"
#include "ZVideoView.h"

#include <QImage>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QPainter>

#include <cmath>

namespace {

constexpr qint64 PendingToleranceMs = 1500;
constexpr int PendingTries = 20;

constexpr qint64 PadStepMs = 10000;
constexpr qint64 BumperStepMs = 30000;
constexpr float KeyVolumeStep = 0.05f;
constexpr float StickVolumeStep = 0.01f;
constexpr float DeadZone = 0.05f;

} // namespace

QPixmap zmEmbeddedArt(const QMediaMetaData& data)
{
    QImage art = data.value(QMediaMetaData::CoverArtImage).value<QImage>();
    if (art.isNull())
        art = data.value(QMediaMetaData::ThumbnailImage).value<QImage>();
    return art.isNull() ? QPixmap() : QPixmap::fromImage(art);
}

QPixmap zmMusicNotePlaceholder(const QSize& size)
{
    QPixmap pixmap(size.expandedTo(QSize(1, 1)));
    pixmap.fill(QColor(QStringLiteral("#0A2239")));
    QPainter painter(&pixmap);
    const QPoint centre = pixmap.rect().center();
    ZIconUtils::loadSvgIcon(QStringLiteral("music_note"), QColor(QStringLiteral("#20A4F3")))
        .paint(&painter, QRect(centre.x() - 48, centre.y() - 48, 96, 96));
    return pixmap;
}

void zmShowAudioArt(QMediaPlayer* player, const ZMediaReconnect* reconnect, ZVideoView* view, const QPixmap& cover)
{
    if (reconnect->isReopening())
        return;
    QPixmap picture = zmEmbeddedArt(player->metaData());
    if (picture.isNull())
        picture = cover.isNull() ? zmMusicNotePlaceholder(view->size()) : cover;
    view->setAlbumArt(picture);
    view->showAlbumArt(true);
}

void zmShowVideoOrArt(
    QMediaPlayer* player, const ZMediaReconnect* reconnect, ZVideoView* view, const QPixmap& cover, bool hasVideo)
{
    if (reconnect->isReopening())
        return;
    if (!hasVideo)
        zmShowAudioArt(player, reconnect, view, cover);
    view->showAlbumArt(!hasVideo);
}

void zmShowPlaying(ZPlayerControls* controls, const ZMediaReconnect* reconnect, ZVideoView* view)
{
    controls->setPlaying(reconnect->isPlaying());
    view->revealControls();
}

void ZPendingStart::start(QMediaPlayer* player, qint64 ms)
{
    m_target = ms;
    m_tries = 0;
    player->setPosition(ms);
}

bool ZPendingStart::retry(QMediaPlayer* player, qint64 ms)
{
    if (m_target < 0)
        return false;
    if (std::abs(ms - m_target) <= PendingToleranceMs || m_tries >= PendingTries) {
        m_target = -1;
        return false;
    }
    if (player->playbackState() != QMediaPlayer::PlayingState)
        return false;
    ++m_tries;
    player->setPosition(m_target);
    return true;
}

bool ZMediaInput::handleMediaKey(int key)
{
    switch (key) {
    case Qt::Key_Space:
        inputTogglePlayPause();
        return true;
    case Qt::Key_M:
        inputToggleMute();
        return true;
    case Qt::Key_F:
        inputToggleFullScreen();
        return true;
    case Qt::Key_Home:
        inputStartOver();
        return true;
    case Qt::Key_Up:
        inputStepVolume(KeyVolumeStep);
        return true;
    case Qt::Key_Down:
        inputStepVolume(-KeyVolumeStep);
        return true;
    default:
        return false;
    }
}

void ZMediaInput::gamepadA()
{
    inputTogglePlayPause();
}

void ZMediaInput::gamepadY()
{
    inputToggleFullScreen();
}

void ZMediaInput::gamepadUp()
{
    inputStepVolume(KeyVolumeStep);
}

void ZMediaInput::gamepadDown()
{
    inputStepVolume(-KeyVolumeStep);
}

void ZMediaInput::gamepadLeft()
{
    inputSeekBy(-PadStepMs);
}

void ZMediaInput::gamepadRight()
{
    inputSeekBy(PadStepMs);
}

void ZMediaInput::gamepadLB()
{
    inputSeekBy(-BumperStepMs);
}

void ZMediaInput::gamepadRB()
{
    inputSeekBy(BumperStepMs);
}

void ZMediaInput::gamepadLeftStick(float, float y)
{
    if (std::abs(y) > DeadZone)
        inputStepVolume(StickVolumeStep * y);
}

void ZMediaInput::gamepadLeftTrigger(float value)
{
    if (value > DeadZone)
        inputSeekBy(-qint64(value * 100 + 0.5));
}

void ZMediaInput::gamepadRightTrigger(float value)
{
    if (value > DeadZone)
        inputSeekBy(qint64(value * 100 + 0.5));
}
