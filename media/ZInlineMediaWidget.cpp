#include "ZInlineMediaWidget.h"

#include "ZCompressedOutput.h"
#include "ZKeepAwake.h"
#include "ZLogging.h"
#include "ZMediaReconnect.h"
#include "ZMediaSessionStore.h"
#include "ZMediaTracks.h"
#include "ZPlayerControls.h"
#include "ZVideoView.h"
#include "ZViewerCommons.h"

#include <QAudioOutput>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMediaMetaData>
#include <QSettings>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>

namespace {

constexpr qint64 KeyStepMs = 5000;
constexpr float WheelVolumeStep = 0.1f;

QSettings playerSettings()
{
    return QSettings(QStringLiteral("Zelmor Software"), QStringLiteral("ZPlayer"));
}

} // namespace

ZInlineMediaWidget::ZInlineMediaWidget(
    const QString& path, const QHash<QString, QVariant>& settings, const QPixmap& cover, QWidget* parent)
    : QWidget(parent)
    , m_path(path)
    , m_cover(cover)
{
    setFocusPolicy(Qt::StrongFocus);
    setStyleSheet(QStringLiteral("ZInlineMediaWidget { background: %1; }").arg(QStringLiteral("#2D2D2A")));

    m_player = new QMediaPlayer(this);
    m_audio = new QAudioOutput(this);
    m_player->setAudioOutput(m_audio);
    const QSettings stored = playerSettings();
    m_audio->setVolume(stored.value(QStringLiteral("volume"), 1.0).toFloat());
    m_audio->setMuted(stored.value(QStringLiteral("muted"), false).toBool());

    m_view = new ZVideoView(this);
    m_view->setFocusPolicy(Qt::NoFocus);
    m_player->setVideoOutput(m_view->videoOutput());
    m_controls = new ZPlayerControls(nullptr);
    m_controls->setVolume(m_audio->volume());
    m_controls->setMuted(m_audio->isMuted());
    m_view->embedControls(m_controls);
    m_view->hideCursorWhenIdle = false;

    m_tracks = new ZMediaTracks(m_player, this);
    m_tracks->bindControls(m_controls);
    m_loudness = new ZCompressedOutput(m_player, m_audio, this);
    m_loudness->bindControls(m_controls);
    m_view->revealControls();
    m_reconnect = new ZMediaReconnect(m_player, this);
    connect(m_reconnect, &ZMediaReconnect::statusChanged, m_view, &ZVideoView::showStatus);
    connect(m_reconnect, &ZMediaReconnect::playingChanged, this,
        [this] { zmShowPlaying(m_controls, m_reconnect, m_view); });
    m_keepAwake = new ZKeepAwake(m_player, m_reconnect, this);

    m_isStream = path.startsWith(QLatin1String("http://")) || path.startsWith(QLatin1String("https://"))
        || path.startsWith(QLatin1String("rtsp://"));
    if (!m_isStream) {
        const auto [start, stop] = mediaClipRange(settings);
        if (start > 0 || stop > 0) {
            m_clipMode = true;
            m_clipStart = start;
            m_clipEnd = stop > 0 ? stop : -1;
        }
        const ZViewerOpenContext context = ZViewerOpenContext::resolve(settings);
        m_resumeEnabled = context.persistPosition;
        if (!m_clipMode) {
            if (context.source == ZViewerOpenContext::Stored)
                m_startPosition = ZMediaSessionStore::load(path);
            else if (context.source == ZViewerOpenContext::Thumbnail)
                m_startPosition = context.playbackMs;
        }
    }

    connect(m_player, &QMediaPlayer::playbackStateChanged, this, &ZInlineMediaWidget::onPlaybackStateChanged);
    connect(m_player, &QMediaPlayer::durationChanged, this, &ZInlineMediaWidget::onDurationChanged);
    connect(m_player, &QMediaPlayer::positionChanged, this, &ZInlineMediaWidget::onPositionChanged);
    connect(m_player, &QMediaPlayer::metaDataChanged, this, &ZInlineMediaWidget::onMetaDataChanged);
    connect(m_player, &QMediaPlayer::hasVideoChanged, this, &ZInlineMediaWidget::onHasVideoChanged);
    connect(m_reconnect, &ZMediaReconnect::errorOccurred, this, [this](QMediaPlayer::Error error, const QString& text) {
        const QString name = m_isStream ? zmLogSafeUrl(QUrl(m_path, QUrl::TolerantMode)) : QFileInfo(m_path).fileName();
        qCWarning(lcMedia).noquote() << "inline media error:" << int(error) << text << name;
    });
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, &ZInlineMediaWidget::onMediaStatusChanged);
    connect(m_controls, &ZPlayerControls::playPauseRequested, this, &ZInlineMediaWidget::togglePlayPause);
    connect(m_controls, &ZPlayerControls::seekRequested, this, &ZInlineMediaWidget::seek);
    connect(m_controls, &ZPlayerControls::volumeChangeRequested, this, &ZInlineMediaWidget::setVolume);
    connect(m_controls, &ZPlayerControls::muteToggled, this, &ZInlineMediaWidget::toggleMute);
    connect(m_controls, &ZPlayerControls::speedChanged, m_player, &QMediaPlayer::setPlaybackRate);
    connect(m_controls, &ZPlayerControls::closeRequested, this, &ZInlineMediaWidget::closeRequested);
    connect(m_controls, &ZPlayerControls::fullscreenToggled, this, &ZInlineMediaWidget::toggleFullScreen);
    connect(m_view, &ZVideoView::videoAreaClicked, this, &ZInlineMediaWidget::togglePlayPause);
    connect(m_view, &ZVideoView::doubleClicked, this, [this] {
        // The first click of the double click toggled playing; undo it.
        togglePlayPause();
        emit fullScreenRequested(!m_fullScreen);
    });
    connect(m_view, &ZVideoView::startOverRequested, this, [this] { seek(0); });

    m_tracks->setSource(path, m_isStream);
    m_player->setSource(m_isStream ? QUrl(path, QUrl::TolerantMode) : QUrl::fromLocalFile(path));
    m_reconnect->play();
}

ZInlineMediaWidget::~ZInlineMediaWidget()
{
    if (m_resumeEnabled && !m_path.isEmpty())
        ZMediaSessionStore::saveOnClose(m_path, m_reconnect->position(), m_reconnect->duration());
    m_player->stop();
    QSettings stored = playerSettings();
    stored.setValue(QStringLiteral("volume"), m_audio->volume());
    stored.setValue(QStringLiteral("muted"), m_audio->isMuted());
}

void ZInlineMediaWidget::requestClose()
{
    // Position reports keep coming after the clip end until the host acts;
    // the host hears the request once.
    if (m_closeAsked)
        return;
    m_closeAsked = true;
    emit closeRequested();
}

void ZInlineMediaWidget::onMediaStatusChanged(QMediaPlayer::MediaStatus status)
{
    if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia) {
        if (m_isStream)
            m_controls->setLiveMode(m_player->duration() < 1);
        if (m_clipMode && m_clipStart >= 0 && !m_clipStartApplied) {
            m_clipStartApplied = true;
            startAt(m_clipStart);
        } else if (m_startPosition > 0) {
            const qint64 start = m_startPosition;
            m_startPosition = 0;
            if (!m_resumeEnabled) {
                startAt(start);
            } else if (ZMediaSessionStore::usableResume(start, m_player->duration()) > 0) {
                startAt(start);
                m_view->showResumeNotice(ZPlayerControls::formatTime(start));
            }
        }
        if (!m_player->hasVideo())
            updateAlbumArt();
    } else if (status == QMediaPlayer::EndOfMedia) {
        if (!m_userInteracted)
            requestClose();
    }
}

void ZInlineMediaWidget::startAt(qint64 ms)
{
    m_pendingStart.start(m_player, ms);
}

void ZInlineMediaWidget::onDurationChanged(qint64 ms)
{
    if (m_reconnect->isReopening())
        return;
    m_controls->setDuration(ms);
    if (ms > 0 && m_clipMode)
        m_controls->setClipRange(m_clipStart, m_clipEnd);
}

void ZInlineMediaWidget::onPositionChanged(qint64 ms)
{
    if (m_reconnect->isReopening())
        return;
    if (m_pendingStart.retry(m_player, ms))
        return;
    m_controls->setPosition(ms);
    if (m_clipMode && m_clipEnd > 0 && ms >= m_clipEnd && !m_userInteracted)
        requestClose();
}

void ZInlineMediaWidget::onMetaDataChanged()
{
    if (!m_player->hasVideo())
        updateAlbumArt();
}

void ZInlineMediaWidget::onHasVideoChanged(bool hasVideo)
{
    zmShowVideoOrArt(m_player, m_reconnect, m_view, m_cover, hasVideo);
}

void ZInlineMediaWidget::onPlaybackStateChanged(QMediaPlayer::PlaybackState)
{
    zmShowPlaying(m_controls, m_reconnect, m_view);
}

void ZInlineMediaWidget::updateAlbumArt()
{
    zmShowAudioArt(m_player, m_reconnect, m_view, m_cover);
}

void ZInlineMediaWidget::placeView()
{
    if (m_naturalSize.width() < 0 || m_naturalSize.height() < 0)
        m_view->setGeometry(rect());
    else
        m_view->setGeometry(QRect(m_contentOffset, m_naturalSize));
}

void ZInlineMediaWidget::onGeometryUpdated(QPoint contentOffset, QSize naturalSize)
{
    m_contentOffset = contentOffset;
    m_naturalSize = naturalSize;
    placeView();
}

void ZInlineMediaWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeView();
}

void ZInlineMediaWidget::toggleFullScreen()
{
    emit fullScreenRequested(!m_fullScreen);
}

void ZInlineMediaWidget::onFullScreenChanged(bool on)
{
    m_fullScreen = on;
    m_controls->setFullscreen(on);
    m_view->hideCursorWhenIdle = on;
    m_view->revealControls();
    setFocus(Qt::OtherFocusReason);
}

void ZInlineMediaWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
}

void ZInlineMediaWidget::closeEvent(QCloseEvent* event)
{
    emit closeRequested();
    event->ignore();
}

void ZInlineMediaWidget::togglePlayPause()
{
    if (!m_reconnect->isPlaying()) {
        m_reconnect->play();
        return;
    }
    m_userInteracted = true;
    m_reconnect->pause();
}

void ZInlineMediaWidget::seek(qint64 ms)
{
    m_userInteracted = true;
    m_pendingStart.cancel();
    m_reconnect->setPosition(ms);
}

void ZInlineMediaWidget::seekBy(qint64 delta)
{
    qint64 target = std::max<qint64>(0, m_reconnect->position() + delta);
    if (m_reconnect->duration() > 0)
        target = std::min(target, m_reconnect->duration());
    seek(target);
}

void ZInlineMediaWidget::setVolume(float v)
{
    if (m_audio->isMuted()) {
        m_audio->setMuted(false);
        m_controls->setMuted(false);
    }
    m_audio->setVolume(v);
    m_controls->setVolume(v);
}

void ZInlineMediaWidget::stepVolume(float delta)
{
    setVolume(std::clamp(m_audio->volume() + delta, 0.0f, 1.0f));
}

void ZInlineMediaWidget::toggleMute()
{
    m_audio->setMuted(!m_audio->isMuted());
    m_controls->setMuted(m_audio->isMuted());
}

void ZInlineMediaWidget::keyPressEvent(QKeyEvent* event)
{
    m_view->revealControls();
    switch (event->key()) {
    case Qt::Key_Escape:
        if (m_fullScreen)
            emit fullScreenRequested(false);
        else
            emit closeRequested();
        return;
    case Qt::Key_Left:
        seekBy(-KeyStepMs);
        return;
    case Qt::Key_Right:
        seekBy(KeyStepMs);
        return;
    default:
        if (!handleMediaKey(event->key()))
            QWidget::keyPressEvent(event);
    }
}

void ZInlineMediaWidget::inputStartOver()
{
    m_view->startOver();
}

void ZInlineMediaWidget::wheelEvent(QWheelEvent* event)
{
    stepVolume(event->angleDelta().y() > 0 ? WheelVolumeStep : -WheelVolumeStep);
    m_view->revealControls();
    event->accept();
}
