// The player window: building it, opening a source, the media status and
// end handling, the box and aspect fitting, full screen and closing. Input
// handling is in ZPlayerWindowInput.cpp.
#include "ZPlayerWindow.h"

#include "ZLogging.h"
#include "ZMediaReconnect.h"
#include "ZMediaSessionStore.h"
#include "ZMediaTracks.h"
#include "ZPlayerControls.h"
#include "ZPrompt.h"
#include "ZScreenFit.h"
#include "ZVideoView.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMediaMetaData>
#include <QScreen>
#include <QSettings>
#include <QSizeGrip>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>
#include <cmath>

namespace {

// Wait after the last resize event before the aspect ratio is checked again. Each further resize
// event restarts the wait.
constexpr int SettleMs = 150;
constexpr int MinWidth = 240;
constexpr int MinHeight = 100;
constexpr int GripSize = 16;
constexpr qint64 MiddleClipMs = 30000;

// lround takes halves away from zero whatever the rounding mode, so 562.5 becomes 563.
int roundAway(double v)
{
    return int(std::lround(v));
}

} // namespace

ZPlayerWindow::ZPlayerWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , ZMediaHost(this)
{
    setMinimumSize(MinWidth, MinHeight);
    // Fallback size, kept only when no stored geometry is restored below.
    resize(800, 450);
    // A player with no place of its own opens over the board's window.
    if (!ZMediaSessionStore::restoreGeometry(this))
        ZScreenFit::centreOn(this, parent);
    // The box is the area a video is fitted into, kept apart from the window size, which follows
    // the video's ratio. With no stored box, a landscape window is its own box and a portrait one
    // gets a 16:9 box of its width: 400x700 gives 400x225.
    m_box = ZMediaSessionStore::loadBox();
    if (m_box.width() < 1 || m_box.height() < 1)
        m_box = QSize(width(), height() <= width() ? height() : roundAway(width() * 9.0 / 16.0));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setStyleSheet(QStringLiteral("ZPlayerWindow { background: %1; }").arg(QStringLiteral("#2D2D2A")));

    m_sizeGrip = new QSizeGrip(this);
    m_sizeGrip->setFixedSize(GripSize, GripSize);
    m_settleTimer = new QTimer(this);
    m_settleTimer->setSingleShot(true);
    m_settleTimer->setInterval(SettleMs);
    // Catches a ratio that is still off once resizing has paused. The tolerance is what rounding
    // one side to whole pixels can cost: at 16:9 one pixel of height is worth 1.78 pixels of
    // width, so a smaller mismatch is left alone.
    connect(m_settleTimer, &QTimer::timeout, this, [this] {
        if (m_aspect > 0 && !isFullScreen() && std::abs(width() - height() * m_aspect) > std::max(m_aspect, 1.0))
            resizeForAspect(m_heightDriven);
    });

    // The start points of both cursor and window are kept, so each move is computed from the start
    // of the drag and rounding or skipped events cannot add up.
    connect(m_view, &ZVideoView::dragStarted, this, [this](QPoint globalPos) {
        m_dragStart = globalPos;
        m_windowStart = pos();
        m_dragging = true;
    });
    connect(m_view, &ZVideoView::dragMoved, this, [this](QPoint globalPos) {
        if (m_dragging && !isMaximized() && !isFullScreen())
            move(m_windowStart + globalPos - m_dragStart);
    });
    connect(m_view, &ZVideoView::dragEnded, this, [this] { m_dragging = false; });
    connect(m_view, &ZVideoView::doubleClicked, this, &ZPlayerWindow::toggleFullscreen);
    connect(m_view, &ZVideoView::startOverRequested, this, [this] { userSeek(0); });
    // Errors are taken from the reconnect object, not from the player's own error signal.
    connect(m_reconnect, &ZMediaReconnect::errorOccurred, this, &ZPlayerWindow::onPlayerError);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, &ZPlayerWindow::onMediaStatusChanged);
    connect(m_player, &QMediaPlayer::durationChanged, this, &ZPlayerWindow::onDurationChanged);
    connect(m_player, &QMediaPlayer::positionChanged, this, &ZPlayerWindow::onPositionChanged);
    connect(m_player, &QMediaPlayer::metaDataChanged, this, &ZPlayerWindow::onMetaDataChanged);
    connect(m_controls, &ZPlayerControls::playPauseRequested, this, [this] { togglePlayPause(); });
    connect(m_controls, &ZPlayerControls::seekRequested, this, [this](qint64 ms) { userSeek(ms); });
    connect(m_controls, &ZPlayerControls::volumeChangeRequested, this, &ZPlayerWindow::setVolume);
    connect(m_controls, &ZPlayerControls::muteToggled, this, [this] { toggleMute(); });
    connect(m_controls, &ZPlayerControls::fullscreenToggled, this, &ZPlayerWindow::toggleFullscreen);
    connect(m_controls, &ZPlayerControls::speedChanged, this, &ZPlayerWindow::setPlaybackRate);
    connect(m_controls, &ZPlayerControls::closeRequested, this, &QWidget::close);
    repositionOverlays();
}

ZPlayerWindow::~ZPlayerWindow()
{
    storeVolume();
    stopMedia();
}

QString ZPlayerWindow::settingsName()
{
    return ZMediaSessionStore::settingsName();
}

// An end of zero or less is stored as -1, meaning no end. A negative start is kept as it is and
// makes onDurationChanged pick the middle of the media. A clip neither resumes from a stored
// position nor saves one on closing.
void ZPlayerWindow::setClipMode(qint64 startMs, qint64 endMs)
{
    m_clipMode = true;
    m_clipStart = startMs;
    m_clipEnd = endMs > 0 ? endMs : -1;
    m_resumeEnabled = false;
    m_startPosition = 0;
}

// Takes effect in closeEvent, where the current picture is emitted instead of the resume position
// being saved.
void ZPlayerWindow::setCaptureMode(bool on)
{
    m_captureMode = on;
}

// Only sets a flag that launch() reads, so it must be called before launch(). It wins over
// startMinimized().
void ZPlayerWindow::startFullscreen()
{
    m_startFullscreen = true;
}

void ZPlayerWindow::startMinimized()
{
    m_startMinimized = true;
}

void ZPlayerWindow::openFile(const QString& path, const QHash<QString, QVariant>& settings)
{
    // The per-source state is reset first, so a reused window can report one error, finish once
    // and fit its size once for the new source.
    m_path = path;
    m_finished = false;
    m_errorShown = false;
    m_clipStartApplied = false;
    m_fitted = false;
    m_isStream = isStreamPath(path);
    QUrl source;
    if (m_isStream) {
        m_resumeEnabled = false;
        m_startPosition = 0;
        m_tracks->setSource(path, true);
        source = QUrl(path, QUrl::TolerantMode);
    } else {
        // One positive bound is enough to make a clip: 0 and 5000 plays the first five seconds,
        // while 0 and 0 leaves normal playback.
        if (!settings.isEmpty()) {
            const auto [start, stop] = mediaClipRange(settings);
            if (start > 0 || stop > 0)
                setClipMode(start, stop);
        }
        m_resumeEnabled = false;
        m_startPosition = 0;
        // A clip skips the open context, so its start position stays 0 and resuming stays off.
        // Otherwise the context decides whether to start at the stored position, at the one handed
        // over by the thumbnail, or at 0.
        if (!m_clipMode) {
            const ZViewerOpenContext context = ZViewerOpenContext::resolve(settings);
            m_openSource = context.source;
            m_resumeEnabled = context.persistPosition;
            if (context.source == ZViewerOpenContext::Stored)
                m_startPosition = ZMediaSessionStore::load(path);
            else if (context.source == ZViewerOpenContext::Thumbnail)
                m_startPosition = context.playbackMs;
        }
        m_tracks->setSource(path, false);
        source = QUrl::fromLocalFile(path);
    }
    // Everything the player's slots read must be set by now, because setting the source can
    // already emit status and duration signals.
    m_player->setSource(source);
    m_reconnect->play();

    QString title = m_isStream ? source.fileName(QUrl::FullyDecoded) : QFileInfo(path).fileName();
    setWindowTitle(title.isEmpty() ? path : title);
}

void ZPlayerWindow::onMediaStatusChanged(QMediaPlayer::MediaStatus status)
{
    // Both states lead here, so startLoaded can run more than once for one source.
    if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia) {
        startLoaded(m_openSource == ZViewerOpenContext::Stored);
    } else if (status == QMediaPlayer::EndOfMedia) {
        reachEnd();
    } else if (status == QMediaPlayer::InvalidMedia && m_player->error() == QMediaPlayer::NoError) {
        // Some back ends report a file they cannot read only by its status.
        onPlayerError(QMediaPlayer::FormatError, QString());
    }
}

void ZPlayerWindow::onPlayerError(QMediaPlayer::Error error, const QString& text)
{
    // Stream addresses can carry credentials and tokens: the log and the box
    // show them without user info and query.
    const QString shown = m_isStream ? zmLogSafeUrl(QUrl(m_path, QUrl::TolerantMode)) : m_path;
    qCWarning(lcMedia).noquote() << "Player error:" << int(error) << text << shown;
    // Later errors are still logged, but only the first one per source opens a box. The flag is
    // set before the box opens, so an error arriving meanwhile does not stack a second one.
    if (m_errorShown)
        return;
    m_errorShown = true;
    const QString name
        = shown.startsWith(QLatin1String("http"), Qt::CaseInsensitive) ? shown : QFileInfo(m_path).fileName();
    ZPrompt::warning(this, tr("Zelmor Media Player"),
        tr("Could not play \"%1\".\n\n%2").arg(name, text.isEmpty() ? tr("Unknown playback error.") : text));
}

void ZPlayerWindow::reachEnd()
{
    // The end can be reported by the media status and also by each position past the clip end; the
    // flag lets only the first through until openFile resets it. The window closes itself only if
    // the user has not interacted with it.
    if (m_finished)
        return;
    m_finished = true;
    emit playbackFinished();
    if (!m_userInteracted)
        close();
}

void ZPlayerWindow::onDurationChanged(qint64 ms)
{
    if (!showDuration(ms))
        return;
    if (ms <= 0 || !m_clipMode)
        return;
    fitClipToDuration(ms);
    // A clip without a start plays the middle of the media.
    if (m_clipStart < 0) {
        // The clip is at most 30 s, centred. For 100000 ms it runs from 35000 to 65000; for 20000
        // ms it is the whole media, 0 to 20000.
        const qint64 length = std::min(ms, MiddleClipMs);
        m_clipStart = std::max<qint64>(0, ms / 2 - length / 2);
        m_clipEnd = std::min(ms, m_clipStart + length);
    }
    m_controls->setClipRange(m_clipStart, m_clipEnd);
    qCDebug(lcMedia) << "Clip mode:" << m_clipStart << "\u2192" << m_clipEnd;
}

void ZPlayerWindow::onPositionChanged(qint64 ms)
{
    if (!showPosition(ms))
        return;
    // Positions arrive in steps and may jump over the exact end, hence the >= test. An end of -1
    // never stops playback here.
    if (m_clipMode && m_clipEnd > 0 && ms >= m_clipEnd)
        reachEnd();
}

void ZPlayerWindow::onMetaDataChanged()
{
    const QSize resolution = m_player->metaData().value(QMediaMetaData::Resolution).toSize();
    // A missing resolution yields an invalid size of -1 by -1 and fails this test, leaving the
    // former ratio. In full screen the fit is put off: m_fitted stays false and toggleFullscreen
    // fits on the way back.
    if (resolution.width() >= 0 && resolution.height() >= 1) {
        m_aspect = double(resolution.width()) / resolution.height();
        qCDebug(lcMedia) << "Video resolution:" << resolution << "AR:" << m_aspect;
        if (!isFullScreen() && !m_fitted)
            fitToBox();
    }
    if (!m_player->hasVideo())
        updateAlbumArt();
}

// Returns a null pixmap when a video has no sink, no valid frame or a frame that cannot be
// converted. Without video the embedded art stands in for the frame.
QPixmap ZPlayerWindow::captureCurrentFrame() const
{
    if (m_player->hasVideo()) {
        const QVideoSink* sink = m_player->videoSink();
        if (!sink)
            return QPixmap();
        const QVideoFrame frame = sink->videoFrame();
        if (!frame.isValid())
            return QPixmap();
        const QImage image = frame.toImage();
        return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
    }
    return zmEmbeddedArt(m_player->metaData());
}

// ---- Box and aspect

void ZPlayerWindow::updateBoxFromWindow()
{
    // Carries a resize by the user over to the box by scaling it with the mean of the width and
    // height ratios. Going from 800x400 to 1000x500 gives 1.25, so a box of 800x450 becomes
    // 1000x563. Changes of up to 2 pixels count as rounding, and without a valid earlier size the
    // current one is only recorded.
    const QSize current = size();
    const auto valid = [](const QSize& s) { return s.width() >= 1 && s.height() >= 1; };
    if (valid(m_box) && valid(m_lastWindowSize) && valid(current)
        && (std::abs(current.width() - m_lastWindowSize.width()) > 2
            || std::abs(current.height() - m_lastWindowSize.height()) > 2)) {
        const double factor = (double(current.width()) / m_lastWindowSize.width()
                                  + double(current.height()) / m_lastWindowSize.height())
            / 2;
        m_box = QSize(roundAway(m_box.width() * factor), roundAway(m_box.height() * factor));
    }
    m_lastWindowSize = current;
}

// Largest size of the given ratio inside the box, then cut to the screen. Ratio 16:9 in an 800x600
// box gives 800x450; ratio 0.5 gives 300x600, or 200x400 on a screen 400 high. An unknown ratio
// returns the box unchanged, and a screen side below 1 sets no limit.
QSize ZPlayerWindow::fittedSize(double aspect, const QSize& box, const QSize& screen)
{
    if (aspect <= 0 || box.width() < 1 || box.height() < 1)
        return box;
    const double limitW = screen.width() >= 1 ? screen.width() : 1e12;
    const double limitH = screen.height() >= 1 ? screen.height() : 1e12;
    double w = 0;
    double h = 0;
    if (aspect >= double(box.width()) / box.height()) {
        w = std::min<double>(box.width(), limitW);
        h = w / aspect;
        if (h > limitH) {
            h = limitH;
            w = aspect * limitH;
        }
    } else {
        w = aspect * box.height();
        h = box.height();
        if (w > limitW) {
            w = limitW;
            h = limitW / aspect;
        }
        if (h > limitH) {
            h = limitH;
            w = aspect * limitH;
        }
    }
    return QSize(roundAway(w), roundAway(h));
}

void ZPlayerWindow::fitToBox()
{
    m_fitted = true;
    // Must come before the target is computed, so that a resize made since the last recorded size
    // counts in the box.
    updateBoxFromWindow();
    const QSize target = fittedSize(m_aspect, m_box, screenSize());
    // A narrow portrait video may fit below the usual minimum width; the
    // fitted size wins, so the picture keeps its ratio.
    setMinimumSize(std::min(MinWidth, target.width()), std::min(MinHeight, target.height()));
    // Keeps the window's centre. QRect::right() is left + width - 1, hence the - 1 below: left 100
    // and width 800 has its centre at 499, and a 400 wide target starts at 300. The minimum size
    // is lowered beforehand, as it would otherwise clamp the new geometry.
    const QRect old = geometry();
    const int left = (old.left() + old.right()) / 2 - (target.width() - 1) / 2;
    const int top = (old.top() + old.bottom()) / 2 - (target.height() - 1) / 2;
    setGeometry(QRect(onScreenPos(QPoint(left, top), target), target));
    // Records the fitted size, so that updateBoxFromWindow does not take this fit for a resize by
    // the user.
    m_lastWindowSize = size();
}

QSize ZPlayerWindow::screenSize() const
{
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    // The invalid size without a screen is read by fittedSize as no limit.
    return s ? s->availableGeometry().size() : QSize(-1, -1);
}

QPoint ZPlayerWindow::onScreenPos(const QPoint& pos, const QSize& size) const
{
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return pos;
    return ZScreenFit::placedInside(QRect(pos, size), s->availableGeometry());
}

QSize ZPlayerWindow::roomToScreenEdge() const
{
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return QSize(-1, -1);
    const QRect area = s->availableGeometry();
    // Room from the window's top left corner, which stays put when resizing. On a screen ending at
    // pixel 1919, x = 1500 leaves 420. Near the edge the minimum size is returned instead, so the
    // window is never asked to shrink below it.
    return QSize(std::max(area.right() - x() + 1, minimumWidth()), std::max(area.bottom() - y() + 1, minimumHeight()));
}

void ZPlayerWindow::resizeForAspect(bool heightDriven)
{
    const QSize room = roomToScreenEdge();
    double w = width();
    double h = height();
    // The driving side is kept and the other follows: 1000x450 at 16:9 becomes 800x450 when height
    // drives, 1000x563 when width does. If a side exceeds the room, it is cut and the other
    // recomputed from it.
    if (heightDriven) {
        w = m_aspect * h;
        if (room.width() >= 1 && w > room.width()) {
            w = room.width();
            h = room.width() / m_aspect;
        }
        if (room.height() >= 1 && h > room.height()) {
            h = room.height();
            w = m_aspect * room.height();
        }
    } else {
        if (room.width() >= 1)
            w = std::min<double>(w, room.width());
        h = w / m_aspect;
        if (room.height() >= 1 && h > room.height()) {
            h = room.height();
            w = m_aspect * room.height();
        }
    }
    const QSize target(roundAway(w), roundAway(h));
    if (target != size())
        resize(target);
}

void ZPlayerWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_aspect > 0 && !isFullScreen() && width() >= 1 && height() >= 1) {
        const QSize old = event->oldSize();
        if (std::abs(width() - height() * m_aspect) > std::max(m_aspect, 1.0)) {
            // The height change is scaled to width units before comparing, so the side dragged
            // further drives. From 800x450 to 800x500 at 16:9 that is 89 against 0, so height
            // drives. Without a valid old size the last choice stands.
            if (old.isValid())
                m_heightDriven = m_aspect * std::abs(height() - old.height()) > std::abs(width() - old.width());
            const QSize before = size();
            resizeForAspect(m_heightDriven);
            // The correcting resize has its own resize event, which places the overlays and starts
            // the timer. If the size could not change, this event has to do it.
            if (size() != before)
                return;
        }
    }
    repositionOverlays();
    m_settleTimer->start();
}

void ZPlayerWindow::repositionOverlays()
{
    m_view->setGeometry(rect());
    m_sizeGrip->move(width() - m_sizeGrip->width(), height() - m_sizeGrip->height());
    // The view fills the whole window, so the grip must be raised above it to stay reachable.
    m_sizeGrip->raise();
}

// ---- Full screen, launching and closing

void ZPlayerWindow::enterFullscreen()
{
    showFullScreen();
    m_sizeGrip->hide();
    m_controls->setFullscreen(true);
}

void ZPlayerWindow::toggleFullscreen()
{
    if (isFullScreen()) {
        showNormal();
        m_sizeGrip->show();
        m_controls->setFullscreen(false);
        // Makes up for a fit that was skipped because the resolution arrived during full screen.
        if (m_aspect > 0 && !m_fitted)
            fitToBox();
        return;
    }
    if (!isMinimized()) {
        // Box and window state are saved while the window still has its normal size, since
        // closeEvent does not update the box from a full screen window.
        updateBoxFromWindow();
        ZMediaSessionStore::saveWindowState(this);
    }
    enterFullscreen();
}

void ZPlayerWindow::launch()
{
    // An explicit request goes before the remembered full screen state.
    if (m_startFullscreen)
        enterFullscreen();
    else if (m_startMinimized)
        showMinimized();
    else if (ZMediaSessionStore::wasFullScreen())
        enterFullscreen();
    else
        show();
}

void ZPlayerWindow::closeEvent(QCloseEvent* event)
{
    if (m_captureMode) {
        const QPixmap picture = captureCurrentFrame();
        // Cleared so that a second close does not emit the frame again.
        m_captureMode = false;
        // A frame at the very end is no place to open at: opened there, the
        // player would end at once. The picture goes without a position.
        const qint64 position = m_player->position();
        const qint64 duration = m_player->duration();
        // The duration counts only when known; with 0, any position would otherwise look like the
        // end.
        const bool atEnd
            = m_player->mediaStatus() == QMediaPlayer::EndOfMedia || (duration > 0 && position >= duration);
        if (!picture.isNull())
            emit frameCaptured(picture, atEnd ? -1 : position);
    } else if (m_resumeEnabled && !m_path.isEmpty() && !m_errorShown) {
        // A file that could not be played keeps whatever it had stored.
        ZMediaSessionStore::saveOnClose(m_path, m_reconnect->position(), m_reconnect->duration());
    }
    if (!isFullScreen() && !isMinimized())
        updateBoxFromWindow();
    ZMediaSessionStore::saveBox(m_box);
    ZMediaSessionStore::saveWindowState(this);
    // Stopping comes last because the frame, position and duration above are read from the running
    // player.
    m_player->stop();
    event->accept();
}
