/*
 * Plays one item's audio or video as a child widget, passing signals from the player, the controls
 * and the view to the shared host code. The constructor works out clip range and start position,
 * connects everything and then starts playback. Player reports come back through the on... slots,
 * which update the controls and may ask for closing. Full screen and closing are only requested by
 * signal, and the host answers full screen through onFullScreenChanged.
 */
#include "ZInlineMediaWidget.h"

#include "ZLogging.h"
#include "ZMediaReconnect.h"
#include "ZMediaSessionStore.h"
#include "ZMediaTracks.h"
#include "ZPlayerControls.h"
#include "ZVideoView.h"
#include "ZViewerCommons.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMediaMetaData>
#include <QUrl>

namespace {

constexpr qint64 KeyStepMs = 5000;

} // namespace

ZInlineMediaWidget::ZInlineMediaWidget(
    const QString& path, const QHash<QString, QVariant>& settings, const QPixmap& cover, QWidget* parent)
    : QWidget(parent)
    , ZMediaHost(this)
    , m_cover(cover)
{
    m_path = path;
    setFocusPolicy(Qt::StrongFocus);
    setStyleSheet(QStringLiteral("ZInlineMediaWidget { background: %1; }").arg(QStringLiteral("#2D2D2A")));

    m_view->hideCursorWhenIdle = false;

    m_isStream = isStreamPath(path);
    // Streams skip this whole block, so they get neither a clip range nor a start position here.
    if (!m_isStream) {
        const auto [start, stop] = mediaClipRange(settings);
        if (start > 0 || stop > 0) {
            m_clipMode = true;
            m_clipStart = start;
            // A stop of 0 means no end was given: start 5000 and stop 0 give a clip with end -1,
            // which fails the m_clipEnd > 0 test in onPositionChanged.
            m_clipEnd = stop > 0 ? stop : -1;
        }
        const ZViewerOpenContext context = ZViewerOpenContext::resolve(settings);
        m_resumeEnabled = context.persistPosition;
        // A clip has its own start, so a stored or thumbnail position is not looked up for it.
        if (!m_clipMode) {
            if (context.source == ZViewerOpenContext::Stored)
                m_startPosition = ZMediaSessionStore::load(path);
            else if (context.source == ZViewerOpenContext::Thumbnail)
                m_startPosition = context.playbackMs;
        }
    }

    connect(m_player, &QMediaPlayer::durationChanged, this, &ZInlineMediaWidget::onDurationChanged);
    connect(m_player, &QMediaPlayer::positionChanged, this, &ZInlineMediaWidget::onPositionChanged);
    connect(m_player, &QMediaPlayer::metaDataChanged, this, &ZInlineMediaWidget::onMetaDataChanged);
    connect(m_reconnect, &ZMediaReconnect::errorOccurred, this, [this](QMediaPlayer::Error error, const QString& text) {
        const QString name = m_isStream ? zmLogSafeUrl(QUrl(m_path, QUrl::TolerantMode)) : QFileInfo(m_path).fileName();
        qCWarning(lcMedia).noquote() << "inline media error:" << int(error) << text << name;
    });
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, &ZInlineMediaWidget::onMediaStatusChanged);
    connect(m_controls, &ZPlayerControls::playPauseRequested, this, [this] { togglePlayPause(); });
    connect(m_controls, &ZPlayerControls::seekRequested, this, &ZInlineMediaWidget::seek);
    connect(m_controls, &ZPlayerControls::volumeChangeRequested, this, [this](float v) { setVolume(v); });
    connect(m_controls, &ZPlayerControls::muteToggled, this, [this] { toggleMute(); });
    connect(m_controls, &ZPlayerControls::speedChanged, m_player, &QMediaPlayer::setPlaybackRate);
    connect(m_controls, &ZPlayerControls::closeRequested, this, &ZInlineMediaWidget::closeRequested);
    connect(m_controls, &ZPlayerControls::fullscreenToggled, this, &ZInlineMediaWidget::toggleFullScreen);
    connect(m_view, &ZVideoView::videoAreaClicked, this, [this] { togglePlayPause(); });
    connect(m_view, &ZVideoView::doubleClicked, this, [this] {
        // The first click of the double click toggled playing; undo it.
        togglePlayPause();
        emit fullScreenRequested(!m_fullScreen);
    });
    connect(m_view, &ZVideoView::startOverRequested, this, [this] { seek(0); });

    // The sources are set only after all connections above are made, so that no early duration,
    // status or error signal is lost.
    m_tracks->setSource(path, m_isStream);
    m_player->setSource(m_isStream ? QUrl(path, QUrl::TolerantMode) : QUrl::fromLocalFile(path));
    m_reconnect->play();
}

ZInlineMediaWidget::~ZInlineMediaWidget()
{
    // Position and duration must be read before stopMedia, because a stopped player goes back to
    // position 0.
    if (m_resumeEnabled && !m_path.isEmpty())
        ZMediaSessionStore::saveOnClose(m_path, m_reconnect->position(), m_reconnect->duration());
    stopMedia();
    storeVolume();
}

void ZInlineMediaWidget::requestClose()
{
    // Position reports keep coming after the clip end until the host acts;
    // the host hears the request once.
    if (m_closeAsked)
        return;
    // Set before emitting, so a slot that leads back here cannot cause a second request.
    m_closeAsked = true;
    emit closeRequested();
}

void ZInlineMediaWidget::onMediaStatusChanged(QMediaPlayer::MediaStatus status)
{
    // Qt can report both states for one source, so startLoaded may be called more than once.
    if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia) {
        startLoaded(m_resumeEnabled);
    } else if (status == QMediaPlayer::EndOfMedia) {
        // Once the user has interacted, the widget stays open at the end of the media.
        if (!m_userInteracted)
            requestClose();
    }
}

void ZInlineMediaWidget::onDurationChanged(qint64 ms)
{
    if (!showDuration(ms))
        return;
    // The clip can only be fitted once the length is known; a duration of 0 is passed over.
    if (ms > 0 && m_clipMode) {
        fitClipToDuration(ms);
        m_controls->setClipRange(m_clipStart, m_clipEnd);
    }
}

void ZInlineMediaWidget::onPositionChanged(qint64 ms)
{
    if (!showPosition(ms))
        return;
    // Reports come in steps and can miss the exact end, hence >=: with an end of 12000, reports of
    // 11980 and 12040 ask for closing at the second.
    if (m_clipMode && m_clipEnd > 0 && ms >= m_clipEnd && !m_userInteracted)
        requestClose();
}

void ZInlineMediaWidget::onMetaDataChanged()
{
    if (!m_player->hasVideo())
        updateAlbumArt();
}

void ZInlineMediaWidget::placeView()
{
    // The initial size of -1 by -1 means the host has sent no geometry yet, so the view fills the
    // widget.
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
    // m_fullScreen changes only in onFullScreenChanged, so two calls before the host answers
    // request the same state.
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
    // Ignoring the event keeps the widget open until the host acts on the request.
    event->ignore();
}

void ZInlineMediaWidget::seek(qint64 ms)
{
    userSeek(ms);
}

void ZInlineMediaWidget::keyPressEvent(QKeyEvent* event)
{
    if (!handleHostKey(event))
        QWidget::keyPressEvent(event);
}

void ZInlineMediaWidget::escapePressed()
{
    // In full screen, Escape only leaves it; closing takes another press after the host has
    // switched back.
    if (m_fullScreen)
        emit fullScreenRequested(false);
    else
        emit closeRequested();
}

qint64 ZInlineMediaWidget::arrowStepMs(bool) const
{
    return KeyStepMs;
}

void ZInlineMediaWidget::wheelEvent(QWheelEvent* event)
{
    stepVolumeByWheel(event);
}
