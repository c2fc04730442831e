/*
 * Keeps playback of a local file going when the player loses it: the source is reopened, retried
 * with growing delays and resumed at the saved position. An error runs from onError through reopen
 * and nextAttempt to attemptOpen, and onStatusChanged then either ends the reopen or asks for
 * another attempt. While m_reopening is set, play, pause and setPosition change what is wanted
 * afterwards, and position, duration and isPlaying answer from saved values. Once the attempts run
 * out, m_gaveUp keeps position and duration on the saved values until a play or seek starts a new
 * series.
 */
#include "ZMediaReconnect.h"

#include "ZLogging.h"

#include <QDateTime>
#include <QMediaMetaData>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

#include <algorithm>
#include <cstring>

namespace {

// A series: one attempt at once, then after 1, 2, 4 and 8 s, then every
// 10 s, sixteen in all.
constexpr int MaxAttempts = 16;
// A reopen that finishes within this time shows no status at all.
constexpr int HeldStatusMs = 1000;
constexpr qint64 PausedReopenMs = 300000;
constexpr qint64 GoodPlaybackMs = 10000;

// Forwards to a QMediaPlayer it does not own. The reconnect logic sees only the ZReconnectPlayer
// interface, which includes the clock, so it can run on another implementation.
class QtReconnectPlayer : public ZReconnectPlayer
{
public:
    QtReconnectPlayer(QMediaPlayer* player, QObject* parent)
        : ZReconnectPlayer(parent)
        , m_player(player)
    {
        connect(player, &QMediaPlayer::sourceChanged, this, &ZReconnectPlayer::sourceChanged);
        connect(player, &QMediaPlayer::mediaStatusChanged, this, &ZReconnectPlayer::mediaStatusChanged);
        connect(player, &QMediaPlayer::errorOccurred, this, &ZReconnectPlayer::errorOccurred);
        connect(player, &QMediaPlayer::playbackStateChanged, this, &ZReconnectPlayer::playbackStateChanged);
        connect(player, &QMediaPlayer::durationChanged, this, &ZReconnectPlayer::durationChanged);
        connect(player, &QMediaPlayer::positionChanged, this, &ZReconnectPlayer::positionChanged);
    }

    QUrl source() const override { return m_player->source(); }
    void setSource(const QUrl& url) override { m_player->setSource(url); }
    void play() override { m_player->play(); }
    void pause() override { m_player->pause(); }
    void setPosition(qint64 ms) override { m_player->setPosition(ms); }
    qint64 position() const override { return m_player->position(); }
    qint64 duration() const override { return m_player->duration(); }
    QMediaPlayer::PlaybackState playbackState() const override { return m_player->playbackState(); }
    QMediaPlayer::MediaStatus mediaStatus() const override { return m_player->mediaStatus(); }
    int activeAudioTrack() const override { return m_player->activeAudioTrack(); }
    void setActiveAudioTrack(int index) override { m_player->setActiveAudioTrack(index); }
    int audioTrackCount() const override { return int(m_player->audioTracks().size()); }
    int activeSubtitleTrack() const override { return m_player->activeSubtitleTrack(); }
    void setActiveSubtitleTrack(int index) override { m_player->setActiveSubtitleTrack(index); }
    int subtitleTrackCount() const override { return int(m_player->subtitleTracks().size()); }
    qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }

    // Returns a null image when there is no sink or no valid frame, and then leaves the subtitle
    // argument untouched.
    QImage currentFrame(QString* subtitle) const override
    {
        QVideoSink* sink = m_player->videoSink();
        if (!sink)
            return {};
        const QVideoFrame frame = sink->videoFrame();
        if (!frame.isValid())
            return {};
        if (subtitle)
            *subtitle = frame.subtitleText();
        return frame.toImage().convertToFormat(QImage::Format_RGB32);
    }

    void showFrame(const QImage& image, const QString& subtitle) override
    {
        QVideoSink* sink = m_player->videoSink();
        if (!sink || image.isNull())
            return;
        // Qt 6.4 builds no frame from an image: copy it into a mapped one.
        const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
        // On a little-endian machine Format_RGB32 lies in memory as blue, green, red, filler,
        // which is the layout of this frame format, so rows can be copied without converting
        // pixels.
        QVideoFrame frame(QVideoFrameFormat(rgb.size(), QVideoFrameFormat::Format_BGRX8888));
        if (!frame.map(QVideoFrame::WriteOnly))
            return;
        // The two buffers may pad their rows differently. Copying the shorter length, with each
        // side stepping by its own stride, stays inside both.
        const int bytes = std::min<int>(rgb.bytesPerLine(), frame.bytesPerLine(0));
        for (int y = 0; y < rgb.height(); ++y)
            std::memcpy(frame.bits(0) + qsizetype(y) * frame.bytesPerLine(0), rgb.constScanLine(y), size_t(bytes));
        // Unmapping ends the write access and has to come before the sink gets the frame.
        frame.unmap();
        frame.setSubtitleText(subtitle);
        sink->setVideoFrame(frame);
    }

private:
    QMediaPlayer* m_player;
};

QString localPath(const QUrl& url)
{
    return url.toLocalFile();
}

} // namespace

ZMediaReconnect::ZMediaReconnect(QMediaPlayer* player, QObject* parent)
    : QObject(parent)
    , m_player(new QtReconnectPlayer(player, this))
{
    init();
}

// Takes no ownership of the given player, which has to outlive this object; the other constructor
// makes this object the parent of its wrapper.
ZMediaReconnect::ZMediaReconnect(ZReconnectPlayer* player, QObject* parent)
    : QObject(parent)
    , m_player(player)
{
    init();
}

void ZMediaReconnect::init()
{
    m_retryTimer = new QTimer(this);
    m_retryTimer->setSingleShot(true);
    m_heldTimer = new QTimer(this);
    m_heldTimer->setSingleShot(true);
    m_heldTimer->setInterval(HeldStatusMs);
    connect(m_retryTimer, &QTimer::timeout, this, &ZMediaReconnect::attemptOpen);
    connect(m_heldTimer, &QTimer::timeout, this, [this] {
        if (m_reopening)
            emit statusChanged(tr("Reconnecting…"));
    });
    connect(m_player, &ZReconnectPlayer::sourceChanged, this, &ZMediaReconnect::onSourceChanged);
    connect(m_player, &ZReconnectPlayer::mediaStatusChanged, this, &ZMediaReconnect::onStatusChanged);
    connect(m_player, &ZReconnectPlayer::errorOccurred, this, &ZMediaReconnect::onError);
    // State changes during a reopen come from closing and opening the source, not from the user,
    // so they neither move the pause clock nor reach listeners. A value of -1 means not paused.
    connect(m_player, &ZReconnectPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        if (m_reopening)
            return;
        m_pausedSinceMs = state == QMediaPlayer::PausedState ? m_player->nowMs() : -1;
        emit playingChanged();
    });
    connect(m_player, &ZReconnectPlayer::durationChanged, this, [this](qint64 d) {
        if (!m_reopening && d > 0)
            m_knownDuration = d;
    });
    // The count is cleared only after ten seconds of progress: resumed at 60000, playback has to
    // reach 70000. A file that fails again sooner continues the old series with its longer delays
    // instead of starting over at once.
    connect(m_player, &ZReconnectPlayer::positionChanged, this, [this](qint64 p) {
        if (!m_reopening && m_attempts >= 1 && p - m_resumePosition >= GoodPlaybackMs)
            m_attempts = 0;
    });
    // The player may have been given its source before this object existed, in which case no
    // sourceChanged arrives for it.
    const QUrl current = m_player->source();
    if (current.isLocalFile())
        m_source = current;
}

void ZMediaReconnect::onSourceChanged(const QUrl& url)
{
    // attemptOpen changes the source itself, twice per attempt; taking those changes for a new
    // file would wipe the state of the running reopen.
    if (m_settingSource)
        return;
    // The owner chose another source in the middle of a reopen, so the old series is dropped and
    // listeners are told, as isPlaying now answers from the player again.
    if (m_reopening)
        endReopen(true);
    // Only local files are kept for reopening; for anything else m_source stays empty.
    m_source = url.isLocalFile() ? url : QUrl();
    m_loaded = false;
    m_gaveUp = false;
    m_attempts = 0;
    m_knownDuration = 0;
    m_pausedSinceMs = -1;
}

void ZMediaReconnect::onStatusChanged(QMediaPlayer::MediaStatus status)
{
    if (!m_reopening) {
        if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia)
            m_loaded = !m_source.isEmpty();
        return;
    }
    // Ignores statuses that do not belong to the current attempt, such as those caused by setting
    // the empty source.
    if (!m_attemptPending)
        return;
    if (status == QMediaPlayer::LoadedMedia) {
        // An index is restored only if the reopened file still has that track. The subtitle test
        // lets -1 through on purpose, because that is how subtitles are switched off.
        if (m_audioTrack >= 0 && m_audioTrack < m_player->audioTrackCount())
            m_player->setActiveAudioTrack(m_audioTrack);
        if (m_subtitleTrack < m_player->subtitleTrackCount())
            m_player->setActiveSubtitleTrack(m_subtitleTrack);
        qCInfo(lcMedia).nospace() << "reopened " << localPath(m_source) << " at " << m_resumePosition << " attempt "
                                  << m_attempts;
        const qint64 resume = m_resumePosition;
        // m_reopening is cleared before the seek, so the position reports that follow it are no
        // longer dropped. No playingChanged is needed, because listeners already saw the wanted
        // state during the reopen.
        endReopen(false);
        m_gaveUp = false;
        m_player->setPosition(resume);
    } else if (status == QMediaPlayer::InvalidMedia) {
        // Cleared first so that a second InvalidMedia for the same attempt does not count as
        // another failure.
        m_attemptPending = false;
        qCInfo(lcMedia).nospace() << "reopen attempt " << m_attempts << " failed: " << m_lastErrorString;
        nextAttempt();
    }
}

void ZMediaReconnect::onError(QMediaPlayer::Error error, const QString& text)
{
    // Errors during a reopen are only remembered; the last one is passed on if the series gives
    // up.
    m_lastError = error;
    m_lastErrorString = text;
    if (m_reopening)
        return;
    if (!guarded()) {
        emit errorOccurred(error, text);
        return;
    }
    qCWarning(lcMedia).nospace() << "lost " << localPath(m_source) << " at " << m_player->position() << ": " << text
                                 << " - reopening";
    reopen(m_player->position(), m_player->playbackState() == QMediaPlayer::PlayingState);
}

void ZMediaReconnect::reopen(qint64 positionMs, bool play)
{
    m_reopening = true;
    m_wantPlay = play;
    m_resumePosition = positionMs;
    // After giving up, the player no longer has the file's tracks, so the selection saved at the
    // first loss is kept.
    if (!m_gaveUp) {
        m_audioTrack = m_player->activeAudioTrack();
        m_subtitleTrack = m_player->activeSubtitleTrack();
    }
    QString subtitle;
    const QImage frame = m_player->currentFrame(&subtitle);
    // The last picture is held to cover the gap while the source is closed; without a valid frame
    // there is nothing to show.
    if (!frame.isNull()) {
        m_heldFrame = frame;
        m_heldSubtitle = subtitle;
    }
    m_heldTimer->start();
    // Sent after m_reopening and m_wantPlay are set, since from here on isPlaying answers from
    // m_wantPlay.
    emit playingChanged();
    nextAttempt();
}

// Counts the attempt and runs it at once, schedules it or gives up. The counter goes up when an
// attempt is scheduled, so play can bring a waiting one forward without counting it twice.
void ZMediaReconnect::nextAttempt()
{
    const int n = m_attempts++;
    if (n == 0) {
        attemptOpen();
        return;
    }
    if (n < MaxAttempts) {
        // The shift stops at 4: n of 1, 2, 3 and 4 waits 1000, 2000, 4000 and 8000 ms, and from 5
        // on 16000 is cut to 10000. With n at 16 the series ends.
        m_retryTimer->start(std::min(1000 << std::min(n - 1, 4), 10000));
        return;
    }
    // The counter was already raised for the attempt that is not made, hence the minus one: 17 is
    // logged as 16.
    qCWarning(lcMedia).nospace() << "gave up reopening " << localPath(m_source) << " after " << (m_attempts - 1)
                                 << " attempts";
    endReopen(true);
    // Set after endReopen and before the error is emitted, so a handler that asks for the position
    // gets the saved one.
    m_gaveUp = true;
    emit errorOccurred(m_lastError, m_lastErrorString);
}

void ZMediaReconnect::attemptOpen()
{
    m_attemptPending = false;
    m_settingSource = true;
    // An empty source first forces a fresh open of the same file.
    m_player->setSource(QUrl());
    // Set between the two source changes, so that only statuses from the real source are taken as
    // the result of this attempt.
    m_attemptPending = true;
    m_player->setSource(m_source);
    m_settingSource = false;
    // Runs when control is back in the event loop, after both source changes; showHeld draws
    // nothing if the reopen has ended by then.
    QTimer::singleShot(0, this, &ZMediaReconnect::showHeld);
    if (m_wantPlay)
        m_player->play();
    else
        m_player->pause();
}

void ZMediaReconnect::showHeld()
{
    if (m_reopening && !m_heldFrame.isNull())
        m_player->showFrame(m_heldFrame, m_heldSubtitle);
}

void ZMediaReconnect::endReopen(bool notifyPlaying)
{
    m_retryTimer->stop();
    m_heldTimer->stop();
    m_reopening = false;
    m_attemptPending = false;
    m_heldFrame = QImage();
    m_heldSubtitle.clear();
    // The player's pause signal was ignored during the reopen, so the pause clock is started here
    // when playback is not wanted.
    m_pausedSinceMs = m_wantPlay ? -1 : m_player->nowMs();
    emit statusChanged(QString());
    if (notifyPlaying)
        emit playingChanged();
}

void ZMediaReconnect::setWantPlay(bool play)
{
    // An unchanged wish sends no signal.
    if (m_wantPlay == play)
        return;
    m_wantPlay = play;
    emit playingChanged();
}

bool ZMediaReconnect::pausedFiveMinutes() const
{
    // Both the recorded time and the player's present state have to say paused, so a stale time
    // alone does not trigger a reopen.
    return m_pausedSinceMs >= 0 && m_player->playbackState() == QMediaPlayer::PausedState
        && m_player->nowMs() - m_pausedSinceMs >= PausedReopenMs;
}

bool ZMediaReconnect::pausedTooLong() const
{
    return pausedFiveMinutes();
}

void ZMediaReconnect::play()
{
    if (m_reopening) {
        setWantPlay(true);
        // A user who presses play does not sit out the delay: the waiting attempt runs now. With
        // one already under way, the player is only told to play once loaded.
        if (m_retryTimer->isActive()) {
            m_retryTimer->stop();
            attemptOpen();
        } else if (m_attemptPending) {
            m_player->play();
        }
        return;
    }
    if (guarded()) {
        // A healthy file just plays. After giving up, an invalid source or a pause of five
        // minutes, the file is opened afresh first.
        if (!m_gaveUp && m_player->mediaStatus() != QMediaPlayer::InvalidMedia && !pausedFiveMinutes()) {
            m_player->play();
            return;
        }
        if (m_gaveUp) {
            // A new request from the user gets a full series with an immediate first attempt;
            // otherwise the used-up count would end it at once.
            m_attempts = 0;
            reopen(m_resumePosition, true);
        } else {
            reopen(m_player->position(), true);
        }
        return;
    }
    m_player->play();
}

void ZMediaReconnect::pause()
{
    if (m_reopening) {
        setWantPlay(false);
        // Between attempts there is nothing to pause; the next attemptOpen reads m_wantPlay.
        if (m_attemptPending)
            m_player->pause();
        return;
    }
    m_player->pause();
}

void ZMediaReconnect::setPosition(qint64 ms)
{
    if (m_reopening) {
        // Only moves the place where the reopened file will resume; the last seek wins.
        m_resumePosition = ms;
        return;
    }
    if (guarded()) {
        if (m_gaveUp) {
            m_attempts = 0;
            // Seeking in a file that was given up tries to open it again at the new place, but
            // leaves it paused.
            reopen(ms, false);
            return;
        }
        if (pausedFiveMinutes()) {
            reopen(ms, false);
            return;
        }
    }
    m_player->setPosition(ms);
}

qint64 ZMediaReconnect::position() const
{
    // After giving up, the player has no usable position of its own, so the saved one keeps the
    // bar in place and is where play resumes.
    return m_reopening || m_gaveUp ? m_resumePosition : m_player->position();
}

qint64 ZMediaReconnect::duration() const
{
    return m_reopening || m_gaveUp ? m_knownDuration : m_player->duration();
}

bool ZMediaReconnect::isPlaying() const
{
    return m_reopening ? m_wantPlay : m_player->playbackState() == QMediaPlayer::PlayingState;
}
