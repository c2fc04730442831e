/*
 * Builds a player with its audio output, view and control bar on a host widget, and turns keys,
 * controller input, the wheel and player reports into calls on them. ZMediaInput maps keys and
 * buttons to private virtuals that ZMediaHost or a subclass implements. Play, pause and user seeks
 * go through m_reconnect instead of straight to m_player, so they still count while a lost file is
 * being reopened; position and duration reports are dropped during that time. startLoaded needs a
 * loaded source, and stopMedia has to run before this object goes, because the connections made
 * here capture it.
 */
#include "ZMediaCommon.h"

#include "ZCompressedOutput.h"
#include "ZIconUtils.h"
#include "ZKeepAwake.h"
#include "ZLogging.h"
#include "ZMediaReconnect.h"
#include "ZMediaSessionStore.h"
#include "ZMediaTracks.h"
#include "ZPlayerControls.h"
#include "ZVideoView.h"

#include <QAudioOutput>
#include <QGraphicsPixmapItem>
#include <QImage>
#include <QKeyEvent>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QPainter>
#include <QSettings>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// A report this close to the target counts as arrived; after PendingTries repeated seeks the
// target is dropped, so a source that cannot seek is not asked forever.
constexpr qint64 PendingToleranceMs = 1500;
constexpr int PendingTries = 20;

constexpr qint64 PadStepMs = 10000;
constexpr qint64 BumperStepMs = 30000;
constexpr float KeyVolumeStep = 0.05f;
constexpr float StickVolumeStep = 0.01f;
// Stick and trigger values up to this size are ignored, so a control slightly off its rest
// position changes nothing.
constexpr float DeadZone = 0.05f;
constexpr float WheelVolumeStep = 0.1f;

// QSettings can be neither copied nor moved: this works because the returned temporary is built in
// place, and a named local would not compile. Loading and storing both go through here, so they
// use the same store.
QSettings playerSettings()
{
    return QSettings(QStringLiteral("Zelmor Software"), QStringLiteral("ZPlayer"));
}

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
    // A view not laid out yet can have an empty size, which would give a null pixmap that QPainter
    // cannot paint on.
    QPixmap pixmap(size.expandedTo(QSize(1, 1)));
    pixmap.fill(QColor(QStringLiteral("#0A2239")));
    QPainter painter(&pixmap);
    const QPoint centre = pixmap.rect().center();
    // The icon is 96 pixels square, so half of that is taken off the centre; a smaller pixmap
    // clips it.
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
    // Asks the reconnect layer and not the player, whose own state changes while a source is
    // reopened though the user still wants playback.
    controls->setPlaying(reconnect->isPlaying());
    view->revealControls();
}

void ZPendingStart::start(QMediaPlayer* player, qint64 ms)
{
    m_target = ms;
    m_tries = 0;
    player->setPosition(ms);
}

// Called for each position report. With a target of 60000, a report of 59000 is within tolerance
// and ends the wait, while a report of 0 makes a playing player seek again. A negative m_target
// means that no start seek is pending.
bool ZPendingStart::retry(QMediaPlayer* player, qint64 ms)
{
    if (m_target < 0)
        return false;
    if (std::abs(ms - m_target) <= PendingToleranceMs || m_tries >= PendingTries) {
        m_target = -1;
        return false;
    }
    // Reports that arrive while the player is not playing use up no try, so the tries are kept for
    // the running pipeline.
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
    // The step follows the deflection: y at 1.0 adds 0.01 per call and y at -0.5 takes off 0.005.
    if (std::abs(y) > DeadZone)
        inputStepVolume(StickVolumeStep * y);
}

void ZMediaInput::gamepadLeftTrigger(float value)
{
    // The step grows with the pull: 0.5 gives 50 ms per call. The 0.5 rounds to the nearest whole
    // number before the sign is applied, so both triggers seek equally far for the same value.
    if (value > DeadZone)
        inputSeekBy(-qint64(value * 100 + 0.5));
}

void ZMediaInput::gamepadRightTrigger(float value)
{
    if (value > DeadZone)
        inputSeekBy(qint64(value * 100 + 0.5));
}

ZMediaHost::ZMediaHost(QWidget* host)
    : m_host(host)
{
    m_player = new QMediaPlayer(host);
    m_audio = new QAudioOutput(host);
    m_player->setAudioOutput(m_audio);
    // The stored values are applied before the bar is built, which then takes its volume and mute
    // mark from the output.
    const QSettings stored = playerSettings();
    m_audio->setVolume(stored.value(QStringLiteral("volume"), 1.0).toFloat());
    m_audio->setMuted(stored.value(QStringLiteral("muted"), false).toBool());

    m_view = new ZVideoView(host);
    m_view->setFocusPolicy(Qt::NoFocus);
    m_player->setVideoOutput(m_view->videoOutput());
    m_controls = new ZPlayerControls(nullptr);
    m_controls->setVolume(m_audio->volume());
    m_controls->setMuted(m_audio->isMuted());
    m_view->embedControls(m_controls);

    m_tracks = new ZMediaTracks(m_player, host);
    m_tracks->bindControls(m_controls);
    m_loudness = new ZCompressedOutput(m_player, m_audio, host);
    m_loudness->bindControls(m_controls);
    m_reconnect = new ZMediaReconnect(m_player, host);
    QObject::connect(m_reconnect, &ZMediaReconnect::statusChanged, m_view, &ZVideoView::showStatus);
    // The lambdas capture this part but are tied to the host, which outlives it; Qt therefore does
    // not cut them when this part is destroyed, and stopMedia does.
    QObject::connect(m_reconnect, &ZMediaReconnect::playingChanged, host,
        [this] { zmShowPlaying(m_controls, m_reconnect, m_view); });
    m_keepAwake = new ZKeepAwake(m_player, m_reconnect, host);
    m_view->revealControls();
    // The player's own signal also fires during a reopen, but zmShowPlaying then shows the wanted
    // state, so the button does not flip.
    QObject::connect(m_player, &QMediaPlayer::playbackStateChanged, host,
        [this] { zmShowPlaying(m_controls, m_reconnect, m_view); });
    QObject::connect(m_player, &QMediaPlayer::hasVideoChanged, host,
        [this](bool hasVideo) { zmShowVideoOrArt(m_player, m_reconnect, m_view, coverPicture(), hasVideo); });
}

bool ZMediaHost::isStreamPath(const QString& path)
{
    return path.startsWith(QLatin1String("http://")) || path.startsWith(QLatin1String("https://"))
        || path.startsWith(QLatin1String("rtsp://"));
}

void ZMediaHost::storeVolume() const
{
    QSettings stored = playerSettings();
    stored.setValue(QStringLiteral("volume"), m_audio->volume());
    stored.setValue(QStringLiteral("muted"), m_audio->isMuted());
}

void ZMediaHost::stopMedia()
{
    m_player->stop();
    QObject::disconnect(m_player, nullptr, m_host, nullptr);
    QObject::disconnect(m_reconnect, nullptr, m_host, nullptr);
}

void ZMediaHost::togglePlayPause()
{
    if (!m_reconnect->isPlaying()) {
        m_reconnect->play();
        return;
    }
    // Only a pause counts as user interaction here; starting playback leaves the flag as it was.
    m_userInteracted = true;
    m_reconnect->pause();
}

void ZMediaHost::toggleMute()
{
    m_audio->setMuted(!m_audio->isMuted());
    m_controls->setMuted(m_audio->isMuted());
}

void ZMediaHost::setVolume(float v)
{
    // Changing the volume also ends mute, on both output and bar, so the level shown is the level
    // heard. The value is not clamped here; inputStepVolume does that for steps.
    if (m_audio->isMuted()) {
        m_audio->setMuted(false);
        m_controls->setMuted(false);
    }
    m_audio->setVolume(v);
    m_controls->setVolume(v);
}

void ZMediaHost::inputStepVolume(float delta)
{
    setVolume(std::clamp(m_audio->volume() + delta, 0.0f, 1.0f));
}

void ZMediaHost::stepVolumeByWheel(QWheelEvent* event)
{
    inputStepVolume(event->angleDelta().y() > 0 ? WheelVolumeStep : -WheelVolumeStep);
    m_view->revealControls();
    event->accept();
}

bool ZMediaHost::handleHostKey(QKeyEvent* event)
{
    m_view->revealControls();
    switch (event->key()) {
    case Qt::Key_Escape:
        escapePressed();
        return true;
    case Qt::Key_Left:
        seekBy(-arrowStepMs(false));
        return true;
    case Qt::Key_Right:
        seekBy(arrowStepMs(true));
        return true;
    default:
        return handleMediaKey(event->key());
    }
}

void ZMediaHost::inputStartOver()
{
    m_view->startOver();
}

void ZMediaHost::userSeek(qint64 ms)
{
    m_userInteracted = true;
    // Without this the next position report would still find the start target pending and pull
    // playback back to it.
    m_pendingStart.cancel();
    m_reconnect->setPosition(ms);
}

void ZMediaHost::seekBy(qint64 delta)
{
    // At 5000 a step of -10000 lands on 0. Without a known duration, as with a live stream, there
    // is no upper limit.
    qint64 target = std::max<qint64>(0, m_reconnect->position() + delta);
    if (m_reconnect->duration() > 0)
        target = std::min(target, m_reconnect->duration());
    userSeek(target);
}

void ZMediaHost::startAt(qint64 ms)
{
    m_pendingStart.start(m_player, ms);
}

void ZMediaHost::fitClipToDuration(qint64 durationMs)
{
    // Does nothing for an unknown duration or a start inside the media. A clip from 90000 to
    // 120000 in media of 60000 becomes start 0 and end -1, since its end lies past the media too.
    if (!m_clipMode || durationMs <= 0 || m_clipStart < durationMs)
        return;
    qCInfo(lcMedia) << "Clip start" << m_clipStart << "lies at or past the end" << durationMs
                    << "- playing from the beginning";
    m_clipStart = 0;
    if (m_clipEnd <= 0 || m_clipEnd > durationMs)
        m_clipEnd = -1;
}

void ZMediaHost::startLoaded(bool checkResume)
{
    // A stream that reports no duration is treated as live.
    if (m_isStream)
        m_controls->setLiveMode(m_player->duration() < 1);
    fitClipToDuration(m_player->duration());
    if (m_clipMode && m_clipStart >= 0 && !m_clipStartApplied) {
        // Set before seeking so that a repeated call does not send playback back to the clip
        // start; m_startPosition is zeroed below for the same reason.
        m_clipStartApplied = true;
        startAt(m_clipStart);
    } else if (m_startPosition > 0) {
        const qint64 start = m_startPosition;
        m_startPosition = 0;
        if (!checkResume) {
            startAt(start);
        } else if (ZMediaSessionStore::usableResume(start, m_player->duration()) > 0) {
            startAt(start);
            m_view->showResumeNotice(ZPlayerControls::formatTime(start));
        }
    }
    if (!m_player->hasVideo())
        updateAlbumArt();
}

bool ZMediaHost::showPosition(qint64 ms)
{
    // The reopening test comes first, so reports dropped for that reason never reach retry and
    // cost none of its tries.
    if (m_reconnect->isReopening() || m_pendingStart.retry(m_player, ms))
        return false;
    m_controls->setPosition(ms);
    return true;
}

bool ZMediaHost::showDuration(qint64 ms)
{
    if (m_reconnect->isReopening())
        return false;
    m_controls->setDuration(ms);
    return true;
}

void ZMediaHost::updateAlbumArt()
{
    zmShowAudioArt(m_player, m_reconnect, m_view, coverPicture());
}

void ZMediaHost::coverChanged()
{
    // The item can be null, so it is tested before its visibility. Art that is hidden stays
    // hidden: the new cover is picked up when art is next shown.
    if (m_view->albumArtItem() && m_view->albumArtItem()->isVisible() && !m_player->hasVideo())
        updateAlbumArt();
}
